// TfraImageViewer's editing commands: the effects applied through AllEffects with undo and redo, resize and
// canvas size with their preparation, the caption and watermark sets, the mouse tools (pan, selection, red
// eye, straighten horizon, the magnifier), crop and crop to a ratio, the clipboard, the sound comments and
// the editing bar's tool bars.
#include "ufImageViewer.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/core/Clipbrd.h"
#include "imaging/core/EnMisc.h"
#include "model/uCaptions.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_Watermarks.h"
#include "viewer/dialogs/dialogDynamicRange.h"
#include "viewer/dialogs/dialogRAWSettings.h"
#include "viewer/uAudioComments.h"
#include "viewer/uViewerLog.h"
#include "viewer/view/EnQelHandScroller.h"
#include "viewer/view/EnQelPaintHandler.h"
#include "viewer/view/formZoomWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace brs {

namespace {

// Takes each editing command from its action to the image and back to the view. BuildEditing
// connects the actions once, and from then on the effects pass through ApplyEffect, which finds
// the effect, asks for its settings, lets it work on FImage with FProcessor and refreshes the
// view. Mouse tools are handed to isbFull instead and replace one another there; red eye and
// straighten report back through the paint handlers' callbacks. FImage is null while nothing is
// shown, so the commands that work on it test it first. The dialogs start from stored settings,
// which are written back for the next use.
QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

const QString Section = QStringLiteral("ImageViewer");
const QString CanvasColorKey = QStringLiteral("CanvasSizeColor");
const QString CanvasPositionKey = QStringLiteral("CanvasSizePosition");
// White, which reads the same in either order of the colour channels; used until a colour has been
// stored.
constexpr int DefaultCanvasColor = 0xFFFFFF;

// The editing bar's tool bars, top to bottom (";" separates them; "tbCropToRatio" is the crop button).
const char* const EffectToolLayout[] = {
    "actZoomIn", "actZoomOut", "actZoomToSelection", "actCrop", ";",
    "actRotateLeft", "actRotateRight", "actFlipHoriz", "actFlipVert", "actIncBrightness", "actIncContrast",
    "actIncSaturation", "tbCropToRatio", "actEnhContrast", "actAutoFix", "actGray", "actSephia", "actPolarize",
    "actAutoLevels", "actFrameImage", "actGamma", "actSmooth", "actSharpen", "actFillFlash", "actDarkenBackground",
    "actHighKey", "actEnrichShadow", "actRedEye", "actResize", "actStraightenHorizon", "actFreeRotate",
    "actAutoColorCorrection", "actColorBalance", "actCaptions", "actDynamicRange", ";",
    "actMousePanTool", "actSelectionTool", "actCopyToClipboard", "actPasteFromClipboard", ";",
    "actEffectSave", "actConvertImageAs", "actUndo", "actRedo", ";",
    "actPreviousImage", "actNextImage", "actEMailImage", "actPrintImage",
};

// The image rectangle of a band as the crop takes it (right and bottom exclusive).
TGeometryRect GeometryOf(const QRect& R) { return TGeometryRect{R.left(), R.top(), R.left() + R.width(), R.top() + R.height()}; }

}  // namespace

// Gives the turn in degrees for a line drawn along something that should be level or upright. The
// band's size gives the amount, folded into 0 to 45, and the drag's direction gives the sign. A
// band of 100 by 10 drawn from (0,0) to (99,9) has atan(0.1), about 5.7 degrees, and comes out as
// -5.7.
std::optional<double> StraightenAngle(QSize Band, QPoint Start, QPoint End)
{
    const int w = Band.width(), h = Band.height();
    // An empty band has no slope, and a width of zero would divide by zero below; the caller then
    // leaves the image as it is.
    if (w <= 0 || h <= 0) return std::nullopt;
    double a = std::atan(double(h) / double(w)) * 180.0 / M_PI;
    // A steep line is measured against the vertical: a band of 10 by 100 gives 84.3 degrees, which
    // becomes 5.7, so the picture turns by the small angle and not onto its side.
    if (a > 45) a = 90 - a;
    const int dx = End.x() - Start.x(), dy = End.y() - Start.y();
    // True when x and y run the same way, so a slanted line counts the same whether it is drawn
    // from its upper or its lower end.
    const bool together = (End.x() >= Start.x() && End.y() >= Start.y()) || (End.x() < Start.x() && End.y() < Start.y());
    const bool flat = std::abs(dy) < std::abs(dx);
    // The same slant needs opposite turns for a flat and a steep line: (0,0) to (99,9) is flat and
    // gives -1, (0,0) to (9,99) is steep and gives 1.
    const int sign = flat ? (together ? -1 : 1) : (together ? 1 : -1);
    return sign * a;
}

// ---- Construction of the editing parts -----------------------------------------------------------------------

void TfraImageViewer::BuildEditing()
{
    for (const TImageViewerEffectRow& row : ImageViewerEffectRows()) {
        // These kinds are connected below to methods that fill the effect first; a second
        // connection here would run them twice for one click.
        if (row.Kind == efCanvasSize || row.Kind == efCaption || row.Kind == efWatermark) continue;
        const QString name = QString::fromLatin1(row.Name);
        const TEffect kind = row.Kind;
        // Registered together with the connection, because a command missing from the set of
        // handlers counts as one that is never enabled.
        FHandlers.insert(name);
        // The kind is captured by value, as the action outlives the loop. Exceptions end here,
        // since a slot must not let them out into Qt's event loop, and UpdateActions follows a
        // failure as well as a success.
        connect(Action(name), &QAction::triggered, this, [this, kind] {
            try {
                ApplyEffect(kind);
            } catch (const Exception& e) {
                MessageDlg(e.Message(), mtError, {mbOK});
            }
            UpdateActions();
        });
    }
    AddHandler("actCanvasSize", &TfraImageViewer::CanvasSize);
    AddHandler("actCaptions", &TfraImageViewer::Captions);
    AddHandler("actWatermarks", &TfraImageViewer::Watermarks);
    AddHandler("actResize", &TfraImageViewer::Resize);
    AddHandler("actUndo", &TfraImageViewer::Undo);
    AddHandler("actRedo", &TfraImageViewer::Redo);
    AddHandler("actSelectionTool", &TfraImageViewer::SelectionTool);
    AddHandler("actRedEye", &TfraImageViewer::RedEyeTool);
    AddHandler("actStraightenHorizon", &TfraImageViewer::StraightenTool);
    AddHandler("actViewZoomWindow", &TfraImageViewer::ViewZoomWindow);
    AddHandler("actCrop", &TfraImageViewer::Crop);
    AddHandler("actCopyToClipboard", &TfraImageViewer::CopyToClipboard);
    AddHandler("actPasteFromClipboard", &TfraImageViewer::PasteFromClipboard);
    AddHandler("actDynamicRange", &TfraImageViewer::DynamicRange);
    AddHandler("actRAWConversion", &TfraImageViewer::RAWConversion);
    for (const TCropToRatioRow& row : CropToRatioRows()) {
        // Copied so that the connection holds the two numbers themselves and not a reference to
        // the row.
        const int a = row.A, b = row.B;
        FHandlers.insert(QString::fromLatin1(row.Name));
        connect(Action(QString::fromLatin1(row.Name)), &QAction::triggered, this, [this, a, b] {
            try {
                StartCropToRatio(a, b);
            } catch (const Exception& e) {
                MessageDlg(e.Message(), mtError, {mbOK});
            }
            UpdateActions();
        });
    }

    // Pan, selection and red eye form one radio group.
    auto* tools = new QActionGroup(this);
    // The optional policy also allows a state with no action checked, which CheckTool(nullptr)
    // sets while the straighten, zoom or ratio tool is in use.
    tools->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const char* name : {"actMousePanTool", "actSelectionTool", "actRedEye"}) {
        QAction* action = Action(QString::fromLatin1(name));
        action->setCheckable(true);
        tools->addAction(action);
    }

    // The crop-to-ratio button, its drop-down of the six ratios and its menu of the two modes.
    pmCroppingOptions = new QMenu(this);
    pmCroppingOptions->setObjectName(QStringLiteral("pmCroppingOptions"));
    // The menu holds the same action objects as the frame, so their enabled state and handlers
    // need no second upkeep.
    for (const TCropToRatioRow& row : CropToRatioRows()) pmCroppingOptions->addAction(Action(QString::fromLatin1(row.Name)));
    pmCropToRegionSwitch = new QMenu(this);
    pmCropToRegionSwitch->setObjectName(QStringLiteral("pmCropToRegionSwitch"));
    QAction* full = Action(QStringLiteral("actFullCropMode"));
    QAction* selective = Action(QStringLiteral("actSelectiveCropMode"));
    for (QAction* mode : {full, selective}) {
        mode->setCheckable(true);
        pmCropToRegionSwitch->addAction(mode);
        FHandlers.insert(mode->objectName());
        // 1 stands for the full mode and 0 for the selective one, the values StartCropToRatio
        // tests.
        const int value = mode == full ? 1 : 0;
        connect(mode, &QAction::triggered, this, [this, value] {
            SetCropToRatioMode(value);
            // The ratio menu opens at the pointer right after the mode is chosen, so that a ratio
            // can be picked for it in one go.
            pmCroppingOptions->popup(QCursor::pos());
            UpdateActions();
        });
    }
    // A click toggles a checkable action by itself, and the two modes are put in no group here.
    // Setting both marks from FCropToRatioMode each time the menu opens keeps exactly one of them
    // checked.
    connect(pmCropToRegionSwitch, &QMenu::aboutToShow, this, [this, full, selective] {
        full->setChecked(FCropToRatioMode == 1);
        selective->setChecked(FCropToRatioMode != 1);
    });
    tbCropToRatio = new QToolButton(this);
    tbCropToRatio->setObjectName(QStringLiteral("tbCropToRatio"));
    // A click on the button's face starts the 2:3 crop, its arrow opens the six ratios and a right
    // click opens the two modes.
    tbCropToRatio->setDefaultAction(Action(QStringLiteral("actCropToRatio2_3")));
    tbCropToRatio->setMenu(pmCroppingOptions);
    tbCropToRatio->setPopupMode(QToolButton::MenuButtonPopup);
    tbCropToRatio->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tbCropToRatio, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { pmCropToRegionSwitch->popup(tbCropToRatio->mapToGlobal(At)); });

    // The paint handlers of red eye and straighten.
    phRedEye->OnExecute = TEditImageNotifyEvent(this, &TfraImageViewer::RedEyeExecute);
    phRedEye->OnAfterProcessing = TPaintToolEvent(this, &TfraImageViewer::RedEyeAfterProcessing);
    phStraightenHorizon->OnSelectionMade = TPaintHandlerNotifyEvent(this, &TfraImageViewer::StraightenSelectionMade);

    // The sound comments of the shown image.
    FAudio = new TAudioCommentCommands(this);
    // Reads FImage at the time of the call, so the sound commands follow the image shown and not
    // the one present when the frame was built.
    FAudio->CurrentImage = [this] { return FImage; };
    FAudio->OnActionsChanged = [this] { UpdateActions(); };
    const std::pair<const char*, void (TAudioCommentCommands::*)()> audio[] = {
        {"actRecordAudio", &TAudioCommentCommands::RecordAudioComments},
        {"actRemoveAudio", &TAudioCommentCommands::RemoveAudioComments},
        {"actPlayAudio", &TAudioCommentCommands::PlayAudioComments},
    };
    for (const auto& [name, command] : audio) {
        FHandlers.insert(QString::fromLatin1(name));
        // A plain copy, because C++17 does not let a lambda capture a structured binding.
        const auto run = command;
        connect(Action(QString::fromLatin1(name)), &QAction::triggered, this, [this, run] {
            try {
                // Called through std::invoke, not as (FAudio->*run)(): GCC 12 with -fsanitize=vptr
                // evaluates the object of a member-function-pointer call written on a member inside a
                // lambda only on the virtual-function branch, so for these plain members it reads an
                // uninitialised pointer.
                std::invoke(run, FAudio);
            } catch (const Exception& e) {
                MessageDlg(e.Message(), mtError, {mbOK});
            }
            UpdateActions();
        });
    }
    // Comes after the crop button is made, since the layout puts tbCropToRatio into one of the
    // bars.
    BuildEffectTools();
}

// Walks EffectToolLayout once and starts a new vertical bar at each ";". The panel must already
// carry a QVBoxLayout, as the cast below does not check it.
void TfraImageViewer::BuildEffectTools()
{
    auto* outer = static_cast<QVBoxLayout*>(pnlEffectTools->layout());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The bars scroll as one column, so that every command stays reachable in a low window.
    auto* scroll = new QScrollArea(pnlEffectTools);
    scroll->setObjectName(QStringLiteral("sbEffectTools"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(4);
    QToolBar* bar = nullptr;
    // Makes the next bar the current one and names it by its position. Starting from an empty
    // list, the four separators of the layout give ToolBar1 to ToolBar5.
    auto newBar = [&] {
        bar = new QToolBar(content);
        bar->setObjectName(QStringLiteral("ToolBar%1").arg(EffectToolBars.size() + 1));
        bar->setOrientation(Qt::Vertical);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        EffectToolBars << bar;
        column->addWidget(bar);
    };
    newBar();
    for (const char* entry : EffectToolLayout) {
        // The separator and the crop button are no actions and are sorted out first; a name for
        // which Action returns null adds nothing.
        if (qstrcmp(entry, ";") == 0)
            newBar();
        else if (qstrcmp(entry, "tbCropToRatio") == 0)
            bar->addWidget(tbCropToRatio);
        else if (QAction* action = Action(QString::fromLatin1(entry)))
            bar->addAction(action);
    }
    // Each bar as tall as all its buttons: the column scrolls instead of folding them away.
    for (QToolBar* each : EffectToolBars) each->setMinimumHeight(each->sizeHint().height());
    // Takes up the spare height in a tall window, so the bars stay together at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // With the horizontal scroll bar switched off, a narrower panel would cut the buttons; the
    // vertical bar's width is added so that it does not cover them either.
    pnlEffectTools->setMinimumWidth(content->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
}

// ---- Effects ----------------------------------------------------------------------------------------------------

bool TfraImageViewer::ApplyEffect(TEffect Kind, TEffectObject* Effect)
{
    // False means that nothing was applied: no image, no effect of this kind, or the settings were
    // declined. A failure while applying is thrown to the caller instead.
    if (!FImage) return false;
    // An effect handed in by the caller keeps the values prepared in it; the lookup serves only
    // the commands that pass none.
    if (!Effect && AllEffects()) Effect = AllEffects()->FindEffect(Kind);
    if (!Effect) return false;
    if (!Effect->AskEffectProps(FImage, true)) return false;
    // Lets the area under the closed dialog repaint before the effect keeps the thread busy.
    update();
    QCoreApplication::processEvents();
    {
        // The inner block ends the busy scope before the refresh, and also when Apply throws; the
        // refresh is then skipped.
        const THourglassScope busy;
        Effect->Apply(FImage, FProcessor.get());
    }
    RefreshView();
    return true;
}

void TfraImageViewer::Resize()
{
    if (!FImage || !AllEffects()) return;
    TEffectObject* effect = AllEffects()->FindEffect(efResize);
    if (!effect) return;
    // The effect belongs to AllEffects and keeps its values between uses, so the size of the image
    // now shown replaces what the last resize left.
    effect->ResizeSettings()->InitializeFromImage(FImage);
    // Set on each call, so a choice of free proportions does not carry over to the next resize.
    effect->ResizeSettings()->Proportional = true;
    ApplyEffect(efResize, effect);
}

void TfraImageViewer::CanvasSize()
{
    if (!FImage || !AllEffects()) return;
    TEffectObject* effect = AllEffects()->FindEffect(efCanvasSize);
    if (!effect) return;
    // The dialog starts from the present picture size, so accepting it unchanged asks for no
    // larger canvas.
    effect->ResizeSettings()->Width = FImage->Graphic()->Width();
    effect->ResizeSettings()->Height = FImage->Graphic()->Height();
    effect->Color = TColor(ReadFromRegistry(Section, CanvasColorKey, DefaultCanvasColor).ToInt());
    int position = ReadFromRegistry(Section, CanvasPositionKey, 0).ToInt();
    // A stored number outside the enumeration falls back to the centre; the test comes before the
    // cast, so that no invalid direction is formed.
    if (position < int(wdCenter) || position > int(wdNW))
        position = int(wdCenter);
    effect->WindDirection = TWindDirection(position);
    // Colour and position are stored only once the effect was applied; after Cancel or an
    // exception the earlier ones remain.
    if (!ApplyEffect(efCanvasSize, effect)) return;
    WriteToRegistry(Section, CanvasColorKey, int(effect->Color));
    WriteToRegistry(Section, CanvasPositionKey, int(effect->WindDirection));
}

// Serves captions and watermarks alike: one member pointer picks the collection in the effect's
// frame design, the other the same collection in the file's model. The set travels from the file
// to the model, from there to the effect and its dialog, and the same way back to the file.
template <class TModel, class TItems>
void TfraImageViewer::EditOverlaySet(TEffect Kind, const QString& FileName, TItems* (TFrameDesign::*Items)() const,
                                     TItems* (TModel::*ModelItems)() const)
{
    if (!FImage) return;
    // A temporary effect of its own, so the set loaded here does not stay behind in the shared
    // effect of AllEffects.
    TOwnedPtr<TEffectObject> effect(NewObject<TEffectObject>(nullptr));
    effect->SetEffect(Kind);
    TOwnedPtr<TModel> model(new TModel(nullptr));
    // Without a file the model stays as created, and the first save makes the file.
    if (QFileInfo::exists(FileName)) {
        try {
            model->Load(FileName, true);
        } catch (const Exception& e) {
            // The set stays as it is on disk: nothing is asked and nothing is written over it.
            MessageDlg(Format(Tr("The file \"%s\" could not be read: %s"), {FileName, e.Message()}), mtError, {mbOK});
            // Leaving here skips both saves below; going on would replace the unreadable file with
            // the set of an empty model.
            return;
        }
    }
    (effect->EffectFrameDesign()->*Items)()->Assign((model.get()->*ModelItems)());
    bool applied = false;
    try {
        applied = ApplyEffect(Kind, effect.get());
    } catch (const Exception&) {
        (model.get()->*ModelItems)()->Assign((effect->EffectFrameDesign()->*Items)());
        // Saved before the exception goes on, so what was entered in the dialog survives an effect
        // that failed. The rethrow leaves the message to the action's handler.
        model->Save(FileName, true);
        throw;
    }
    Q_UNUSED(applied);
    // The set as the dialog left it is kept, also after Cancel.
    (model.get()->*ModelItems)()->Assign((effect->EffectFrameDesign()->*Items)());
    model->Save(FileName, true);
}

void TfraImageViewer::Captions()
{
    // A file set in CaptionsFile takes precedence over the user's own.
    EditOverlaySet<TImageCaptionModel, TImageCaptions>(efCaption, CaptionsFile.isEmpty() ? UserCaptionsFile() : CaptionsFile,
                                                       &TFrameDesign::Captions, &TImageCaptionModel::Captions);
}

void TfraImageViewer::Watermarks()
{
    EditOverlaySet<TImageWatermarkModel, TImageWatermarks>(
        efWatermark, WatermarksFile.isEmpty() ? UserWatermarksFile() : WatermarksFile, &TFrameDesign::Watermarks,
        &TImageWatermarkModel::Watermarks);
}

void TfraImageViewer::Undo()
{
    if (!FImage) return;
    FProcessor->EffectUndo(FImage, -1);
    // The processor's step changes FImage, so the view has to be brought up to date from it.
    RefreshView();
}

void TfraImageViewer::Redo()
{
    if (!FImage) return;
    FProcessor->EffectRedo(FImage);
    RefreshView();
}

// ---- Mouse tools ------------------------------------------------------------------------------------------------

void TfraImageViewer::InstallTool(TMouseHandler* Tool)
{
    isbFull->SetMouseHandlerMode(mhQuickSelect);
    isbFull->SetMouseHandlerMode(mhNone);
    // Ownership is settled before the tool is handed over. The methods that create a tool keep
    // their pointer only to set it up and never delete it.
    isbFull->SetMouseHandlerOwnership(true);
    isbFull->SetMouseHandler(Tool);
}

// Marks the action whose name equals Name and clears the other two; a null Name clears all three.
// Only setChecked is used, which does not emit triggered, so the tool's handler is not started
// again.
void TfraImageViewer::CheckTool(const char* Name)
{
    for (const char* each : {"actMousePanTool", "actSelectionTool", "actRedEye"})
        Action(QString::fromLatin1(each))->setChecked(Name && qstrcmp(each, Name) == 0);
}

void TfraImageViewer::MousePanTool()
{
    InstallTool(new THandScrollMouseHandler(isbFull));
    isbFull->ImageControl()->setCursor(CursorOf(crHandOpened));
    CheckTool("actMousePanTool");
}

void TfraImageViewer::SelectionTool()
{
    auto* tool = new TPaintMouseHandler(isbFull);
    InstallTool(tool);
    tool->SetMarchingAnts(true);
    tool->SetShowHandles(true);
    isbFull->ImageControl()->setCursor(CursorOf(crSelectArea));
    CheckTool("actSelectionTool");
}

void TfraImageViewer::RedEyeTool()
{
    auto* tool = new TPaintMouseHandler(isbFull);
    InstallTool(tool);
    tool->SetMarchingAnts(true);
    tool->SetShowHandles(false);
    // Through phRedEye the work comes back to RedEyeExecute and RedEyeAfterProcessing, which
    // BuildEditing connected.
    tool->SetPaintHandler(phRedEye);
    tool->AutoExecute = true;
    CheckTool("actRedEye");
    SayOnce(QStringLiteral("reInit"), Tr("Select the area inside the image that contains the red eye(s)"));
}

void TfraImageViewer::RedEyeExecute(TPaintHandler* Sender, bool& ApplyChanges)
{
    // Set first, so that leaving early without an image or a selection bitmap reports no change;
    // otherwise the effect gives the answer.
    ApplyChanges = false;
    if (!FImage || !Sender->SelectionBitmap) return;
    // Puts the former value back on every way out, an exception included.
    const QScopedValueRollback<bool> busy(FToolBusy, true);
    FProcessor->EffectRedEye(FImage, Sender->SelectionBitmap, ApplyChanges);
    QCoreApplication::processEvents();
}

void TfraImageViewer::RedEyeAfterProcessing(TMouseHandler*)
{
    // Copies the picture the handler worked on into the image itself; if either is missing, the
    // image stays untouched.
    if (FImage && phRedEye->Graphic) FImage->Graphic()->Assign(phRedEye->Graphic);
    UpdateActions();
}

void TfraImageViewer::StraightenTool()
{
    auto* tool = new TStraightenMouseHandler(isbFull);
    InstallTool(tool);
    tool->SetMarchingAnts(true);
    tool->SetShowHandles(false);
    tool->SetPaintHandler(phStraightenHorizon);
    // The rotation is not left to the paint handler: StraightenSelectionMade works out the angle
    // and applies the effect itself.
    tool->AutoExecute = false;
    // Straightening is not part of the radio group, so none of its three actions may stay checked.
    CheckTool(nullptr);
    SayOnce(QStringLiteral("shInit"), Tr("Select the area inside the image that needs to be straighten."));
}

void TfraImageViewer::StraightenSelectionMade(TMouseHandler* Sender, bool& Handled)
{
    Handled = false;
    // Back to the pan tool whatever the line gives (the tool goes only after its mouse-up has ended).
    Post(WM_IV_PANTOOL, true);
    // The line's two end points exist only in the straighten tool; for another sender the method
    // does no more than return to the pan tool.
    auto* tool = dynamic_cast<TStraightenMouseHandler*>(Sender);
    if (!tool || !FImage || !AllEffects()) return;
    const QScopedValueRollback<bool> busy(FToolBusy, true);
    const std::optional<double> angle = StraightenAngle(tool->GetImageSelection().size(), tool->StartPoint, tool->EndPoint);
    if (!angle) return;
    TEffectObject* effect = AllEffects()->FindEffect(efRotateFree);
    if (!effect) return;
    // The angle goes into the shared effect before ApplyEffect, so the effect's settings start
    // from the measured value.
    effect->EffectValue = *angle;
    // This runs from a mouse event and not from an action's handler, so no outer catch of this
    // file would show the message.
    try {
        ApplyEffect(efRotateFree, effect);
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, {mbOK});
    }
}

void TfraImageViewer::ViewZoomWindow()
{
    // The command is a toggle: with the magnifier active it asks for the pan tool, otherwise it
    // installs the magnifier.
    if (ZoomTool()) {
        Post(WM_IV_PANTOOL, false);
    } else {
        auto* tool = new TZoomMouseHandler(isbFull);
        InstallTool(tool);
        CheckTool(nullptr);
        // The request comes from the tool itself, so the change to the pan tool is posted;
        // replacing the tool at once would remove it while its own code is still running.
        tool->Viewer = [this] { Post(WM_IV_PANTOOL, false); };
        tool->ShowZoomWindow();
    }
    // The condition groups as both tests together before the question mark: the tip is cleared
    // when the option is off or no image is shown.
    isbFull->setToolTip(FOptions->ThumbShowInfoTip && FImage ? FImage->GetHintText() : QString());
}

// ---- Crop -------------------------------------------------------------------------------------------------------

void TfraImageViewer::Crop()
{
    // Only rubber-band tools carry a selection. With another tool, such as the pan tool, the cast
    // gives null and nothing is cropped.
    auto* band = dynamic_cast<TRubberbandMouseHandler*>(isbFull->MouseHandler());
    if (!FImage || !band || !band->Selected()) return;
    // Read before ClearSelection, which would leave no rectangle to crop. GeometryOf then makes
    // the far edges exclusive: left 10 and width 100 give a right edge of 110, where
    // QRect::right() would say 109.
    const QRect r = band->GetImageSelection();
    band->ClearSelection();
    FProcessor->EffectCrop(FImage, GeometryOf(r));
    RefreshView();
}

void TfraImageViewer::SetCropToRatioMode(int Mode)
{
    // Every value other than 1 becomes 0, so the mode is always one of the two.
    FCropToRatioMode = Mode == 1 ? 1 : 0;
    // The mode can be set before BuildEditing has made the button, hence the test.
    if (tbCropToRatio) tbCropToRatio->setProperty("Tag", FCropToRatioMode);
}

void TfraImageViewer::StartCropToRatio(int A, int B)
{
    // A ratio part of zero or less describes no rectangle.
    if (!FImage || A <= 0 || B <= 0) return;
    isbFull->SetMouseHandlerMode(mhNone);
    auto* tool = new TPaintMouseHandler(isbFull);
    isbFull->SetMouseHandlerOwnership(true);
    isbFull->SetMouseHandler(tool);
    tool->SetMarchingAnts(true);
    tool->SetShowHandles(true);
    CheckTool(nullptr);
    if (FCropToRatioMode == 1) {
        const TGeometryRect r = FProcessor->RatioRect(isbFull->Graphic(), true, A, B);
        // The ratio rectangle excludes its right and bottom edges while a QRect built from two
        // points includes them. Left 0 and Right 300 become the pixels 0 to 299, still 300 wide,
        // and GeometryOf turns them back into 0 and 300.
        tool->SetSelectionRect(QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)), true);
        SayOnce(QStringLiteral("ivCrop"), Tr("Replace the selection if needed and then double click it to start cropping."));
    } else {
        // Only the ratio: the user drags the band, which keeps A to B.
        tool->KeepRatio = true;
        tool->RatioWidth = A;
        tool->RatioHeight = B;
        SayOnce(QStringLiteral("ivCrop2"), Tr("Drag a rectangle on the image and then double click it to start cropping."));
    }
    update();
    QCoreApplication::processEvents();
}

// ---- Clipboard --------------------------------------------------------------------------------------------------

void TfraImageViewer::CopyToClipboard()
{
    if (!FImage) return;
    auto* band = dynamic_cast<TRubberbandMouseHandler*>(isbFull->MouseHandler());
    // A selection takes precedence, and only its part is copied; without one the whole picture of
    // the view goes to the clipboard.
    if (band && band->Selected()) {
        band->CopySelectionToClipboard();
        return;
    }
    TClipboard* clipboard = Clipboard();
    clipboard->Open();
    // Closes the clipboard on leaving the method, also when Assign throws, so that it does not
    // stay open.
    struct TClose {
        TClipboard* C;
        ~TClose() { C->Close(); }
    } close{clipboard};
    clipboard->Assign(isbFull->Graphic());
}

void TfraImageViewer::PasteFromClipboard()
{
    if (!FImage) return;
    try {
        TClipboard* clipboard = Clipboard();
        if (!clipboard->HasFormat(CF_DIB) && !clipboard->HasFormat(CF_BITMAP)) return;
        // The picture is put on the undo list before the view's graphic changes, because pasting
        // writes the pixels directly and runs no effect.
        FProcessor->AddUndoGraphic(isbFull->Graphic(), Tr("Paste"));
        TDibGraphic pasted;
        pasted.AssignFromDIBHandle(clipboard->GetAsHandle(CF_DIB).Bytes);
        auto* band = dynamic_cast<TRubberbandMouseHandler*>(isbFull->MouseHandler());
        // With a selection the pasted picture goes into it; without one it replaces the whole
        // picture and brings its own size.
        if (band && band->Selected()) {
            const THourglassScope busy;
            isbFull->PasteIntoSelection(&pasted);
        } else {
            isbFull->Graphic()->Clear();
            isbFull->Graphic()->Assign(&pasted);
        }
        isbFull->Redraw(true);
        TDibGraphic* graphic = FImage->Graphic();
        if (!graphic->IsEmpty()) {
            // The resolution is read before Assign replaces the graphic and set again afterwards,
            // so the image keeps its own: 300 stays 300, and a missing value of 0 becomes 96.
            const int x = graphic->XDotsPerInch() == 0 ? 96 : graphic->XDotsPerInch();
            const int y = graphic->YDotsPerInch() == 0 ? 96 : graphic->YDotsPerInch();
            graphic->Assign(isbFull->Graphic());
            graphic->SetXDotsPerInch(uint16_t(x));
            graphic->SetYDotsPerInch(uint16_t(y));
        }
    } catch (const Exception& e) {
        // The log gets the cause, while the user sees a general message; the exception goes no
        // further.
        qCWarning(lcViewer) << "pasting into" << FImage->FileName << "failed:" << e.Message();
        MessageDlg(Tr("An error occured during paste operation."), mtInformation, {mbOK});
    }
}

// ---- Dynamic range ----------------------------------------------------------------------------------------------

namespace {

const QString EffectsSection = QStringLiteral("Effects");

// A stored number, or Default when the value is none.
double StoredNumber(const QString& Key, double Default)
{
    try {
        const double value = ReadFromRegistry(EffectsSection, Key, Default).ToDouble();
        // A NaN is false in every comparison, so the callers' clamp would not stop it; infinities
        // are turned away here too.
        return std::isfinite(value) ? value : Default;
    } catch (const Exception& e) {
        qCInfo(lcViewer) << "the stored" << Key << "is no number:" << e.Message();
        return Default;
    }
}

}  // namespace

void TfraImageViewer::DynamicRange()
{
    if (!FImage) return;
    std::unique_ptr<TdlgDynamicRange> dialog(new TdlgDynamicRange(this));
    dialog->setWindowFlags(Qt::Dialog);
    dialog->DarkVersion()->Assign(FImage);
    // Hands over the pixels as they stand in memory, with the edits made so far.
    dialog->DarkVersion()->Graphic()->Assign(FImage->Graphic());
    dialog->SetSpread(StoredNumber(QStringLiteral("DRI2"), 10));
    // Limited before rounding, so an absurd stored number cannot overflow the integer: 1e12
    // becomes 1000.
    dialog->SetIntensity(Round(std::clamp(StoredNumber(QStringLiteral("DRI"), 40), -1.0, 1000.0)));
    // Only a value that rounds to 1 means reversed; a stored 7 is limited to 2 and counts as no.
    dialog->SetReversed(Round(std::clamp(StoredNumber(QStringLiteral("DRI3"), 0), -1.0, 2.0)) == 1);
    // Accepting is not enough, as the effect needs both pictures. Nothing is stored on this way
    // out.
    if (ExecModal(dialog.get()) != QDialog::Accepted || !dialog->BothLoaded()) return;
    update();
    QCoreApplication::processEvents();
    WriteToRegistry(EffectsSection, QStringLiteral("DRI"), dialog->Intensity());
    WriteToRegistry(EffectsSection, QStringLiteral("DRI2"), double(dialog->Spread()));
    WriteToRegistry(EffectsSection, QStringLiteral("DRI3"), dialog->Reversed() ? 1 : 0);
    {
        const THourglassScope busy;
        // The cast keeps the low eight bits, so the dialog's intensity has to lie within 0 to 255.
        FProcessor->EffectDynamicRange(FImage, dialog->DarkVersion(), dialog->LightVersion(), uint8_t(dialog->Intensity()),
                                       dialog->Spread(), dialog->Reversed());
    }
    RefreshView();
}

// ---- RAW conversion ---------------------------------------------------------------------------------------------

void TfraImageViewer::RAWConversion()
{
    if (!FImage) return;
    std::unique_ptr<TdlgRAWSettings> dialog(new TdlgRAWSettings(this));
    dialog->setWindowFlags(Qt::Dialog);
    dialog->SetImage(FImage);
    if (ExecModal(dialog.get()) != QDialog::Accepted) return;
    // Developed again with the new settings, after the question about unsaved changes.
    ShowImageDelayed(FImage, false, false, true, true);
}

// Every dialog of this file that is run modally by the frame goes through here, so a function set
// in ExecDialog can answer in its place; without one the dialog runs its own loop.
int TfraImageViewer::ExecModal(QDialog* Dialog) { return ExecDialog ? ExecDialog(Dialog) : Dialog->exec(); }

}  // namespace brs
