/*
 * Wraps the image properties frame in a dialog and steps it through the images of a collection.
 * The item may be set before or after opening: while hidden it is only stored, and the show event
 * passes it to the frame through Show, which navigation uses too. FWritesFiles separates the two
 * uses: the normal dialog applies changes on OK and checks for unsaved ones on closing, while the
 * batch and profile forms leave the results in the item and packet for the caller to collect.
 */
#include "dialogImageProps.h"

#include "dialogXMPModelEditor.h"
#include "foundation/settings/omPublic_translate.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"
#include "ufImageMetaInfo.h"
#include "ufImageProps.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLoggingCategory>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace brs::editors {

namespace {

Q_LOGGING_CATEGORY(lcImagePropsDialog, "brs.editors.imageprops")

}  // namespace

TdlgImageProps::TdlgImageProps(QWidget* Owner)
    : TSettingsDialog(Owner, "dlgImageProps", "Image Properties (IPTC/XMP)...")
{
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    fraImageProps = new TfraImageProps(this);
    tbActions = NewControl<QToolBar>(this, "tbActions");
    tbActions->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actPrevious = new QAction(QStringLiteral("&Previous"), this);
    actPrevious->setObjectName(QStringLiteral("actPrevious"));
    actPrevious->setToolTip(QStringLiteral("go to the previous image..."));
    actPrevious->setShortcuts({QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::ALT | Qt::Key_P)});
    actNext = new QAction(QStringLiteral("&Next"), this);
    actNext->setObjectName(QStringLiteral("actNext"));
    actNext->setToolTip(QStringLiteral("go to the next image..."));
    actNext->setShortcuts({QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::ALT | Qt::Key_N)});
    actXMPEditor = new QAction(QStringLiteral("XMP Editor"), this);
    actXMPEditor->setObjectName(QStringLiteral("actXMPEditor"));
    actXMPEditor->setToolTip(QStringLiteral("use the XMP editor to define or customize XMP schemas..."));
    for (QAction* action : {actPrevious, actNext, actXMPEditor}) addAction(action);
    tbActions->addAction(actPrevious);
    tbActions->addAction(actNext);
    tbActions->addSeparator();
    // These are the frame's own action objects, so hiding one, as the batch form does, removes its
    // button here too.
    for (QAction* action : {fraImageProps->actDetailProfiles, fraImageProps->actImportMeta,
                            fraImageProps->actImportXMP, fraImageProps->actExportXMP, fraImageProps->actMetaEditor,
                            actXMPEditor, fraImageProps->actReset})
        tbActions->addAction(action);
    fraImageProps->actReset->setVisible(false);
    connect(actPrevious, &QAction::triggered, this, &TdlgImageProps::Previous);
    connect(actNext, &QAction::triggered, this, &TdlgImageProps::Next);
    connect(actXMPEditor, &QAction::triggered, this, &TdlgImageProps::XMPEditor);
    // The frame's keys (ratings, profiles, preview, editor schema) work anywhere in the dialog.
    for (QAction* action : fraImageProps->actions()) action->setShortcutContext(Qt::WindowShortcut);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tbActions);
    layout->addWidget(fraImageProps, 1);
    layout->addWidget(Buttons());
    resize(640, 600);
    FinishCreate();
    UpdateActions();
}

TdlgImageProps::~TdlgImageProps() = default;

void TdlgImageProps::SetCatalog(TCatalog* Value) { fraImageProps->SetCatalog(Value); }
void TdlgImageProps::SetModel(TImageModel* Value) { fraImageProps->SetModel(Value); }
TXMP* TdlgImageProps::GetXMP() const { return fraImageProps->GetXMP(); }
TMetaSchemaModel* TdlgImageProps::GetMetaSchemaModel() const { return fraImageProps->GetMetaSchemaModel(); }

void TdlgImageProps::SetImageItem(TImageItem* Item)
{
    FImageItem = Item;
    if (isVisible()) Show(Item);
    UpdateActions();
}

// Hands the item to the frame and queues its refresh. The frame's Apply button is hidden because
// OK does the applying. UpdateActions comes last, since Neighbour works from FImageItem.
void TdlgImageProps::Show(TImageItem* Item)
{
    fraImageProps->SetImageItem(Item);
    FImageItem = Item;
    fraImageProps->pbApply->hide();
    fraImageProps->QueueRefresh();
    UpdateActions();
}

void TdlgImageProps::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    if (Event->spontaneous()) return;
    Show(FImageItem);
}

void TdlgImageProps::SetBatchForm(const QString& Caption)
{
    setWindowTitle(Caption);
    FWritesFiles = false;
    fraImageProps->SetDetailsVisible(false);
    fraImageProps->SetCaptionVisible(false);
    actPrevious->setVisible(false);
    actNext->setVisible(false);
    fraImageProps->actImportMeta->setVisible(false);
    fraImageProps->actReset->setVisible(true);
}

void TdlgImageProps::SetProfileForm(const QString& Caption)
{
    // SetBatchForm shows the reset action, so it has to run before the line that hides it again.
    SetBatchForm(Caption);
    fraImageProps->actDetailProfiles->setVisible(false);
    fraImageProps->actReset->setVisible(false);
}

void TdlgImageProps::LoadXMPLines(const QStringList& Lines)
{
    TXMP* xmp = GetXMP();
    // Without lines the packet is reset and nothing is parsed. Either way the meta info is loaded
    // afterwards, so it meets the new packet content.
    if (Lines.isEmpty())
        xmp->Reset();
    else
        xmp->LoadFromStrings(Lines);
    fraImageProps->MetaInfo()->LoadImage();
}

TImageItem* TdlgImageProps::Neighbour(int Step) const
{
    if (!FImageItem || !isVisible()) return nullptr;
    TImageCollection* collection = FImageItem->ImageCollection();
    if (!collection) return nullptr;
    TImageItems* items = collection->Items();
    const int at = items->IndexOf(FImageItem) + Step;
    // An item missing from the collection has a negative index, and a step of 1 would turn -1 into
    // 0, a valid place, so the index is tested by itself. In a collection of five, index 4 plus 1
    // gives 5 and ends the walk.
    if (items->IndexOf(FImageItem) < 0 || at < 0 || at >= items->Count()) return nullptr;
    return items->GetItems(at);
}

void TdlgImageProps::Previous()
{
    if (TImageItem* item = Neighbour(-1)) Show(item);
}

void TdlgImageProps::Next()
{
    if (TImageItem* item = Neighbour(1)) Show(item);
}

void TdlgImageProps::XMPEditor()
{
    std::unique_ptr<TdlgXMPModelEditor> dialog(NewForm<TdlgXMPModelEditor>(this));
    dialog->SetXMP(GetXMP());
    dialog->Refresh();
    if (dialog->exec() != mrOk) return;
    if (MetaSchemaModelFile.isEmpty()) return;
    try {
        // The shared lock covers both the null test and the save, so code that takes the lock
        // exclusively waits until the save is over. A failed save is only logged.
        const std::shared_lock lock(XMPSchemaLock());
        if (XMPModel) XMPModel->Save(MetaSchemaModelFile, true);
    } catch (const Exception& e) {
        qCWarning(lcImagePropsDialog) << "The XMP definitions were not saved:" << e.Message();
    }
}

// Both buttons stay off until the window is visible; Show calls this from the show event. At the
// first image Previous is off, at the last one Next.
void TdlgImageProps::UpdateActions()
{
    const bool visible = isVisible();
    actPrevious->setEnabled(visible && Neighbour(-1));
    actNext->setEnabled(visible && Neighbour(1));
}

void TdlgImageProps::OkBtnClick()
{
    // A change that could not be written keeps the dialog open with the reason shown.
    if (FWritesFiles && FImageItem && fraImageProps->Modified() && !fraImageProps->Apply()) return;
    TSettingsDialog::OkBtnClick();
}

void TdlgImageProps::reject()
{
    // Set before the base call, so that a close event it leads to already sees the flag and skips
    // the check for unsaved changes.
    FCancelled = true;
    TSettingsDialog::reject();
}

void TdlgImageProps::closeEvent(QCloseEvent* Event)
{
    // The check is for closing by other ways than OK or Cancel, such as the title bar; the forms
    // that write no files skip it.
    if (FWritesFiles && !FCancelled && result() != mrOk) fraImageProps->CheckUnsavedChanges();
    TSettingsDialog::closeEvent(Event);
}

}  // namespace brs::editors
