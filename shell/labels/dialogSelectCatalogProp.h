// TdlgSelectCatalogProp, "Select the item...": lets the user pick one label of a list of found labels, each
// shown with its whole path from its category (" :: " between the names), sorted by that text without
// regard to case. A double click picks the label and confirms.
#pragma once

#include "foundation/gui/uCorvitForm.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace brs {

class TCatalog;
class TCatalogItemProp;
class TCatalogItemProps;

class TdlgSelectCatalogProp : public TCorvitForm {
    Q_OBJECT

public:
    explicit TdlgSelectCatalogProp(QWidget* Owner = nullptr);
    ~TdlgSelectCatalogProp() override;

    // The labels to choose from (the opener's) and the catalogue that builds their paths.
    TCatalogItemProps* Props = nullptr;
    TCatalog* Catalog = nullptr;
    // The chosen label; none while nothing is chosen.
    TCatalogItemProp* SelectedProp() const { return FSelectedProp; }

    // One entry per label, its path as text; nothing without Props. The first entry is chosen.
    void FillList();

    QLabel* lblInfo;
    QListWidget* lbProps;
    QPushButton* pbOK;
    QPushButton* Button2;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ListClick();
    TCatalogItemProp* FSelectedProp = nullptr;
};

}  // namespace brs
