/*
 * Hosts the image viewer frame in a modal window and keeps the tool panels beside it in step with
 * the frame. Components are built first, because the frame's actions fill the tool bar and the two
 * handlers; after that the frame's events drive the caption, the command panels and the details
 * part. Each show event restores the panel layout and fills the panels, closing asks about unsaved
 * changes and takes the image out of the frame, and the destructor writes the layout.
 * InstallImageViewerWindow ties this into one run: create, configure, show the image, run modally,
 * free.
 */
#include "formImageViewerFull.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic_translate.h"
#include "model/uImagePropsPart.h"
#include "model/uWallSched_Model.h"
#include "model/uWallSched_Options.h"
#include "setup/uPublic.h"
#include "shell/ufBatchProcessor.h"
#include "viewer/frame/ufImageViewer.h"
#include "viewer/panels/uSectionPanel.h"
#include "viewer/panels/uToolPanelActions.h"
#include "viewer/panels/uToolPanels.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

namespace brs {

namespace {
QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// The frame's commands on the "Main Actions" tool bar; empty names part the groups.
const char* const MainActions[] = {
    "actPreviousImage", "actNextImage",     "", "actEffectSave",      "actConvertImageAs",    "",
    "actUndo",          "actRedo",          "", "actEMailImage",      "actPrintImage",        "",
    "actMousePanTool",  "actSelectionTool", "", "actCopyToClipboard", "actPasteFromClipboard"};
}  // namespace

TfrmImageViewerFull::TfrmImageViewerFull(QWidget* Owner) : TCorvitForm(Owner, QString(), true)
{
    setObjectName(QStringLiteral("frmImageViewerFull"));
    setWindowTitle(QStringLiteral("Tamsor - Image Viewer and Editor"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(1100, 760);
    BuildComponents();
    // Runs after BuildComponents so that the widgets exist when they are translated, and before
    // FBaseCaption is read, so that the caption kept there is the translated one.
    TranslateForm(this);
    // FormCreate: the base caption, the layout file, the frame's notifications, the two handlers.
    FBaseCaption = windowTitle();
    // Set before the first show and before destruction, because RestoreLayout and SaveLayout are
    // called without a file name.
    AdvToolPanelTab1->PersistenceFile = PanelsFile();
    fraImageViewer1->OnAfterSave() = TNotifyEvent(this, &TfrmImageViewerFull::AfterSave);
    fraImageViewer1->OnActionsUpdated = TNotifyEvent(this, &TfrmImageViewerFull::ActionsUpdated);
    fraImageViewer1->OnNewImageSelected = TNotifyEvent(this, &TfrmImageViewerFull::NewImageSelected);
    fraImageViewer1->OnAfterEffect() = TNotifyEvent(this, &TfrmImageViewerFull::AfterEffect);

    FEffectsHandler = new TAdvToolPanelActionHandler(this);
    FEffectsHandler->setObjectName(QStringLiteral("EffectsHandler"));
    FEffectsHandler->ShowEmptyCategory = false;
    // Categories start closed here; HandleShowPanels then opens just one section itself.
    FEffectsHandler->SectionsExpanded = false;
    FEffectsHandler->SetToolPanel(spnEffects);
    FEffectsHandler->SetActionList(fraImageViewer1->ImageEffectActions());

    FActionsHandler = new TAdvToolPanelActionHandler(this);
    FActionsHandler->setObjectName(QStringLiteral("ActionsHandler"));
    FActionsHandler->ShowEmptyCategory = false;
    FActionsHandler->SectionsExpanded = true;
    FActionsHandler->SetToolPanel(spnActions);
    FActionsHandler->SetActionList(fraImageViewer1->ImageActions());
    // The frame's keys work anywhere in the window, the panels beside the picture included (the keys that
    // need the picture's focus carry none without it).
    addActions(fraImageViewer1->actions());
}

TfrmImageViewerFull::~TfrmImageViewerFull()
{
    // The frame's processor outlives the window's handlers only briefly: its events are let go first.
    fraImageViewer1->OnAfterSave() = nullptr;
    fraImageViewer1->OnAfterEffect() = nullptr;
    // ActionsUpdated uses both handlers without a null check, so this hook has to go before they
    // are deleted below.
    fraImageViewer1->OnActionsUpdated = nullptr;
    fraImageViewer1->OnNewImageSelected = nullptr;
    // The panels are child widgets that Qt frees only after this body has run, so their layout can
    // still be read here.
    AdvToolPanelTab1->SaveLayout();
    delete FEffectsHandler;
    FEffectsHandler = nullptr;
    delete FActionsHandler;
    FActionsHandler = nullptr;
}

// No separator is added between folder and name, so UserDataDir() has to end with one.
QString TfrmImageViewerFull::PanelsFile() { return UserDataDir() + QLatin1String(PanelsFileName); }

void TfrmImageViewerFull::BuildComponents()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    AdvToolPanelTab1 = new TAdvToolPanelTab(this);
    AdvToolPanelTab1->setObjectName(QStringLiteral("AdvToolPanelTab1"));
    layout->addWidget(AdvToolPanelTab1);
    // Made before the panels, since the tool bar looks up its actions in the frame by name.
    fraImageViewer1 = new TfraImageViewer(AdvToolPanelTab1);
    fraImageViewer1->setObjectName(QStringLiteral("fraImageViewer1"));
    AdvToolPanelTab1->setCentralWidget(fraImageViewer1);

    // The tab owns the new panel, but the panel joins its list only when the caller runs AddPanel.
    // That lets the details panel be dropped again if its content cannot be made.
    const auto makePanel = [this](const char* Name, const char* Caption, int Width) {
        auto* panel = new TAdvToolPanel(Tr(Caption), AdvToolPanelTab1);
        panel->setObjectName(QString::fromLatin1(Name));
        panel->CloseHint = Tr("Close panel");
        panel->LockHint = Tr("Lock panel");
        panel->UnlockHint = Tr("Unlock panel");
        panel->SetOpenWidth(Width);
        panel->SetLocked(false);
        return panel;
    };
    spnEffects = makePanel("spnEffects", "Image Editing", 350);
    tbMainActions = new QToolBar(spnEffects);
    tbMainActions->setObjectName(QStringLiteral("tbMainActions"));
    tbMainActions->setIconSize(QSize(16, 16));
    for (const char* name : MainActions) {
        // An empty name becomes a separator. A name for which the frame returns no action is
        // skipped, so the bar just gets shorter.
        if (!*name)
            tbMainActions->addSeparator();
        else if (QAction* action = fraImageViewer1->Action(QString::fromLatin1(name)))
            tbMainActions->addAction(action);
    }
    // Added before the handlers exist, so it is the first section and the command categories come
    // after it; HandleShowPanels relies on that order.
    const int main = spnEffects->Sections()->AddSection(Tr("Main Actions"), true);
    spnEffects->Sections()->SetSectionControl(main, tbMainActions);
    AdvToolPanelTab1->AddPanel(spnEffects);

    // Without a factory both details members stay null, which is why SetCatalog, NewImageSelected
    // and RefreshDetails test them.
    if (const TImagePropsPartFactory& factory = ImagePropsPartFactory()) {
        spnImageDetails = makePanel("spnImageDetails", "Image Details", 500);
        fraImageProps1 = factory(spnImageDetails);
        if (fraImageProps1) {
            fraImageProps1->Widget()->setObjectName(QStringLiteral("fraImageProps1"));
            spnImageDetails->SetControl(fraImageProps1->Widget());
            AdvToolPanelTab1->AddPanel(spnImageDetails);
        } else {
            // The panel has not been added to the tab yet, and the null pointer makes
            // RefreshDetails return at once.
            delete spnImageDetails;
            spnImageDetails = nullptr;
        }
    }

    spnActions = makePanel("spnActions", "Actions", 300);
    AdvToolPanelTab1->AddPanel(spnActions);
    // Until the layout is restored or made at the first show, only the editing panel shows.
    for (TAdvToolPanel* panel : AdvToolPanelTab1->Panels())
        if (panel != spnEffects) panel->hide();

    pmPanels = new QMenu(this);
    pmPanels->setObjectName(QStringLiteral("pmPanels"));
    connect(pmPanels, &QMenu::aboutToShow, this, &TfrmImageViewerFull::FillPanelsMenu);
    AdvToolPanelTab1->PopupMenu = pmPanels;
    AdvToolPanelTab1->OnSlideOut = TToolPanelEvent(this, &TfrmImageViewerFull::PanelSlideOut);
}

// ---- Operations -----------------------------------------------------------------------------------------------

void TfrmImageViewerFull::ShowImage(TImageItem* Item, bool OnlyIfNew, bool Notify, bool FullRaw)
{
    // The frame takes the item later, by its timer, so CurrentImage() still gives the previous one
    // until NewImageSelected is raised.
    fraImageViewer1->ShowImageDelayed(Item, OnlyIfNew, false, Notify, FullRaw);
}

TOptions* TfrmImageViewerFull::GetOptions() const { return fraImageViewer1->GetOptions(); }

void TfrmImageViewerFull::SetViewColor(TColor Color) { fraImageViewer1->SetViewColor(Color); }

void TfrmImageViewerFull::SetCatalog(TCatalog* Catalog)
{
    fraImageViewer1->SetCatalog(Catalog);
    if (fraImageProps1) fraImageProps1->SetCatalog(Catalog);
}

bool TfrmImageViewerFull::IsModified() const { return fraImageViewer1->IsModified(); }

TModalResult TfrmImageViewerFull::CheckSave(bool AllowCancel) { return fraImageViewer1->CheckSave(AllowCancel); }

// ---- Showing and hiding ---------------------------------------------------------------------------------------

void TfrmImageViewerFull::showEvent(QShowEvent* Event)
{
    TCorvitForm::showEvent(Event);
    // Sent, not posted: handled before the window paints.
    HandleShowPanels();
}

void TfrmImageViewerFull::HandleShowPanels()
{
    // With no layout to restore, the editing panel is locked and opened so that the commands are
    // in view.
    if (!AdvToolPanelTab1->RestoreLayout()) {
        spnEffects->SetLocked(true);
        AdvToolPanelTab1->OpenPanel(spnEffects);
    }
    FEffectsHandler->Build();
    FActionsHandler->Build();
    TSectionPanel* sections = spnEffects->Sections();
    // Index 1 is the first section after "Main Actions". With only that one section the count is 1
    // and nothing is expanded.
    if (sections->SectionCount() > 1) sections->SetExpanded(1, true);
    for (TAdvToolPanel* panel : AdvToolPanelTab1->Panels()) {
        if (!panel->Marked) continue;
        panel->Marked = false;
        panel->show();
    }
}

void TfrmImageViewerFull::changeEvent(QEvent* Event)
{
    TCorvitForm::changeEvent(Event);
    // Qt sends ActivationChange on losing activation as well as on gaining it; isActiveWindow()
    // lets only the gain through.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && fraImageViewer1->isbFull->isVisible())
        fraImageViewer1->isbFull->setFocus(Qt::ActiveWindowFocusReason);
}

bool TfrmImageViewerFull::FormCloseQuery()
{
    // CheckSave is asked only when there are changes, and mrCancel alone keeps the window open;
    // any other answer goes on to close.
    if (IsModified() && CheckSave(true) == mrCancel) return false;
    // The record leaves the viewer now, not by the timer: the window may be freed before that runs, and a
    // record left holding the discarded edit would give it to the next opening, save or batch.
    fraImageViewer1->ShowImage(nullptr, false, false, true, false);
    return true;
}

void TfrmImageViewerFull::reject()
{
    // Asked before the base class ends the dialog, so after a Cancel the modal loop simply keeps
    // running.
    if (!FormCloseQuery()) return;
    TCorvitForm::reject();
}

void TfrmImageViewerFull::hideEvent(QHideEvent* Event)
{
    // Floating panels go with the window and come back with it.
    for (TAdvToolPanel* panel : AdvToolPanelTab1->Panels()) {
        if (!panel->Docked() || !panel->isVisible()) continue;
        // Remembers that the panel was visible: HandleShowPanels shows the marked panels again and
        // clears the mark. A panel already hidden gets no mark here.
        panel->Marked = true;
        panel->hide();
    }
    fraImageViewer1->MousePanTool();
    // A hide that did not come through reject() has skipped FormCloseQuery, so the image is let go
    // here too.
    fraImageViewer1->ShowImageDelayed(nullptr, false, false, true, false);
    TCorvitForm::hideEvent(Event);
}

// ---- The frame's notifications --------------------------------------------------------------------------------

void TfrmImageViewerFull::NewImageSelected(TPersistent* Sender)
{
    // Stored first, because the caption, the details part and RefreshDetails below all read it.
    FCurrentImage = fraImageViewer1->CurrentImage();
    (void)Sender;
    // Built from FBaseCaption each time, so names do not pile up: after "Base - a.jpg" comes "Base
    // - b.jpg", not both names in a row.
    setWindowTitle(FBaseCaption + QStringLiteral(" - ") +
                   (FCurrentImage ? QString(FCurrentImage->FileName) : Tr("(none)")));
    if (fraImageProps1) fraImageProps1->SetImageItem(FCurrentImage);
    RefreshDetails();
}

void TfrmImageViewerFull::ActionsUpdated(TPersistent*)
{
    FEffectsHandler->Refresh();
    FActionsHandler->Refresh();
}

void TfrmImageViewerFull::AfterEffect(TPersistent*) { fraImageViewer1->UpdateActions(); }

void TfrmImageViewerFull::AfterSave(TPersistent*) {}

void TfrmImageViewerFull::RefreshDetails()
{
    if (!spnImageDetails || !fraImageProps1) return;
    const QString key = FCurrentImage ? QString(FCurrentImage->FileName) : QString();
    if (!(spnImageDetails->Docked() || spnImageDetails->isVisible())) return;
    // FDetailsShown tells "never loaded" from "loaded with no image", since both have an empty
    // key. The key is stored only when a refresh is queued: if a.jpg was loaded and b.jpg arrives
    // while the panel is away, the key stays a.jpg, and the next slide-out sees the difference and
    // reloads.
    if (FDetailsShown && key == FDetailsKey) return;
    fraImageProps1->QueueRefresh();
    FDetailsKey = key;
    FDetailsShown = true;
}

void TfrmImageViewerFull::PanelSlideOut(TPersistent*, TAdvToolPanel*) { RefreshDetails(); }

void TfrmImageViewerFull::FillPanelsMenu()
{
    pmPanels->clear();
    for (TAdvToolPanel* panel : AdvToolPanelTab1->Panels()) {
        QAction* entry = pmPanels->addAction(panel->windowTitle());
        // The entry for spnActions, for example, is named "mispnActions".
        entry->setObjectName(QStringLiteral("mi") + panel->objectName());
        entry->setCheckable(true);
        entry->setChecked(panel->Shown());
        connect(entry, &QAction::triggered, this, [this, panel] {
            // Choosing an entry only brings a panel up; for one already shown nothing happens, and
            // the check mark is set anew when the menu next opens.
            if (!panel->Shown()) AdvToolPanelTab1->ShowPanel(panel);
        });
    }
}

// ---- The open-image hook --------------------------------------------------------------------------------------

void InstallImageViewerWindow()
{
    SetOpenImageWindow([](QWidget* Owner, TImageItem* Image, TCatalog* Catalog, TImageModel* Model) {
        // The pointer frees the window when the hook returns, without waiting for Owner to go.
        std::unique_ptr<TfrmImageViewerFull> window(NewForm<TfrmImageViewerFull>(Owner));
        window->SetCatalog(Catalog);
        // The details part reads the program's settings from the model, when there is one.
        if (window->fraImageProps1) window->fraImageProps1->SetModel(Model);
        TOptions* options = window->GetOptions();
        if (Model) options->Assign(Model->Options());
        // Has to follow Assign, which would otherwise put the model's thumbnail size over the 100.
        // The colour below is read after it for the same reason.
        options->ThumbSize = 100;
        window->SetViewColor(options->ImageBackColor);
        // A copy saved from the batch's own collection leaves its record on the original: only a gallery's
        // record follows the copy.
        if (const auto* batch = dynamic_cast<const TfraBatchProcessor*>(Owner))
            window->fraImageViewer1->IsGalleryCollection = [batch](TImageCollection* Collection) {
                // A gallery collection that is also the batch's own gives false. The captured
                // frame is the window's owner and is used while the window runs.
                return Collection->FromGallery() && !batch->IsBatchCollection(Collection);
            };
        // Only starts the delayed showing; the event loop of exec() lets its timer run.
        window->ShowImage(Image, false, true, false);
        window->exec();
    });
}

}  // namespace brs
