/*
 * Puts the burner frame in a window, forwards the file list and volume name calls to it, and turns
 * the way the window is closed into a result for the caller. The buttons end in done() and the
 * close box in closeEvent(); both ask CanClose first, then close through the base class with
 * FClosing set. A finished burn outranks the way of closing, so the caller gets mrOk.
 */
#include "dialogBurner.h"

#include "ufFileBurner.h"

#include "foundation/gui/omPublic_translateform.h"
#include "imaging/core/EnMisc.h"
#include "model/uWallSched_Transfer.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brs {

TdlgBurner::TdlgBurner(QWidget* Owner) : TCorvitForm(Owner, QString(), true, Qt::Window)
{
    setObjectName(QStringLiteral("dlgBurner"));
    setWindowTitle(QStringLiteral("CD and DVD Burner"));
    fraFileBurner1 = new TfraFileBurner(this);
    fraFileBurner1->setObjectName(QStringLiteral("fraFileBurner1"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraFileBurner1, 1);
    layout->addLayout(buttons);
    resize(760, 520);
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrAbort); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    TranslateForm(this);
}

TdlgBurner::~TdlgBurner() = default;

void TdlgBurner::AddFile(const QString& TargetFolder, const QString& FileName, const QString& ReferenceID)
{
    fraFileBurner1->AddFile(TargetFolder, FileName, ReferenceID);
}

void TdlgBurner::SetVolumeName(const QString& Value) { fraFileBurner1->SetVolumeName(Value); }
QString TdlgBurner::VolumeName() const { return fraFileBurner1->VolumeName(); }
void TdlgBurner::ClearDesign() { fraFileBurner1->ClearDesign(); }
QString TdlgBurner::NewVolumeName() { return TfraFileBurner::NewVolumeName(); }
TBurnFiles* TdlgBurner::BurnFiles() const { return fraFileBurner1->BurnFiles(); }

void TdlgBurner::showEvent(QShowEvent* Event)
{
    TCorvitForm::showEvent(Event);
    // Devices are loaded on the first show only; FShown is not reset, so a later show keeps the
    // list and the focus as they are.
    if (FShown) return;
    FShown = true;
    {
        const THourglassScope hourglass;  // also put back when LoadDevices raises
        fraFileBurner1->LoadDevices();
    }
    fraFileBurner1->tvFolders->setFocus();
}

bool TdlgBurner::CanClose()
{
    if (!fraFileBurner1->CloseQuery()) return false;
    if (fraFileBurner1->FilesBurned()) setResult(mrOk);
    return true;
}

void TdlgBurner::done(int Result)
{
    // A nested call made while a close is under way goes straight to the base, so CloseQuery is
    // not asked a second time.
    if (FClosing) return TCorvitForm::done(Result);
    if (!CanClose()) return;
    FClosing = true;
    // For example, Close passes mrAbort, but once FilesBurned is true the caller receives mrOk.
    TCorvitForm::done(fraFileBurner1->FilesBurned() ? int(mrOk) : Result);
    // Cleared again so that a dialog shown once more asks anew when it is closed.
    FClosing = false;
}

void TdlgBurner::closeEvent(QCloseEvent* Event)
{
    // Ignoring the event keeps the window open.
    if (!CanClose()) return Event->ignore();
    FClosing = true;
    TCorvitForm::done(fraFileBurner1->FilesBurned() ? int(mrOk) : int(mrAbort));
    FClosing = false;
    Event->accept();
}

}  // namespace brs
