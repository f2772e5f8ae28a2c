// The program end to end on a 1366 x 768 X server, as a user meets it: started as main() starts it, the
// first start's update question answered, then a real batch built and run with the mouse and keyboard. The
// cases share one program run (a process starts the program once) and each leaves a new, empty batch.
#include "EndToEndDriver.h"

#include "editors/ReszForm.h"
#include "editors/dialogSaveSettings.h"
#include "editors/ufResize.h"
#include "effects/uEffectProcessor_batch.h"
#include "model/uWallSched_Collections.h"
#include "shell/dialogImportFolder.h"
#include "shell/ufBatchEffectSelector.h"
#include "shell/ufBatchProcessor.h"
#include "shell/ufCollectionViewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>

namespace brs::test::e2e {

namespace {

// A peer tool run to its end; the test fails when it is missing or fails.
QString RunTool(const QString& Tool, const QStringList& Arguments)
{
    const QString path = QStandardPaths::findExecutable(Tool);
    EXPECT_FALSE(path.isEmpty()) << Tool.toStdString() << " is not installed";
    if (path.isEmpty()) return QString();
    QProcess process;
    process.start(path, Arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << Tool.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << Tool.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Program = new TRunningProgram; }
    static void TearDownTestSuite()
    {
        delete Program;
        Program = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(Program && Program->Window) << "the program did not start"; }

    static TfrmBrisval* Window() { return Program->Window.get(); }
    static TfraBatchProcessor* Frame() { return Window()->fraBatchProcessor1; }
    static TfraCollectionViewer* Viewer() { return Frame()->fraCollectionViewer1; }
    static QWidget* ToolButton(QAction* Action) { return Frame()->ToolBar1->widgetForAction(Action); }

    // Double-clicks the effect's row among the available effects; Answer handles the editor it opens.
    static void ChooseEffect(const QString& Caption, TModalAnswers& Answers)
    {
        QTreeWidget* list = Frame()->fraBatchEffectSelector1->lvUnSelected;
        const QList<QTreeWidgetItem*> rows = list->findItems(Caption, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1) << Caption.toStdString();
        list->scrollToItem(rows.first());
        const QPoint at = list->visualItemRect(rows.first()).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(Answers.WaitAllAnswered()) << "not answered: " << Answers.Pending().join(", ").toStdString();
    }

    static TRunningProgram* Program;
    QTemporaryDir Scratch;
};

TRunningProgram* EndToEnd::Program = nullptr;

// Camera pictures IMG_0001.JPG ... made with ImageMagick and tagged by exiftool, written in the reverse of
// their numbering so that the folder's own order is not the names' order.
QStringList MakeCameraFolder(const QString& Folder, int Count)
{
    QDir().mkpath(Folder);
    QStringList names;
    for (int i = Count; i >= 1; --i) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        const QString file = Folder + QLatin1Char('/') + name;
        RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("640x480"),
                                            QStringLiteral("gradient:rgb(%1,96,160)-rgb(240,224,%1)").arg(i * 40),
                                            QStringLiteral("-quality"), QStringLiteral("90"), file});
        RunTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                             QStringLiteral("-Make=Velkin"), QStringLiteral("-Model=Cam 7"),
                                             QStringLiteral("-DateTimeOriginal=2021:05:06 07:08:0%1").arg(i), file});
        names.prepend(name);
    }
    return names;
}

TEST_F(EndToEnd, AFolderOfCameraPicturesIsResizedAndConvertedIntoAnOutputFolder)
{
    // The window lies inside the screen, and so does its smallest size with the frame around it.
    const QRect screen = Window()->screen()->availableGeometry();
    EXPECT_EQ(Window()->screen()->geometry().size(), QSize(1366, 768));
    const QRect outer = Window()->frameGeometry(), inner = Window()->geometry();
    EXPECT_TRUE(screen.contains(outer)) << "window " << outer.width() << " x " << outer.height() << " at " << outer.x()
                                        << ", " << outer.y();
    const QSize frame = outer.size() - inner.size();
    const QSize smallest =
        (Window()->minimumSize().isEmpty() ? Window()->minimumSizeHint() : Window()->minimumSize()) + frame;
    EXPECT_TRUE(smallest.width() <= screen.width() && smallest.height() <= screen.height())
        << "smallest " << smallest.width() << " x " << smallest.height();

    const QString camera = Scratch.filePath(QStringLiteral("camera"));
    const QString output = Scratch.filePath(QStringLiteral("output"));
    const QStringList names = MakeCameraFolder(camera, 5);
    ASSERT_FALSE(HasFailure());

    // Add Folder: the path typed into the folder field.
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Import Folder..."), [](QWidget* W) { return qobject_cast<TdlgImportFolder*>(W); },
                       [camera](QWidget* W) {
                           auto* dialog = static_cast<TdlgImportFolder*>(W);
                           TypeInto(dialog->dfFolder, camera);
                           if (dialog->cbSubFoldersAlso->isChecked()) Click(dialog->cbSubFoldersAlso);
                           Click(dialog->Button1);
                       });
        ASSERT_TRUE(WaitFor([] { return Frame()->actAddFolder->isEnabled(); })) << "Add Folder stays disabled";
        Click(ToolButton(Frame()->actAddFolder));
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    // The new sub-collection opened with a double click: the counter reads five images.
    TImageCollection* top = Frame()->Batch()->Collection();
    ASSERT_EQ(top->SubFolders()->Count(), 1);
    QAbstractItemView* view = Viewer()->ActiveView();
    const QModelIndex tile = view->model()->index(0, 0);
    const QPoint at = view->visualRect(tile).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::qWait(300);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(WaitFor([&] { return Viewer()->CurrentCollection == top->SubFolders()->Items(0); }, 5000))
        << "tile at " << at.x() << ", " << at.y() << " of " << view->metaObject()->className() << " rows "
        << view->model()->rowCount() << " open enabled "
        << Viewer()->Action(QStringLiteral("actOpenImage"))->isEnabled();
    EXPECT_EQ(Viewer()->pnlInfo->text(), QStringLiteral("5 images"));
    // The images are numbered in the order of their names.
    TImageCollection* images = Viewer()->CurrentCollection;
    QStringList listed;
    for (int i = 0; i < images->Items()->Count(); ++i) listed << QFileInfo(images->Items()->Items(i)->FileName).fileName();
    EXPECT_EQ(listed, names);

    // Resize to 320 pixels wide, kept in proportion; then converted to TIFF.
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Resize"), [](QWidget* W) { return qobject_cast<editors::TResizeForm*>(W); },
                       [](QWidget* W) {
                           auto* dialog = static_cast<editors::TResizeForm*>(W);
                           TypeInto(dialog->fraResize->dfWidth, QStringLiteral("320"));
                           Click(dialog->OKBtn);
                       });
        ChooseEffect(QStringLiteral("Resize"), answers);
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Save Settings"), [](QWidget* W) { return qobject_cast<editors::TdlgSaveSettings*>(W); },
                       [](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgSaveSettings*>(W);
                           // The format chosen with the arrow keys.
                           QComboBox* formats = dialog->cmbOutputFormat;
                           ASSERT_GE(formats->findText(QStringLiteral("TIF"), Qt::MatchContains), 0);
                           formats->setFocus(Qt::OtherFocusReason);
                           QTest::keyClick(formats, Qt::Key_Home);
                           for (int i = 0; i < formats->count() && !formats->currentText().contains(QLatin1String("TIF")); ++i)
                               QTest::keyClick(formats, Qt::Key_Down);
                           ASSERT_TRUE(formats->currentText().contains(QLatin1String("TIF"))) << formats->currentText().toStdString();
                           Click(dialog->OKBtn);
                       });
        ChooseEffect(QStringLiteral("Convert File"), answers);
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    ASSERT_EQ(Frame()->Batch()->Effects()->Count(), 2);

    // The output folder typed in; Run Batch asked for, and the end said.
    TypeInto(Frame()->dfOutputFolder, output);
    QTest::keyClick(Frame()->dfOutputFolder, Qt::Key_Tab);
    {
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("Are you sure to run this batch for all 5 images?"), mbYes);
        answers.ExpectMessage(QStringLiteral("Batch process finished ."), mbOK);  // no errors
        ASSERT_TRUE(WaitFor([] { return Frame()->actApply->isEnabled(); })) << "Run Batch stays disabled";
        Click(ToolButton(Frame()->actApply));
        ASSERT_TRUE(answers.WaitAllAnswered(120000))
            << answers.Pending().join(", ").toStdString() << "; unexpected: " << answers.Unexpected().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }

    // Five TIFF results of 320 x 240 (in the folder the run gives the sub-collection), written in the order
    // the images were numbered.
    QFileInfoList results;
    for (QDirIterator it(output, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) results << QFileInfo(it.next());
    std::sort(results.begin(), results.end(),
              [](const QFileInfo& A, const QFileInfo& B) { return A.fileName() < B.fileName(); });
    QStringList written;
    for (const QFileInfo& f : results) written << f.fileName().toLower();
    QStringList expected;
    for (const QString& n : names) expected << QFileInfo(n).completeBaseName().toLower() + QStringLiteral(".tif");
    EXPECT_EQ(written, expected);
    for (int i = 1; i < results.size(); ++i)
        EXPECT_LE(results[i - 1].lastModified(), results[i].lastModified())
            << results[i].fileName().toStdString() << " was written before " << results[i - 1].fileName().toStdString();
    for (const QFileInfo& f : results)
        EXPECT_EQ(RunTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w x %h"), f.filePath()}),
                  QStringLiteral("TIFF 320 x 240"))
            << f.fileName().toStdString();

    // A new batch, for the next case: the changed batch is not saved.
    TModalAnswers answers;
    answers.ExpectMessage(QStringLiteral("There are still unsaved changes in the current batch"), mbNo);
    Click(ToolButton(Frame()->actNewBatch));
    EXPECT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
}

}  // namespace
}  // namespace brs::test::e2e
