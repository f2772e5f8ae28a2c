/*
 * A thin shell that passes the model, catalogue and collection calls on to its frame and starts
 * the frame when first shown. The model and catalogue should be set before that show, so the frame
 * finds them when it initialises.
 */
#include "formClassifyManager.h"

#include "ufClassifyManager.h"

#include "foundation/gui/omPublic_translateform.h"

#include <QVBoxLayout>

namespace brs {

TfrmClassifyManager::TfrmClassifyManager(QWidget* Owner)
    : TCorvitForm(Owner, QStringLiteral("frmClassifyManager"), true, Qt::Window)
{
    setObjectName(QStringLiteral("frmClassifyManager"));
    setWindowTitle(QStringLiteral("Classify Manager"));
    resize(1000, 720);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fraClassifyManager1 = new TfraClassifyManager(this);
    fraClassifyManager1->setObjectName(QStringLiteral("fraClassifyManager1"));
    layout->addWidget(fraClassifyManager1);
    TranslateForm(this);
}

TfrmClassifyManager::~TfrmClassifyManager() = default;

void TfrmClassifyManager::SetModel(TImageModel* Model) { fraClassifyManager1->SetModel(Model); }
void TfrmClassifyManager::SetCatalog(TCatalog* Catalog) { fraClassifyManager1->Catalog = Catalog; }
TImageCollection* TfrmClassifyManager::GetCollection() const { return fraClassifyManager1->Collection(); }

void TfrmClassifyManager::showEvent(QShowEvent* Event)
{
    TCorvitForm::showEvent(Event);
    // A window gets a show event each time it reappears, but the frame is initialised once. The
    // flag is set first, so a show event arriving during Initialize does not start it again.
    if (FInitialized) return;
    FInitialized = true;
    fraClassifyManager1->Initialize();
}

}  // namespace brs
