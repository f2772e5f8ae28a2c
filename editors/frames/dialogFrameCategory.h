// TdlgFrameCategory: the "Select category..." dialog, one drop-down list of categories filled by the caller.
#pragma once

#include "editors/uSettingsDialog.h"

class QComboBox;

namespace brs::editors {

class TdlgFrameCategory : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgFrameCategory(QWidget* Owner = nullptr);

    void SetCategories(const QStringList& Categories);
    // Selects the entry equal to Value ignoring case, or none.
    void SetCategory(const QString& Value);
    // The selected entry; empty when none is.
    QString GetCategory() const;

    QComboBox* cmbCategory;
};

}  // namespace brs::editors
