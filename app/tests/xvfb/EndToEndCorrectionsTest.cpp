// What a new user meets on a 1366 x 768 screen under the window manager: files an import leaves out are named,
// windows open wholly on the screen, the output folder's chooser takes a typed path, the Script Studio asks
// before an edited script goes, and a double click after a run opens the photo under the pointer.
#include "EndToEndDriver.h"

#include "foundation/gui/dialogSelectFolder.h"
#include "foundation/settings/omPublic.h"
#include "scripting/studio/ScriptStudio.h"
#include "scripting/studio/SourceMemo.h"
#include "scripting/studio/formScriptDesigner.h"
#include "scripting/uScripting.h"
#include "setup/uPublic.h"
#include "shell/classify/formClassifyManager.h"
#include "shell/ufBatchEffectSelector.h"
#include "viewer/frame/ufImageViewer.h"
#include "viewer/view/EnImgScr.h"
#include "viewer/window/formImageViewerFull.h"

#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

namespace brs::test::e2e {
namespace {

// A peer tool run to its end while the program's events go on; the test fails when it is missing or fails.
QString Peer(const QString& Tool, const QStringList& Arguments) { return RunPeerWithEvents(Tool, Arguments); }

// Gradient pictures of 320 x 240 made by ImageMagick, named by Names in Folder.
QStringList MakePictures(const QString& Folder, const QStringList& Names)
{
    return MakeGradientPictures(Folder, Names, QSize(320, 240), 20);
}

// Whether the window's frame, title bar and borders included, lies on the available area of its screen.
::testing::AssertionResult WhollyOnItsScreen(QWidget* Window)
{
    const QRect room = Window->screen()->availableGeometry();
    const QRect frame = Window->frameGeometry();
    if (room.contains(frame)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                         << frame.height() << " leaves the screen's area " << room.width() << "x"
                                         << room.height();
}

// A stored placement of a form (the values the form writes when it closes), relative to the first monitor.
void StorePlacement(const QString& Key, int Top, int Left, int Width, int Height)
{
    const QString section = TCorvitForm::SettingsSection(Key);
    WriteToRegistry(section, QStringLiteral("Monitor"), 0);
    WriteToRegistry(section, QStringLiteral("Top"), Top);
    WriteToRegistry(section, QStringLiteral("Left"), Left);
    WriteToRegistry(section, QStringLiteral("Width"), Width);
    WriteToRegistry(section, QStringLiteral("Height"), Height);
    WriteToRegistry(section, QStringLiteral("WindowState"), Variant::FromByte(0));
}

class EndToEndCorrections : public TProgramSuite {
protected:
    void SetUp() override
    {
        TProgramSuite::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1366, 768)) << "the cases are about a 1366 x 768 screen";
    }
    void TearDown() override
    {
        ClearOutputFolder(Frame());
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("There are still unsaved changes in the current batch"), mbNo);
        if (Frame()->actNewBatch->isEnabled()) Click(Frame()->ToolBar1->widgetForAction(Frame()->actNewBatch));
        QTest::qWait(300);
    }

    static TfrmBrisval* Window() { return Program->Window.get(); }
    static TfraBatchProcessor* Frame() { return Window()->fraBatchProcessor1; }
    static TfraCollectionViewer* Viewer() { return Frame()->fraCollectionViewer1; }

    // The tile of Row (after the way up) clicked and double-clicked; InWindow acts on the viewer window once it
    // shows a picture; the window is closed unsaved after.
    static void InViewerWindow(int Row, const std::function<void(TfrmImageViewerFull*)>& InWindow)
    {
        OpenTileInViewerWindow(Viewer(), Row + 2, Row + 1, InWindow);
    }

    // The file names the open collection's tiles show, in the grid's order (the way up left out).
    static QStringList TileFiles()
    {
        QStringList files;
        for (int row = 0; row < Viewer()->ListModel->rowCount(QModelIndex()); ++row)
            if (auto* image = dynamic_cast<TImageItem*>(Viewer()->ObjectAtIndex(row))) files << image->FileName;
        return files;
    }

    QTemporaryDir Scratch;
};


// Add Folder over a folder holding a file the program does not read (a ".HEIC" that is text): one message names
// it once the folder is in; the pictures are there.
TEST_F(EndToEndCorrections, AddFolderSaysOnceWhichFileItLeftOut)
{
    const QString folder = Scratch.filePath(QStringLiteral("Phone"));
    MakePictures(folder, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    const QString heic = folder + QStringLiteral("/IMG_0042.HEIC");
    {
        QFile text(heic);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("a text file, not a picture");
    }
    ASSERT_FALSE(HasFailure());
    QString said;
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Import Folder..."), [](QWidget* W) { return qobject_cast<TdlgImportFolder*>(W); },
                       [folder](QWidget* W) {
                           auto* dialog = static_cast<TdlgImportFolder*>(W);
                           TypeInto(dialog->dfFolder, folder);
                           if (dialog->cbSubFoldersAlso->isChecked()) ClickBox(dialog->cbSubFoldersAlso);
                           Click(dialog->Button1);
                       });
        ExpectMessageKept(answers, QStringLiteral("the files left out"), QStringLiteral("left out"), said);
        ASSERT_TRUE(WaitFor([] { return Frame()->actAddFolder->isEnabled(); }));
        Click(Frame()->ToolBar1->widgetForAction(Frame()->actAddFolder));
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        QTest::qWait(300);
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    EXPECT_EQ(said, QStringLiteral("These files were left out: the program does not read their format.\n\n") + heic);
    ASSERT_EQ(Frame()->Batch()->Collection()->SubFolders()->Count(), 1);
    EXPECT_EQ(Frame()->Batch()->Collection()->SubFolders()->Items(0)->Images(), 2);
}

// The output folder's Select Folder: a path typed into its field is the folder chosen.
TEST_F(EndToEndCorrections, TheOutputFoldersChooserTakesATypedPath)
{
    const QString wanted = Scratch.filePath(QStringLiteral("Results/2024"));
    ASSERT_TRUE(QDir().mkpath(wanted));
    TModalAnswers answers;
    bool fieldAboveTree = false, onScreen = false;
    answers.Expect(QStringLiteral("Select Folder"), [](QWidget* W) { return qobject_cast<TdlgSelectFolder*>(W); },
                   [&](QWidget* W) {
                       auto* dialog = static_cast<TdlgSelectFolder*>(W);
                       ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                       fieldAboveTree = dialog->dfFolder->isVisible() && dialog->dfFolder->y() < dialog->tvFolders->y();
                       TypeInto(dialog->dfFolder, wanted);
                       QTest::qWait(TCorvitForm::OnScreenCheckDelayMs);
                       onScreen = WhollyOnItsScreen(dialog);
                       Click(dialog->pbOK);
                   });
    Click(Frame()->pbSelectDir);
    ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    EXPECT_TRUE(fieldAboveTree) << "no path field above the folders";
    EXPECT_TRUE(onScreen);
    EXPECT_EQ(Frame()->dfOutputFolder->text(), QDir::cleanPath(wanted));
    // The folder goes with the case: the field is emptied again with its button.
    Click(Frame()->pbDeleteOutputFolder);
    EXPECT_TRUE(Frame()->dfOutputFolder->text().isEmpty());
}

// The viewer window, stored 1100 x 760 at 40 from the top, opens wholly on the 768-pixel screen.
TEST_F(EndToEndCorrections, TheViewerWindowOpensWhollyOnTheScreen)
{
    StorePlacement(QStringLiteral("frmImageViewerFull"), 40, 100, 1100, 760);
    const QString folder = Scratch.filePath(QStringLiteral("Tall"));
    MakePictures(folder, {QStringLiteral("one.jpg")});
    ASSERT_FALSE(HasFailure());
    AddFolderAndOpenIt(Frame(), folder);
    ASSERT_FALSE(HasFailure());
    bool placed = false;
    InViewerWindow(0, [&](TfrmImageViewerFull* window) {
        placed = WaitFor([window] { return bool(WhollyOnItsScreen(window)); }, 3000);
        EXPECT_TRUE(WhollyOnItsScreen(window));
    });
    EXPECT_TRUE(placed);
}

// The classify manager, stored with its top 20 pixels above the screen, opens with its title bar on the screen
// and the whole window on it.
TEST_F(EndToEndCorrections, TheClassifyManagerStoredAboveTheScreenOpensWhollyOnIt)
{
    StorePlacement(QStringLiteral("frmClassifyManager"), -20, 30, 1000, 720);
    const QString folder = Scratch.filePath(QStringLiteral("Classify"));
    MakePictures(folder, {QStringLiteral("c1.jpg"), QStringLiteral("c2.jpg")});
    ASSERT_FALSE(HasFailure());
    const QString saved = CatalogDir;
    CatalogDir = Scratch.filePath(QStringLiteral("catalog"));
    QDir().mkpath(CatalogDir);
    const auto back = qScopeGuard([&] {
        if (Window()->actUseCatalog->isChecked()) Window()->actUseCatalog->trigger();
        CatalogDir = saved;
    });
    Click(Frame()->ToolBar1->widgetForAction(Window()->actUseCatalog));
    ASSERT_NE(Window()->Catalog(), nullptr) << "Use Catalog made no catalogue";
    AddFolderAndOpenIt(Frame(), folder);
    ASSERT_FALSE(HasFailure());
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 3; }, 10000));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
    ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actClassifySelected"))->isEnabled(); }, 10000))
        << "Ctrl+M stays disabled";
    bool placed = false;
    QString where;
    TModalAnswers answers;
    answers.Expect(QStringLiteral("the classify manager"), [](QWidget* W) { return qobject_cast<TfrmClassifyManager*>(W); },
                   [&](QWidget* W) {
                       ASSERT_TRUE(QTest::qWaitForWindowExposed(W));
                       placed = WaitFor([W] { return bool(WhollyOnItsScreen(W)); }, 3000);
                       const QRect frame = W->frameGeometry();
                       where = QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
                       W->close();
                   });
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, Qt::Key_M, Qt::ControlModifier);
    ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    EXPECT_TRUE(placed) << "the manager's frame is at " << where.toStdString();
}

// Alt+F4 on the Script Studio with its source edited: it asks; Cancel keeps it open with the edit, Alt+F4 again
// and Yes keeps the script, which the studio shows when it opens again.
TEST_F(EndToEndCorrections, TheStudioAsksBeforeAnEditedScriptCloses)
{
    QFile::remove(script::UserStudioScriptFile());
    const QString line = QStringLiteral("// kept through Alt+F4");
    QStringList answered;
    bool stillOpen = false;
    TModalAnswers answers;
    answers.Expect(QStringLiteral("Script Studio"), [](QWidget* W) { return W->objectName() == QLatin1String("frmScriptStudio"); },
                   [&](QWidget* W) {
                       auto* studio = static_cast<script::TfrmScriptStudio*>(W);
                       QTimer::singleShot(0, studio, [&, studio] {
                           ASSERT_TRUE(QTest::qWaitForWindowActive(studio));
                           if (studio->pcDesign->currentWidget() != studio->tsSource) QTest::keyClick(studio, Qt::Key_F12);
                           script::TSourceMemo* memo = studio->mmSource;
                           memo->setFocus(Qt::OtherFocusReason);
                           QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
                           QTest::keyClick(memo, Qt::Key_Return);
                           QTest::keyClicks(memo, line);
                           // The questions are answered by the answers of the case (Cancel, then Yes).
                           PressKeys(QStringLiteral("alt+F4"));
                           EXPECT_TRUE(WaitFor([&] { return answers.Answered.size() >= 2; }, 20000)) << "Alt+F4 asked nothing";
                           QTest::qWait(300);
                           stillOpen = studio->isVisible() && memo->toPlainText().contains(line);
                           // The window manager gives the studio the keyboard again, as a click on it would.
                           Peer(QStringLiteral("xdotool"),
                                {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(studio->winId())});
                           EXPECT_TRUE(QTest::qWaitForWindowActive(studio));
                           PressKeys(QStringLiteral("alt+F4"));
                           EXPECT_TRUE(WaitFor([&] { return answers.Answered.size() >= 3; }, 20000))
                               << "Alt+F4 asked nothing the second time";
                           answered = answers.Answered.mid(1);
                           if (studio->isVisible()) studio->close();
                       });
                   });
    answers.ExpectMessage(QString::fromLatin1(script::TfrmScriptStudio::SaveChangesText), mbCancel);
    answers.ExpectMessage(QString::fromLatin1(script::TfrmScriptStudio::SaveChangesText), mbYes);
    Click(Frame()->ToolBar1->widgetForAction(Window()->actScriptStudio));
    ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
    EXPECT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 20000));
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    EXPECT_EQ(answered.size(), 2);
    EXPECT_TRUE(stillOpen) << "Cancel closed the studio or lost the edit";
    // The kept script holds the line.
    TOwnedPtr<script::TScriptItem> item(NewObject<script::TScriptItem>(nullptr));
    script::LoadStudioScript(script::UserStudioScriptFile(), *item);
    EXPECT_TRUE(item->SourceCode()->List().contains(line)) << item->SourceCode()->Text().toStdString();
}

// Right after a batch run over a folder of twelve photos, a double click on a tile opens that tile's photo, and
// Next and Previous go to the tiles beside it in the grid's order.
TEST_F(EndToEndCorrections, AfterARunADoubleClickOpensThePhotoUnderThePointerAndNextFollowsTheGrid)
{
    QStringList names;
    for (int i = 1; i <= 12; ++i) names << QStringLiteral("img%1.jpg").arg(i);
    const QString folder = Scratch.filePath(QStringLiteral("Twelve"));
    MakePictures(folder, names);
    ASSERT_FALSE(HasFailure());
    AddFolderAndOpenIt(Frame(), folder);
    ASSERT_FALSE(HasFailure());
    {
        TModalAnswers none;
        AddStepByDoubleClick(Frame(), QStringLiteral("Flip Horizontal"));
        ASSERT_FALSE(HasFailure());
        QTest::qWait(300);
        EXPECT_TRUE(none.Unexpected().isEmpty()) << none.Unexpected().join(" | ").toStdString();
    }
    {
        const QString output = Scratch.filePath(QStringLiteral("Out"));
        ASSERT_TRUE(QDir().mkpath(output));
        TypeInto(Frame()->dfOutputFolder, output);
        QTest::keyClick(Frame()->dfOutputFolder, Qt::Key_Tab);
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("Are you sure to run this batch for all 12 images?"), mbYes);
        answers.ExpectMessage(QStringLiteral("Batch process finished ."), mbOK);
        ASSERT_TRUE(WaitFor([] { return Frame()->actApply->isEnabled(); })) << "Run Batch stays disabled";
        Click(Frame()->ToolBar1->widgetForAction(Frame()->actApply));
        ASSERT_TRUE(answers.WaitAllAnswered(120000)) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    const QStringList grid = TileFiles();
    ASSERT_EQ(grid.size(), 12);
    for (const int row : {4, 9}) {
        SCOPED_TRACE(row);
        QStringList shown;
        InViewerWindow(row, [&](TfrmImageViewerFull* window) {
            TfraImageViewer* frame = window->fraImageViewer1;
            const auto current = [frame] { return frame->CurrentImage() ? QString(frame->CurrentImage()->FileName) : QString(); };
            shown << current();
            for (const char* step : {"actNextImage", "actPreviousImage", "actPreviousImage"}) {
                const QString before = current();
                QAction* action = window->findChild<QAction*>(QLatin1String(step));
                ASSERT_NE(action, nullptr) << step;
                action->trigger();
                ASSERT_TRUE(WaitFor([&] { return current() != before && !frame->timRefresh->isActive(); }, 15000)) << step;
                shown << current();
            }
        });
        EXPECT_EQ(shown, (QStringList{grid[row], grid[row + 1], grid[row], grid[row - 1]}));
    }
}

}  // namespace
}  // namespace brs::test::e2e
