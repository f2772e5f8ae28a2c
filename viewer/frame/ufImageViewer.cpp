/*
 * Builds the viewer frame's widgets, actions and timers, and keeps the actions in step with the
 * frame's state. The constructor makes settings and processors first, then widgets, then the
 * actions placed on them, then the timers. UpdateActions collects a plain state through
 * ActionState, lets the rules decide on it and puts the result on the actions. It runs from a
 * repeating timer and after the commands connected here. The destructor raises a flag that ends
 * these updates, then stops the timers and takes down the reader pool.
 */
#include "ufImageViewer.h"

#include "catalog/uCatalog.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/core/Graphics.h"
#include "model/uWallSched_Users.h"
#include "shell/uReader.h"
#include "viewer/frame/uHTMLComboBox.h"
#include "viewer/uViewerLog.h"
#include "viewer/view/EnRubber.h"
#include "viewer/view/uPaintHandler.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>

namespace brs {

namespace {

const QString Section = QStringLiteral("ImageViewer");
const QString ViewBarsKey = QStringLiteral("IV_ViewBars");
const QString CropModeKey = QStringLiteral("CropToRatioMode");

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// A filter of Qt's form ("All (*.jpg *.png);;JPEG (*.jpg)") as the open dialog takes it ("All (*.jpg
// *.png)|*.jpg;*.png|JPEG (*.jpg)|*.jpg").
QString OpenDialogFilter(const QString& QtFilter)
{
    // A flat list of name, pattern, name, pattern, which the join turns into the dialog's form.
    QStringList pairs;
    for (const QString& entry : QtFilter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        // The last pair of brackets holds the patterns, as a description may have brackets of its
        // own: "Scans (old) (*.tif *.png)" yields "*.tif;*.png".
        const qsizetype open = entry.lastIndexOf(QLatin1Char('(')), close = entry.lastIndexOf(QLatin1Char(')'));
        // An entry without patterns is dropped whole; a name added alone would shift each later
        // name and pattern by one place.
        if (open < 0 || close < open) continue;
        pairs << entry << entry.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(';'));
    }
    return pairs.join(QLatin1Char('|'));
}

bool ClipboardHoldsPicture()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

}  // namespace

// ---- Construction --------------------------------------------------------------------------------------------

TfraImageViewer::TfraImageViewer(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraImageViewer"));
    setFocusPolicy(Qt::StrongFocus);
    // The delivery captures this frame, so the pool must be gone before the frame is; the
    // destructor resets it explicitly.
    FReadAhead = std::make_unique<TReaderList>(
        tpNormal, 1, false, [this](TImageItem* Image, TCatalogItem* Item, uint8_t) { ReadAheadDone(Image, Item); },
        ReadAheadThumbSize, false, false);
    FReadAheadImage.reset(NewObject<TImageItem>(nullptr));
    FMonitorSettings.reset(NewObject<TICSSettings>(nullptr));
    // The name tells whether the monitor's colour settings are in use. "Off" stays unless the
    // options ask for them below, where the settings are copied and the name becomes "On".
    FMonitorSettings->SetName(QStringLiteral("Off"));
    // Only a stored 1 turns the bars on; a missing entry reads as 0.
    FViewBars = ReadFromRegistry(Section, ViewBarsKey, 0).ToInt() == 1;
    FOptions.reset(NewObject<TOptions>(nullptr));
    if (FOptions->UseMonitorICS) {
        FMonitorSettings->Assign(FOptions->ICSMonitorSettings());
        FMonitorSettings->SetName(QStringLiteral("On"));
    }
    FProcessor = std::make_unique<TEffectProcessor>(nullptr, true);
    FViewProcessor = std::make_unique<TEffectProcessor>(nullptr, false);
    FScratchImage.reset(NewObject<TImageItem>(nullptr));
    FCatalogItem.reset(NewObject<TCatalogItem>(nullptr));
    FCatalogItems.reset(NewObject<TCatalogItems>());
    FCropToRatioMode = ReadFromRegistry(Section, CropModeKey, 0).ToInt();

    // The order matters: BuildActions puts buttons on Toolbar3, and the progress event below
    // writes to pbEffect, both of which BuildComponents creates.
    BuildComponents();
    BuildActions();
    BuildEditing();
    BuildImageMenu();
    // At 100 the bar goes back to empty instead of staying full: 99 shows as 99, 100 as 0.
    FProcessor->OnProgress = TVavuvuroProgressEvent::FromFunction(
        [this](TPersistent*, uint8_t Percent) { pbEffect->setValue(Percent >= 100 ? 0 : int(Percent)); }, this);
    timRefresh = new QTimer(this);
    // One tick for each start, unlike the actions timer below, which repeats for the life of the
    // frame.
    timRefresh->setSingleShot(true);
    timRefresh->setInterval(RefreshInterval);
    connect(timRefresh, &QTimer::timeout, this, &TfraImageViewer::TimerFired);
    FActionsTimer = new QTimer(this);
    FActionsTimer->setInterval(ActionsInterval);
    connect(FActionsTimer, &QTimer::timeout, this, &TfraImageViewer::UpdateActions);
    // Regular runs catch changes that no command announces, such as a moved focus or a file that
    // has become read-only.
    FActionsTimer->start();
    // The answer is kept because the rules run several times a second and asking the clipboard may
    // involve another process. The signal only reports later changes, hence the first reading
    // here.
    FClipboardHasPicture = ClipboardHoldsPicture();
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { FClipboardHasPicture = ClipboardHoldsPicture(); });
    // Posted rather than called, so the tool is set up from the event loop after construction has
    // ended.
    Post(WM_IV_PANTOOL, false);
    UpdateBars();
}

TfraImageViewer::~TfraImageViewer()
{
    // Nothing reaches the host's events while the widgets go (their focus changes would run the rules).
    FDestroying = true;
    // The view is a child widget, which the base class deletes after this body has run; these are
    // the same three objects that BuildComponents put the filter on.
    for (QWidget* part : {static_cast<QWidget*>(isbFull), isbFull->viewport(), isbFull->ImageControl()})
        part->removeEventFilter(this);
    // Both timers are children too and would otherwise stay active until the base class deletes
    // them.
    FActionsTimer->stop();
    timRefresh->stop();
    // The constructor of the next frame reads this value back.
    WriteToRegistry(Section, CropModeKey, FCropToRatioMode);
    // The pool first: no delivery may reach a frame on its way out.
    FReadAhead.reset();
    // Created without a parent, so no widget deletes it.
    Free(OpenPictureDialog1);
}

// Both events live in the main processor: a handler the host assigns through the reference lands
// there directly, and the reference is valid only as long as the frame.
TNotifyEvent& TfraImageViewer::OnAfterSave() { return FProcessor->OnAfterSave; }
TNotifyEvent& TfraImageViewer::OnAfterEffect() { return FProcessor->OnAfterEffect; }

// The frame is a splitter above a progress row. The splitter holds the editing bar and the image
// column: caption bar, three labels and the view. Widgets get object names equal to their member
// names, so they can be found by name.
void TfraImageViewer::BuildComponents()
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    main->addWidget(Splitter1, 1);

    pnlEffectTools = new QWidget(Splitter1);
    pnlEffectTools->setObjectName(QStringLiteral("pnlEffectTools"));
    new QVBoxLayout(pnlEffectTools);
    pnlFullImage = new QWidget(Splitter1);
    pnlFullImage->setObjectName(QStringLiteral("pnlFullImage"));
    Splitter1->addWidget(pnlEffectTools);
    Splitter1->addWidget(pnlFullImage);
    // Index 1 is the image column: it takes the extra width when the window grows, and the editing
    // bar keeps its own.
    Splitter1->setStretchFactor(1, 1);
    auto* column = new QVBoxLayout(pnlFullImage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    pnlFullImageCaption = new QWidget(pnlFullImage);
    pnlFullImageCaption->setObjectName(QStringLiteral("pnlFullImageCaption"));
    auto* captionRow = new QHBoxLayout(pnlFullImageCaption);
    captionRow->setContentsMargins(0, 0, 0, 0);
    Toolbar3 = new QToolBar(pnlFullImageCaption);
    Toolbar3->setObjectName(QStringLiteral("Toolbar3"));
    captionRow->addWidget(Toolbar3);
    pnlVersions = new QWidget(pnlFullImageCaption);
    pnlVersions->setObjectName(QStringLiteral("pnlVersions"));
    auto* versionsRow = new QHBoxLayout(pnlVersions);
    versionsRow->setContentsMargins(0, 0, 0, 0);
    lblVersions = new QLabel(Tr("Versions"), pnlVersions);
    lblVersions->setObjectName(QStringLiteral("lblVersions"));
    cmbVersions = new THTMLComboBox(pnlVersions);
    cmbVersions->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The activated signal comes only from a choice by the user, so refilling the list in code
    // does not call VersionChosen.
    connect(cmbVersions, &QComboBox::activated, this, &TfraImageViewer::VersionChosen);
    cmbVersions->setObjectName(QStringLiteral("cmbVersions"));
    versionsRow->addWidget(lblVersions);
    versionsRow->addWidget(cmbVersions, 1);
    captionRow->addWidget(pnlVersions, 1);
    column->addWidget(pnlFullImageCaption);

    ICSLabel = new QLabel(pnlFullImage);
    ICSLabel->setObjectName(QStringLiteral("ICSLabel"));
    ICSLabel->setTextFormat(Qt::RichText);
    lblInfo = new QLabel(pnlFullImage);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setTextFormat(Qt::RichText);
    lblAnnotationsCapped = new QLabel(pnlFullImage);
    lblAnnotationsCapped->setObjectName(QStringLiteral("lblAnnotationsCapped"));
    lblAnnotationsCapped->setWordWrap(true);
    lblAnnotationsCapped->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblAnnotationsCapped->hide();
    column->addWidget(ICSLabel);
    column->addWidget(lblInfo);
    column->addWidget(lblAnnotationsCapped);
    // The note about capped annotations is left out: it has no link handler and got its width
    // rules above.
    for (QLabel* label : {ICSLabel, lblInfo}) {
        connect(label, &QLabel::linkActivated, this, &TfraImageViewer::LabelLinkActivated);
        // A long file name or profile must not widen the frame (nor its full-screen window) past the screen.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // A line longer than the frame is wide goes on below instead of being cut off.
        label->setWordWrap(true);
    }

    isbFull = new TImageScrollBox(pnlFullImage);
    isbFull->setObjectName(QStringLiteral("isbFull"));
    isbFull->SetZoomMode(zmFitToPage);
    isbFull->SetZoomPercent(100);
    isbFull->SetMouseHandlerOwnership(true);
    isbFull->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    isbFull->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    isbFull->setBackgroundRole(QPalette::Base);
    isbFull->viewport()->setBackgroundRole(QPalette::Base);
    isbFull->setFocusPolicy(Qt::StrongFocus);
    isbFull->installEventFilter(this);
    // The right button over the picture is the frame's own (the image menu on release, a file drag on a
    // move): no context menu event goes up to the window around the frame, whose menu would take the
    // release. The wheel over the picture zooms (or browses) also while the scroll bars show.
    for (QWidget* part : {static_cast<QWidget*>(isbFull), isbFull->viewport(), isbFull->ImageControl()}) {
        part->setContextMenuPolicy(Qt::PreventContextMenu);
        // The scroll box already has its filter from above; the viewport and the picture control
        // get mouse and wheel events of their own and need one each.
        if (part != isbFull) part->installEventFilter(this);
    }
    column->addWidget(isbFull, 1);
    isbFull->OnZoomChange = TZoomChangeEvent(this, &TfraImageViewer::ViewZoomChanged);
    isbFull->OnRedraw = TRedrawEvent(this, &TfraImageViewer::ViewRedrawn);
    isbFull->OnImageMouseDown = TMouseEvent(this, &TfraImageViewer::ImageMouseDown);
    isbFull->OnImageMouseUp = TMouseEvent(this, &TfraImageViewer::ImageMouseUp);
    isbFull->OnImageMouseMove = TMouseMoveEvent(this, &TfraImageViewer::ImageMouseMove);
    isbFull->OnImageDblClick = TNotifyEvent(this, &TfraImageViewer::ImageDblClick);

    pnlProgress = new QWidget(this);
    pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
    auto* progressRow = new QHBoxLayout(pnlProgress);
    progressRow->setContentsMargins(2, 0, 2, 0);
    pnlImageZoom = new QLabel(pnlProgress);
    pnlImageZoom->setObjectName(QStringLiteral("pnlImageZoom"));
    pnlImageZoom->setToolTip(Tr("this is the current zoom percentage..."));
    pnlImageZoom->setMinimumWidth(70);
    pbEffect = new QProgressBar(pnlProgress);
    pbEffect->setObjectName(QStringLiteral("pbEffect"));
    pbEffect->setRange(0, 100);
    pbEffect->setValue(0);
    progressRow->addWidget(pnlImageZoom);
    progressRow->addWidget(pbEffect, 1);
    main->addWidget(pnlProgress);

    // The editing bar and the caption bar in the window's colour.
    for (QWidget* bar : {pnlEffectTools, pnlFullImageCaption}) {
        // A plain child widget paints no background by itself, so without auto fill the role would
        // have no effect.
        bar->setAutoFillBackground(true);
        bar->setBackgroundRole(QPalette::Window);
    }
    pmImage = new QMenu(this);
    pmImage->setObjectName(QStringLiteral("pmImage"));
    OpenPictureDialog1 = new TOpenDialog();
    OpenPictureDialog1->Title = Tr("Select Images...");
    // The picture class gives its filter in Qt's form, while this dialog reads pairs separated by
    // "|".
    OpenPictureDialog1->Filter = OpenDialogFilter(TPicture::GraphicFilter());
    phRedEye = new TPaintHandler(this);
    phRedEye->setObjectName(QStringLiteral("phRedEye"));
    phStraightenHorizon = new TPaintHandler(this);
    phStraightenHorizon->setObjectName(QStringLiteral("phStraightenHorizon"));
}

// ---- Actions ----------------------------------------------------------------------------------------------------

void TfraImageViewer::AddHandler(const char* Name, void (TfraImageViewer::*Handler)())
{
    // The action must exist already: Action answers null for an unknown name, and the connection
    // would then have no sender. BuildActions therefore fills FActions before its first call.
    QAction* action = Action(QString::fromLatin1(Name));
    // ActionState passes this set on, so the rules can tell which commands have code behind them.
    FHandlers.insert(QString::fromLatin1(Name));
    connect(action, &QAction::triggered, this, [this, Handler] {
        // Exceptions must not leave a slot and run through Qt's event loop, so a failed command
        // ends in a message box here.
        try {
            (this->*Handler)();
        } catch (const Exception& e) {
            MessageDlg(e.Message(), mtError, {mbOK});
        }
        // Reached after a failure too, so that the buttons follow at once instead of at the next
        // timer tick.
        UpdateActions();
    });
}

void TfraImageViewer::BuildActions()
{
    for (const TImageViewerActionRow& row : ImageViewerActionDefs()) {
        const TViewerActionDef& def = row.Action.Def;
        auto* action = new QAction(Tr(def.Caption), this);
        action->setObjectName(QString::fromLatin1(def.Name));
        action->setShortcuts(FixedShortcuts(def));
        // The shortcuts work while the focus is in the frame or a child of it. That needs the
        // addAction below, which ties the action to this widget.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setProperty("category", QString::fromLatin1(row.Action.Category));
        // Tests for an empty hint, not for null; without one, Qt shows the action's text as tool
        // tip.
        if (*def.Hint) action->setToolTip(Tr(def.Hint));
        // Nothing can be triggered until the rules have run for the first time.
        action->setEnabled(false);
        addAction(action);
        // Names must be unique: a second action of the same name would replace the first in the
        // hash.
        FActions.insert(action->objectName(), action);
        (row.List == TImageViewerActionList::Image         ? FImageActions
         : row.List == TImageViewerActionList::Effects     ? FEffectActions
                                                           : FAnnotationActions)
            << action;
    }
    AddHandler("actFirstImage", &TfraImageViewer::FirstImage);
    AddHandler("actPreviousImage", &TfraImageViewer::PreviousImage);
    AddHandler("actNextImage", &TfraImageViewer::NextImage);
    AddHandler("actLastImage", &TfraImageViewer::LastImage);
    AddHandler("actZoomIn", &TfraImageViewer::ZoomIn);
    AddHandler("actZoomOut", &TfraImageViewer::ZoomOut);
    AddHandler("actViewFull", &TfraImageViewer::ViewFull);
    AddHandler("actViewBest", &TfraImageViewer::ViewBest);
    AddHandler("actZoomToSelection", &TfraImageViewer::ZoomToSelection);
    AddHandler("actViewFullScreen", &TfraImageViewer::ViewFullScreen);
    AddHandler("actCloseFullScreen", &TfraImageViewer::CloseFullScreen);
    AddHandler("actCloseImageViewer", &TfraImageViewer::CloseImageViewer);
    AddHandler("actToggleBars", &TfraImageViewer::ToggleBars);
    AddHandler("actMousePanTool", &TfraImageViewer::MousePanTool);
    AddHandler("actViewSharpened", &TfraImageViewer::ViewSharpened);
    AddHandler("actEffectSave", &TfraImageViewer::SaveChanges);
    AddHandler("actConvertImageAs", &TfraImageViewer::SaveChangesAs);
    AddHandler("actDeleteImage", &TfraImageViewer::DeleteImage);
    AddHandler("actEMailImage", &TfraImageViewer::EMailImage);
    AddHandler("actPrintImage", &TfraImageViewer::PrintImage);
    AddHandler("actSetAsWallPaper", &TfraImageViewer::SetAsWallPaper);
    // Needed before the rules can set a check mark, since setChecked does nothing on an action
    // that is not checkable.
    Action(QStringLiteral("actViewSharpened"))->setCheckable(true);
    // The frame does not carry out these commands itself; it raises OnCommand with the text, and
    // the host shows the panel.
    const std::pair<const char*, const char*> panelCommands[] = {
        {"actViewExif", "img:ViewExif"},
        {"actViewHistogram", "img:ViewHistogram"},
        {"actViewCatalogTree", "img:ViewCatalogTree"},
    };
    for (const auto& [name, command] : panelCommands) {
        // Entered by hand because these actions bypass AddHandler.
        FHandlers.insert(QString::fromLatin1(name));
        const QString text = QString::fromLatin1(command);
        connect(Action(QString::fromLatin1(name)), &QAction::triggered, this, [this, text] {
            // The image passed may be null when nothing is shown.
            if (OnCommand) OnCommand(FImage, text);
            UpdateActions();
        });
    }
    // The caption bar's buttons.
    tbLeft2 = new QToolButton(Toolbar3);
    // A default action gives the button its text, tool tip and enabled state, so the rules need to
    // change only the action.
    tbLeft2->setDefaultAction(Action(QStringLiteral("actPreviousImage")));
    tbRight2 = new QToolButton(Toolbar3);
    tbRight2->setDefaultAction(Action(QStringLiteral("actNextImage")));
    // A widget on a tool bar is shown and hidden through the action addWidget returns, not through
    // the widget; that is why these two are kept.
    FNavigationButtons = {Toolbar3->addWidget(tbLeft2), Toolbar3->addWidget(tbRight2)};
    for (const char* name : {"actCloseImageViewer", "actRAWConversion", "actViewZoomWindow"})
        Toolbar3->addAction(Action(QString::fromLatin1(name)));
}

// Copies what the rules look at into one value, so that they can decide without touching widgets,
// processor or user.
TImageViewerState TfraImageViewer::ActionState() const
{
    TImageViewerState s;
    s.Image = FImage != nullptr;
    s.FullScreen = FFullScreen;
    // Full screen counts as focused even when the view itself does not have the focus.
    s.Focused = isbFull->hasFocus() || FFullScreen;
    s.FrameFocused = hasFocus();
    s.Visible = isVisible();
    // Without a current user the three rights keep the values a new state starts with.
    if (TkvUser* user = CurrentUser()) {
        TAuthorizationItem* rights = user->Authorization()->Image();
        s.Read = rights->Read();
        s.Write = rights->Write();
        s.Delete = rights->Delete();
    }
    s.Catalog = FCatalog != nullptr;
    s.CanUndo = FProcessor->CanUndo();
    s.CanRedo = FProcessor->CanRedo();
    // Asked for only when there is a step to name; otherwise the hint is empty.
    s.UndoHint = s.CanUndo ? FProcessor->UndoHint() : QString();
    s.RedoHint = s.CanRedo ? FProcessor->RedoHint() : QString();
    // The cast gives null for another tool and for no tool at all, and both count as no selection.
    const auto* band = dynamic_cast<const TRubberbandMouseHandler*>(isbFull->MouseHandler());
    s.Selection = band && band->Selected();
    s.ClipboardHasPicture = FClipboardHasPicture;
    s.InCollection = CurrentCollection() != nullptr;
    s.Index = FIndex;
    // The count is read only inside a collection, as there is no item list to ask otherwise.
    s.Count = s.InCollection ? CurrentCollection()->Items()->Count() : 0;
    if (FImage) {
        s.IsRaw = FImage->IsRaw();
        s.HasWave = FImage->HasWave();
        s.MediumPresent = FImage->MediumLoaded();
        const QFileInfo file(FImage->FileName);
        // A missing file is not writable either, so existence is tested first; otherwise an absent
        // file would pass for a read-only one.
        s.ReadOnly = file.exists() && !file.isWritable();
    }
    s.AnnotationTool = isbFull->MouseHandlerMode() == mhAnnotation;
    s.FitToPage = isbFull->ZoomMode() == zmFitToPage;
    // Whether the host listens decides if commands it has to carry out can do anything.
    s.OnMailImages = OnMailImages.Assigned();
    s.OnPrintImages = OnPrintImages.Assigned();
    s.OnCommand = OnCommand.Assigned();
    s.OnCloseRequest = OnCloseRequest.Assigned();
    s.Handlers = FHandlers;
    return s;
}

void TfraImageViewer::ApplyActionStates(const TImageViewerActionStates& States)
{
    for (auto it = States.cbegin(); it != States.cend(); ++it) {
        const TImageViewerActionState& st = it.value();
        // This row stands for the caption bar, a widget without an action, so it is handled before
        // the lookup. While the frame is hidden the bar is left as it is.
        if (it.key() == QLatin1String(CaptionBarRow)) {
            if (isVisible()) pnlFullImageCaption->setVisible(st.Visible);
            continue;
        }
        QAction* action = Action(it.key());
        // A row that has no action in this frame is passed over.
        if (!action) continue;
        action->setEnabled(st.Enabled);
        action->setVisible(st.Visible);
        // The optional parts change the action only when set. For shortcuts, an empty list that is
        // set removes them, while an unset one leaves them alone.
        if (st.Checked) action->setChecked(*st.Checked);
        if (st.Shortcuts) action->setShortcuts(*st.Shortcuts);
        // The caption is translated here, whereas the hint below is used exactly as the rules
        // deliver it.
        if (st.Caption) action->setText(TranslateText(*st.Caption));
        if (st.Hint) action->setToolTip(*st.Hint);
    }
}

void TfraImageViewer::UpdateActions()
{
    // A timer tick or a late command can still arrive while the program or the frame is closing.
    if (ApplicationTerminating() || FDestroying) return;
    // Logged instead of shown: the timer would bring a message box back every 250 ms as long as
    // the cause lasts.
    try {
        ApplyActionStates(UpdateImageViewerActions(ActionState()));
    } catch (const Exception& e) {
        qCWarning(lcViewer) << "updating the viewer's commands:" << e.Message();
    }
    // An edit that changed the picture's size (a crop, a resize, a turn) changes the information line.
    if (const TDibGraphic* shown = isbFull->Graphic(); FImage && shown && QSize(shown->Width(), shown->Height()) != FInfoSize)
        UpdateInfoLabels();
    // Raised last, so the host finds the actions in their new state; it also comes when the rules
    // failed.
    if (OnActionsUpdated) OnActionsUpdated(this);
}

}  // namespace brs
