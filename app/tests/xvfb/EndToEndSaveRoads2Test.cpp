// The image properties dialog's OK as a user reaches it, over a file that holds more than one picture: a
// folder with a 3-page TIFF added with "Add Folder", the file clicked, Alt+Enter, its title typed on the first
// page and OK. The title is written into the file, its three pages stay as they were (identify), and no
// question comes up: a rewrite of the metadata loses nothing the save-loss question asks about.
#include "EndToEndDriver.h"
#include "PropertiesDialogDriver.h"

#include "editors/metadata/dialogImageProps.h"
#include "editors/metadata/ufImageMetaInfo.h"
#include "editors/metadata/ufImageProps.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "effects/uEffectProcessor_batch.h"
#include "metadata/uMacroParser.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"
#include "shell/dialogImportFolder.h"
#include "shell/ufBatchProcessor.h"
#include "shell/ufCollectionViewer.h"
#include "testing/PeerTool.h"

#include <QCheckBox>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>

namespace brs::test::e2e {
namespace {

class EndToEndSaveRoads2 : public TProgramSuite {
protected:
    static TfraBatchProcessor* Frame() { return Program->Window->fraBatchProcessor1; }
    static TfraCollectionViewer* Viewer() { return Frame()->fraCollectionViewer1; }

    QTemporaryDir Scratch;
};

TEST_F(EndToEndSaveRoads2, OkInThePropertiesDialogOverAThreePageTiffWritesTheTitleAndKeepsThePagesWithoutAQuestion)
{
    const QString folder = Scratch.filePath(QStringLiteral("Scans"));
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/scan.tif");
    RunPeerTool(QStringLiteral("convert"), {"-size", "64x48", "xc:red", "xc:green", "xc:blue", "-depth", "8", file});
    RunPeerTool(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-XMP-dc:Title=Scan", "-IFD0:Artist=Ann", file});
    ASSERT_FALSE(HasFailure());
    const QString pages = PeerToolText(QStringLiteral("identify"), {"-format", "%# %wx%h %z\\n", file});
    ASSERT_EQ(pages.split(QLatin1Char('\n')).size(), 3) << pages.toStdString();

    // "Add Folder" with the folder typed in, then its tile opened.
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Import Folder..."), [](QWidget* W) { return qobject_cast<TdlgImportFolder*>(W); },
                       [folder](QWidget* W) {
                           auto* dialog = static_cast<TdlgImportFolder*>(W);
                           TypeInto(dialog->dfFolder, folder);
                           if (dialog->cbSubFoldersAlso->isChecked()) Click(dialog->cbSubFoldersAlso);
                           Click(dialog->Button1);
                       });
        ASSERT_TRUE(WaitFor([] { return Frame()->actAddFolder->isEnabled(); })) << "Add Folder stays disabled";
        Click(Frame()->ToolBar1->widgetForAction(Frame()->actAddFolder));
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
    }
    TImageCollection* top = Frame()->Batch()->Collection();
    ASSERT_GE(top->SubFolders()->Count(), 1);
    TImageCollection* added = top->SubFolders()->Items(top->SubFolders()->Count() - 1);
    QAbstractItemView* view = Viewer()->ActiveView();
    {
        const QPoint at = view->visualRect(view->model()->index(view->model()->rowCount() - 1, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(300);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(WaitFor([&] { return Viewer()->CurrentCollection == added; }, 5000));
    }
    // The file clicked (after the way up).
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 2; }, 5000));
    const QModelIndex tile = view->model()->index(view->model()->rowCount() - 1, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(tile).center());
    ASSERT_TRUE(WaitFor([&] { return Viewer()->FocusedImage() && QString(Viewer()->FocusedImage()->FileName) == file; }, 5000));
    ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actImageProps"))->isEnabled(); }, 5000));

    {
        TModalAnswers answers;
        ExpectTitleTyped(answers, file, QStringLiteral("Scan"), QStringLiteral(" of the harbour"));
        Program->Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Program->Window.get()));
        view->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(view, Qt::Key_Return, Qt::AltModifier);
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        // No question came up: neither the save-loss question nor an error.
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        EXPECT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
    }

    EXPECT_EQ(PeerToolText(QStringLiteral("exiftool"), {"-s3", "-XMP-dc:Title", file}), QStringLiteral("Scan of the harbour"));
    EXPECT_EQ(PeerToolText(QStringLiteral("exiftool"), {"-s3", "-IFD0:Artist", file}), QStringLiteral("Ann"));
    EXPECT_EQ(PeerToolText(QStringLiteral("identify"), {"-format", "%# %wx%h %z\\n", file}), pages) << "a page changed";
}

}  // namespace
}  // namespace brs::test::e2e
