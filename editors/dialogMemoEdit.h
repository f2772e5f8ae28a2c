// TdlgMemoEdit: the "Customize..." dialog, one plain multi-line text with OK and Cancel. The caller sets the
// caption and the lines, shows it modally and reads the lines after OK (script code of the placeholder menu,
// the browser's list of programs and its script over the selected images).
#pragma once

#include "uSettingsDialog.h"

#include <QStringList>

class QComboBox;
class QPlainTextEdit;

namespace brs::editors {

class TdlgMemoEdit : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgMemoEdit(QWidget* Owner = nullptr);
    ~TdlgMemoEdit() override;

    // The memo's lines; a line break at the very end starts no further line.
    QStringList GetLines() const;
    void SetLines(const QStringList& Lines);
    // A choice among Choices shown under the text (the syntax of a script), Current chosen; hidden until set.
    void OfferChoice(const QString& Caption, const QStringList& Choices, int Current);
    int Choice() const;

    QPlainTextEdit* mmMemo;
    QComboBox* cbChoice;
};

}  // namespace brs::editors
