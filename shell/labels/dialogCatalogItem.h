// TdlgCatalogItem, "Catalog Item": the modal label editor. It owns its own copy of the label; the opener
// assigns the label to edit into it, sets the catalogue, the catalogue item whose links the rows show, the
// parent's GUID and whether changes are stored at once, shows the dialog and, on OK, reads the copy back.
// Cancel after the sub-labels were changed asks first.
#pragma once

#include "foundation/gui/uCorvitForm.h"
#include "foundation/objects/TypInfo.h"

#include <memory>

class QPushButton;

namespace brs {

class TAlphaShow;
class TCatalog;
class TCatalogItem;
class TCatalogItemProp;
class TfraCatalogItem;

class TdlgCatalogItem : public TCorvitForm {
    Q_OBJECT

public:
    explicit TdlgCatalogItem(QWidget* Owner = nullptr);
    ~TdlgCatalogItem() override;

    TCatalog* Catalog() const { return FCatalog; }
    void SetCatalog(TCatalog* Value) { FCatalog = Value; }
    // The dialog's own label (also the frame's).
    TCatalogItemProp* Prop() const { return FProp.get(); }
    void SetItem(TCatalogItem* Value);
    void SetParentGUID(const QString& Value);
    QString GetParentGUID() const;
    void SetStoreDirect(bool Value);
    // Hands catalogue and label to the frame and fills it; the name gets the focus.
    void Prepare();

    TfraCatalogItem* fraCatalogItem1;
    QPushButton* Button1;
    QPushButton* Button2;

public slots:
    // Cancel while the sub-label list is marked changed asks; the answer Cancel keeps the dialog open.
    void reject() override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TCatalog* FCatalog = nullptr;
    TOwnedPtr<TCatalogItemProp> FProp;
    std::unique_ptr<TAlphaShow> FAlphaShow;
    bool FPrepared = false;
};

}  // namespace brs
