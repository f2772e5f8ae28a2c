// The program's start and main window: the frame library put in place, the help path, the caption, the
// user's rights, the window with its frame, model, strip and update check, closing with an unsaved batch,
// and the catalogue attached when the setting says so.
#include "BatchTestSupport.h"

#include "shell/uBrisval.h"
#include "shell/ufWebUpdate.h"
#include "shell/labels/dialogCatalogTree.h"
#include "shell/labels/ufCatalogTree.h"
#include "shell/labels/uParamTreeView.h"

#include "catalog/uCatalog.h"
#include "shell/docking/uConjoinHost.h"
#include "shell/docking/uTabHost.h"
#include "testing/Screenshots.h"

#include <QLabel>
#include <QVBoxLayout>

#include "catalog/kvDataModule.h"
#include "foundation/system/FileVersionUtils.h"
#include "model/uWallSched_Frames.h"
#include "model/uWallSched_Users.h"

#include <QDockWidget>
#include <QScreen>
#include <QToolBar>

#include <sys/stat.h>
#include <QSplitter>
#include <QTest>

namespace brs::test {

namespace {

// An update frame that notes the checks asked of it.
class TRecordingWebUpdate : public TfraWebUpdate {
public:
    using TfraWebUpdate::TfraWebUpdate;
    // Only notes the argument and does not call the base, so no real check runs in a test. Checks
    // keeps the calls in order, which lets a test compare their number and their Silent values in
    // one go.
    void CheckForUpdates(bool Silent) override { Checks << Silent; }
    QList<bool> Checks;
};

// The switch has to be unset before a window is made, because TfrmBrisval reads it while it is
// constructed: a value left at 1 would give the next test's window a catalogue it does not expect.
class MainWindow : public BatchFrameTest {
protected:
    // The catalogue switch is a stored setting: every test starts and ends with it unset, whatever
    // order the tests run in and wherever one stopped.
    void SetUp() override
    {
        BatchFrameTest::SetUp();
        DeleteFromRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"));
    }
    void TearDown() override
    {
        // A test's factory captures locals of that test by reference. An ASSERT that returns early
        // would leave it installed with dangling references, so it is dropped here and not only at
        // the end of the test.
        SetWebUpdateFactory({});
        DeleteFromRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"));
        BatchFrameTest::TearDown();
    }
};

}  // namespace

TEST_F(MainWindow, TheInstalledFrameLibraryIsCopiedOnlyWhereNoneIs)
{
    const struct {
        const char* Case;
        bool User, Installed;
        QByteArray UserAfter;  // empty: no user library
    } cases[] = {
        {"both", true, true, "user's own"},
        {"only the installed one", false, true, "installed"},
        {"neither", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Fresh folders for each row, so a file made for one case cannot decide the next.
        QTemporaryDir data, installed;
        const QString user = data.filePath(QStringLiteral("Frames/frames.fmd"));
        const QString inst = installed.filePath(QStringLiteral("Frames/frames.inst"));
        if (c.User) Put(user, "user's own");
        if (c.Installed) Put(inst, "installed");
        // The result says whether a user library is there afterwards, not whether a copy was made:
        // the row "both" expects true although the user's own file stays as it was.
        EXPECT_EQ(InstallFrameLibrary(user, inst), !c.UserAfter.isEmpty());
        EXPECT_EQ(QFileInfo::exists(user) ? Content(user) : QByteArray(), c.UserAfter);
        if (c.Installed) EXPECT_EQ(Content(inst), "installed");  // the installation keeps its copy
        // Hidden files are counted too, so a leftover with a dot name would show. In the row
        // "neither" the Frames folder may not exist at all; entryList is then empty and the count
        // is 0.
        EXPECT_EQ(QDir(data.filePath(QStringLiteral("Frames"))).entryList(QDir::Files | QDir::Hidden).size(),
                  c.UserAfter.isEmpty() ? 0 : 1);  // no temporary file left
    }
}

TEST_F(MainWindow, HelpPathAndCaption)
{
    // Only the file name of the help path survives, cut after the last slash or backslash, and the
    // program's folder goes in front. A slash at the folder's end is not doubled, and a folder
    // with backslashes comes out with forward slashes, as the last row shows.
    const struct {
        const char* Folder;
        const char* Help;
        const char* Path;
    } helps[] = {
        {"/opt/Brisval Tool", "C:\\Velkin\\Brisval\\Help\\ZARORODOV.HLP", "/opt/Brisval Tool/ZARORODOV.HLP"},
        {"/opt/Brisval Tool/", "ZARORODOV.HLP", "/opt/Brisval Tool/ZARORODOV.HLP"},
        {"/usr/bin", "/old/place/ZARORODOV.HLP", "/usr/bin/ZARORODOV.HLP"},
        {"C:\\Program Files\\Tool", "D:\\x\\ZARORODOV.HLP", "C:/Program Files/Tool/ZARORODOV.HLP"},
    };
    for (const auto& h : helps)
        EXPECT_EQ(ReRootHelpFile(QString::fromUtf8(h.Folder), QString::fromUtf8(h.Help)), QString::fromUtf8(h.Path)) << h.Folder;

    const struct {
        TFileVersion Version;
        const char* Caption;
    } captions[] = {
        {{1, 3, 0, 0}, "Brisval - Image Batch Processor - 1.3.0"},
        {{1, 3, 0, 7}, "Brisval - Image Batch Processor - 1.3.0.7"},
    };
    for (const auto& c : captions) EXPECT_EQ(MainWindowCaption(FileVersionText(c.Version)), QString::fromUtf8(c.Caption));
}

TEST_F(MainWindow, TheStartGivesTheUserEveryRight)
{
    // The items belong to the current user and not to this test, so they are first lowered to 100.
    // A level of 400 or more found afterwards can then only come from InitializeMainUnit.
    TUserAuthorization* rights = CurrentUser()->Authorization();
    for (TAuthorizationItem* item : {rights->Catalog(), rights->User(), rights->Image()}) item->SetLevel(100);
    ASSERT_TRUE(InitializeMainUnit());
    for (TAuthorizationItem* item : {rights->Catalog(), rights->User(), rights->Image()}) {
        EXPECT_TRUE(item->Read() && item->Write() && item->Delete() && item->Owner());
        EXPECT_GE(item->Level(), 400);
    }
}

TEST_F(MainWindow, TheWindowHostsTheBatchFrameWithTheProgramsModel)
{
    // Set by the factory while each window is constructed and read only within the same round; the
    // next round's factory call replaces it.
    TRecordingWebUpdate* update = nullptr;
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "checks allowed" : "checks off");
        // The factory must be in place before the window is constructed, since the window already
        // has its fraWebUpdate1 before it is shown. Allowed is set before the frame is handed
        // over, so the window never sees the default value.
        SetWebUpdateFactory([&](QWidget* Owner) {
            update = new TRecordingWebUpdate(Owner);
            update->Allowed = allowed;
            return update;
        });
        TfrmBrisval window;
        EXPECT_EQ(window.objectName(), "frmBrisval");
        EXPECT_EQ(window.windowTitle(), MainWindowCaption(FileVersion()));
        EXPECT_EQ(ApplicationTitle(), "Brisval - Image Batch Processor");
        EXPECT_TRUE(ApplicationHelpFile().endsWith(QStringLiteral("/ZARORODOV.HLP")));
        EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(window.HTMLStaticText1->text().contains(FileVersion()));
        ASSERT_NE(window.Model(), nullptr);
        // Window, batch and viewer must share one model object; these are comparisons of pointers,
        // not of contents.
        EXPECT_EQ(window.fraBatchProcessor1->Batch()->Model(), window.Model());
        EXPECT_EQ(window.fraBatchProcessor1->fraCollectionViewer1->Model(), window.Model());
        // The key ends in the window's object name: "CollHeight" and "frmBrisval". The test of the
        // stored viewer height reads and writes the same key, so renaming the window would lose
        // the user's height.
        EXPECT_EQ(window.fraBatchProcessor1->CollHeightKey(), "CollHeightfrmBrisval");
        // The viewer works on its own options, with the indicators a batch does without switched off.
        TOptions* options = window.fraBatchProcessor1->fraCollectionViewer1->Options();
        // Separate objects matter here: if the viewer shared the model's options, switching its
        // indicators off would switch them off for everything else that uses the model.
        EXPECT_NE(options, window.Model()->Options());
        EXPECT_FALSE(options->ThumbShowVersionInd || options->ThumbShowCatalogInd || options->ThumbShowSpeakerInd ||
                     options->ThumbShowInfoTip);
        EXPECT_TRUE(options->ThumbShowOnlineInd);
        // No catalogue by default: no versions offered.
        EXPECT_EQ(window.Catalog(), nullptr);
        // isHidden and not isVisible: before the window is shown no child is visible, so only
        // isHidden tells that this box was hidden on purpose.
        EXPECT_TRUE(window.fraBatchProcessor1->cbStoreAsVersion->isHidden());
        ASSERT_EQ(window.fraWebUpdate1, update);
        EXPECT_TRUE(update->isHidden());
        window.show();
        // The whole list is compared, so a second check, or one that is not silent, fails as well
        // as a missing one.
        EXPECT_EQ(update->Checks, allowed ? QList<bool>{true} : QList<bool>{});
        EXPECT_EQ(window.fraBatchProcessor1->fraCollectionViewer1->CurrentCollection,
                  window.fraBatchProcessor1->Batch()->Collection());
    }
    // Without a factory there is no update frame and no check.
    SetWebUpdateFactory({});
    // Both the constructor and show() have to cope with fraWebUpdate1 being null.
    TfrmBrisval window;
    EXPECT_EQ(window.fraWebUpdate1, nullptr);
    window.show();
}

TEST(MainWindowPlacement, TheFirstPlacementIsTheDesignSizeCentredInsideTheAvailableArea)
{
    // The size is cut to the available area less the frame's margins, then centred. First row:
    // (1366 - 869) / 2 = 248 and (768 - 600) / 2 = 84. Third row: 800 - 4 - 4 = 792 and 600 - 30 -
    // 4 = 566, placed at 4, 30 so that the frame still fits. Last row: 32 + (704 - 600) / 2 = 84,
    // counted from below the panel.
    const struct {
        QMargins Frame;
        QRect Available;
        QRect Expected;
    } cases[] = {
        {QMargins(), QRect(0, 0, 1366, 768), QRect(248, 84, 869, 600)},
        {QMargins(), QRect(1600, 0, 1600, 1200), QRect(1600 + 365, 300, 869, 600)},  // a second monitor
        {QMargins(4, 30, 4, 4), QRect(0, 0, 800, 600), QRect(4, 30, 792, 566)},    // smaller than the design
        {QMargins(), QRect(0, 32, 1366, 736 - 32), QRect(248, 84, 869, 600)},       // a panel at the top
    };
    // The expected rectangle is the window without its frame; the margins are only used to keep
    // room around it.
    for (const auto& c : cases)
        EXPECT_EQ(FirstPlacement(QSize(869, 600), c.Frame, c.Available), c.Expected)
            << c.Available.width() << " x " << c.Available.height();
}

// The offscreen screen is 800 x 600, smaller than the window's design size and its contents' natural
// smallest size: shown maximized or normal, the window stays inside it.
TEST_F(MainWindow, TheWindowAndItsSmallestSizeStayInsideASmallScreen)
{
    TfrmBrisval window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);  // the window framed
    const QRect area = window.screen()->availableGeometry();
    // Evaluated only when an expectation fails. It captures by reference and so reports the window
    // as it is at that moment, after showNormal as well as before.
    const auto inside = [&] {
        return QStringLiteral("%1 x %2 at %3, %4 in %5 x %6")
            .arg(window.frameGeometry().width()).arg(window.frameGeometry().height())
            .arg(window.frameGeometry().x()).arg(window.frameGeometry().y()).arg(area.width()).arg(area.height())
            .toStdString() + " min " + std::to_string(window.minimumWidth()) + " x " + std::to_string(window.minimumHeight()) +
            " inner " + std::to_string(window.geometry().width()) + " x " + std::to_string(window.geometry().height());
    };
    EXPECT_TRUE(area.contains(window.frameGeometry())) << inside();
    // A smallest size beyond the area would push the window off the screen whatever geometry it is
    // given, so it is checked apart from the present size.
    EXPECT_LE(window.minimumSize().width(), area.width());
    EXPECT_LE(window.minimumSize().height(), area.height());
    // The window starts maximized, so its normal geometry is first put to the test here.
    window.showNormal();
    QTest::qWait(50);
    EXPECT_TRUE(area.contains(window.frameGeometry())) << inside();
}

// The height between the collection viewer and the effect list that the user drags to is the one the next
// start shows; a stored height taller than this screen allows is cut so that both keep their smallest size
// and the window fits, and the cut is not stored in its place.
TEST_F(MainWindow, TheViewerHeightTheUserMadeSurvivesARestartAndIsCutOnASmallerScreen)
{
    const QString key = QStringLiteral("CollHeightfrmBrisval");
    // With nothing stored, the first window starts at its default height and the drag below has a
    // known beginning.
    DeleteFromRegistry(QStringLiteral("Batch"), key);
    // Uses EXPECT and not ASSERT, because a GoogleTest ASSERT returns without a value and this
    // lambda has to return the frame.
    const auto shown = [](TfrmBrisval& Window) {
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
        QTest::qWait(50);  // the window framed and laid out
        return Window.fraBatchProcessor1;
    };
    // Kept outside the blocks: each block ends one window's life before the next begins, which is
    // what stands for a restart.
    int made = 0;
    {
        TfrmBrisval window;
        TfraBatchProcessor* frame = shown(window);
        // Handle 1 lies between the first and the second widget; in a QSplitter the handle at
        // index 0 is always hidden and cannot be dragged.
        QSplitterHandle* handle = frame->Splitter1->handle(1);
        const int before = frame->fraCollectionViewer1->height();
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        // Positions are relative to the handle, which may itself travel during the drag, so the
        // total distance need not be 60 pixels. That is why the resulting height is read back and
        // not calculated.
        QTest::mouseMove(handle, grip - QPoint(0, 30));
        QTest::mouseMove(handle, grip - QPoint(0, 60));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 60));
        made = frame->fraCollectionViewer1->height();
        // Without this the next block could pass for the wrong reason: an unmoved splitter has the
        // default height, and a new window would show that even if nothing had been stored.
        ASSERT_LT(made, before) << "the drag moved nothing";
    }
    {
        TfrmBrisval window;
        EXPECT_EQ(shown(window)->fraCollectionViewer1->height(), made);
    }
    // Stored on a taller screen.
    WriteToRegistry(QStringLiteral("Batch"), key, 5000);
    {
        TfrmBrisval window;
        TfraBatchProcessor* frame = shown(window);
        const QRect area = window.screen()->availableGeometry();
        EXPECT_TRUE(area.contains(window.frameGeometry()));
        // The effect list is the part that a height of 5000 would squeeze out, so its height is
        // held against its own smallest size.
        const QWidget* lower = frame->fraBatchEffectSelector1;
        EXPECT_GE(lower->height(), lower->minimumSizeHint().height());
        EXPECT_GE(frame->fraCollectionViewer1->height(), frame->fraCollectionViewer1->minimumHeight());
        // Viewer, handle and effect list must fill the splitter exactly; a sum that differs would
        // mean that a part is cut off or overlaps.
        EXPECT_EQ(frame->fraCollectionViewer1->height() + frame->Splitter1->handleWidth() + lower->height(),
                  frame->Splitter1->height());
    }
    // Read after the window is gone, so a write made while closing would be noticed too. The 5000
    // must remain so that a taller screen can use it again.
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Batch"), key, 0).ToInt(), 5000);
    DeleteFromRegistry(QStringLiteral("Batch"), key);
}

TEST_F(MainWindow, ClosingKeepsAnUnsavedBatchUnlessTheUserLetsItGo)
{
    TfrmBrisval window;
    window.show();
    // Nothing changed: nothing asked.
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(Messages().isEmpty());
    window.show();
    // The effect gives the batch something to lose, so its count tells after each answer whether
    // the batch was kept. The modified mark is set by hand, to make sure that closing has a reason
    // to ask.
    window.fraBatchProcessor1->Batch()->Effects()->Add()->SetEffect(efNegative);
    window.fraBatchProcessor1->Batch()->SetModified(true);
    // The answer has to be lined up first, because the question is put and answered inside
    // close().
    Dialogs->Press(mbCancel);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.fraBatchProcessor1->Batch()->Effects()->Count(), 1);
    Dialogs->Press(mbYes);
    // Two answers are needed here: Yes to the question, then a cancelled save dialog. Since
    // nothing was saved, the window has to stay open and the batch keep its effect.
    Files.Cancel();  // the save dialog
    EXPECT_FALSE(window.close());
    EXPECT_EQ(window.fraBatchProcessor1->Batch()->Effects()->Count(), 1);
    Dialogs->Press(mbNo);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.fraBatchProcessor1->Batch()->Effects()->Count(), 0);
    // One question for each of Cancel, Yes and No, while the very first close asked nothing. The
    // third also shows that a cancelled save leaves the batch marked as modified.
    EXPECT_EQ(Messages().count(QStringLiteral("There are still unsaved changes in the current batch. Save them now?")), 3);
}

TEST_F(MainWindow, TheCatalogueSettingAttachesACatalogue)
{
    // Has to be stored before the window is made; the constructor reads it.
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
    {
        TfrmBrisval window;
        EXPECT_NE(window.Catalog(), nullptr);
        // Batch and viewer must hold the window's own catalogue object, not a second one opened on
        // the same file.
        EXPECT_EQ(window.fraBatchProcessor1->Batch()->Catalog(), window.Catalog());
        EXPECT_EQ(window.fraBatchProcessor1->fraCollectionViewer1->Catalog(), window.Catalog());
        window.fraBatchProcessor1->Initialize();
        EXPECT_FALSE(window.fraBatchProcessor1->cbStoreAsVersion->isHidden());
    }
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 0);
}

namespace {

QString CatalogueFile() { return DefaultCatalogFileName(); }

// -1 stands for no stored number, which keeps "nothing stored" apart from a stored 0.
int StoredSwitch() { return ReadStoredNumber(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog")).value_or(-1); }

// Whether the viewer offers F6 and the rating sort.
bool CatalogueCommandsShown(TfrmBrisval& Window)
{
    TfraCollectionViewer* viewer = Window.fraBatchProcessor1->fraCollectionViewer1;
    // Visibility is brought up to date first, or the answer could describe the state before the
    // last change. The result is false as soon as one of the two commands is hidden.
    viewer->UpdateActions();
    return viewer->Action(QStringLiteral("actCatalogSelected"))->isVisible() &&
           viewer->Action(QStringLiteral("actSortByRating"))->isVisible();
}

}  // namespace

TEST_F(MainWindow, TheCatalogueSwitch)
{
    // How a stored setting starts the switch.
    const struct {
        const char* Stored;  // null: nothing stored
        bool On;
    } starts[] = {{nullptr, false}, {"0", false}, {"1", true}, {"x", false}};
    for (const auto& s : starts) {
        SCOPED_TRACE(s.Stored ? s.Stored : "nothing stored");
        // The row "x" needs its own branch: toInt would turn it into 0 and it would merely repeat
        // the row "0". The null test comes first, since a null Stored means that the setting is to
        // be removed.
        if (s.Stored && QByteArray(s.Stored) == "x")
            WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), QStringLiteral("x"));
        else if (s.Stored)
            WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), QByteArray(s.Stored).toInt());
        else
            DeleteFromRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"));
        // A new window for each row, because the setting is read at construction.
        TfrmBrisval window;
        EXPECT_EQ(window.actUseCatalog->isChecked(), s.On);
        EXPECT_EQ(window.Catalog() != nullptr, s.On);
        EXPECT_EQ(CatalogueCommandsShown(window), s.On);
    }

    // The switch sits after a separator at the end of the batch frame's tool bar.
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 0);
    TfrmBrisval window;
    const QList<QAction*> tools = window.fraBatchProcessor1->ToolBar1->actions();
    // Guards the index size() - 2 below, which would be out of range in a shorter list.
    ASSERT_GE(tools.size(), 2);
    EXPECT_EQ(tools.last(), window.actUseCatalog);
    EXPECT_TRUE(tools[tools.size() - 2]->isSeparator());
    EXPECT_EQ(window.actUseCatalog->text(), "Use &Catalog");
    EXPECT_TRUE(window.actUseCatalog->isCheckable());

    // Off to on: the catalogue file is made for its owner only, attached at once, the commands shown.
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(CatalogueFile() + QLatin1String(suffix));
    // The mode checked below says something about how the catalogue is created only if the file is
    // not there yet. The "-wal" and "-shm" files are SQLite's companions and would not belong to a
    // new database.
    ASSERT_FALSE(QFileInfo::exists(CatalogueFile()));
    window.actUseCatalog->trigger();
    EXPECT_TRUE(window.actUseCatalog->isChecked());
    ASSERT_NE(window.Catalog(), nullptr);
    EXPECT_EQ(window.fraBatchProcessor1->fraCollectionViewer1->Catalog(), window.Catalog());
    EXPECT_EQ(window.fraBatchProcessor1->Batch()->Catalog(), window.Catalog());
    // The setting is already stored while the window is open, not only when it closes.
    EXPECT_EQ(StoredSwitch(), 1);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(CatalogueFile()).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions; 0600 is read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(CatalogueCommandsShown(window));

    // On to off with the tree window open: the window goes, the catalogue is detached.
    window.show();
    TImageCollection* collection = window.fraBatchProcessor1->Batch()->Collection();
    TImageItem* image = AddPicture(collection, QStringLiteral("one.jpg"));
    window.fraBatchProcessor1->fraCollectionViewer1->RefreshList(false, false);
    // Opening the tree starts from the marked images, so one is marked beforehand.
    image->SetMarked(true);
    window.OpenCatalogTree(nullptr);
    ASSERT_NE(window.CatalogTree(), nullptr);
    EXPECT_TRUE(window.CatalogTree()->isVisible());
    window.actUseCatalog->trigger();
    EXPECT_FALSE(window.actUseCatalog->isChecked());
    EXPECT_EQ(window.Catalog(), nullptr);
    EXPECT_EQ(window.CatalogTree(), nullptr);
    EXPECT_EQ(window.fraBatchProcessor1->fraCollectionViewer1->Catalog(), nullptr);
    EXPECT_EQ(window.fraBatchProcessor1->Batch()->Catalog(), nullptr);
    // The dock widget around the tree is an object of its own. CatalogTree() being null would not
    // show an empty dock left behind, so it is looked up by name.
    EXPECT_EQ(window.findChild<QDockWidget*>(QStringLiteral("catTreePopup")), nullptr);
    EXPECT_EQ(StoredSwitch(), 0);
    EXPECT_FALSE(CatalogueCommandsShown(window));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
}

TEST_F(MainWindow, ADamagedCatalogueFileLeavesTheSwitchOffAndTheFileAsItWas)
{
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 0);
    QDir().mkpath(QFileInfo(CatalogueFile()).absolutePath());
    // Starts with the 16 bytes that open every SQLite 3 file, so it passes for a database at first
    // sight, and goes on with 4096 bytes that make no valid header or page.
    QByteArray damaged("SQLite format 3");
    // The text ends at its terminator when it is put into the QByteArray, so the zero byte that
    // belongs to the signature is added by hand: 15 + 1 bytes.
    damaged.append('\0');
    damaged.append(QByteArray(4096, '\x5a'));
    Put(CatalogueFile(), damaged);
    TfrmBrisval window;
    // QAction flips a checkable action before its handler runs, so after a failed opening the
    // check mark has to be taken back again.
    window.actUseCatalog->trigger();
    EXPECT_FALSE(window.actUseCatalog->isChecked());
    EXPECT_EQ(window.Catalog(), nullptr);
    EXPECT_EQ(StoredSwitch(), 0);
    // Byte for byte the same: a file that cannot be opened may be the user's only copy and must
    // not be replaced or emptied.
    EXPECT_EQ(Content(CatalogueFile()), damaged);
    const QStringList messages = Messages();
    // An ASSERT, because first() below needs a list that is not empty.
    ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("Unable to connect to the database.")));
    EXPECT_FALSE(CatalogueCommandsShown(window));
}

TEST_F(MainWindow, F6OpensTheCatalogueTreeDockedWithTheMarkedImages)
{
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
    TfrmBrisval window;
    window.show();
    TfraCollectionViewer* viewer = window.fraBatchProcessor1->fraCollectionViewer1;
    TImageCollection* collection = window.fraBatchProcessor1->Batch()->Collection();
    QList<TImageItem*> images;
    for (int i = 1; i <= 5; ++i) images << AddPicture(collection, QStringLiteral("p%1.jpg").arg(i));
    viewer->RefreshList(false, false);
    // Clears whatever is marked after loading, so that exactly the three images marked next count.
    viewer->actDeSelectAllExecute();
    for (int i = 0; i < 3; ++i) images[i]->SetMarked(true);
    // The marks were set on the items directly; the viewer's selection and then its commands have
    // to catch up before F6 can be expected to be enabled.
    viewer->SyncSelection();
    viewer->UpdateActions();
    QAction* f6 = viewer->Action(QStringLiteral("actCatalogSelected"));
    EXPECT_EQ(f6->shortcut(), QKeySequence(Qt::Key_F6));
    // Triggering a disabled action does nothing, and the failure would then only show further down
    // as a missing tree.
    ASSERT_TRUE(f6->isVisible() && f6->isEnabled());
    f6->trigger();
    TdlgCatalogTree* tree = window.CatalogTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->isVisible());
    EXPECT_FALSE(tree->Floating());
    EXPECT_EQ(window.dockWidgetArea(tree->DockClient()), Qt::RightDockWidgetArea);
    EXPECT_EQ(tree->windowTitle(), "Catalog Tree (3 selected)");
    EXPECT_EQ(tree->fraCatalogTree1->ImageModel, window.Model());
    EXPECT_EQ(tree->PaintTimerTag(), 1);

    // While it shows, the viewer's four events change its selection.
    viewer->OnRemoveFromCatalogTree(images[0]);
    // The events change the tree's own selection and leave the marks alone: 3 - 1 = 2, then 2 + 1
    // = 3 with the fifth image, then 0 after clearing. Adding the selected ones gives 3 again,
    // because the first three images are still marked.
    EXPECT_EQ(tree->windowTitle(), "Catalog Tree (2 selected)");
    viewer->OnAddToCatalogTree(images[4]);
    EXPECT_EQ(tree->windowTitle(), "Catalog Tree (3 selected)");
    viewer->OnClearCatalogTree(nullptr);
    EXPECT_EQ(tree->windowTitle(), "Catalog Tree (0 selected)");
    viewer->OnAddSelectedToCatalogTree(collection);
    EXPECT_EQ(tree->windowTitle(), "Catalog Tree (3 selected)");
    EXPECT_EQ(tree->PaintTimerTag(), 1);

    // A label changed in the tree: the viewer's ratings are asked for again.
    for (TImageItem* image : images) image->SetRating(4);
    // The ratings were set to 4 so that the reset to -1 can be seen on each image.
    tree->fraCatalogTree1->OnPropChanged(nullptr);
    for (TImageItem* image : images) EXPECT_EQ(image->Rating(), -1);

    // Closed, it follows no event; opened again it returns to its docked place, the same window.
    tree->CloseForm();
    EXPECT_FALSE(tree->isVisible());
    viewer->OnClearCatalogTree(nullptr);
    // The same event brought the visible tree to 0 selected; unchanged at 3, the title shows that
    // the closed window no longer listens.
    EXPECT_EQ(tree->windowTitle(), "Catalog Tree (3 selected)");
    f6->trigger();
    // Closing only hides the window. The same object is shown again, so pointers to it stay valid
    // while the switch is on.
    EXPECT_EQ(window.CatalogTree(), tree);
    EXPECT_TRUE(tree->isVisible());
    EXPECT_EQ(window.dockWidgetArea(tree->DockClient()), Qt::RightDockWidgetArea);
    EXPECT_FALSE(tree->Floating());

    // Without marked images the command does nothing.
    tree->CloseForm();
    viewer->actDeSelectAllExecute();
    // The handler is called directly, since a disabled action would never reach it; this way its
    // own check for marked images is tested.
    viewer->actCatalogSelectedExecute();
    EXPECT_FALSE(tree->isVisible());
}

TEST_F(MainWindow, TheTreeWindowOpensWhereItsDockStateWasKept)
{
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
    const QString section = TCorvitForm::SettingsSection(QStringLiteral("catTreePopup"));
    // The numbers are Qt's dock areas: 1 left, 2 right, 4 top, 8 bottom. The tree is not put at
    // the top, so 4 falls back to the right side, as do 99, which is no area, and "x", which is no
    // number. Only a stored 0 means floating.
    const struct {
        const char* Stored;  // null: nothing stored
        int Area;            // 0: floating
    } cases[] = {{nullptr, Qt::RightDockWidgetArea}, {"0", 0}, {"1", Qt::LeftDockWidgetArea},
                 {"8", Qt::BottomDockWidgetArea}, {"4", Qt::RightDockWidgetArea}, {"99", Qt::RightDockWidgetArea},
                 {"x", Qt::RightDockWidgetArea}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored ? c.Stored : "nothing stored");
        if (!c.Stored)
            DeleteFromRegistry(section, QStringLiteral("DockArea"));
        else if (QByteArray(c.Stored) == "x")
            WriteToRegistry(section, QStringLiteral("DockArea"), QStringLiteral("x"));
        else
            WriteToRegistry(section, QStringLiteral("DockArea"), QByteArray(c.Stored).toInt());
        int kept = -1;
        {
            // The block ends the window's life before DockArea is read back, as the state is kept
            // only then.
            TfrmBrisval window;
            TImageItem* image = AddPicture(window.fraBatchProcessor1->Batch()->Collection(), QStringLiteral("k.jpg"));
            image->SetMarked(true);
            window.OpenCatalogTree(nullptr);
            TdlgCatalogTree* tree = window.CatalogTree();
            ASSERT_NE(tree, nullptr);
            EXPECT_EQ(tree->Floating(), c.Area == 0);
            if (c.Area != 0) EXPECT_EQ(window.dockWidgetArea(tree->DockClient()), c.Area);
            // What is kept is the place really used, not the value found: after a stored 4 or 99
            // the setting holds 2.
            kept = c.Area;
        }
        // The window's end keeps its state.
        EXPECT_EQ(ReadStoredNumber(section, QStringLiteral("DockArea")).value_or(-1), kept);
    }
}

TEST_F(MainWindow, TheSwitchTurnedOffWhileTheTreeCountsItsLabels)
{
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
    TfrmBrisval window;
    ASSERT_NE(window.Catalog(), nullptr);
    // Enough labels to keep the counting busy for a while, so that the switch can go off in the
    // middle of it.
    for (int i = 0; i < 200; ++i) {
        TOwnedPtr<TCatalogItemProp> label(NewObject<TCatalogItemProp>(nullptr));
        label->PropName = QStringLiteral("Label %1").arg(i);
        window.Catalog()->StorePropToDatabase(label.get(), catalog_guids::Keywords, false);
    }
    window.Model()->Options()->CatalogShowCount = true;
    TImageCollection* collection = window.fraBatchProcessor1->Batch()->Collection();
    AddPicture(collection, QStringLiteral("one.jpg"))->SetMarked(true);
    // Repeated because the overlap depends on timing: in a single round the counts might be
    // finished before the switch goes off.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // The first round finds the switch on from the stored setting, the later ones find it off
        // from the round before. Triggering without looking would turn it off in the first.
        if (!window.actUseCatalog->isChecked()) window.actUseCatalog->trigger();
        ASSERT_NE(window.Catalog(), nullptr);
        collection->Items()->Items(0)->SetMarked(true);
        window.OpenCatalogTree(nullptr);
        TfraCatalogTree* tree = window.CatalogTree()->fraCatalogTree1;
        tree->ClearImages();  // browse mode: every label is counted
        tree->RefreshTree(true);
        // Compares only the beginning of the trimmed text, as more may follow the name in a node.
        // Expanding it brings the 200 labels into view.
        for (QTreeWidgetItem* n = tree->tvCatalog->FirstNode(); n; n = TParamTreeView::NextNode(n))
            if (n->text(0).simplified().startsWith(QStringLiteral("Keywords"))) {
                n->setExpanded(true);
                break;
            }
        window.actUseCatalog->trigger();  // off, the counts most likely still running
        // The tree and its frame are gone from here on, so the pointer taken above must not be
        // used any more.
        EXPECT_EQ(window.CatalogTree(), nullptr);
        EXPECT_EQ(window.Catalog(), nullptr);
    }
    EXPECT_EQ(StoredSwitch(), 0);
}

// Adds nothing of its own: it gives the pictures a separate suite name to filter by and keeps the
// set-up and tear-down of MainWindow.
class CatalogTreeScreenshots : public MainWindow {};

namespace {
// A tool window with a caption and a line of text, for the hosts' pictures.
TDockableForm* ShotTool(QWidget* Owner, const QString& Caption)
{
    // The caption is part of the object name, which keeps the tools apart from one another.
    auto* tool = NewForm<TDockableForm>(Owner, false, QStringLiteral("shot") + Caption);
    tool->setWindowTitle(Caption);
    auto* layout = new QVBoxLayout(tool);
    layout->addWidget(new QLabel(QStringLiteral("The %1 tool window").arg(Caption), tool));
    tool->resize(300, 200);
    return tool;
}
}  // namespace

TEST_F(CatalogTreeScreenshots, TheDockedTreeInBothModesAFloatingTreeAndTheHosts)
{
    if (ShotFolder().isEmpty()) GTEST_SKIP() << "BRS_SCREENSHOT_DIR is not set";
    QDir().mkpath(ShotFolder());
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
    TfrmBrisval window;
    window.Model()->Options()->CatalogShowCount = true;
    for (const char* name : {"Beach", "Dunes", "Harbour"}) {
        TOwnedPtr<TCatalogItemProp> label(NewObject<TCatalogItemProp>(nullptr));
        label->PropName = QLatin1String(name);
        window.Catalog()->StorePropToDatabase(label.get(), catalog_guids::Keywords, false);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TfraCollectionViewer* viewer = window.fraBatchProcessor1->fraCollectionViewer1;
    TImageCollection* collection = window.fraBatchProcessor1->Batch()->Collection();
    QList<TImageItem*> images;
    for (int i = 1; i <= 6; ++i) images << AddPicture(collection, QStringLiteral("shot%1.jpg").arg(i), 160, 120);
    viewer->RefreshList(false, false);
    viewer->actDeSelectAllExecute();
    images[1]->SetMarked(true);
    images[2]->SetMarked(true);
    viewer->SyncSelection();
    viewer->actCatalogSelectedExecute();
    TdlgCatalogTree* tree = window.CatalogTree();
    ASSERT_NE(tree, nullptr);
    TfraCatalogTree* frame = tree->fraCatalogTree1;
    // Brings the tree to rest before a picture. The paint timer's handler is called directly, so
    // no time is spent waiting for it; the nodes are expanded before WaitIdle, so that counts
    // asked for by expanding are waited for too; and processEvents comes last to let queued
    // updates reach the widgets.
    const auto settle = [&] {
        tree->timPaintTimerTimer();
        frame->RefreshTree(frame->RebuildPending);
        for (QTreeWidgetItem* n = frame->tvCatalog->FirstNode(); n; n = TParamTreeView::NextNode(n))
            if (n->text(0).simplified().startsWith(QStringLiteral("Keywords"))) n->setExpanded(true);
        frame->Counters()->WaitIdle();
        QCoreApplication::processEvents();
    };
    settle();
    SaveScreen(QStringLiteral("main-window-tree-assignment.png"));
    viewer->actDeSelectAllExecute();
    // With no image marked any more, the same steps now bring up the tree in browse mode.
    settle();
    SaveScreen(QStringLiteral("main-window-tree-browse.png"));
    tree->DockClient()->setFloating(true);
    // Only after floating: while docked, the main window's layout decides the geometry and would
    // override this one.
    tree->DockClient()->setGeometry(420, 120, 350, 560);
    SaveScreen(QStringLiteral("tree-floating.png"));
    tree->DockClient()->setFloating(false);

    TDockableForm* exif = ShotTool(&window, QStringLiteral("Exif"));
    TDockableForm* histogram = ShotTool(&window, QStringLiteral("Histogram"));
    for (TDockableForm* t : {exif, histogram}) t->ShowForm();
    exif->DockClient()->setGeometry(200, 150, 461, 277);
    // The drop point decides the kind of host: the middle of the target puts both tools behind
    // tabs, while the point 5 pixels from the right edge used further down joins them in one
    // window.
    exif->DockClientDropped(histogram, QPoint(exif->width() / 2, exif->height() / 2));
    SaveScreen(QStringLiteral("tab-host.png"));
    TDockableForm* left = ShotTool(&window, QStringLiteral("Left"));
    TDockableForm* right = ShotTool(&window, QStringLiteral("Right"));
    for (TDockableForm* t : {left, right}) t->ShowForm();
    left->DockClient()->setGeometry(300, 300, 606, 337);
    left->DockClientDropped(right, QPoint(left->width() - 5, left->height() / 2));
    SaveScreen(QStringLiteral("joined-host.png"));
    // Runs while the window that owns the tools still exists; it is destroyed only when the test
    // returns.
    for (TDockableForm* t : {exif, histogram, left, right}) delete t;
}

}  // namespace brs::test
