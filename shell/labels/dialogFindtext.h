// TdlgFindText, "Find...": asks for a search text and how it must match a label's name (contains, starts
// with, ends with, equals), as the label search's comparison codes.
#pragma once

#include "foundation/gui/uCorvitForm.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brs {

class TAlphaShow;

class TdlgFindText : public TCorvitForm {
    Q_OBJECT

public:
    explicit TdlgFindText(QWidget* Owner = nullptr);
    ~TdlgFindText() override;

    QString GetSearchText() const;
    void SetSearchText(const QString& Value);
    // The comparison code of the chosen entry: Contains 2, Starts With 4, Ends With 6, Equals (and anything
    // else) 0.
    int GetSearchStyle() const;
    // Selects the entry of the code; a code without an entry leaves the selection as it is.
    void SetSearchStyle(int Value);

    QLabel* Label1;
    QLineEdit* dfSearchText;
    QLabel* Style;
    QComboBox* cmbStyle;
    QPushButton* Button1;
    QPushButton* Button2;

private:
    std::unique_ptr<TAlphaShow> FAlphaShow;
};

}  // namespace brs
