/*
 * Wraps one label frame and one label, FProp, that the dialog creates for itself. The setters pass
 * values straight on to the frame, but the catalogue is only remembered until Prepare hands it
 * over together with the label and fills the controls. The first show triggers Prepare, so the
 * catalogue and the label's values must be in place before the window opens.
 */
#include "dialogCatalogItem.h"

#include "ufCatalogItem.h"
#include "ufCatalogItems.h"
#include "uLabelCommands.h"

#include "catalog/uCatalog.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/gui/uAlphaShow.h"
#include "foundation/settings/omPublic_translate.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace brs {

TdlgCatalogItem::TdlgCatalogItem(QWidget* Owner)
    : TCorvitForm(Owner, QStringLiteral("dlgCatalogItem"), true, Qt::Dialog),
      FProp(NewObject<TCatalogItemProp>(nullptr))
{
    setObjectName(QStringLiteral("dlgCatalogItem"));
    setWindowTitle(QStringLiteral("Catalog Item"));
    SetFormPosition(this, poScreenCenter);
    fraCatalogItem1 = new TfraCatalogItem(this);
    fraCatalogItem1->setObjectName(QStringLiteral("fraCatalogItem1"));

    QHBoxLayout* buttons = NewButtonRow(this, Button1, "Button1", Button2, "Button2");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(fraCatalogItem1, 1);
    layout->addLayout(buttons);
    resize(446, 303);
    TranslateForm(this);
    FAlphaShow = NewFastFade(this);
}

TdlgCatalogItem::~TdlgCatalogItem()
{
    // The window hides only after the label is gone: a name still edited in place must not reach it then.
    fraCatalogItem1->fraCatalogItems1->Release();
    // FProp is freed after this body and the frame, a child widget, only later by QWidget's
    // destructor, so the frame must not keep the pointer.
    fraCatalogItem1->Prop = nullptr;
}

void TdlgCatalogItem::SetItem(TCatalogItem* Value) { fraCatalogItem1->SetItem(Value); }
void TdlgCatalogItem::SetParentGUID(const QString& Value) { fraCatalogItem1->ParentGUID = Value; }
QString TdlgCatalogItem::GetParentGUID() const { return fraCatalogItem1->ParentGUID; }
void TdlgCatalogItem::SetStoreDirect(bool Value) { fraCatalogItem1->SetStoreDirect(Value); }

void TdlgCatalogItem::showEvent(QShowEvent* Event)
{
    TCorvitForm::showEvent(Event);
    // Restoring a minimised window is a spontaneous show; this and FPrepared keep a later show
    // from refilling the frame over edits.
    if (Event->spontaneous() || FPrepared) return;
    FPrepared = true;
    // FPrepared is already set, so a failed fill is reported once and not tried again on the next
    // show.
    RunReported([this] { Prepare(); });
}

void TdlgCatalogItem::Prepare()
{
    fraCatalogItem1->Catalog = FCatalog;
    fraCatalogItem1->Prop = FProp.get();
    fraCatalogItem1->Fill();
    fraCatalogItem1->dfPropName->setFocus();
}

void TdlgCatalogItem::reject()
{
    if (FProp->SubProps()->Changed) {
        const QString question = TranslateText(QStringLiteral("This will undo all changes you've made. Are you sure to cancel?"));
        if (AskOnce(QStringLiteral("CancelCatItemProp"), question, {mbOK, mbCancel}, 0) == mrCancel) return;
    }
    TCorvitForm::reject();
}

}  // namespace brs
