/*
 * Wraps the batch frame in a window and passes the caller's collection, model and catalog requests
 * straight to it, so the batch itself stays in the frame. The frame is initialized when the
 * program shows the dialog, and its CloseQuery decides whether the dialog may end.
 */
#include "dialogBatchProcessor.h"
#include "ufBatchProcessor.h"

#include "foundation/gui/omPublic_translateform.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace brs {

TdlgBatchProcessor::TdlgBatchProcessor(QWidget* Owner) : TCorvitForm(Owner)
{
    setObjectName(QStringLiteral("dlgBatchProcessor"));
    setWindowTitle(QStringLiteral("Batch Processor Script Builder"));
    resize(899, 650);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fraBatchProcessor1 = new TfraBatchProcessor(this);
    // Takes the object name set above, so setObjectName has to run before this line.
    fraBatchProcessor1->OwnerName = objectName();
    layout->addWidget(fraBatchProcessor1, 1);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel1"));
    auto* row = new QHBoxLayout(bottom);
    row->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("&Close"), bottom);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    row->addWidget(btnClose);
    layout->addWidget(bottom);
    TranslateForm(this);
}

TdlgBatchProcessor::~TdlgBatchProcessor() = default;

TImageCollection* TdlgBatchProcessor::GetCollection() const { return fraBatchProcessor1->GetCollection(); }

void TdlgBatchProcessor::Initialize() { fraBatchProcessor1->Initialize(); }

void TdlgBatchProcessor::SetModel(TImageModel* Model) { fraBatchProcessor1->SetModel(Model); }

void TdlgBatchProcessor::SetCatalog(TCatalog* Catalog) { fraBatchProcessor1->SetCatalog(Catalog); }

void TdlgBatchProcessor::showEvent(QShowEvent* Event)
{
    TCorvitForm::showEvent(Event);
    // A spontaneous show comes from the window system, as when a minimized window is restored, and
    // must not initialize the frame again in mid-work.
    if (!Event->spontaneous()) Initialize();
}

void TdlgBatchProcessor::done(int Result)
{
    // Returning before the base call leaves the dialog open.
    if (!fraBatchProcessor1->CloseQuery()) return;
    TCorvitForm::done(Result);
}

}  // namespace brs
