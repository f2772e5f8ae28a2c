/*
 * Lets the user put together a batch of images and effects, run it, and keep it in a batch file.
 * The frame owns the batch; the viewer, the effect list and the option controls all edit that one
 * object, and Initialize connects them to it again after a new batch, a load or a run. A run goes
 * from actApplyExecute through RunBatch into the batch's Apply, which reports back through the
 * host methods; these feed the progress dialog, pass on a cancel and let window events through.
 * FRunning spans the run and holds back the commands that would replace the batch meanwhile. The
 * viewer's height is stored per owning window and fitted again on each resize and show.
 */
#include "ufBatchProcessor.h"
#include "ufBatchEffectSelector.h"
#include "ufCollectionViewer.h"
#include "uShellLog.h"

#include "catalog/uCatalog.h"
#include "effects/uEffectProcessor_batch.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/ModelEngine.h"
#include "foundation/gui/InputGate.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/uPublic.h"
#include "foundation/system/omPublic_File.h"
#include "imaging/core/EnMisc.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "model/uWallSched.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <functional>
#include <QDir>
#include <QScopeGuard>
#include <QSet>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

const QString BatchSection = QStringLiteral("Batch");
// An error log longer than this shows in the scrolling part of the information box.
constexpr int ShortLogLines = 20;

// The one place the installed handler lives. As a static inside a function it is built on first
// use, so a handler can be installed before this file's own globals are set up, and the reference
// lets the setter and the readers below share it.
TOpenImageWindow& OpenImageWindow()
{
    static TOpenImageWindow window;
    return window;
}

// The action belongs to Parent, and Name becomes its object name. The hint serves as both tool tip
// and status tip. An empty Shortcut leaves the action without a key.
QAction* NewAction(QObject* Parent, const char* Name, const char* Caption, const char* Hint, QStyle::StandardPixmap Icon,
                   const QKeySequence& Shortcut = {})
{
    auto* action = new QAction(QString::fromUtf8(Caption), Parent);
    action->setObjectName(QLatin1String(Name));
    action->setToolTip(QString::fromUtf8(Hint));
    action->setStatusTip(QString::fromUtf8(Hint));
    action->setIcon(QApplication::style()->standardIcon(Icon));
    if (!Shortcut.isEmpty()) action->setShortcut(Shortcut);
    return action;
}

void SetUp(TDialogSettings* Settings, const char* Title)
{
    Settings->DefaultExt = QStringLiteral("vskbatch");
    Settings->Filter = QStringLiteral("Batch Files (*.vskbatch)|*.vskbatch|All files (*.*)|*.*");
    Settings->Title = QString::fromUtf8(Title);
}

// The folder a batch file dialog starts in: the one of the batch file last saved or opened, else the home
// folder (never the program's working folder).
QString BatchFileFolder()
{
    const QString last = ReadFromRegistry(BatchSection, QStringLiteral("LastPath"), QString()).ToString();
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

// Stores the folder, not the file, because BatchFileFolder accepts the value only if it is a
// directory.
void RememberBatchFileFolder(const QString& FileName)
{
    WriteToRegistry(BatchSection, QStringLiteral("LastPath"), QFileInfo(FileName).absolutePath());
}

// The folder the error log's save dialog starts in: the one a log was last saved to, else the home folder.
const QString ErrorLogFolderKey = QStringLiteral("ErrorLogPath");

QString ErrorLogFolder()
{
    const QString last = ReadFromRegistry(BatchSection, ErrorLogFolderKey, QString()).ToString();
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

// The viewer options a batch does without.
void BatchViewerOptions(TOptions* Options)
{
    Options->ThumbShowVersionInd = false;
    Options->ThumbShowCatalogInd = false;
    Options->ThumbShowSpeakerInd = false;
    Options->ThumbShowInfoTip = false;
    Options->ThumbShowOnlineInd = true;
}

}  // namespace

// Returns the handler that was installed before, so a caller can put it back later. A frame that
// already exists connects its viewer to the handler in Initialize, so one installed where there
// was none takes effect for it at the next Initialize.
TOpenImageWindow SetOpenImageWindow(TOpenImageWindow Window)
{
    return std::exchange(OpenImageWindow(), std::move(Window));
}

const TOpenImageWindow& InstalledOpenImageWindow() { return OpenImageWindow(); }

// The lower bound of 25 is applied before the room is, so a small window wins over it. With Wanted
// 300 and panels of 80, a client height of 400 leaves 310 and gives 300; a height of 200 leaves
// 110 and gives 110; a height of 60 leaves -30, which the last step raises to 0.
int ClampCollectionHeight(int Wanted, int ClientHeight, int TopPanels)
{
    int height = std::max(Wanted, 25);
    height = std::min(height, ClientHeight - TopPanels - 10);
    return std::max(height, 0);
}

// The batch and the model engine are built before the controls, whose handlers use them. Actions
// come before controls because the toolbar takes them in, and the translation comes after both so
// that it finds their captions in place.
TfraBatchProcessor::TfraBatchProcessor(QWidget* Owner)
    : QFrame(Owner),
      FBatch(NewObject<TBatchEffectProcessor>(nullptr)),
      FModelEngine(NewObject<TModelEngine>(nullptr)),
      FSaveDialogTxt(NewObject<TSaveDialog>(nullptr)),
      FSample(std::make_unique<TJpegGraphic>())
{
    setObjectName(QStringLiteral("fraBatchProcessor"));
    CreateActions();
    CreateControls();
    TranslateForm(this);

    fraCollectionViewer1->UseModelOptions = false;
    BatchViewerOptions(fraCollectionViewer1->Options());
    fraCollectionViewer1->CollectionOfBatchProcessor = [this](TImageCollection* c) { return IsBatchCollection(c); };

    FModelEngine->Model = FBatch.get();
    FModelEngine->UseCompression = false;
    SetUp(FModelEngine->OpenDialogSettings(), "Open Batch File");
    SetUp(FModelEngine->SaveDialogSettings(), "Save Batch File");
    FModelEngine->OnBeforeNew = TBeforeCallBack::FromFunction([this](bool& Cancel) { ModelEngine1BeforeNew(Cancel); }, this, 1);
    FModelEngine->OnAfterNew = TCallBack::FromFunction([this] { ModelEngine1AfterNew(); }, this, 2);
    FModelEngine->OnAfterLoad = TCallBack::FromFunction([this] { ModelEngine1AfterLoad(); }, this, 3);

    FSaveDialogTxt->DefaultExt = QStringLiteral("txt");
    FSaveDialogTxt->Filter = QStringLiteral("All Text Files|*.txt|All Files|*.*");
    FSaveDialogTxt->Title = Tr("Specify a file name for the export file...");
    FSaveDialogTxt->Options.Include(ofOverwritePrompt);

    FBatch->SetHost(this);
    AttachProgress();
    FProgressDialog = NewForm<TdlgProgress>(this);
    FProgressDialog->hide();
    // This sample fills the effect preview whenever no image is focused; Initialize and
    // ImageSelected both fall back to it.
    EnumSampleGraphic(FSample.get());
    // Run Batch follows the batch's images and effects: the viewer's command states and the effect list
    // are brought up to date on every change, and the frame's follow them.
    fraCollectionViewer1->OnActionsUpdated = [this] { UpdateActions(); };
    fraBatchEffectSelector1->OnEffectsChanged = [this] { UpdateActions(); };
    UpdateActions();
}

TfraBatchProcessor::~TfraBatchProcessor()
{
    // Signals of the children (a line edit losing focus, a selection emptied) and the application's focus
    // changes can fire while the widgets go; none may reach this frame's handlers once it is being destroyed.
    qApp->disconnect(this);
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
    // A height that cannot be stored (the settings file locked or not writable) is lost, never the program.
    try {
        // The height the user wanted is stored, not the one a small window forced, so it comes
        // back in a larger window. A negative FWantedHeight means none is known yet, and the
        // present height is stored instead.
        WriteToRegistry(BatchSection, CollHeightKey(), FWantedHeight >= 0 ? FWantedHeight : CollectionHeight());
    } catch (const Exception& e) {
        qCWarning(lcShell).noquote() << "The viewer's height was not stored:" << e.Message();
    }
    // Cleared before the viewer is emptied below, since a change reported from there would call
    // UpdateActions on a frame that is going away.
    fraCollectionViewer1->OnActionsUpdated = nullptr;
    fraBatchEffectSelector1->OnEffectsChanged = nullptr;
    // The viewer lets go of the batch's collection before the batch goes.
    fraCollectionViewer1->SetCollection(nullptr, false);
    // The batch is a member, so it is destroyed before the base class deletes the child widgets.
    // The effect list outlives it for a moment and must not keep a pointer to it.
    fraBatchEffectSelector1->Batch = nullptr;
}

void TfraBatchProcessor::CreateActions()
{
    actNewBatch = NewAction(this, "actNewBatch", "&New Batch", "start with a new batch...", QStyle::SP_FileIcon);
    actOpenBatch = NewAction(this, "actOpenBatch", "&Open Batch", "open a batch file...", QStyle::SP_DialogOpenButton,
                             QKeySequence(QStringLiteral("Ctrl+O")));
    actSaveBatch = NewAction(this, "actSaveBatch", "&Save Batch", "save the current batch design...", QStyle::SP_DialogSaveButton,
                             QKeySequence(QStringLiteral("Ctrl+S")));
    actSaveBatchAs = NewAction(this, "actSaveBatchAs", "&Save Batch As", "save the batch to a different file name...",
                               QStyle::SP_DriveFDIcon);
    actAddImages = NewAction(this, "actAddImages", "&Add Images", "add images from disk...", QStyle::SP_FileDialogNewFolder);
    actAddFolder = NewAction(this, "actAddFolder", "&Add Folder", "add a folder as a new sub collection...", QStyle::SP_DirIcon);
    actApply = NewAction(this, "actApply", "&Run Batch", "start running this batch...", QStyle::SP_MediaPlay);
    // The two keys work while the focus is inside this frame, so they do not take Ctrl+O and
    // Ctrl+S from the rest of the window.
    for (QAction* action : {actOpenBatch, actSaveBatch}) action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Add Images and Add Folder are connected in CreateControls instead, because they forward to
    // the viewer, which is created there.
    connect(actNewBatch, &QAction::triggered, this, [this] { actNewBatchExecute(); });
    connect(actOpenBatch, &QAction::triggered, this, [this] { actOpenBatchExecute(); });
    connect(actSaveBatch, &QAction::triggered, this, [this] { actSaveBatchExecute(); });
    connect(actSaveBatchAs, &QAction::triggered, this, [this] { actSaveBatchAsExecute(); });
    connect(actApply, &QAction::triggered, this, [this] { actApplyExecute(); });
}

// Builds the rows from top to bottom: toolbar, output options, the splitter with viewer and effect
// list, and the status line. Needs the actions from CreateActions. The signals are connected last,
// when the controls they touch exist.
void TfraBatchProcessor::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    CoolBar1 = new QWidget(this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    auto* bar = new QHBoxLayout(CoolBar1);
    bar->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(CoolBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    for (QAction* action : {actNewBatch, actOpenBatch, actSaveBatch, actSaveBatchAs}) ToolBar1->addAction(action);
    ToolBar1->addSeparator();
    ToolBar1->addAction(actAddImages);
    ToolBar1->addAction(actAddFolder);
    ToolBar1->addSeparator();
    ToolBar1->addAction(actApply);
    // widgetForAction gives the button the toolbar made for an action. Separators have a widget
    // too and are left at their own size.
    for (QAction* action : ToolBar1->actions())
        if (QWidget* button = ToolBar1->widgetForAction(action); button && !action->isSeparator())
            button->setMinimumSize(84, 36);
    bar->addWidget(ToolBar1);
    layout->addWidget(CoolBar1);
    // A shortcut limited to a widget and its children counts from the widgets the action was added
    // to. Added to the toolbar alone, the keys would need the focus inside the toolbar.
    addActions({actOpenBatch, actSaveBatch});

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* top = new QHBoxLayout(Panel3);
    top->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(QStringLiteral("Output Folder"), Panel3);
    label->setObjectName(QStringLiteral("Label1"));
    top->addWidget(label);
    dfOutputFolder = new QLineEdit(Panel3);
    dfOutputFolder->setObjectName(QStringLiteral("dfOutputFolder"));
    label->setBuddy(dfOutputFolder);
    top->addWidget(dfOutputFolder, 1);
    pbSelectDir = new QToolButton(Panel3);
    pbSelectDir->setObjectName(QStringLiteral("pbSelectDir"));
    pbSelectDir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    pbSelectDir->setToolTip(QStringLiteral("select an output folder..."));
    top->addWidget(pbSelectDir);
    pbDeleteOutputFolder = new QToolButton(Panel3);
    pbDeleteOutputFolder->setObjectName(QStringLiteral("pbDeleteOutputFolder"));
    pbDeleteOutputFolder->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    pbDeleteOutputFolder->setToolTip(QStringLiteral("empty the output folder..."));
    top->addWidget(pbDeleteOutputFolder);
    cbSaveImages = new QCheckBox(QStringLiteral("save selected images inside the batch"), Panel3);
    cbSaveImages->setObjectName(QStringLiteral("cbSaveImages"));
    top->addWidget(cbSaveImages);
    cbStoreAsVersion = new QCheckBox(QStringLiteral("store results as version of the originals"), Panel3);
    cbStoreAsVersion->setObjectName(QStringLiteral("cbStoreAsVersion"));
    // Hidden until a catalog is known; SetCatalog and Initialize show it when the batch has one.
    cbStoreAsVersion->setVisible(false);
    top->addWidget(cbStoreAsVersion);
    layout->addWidget(Panel3);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    fraCollectionViewer1 = new TfraCollectionViewer(Splitter1);
    fraCollectionViewer1->setObjectName(QStringLiteral("fraCollectionViewer1"));
    fraCollectionViewer1->setWhatsThis(QStringLiteral("Collection Viewer"));
    fraCollectionViewer1->setMinimumHeight(25);
    fraBatchEffectSelector1 = new TfraBatchEffectSelector(Splitter1);
    fraBatchEffectSelector1->setObjectName(QStringLiteral("fraBatchEffectSelector1"));
    Splitter1->addWidget(fraCollectionViewer1);
    Splitter1->addWidget(fraBatchEffectSelector1);
    // Extra height goes to the effect list, while the viewer keeps the height it was given.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    layout->addWidget(Splitter1, 1);
    // A height the user drags to is the one the next resize reads.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        FWantedHeight = CollectionHeight();
        WriteToRegistry(BatchSection, CollHeightKey(), FWantedHeight);
    });

    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto* status = new QHBoxLayout(Panel4);
    status->setContentsMargins(4, 0, 4, 2);
    pnlFile = new QLabel(Panel4);
    pnlFile->setObjectName(QStringLiteral("pnlFile"));
    pnlFile->setMinimumWidth(200);
    pnlFile->setFrameShape(QFrame::StyledPanel);
    status->addWidget(pnlFile);
    pnlEffect = new QLabel(Panel4);
    pnlEffect->setObjectName(QStringLiteral("pnlEffect"));
    pnlEffect->setMinimumWidth(160);
    pnlEffect->setFrameShape(QFrame::StyledPanel);
    status->addWidget(pnlEffect);
    pbProgress = new QProgressBar(Panel4);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(false);
    status->addWidget(pbProgress, 1);
    layout->addWidget(Panel4);

    // The viewer's own commands, offered on the toolbar.
    connect(actAddImages, &QAction::triggered, this, [this] {
        // The viewer's command is looked up by name at the moment of the click; if the viewer has
        // no such command, nothing happens.
        if (QAction* a = fraCollectionViewer1->Action(QStringLiteral("actAddImagesFromDisk"))) a->trigger();
    });
    connect(actAddFolder, &QAction::triggered, this, [this] {
        if (QAction* a = fraCollectionViewer1->Action(QStringLiteral("actAddFolderAsSubCollection"))) a->trigger();
    });

    // Runs on each change of the text, by typing or by code. The comparison keeps Initialize,
    // which writes the batch's own folder into the box, from marking the batch as modified.
    connect(dfOutputFolder, &QLineEdit::textChanged, this, [this](const QString& Text) {
        if (FBatch->OutputFolder == Text) return;
        FBatch->OutputFolder = Text;
        FBatch->SetModified(true);
    });
    // Fires on Enter and when the box loses the focus, so the folder is checked once the typing is
    // done and not at each letter.
    connect(dfOutputFolder, &QLineEdit::editingFinished, this, [this] { dfOutputFolderExit(); });
    connect(pbSelectDir, &QToolButton::clicked, this, [this] { pbSelectDirClick(); });
    connect(pbDeleteOutputFolder, &QToolButton::clicked, this, [this] { pbDeleteOutputFolderClick(); });
    connect(cbSaveImages, &QCheckBox::toggled, this, [this](bool Checked) {
        if (FBatch->SaveImages == Checked) return;
        FBatch->SaveImages = Checked;
        FBatch->SetModified(true);
    });
    connect(cbStoreAsVersion, &QCheckBox::toggled, this, [this](bool Checked) {
        if (FBatch->StoreResultsAsVersion == Checked) return;
        FBatch->StoreResultsAsVersion = Checked;
        FBatch->SetModified(true);
    });
}

// Called by the constructor and again after a load, so that the progress bar follows the batch
// just loaded too.
void TfraBatchProcessor::AttachProgress()
{
    FBatch->SetOnProgress(TVavuvuroProgressEvent(this, &TfraBatchProcessor::BatchProgress));
}

// Gives each owning window its own stored height: OwnerName "Main" yields "CollHeightMain".
// Without an OwnerName the top window's object name is used, and while the frame is itself the top
// window the key is plain "CollHeight". The key can therefore change once the frame is placed in a
// window.
QString TfraBatchProcessor::CollHeightKey() const
{
    QString owner = OwnerName;
    if (owner.isEmpty() && window() != this) owner = window()->objectName();
    return QStringLiteral("CollHeight") + owner;
}

// Climbs from the collection to its topmost parent, so the batch's root counts as well as a sub
// collection at any depth. Null gives false.
bool TfraBatchProcessor::IsBatchCollection(TImageCollection* Collection) const
{
    for (TImageCollection* c = Collection; c; c = c->ParentCollection())
        if (c == FBatch->Collection()) return true;
    return false;
}

// ---- Wiring ---------------------------------------------------------------------------------------------------

void TfraBatchProcessor::Initialize()
{
    // Brings the whole frame in line with the batch as it now stands. The viewer ends up at the
    // batch's root collection, so a caller that wants another one shown must set it afterwards, as
    // actApplyExecute does.
    TfraCollectionViewer* viewer = fraCollectionViewer1;
    viewer->OnNewImageSelected = TNotifyEvent(this, &TfraBatchProcessor::ImageSelected);
    // With no handler installed the viewer's request is left empty, so that it does not point at a
    // method that would do nothing.
    if (OpenImageWindow())
        viewer->OnOpenImageRequest = TEvent<void(TPersistent*, TPersistent*)>(this, &TfraBatchProcessor::OpenImage);
    else
        viewer->OnOpenImageRequest = nullptr;
    viewer->OnOpenCollectionRequest = TNotifyEvent(this, &TfraBatchProcessor::OpenCollection);

    TImageCollection* collection = FBatch->Collection();
    // The sort order is kept aside because showing the collection may change it, and it must be
    // back in place before the sub collections are sorted.
    const TCollectionSort sort = collection->LastSort;
    viewer->SetCollection(collection, false);
    collection->LastSort = sort;
    viewer->SortSubCollections(collection);

    fraBatchEffectSelector1->Batch = FBatch.get();
    // The whole sample record, not only its picture: the viewer may have reported its first image meanwhile.
    fraBatchEffectSelector1->ResetPreview(FSample.get());
    fraBatchEffectSelector1->Fill();

    // Filling the controls can run their change handlers. The flag is read before and put back
    // after, so merely showing a batch does not lead to a question about unsaved changes.
    const bool modified = FBatch->Modified();
    dfOutputFolder->setText(FBatch->OutputFolder);
    cbSaveImages->setChecked(FBatch->SaveImages);
    cbStoreAsVersion->setChecked(FBatch->StoreResultsAsVersion);
    FBatch->SetModified(modified);
    cbStoreAsVersion->setVisible(FBatch->Catalog() != nullptr);
    UpdateActions();
}

void TfraBatchProcessor::SetModel(TImageModel* Model)
{
    fraCollectionViewer1->SetModel(Model);
    FBatch->SetModel(Model);
    if (Model) fraCollectionViewer1->Options()->Assign(Model->Options());
    // Repeated here because Assign has just overwritten these options with the model's.
    BatchViewerOptions(fraCollectionViewer1->Options());
}

void TfraBatchProcessor::SetCatalog(TCatalog* Catalog)
{
    FBatch->SetCatalog(Catalog);
    cbStoreAsVersion->setVisible(FBatch->Catalog() != nullptr);
}

TImageCollection* TfraBatchProcessor::GetCollection() const { return FBatch->Collection(); }

// ---- Viewer callbacks -----------------------------------------------------------------------------------------

void TfraBatchProcessor::ImageSelected(TPersistent*)
{
    TImageItem* preview = fraBatchEffectSelector1->PreviewItem();
    // The old picture is dropped first, so nothing of the previous image stays in the preview,
    // whichever branch follows.
    preview->Graphic()->Clear();
    if (TImageItem* focused = fraCollectionViewer1->FocusedImage())
        preview->Assign(focused);
    else
        fraBatchEffectSelector1->ResetPreview(FSample.get());  // nothing focused: the sample again
}

void TfraBatchProcessor::OpenImage(TPersistent* Image, TPersistent*)
{
    auto* image = dynamic_cast<TImageItem*>(Image);
    // The handler is tested again here because it may have been removed since Initialize connected
    // the viewer.
    if (image && OpenImageWindow()) OpenImageWindow()(this, image, FBatch->Catalog(), FBatch->Model());
}

void TfraBatchProcessor::OpenCollection(TPersistent* Collection)
{
    auto* collection = dynamic_cast<TImageCollection*>(Collection);
    if (!collection) return;
    // The entry for going up stands for the parent of the collection shown and is not a collection
    // to open itself. At the root there is no parent, so the result is null and the view stays as
    // it is.
    if (collection == fraCollectionViewer1->UpEntry() && fraCollectionViewer1->CurrentCollection)
        collection = fraCollectionViewer1->CurrentCollection->ParentCollection();
    if (collection) fraCollectionViewer1->SetCollection(collection, false);
}

// ---- Batch callbacks ------------------------------------------------------------------------------------------

void TfraBatchProcessor::BatchStarted(TPersistent*)
{
    // Tells actApplyExecute that the run really began, so that an outcome is reported only for
    // such a run.
    FStarted = true;
    // Counted once at the start, because the run's work copies join the collection later and would
    // make the total grow.
    FTotal = FBatch->Collection()->TotalImages();
    FDone = 0;
    // Clears a cancel left from the run before, which CancelRequested would otherwise take for a
    // new one.
    FProgressDialog->SetCancel(false);
    FProgressDialog->show();
}

void TfraBatchProcessor::BatchImageStarted(TPersistent* Image)
{
    auto* image = dynamic_cast<TImageItem*>(Image);
    // Counted before the percentage is worked out, so the image now starting is included: the
    // first of four shows 25% and the last shows 100% while it is still being worked on. A total
    // of 0 shows 0%.
    ++FDone;
    const int percent = FTotal > 0 ? Round(FDone * 100.0 / FTotal) : 0;
    const QString text = QStringLiteral("%1 (%2%)").arg(image ? QFileInfo(image->FileName).fileName() : QString()).arg(percent);
    pnlFile->setText(text);
    // Painted at once, since the run occupies this thread and an ordinary update would wait until
    // events are next let through.
    pnlFile->repaint();
    FProgressDialog->SetProgressText(text);
}

void TfraBatchProcessor::BatchEffectStarted(TPersistent* Effect)
{
    if (auto* effect = dynamic_cast<TEffectObject*>(Effect)) pnlEffect->setText(effect->EffectName());
    pnlEffect->repaint();
}

void TfraBatchProcessor::BatchProgress(TPersistent*, uint8_t Percent)
{
    // A finished step empties the bar for the next one: 40 shows as 40, while 100 shows as 0.
    pbProgress->setValue(Percent >= 100 ? 0 : int(Percent));
    pbProgress->repaint();
    // Progress may also be reported outside a run, and then the normal event loop is at work and
    // needs no help.
    if (FRunning) PassEvents();
}

void TfraBatchProcessor::BatchEnded(TPersistent*) { FProgressDialog->hide(); }

// ---- The batch's host -----------------------------------------------------------------------------------------

void TfraBatchProcessor::RunStarted()
{
    // RunBatch has already set FRunning, so this disables the commands for the length of the run.
    UpdateActions();
    BatchStarted(FBatch.get());
    // Put up after the dialog's own, so that it is the first to see an Esc meant for another window.
    FEscGate = std::make_unique<TInputGate>(std::initializer_list<QWidget*>{FProgressDialog});
}

// The image starts show the run's progress.
void TfraBatchProcessor::Progress(int, int, const QString&) {}

void TfraBatchProcessor::ImageStarted(TImageItem& Source) { BatchImageStarted(&Source); }

void TfraBatchProcessor::StepStarted(TEffectObject& Step)
{
    BatchEffectStarted(&Step);
    // Lets the new effect name and the dialog's Cancel button come through even during a step that
    // reports no progress.
    PassEvents();
}

// Once true, the answer stays true until RunBatch clears FCanceled, so a cancel from the dialog or
// a refused script cannot be lost between two queries.
bool TfraBatchProcessor::CancelRequested()
{
    // An Esc pressed in another window while the run goes on is the dialog's Esc: Cancel, once confirmed.
    if (FEscGate && FEscGate->EscPressed() && !FEscTaken) {
        // Set before the click, because the question it brings up can run events and lead back
        // here; the same Esc must not ask twice. One such Esc is passed on per run.
        FEscTaken = true;
        FProgressDialog->CancelClick();
    }
    if (FProgressDialog->Cancel()) FCanceled = true;
    return FCanceled;
}

// The window goes on while the run waits for its threads (a read ahead is most of a large photo's decode).
void TfraBatchProcessor::Waiting() { PassEvents(); }

bool TfraBatchProcessor::AgreeToScript(const TCarriedScript& Script)
{
    const bool agreed = AgreeToCarriedScript(Script);
    // A refusal cancels the whole run and not just the step with the script: the next
    // CancelRequested returns true.
    if (!agreed) FCanceled = true;
    return agreed;
}

void TfraBatchProcessor::Inform(const QString& Message) { MessageDlg(Message, mtInformation, {mbOK}); }

void TfraBatchProcessor::RunEnded()
{
    FEscGate.reset();
    BatchEnded(FBatch.get());
    // Cleared before UpdateActions, which would otherwise leave the commands disabled. The
    // rollback in RunBatch covers a run that ends without coming here.
    FRunning = false;
    UpdateActions();
}

// Lets window events through during a run, at most once per PassEventsInterval. Calls from a
// worker thread return at once, since the widgets' events belong to the frame's own thread. The
// time is noted before the events are processed, so a call made from inside one of them is held to
// the same interval.
void TfraBatchProcessor::PassEvents()
{
    if (QThread::currentThread() != thread()) return;
    const qint64 now = FRunClock.elapsed();
    if (now - FEventsPassed < PassEventsInterval) return;
    FEventsPassed = now;
    QCoreApplication::processEvents();
}

// ---- Run Batch ------------------------------------------------------------------------------------------------

void TfraBatchProcessor::UpdateActions()
{
    // A run needs at least one image and one effect.
    actApply->setEnabled(!FRunning && FBatch->Collection()->TotalImages() > 0 && FBatch->Effects()->Count() > 0);
    actNewBatch->setEnabled(!FRunning);
    actOpenBatch->setEnabled(!FRunning);
    // The two add commands follow the viewer's own: they are enabled just when the viewer's
    // command exists and is enabled itself.
    for (auto [own, name] : {std::pair{actAddImages, "actAddImagesFromDisk"}, std::pair{actAddFolder, "actAddFolderAsSubCollection"}}) {
        QAction* viewerAction = fraCollectionViewer1->Action(QLatin1String(name));
        own->setEnabled(!FRunning && viewerAction && viewerAction->isEnabled());
    }
}

// Returns false when Apply threw, after the message has been shown. True means only that Apply
// returned: the run may have been canceled or may not have started, which FCanceled and FStarted
// tell.
bool TfraBatchProcessor::RunBatch()
{
    // The run pumps events for its progress dialog: nothing but the dialog and the questions of the run take
    // the user's input until it ends, so no command frees or changes what it works on.
    TInputGate gate({FProgressDialog});
    // Put back on both ways out. Locals go in reverse order, so the rows are released first, then
    // FRunning is restored, and the input gate opens last.
    const QScopedValueRollback running(FRunning, true);
    FEscTaken = false;
    FCanceled = false;
    // The clock and the last event time are reset together. With an old time of 5000 and a clock
    // back at 0 the difference would be negative, and PassEvents would let nothing through until
    // the clock caught up.
    FRunClock.start();
    FEventsPassed = 0;
    // The run's work copies join the collection one at a time: the list keeps showing each image once.
    struct THeldRows {
        TfraCollectionViewer* Viewer;
        // Releasing in a destructor covers the early return after an exception, which would
        // otherwise leave the list frozen.
        ~THeldRows() { Viewer->ReleaseRows(); }
    } held{fraCollectionViewer1};
    fraCollectionViewer1->HoldRows();
    FStarted = false;
    try {
        const THourglassScope hourglass;  // put back however the run ends, before its message
        FBatch->Apply(nullptr, true);
    } catch (const Exception& e) {
        // An exception may have skipped RunEnded, so the dialog is hidden here, before the error
        // message comes up.
        FProgressDialog->hide();
        qCWarning(lcShell).noquote() << "The batch run stopped:" << e.Message();
        MessageDlg(e.Message(), mtError, {mbOK});
        return false;
    }
    return true;
}

// Asks for agreement, runs the batch, reports the outcome, then shows the batch anew. With an
// empty output folder a second question follows, because the effects then change the originals.
void TfraBatchProcessor::actApplyExecute()
{
    if (FRunning) return;
    const int total = FBatch->Collection()->TotalImages();
    if (Ask(Format(Tr("Are you sure to run this batch for all %s images?"), {QString::number(total)})) != mrYes) return;
    FBatch->StoreResultsAsVersion = cbStoreAsVersion->isChecked();
    FBatch->OutputFolder = dfOutputFolder->text();
    if (FBatch->OutputFolder.isEmpty() &&
        Ask(Tr("There is no output folder specified. This means that the effects will be applied to the originals. "
               "Are you sure to continue?")) != mrYes)
        return;

    // Paints over the place where the question stood before the run takes hold of this thread.
    repaint();
    // The collection the user looks at is shown again after the run (found again by its GUID), with the photos
    // the user had marked in it marked again.
    TImageCollection* const shownBefore = fraCollectionViewer1->CurrentCollection;
    const QString shownGUID = shownBefore ? shownBefore->GUID() : QString();
    // Marks are kept by file name and not by item, since the items may be different objects after
    // the run. Entries of the collection that share a file name are all marked again if one of
    // them was.
    QSet<QString> markedBefore;
    if (shownBefore)
        for (int i = 0; i < shownBefore->Items()->Count(); ++i)
            if (TImageItem* image = shownBefore->Items()->Items(i); image->Marked()) markedBefore.insert(image->FileName);
    // Runs at each return below, so the view comes back after a failed run too. After a completed
    // run it comes later than Initialize, which has put the viewer at the root. Its values are
    // copied, since it must not rely on the old collection pointer.
    const auto showAgain = qScopeGuard([this, shownGUID, markedBefore] {
        // A std::function, so that the lambda can call itself. It searches depth first and stops
        // at the first match.
        const std::function<TImageCollection*(TImageCollection*)> find = [&](TImageCollection* C) -> TImageCollection* {
            if (!C) return nullptr;
            if (C->GUID() == shownGUID) return C;
            for (int i = 0; i < C->SubFolders()->Count(); ++i)
                if (TImageCollection* found = find(C->SubFolders()->Items(i))) return found;
            return nullptr;
        };
        TImageCollection* shown = shownGUID.isEmpty() ? nullptr : find(FBatch->Collection());
        // The collection had no GUID or is gone, so the viewer stays where it is.
        if (!shown) return;
        if (shown != fraCollectionViewer1->CurrentCollection) fraCollectionViewer1->SetCollection(shown, false);
        if (markedBefore.isEmpty()) return;
        for (int i = 0; i < shown->Items()->Count(); ++i)
            if (TImageItem* image = shown->Items()->Items(i); markedBefore.contains(image->FileName)) image->Mark();
        // The marks were set on the items directly; this brings the viewer's selection in line
        // with them.
        fraCollectionViewer1->SyncSelection();
    });
    if (!RunBatch()) return;
    // A batch that could not make its output folder has said so and run nothing.
    if (FStarted) {
        OfferErrorLog(FCanceled ? Tr("Batch process canceled.")
                                : Format(Tr("Batch process finished %s."),
                                         {FBatch->ErrorLog()->Count() > 0 ? Tr("with errors") : QString()}));
    }
    ResetStatus();
    Initialize();
}

void TfraBatchProcessor::OfferErrorLog(const QString& Outcome)
{
    // The outcome with the run's error lines, then the offer to keep them in a file.
    TStringList* log = FBatch->ErrorLog();
    const QStringList& lines = log->List();
    // Without error lines there is nothing to save, so only the outcome is shown.
    if (lines.isEmpty()) {
        Say(Outcome);
        return;
    }
    const QString all = Outcome + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
    // A log of 20 lines is shown whole. With 21, the first 20 appear followed by "...", and the
    // full log goes into the scrolling part.
    if (lines.size() > ShortLogLines)
        SayDetailed(Outcome + QStringLiteral("\n\n") + lines.mid(0, ShortLogLines).join(QLatin1Char('\n')) +
                        QStringLiteral("\n..."),
                    lines.join(QLatin1Char('\n')));
    else
        Say(all);
    if (Ask(Tr("There were errors reported. Would you like to save the error log to file?")) != mrYes) return;
    FSaveDialogTxt->InitialDir = ErrorLogFolder();
    if (FSaveDialogTxt->Execute()) SaveErrorLog(FSaveDialogTxt->FileName);
}

void TfraBatchProcessor::SaveErrorLog(const QString& FileName)
{
    TStringList* log = FBatch->ErrorLog();
    try {
        // One log line per text line, in UTF-8 with a plain line feed.
        WriteFileAtomically(FileName, [log](QIODevice& File) {
            for (const QString& line : log->List()) File.write(line.toUtf8() + '\n');
        });
    } catch (const Exception& e) {
        qCWarning(lcShell).noquote() << "The error log could not be saved:" << e.Message();
        MessageDlg(e.Message(), mtError, {mbOK});
        return;
    }
    // Reached only after a successful write, so a folder that could not be written to is not
    // offered next time.
    WriteToRegistry(BatchSection, ErrorLogFolderKey, QFileInfo(FileName).absolutePath());
    Say(Format(Tr("The error log is saved to %s."), {FileName}));
}

void TfraBatchProcessor::ResetStatus()
{
    pbProgress->setValue(0);
    pnlFile->clear();
    pnlEffect->clear();
}

// ---- Batch files ----------------------------------------------------------------------------------------------

void TfraBatchProcessor::ModelEngine1BeforeNew(bool& Cancel)
{
    // Setting Cancel keeps the current batch. This guards the engine's own route to a new batch,
    // besides the check in actNewBatchExecute.
    if (FRunning) {
        Cancel = true;
        return;
    }
    if (FBatch->Modified()) {
        const TModalResult answer =
            Ask(Tr("There are still unsaved changes in the current batch. Save them now?"), {mbYes, mbNo, mbCancel});
        // The batch stays unless the user let it go or it was saved.
        if (answer == mrCancel || (answer == mrYes && !actSaveBatchExecute())) {
            Cancel = true;
            return;
        }
    }
    // The viewer lets go of the collection before the batch is emptied; Initialize hands it over
    // again from ModelEngine1AfterNew.
    fraCollectionViewer1->SetCollection(nullptr, false);
}

void TfraBatchProcessor::ModelEngine1AfterNew() { Initialize(); }

void TfraBatchProcessor::ModelEngine1AfterLoad()
{
    AttachProgress();
    Initialize();
}

bool TfraBatchProcessor::actNewBatchExecute() { return !FRunning && FModelEngine->New(FBatch.get()); }

bool TfraBatchProcessor::actOpenBatchExecute()
{
    if (FRunning) return false;
    FModelEngine->OpenDialogSettings()->InitialDir = BatchFileFolder();
    if (!FModelEngine->Open(FBatch.get())) return false;
    // The folder is remembered only when the file was opened, so a canceled dialog leaves the last
    // one in place.
    RememberBatchFileFolder(FModelEngine->FileName());
    return true;
}

// The result matters beyond the message: ModelEngine1BeforeNew drops the current batch after a Yes
// only if this returns true.
bool TfraBatchProcessor::actSaveBatchExecute()
{
    FModelEngine->SaveDialogSettings()->InitialDir = BatchFileFolder();
    if (!FModelEngine->Save(FModelEngine->FileName(), FBatch.get())) return false;
    RememberBatchFileFolder(FModelEngine->FileName());
    Say(Format(Tr("Batch file is saved as %s"), {FModelEngine->FileName()}));
    return true;
}

bool TfraBatchProcessor::actSaveBatchAsExecute()
{
    FModelEngine->SaveDialogSettings()->InitialDir = BatchFileFolder();
    if (!FModelEngine->SaveAs(FBatch.get())) return false;
    RememberBatchFileFolder(FModelEngine->FileName());
    Say(Format(Tr("Batch file is saved as %s"), {FModelEngine->FileName()}));
    return true;
}

// Refuses to close during a run. Unsaved changes go through the engine's New, so closing asks the
// same question as starting a new batch, and a batch the user lets go of is replaced by an empty
// one before the window closes.
bool TfraBatchProcessor::CloseQuery()
{
    if (FRunning) return false;
    if (!FBatch->Modified()) return true;
    return FModelEngine->New(FBatch.get());
}

// ---- Output folder --------------------------------------------------------------------------------------------

void TfraBatchProcessor::dfOutputFolderExit()
{
    const QString text = dfOutputFolder->text();
    // A blank box is accepted, because an output folder is optional. Any other text must name an
    // existing folder.
    if (text.trimmed().isEmpty() || QFileInfo(text).isDir()) return;
    Say(Format(Tr("Output folder \"%s\" does not exist. Please select an existing folder."), {text}));
    dfOutputFolder->setFocus();
}

// The choice is written to the box and not to the batch, so the box's change handler stores it and
// marks the batch as modified. Leaving the dialog changes nothing.
void TfraBatchProcessor::pbSelectDirClick()
{
    QString folder = FBatch->OutputFolder;
    if (SelectFolder(Tr("Select Folder"), Tr("Select the folder where the output files should be stored..."),
                     QLatin1String(RootDesktop), true, folder))
        dfOutputFolder->setText(folder);
}

void TfraBatchProcessor::pbDeleteOutputFolderClick() { dfOutputFolder->clear(); }

// ---- Layout ---------------------------------------------------------------------------------------------------

int TfraBatchProcessor::CollectionHeight() const
{
    // Before the splitter has been laid out the viewer's own height says nothing, so the design
    // height stands in for it.
    return FHeightSet ? fraCollectionViewer1->height() : DesignCollectionHeight;
}

// Gives the viewer Height and the effect list what is left: with a splitter of 500, a handle of 5
// and a Height of 200, the list gets 295. The remainder is held at 0 when Height exceeds the room.
// Sizes count as set only once the splitter has a real height.
void TfraBatchProcessor::SetCollectionHeight(int Height)
{
    const int rest = std::max(0, Splitter1->height() - Splitter1->handleWidth() - Height);
    Splitter1->setSizes({Height, rest});
    if (Splitter1->height() > 0) FHeightSet = true;
}

// Starts from the stored wish at each resize and not from the present height. A viewer wanted at
// 300 and squeezed to 180 by a small window therefore returns to 300 when the window grows.
void TfraBatchProcessor::FrameResize()
{
    const int current = CollectionHeight();
    int wanted = current;
    try {
        wanted = ReadFromRegistry(BatchSection, CollHeightKey(), current).ToInt();
    } catch (const Exception&) {
        wanted = current;  // a stored text that is no number
    }
    FWantedHeight = wanted;
    const int height = ClampCollectionHeight(wanted, contentsRect().height(), Panel3->height() + CoolBar1->height());
    // The minimums are applied only to a splitter with a real height; at height 0 the sum would
    // come out negative and reduce the viewer to its minimum.
    SetCollectionHeight(Splitter1->height() > 0 ? FitBetweenMinimums(height) : height);
}

// With a splitter of 400, a handle of 4 and a list minimum of 150, at most 246 is left, so a wish
// of 300 becomes 246. With a splitter of 150 the sum is -4, and the viewer's minimum of 25 wins.
int TfraBatchProcessor::FitBetweenMinimums(int Height) const
{
    // The effect list keeps its smallest height below the viewer; the viewer keeps its own when the room
    // holds no more.
    const QWidget* lower = fraBatchEffectSelector1;
    const int lowerMinimum = std::max(lower->minimumHeight(), lower->minimumSizeHint().height());
    const int most = Splitter1->height() - Splitter1->handleWidth() - lowerMinimum;
    return std::max(std::min(Height, most), fraCollectionViewer1->minimumHeight());
}

void TfraBatchProcessor::resizeEvent(QResizeEvent* Event)
{
    QFrame::resizeEvent(Event);
    // Applies the layout now, so that FrameResize reads the splitter and panel heights of the new
    // size and not those of the old one.
    if (QLayout* l = layout()) l->activate();
    FrameResize();
}

// Fitted again on showing, because the window's name, and with it the key of the stored height,
// may not have been known at an earlier resize.
void TfraBatchProcessor::showEvent(QShowEvent* Event)
{
    QFrame::showEvent(Event);
    FrameResize();
}

}  // namespace brs
