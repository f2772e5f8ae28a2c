/*
 * Builds the main window around one batch processor frame and ties its collection viewer to the
 * image catalogue. The constructor lays out the widgets and connects the viewer's hooks, then
 * FormCreate makes the model and opens the catalogue if the setting asks for it. FCatalog is the
 * switch the rest looks at: null means the program runs without a catalogue. A label or rating
 * picked in the catalogue tree is read into a collection this window owns, and the viewer must let
 * go of that collection before it is freed. Title, help file and the two optional hooks are kept
 * for the whole process and are best set before the window is constructed.
 */
#include "uBrisval.h"
#include "ufBatchProcessor.h"
#include "ufCollectionViewer.h"
#include "ufWebUpdate.h"
#include "uShellLog.h"
#include "shell/labels/dialogCatalogTree.h"
#include "shell/labels/ufCatalogTree.h"
#include "shell/labels/uParamTreeView.h"

#include "catalog/kvDataModule.h"
#include "catalog/uCatalog.h"
#include "effects/uEffectProcessor_batch.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/InputGate.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/gui/omPublic_dialogs.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/base/SysUtils.h"
#include "foundation/system/omPublic_Shell.h"
#include "setup/uPublic.h"
#include "foundation/system/FileVersionUtils.h"
#include "model/uWallSched.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Model.h"
#include "model/uWallSched_Options.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QToolBar>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace brs {

namespace {

// The window's design size.
constexpr int DesignWidth = 869;
constexpr int DesignHeight = 600;

// Shared by the whole process. The factory and the command start empty, which leaves the window
// without an update frame and without the Script Studio action.
struct TApplicationFacts {
    QString Title = QStringLiteral("Brisval");
    // Only the file name at the end of this path matters once the window exists: FormCreate swaps
    // the folder for the one the program runs from.
    QString HelpFile = QStringLiteral("C:\\Velkin\\Brisval\\Help\\") + QLatin1String(DesignHelpFile);
    TWebUpdateFactory WebUpdateFactory;
    TScriptStudioCommand ScriptStudioCommand;
};

// A static inside the function is built at the first call, so code that runs during the start of
// other units can use the facts too.
TApplicationFacts& Facts()
{
    static TApplicationFacts facts;
    return facts;
}

}  // namespace

// ---- The start ------------------------------------------------------------------------------------------------

bool InitializeMainUnit()
{
    // A missing user is thrown into the same handler as a failure further down, so both end as one
    // log line and a false result. Exceptions of other types pass through to the caller.
    try {
        SetApplicationCode(QStringLiteral("BRS"));
        TkvUser* user = CurrentUser();
        if (!user) throw Exception(QStringLiteral("There is no current user."));
        user->Authorization()->AllowAll();
        return true;
    } catch (const Exception& e) {
        qCCritical(lcShell).noquote() << "The program could not start:" << e.Message();
        return false;
    }
}

QString ApplicationTitle() { return Facts().Title; }

void SetApplicationTitle(const QString& Title) { Facts().Title = Title; }

QString ApplicationHelpFile() { return Facts().HelpFile; }

void SetApplicationHelpFile(const QString& FileName) { Facts().HelpFile = FileName; }

// Keeps the file name and replaces its folder. With the folder "/opt/app" and the help file
// "C:\Help\a.chm" the result is "/opt/app/a.chm". Running it again on its own result with the same
// folder changes nothing.
QString ReRootHelpFile(const QString& ExecutableFolder, const QString& HelpFile)
{
    QString name = HelpFile;
    // Backslashes are turned first because the search for the last separator looks only for the
    // forward slash.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // For a bare name lastIndexOf gives -1, so mid(0) keeps the whole name.
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    QString folder = ExecutableFolder;
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\'))) folder += QLatin1Char('/');
    QString path = folder + name;
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString MainWindowCaption(const QString& VersionText) { return ProgramTitle() + QStringLiteral(" - ") + VersionText; }

// Hands back the factory that was set before, so a caller can put it back later. A window already
// constructed does not look at the new one.
TWebUpdateFactory SetWebUpdateFactory(TWebUpdateFactory Factory)
{
    return std::exchange(Facts().WebUpdateFactory, std::move(Factory));
}

// Also returns the previous command. An existing Script Studio action picks up the new one at its
// next click, but the action itself is made only if a command was set before the window.
TScriptStudioCommand SetScriptStudioCommand(TScriptStudioCommand Command)
{
    return std::exchange(Facts().ScriptStudioCommand, std::move(Command));
}

// Frame is taken off the free area because the result is the window's inner rectangle. Example:
// design 869x600, frame 4 left, 30 top, 4 right, 4 bottom, screen area 1024x600 at 0,0. The room
// is 1016x566 at 4,30, the size becomes 869x566, and centring puts it at 77,30.
QRect FirstPlacement(const QSize& Design, const QMargins& Frame, const QRect& Available)
{
    const QRect room = Available.marginsRemoved(Frame);
    // The lower bound of 1x1 keeps the rectangle valid when the frame leaves no room at all.
    const QSize size = Design.boundedTo(room.size()).expandedTo(QSize(1, 1));
    QRect placed(QPoint(), size);
    placed.moveCenter(room.center());
    return placed;
}

// ---- The main window --------------------------------------------------------------------------------------------

TfrmBrisval::TfrmBrisval(QWidget* Owner) : QMainWindow(Owner)
{
    // The name has to be set before the batch frame is made, which takes it over as its OwnerName.
    setObjectName(QStringLiteral("frmBrisval"));
    resize(DesignWidth, DesignHeight);
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("pnlClient"));
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fraBatchProcessor1 = new TfraBatchProcessor(client);
    fraBatchProcessor1->setObjectName(QStringLiteral("fraBatchProcessor1"));
    fraBatchProcessor1->OwnerName = objectName();
    layout->addWidget(fraBatchProcessor1, 1);
    SetApplicationMainForm(this);
    setDockOptions(QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks);
    fraBatchProcessor1->ToolBar1->addSeparator();
    actUseCatalog = new QAction(QStringLiteral("Use &Catalog"), this);
    actUseCatalog->setObjectName(QStringLiteral("actUseCatalog"));
    actUseCatalog->setCheckable(true);
    fraBatchProcessor1->ToolBar1->addAction(actUseCatalog);
    // The toggled signal also comes from setChecked in code, which is why the places that only
    // bring the tick up to date block the action's signals.
    connect(actUseCatalog, &QAction::toggled, this, [this](bool On) { SetUseCatalog(On); });
    TfraCollectionViewer* viewer = fraBatchProcessor1->fraCollectionViewer1;
    // The tree's tool window belongs to this window, so the viewer's tree commands are passed
    // here. Except for the one that opens it, they do nothing while the tree is not shown.
    viewer->OnOpenCatalogTree = TViewerNotifyEvent::FromFunction([this](QObject* Sender) { OpenCatalogTree(Sender); }, this);
    viewer->OnAddToCatalogTree = TNotifyEvent::FromFunction([this](TPersistent* Sender) { CatalogTreeAdd(Sender); }, this, 1);
    viewer->OnRemoveFromCatalogTree =
        TNotifyEvent::FromFunction([this](TPersistent* Sender) { CatalogTreeRemove(Sender); }, this, 2);
    viewer->OnAddSelectedToCatalogTree =
        TNotifyEvent::FromFunction([this](TPersistent* Sender) { CatalogTreeAddSelected(Sender); }, this, 3);
    viewer->OnClearCatalogTree = TNotifyEvent::FromFunction([this](TPersistent* Sender) { CatalogTreeClear(Sender); }, this, 4);
    if (Facts().ScriptStudioCommand) {
        actScriptStudio = new QAction(QStringLiteral("Script &Studio..."), this);
        actScriptStudio->setObjectName(QStringLiteral("actScriptStudio"));
        fraBatchProcessor1->ToolBar1->addAction(actScriptStudio);
        connect(actScriptStudio, &QAction::triggered, this, [] {
            // Looked up at the click rather than captured, so a command replaced or removed since
            // then is respected. The copy keeps the running command alive even if it replaces
            // itself.
            const TScriptStudioCommand command = Facts().ScriptStudioCommand;
            if (!command) return;
            try {
                command();
            } catch (const Exception& e) {
                // Shown here because an exception must not travel out through Qt's signal
                // delivery.
                MessageDlg(e.Message(), mtError, {mbOK});
            }
        });
    }
    // The update frame reads its settings (and may ask the first start's questions) before the window shows.
    if (Facts().WebUpdateFactory) {
        // The factory may decline by returning null. The frame is hidden and never joins the
        // layout; FormShow uses it for the update check.
        fraWebUpdate1 = Facts().WebUpdateFactory(client);
        if (fraWebUpdate1) {
            fraWebUpdate1->setObjectName(QStringLiteral("fraWebUpdate1"));
            fraWebUpdate1->hide();
        }
    }
    HTMLStaticText1 = new QLabel(client);
    HTMLStaticText1->setObjectName(QStringLiteral("HTMLStaticText1"));
    HTMLStaticText1->setTextFormat(Qt::RichText);
    HTMLStaticText1->setAlignment(Qt::AlignCenter);
    HTMLStaticText1->setWordWrap(false);
    // Product and version, then the home page and the contact address, opened by the desktop's programs.
    const QString home = QUrl(QString::fromLatin1(ProductHomePage)).host();
    // The link targets are plain keywords for the handler below, not addresses. The inserted texts
    // are escaped because the label reads its text as HTML.
    HTMLStaticText1->setText(QStringLiteral("<b>Brisval</b> %1 &nbsp;&middot;&nbsp; <a href=\"home\">%2</a> "
                                            "&nbsp;&middot;&nbsp; <a href=\"contact\">%3</a>")
                                 .arg(FileVersion().toHtmlEscaped(), home.toHtmlEscaped(),
                                      QString::fromLatin1(ProductContactAddress).toHtmlEscaped()));
    // With this off the label emits linkActivated instead of opening the link itself, which could
    // not work with the keywords.
    HTMLStaticText1->setOpenExternalLinks(false);
    HTMLStaticText1->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(HTMLStaticText1, &QLabel::linkActivated, this, [](const QString& link) {
        const int done = link == QLatin1String("home")
            ? OpenHTTPAddress(0, QString::fromLatin1(ProductHomePage))
            : OpenMailAddress(0, QString::fromLatin1(ProductContactAddress));
        // Results up to 32 mean failure, as with ShellExecute on Windows.
        if (done <= 32) qCWarning(lcShell) << "no program opened" << link << "of the bottom strip";
    });
    layout->addWidget(HTMLStaticText1);
    setCentralWidget(client);
    // Comes after the widgets and actions are made, since it translates the form and sets the tick
    // of actUseCatalog.
    FormCreate();
    // The normal geometry is set before the maximized state is added, so the window has a fitting
    // size to go back to when it is restored.
    FitToScreen();
    setWindowState(windowState() | Qt::WindowMaximized);
}

// Runs twice: in the constructor, where the window is not visible and is placed in any case, and
// again after the first show, when it may find nothing to do.
void TfrmBrisval::FitToScreen()
{
    const QScreen* monitor = screen();
    if (!monitor) return;
    // The frame's margins as the window system draws them; before the window is framed, none are known.
    const QRect inner = geometry(), outer = frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    const QRect available = monitor->availableGeometry();
    const QRect placed = FirstPlacement(QSize(DesignWidth, DesignHeight), frame, available);
    // An explicit minimum replaces the layout's own, which could otherwise force the window past a
    // small screen. A hint of 900x500 with a placed size of 800x560 gives 800x500.
    setMinimumSize(minimumSizeHint().boundedTo(placed.size()));
    // Once shown, a window the window system maximized lies inside the area already; one that reaches past
    // it was not maximized, and is placed as a normal window.
    if (isVisible() && available.contains(frameGeometry())) return;
    // Only the maximized bit is cleared, before the normal geometry is set; other state bits stay
    // as they are.
    if (isVisible()) setWindowState(windowState() & ~Qt::WindowMaximized);
    setGeometry(placed);
}

// The children are deleted by hand because Qt would delete them only in the base class destructor,
// after this class's own members, the model and the catalogue among them, are gone.
TfrmBrisval::~TfrmBrisval()
{
    // The tool window (and its counts) first; then the frame lets go of the model and catalogue before they go.
    delete FCatalogTree;
    FCatalogTree = nullptr;
    // Needs the batch frame alive, since it gives the viewer another collection before freeing
    // this one.
    LeaveCatalogCollection();
    // Another window may have registered itself in the meantime; its entry is left alone.
    if (ApplicationMainForm() == this) SetApplicationMainForm(nullptr);
    delete fraBatchProcessor1;
    fraBatchProcessor1 = nullptr;
}

void TfrmBrisval::FormCreate()
{
    TranslateForm(this);
    SetApplicationTitle(ProgramTitle());
    SetApplicationHelpFile(ReRootHelpFile(QCoreApplication::applicationDirPath(), ApplicationHelpFile()));
    setWindowTitle(MainWindowCaption(FileVersion()));
    InstallFrameLibrary(UserFrameLibraryFile(), InstalledFrameLibraryFile());
    // The model is made and handed to the frame before the catalogue is opened, and lives as long
    // as the window.
    FModel.reset(NewObject<TImageModel>(nullptr));
    fraBatchProcessor1->SetModel(FModel.get());
    OpenCatalog();
    {
        // Without the block, setting the tick would call SetUseCatalog during the start.
        const QSignalBlocker quiet(actUseCatalog);
        actUseCatalog->setChecked(FCatalog != nullptr);
    }
    fraBatchProcessor1->fraCollectionViewer1->ApplyOptions();
}

// Leaves either both the data module and the catalogue set or both null. Callers learn of a
// failure by testing FCatalog afterwards.
void TfrmBrisval::OpenCatalog()
{
    if (!CatalogSettingOn()) return;
    FDataModule.reset(NewObject<TKVDM>(nullptr, false));
    if (!FDataModule->Connected()) {
        qCWarning(lcShell) << "The catalogue is switched on but could not be opened; the program goes on without it.";
        FDataModule.reset();
        return;
    }
    // The catalogue works on the data module's connection, so the module has to outlive it.
    FCatalog.reset(NewObject<TCatalog>(nullptr, FDataModule.get()));
    fraBatchProcessor1->SetCatalog(FCatalog.get());
    fraBatchProcessor1->fraCollectionViewer1->SetCatalog(FCatalog.get());
}

// Undoes OpenCatalog backwards: the users of the catalogue let go first, then the catalogue is
// freed, and the data module it works on goes last.
void TfrmBrisval::CloseCatalog()
{
    // The window's frame has a connection of its own and counts running: it goes first.
    delete FCatalogTree;
    FCatalogTree = nullptr;
    // Points at a node of the tree just deleted, so it must not survive it.
    FCatalogTreePressed = nullptr;
    LeaveCatalogCollection();
    fraBatchProcessor1->fraCollectionViewer1->SetCatalog(nullptr);
    fraBatchProcessor1->SetCatalog(nullptr);
    FCatalog.reset();
    FDataModule.reset();
}

// Switching on writes the setting first because OpenCatalog returns at once while CatalogSettingOn
// says no. If opening fails, the setting goes back to 0. Asking for On with a catalogue already
// open changes neither the setting nor the catalogue.
void TfrmBrisval::SetUseCatalog(bool On)
{
    const QString section = QStringLiteral("DBSettings"), name = QStringLiteral("OpenCatalog");
    if (On && !FCatalog) {
        WriteToRegistry(section, name, 1);
        OpenCatalog();
        if (!FCatalog) WriteToRegistry(section, name, 0);  // the module showed why
    } else if (!On) {
        CloseCatalog();
        WriteToRegistry(section, name, 0);
    }
    {
        const QSignalBlocker quiet(actUseCatalog);
        // The tick follows what was reached, not what was asked: after a failed opening it goes
        // off again.
        actUseCatalog->setChecked(FCatalog != nullptr);
    }
    fraBatchProcessor1->fraCollectionViewer1->UpdateActions();
}

void TfrmBrisval::DockPanelChanged(bool, TDockableForm*) {}

// False both when the tool window was never made and when it exists but is hidden, so a true
// result also allows FCatalogTree to be used.
bool TfrmBrisval::CatalogTreeShown() const { return FCatalogTree && FCatalogTree->isVisible(); }

namespace {

// Filling the catalogue tree's selection: events pass every FillProgressInterval ms, the progress shows
// after FillProgressDelay ms and writes its text every FillTextInterval ms.
constexpr int FillProgressInterval = 25, FillProgressDelay = 300, FillTextInterval = 200;

}  // namespace

// Replaces the tree's selection with the images marked in the viewer. FCatalogTree must exist. The
// old selection is cleared first, so with no collection or no marks it ends up empty.
void TfrmBrisval::FillCatalogTreeSelection()
{
    TfraCatalogTree* tree = FCatalogTree->fraCatalogTree1;
    tree->ClearImages();
    TImageCollection* collection = fraBatchProcessor1->fraCollectionViewer1->CurrentCollection;
    if (!collection) return;
    TImageItems* images = collection->Items();
    // Gathered before the reading starts, which gives the progress its total and fixes the set of
    // images.
    QList<TImageItem*> marked;
    for (int i = 0; i < images->Count(); ++i)
        if (images->Items(i)->Marked()) marked << images->Items(i);
    if (marked.isEmpty()) return;
    // Thousands of marked images take a while: past a moment the progress shows with its Cancel (what was
    // added by then stays the selection), the window keeps painting, and the other windows take no input
    // meanwhile (dropped, not kept for later).
    TInputGate gate;
    // Declared after the gate and so destroyed before it: the progress window is gone before other
    // windows take input again.
    std::unique_ptr<TdlgProgress> progress;
    QElapsedTimer started, pumped, written;
    started.start();
    pumped.start();
    // The callback's result says whether to go on. An image handled 10 ms after the last pass
    // returns at once; from 25 ms on events are let through; the first pass at 300 ms or later
    // creates the progress window.
    tree->AddImages(marked, [&](int Index) {
        if (pumped.elapsed() < FillProgressInterval) return true;
        pumped.start();
        if (!progress && started.elapsed() >= FillProgressDelay) {
            progress.reset(NewForm<TdlgProgress>(this));
            progress->Animate1->hide();
            progress->pbProgress->show();
            progress->SetMax(int(marked.size()));
            progress->SetPos(0);
            progress->show();
        }
        if (!progress) {
            QCoreApplication::processEvents();
            return true;
        }
        progress->pbProgress->setValue(Index);
        // The timer is invalid until its first start, so the first text appears with the window
        // instead of 200 ms later.
        if (!written.isValid() || written.elapsed() >= FillTextInterval) {
            written.start();
            progress->SetProgressText(Format(TranslateText(QStringLiteral("Reading the catalogue entry of %s...")),
                                             {marked[Index]->FileName}));
        } else {
            QCoreApplication::processEvents();
        }
        return !progress->Cancel();
    });
}

// The first call makes, docks and connects the tool window; later calls reuse it. Options,
// selection and counts are brought up to date on every call.
void TfrmBrisval::OpenCatalogTree(QObject*)
{
    if (!FCatalog) return;
    bool made = false;  // made now and docked
    if (!FCatalogTree) {
        FCatalogTree = NewForm<TdlgCatalogTree>(this, true, QStringLiteral("catTreePopup"));
        FCatalogTree->Prepare();
        QDockWidget* dock = FCatalogTree->DockClient();
        dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
        const int area = FCatalogTree->StoredDockArea();
        // A stored area of 0 means no docking, and the window then keeps its own size.
        if (area != 0) {
            addDockWidget(static_cast<Qt::DockWidgetArea>(area), dock);
            dock->setFloating(false);
            made = true;
        }
        FCatalogTree->fraCatalogTree1->OnPropChanged = [this](TCatalogItemProp*) { CatalogTreePropChanged(); };
        FCatalogTree->fraCatalogTree1->OnItemChange = [this](QObject*, QTreeWidgetItem*) { CatalogTreeItemChanged(); };
        // Remembers the node the mouse went down on; CatalogTreeItemChanged compares it with the
        // current node and clears it.
        connect(FCatalogTree->fraCatalogTree1->tvCatalog, &QTreeWidget::itemPressed, this,
                [this](QTreeWidgetItem* Item) { FCatalogTreePressed = Item; });
    }
    FCatalogTree->SetImageModel(FModel.get());
    const TOptions* options = FModel->Options();
    FCatalogTree->SetStoreAsXMP(options->CatalogStoreAsIPTC);
    FCatalogTree->SetShowCount(options->CatalogShowCount);
    FCatalogTree->SetShowSelectedFullQualified(options->CatalogShowQualified);
    FillCatalogTreeSelection();
    FCatalogTree->ShowForm();
    // Only when the window was just made and docked, so a width or height the user has dragged
    // since is kept on the next opening.
    if (made) {
        // The window's design width beside the viewer, a third of the window below it.
        QDockWidget* dock = FCatalogTree->DockClient();
        const bool below = dockWidgetArea(dock) == Qt::BottomDockWidgetArea;
        resizeDocks({dock}, {below ? height() / 3 : 350}, below ? Qt::Vertical : Qt::Horizontal);
    }
    FCatalogTree->ScheduleRefresh(true, false);
}

// Shows the images of the picked label or rating in the viewer. The new collection is filled
// completely before the viewer sees it, so a failed read leaves the former one on show.
void TfrmBrisval::CatalogTreeItemChanged()
{
    if (!FCatalog || !FCatalogTree) return;
    TfraCatalogTree* tree = FCatalogTree->fraCatalogTree1;
    TfraCollectionViewer* viewer = fraBatchProcessor1->fraCollectionViewer1;
    TCatalogItemProp* picked = tree->SelectedLabel();
    // A label takes precedence, so at most one of the two is set. With neither, the viewer goes
    // back to the batch's collection.
    TRatingObject* rating = picked ? nullptr : tree->SelectedRating();
    // Only a node the user picked with the mouse counts: a rebuild of the tree (a change of mode, a refresh)
    // selects nodes again itself, and the assignment mode picks nodes to tick their boxes.
    const bool pressed = FCatalogTreePressed && tree->tvCatalog->currentItem() == FCatalogTreePressed;
    // Cleared whatever follows, so one press counts for one change. The pointer is compared but
    // not followed, as the node may be gone by now.
    FCatalogTreePressed = nullptr;
    if (!pressed || tree->AssignmentMode()) return;
    if (!picked && !rating) {
        LeaveCatalogCollection();
        return;
    }
    // The label read again into an object of the window's own: the tree's nodes go with its next rebuild,
    // the collection keeps pointing at its label.
    TOwnedPtr<TCatalogItemProp> label;
    if (picked) {
        label.reset(NewObject<TCatalogItemProp>(nullptr));
        // The entry for images without a label has a GUID of its own and is read by its own
        // method; other labels are looked up by their GUID.
        const bool read = picked->GUID() == FCatalog->UnProppedGUID() ? FCatalog->EnumUnproppedLabel(label.get())
                                                                        : FCatalog->EnumProp(picked->GUID(), label.get());
        // A label that can no longer be read leaves the viewer as it is.
        if (!read) return;
    }
    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    try {
        FCatalog->ReadCatalogIntoCollection(nullptr, label.get(), rating, collection.get(), false, false, false);
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, {mbOK});
        return;
    }
    viewer->SetCollection(collection.get(), true);
    // The one shown before goes only now that the viewer has let go of it.
    FCatalogCollection = std::move(collection);
    // Last, because the former label is freed here and the former collection, freed just before,
    // still pointed at it.
    FCatalogLabel = std::move(label);
}

// Takes the catalogue's collection off the viewer and frees it. If the viewer shows something else
// by now, that stays. Without a batch the viewer is given no collection.
void TfrmBrisval::LeaveCatalogCollection()
{
    if (!FCatalogCollection) return;
    TfraCollectionViewer* viewer = fraBatchProcessor1 ? fraBatchProcessor1->fraCollectionViewer1 : nullptr;
    if (viewer && viewer->CurrentCollection == FCatalogCollection.get())
        viewer->SetCollection(fraBatchProcessor1->Batch() ? fraBatchProcessor1->Batch()->Collection() : nullptr, true);
    // The collection goes before the label it points at.
    FCatalogCollection.reset();
    FCatalogLabel.reset();
}

// A sender that is not an image adds nothing, but the refresh is still scheduled.
void TfrmBrisval::CatalogTreeAdd(TPersistent* Sender)
{
    if (!CatalogTreeShown()) return;
    if (auto* image = dynamic_cast<TImageItem*>(Sender)) FCatalogTree->fraCatalogTree1->AddImage(image);
    FCatalogTree->ScheduleRefresh(false, false);
}

void TfrmBrisval::CatalogTreeRemove(TPersistent* Sender)
{
    if (!CatalogTreeShown()) return;
    if (auto* image = dynamic_cast<TImageItem*>(Sender)) FCatalogTree->fraCatalogTree1->RemoveImage(image);
    FCatalogTree->ScheduleRefresh(false, false);
}

// Builds the selection anew from all marked images rather than adding to it, so images that are no
// longer marked drop out.
void TfrmBrisval::CatalogTreeAddSelected(TPersistent*)
{
    if (!CatalogTreeShown()) return;
    FillCatalogTreeSelection();
    FCatalogTree->ScheduleRefresh(true, false);
}

void TfrmBrisval::CatalogTreeClear(TPersistent*)
{
    if (!CatalogTreeShown()) return;
    FCatalogTree->fraCatalogTree1->ClearImages();
    FCatalogTree->ScheduleRefresh(true, false);
}

// The hook does not pass on which property changed, so the ratings of all images in the shown
// collection are reset before the views are painted again.
void TfrmBrisval::CatalogTreePropChanged()
{
    TfraCollectionViewer* viewer = fraBatchProcessor1->fraCollectionViewer1;
    if (TImageCollection* collection = viewer->CurrentCollection)
        for (int i = 0; i < collection->Items()->Count(); ++i) collection->Items()->Items(i)->SetRating(-1);
    // Item views paint on their viewport, so that is the widget to update. The call only schedules
    // the painting.
    viewer->ListView1->viewport()->update();
    viewer->ReportView1->viewport()->update();
}

// Called once, from the first show event. The update check is skipped if the factory gave no frame
// or the frame does not allow it.
void TfrmBrisval::FormShow()
{
    ForceForegroundWindow(this);
    if (fraWebUpdate1 && fraWebUpdate1->Allowed) fraWebUpdate1->CheckForUpdates(true);
    fraBatchProcessor1->Initialize();
}

bool TfrmBrisval::FormCloseQuery() { return fraBatchProcessor1->CloseQuery(); }

void TfrmBrisval::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    // Qt sends this event at every showing, for instance after a hide. The flag is set before
    // FormShow, so a show event arriving while that runs does not start it a second time.
    if (FShown) return;
    FShown = true;
    // Again once the window system has framed the window, now that the frame's margins are known.
    QTimer::singleShot(0, this, [this] { FitToScreen(); });
    FormShow();
}

void TfrmBrisval::closeEvent(QCloseEvent* Event)
{
    if (!FormCloseQuery()) {
        // An ignored close event keeps the window open, so a refusal by the batch frame stops the
        // closing.
        Event->ignore();
        return;
    }
    QMainWindow::closeEvent(Event);
}

}  // namespace brs
