// The program's start and main window: the frame library put in place, the help path, the caption, the
// user's rights, the window with its frame, model, strip and update check, closing with an unsaved batch,
// and the catalogue attached when the setting says so.
#include "BatchTestSupport.h"

#include "shell/uBrisval.h"
#include "shell/ufWebUpdate.h"

#include "catalog/kvDataModule.h"
#include "foundation/system/FileVersionUtils.h"
#include "model/uWallSched_Frames.h"
#include "model/uWallSched_Users.h"

#include <QScreen>
#include <QSplitter>
#include <QTest>

namespace brs::test {

namespace {

// An update frame that notes the checks asked of it.
class TRecordingWebUpdate : public TfraWebUpdate {
public:
    using TfraWebUpdate::TfraWebUpdate;
    void CheckForUpdates(bool Silent) override { Checks << Silent; }
    QList<bool> Checks;
};

class MainWindow : public BatchFrameTest {
protected:
    void TearDown() override
    {
        SetWebUpdateFactory({});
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
        QTemporaryDir data, installed;
        const QString user = data.filePath(QStringLiteral("Frames/frames.fmd"));
        const QString inst = installed.filePath(QStringLiteral("Frames/frames.inst"));
        if (c.User) Put(user, "user's own");
        if (c.Installed) Put(inst, "installed");
        EXPECT_EQ(InstallFrameLibrary(user, inst), !c.UserAfter.isEmpty());
        EXPECT_EQ(QFileInfo::exists(user) ? Content(user) : QByteArray(), c.UserAfter);
        if (c.Installed) EXPECT_EQ(Content(inst), "installed");  // the installation keeps its copy
        EXPECT_EQ(QDir(data.filePath(QStringLiteral("Frames"))).entryList(QDir::Files | QDir::Hidden).size(),
                  c.UserAfter.isEmpty() ? 0 : 1);  // no temporary file left
    }
}

TEST_F(MainWindow, HelpPathAndCaption)
{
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
    TRecordingWebUpdate* update = nullptr;
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "checks allowed" : "checks off");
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
        EXPECT_EQ(window.fraBatchProcessor1->Batch()->Model(), window.Model());
        EXPECT_EQ(window.fraBatchProcessor1->fraCollectionViewer1->Model(), window.Model());
        EXPECT_EQ(window.fraBatchProcessor1->CollHeightKey(), "CollHeightfrmBrisval");
        // The viewer works on its own options, with the indicators a batch does without switched off.
        TOptions* options = window.fraBatchProcessor1->fraCollectionViewer1->Options();
        EXPECT_NE(options, window.Model()->Options());
        EXPECT_FALSE(options->ThumbShowVersionInd || options->ThumbShowCatalogInd || options->ThumbShowSpeakerInd ||
                     options->ThumbShowInfoTip);
        EXPECT_TRUE(options->ThumbShowOnlineInd);
        // No catalogue by default: no versions offered.
        EXPECT_EQ(window.Catalog(), nullptr);
        EXPECT_TRUE(window.fraBatchProcessor1->cbStoreAsVersion->isHidden());
        ASSERT_EQ(window.fraWebUpdate1, update);
        EXPECT_TRUE(update->isHidden());
        window.show();
        EXPECT_EQ(update->Checks, allowed ? QList<bool>{true} : QList<bool>{});
        EXPECT_EQ(window.fraBatchProcessor1->fraCollectionViewer1->CurrentCollection,
                  window.fraBatchProcessor1->Batch()->Collection());
    }
    // Without a factory there is no update frame and no check.
    SetWebUpdateFactory({});
    TfrmBrisval window;
    EXPECT_EQ(window.fraWebUpdate1, nullptr);
    window.show();
}

TEST(MainWindowPlacement, TheFirstPlacementIsTheDesignSizeCentredInsideTheAvailableArea)
{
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
    const auto inside = [&] {
        return QStringLiteral("%1 x %2 at %3, %4 in %5 x %6")
            .arg(window.frameGeometry().width()).arg(window.frameGeometry().height())
            .arg(window.frameGeometry().x()).arg(window.frameGeometry().y()).arg(area.width()).arg(area.height())
            .toStdString() + " min " + std::to_string(window.minimumWidth()) + " x " + std::to_string(window.minimumHeight()) +
            " inner " + std::to_string(window.geometry().width()) + " x " + std::to_string(window.geometry().height());
    };
    EXPECT_TRUE(area.contains(window.frameGeometry())) << inside();
    EXPECT_LE(window.minimumSize().width(), area.width());
    EXPECT_LE(window.minimumSize().height(), area.height());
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
    DeleteFromRegistry(QStringLiteral("Batch"), key);
    const auto shown = [](TfrmBrisval& Window) {
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
        QTest::qWait(50);  // the window framed and laid out
        return Window.fraBatchProcessor1;
    };
    int made = 0;
    {
        TfrmBrisval window;
        TfraBatchProcessor* frame = shown(window);
        QSplitterHandle* handle = frame->Splitter1->handle(1);
        const int before = frame->fraCollectionViewer1->height();
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip - QPoint(0, 30));
        QTest::mouseMove(handle, grip - QPoint(0, 60));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 60));
        made = frame->fraCollectionViewer1->height();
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
        const QWidget* lower = frame->fraBatchEffectSelector1;
        EXPECT_GE(lower->height(), lower->minimumSizeHint().height());
        EXPECT_GE(frame->fraCollectionViewer1->height(), frame->fraCollectionViewer1->minimumHeight());
        EXPECT_EQ(frame->fraCollectionViewer1->height() + frame->Splitter1->handleWidth() + lower->height(),
                  frame->Splitter1->height());
    }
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
    window.fraBatchProcessor1->Batch()->Effects()->Add()->SetEffect(efNegative);
    window.fraBatchProcessor1->Batch()->SetModified(true);
    Dialogs->Press(mbCancel);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.fraBatchProcessor1->Batch()->Effects()->Count(), 1);
    Dialogs->Press(mbYes);
    Files.Cancel();  // the save dialog
    EXPECT_FALSE(window.close());
    EXPECT_EQ(window.fraBatchProcessor1->Batch()->Effects()->Count(), 1);
    Dialogs->Press(mbNo);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.fraBatchProcessor1->Batch()->Effects()->Count(), 0);
    EXPECT_EQ(Messages().count(QStringLiteral("There are still unsaved changes in the current batch. Save them now?")), 3);
}

TEST_F(MainWindow, TheCatalogueSettingAttachesACatalogue)
{
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
    {
        TfrmBrisval window;
        EXPECT_NE(window.Catalog(), nullptr);
        EXPECT_EQ(window.fraBatchProcessor1->Batch()->Catalog(), window.Catalog());
        EXPECT_EQ(window.fraBatchProcessor1->fraCollectionViewer1->Catalog(), window.Catalog());
        window.fraBatchProcessor1->Initialize();
        EXPECT_FALSE(window.fraBatchProcessor1->cbStoreAsVersion->isHidden());
    }
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 0);
}

}  // namespace brs::test
