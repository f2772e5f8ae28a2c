// TdlgCatalogProps, "Details...": edits a category's name and private flag. The dialog owns a category object;
// the opener writes the category's values into it before showing the dialog and reads them back after OK.
#pragma once

#include "foundation/gui/uCorvitForm.h"
#include "foundation/objects/TypInfo.h"

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brs {

class TCatalogItemProps;

class TdlgCatalogProps : public TCorvitForm {
    Q_OBJECT

public:
    explicit TdlgCatalogProps(QWidget* Owner = nullptr);
    ~TdlgCatalogProps() override;

    // The category object the dialog edits; every change of the controls is written into it at once.
    TCatalogItemProps* Props() const { return FProps.get(); }
    // Puts the object's name and private flag into the controls.
    void ShowValues();

    QLabel* Label1;
    QLineEdit* dfName;
    QCheckBox* cbPrivate;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TOwnedPtr<TCatalogItemProps> FProps;
};

}  // namespace brs
