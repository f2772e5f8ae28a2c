/*
 * Wraps the version detection frame in a resizable dialog and passes the caller's images,
 * catalogue, folder and matching options straight to it, keeping no copy of its own. A caller sets
 * these before showing the dialog, since the list is filled on showing, and can read the options
 * back from the frame afterwards.
 */
#include "dialogVersionDetection.h"

#include "ufVersionDetection.h"

#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic_translate.h"

#include <QVBoxLayout>

namespace brs {

TdlgVersionDetection::TdlgVersionDetection(QWidget* Owner) : TCorvitForm(Owner, QStringLiteral("dlgVersionDetection"), true)
{
    setObjectName(QStringLiteral("dlgVersionDetection"));
    setWindowTitle(TranslateText(QStringLiteral("Version Detection Wizard")));
    setSizeGripEnabled(true);
    resize(720, 600);
    fraVersionDetection1 = new TfraVersionDetection(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(fraVersionDetection1);
    TranslateForm(this);
}

TImageCollection* TdlgVersionDetection::GetImages() const { return fraVersionDetection1->Images(); }
void TdlgVersionDetection::SetCatalog(TCatalog* Value) { fraVersionDetection1->Catalog = Value; }
void TdlgVersionDetection::SetSearchFolder(const QString& Folder) { fraVersionDetection1->SetSearchFolder(Folder); }
bool TdlgVersionDetection::GetMatchExif() const { return fraVersionDetection1->MatchExif(); }
void TdlgVersionDetection::SetMatchExif(bool Value) { fraVersionDetection1->SetMatchExif(Value); }
bool TdlgVersionDetection::GetMatchFileNames() const { return fraVersionDetection1->MatchFileNames(); }
void TdlgVersionDetection::SetMatchFileNames(bool Value) { fraVersionDetection1->SetMatchFileNames(Value); }

void TdlgVersionDetection::showEvent(QShowEvent* Event)
{
    TCorvitForm::showEvent(Event);
    // Runs on every show event, not just the first, so images or options changed while the dialog
    // was hidden are in place when the list is filled again.
    fraVersionDetection1->FillList();
}

}  // namespace brs
