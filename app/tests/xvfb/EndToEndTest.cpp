// The program end to end on a 1366 x 768 X server, as a user meets it: started as main() starts it (its first
// start asks nothing while no update address is set), then a real batch built and run with the mouse and
// keyboard. The cases share one program run (a process starts the program once) and each leaves a new, empty
// batch.
#include "EndToEndDriver.h"

#include "editors/ReszForm.h"
#include "editors/captions/dialogImageCaption.h"
#include "editors/captions/dialogImageCaptions.h"
#include "editors/captions/dialogImageWatermark.h"
#include "editors/captions/dialogImageWatermarks.h"
#include "editors/dialogRenameImage.h"
#include "editors/metadata/dialogImageProps.h"
#include "editors/metadata/ufImageProps.h"
#include "metadata/uXMP.h"
#include "editors/dialogSaveSettings.h"
#include "editors/steps/dialogReloading.h"
#include "editors/frames/dialogEffectSelector.h"
#include "editors/frames/dialogFrameModel.h"
#include "editors/frames/dialogFramer.h"
#include "editors/frames/dialogGradient.h"
#include "editors/frames/ufFrameDesigner.h"
#include <QDoubleSpinBox>
#include "imaging/core/EnDiGrph.h"
#include "model/uImageSave.h"
#include "model/uWallSched_IPTC.h"
#include "model/uWallSched_ImageItem.h"
#include "transforms/tests/ICSTestProfiles.h"
#include "editors/ufResize.h"
#include "effects/uEffectProcessor_batch.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_Transfer.h"
#include "model/uWallSched_Watermarks.h"
#include "shell/OpenWith.h"
#include "shell/dialogImportFolder.h"
#include "shell/formAlphaImagePreview.h"
#include "shell/ufBatchEffectSelector.h"
#include "shell/ufBatchProcessor.h"
#include "shell/ufCollectionViewer.h"
#include "shell/labels/dialogCatalogItem.h"
#include "shell/labels/dialogCatalogTree.h"
#include "foundation/gui/dialogAskOnce.h"
#include "shell/labels/ufCatalogTree.h"
#include "shell/labels/uParamTreeView.h"
#include "shell/labels/dialogFindtext.h"
#include "shell/labels/dialogSelectCatalogProp.h"
#include "shell/labels/ufCatalogImage.h"
#include "shell/labels/ufCatalogItem.h"
#include "shell/labels/ufCatalogItems.h"
#include "shell/versions/dialogImageVersions.h"
#include "shell/versions/ufImageVersions.h"
#include "catalog/kvDataModule.h"
#include "catalog/uCatalog.h"
#include "foundation/settings/omPublic.h"
#include "setup/uPublic.h"
#include "viewer/frame/ufImageViewer.h"
#include "viewer/view/formZoomWindow.h"
#include "viewer/window/formImageViewerFull.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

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

class EndToEnd : public TProgramSuite {
protected:
    void TearDown() override
    {
        // A case that stopped half-way leaves the catalogue switched on over its scratch folder, which goes
        // with the case: the next case starts without it.
        if (Window()->actUseCatalog->isChecked()) {
            TModalAnswers answers;
            ChooseOnToolBar(Frame()->ToolBar1, Window()->actUseCatalog);
            QTest::qWait(300);
        }
        // Nor does it find the collection or the output folder of a case before it.
        const bool output = !Frame()->dfOutputFolder->text().isEmpty();
        if (!output && Frame()->Batch()->Collection()->SubFolders()->Count() == 0) return;
        if (output) ClearOutputFolder(Frame());
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("There are still unsaved changes in the current batch"), mbNo);
        if (Frame()->actNewBatch->isEnabled()) Click(ToolButton(Frame()->actNewBatch));
        QTest::qWait(300);
    }

    static TfrmBrisval* Window() { return Program->Window.get(); }
    static TfraBatchProcessor* Frame() { return Window()->fraBatchProcessor1; }
    static TfraCollectionViewer* Viewer() { return Frame()->fraCollectionViewer1; }
    static QWidget* ToolButton(QAction* Action) { return Frame()->ToolBar1->widgetForAction(Action); }

    // Double-clicks the effect's row among the available effects; Answer handles the editor it opens.
    static void ChooseEffect(const QString& Caption, TModalAnswers& Answers)
    {
        AddStepByDoubleClick(Frame(), Caption);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(Answers.WaitAllAnswered()) << "not answered: " << Answers.Pending().join(", ").toStdString();
    }

    // Clicks the effect's row among the available effects and adds it with Select; Answers handles the
    // editors it opens, and nothing else may open.
    static void SelectEffect(const QString& Caption, TModalAnswers& Answers, int TimeoutMs = 60000)
    {
        QTreeWidget* list = Frame()->fraBatchEffectSelector1->lvUnSelected;
        const QList<QTreeWidgetItem*> rows = list->findItems(Caption, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1) << Caption.toStdString();
        list->scrollToItem(rows.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows.first()).center());
        Click(Frame()->fraBatchEffectSelector1->pbTo);
        ASSERT_TRUE(Answers.WaitAllAnswered(TimeoutMs)) << Answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(Answers.Unexpected().isEmpty()) << Answers.Unexpected().join(" | ").toStdString();
    }

    // Add Folder with the path typed into the folder field, then the new sub-collection opened (the driver's).
    static void AddFolderAndOpenIt(const QString& Folder, const QStringList& Damaged = {})
    {
        e2e::AddFolderAndOpenIt(Frame(), Folder, Damaged);
    }

    // The collection viewer's tile at Row (-1: the last) clicked, then double-clicked, once the viewer lists Tiles
    // tiles: the viewer window opens modally over the main window, and InWindow acts on it once it shows its
    // picture (and closes it). Returns when the window has gone.
    static void OpenTileInViewerWindow(int Tiles, int Row, const std::function<void(TfrmImageViewerFull*)>& InWindow)
    {
        e2e::OpenTileInViewerWindow(Viewer(), Tiles, Row, InWindow);
    }

    // The output folder typed in, then Run Batch; Answers holds the windows the run opens, in order.
    static void RunBatchInto(const QString& Output, TModalAnswers& Answers)
    {
        // An existing folder, as a user picks one: leaving the field with a missing folder is answered by a
        // message (whether the Tab below reaches the field first depends on the window being active yet).
        ASSERT_TRUE(QDir().mkpath(Output)) << Output.toStdString();
        TypeInto(Frame()->dfOutputFolder, Output);
        QTest::keyClick(Frame()->dfOutputFolder, Qt::Key_Tab);
        ASSERT_TRUE(WaitFor([] { return Frame()->actApply->isEnabled(); })) << "Run Batch stays disabled";
        Click(ToolButton(Frame()->actApply));
        ASSERT_TRUE(Answers.WaitAllAnswered(120000))
            << Answers.Pending().join(", ").toStdString() << "; unexpected: " << Answers.Unexpected().join(", ").toStdString();
        EXPECT_TRUE(Answers.Unexpected().isEmpty()) << Answers.Unexpected().join(" | ").toStdString();
    }

    // Run Batch over Images pictures into Output, ending without errors: the files written below Output,
    // sorted.
    static QStringList RunBatchAndListWritten(const QString& Output, int Images)
    {
        {
            TModalAnswers answers;
            answers.ExpectMessage(QStringLiteral("Are you sure to run this batch for all %1 images?").arg(Images), mbYes);
            answers.ExpectMessage(QStringLiteral("Batch process finished ."), mbOK);
            RunBatchInto(Output, answers);
        }
        QStringList written;
        for (QDirIterator it(Output, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) written << it.next();
        written.sort();
        return written;
    }

    // A new, empty batch for the next case; only a changed batch asks about saving (answered No).
    static void NewBatchChangedOrNot()
    {
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("There are still unsaved changes in the current batch"), mbNo);
        Click(ToolButton(Frame()->actNewBatch));
        QTest::qWait(500);
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }


    // A statement run by the sqlite3 shell over the catalogue file, read-only.
    static QString CatalogueSql(const QString& Sql)
    {
        return RunTool(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), DefaultCatalogFileName(), Sql});
    }

    // "Use Catalog" switched on with its tool button: the catalogue made and attached.
    static void SwitchCatalogueOn()
    {
        ASSERT_FALSE(Window()->actUseCatalog->isChecked());
        Click(ToolButton(Window()->actUseCatalog));
        ASSERT_TRUE(Window()->actUseCatalog->isChecked());
        ASSERT_NE(Window()->Catalog(), nullptr);
    }

    // The opening of the catalogue cases: Photos camera pictures made in the scratch folder's Folder, the
    // catalogue switched on in the scratch folder's CatalogueFolder (CatalogDir given back when the case ends),
    // Between run (what a case sets up before the import), then "&Add Folder" on the pictures with their
    // sub-collection opened, and a wait until the sqlite3 shell counts Rows catalogue items (Photos when -1).
    // The pictures' names, as MakeCameraFolder gives them; the case goes on only without a failure.
    QStringList OpenCataloguedCameraFolder(const QString& Folder, int Photos, const QString& CatalogueFolder,
                                           const std::function<void()>& Between = {}, int Rows = -1)
    {
        const QString pictures = Scratch.filePath(Folder);
        const QStringList names = MakeCameraFolder(pictures, Photos);
        if (HasFailure()) return names;
        Catalogue.emplace(Scratch.filePath(CatalogueFolder));
        SwitchCatalogueOn();
        if (HasFailure()) return names;
        if (Between) Between();
        if (HasFailure()) return names;
        AddFolderAndOpenIt(pictures);
        if (HasFailure()) return names;
        const QString rows = QString::number(Rows < 0 ? Photos : Rows);
        EXPECT_TRUE(WaitFor([&] { return CatalogueSql(QStringLiteral("SELECT count(*) FROM kvCatalogItem")) == rows; }, 60000))
            << "the catalogue holds " << CatalogueSql(QStringLiteral("SELECT count(*) FROM kvCatalogItem")).toStdString()
            << " items, not " << rows.toStdString();
        return names;
    }

    // A command of a tool bar chosen as a user does it: its button, or, when the bar is too narrow for it, the
    // entry of the bar's extension menu.
    static void ChooseOnToolBar(QToolBar* Bar, QAction* Action)
    {
        QWidget* button = Bar->widgetForAction(Action);
        if (button && button->isVisible()) {
            Click(button);
            return;
        }
        // The extension's menu runs its own loop: its entry is clicked from a timer.
        bool chosen = false;
        QTimer::singleShot(500, [&chosen, Action] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            chosen = true;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(Action).center());
        });
        Click(Bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")));
        ASSERT_TRUE(WaitFor([&] { return chosen; }, 5000)) << "no extension menu";
    }

    // "Use Catalog" switched off as a user does it: its tool button, or, when a docked window leaves the tool
    // bar too narrow for it, the entry of the bar's extension menu.
    static void SwitchCatalogueOff()
    {
        ChooseOnToolBar(Frame()->ToolBar1, Window()->actUseCatalog);
        EXPECT_FALSE(Window()->actUseCatalog->isChecked());
        EXPECT_EQ(Window()->Catalog(), nullptr);
    }

    // A new batch, for the next case: the changed batch is not saved.
    // A batch with no steps asks nothing: New Batch empties it for the next case.
    static void NewBatchWithoutSteps()
    {
        ASSERT_TRUE(WaitFor([] { return Frame()->actNewBatch->isEnabled(); }, 5000));
        Click(ToolButton(Frame()->actNewBatch));
        EXPECT_TRUE(WaitFor([] { return Frame()->Batch()->Collection()->SubFolders()->Count() == 0; }, 5000));
    }
    static void NewBatchUnsaved()
    {
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("There are still unsaved changes in the current batch"), mbNo);
        Click(ToolButton(Frame()->actNewBatch));
        EXPECT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
    }

    // The row of a list holding Text, chosen with the arrow keys from the top.
    static void ChooseWithArrowKeys(QComboBox* List, const QString& Text)
    {
        ASSERT_GE(List->findText(Text, Qt::MatchContains), 0) << Text.toStdString();
        List->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(List, Qt::Key_Home);
        for (int i = 0; i < List->count() && !List->currentText().contains(Text); ++i) QTest::keyClick(List, Qt::Key_Down);
        ASSERT_TRUE(List->currentText().contains(Text)) << List->currentText().toStdString();
    }

    // Double-clicks the effect's row; its editor, a TDialog, is filled by Fill and closed with OK.
    template <class TDialog> static void ChooseEffectThrough(const QString& Caption, const std::function<void(TDialog*)>& Fill)
    {
        TModalAnswers answers;
        answers.Expect(Caption, [](QWidget* W) { return qobject_cast<TDialog*>(W) != nullptr; },
                       [Fill](QWidget* W) {
                           auto* dialog = static_cast<TDialog*>(W);
                           Fill(dialog);
                           Click(dialog->OKBtn);
                       });
        ChooseEffect(Caption, answers);
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }

    // Run Batch over the four images into Output, ending with errors: the lines of the error log the run
    // shows with its end (its question to save the log answered No).
    static QStringList RunEndingWithErrors(const QString& Output)
    {
        QString log;
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("Are you sure to run this batch for all 4 images?"), mbYes);
        answers.Expect(QStringLiteral("the end with the error lines"),
                       [](QWidget* W) { return TModalAnswers::MessageText(W).startsWith(QStringLiteral("Batch process finished with errors.\n\n")); },
                       [&log](QWidget* W) {
                           log = TModalAnswers::MessageText(W).section(QLatin1Char('\n'), 2);
                           Click(MessageButton(W, mbOK));
                       });
        answers.ExpectMessage(QStringLiteral("There were errors reported."), mbNo);
        RunBatchInto(Output, answers);
        return log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir Scratch;
    std::optional<TCatalogueFolder> Catalogue;  // the case's catalogue folder, set by OpenCataloguedCameraFolder
};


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

    AddFolderAndOpenIt(camera);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Viewer()->pnlInfo->text(), QStringLiteral("5 images"));
    // The images are numbered in the order of their names.
    TImageCollection* images = Viewer()->CurrentCollection;
    QStringList listed;
    for (int i = 0; i < images->Items()->Count(); ++i) listed << QFileInfo(images->Items()->Items(i)->FileName).fileName();
    EXPECT_EQ(listed, names);

    // Resize to 320 pixels wide, kept in proportion; then converted to TIFF.
    ChooseEffectThrough<editors::TResizeForm>(QStringLiteral("Resize"), [](editors::TResizeForm* Dialog) {
        TypeInto(Dialog->fraResize->dfWidth, QStringLiteral("320"));
    });
    ChooseEffectThrough<editors::TdlgSaveSettings>(QStringLiteral("Convert File"), [](editors::TdlgSaveSettings* Dialog) {
        ChooseWithArrowKeys(Dialog->cmbOutputFormat, QStringLiteral("TIF"));
    });
    ASSERT_EQ(Frame()->Batch()->Effects()->Count(), 2);

    // The output folder typed in; Run Batch asked for, and the end said.
    {
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("Are you sure to run this batch for all 5 images?"), mbYes);
        answers.ExpectMessage(QStringLiteral("Batch process finished ."), mbOK);  // no errors
        RunBatchInto(output, answers);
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

    NewBatchUnsaved();
}


// Camera pictures as a phone or camera leaves them: stored turned (Orientation 1, 6 and 8), the position in
// EXIF and XMP, a serial number, an IPTC city in two scripts, an Adobe RGB profile; IMG_0004.JPG is cut off
// halfway. Made with ImageMagick, tagged with exiftool.
QStringList MakePortraitCameraFolder(const QString& Folder, const QString& Profile)
{
    QDir().mkpath(Folder);
    QStringList files;
    const int orientations[] = {1, 6, 8, 1};
    for (int i = 1; i <= 4; ++i) {
        const QString file = Folder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        // Left and right halves of two colours and a yellow corner: any turn or mirror shows.
        RunTool(QStringLiteral("convert"),
                {QStringLiteral("-size"), QStringLiteral("160x120"), QStringLiteral("xc:rgb(200,40,40)"), QStringLiteral("-fill"),
                 QStringLiteral("rgb(40,60,200)"), QStringLiteral("-draw"), QStringLiteral("rectangle 80,0 159,119"),
                 QStringLiteral("-fill"), QStringLiteral("rgb(250,230,40)"), QStringLiteral("-draw"),
                 QStringLiteral("rectangle 0,0 39,29"), QStringLiteral("-quality"), QStringLiteral("92"), file});
        RunTool(QStringLiteral("exiftool"),
                {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n"), QStringLiteral("-charset"),
                 QStringLiteral("iptc=UTF8"), QStringLiteral("-Make=Velkin"), QStringLiteral("-Model=Velkin7"),
                 QStringLiteral("-DateTimeOriginal=2021:05:06 07:08:0%1").arg(i),
                 QStringLiteral("-Orientation=%1").arg(orientations[i - 1]), QStringLiteral("-GPSLatitude=47.3769"),
                 QStringLiteral("-GPSLatitudeRef=N"), QStringLiteral("-GPSLongitude=8.5417"), QStringLiteral("-GPSLongitudeRef=E"),
                 QStringLiteral("-SerialNumber=CAM123"), QStringLiteral("-XMP-exif:GPSLatitude=47.3769"),
                 QStringLiteral("-XMP-exif:GPSLongitude=8.5417"), QStringLiteral("-XMP-aux:SerialNumber=CAM123"),
                 QStringLiteral("-IPTC:CodedCharacterSet=UTF8"), QStringLiteral("-IPTC:City=Zürich – 東京"),
                 QStringLiteral("-icc_profile<=") + Profile, file});
        files << file;
    }
    QFile cut(files.last());
    const qint64 half = cut.size() / 2;
    EXPECT_TRUE(cut.resize(half));
    return files;
}

QByteArray Sha256Of(const QString& File)
{
    QFile f(File);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly) && hash.addData(&f)) << File.toStdString();
    return hash.result();
}

std::map<QString, QByteArray> HashesOf(const QString& Folder)
{
    std::map<QString, QByteArray> hashes;
    for (QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        hashes[file] = Sha256Of(file);
    }
    return hashes;
}

// The mean difference (0 to 1) of a written picture and what ImageMagick makes of the source turned upright
// and mirrored.
double DifferenceFromUprightMirror(const QString& Written, const QString& Source)
{
    const QString mean = RunTool(QStringLiteral("convert"),
                                 {Written, QStringLiteral("("), Source, QStringLiteral("-auto-orient"), QStringLiteral("-flop"),
                                  QStringLiteral(")"), QStringLiteral("-compose"), QStringLiteral("difference"),
                                  QStringLiteral("-composite"), QStringLiteral("-colorspace"), QStringLiteral("gray"),
                                  QStringLiteral("-format"), QStringLiteral("%[fx:mean]"), QStringLiteral("info:")});
    bool ok = false;
    const double value = mean.toDouble(&ok);
    return ok ? value : 1.0;
}


// A folder of camera pictures flipped, captioned with their camera, watermarked, renamed after the camera and
// converted to JPEG at quality 85 without their EXIF data, into an output folder: the results are upright,
// carry no position or serial number, keep the IPTC city and the colour profile, the damaged picture is the
// only error line, and no source changes. The same list through a symbolic link to the sources' folder as the
// output folder (the images' own files under another name) refuses every image and writes over nothing.
TEST_F(EndToEnd, CameraPicturesGoUprightAndPrivateIntoAnOutputFolderAndNeverOverTheirSources)
{
    testing::TProfiles profiles;
    const QString photos = Scratch.filePath(QStringLiteral("photos"));
    const QString camera = photos + QStringLiteral("/camera");
    const QString output = Scratch.filePath(QStringLiteral("output"));
    const QStringList sources = MakePortraitCameraFolder(camera, profiles.Path("adobe.icc"));
    ASSERT_FALSE(HasFailure());
    const auto before = HashesOf(photos);

    // The picture cut off halfway is named as the import ends, and stays in the collection with its red cross.
    AddFolderAndOpenIt(camera, {sources[3]});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Viewer()->pnlInfo->text(), QStringLiteral("4 images"));

    // Flip through its row; the caption and the watermark as their editors store them; rename and convert
    // through their editors.
    {
        TModalAnswers none;
        ChooseEffect(QStringLiteral("Flip Horizontal"), none);
        EXPECT_TRUE(none.Unexpected().isEmpty()) << none.Unexpected().join(" | ").toStdString();
    }
    TEffectObjects* steps = Frame()->Batch()->Effects();
    TEffectObject* caption = steps->Add();
    caption->SetEffect(efCaption);
    caption->EffectFrameDesign()->Captions()->Add()->CaptionText()->SetText(QStringLiteral("%exif:Model"));
    TEffectObject* watermark = steps->Add();
    watermark->SetEffect(efWatermark);
    TImageWatermark* mark = watermark->EffectFrameDesign()->Watermarks()->Add();
    mark->CaptionsPosition = olLowerLeft;
    mark->Resource()->SetExtension(QStringLiteral(".png"));
    {
        QProcess png;
        png.start(QStandardPaths::findExecutable(QStringLiteral("convert")),
                  {QStringLiteral("-size"), QStringLiteral("24x12"), QStringLiteral("xc:white"), QStringLiteral("png:-")});
        ASSERT_TRUE(png.waitForFinished(60000));
        mark->Resource()->SetData(png.readAllStandardOutput());
    }
    mark->SetOpacity(128);
    Frame()->fraBatchEffectSelector1->Fill();
    ChooseEffectThrough<editors::TdlgRenameImage>(QStringLiteral("Rename File"), [](editors::TdlgRenameImage* Dialog) {
        TypeInto(Dialog->dfNewName, QStringLiteral("%exif:Model_%FileName"));
    });
    ChooseEffectThrough<editors::TdlgSaveSettings>(QStringLiteral("Convert File"), [](editors::TdlgSaveSettings* Dialog) {
        ChooseWithArrowKeys(Dialog->cmbOutputFormat, QStringLiteral("JPG"));
        ChooseWithArrowKeys(Dialog->cmbJPGSaveQuality, QStringLiteral("85%"));
        // The box just shown with the JPEG settings, unticked with the space bar.
        Dialog->cbKeepExif->setFocus(Qt::OtherFocusReason);
        if (Dialog->cbKeepExif->isChecked()) QTest::keyClick(Dialog->cbKeepExif, Qt::Key_Space);
        EXPECT_FALSE(Dialog->cbKeepExif->isChecked());
    });
    QList<TEffect> kinds;
    for (int i = 0; i < steps->Count(); ++i) kinds << steps->Items(i)->Effect();
    ASSERT_EQ(kinds, (QList<TEffect>{efFlipHorizontal, efCaption, efWatermark, efRename, efConvertFile}));
    const TSaveSettings* save = steps->Items(4)->SaveSettings();
    EXPECT_EQ(save->JPGSaveQuality, 85);
    EXPECT_FALSE(save->JPGKeepExif);

    // One line, for the damaged picture.
    const QStringList lines = RunEndingWithErrors(output);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(sources[3] + QStringLiteral(": "))) << lines[0].toStdString();

    QStringList written;
    for (QDirIterator it(output, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) written << it.next();
    written.sort();
    ASSERT_EQ(written.size(), 3) << written.join(QLatin1Char(' ')).toStdString();
    const QSize sizes[] = {{160, 120}, {120, 160}, {120, 160}};
    for (int i = 0; i < 3; ++i) {
        const QString& result = written[i];
        SCOPED_TRACE(result.toStdString());
        EXPECT_EQ(QFileInfo(result).fileName().toLower(), QStringLiteral("velkin7_") + QFileInfo(sources[i]).fileName().toLower());
        // Upright: as wide and high as the picture is seen, no turn left for a viewer to make, and the flip
        // mirrored what the user sees.
        EXPECT_EQ(RunTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h"), result}),
                  QStringLiteral("JPEG %1 %2").arg(sizes[i].width()).arg(sizes[i].height()));
        const QString orientation = RunTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"),
                                                                         QStringLiteral("-Orientation"), result});
        EXPECT_TRUE(orientation.isEmpty() || orientation == QLatin1String("1")) << orientation.toStdString();
        EXPECT_LT(DifferenceFromUprightMirror(result, sources[i]), 0.08);
        // Nothing of the position or the camera's serial number, anywhere.
        EXPECT_EQ(RunTool(QStringLiteral("exiftool"), {QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-gps*"),
                                                       QStringLiteral("-*serial*"), result}),
                  QString());
        EXPECT_EQ(RunTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-charset"), QStringLiteral("iptc=UTF8"),
                                                       QStringLiteral("-IPTC:City"), result}),
                  QStringLiteral("Zürich – 東京"));
        EXPECT_EQ(RunTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-ICC_Profile:ProfileDescription"), result}),
                  QStringLiteral("Test AdobeRGB"));
    }
    EXPECT_EQ(HashesOf(photos), before);

    // Through a link to the sources' folder: each image's target is its own file under another name.
    const QString link = Scratch.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(photos, link));
    steps->Delete(3);  // the rename, so that the targets keep the sources' names
    Frame()->fraBatchEffectSelector1->Fill();
    const QStringList refused = RunEndingWithErrors(link);
    EXPECT_EQ(refused.size(), 4) << refused.join(QLatin1Char('\n')).toStdString();
    for (const QString& source : sources)
        EXPECT_EQ(refused.filter(source + QStringLiteral(": ")).size(), 1)
            << source.toStdString() << "\n" << refused.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(HashesOf(photos), before);

    NewBatchUnsaved();
}

// The start's check names a required seam that holds nothing, and only that one; put back, none is named.
TEST_F(EndToEnd, TheStartCheckNamesEachRequiredSeamLeftEmpty)
{
    struct TCase {
        const char* Seam;
        std::function<std::function<void()>()> Empty;  // empties the seam, answers what puts it back
    };
    const TCase cases[] = {
        {"Open With list editor",
         [] { return [held = SetProgramListEditor(nullptr)] { SetProgramListEditor(held); }; }},
        {"burner drive letters",
         [] { return [held = SetDriveLetterResolver(nullptr)] { SetDriveLetterResolver(held); }; }},
        {"effect editors", [] { return [held = SetEffectEditors(nullptr)] { SetEffectEditors(held); }; }},
        {"save-loss question of the viewer's saves",
         [] { return [held = SetWindowSaveLossQuestion(nullptr)] { SetWindowSaveLossQuestion(held); }; }},
    };
    for (const TCase& c : cases) {
        const std::function<void()> restore = c.Empty();
        EXPECT_EQ(app::EmptyRequiredSeams(), QStringList{QString::fromUtf8(c.Seam)});
        restore();
        EXPECT_EQ(app::EmptyRequiredSeams(), QStringList());
    }
}

// ---- Captions and watermarks through their editors -------------------------------------------------------

// How many pixels of a region (ImageMagick geometry "WxH+X+Y") differ between two pictures by more than 3 %.
int DifferentPixels(const QString& A, const QString& B, const QString& Region)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("compare"));
    EXPECT_FALSE(tool.isEmpty()) << "ImageMagick's compare is not installed";
    QProcess compare;
    compare.start(tool, {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"), QStringLiteral("3%"),
                         A + QLatin1Char('[') + Region + QLatin1Char(']'), B + QLatin1Char('[') + Region + QLatin1Char(']'),
                         QStringLiteral("null:")});
    EXPECT_TRUE(compare.waitForFinished(60000));
    bool ok = false;
    const int count = QString::fromUtf8(compare.readAllStandardError()).trimmed().section(QLatin1Char(' '), 0, 0).toInt(&ok);
    EXPECT_TRUE(ok) << "compare " << Region.toStdString();
    return ok ? count : -1;
}

// The list dialog of type L answered by a click on its New button and, once the item dialog has closed, OK.
template <class L> void ExpectListWithNewItem(TModalAnswers& Answers, const QString& What)
{
    Answers.Expect(What, [](QWidget* W) { return qobject_cast<L*>(W) != nullptr; }, [](QWidget* W) {
        auto* dialog = static_cast<L*>(W);
        // After this answer returns, so that the item dialog is answered in its own turn.
        QTimer::singleShot(0, dialog, [dialog] {
            editors::TfraOverlayList* frame = dialog->Frame();
            Click(frame->tbItems->widgetForAction(frame->actNew));
            Click(dialog->OKBtn);
        });
    });
}

TEST_F(EndToEnd, ACaptionAndAWatermarkMadeInTheirEditorsMarkOnlyTheirCorners)
{
    const QString pictures = Scratch.filePath(QStringLiteral("pictures"));
    const QString output = Scratch.filePath(QStringLiteral("output"));
    QDir().mkpath(pictures);
    QStringList sources;
    for (int i = 1; i <= 2; ++i) {
        sources << pictures + QStringLiteral("/PIC_%1.jpg").arg(i);
        RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("640x480"),
                                            QStringLiteral("gradient:rgb(%1,70,150)-rgb(90,200,%1)").arg(60 * i),
                                            QStringLiteral("-quality"), QStringLiteral("92"), sources.last()});
    }
    const QString mark = Scratch.filePath(QStringLiteral("mark.png"));
    RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("60x40"), QStringLiteral("xc:rgb(250,40,40)"), mark});
    ASSERT_FALSE(HasFailure());
    AddFolderAndOpenIt(pictures);
    ASSERT_FALSE(HasFatalFailure());

    // "Caption Titles" added with Select: a new caption typed at the lower right.
    {
        TModalAnswers answers;
        ExpectListWithNewItem<editors::TdlgImageCaptions>(answers, QStringLiteral("Captions..."));
        answers.Expect(QStringLiteral("Image Caption"), [](QWidget* W) { return qobject_cast<editors::TdlgImageCaption*>(W); },
                       [](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgImageCaption*>(W);
                           editors::TfraCaption* f = dialog->fraCaption1;
                           TypeInto(f->mmCaptionText, QStringLiteral("%FileName "));
                           Click(f->pbAddCopyright);
                           Click(f->fraPosition->PositionButton(olLowerRight));
                           Click(dialog->OKBtn);
                       });
        SelectEffect(QStringLiteral("Caption Titles"), answers);
    }
    // "Watermarks" double-clicked: a new watermark of the generated picture at the upper left.
    {
        TModalAnswers answers;
        ExpectListWithNewItem<editors::TdlgImageWatermarks>(answers, QStringLiteral("Watermarks..."));
        answers.Expect(QStringLiteral("Image Watermark"), [](QWidget* W) { return qobject_cast<editors::TdlgImageWatermark*>(W); },
                       [](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgImageWatermark*>(W);
                           QTimer::singleShot(0, dialog, [dialog] {
                               editors::TfraWatermark* f = dialog->fraWatermark1;
                               Click(f->pbLoadWatermark);
                               Click(f->fraPosition->PositionButton(olUpperLeft));
                               Click(dialog->OKBtn);
                           });
                       });
        answers.Expect(QStringLiteral("the picture's open dialog"), [](QWidget* W) { return qobject_cast<QFileDialog*>(W); },
                       [mark](QWidget* W) { AnswerFileDialog(W, mark); });
        ChooseEffect(QStringLiteral("Watermarks"), answers);
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    ChooseEffectThrough<editors::TdlgSaveSettings>(QStringLiteral("Convert File"), [](editors::TdlgSaveSettings* Dialog) {
        ChooseWithArrowKeys(Dialog->cmbOutputFormat, QStringLiteral("PNG"));
    });
    TEffectObjects* steps = Frame()->Batch()->Effects();
    ASSERT_EQ(steps->Count(), 3);
    ASSERT_EQ(steps->Items(0)->EffectFrameDesign()->Captions()->Count(), 1);
    const TImageCaption* caption = steps->Items(0)->EffectFrameDesign()->Captions()->Items(0);
    EXPECT_EQ(caption->CaptionText()->List(), QStringList{QString::fromUtf8("%FileName \u00A9")});
    EXPECT_EQ(caption->CaptionsPosition, olLowerRight);
    ASSERT_EQ(steps->Items(1)->EffectFrameDesign()->Watermarks()->Count(), 1);
    EXPECT_EQ(steps->Items(1)->EffectFrameDesign()->Watermarks()->Items(0)->Resource()->ResourceName(), QStringLiteral("mark"));

    const QStringList written = RunBatchAndListWritten(output, 2);
    ASSERT_EQ(written.size(), 2) << written.join(QLatin1Char(' ')).toStdString();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(written[i].toStdString());
        EXPECT_EQ(QFileInfo(written[i]).completeBaseName(), QFileInfo(sources[i]).completeBaseName());
        // The watermark's box at the upper left and the caption's at the lower right changed; the rest not.
        EXPECT_GT(DifferentPixels(written[i], sources[i], QStringLiteral("200x150+0+0")), 0);
        EXPECT_GT(DifferentPixels(written[i], sources[i], QStringLiteral("200x150+440+330")), 0);
        for (const char* untouched : {"240x180+200+150", "200x150+440+0", "200x150+0+330"})
            EXPECT_EQ(DifferentPixels(written[i], sources[i], QLatin1String(untouched)), 0) << untouched;
    }
    NewBatchUnsaved();
}

// ---- The reload step through its dialog ------------------------------------------------------------------

bool IsFileDialog(QWidget* W) { return qobject_cast<QFileDialog*>(W) != nullptr; }

// "Reload Image" added with Select: "Load from file" checked, a picture chosen in the open dialog, OK; the
// step double-clicked opens with that file; with a conversion to PNG, the batch saved, opened again and run
// over two pictures: every result is the chosen file's picture.
TEST_F(EndToEnd, AReloadStepMadeInItsDialogLoadsTheChosenFileForEveryImage)
{
    const QString pictures = Scratch.filePath(QStringLiteral("pictures"));
    const QString output = Scratch.filePath(QStringLiteral("output"));
    const QString chosen = Scratch.filePath(QStringLiteral("chosen.jpg"));
    const QString batch = Scratch.filePath(QStringLiteral("reload.bat"));
    QDir().mkpath(pictures);
    for (int i = 1; i <= 2; ++i)
        RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("640x480"),
                                            QStringLiteral("gradient:rgb(%1,70,150)-rgb(90,200,%1)").arg(60 * i),
                                            pictures + QStringLiteral("/PIC_%1.jpg").arg(i)});
    RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("200x150"),
                                        QStringLiteral("gradient:rgb(250,230,40)-rgb(40,60,200)"), chosen});
    ASSERT_FALSE(HasFailure());
    AddFolderAndOpenIt(pictures);
    ASSERT_FALSE(HasFatalFailure());

    bool fastRaw = false;
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("(Re)Loading..."), [](QWidget* W) { return qobject_cast<editors::TdlgReloading*>(W); },
                       [&fastRaw](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgReloading*>(W);
                           // After this answer returns, so that the open dialog is answered in its own turn.
                           QTimer::singleShot(0, dialog, [dialog, &fastRaw] {
                               ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                               EXPECT_FALSE(dialog->cbFromFile->isChecked());
                               EXPECT_FALSE(dialog->pnlFile->isVisible());
                               QTest::mouseClick(dialog->cbFromFile, Qt::LeftButton, {},
                                                 QPoint(8, dialog->cbFromFile->height() / 2));
                               EXPECT_TRUE(dialog->pnlFile->isVisible());
                               Click(dialog->pbSelectCamera);
                               fastRaw = dialog->cbFastRAWLoading->isChecked();
                               Click(dialog->OKBtn);
                           });
                       });
        answers.Expect(QStringLiteral("the picture's open dialog"), &IsFileDialog,
                       [chosen](QWidget* W) { AnswerFileDialog(W, chosen); });
        SelectEffect(QStringLiteral("Reload Image"), answers);
    }
    ChooseEffectThrough<editors::TdlgSaveSettings>(QStringLiteral("Convert File"), [](editors::TdlgSaveSettings* Dialog) {
        ChooseWithArrowKeys(Dialog->cmbOutputFormat, QStringLiteral("PNG"));
    });
    TEffectObjects* steps = Frame()->Batch()->Effects();
    ASSERT_EQ(steps->Count(), 2);
    EXPECT_EQ(steps->Items(0)->Effect(), efLoad);
    EXPECT_EQ(steps->Items(0)->SaveSettings()->FileName(), chosen);
    EXPECT_EQ(steps->Items(0)->EffectBoolValue, fastRaw);

    // The step double-clicked: its dialog opens with the file and the box; cancelled.
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("(Re)Loading... again"), [](QWidget* W) { return qobject_cast<editors::TdlgReloading*>(W); },
                       [chosen](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgReloading*>(W);
                           EXPECT_TRUE(dialog->cbFromFile->isChecked());
                           EXPECT_TRUE(dialog->pnlFile->isVisible());
                           EXPECT_EQ(dialog->dfFileName->text(), chosen);
                           Click(dialog->CancelBtn);
                       });
        QTreeWidget* list = Frame()->fraBatchEffectSelector1->lvSelected;
        ASSERT_EQ(list->topLevelItemCount(), 2);
        const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    EXPECT_EQ(steps->Items(0)->SaveSettings()->FileName(), chosen);

    // Saved with its images, a new batch, and the saved one opened again.
    QCheckBox* withImages = Frame()->cbSaveImages;
    if (!withImages->isChecked()) QTest::mouseClick(withImages, Qt::LeftButton, {}, QPoint(8, withImages->height() / 2));
    ASSERT_TRUE(withImages->isChecked());
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("the batch's save dialog"), &IsFileDialog, [batch](QWidget* W) { AnswerFileDialog(W, batch); });
        answers.ExpectMessage(QStringLiteral("Batch file is saved as"), mbOK);
        Click(ToolButton(Frame()->actSaveBatchAs));
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    ASSERT_TRUE(QFileInfo(batch).isFile());
    Click(ToolButton(Frame()->actNewBatch));
    ASSERT_TRUE(WaitFor([] { return Frame()->Batch()->Effects()->Count() == 0; }, 5000));
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("the batch's open dialog"), &IsFileDialog, [batch](QWidget* W) { AnswerFileDialog(W, batch); });
        Click(ToolButton(Frame()->actOpenBatch));
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    EXPECT_EQ(Frame()->Batch()->Collection()->TotalImages(), 2);
    steps = Frame()->Batch()->Effects();
    ASSERT_EQ(steps->Count(), 2);
    EXPECT_EQ(steps->Items(0)->SaveSettings()->FileName(), chosen);
    EXPECT_EQ(steps->Items(0)->EffectBoolValue, fastRaw);

    const QStringList written = RunBatchAndListWritten(output, 2);
    ASSERT_EQ(written.size(), 2) << written.join(QLatin1Char(' ')).toStdString();
    for (const QString& result : written) {
        SCOPED_TRACE(result.toStdString());
        EXPECT_EQ(RunTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w x %h"), result}),
                  QStringLiteral("200 x 150"));
        EXPECT_EQ(DifferentPixels(result, chosen, QStringLiteral("200x150+0+0")), 0);
    }
    if (Frame()->Batch()->Modified())
        NewBatchUnsaved();
    else
        Click(ToolButton(Frame()->actNewBatch));
}


// ---- A frame designed in the Frames dialog -----------------------------------------------------------------

bool IsFrames(QWidget* W) { return qobject_cast<editors::TdlgFrameModel*>(W) != nullptr; }
bool IsFramer(QWidget* W) { return qobject_cast<editors::TdlgFramer*>(W) != nullptr; }

// The layer row double-clicked in the designer's list.
void OpenLayer(editors::TfraFrameDesigner* Designer, int Row)
{
    QTreeWidgetItem* item = Designer->lvFramers->topLevelItem(Row);
    ASSERT_NE(item, nullptr);
    const QPoint at = Designer->lvFramers->visualItemRect(item).center();
    QTest::mouseClick(Designer->lvFramers->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Designer->lvFramers->viewport(), Qt::LeftButton, {}, at);
}

// The next "Frame..." answered: the size typed in percent, the fill chosen, then Fill (which opens the fill's
// own dialog), OK.
using TChooser = void (*)(QComboBox* List, const QString& Text);
void ExpectLayer(TModalAnswers& Answers, const QString& What, const QString& Size, const QString& FillStyle,
                 TChooser ChooseWithArrowKeysIn, std::function<void(editors::TfraFraming*)> Fill)
{
    Answers.Expect(What, &IsFramer, [=](QWidget* W) {
        auto* dialog = static_cast<editors::TdlgFramer*>(W);
        QTimer::singleShot(0, dialog, [=] {
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            // The window manager may hand the focus back to the designer's window once more, as it processes
            // that window's last activation after this one opened: the layer's window is made active again
            // then, as a click on it would, before the keys go to its fields.
            KeepActive(dialog);
            editors::TfraFraming* f = dialog->fraFraming1;
            ChooseWithArrowKeysIn(f->cmbFrameUnit, QStringLiteral("percent"));
            TypeInto(f->seFrameSize, Size);
            QTest::keyClick(f->seFrameSize, Qt::Key_Tab);
            ChooseWithArrowKeysIn(f->cmbFillStyle, FillStyle);
            Fill(f);
            Click(dialog->OKBtn);
        });
    });
}

// "Frame" added with Select; in "Frames" a new frame in "Custom Frames" added to the image: a 5 percent layer
// filled with a gradient set through "gradient settings" with a drop shadow, and a second layer filled with
// Sepia through "effect settings"; then the batch, converted to PNG, run over two pictures: each result has
// the size the renderer gives the design and the same border.
TEST_F(EndToEnd, AFrameDesignedInTheFramesDialogFramesEveryImage)
{
    const QString pictures = Scratch.filePath(QStringLiteral("pictures"));
    const QString output = Scratch.filePath(QStringLiteral("output"));
    QDir().mkpath(pictures);
    for (int i = 1; i <= 2; ++i)
        RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("640x480"),
                                            QStringLiteral("gradient:rgb(%1,90,140)-rgb(80,190,%1)").arg(70 * i),
                                            pictures + QStringLiteral("/FR_%1.jpg").arg(i)});
    ASSERT_FALSE(HasFailure());
    AddFolderAndOpenIt(pictures);
    ASSERT_FALSE(HasFatalFailure());

    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Frames"), &IsFrames, [](QWidget* W) {
            auto* dialog = static_cast<editors::TdlgFrameModel*>(W);
            QTimer::singleShot(0, dialog, [dialog] {
                ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                editors::TfraFrameModel* f = dialog->fraFrameModel1;
                ChooseWithArrowKeys(f->cmbCategories, QStringLiteral("Custom Frames"));
                Click(f->tsCombo->findChildren<QToolButton*>().value(0));
                editors::TfraFrameDesigner* designer = f->fraFrameDesigner1;
                ASSERT_TRUE(designer->isVisible());
                QWidget* add = designer->tbDesigner->widgetForAction(designer->actAddNewFramer);
                ASSERT_TRUE(WaitFor([add] { return add->isVisible(); }, 5000)) << "the designer's tool bar is not laid out";
                ChooseWithArrowKeys(designer->cmbFramingStyle, QStringLiteral("Add frame"));
                for (int row = 0; row < 2; ++row) {
                    Click(add);
                    OpenLayer(designer, row);
                }
                Click(dialog->OKBtn);
            });
        });
        ExpectLayer(answers, QStringLiteral("Frame... (gradient)"), QStringLiteral("5"), QStringLiteral("Gradient"),
                    &ChooseWithArrowKeys, [](editors::TfraFraming* f) {
                        Click(f->pbGradient);
                        QTest::mouseClick(f->cbDropShadow, Qt::LeftButton, {}, QPoint(8, f->cbDropShadow->height() / 2));
                    });
        answers.Expect(QStringLiteral("Gradient..."), [](QWidget* W) { return qobject_cast<editors::TdlgGradient*>(W); },
                       [](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgGradient*>(W);
                           ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                           ChooseWithArrowKeys(dialog->fraGradient1->cmbDirection, QStringLiteral("Vertical"));
                           Click(dialog->OKBtn);
                       });
        ExpectLayer(answers, QStringLiteral("Frame... (effect)"), QStringLiteral("4"), QStringLiteral("Effect"),
                    &ChooseWithArrowKeys, [](editors::TfraFraming* f) { Click(f->pbEffect); });
        answers.Expect(QStringLiteral("Effect Selector..."),
                       [](QWidget* W) { return qobject_cast<editors::TdlgEffectSelector*>(W); }, [](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgEffectSelector*>(W);
                           ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                           ChooseWithArrowKeys(dialog->fraEffectSelector1->cmbEffects, QStringLiteral("Sepia"));
                           Click(dialog->OKBtn);
                       });
        SelectEffect(QStringLiteral("Frame"), answers, 120000);
    }
    TEffectObjects* steps = Frame()->Batch()->Effects();
    ASSERT_EQ(steps->Count(), 1);
    TFrameDesign* design = steps->Items(0)->EffectFrameDesign();
    ASSERT_EQ(design->Framers()->Count(), 2);
    EXPECT_EQ(design->FramingStyle, frAdditive);
    EXPECT_EQ(design->Framers()->Items(0)->FrameFillStyle, ffsGradient);
    EXPECT_EQ(design->Framers()->Items(0)->GradientDirection, gdVertical);
    EXPECT_TRUE(design->Framers()->Items(0)->DropShadow);
    EXPECT_DOUBLE_EQ(design->Framers()->Items(0)->FrameSize, 5.0);
    EXPECT_EQ(design->Framers()->Items(1)->FrameFillStyle, ffsEffect);
    EXPECT_EQ(design->Framers()->Items(1)->Effect()->Effect(), efSephia);

    ChooseEffectThrough<editors::TdlgSaveSettings>(QStringLiteral("Convert File"), [](editors::TdlgSaveSettings* Dialog) {
        ChooseWithArrowKeys(Dialog->cmbOutputFormat, QStringLiteral("PNG"));
    });
    const QStringList written = RunBatchAndListWritten(output, 2);
    ASSERT_EQ(written.size(), 2) << written.join(QLatin1Char(' ')).toStdString();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(written[i].toStdString());
        // The renderer's own result for the same picture and design, as the reference.
        const QString picture = pictures + QStringLiteral("/FR_%1.jpg").arg(i + 1);
        TOwnedPtr<TImageItem> source(NewObject<TImageItem>(nullptr));
        source->NewGraphic(picture);
        ASSERT_TRUE(TImageItem::LoadGraphic(source->Graphic(), picture, 1));
        TDibGraphic framed;
        design->Frame(source->Graphic(), &framed, nullptr, nullptr);
        const QString reference = Scratch.filePath(QStringLiteral("reference_%1.png").arg(i));
        ASSERT_TRUE(framed.ToQImage().save(reference, "PNG"));
        const int width = framed.Width(), height = framed.Height();
        EXPECT_GT(width, 640);
        EXPECT_GT(height, 480);
        EXPECT_EQ(RunTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w x %h"), written[i]}),
                  QStringLiteral("%1 x %2").arg(width).arg(height));
        for (const QString& border : {QStringLiteral("%1x12+0+0").arg(width), QStringLiteral("12x%1+0+0").arg(height),
                                      QStringLiteral("%1x12+0+%2").arg(width).arg(height - 12)})
            EXPECT_EQ(DifferentPixels(written[i], reference, border), 0) << border.toStdString();
    }
    NewBatchUnsaved();
}

}  // namespace
}  // namespace brs::test::e2e

// ---- The red-eye dialog, as the effect processor opens it ---------------------------------------------------

#include "foundation/gui/dialogAskOnce.h"
#include "model/uWallSched_IPTC.h"
#include "model/uWallSched_ImageItem.h"
#include "viewer/dialogs/dialogEffectRedEye.h"
#include "viewer/tests/RedEyeFace.h"

namespace brs::test::e2e {
namespace {

// The dialog or the notice it shows once it is up, in whichever order the window system shows them: the notice
// is answered OK; on the dialog, once the notice has gone, Act runs.
void ExpectRedEyeDialog(TModalAnswers& Answers, std::function<void(TdlgEffectRedEye*)> Act)
{
    auto noticeDone = std::make_shared<bool>(false);
    const auto either = [](QWidget* W) {
        auto* notice = qobject_cast<TdlgAskOnce*>(W);
        return qobject_cast<TdlgEffectRedEye*>(W) || (notice && notice->lblSay->text().contains(QStringLiteral("red eye")));
    };
    const auto answer = [noticeDone, Act](QWidget* W) {
        auto* dialog = qobject_cast<TdlgEffectRedEye*>(W);
        if (!dialog) {
            Click(static_cast<TdlgAskOnce*>(W)->pbOk);
            *noticeDone = true;
            return;
        }
        QTimer::singleShot(0, dialog, [dialog, noticeDone, Act] {
            ASSERT_TRUE(WaitFor([&] { return *noticeDone && QApplication::activeModalWidget() == dialog; }));
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            Act(dialog);
        });
    };
    Answers.Expect(QStringLiteral("Red-Eye Eliminator... or its notice"), either, answer);
    Answers.Expect(QStringLiteral("Red-Eye Eliminator... or its notice"), either, answer);
}

TEST_F(EndToEnd, TheRedEyeDialogRemovesAClickedAndAFramedRedEye)
{
    using testing::TRedEyeFace;
    const std::unique_ptr<TDibGraphic> face = TRedEyeFace::Make();
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    item->Graphic()->Assign(face.get());
    TDibGraphic bitmap;
    bitmap.Assign(face.get());
    TModalAnswers answers;
    ExpectRedEyeDialog(answers, [](TdlgEffectRedEye* Dialog) {
        QWidget* image = Dialog->fraEffectRedEye1->ImageScrollBox1->ImageControl();
        const double f = double(image->width()) / TRedEyeFace::Width;
        const auto shown = [f](QPoint Pixel) { return QPoint(int(Pixel.x() * f), int(Pixel.y() * f)); };
        QTest::mouseClick(image, Qt::LeftButton, {}, shown(TRedEyeFace::RightEye));
        QTest::mousePress(image, Qt::LeftButton, {}, shown({180, 170}));
        QTest::mouseMove(image, shown({230, 200}));
        QTest::mouseMove(image, shown({280, 230}));
        QTest::mouseRelease(image, Qt::LeftButton, {}, shown({280, 230}));
        Click(Dialog->Button1);
    });
    TEffectProcessor processor(nullptr, true);
    bool accepted = false;
    processor.EffectRedEye(item.get(), &bitmap, accepted);
    EXPECT_TRUE(answers.AllAnswered()) << answers.Pending().join(", ").toStdString();
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    EXPECT_TRUE(accepted);
    for (QPoint eye : {TRedEyeFace::LeftEye, TRedEyeFace::RightEye}) {
        EXPECT_GT(TRedEyeFace::PupilPixels(*face, eye).size(), 400u);
        EXPECT_LT(TRedEyeFace::PupilPixels(bitmap, eye).size(), 5u) << eye.x();
    }
    EXPECT_EQ(bitmap.GetRGB(20, 20), face->GetRGB(20, 20)) << "the ground is left alone";
}

// ---- The label editor on a catalogue of the case's own ------------------------------------------------------

// The catalogue attached while the case runs: the setting on, the catalogue folder in the case's scratch folder;
// both put back when it goes.
class TCaseCatalogue {
public:
    explicit TCaseCatalogue(const QString& Folder) : FSavedDir(CatalogDir)
    {
        CatalogDir = Folder;
        WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
        Module.reset(NewObject<TKVDM>(nullptr, false));
        Catalog.reset(NewObject<TCatalog>(nullptr, Module.get()));
    }
    ~TCaseCatalogue()
    {
        Catalog.reset();
        Module.reset();
        DeleteFromRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"));
        CatalogDir = FSavedDir;
    }
    // The rows of a query as the sqlite3 shell lists them.
    static QStringList Shell(const QString& Sql)
    {
        return RunTool(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), DefaultCatalogFileName(), Sql})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    TOwnedPtr<TKVDM> Module;
    TOwnedPtr<TCatalog> Catalog;

private:
    QString FSavedDir;
};

TEST_F(EndToEnd, ALabelMadeInTheLabelEditorLinksThePhotoAndIsFoundAgain)
{
    // The folder read names the label: "Trips".
    const QString pictures = Scratch.filePath(QStringLiteral("Trips"));
    QDir().mkpath(pictures);
    QStringList files;
    for (int i = 1; i <= 10; ++i) {
        files << pictures + QStringLiteral("/TRIP_%1.JPG").arg(i, 2, 10, QLatin1Char('0'));
        RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("160x120"),
                                            QStringLiteral("gradient:rgb(%1,96,160)-rgb(240,224,%1)").arg(i * 20),
                                            files.last()});
        RunTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                             QStringLiteral("-DateTimeOriginal=2022:07:%1 10:00:00").arg(i, 2, 10, QLatin1Char('0')),
                                             files.last()});
    }
    ASSERT_FALSE(HasFailure());
    TCaseCatalogue cat(Scratch.filePath(QStringLiteral("catalog")));
    ASSERT_TRUE(cat.Module->Connected());
    TCatalog* catalog = cat.Catalog.get();
    TOwnedPtr<TCatalogItemProp> trips(NewObject<TCatalogItemProp>(nullptr));
    trips->PropName = QStringLiteral("Trips");
    catalog->StorePropToDatabase(trips.get(), catalog_guids::Places, false);
    // What the tree's "Add Folder or Disk to Catalog" does.
    bool cancelled = false;
    catalog->ReadFolderIntoProp(pictures, trips.get(), cancelled, false, false);
    ASSERT_FALSE(cancelled);
    TOwnedPtr<TCatalogItem> photo(NewObject<TCatalogItem>(nullptr));
    for (int i : {2, 5}) {
        ASSERT_TRUE(catalog->FindFileQuick(files[i], photo.get(), false));
        photo->Rating = 3;
        ASSERT_TRUE(catalog->StoreItemToDataBase(photo.get(), false));
    }
    ASSERT_TRUE(catalog->FindFileQuick(files[0], photo.get(), false));

    TdlgCatalogItem dialog(Window());
    dialog.SetCatalog(catalog);
    dialog.Prop()->Assign(trips.get());
    dialog.SetItem(photo.get());
    dialog.SetParentGUID(catalog_guids::Places);
    dialog.SetStoreDirect(true);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    TfraCatalogItems* list = dialog.fraCatalogItem1->fraCatalogItems1;
    QTreeWidget* rows = list->lvItems;

    // New Item, its name question cancelled; then the new row renamed in place and ticked with the space bar.
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("the name question"),
                       [](QWidget* W) { return W->windowTitle() == QLatin1String("Catalog Item") && W->findChild<QLineEdit*>(); },
                       [](QWidget* W) { QTest::keyClick(W, Qt::Key_Escape); });
        Click(list->ToolBar1->widgetForAction(list->actNewProp));
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    QTreeWidgetItem* row = rows->topLevelItem(0);
    const QString guid = list->SelectedProp()->GUID();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(row).center());
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (editor = rows->viewport()->findChild<QLineEdit*>()) && editor->isVisible(); }, 5000));
    TypeInto(editor, QStringLiteral("Paris"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return row->text(0) == QLatin1String("Paris"); }, 5000));
    rows->setFocus();
    QTest::keyClick(rows, Qt::Key_Space);
    EXPECT_EQ(row->checkState(0), Qt::Checked);
    EXPECT_EQ(cat.Shell(QStringLiteral("SELECT PropName FROM kvProp WHERE GUID = '%1';").arg(guid)), QStringList{QStringLiteral("Paris")});
    EXPECT_EQ(cat.Shell(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition WHERE GUID = '%1' AND CatalogItemGUID = '%2';")
                            .arg(guid, photo->GUID())),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(cat.Shell(QStringLiteral("SELECT (SELECT count(*) FROM kvProp WHERE ParentGUID = '%1') || '|' || "
                                       "(SELECT count(DISTINCT CatalogItemGUID) FROM kvCatalogItemDefinition WHERE GUID = '%1');")
                            .arg(guid)),
              QStringList{row->text(1) + QLatin1Char('|') + row->text(2)});

    // The Images page: the ten photos with their ratings.
    QTabBar* tabs = dialog.fraCatalogItem1->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QTreeWidget* images = dialog.fraCatalogItem1->fraCatalogImage1->lvImages;
    ASSERT_TRUE(WaitFor([&] { return images->topLevelItemCount() == 10; }, 10000));
    int rated = 0;
    for (int i = 0; i < images->topLevelItemCount(); ++i) rated += images->topLevelItem(i)->text(0) == QLatin1String("3");
    EXPECT_EQ(rated, 2);
    EXPECT_EQ(dialog.fraCatalogItem1->lblImages->text(), QStringLiteral("10 Image(s)"));
    EXPECT_EQ(cat.Shell(QStringLiteral("SELECT count(DISTINCT CatalogItemGUID) FROM kvCatalogItemDefinition WHERE GUID = '%1';")
                            .arg(trips->GUID())),
              QStringList{QStringLiteral("10")});
    Click(dialog.Button1);
    EXPECT_FALSE(dialog.isVisible());

    // "par" found (Contains) and chosen with a double click.
    TdlgFindText find(Window());
    find.show();
    find.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&find));
    TypeInto(find.dfSearchText, QStringLiteral("par"));
    Click(find.Button1);
    EXPECT_EQ(find.result(), int(QDialog::Accepted));
    EXPECT_EQ(find.GetSearchStyle(), 2);
    TOwnedPtr<TCatalogItemProps> found(NewObject<TCatalogItemProps>());
    catalog->FindPropsByName(find.GetSearchText(), found.get(), QString(), find.GetSearchStyle(), false, 50);
    TdlgSelectCatalogProp select(Window());
    select.Catalog = catalog;
    select.Props = found.get();
    select.show();
    select.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&select));
    ASSERT_EQ(select.lbProps->count(), 1);
    EXPECT_EQ(select.lbProps->item(0)->text(), QStringLiteral("Places :: Trips :: Paris"));
    const QPoint at = select.lbProps->visualItemRect(select.lbProps->item(0)).center();
    QTest::mousePress(select.lbProps->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(select.lbProps->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(select.result(), int(QDialog::Accepted));
    ASSERT_NE(select.SelectedProp(), nullptr);
    EXPECT_EQ(select.SelectedProp()->GUID(), guid);
}

// ---- The large preview's magnifier ----------------------------------------------------------------------------

// F3 on a photo of the collection opens its large preview with the magnifier below it; the mouse over the
// picture's bottom-right quarter shows that quarter's colour in the magnifier.
TEST_F(EndToEnd, TheLargePreviewOfAPhotoShowsItsMagnifier)
{
    const QString folder = Scratch.filePath(QStringLiteral("Preview"));
    QDir().mkpath(folder);
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(QColor(200, 30, 30));
    for (int y = 600; y < 1200; ++y)
        for (int x = 800; x < 1600; ++x) photo.setPixel(x, y, qRgb(230, 220, 20));
    ASSERT_TRUE(photo.save(folder + QStringLiteral("/WIDE.JPG"), "JPG", 95));
    AddFolderAndOpenIt(folder);
    ASSERT_FALSE(HasFailure());
    QAbstractItemView* view = Viewer()->ActiveView();
    // The photo's tile follows the tile of the way back up.
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 1; }, 10000));
    const QModelIndex tile = view->model()->index(view->model()->rowCount() - 1, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(tile).center());
    QTest::keyClick(view, Qt::Key_F3);

    TfrmAlphaImagePreview* preview = Viewer()->Preview();
    // The preview shows once its idle-priority reader has decoded the picture.
    ASSERT_TRUE(WaitFor([&] { return preview->isVisible(); }, 15000 * SlowBuildFactor)) << "no preview";
    // The mouse reaches the preview once the window system shows it (not merely once it is told to).
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview, 5000)) << "the preview is not on the screen";
    ASSERT_NE(preview->Magnifier(), nullptr) << "no magnifier installed";
    auto* magnifier = qobject_cast<TfrmZoomWindow*>(preview->Magnifier()->Widget());
    ASSERT_NE(magnifier, nullptr);
    ASSERT_TRUE(WaitFor([&] { return magnifier->isVisible(); }, 5000));
    EXPECT_TRUE(preview->pnlZoom->isVisible());
    EXPECT_EQ(preview->pnlZoom->y(), preview->pnlImage->height()) << "below a landscape picture";
    EXPECT_EQ(magnifier->windowTitle(), QStringLiteral("100% View"));

    const QSize shown = preview->Picture().size();
    const QPoint at(shown.width() * 3 / 4, shown.height() * 3 / 4);
    // The mouse comes from elsewhere on the picture: a pointer already resting where the picture showed up
    // moves nowhere, and the magnifier then shows the picture's corner until the user moves it.
    const QPoint before(shown.width() / 4, shown.height() / 4);
    QTest::mouseMove(preview->Image1, before);
    ASSERT_TRUE(WaitFor([&] { return magnifier->CenterPoint == before; }, 5000)) << "the magnifier does not follow the mouse";
    QTest::mouseMove(preview->Image1, at);
    ASSERT_TRUE(WaitFor([&] { return magnifier->CenterPoint == at && !magnifier->Rendered().isNull(); }, 5000))
        << "magnifier at " << magnifier->CenterPoint.x() << ", " << magnifier->CenterPoint.y() << " rendered "
        << !magnifier->Rendered().isNull() << "; mouse at " << at.x() << ", " << at.y() << " of the picture, cursor "
        << preview->Image1->mapFromGlobal(QCursor::pos()).x() << ", " << preview->Image1->mapFromGlobal(QCursor::pos()).y();
    const QImage area = magnifier->Rendered();
    const QRgb middle = area.pixel(std::min(area.width(), magnifier->width()) / 2,
                                   std::min(area.height(), magnifier->height()) / 2);
    EXPECT_TRUE(qRed(middle) > 190 && qGreen(middle) > 180 && qBlue(middle) < 70) << std::hex << middle;
    EXPECT_EQ(preview->Image1->cursor().shape(), Qt::CrossCursor);

    QTest::mouseClick(preview->Image1, Qt::LeftButton, {}, at);
    EXPECT_TRUE(WaitFor([&] { return !preview->isVisible(); }, 5000));
    // A batch with no steps asks nothing: New Batch empties it for the next case.
    NewBatchWithoutSteps();
}

}  // namespace
}  // namespace brs::test::e2e

// ---- The Script Studio, from the main window's tool bar -----------------------------------------------------

#include "scripting/studio/ScriptStudio.h"
#include "scripting/studio/SourceMemo.h"
#include "scripting/studio/formScriptDesigner.h"

namespace brs::test::e2e {
namespace {

// Opens the studio with "Script Studio..." and lets Act work in it (from the studio's own loop) until Act closes it.
void InStudio(TModalAnswers& Answers, std::function<void(script::TfrmScriptStudio*)> Act)
{
    Answers.Expect(QStringLiteral("Script Studio"), [](QWidget* W) { return qobject_cast<QMainWindow*>(W) && W->objectName() == QLatin1String("frmScriptStudio"); },
                   [Act](QWidget* W) {
                       auto* studio = static_cast<script::TfrmScriptStudio*>(W);
                       QTimer::singleShot(0, studio, [studio, Act] {
                           EXPECT_TRUE(QTest::qWaitForWindowActive(studio));
                           Act(studio);
                           if (studio->isVisible()) studio->close();
                       });
                   });
}

TEST_F(EndToEnd, AScriptWrittenInTheStudioRenamesThePhotosItReadsAndIsThereNextTime)
{
    const QString photos = Scratch.filePath(QStringLiteral("studio"));
    QDir().mkpath(photos);
    for (int i = 1; i <= 3; ++i)
        RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("xc:rgb(%1,90,140)").arg(i * 60),
                                            photos + QStringLiteral("/IMG_%1.jpg").arg(i)});
    ASSERT_FALSE(HasFailure());
    const QStringList source{
        QStringLiteral("var Coll, I;"),
        QStringLiteral("procedure Initialize;"),
        QStringLiteral("begin"),
        QStringLiteral("Coll := TImageCollection.Create(nil);"),
        QStringLiteral("Coll.ReadFolder('%1', False);").arg(photos),
        QStringLiteral("for I := 0 to Coll.Items.Count - 1 do"),
        QStringLiteral("Coll.Items.Items[I].RenameFile('Renamed' + IntToStr(I + 1) + '.jpg');"),
        QStringLiteral("Coll.Free;"),
        QStringLiteral("end;"),
    };
    QWidget* command = ToolButton(Window()->actScriptStudio);
    ASSERT_NE(command, nullptr) << "the main window offers Script Studio...";

    // The script typed into the source page, run with F9; its form closed. The studio is back afterwards.
    {
        TModalAnswers answers;
        InStudio(answers, [&](script::TfrmScriptStudio* studio) {
            EXPECT_EQ(studio->windowTitle(), QStringLiteral("Script Studio - Script"));
            QTest::keyClick(studio, Qt::Key_F12);
            ASSERT_EQ(studio->pcDesign->currentWidget(), studio->tsSource);
            script::TSourceMemo* memo = studio->mmSource;
            TypeInto(memo, QString());
            for (const QString& line : source) {
                QTest::keyClicks(memo, line);
                QTest::keyClick(memo, Qt::Key_Return);
            }
            QTest::keyClick(memo, Qt::Key_F9);
            EXPECT_EQ(answers.Answered.size(), 2) << "the script's form showed";
            EXPECT_TRUE(QTest::qWaitForWindowActive(studio)) << "the studio is back after the run";
            QStringList names = QDir(photos).entryList(QDir::Files, QDir::Name);
            EXPECT_EQ(names, (QStringList{QStringLiteral("Renamed1.jpg"), QStringLiteral("Renamed2.jpg"), QStringLiteral("Renamed3.jpg")}));
        });
        // The run shows the script's form modally over the hidden studio; Escape closes it.
        answers.Expect(QStringLiteral("the script's form"),
                       [](QWidget* W) { return qobject_cast<QDialog*>(W) && W->objectName() != QLatin1String("frmScriptStudio"); },
                       [](QWidget* W) {
                           QTimer::singleShot(0, W, [W] {
                               EXPECT_TRUE(QTest::qWaitForWindowActive(W));
                               QTest::keyClick(W, Qt::Key_Escape);
                           });
                       });
        // Closed with the source changed: the studio asks, and Yes keeps the script.
        answers.ExpectMessage(QStringLiteral("The script has been changed. Do you want to save the changes?"), mbYes);
        Click(command);
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    const QString file = script::UserStudioScriptFile();
    ASSERT_TRUE(QFileInfo::exists(file));

    // Closed and opened again: the same source; closed unchanged, nothing is asked.
    {
        TModalAnswers answers;
        InStudio(answers, [&](script::TfrmScriptStudio* studio) { EXPECT_EQ(studio->mmSource->Lines(), source); });
        Click(command);
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }

    // A damaged studio file is named, renamed aside as it was, and the studio opens a fresh script.
    const QByteArray damaged("TPF0 this is not a script", 25);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(damaged);
    }
    {
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("cannot be read"), mbOK);
        InStudio(answers, [](script::TfrmScriptStudio* studio) {
            EXPECT_TRUE(studio->mmSource->toPlainText().startsWith(QStringLiteral("procedure Initialize;")));
        });
        Click(command);
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    QFile aside(file + QStringLiteral(".bad"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
}

}  // namespace
// ---- The catalogue switched on in the main window, and its tree docked beside the viewer -----------------------

namespace {

// The first node of the tree whose shown text is Text (with or without its count).
QTreeWidgetItem* TreeNode(TfraCatalogTree* Tree, const QString& Text)
{
    for (QTreeWidgetItem* n = Tree->tvCatalog->FirstNode(); n; n = TParamTreeView::NextNode(n))
        if (n->text(0).simplified() == Text || n->text(0).simplified().startsWith(Text + QStringLiteral(" ("))) return n;
    return nullptr;
}

// The parameters a node's text offers (its boxes), in order.
QStringList NodeParams(QTreeWidgetItem* Node)
{
    QTextDocument document;
    document.setHtml(TParamTreeView::NodeText(Node));
    QStringList params;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) params << it.fragment().charFormat().anchorHref();
    return params;
}

// The count a node shows; -1 while none (or the red star) is shown.
int NodeCount(QTreeWidgetItem* Node)
{
    if (!Node) return -1;
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("<b>(\\d+)</b>")).match(TParamTreeView::NodeText(Node));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace

TEST_F(EndToEnd, TheCatalogueSwitchedOnLabelsMarkedPhotosInTheDockedTreeAndCountsThem)
{
    const QString pictures = Scratch.filePath(QStringLiteral("Beach"));
    const auto shell = &CatalogueSql;
    // The switch on makes and attaches the catalogue; Add Folder: twelve pictures, twelve catalogue items once
    // the viewer has read them.
    const QStringList names = OpenCataloguedCameraFolder(QStringLiteral("Beach"), 12, QStringLiteral("catalog"), [] {
        EXPECT_TRUE(QFileInfo::exists(DefaultCatalogFileName()));
        Window()->Model()->Options()->CatalogShowCount = true;  // the tree shows its counts
    });
    ASSERT_FALSE(HasFailure());

    // Three marked with the mouse, then F6: the tree appears docked on the right.
    QAbstractItemView* view = Viewer()->ActiveView();
    auto markLastThree = [&] {
        const int rows = view->model()->rowCount();
        ASSERT_GE(rows, 12);
        for (int i = 0; i < 3; ++i) {
            const QModelIndex tile = view->model()->index(rows - 1 - i, 0);
            view->scrollTo(tile);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              view->visualRect(tile).center());
        }
        ASSERT_EQ(Viewer()->MarkedCount(), 3);
    };
    markLastThree();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actCatalogSelected"))->isEnabled(); }, 5000))
        << "F6 stays disabled";
    ActivateWindow(Window(), view);
    QTest::keyClick(view, Qt::Key_F6);
    TdlgCatalogTree* tree = Window()->CatalogTree();
    ASSERT_NE(tree, nullptr) << "F6 opened no tree";
    ASSERT_TRUE(WaitFor([&] { return tree->isVisible(); }, 5000));
    EXPECT_FALSE(tree->Floating());
    EXPECT_EQ(Window()->dockWidgetArea(tree->DockClient()), Qt::RightDockWidgetArea);
    EXPECT_EQ(tree->windowTitle(), "Catalog Tree (3 selected)");
    EXPECT_GT(tree->DockClient()->x(), Viewer()->mapTo(Window(), QPoint(0, 0)).x());
    TfraCatalogTree* frame = tree->fraCatalogTree1;
    ASSERT_TRUE(WaitFor([&] { return frame->AssignmentMode() && TreeNode(frame, QStringLiteral("Keywords")); }, 10000));

    // New Item "Beach" under Keywords, named in the label editor; its box ticked links the three.
    QTreeWidgetItem* keywords = TreeNode(frame, QStringLiteral("Keywords"));
    frame->tvCatalog->scrollToItem(keywords);
    QTest::mouseClick(frame->tvCatalog->viewport(), Qt::LeftButton, {}, frame->tvCatalog->visualItemRect(keywords).center());
    ASSERT_EQ(frame->tvCatalog->currentItem(), keywords);
    ASSERT_TRUE(WaitFor([&] {
        frame->alCatTreeUpdate();
        return !frame->timWalker->isActive() && frame->actNewProp->isEnabled();
    }, 5000)) << "New Item stays disabled";
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("the label editor"), [](QWidget* W) { return qobject_cast<TdlgCatalogItem*>(W); },
                       [](QWidget* W) {
                           auto* editor = static_cast<TdlgCatalogItem*>(W);
                           TypeInto(editor->fraCatalogItem1->dfPropName, QStringLiteral("Beach"));
                           Click(editor->Button1);
                       });
        frame->actNewProp->trigger();
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    const QString beach = shell(QStringLiteral("SELECT GUID FROM kvProp WHERE PropName = 'Beach'"));
    ASSERT_FALSE(beach.isEmpty());
    QTreeWidgetItem* beachNode = frame->FindNodeByGUID(beach);
    ASSERT_NE(beachNode, nullptr);
    const QStringList boxes = NodeParams(beachNode);
    ASSERT_FALSE(boxes.isEmpty()) << TParamTreeView::NodeText(beachNode).toStdString();
    frame->tvCatalog->OnParamClick(beachNode, boxes.first());  // the box clicked
    EXPECT_EQ(shell(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition WHERE GUID = '%1'").arg(beach)), "3");

    // Search Item "bea" goes to Beach.
    frame->tvCatalog->setCurrentItem(TreeNode(frame, QStringLiteral("Keywords")));
    ASSERT_TRUE(WaitFor([&] {
        frame->alCatTreeUpdate();
        return !frame->timWalker->isActive() && frame->actSearchTree->isEnabled();
    }, 5000)) << "Search Item stays disabled";
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Find..."), [](QWidget* W) { return qobject_cast<TdlgFindText*>(W); },
                       [](QWidget* W) {
                           auto* find = static_cast<TdlgFindText*>(W);
                           TypeInto(find->dfSearchText, QStringLiteral("bea"));
                           Click(find->Button1);
                       });
        answers.Expect(QStringLiteral("the note on the found label"), [](QWidget* W) { return qobject_cast<TdlgAskOnce*>(W); },
                       [](QWidget* W) { Click(static_cast<TdlgAskOnce*>(W)->pbOk); });
        frame->actSearchTree->trigger();
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    ASSERT_NE(frame->SelectedLabel(), nullptr);
    EXPECT_EQ(frame->SelectedLabel()->PropName, "Beach");

    // Deselect All: the tree turns to browse mode; a file dropped on Three Stars is rated there and in its XMP.
    Viewer()->Action(QStringLiteral("actDeSelectAll"))->trigger();
    ASSERT_TRUE(WaitFor([&] { return !frame->AssignmentMode() && TreeNode(frame, QStringLiteral("Ratings")); }, 10000));
    const QString rated = pictures + QLatin1Char('/') + names[6];
    QTreeWidgetItem* ratings = TreeNode(frame, QStringLiteral("Ratings"));
    ratings->setExpanded(true);
    frame->DropFiles(TreeNode(frame, QStringLiteral("Three Stars")), {rated});
    EXPECT_EQ(shell(QStringLiteral("SELECT Rating FROM kvCatalogItem WHERE FileName LIKE '%%1'").arg(names[6])), "3");
    EXPECT_EQ(RunTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-XMP-xmp:Rating"), rated}), "3");

    // The counts of browse mode, each as the catalogue file has it.
    frame->ScheduleRefresh(true);
    ASSERT_TRUE(WaitFor([&] { return !frame->timRefresh->isActive() && !tree->timPaintTimer->isActive(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return TreeNode(frame, QStringLiteral("Uncataloged")) && TreeNode(frame, QStringLiteral("Ratings")); }, 10000));
    TreeNode(frame, QStringLiteral("Ratings"))->setExpanded(true);
    TreeNode(frame, QStringLiteral("Keywords"))->setExpanded(true);
    const struct {
        const char* Node;
        QString Sql;
    } counts[] = {
        {"Beach", QStringLiteral("SELECT count(DISTINCT CatalogItemGUID) FROM kvCatalogItemDefinition WHERE GUID = '%1'").arg(beach)},
        {"Three Stars", QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE Rating = 3")},
        // The photos without a user label, whether or not they were linked to the marker.
        {"Uncataloged", QStringLiteral("SELECT count(*) FROM kvCatalogItem i WHERE NOT EXISTS (SELECT 1 FROM "
                                       "kvCatalogItemDefinition d JOIN kvProp p ON p.GUID = d.GUID WHERE "
                                       "d.CatalogItemGUID = i.GUID AND IFNULL(p.PropValue, '') <> 'A')")},
    };
    for (const auto& c : counts) {
        const QString expected = shell(c.Sql);
        EXPECT_TRUE(WaitFor([&] { return NodeCount(TreeNode(frame, QLatin1String(c.Node))) == expected.toInt(); }, 10000))
            << c.Node << ": the tree shows " << NodeCount(TreeNode(frame, QLatin1String(c.Node))) << ", the file "
            << expected.toStdString();
    }
    EXPECT_EQ(NodeCount(TreeNode(frame, QStringLiteral("Beach"))), 3);
    EXPECT_EQ(NodeCount(TreeNode(frame, QStringLiteral("Three Stars"))), 1);

    // Floated, docked back, closed and opened again with F6: it returns to its docked place.
    tree->DockClient()->setFloating(true);
    ASSERT_TRUE(WaitFor([&] { return tree->Floating() && tree->DockClient()->isVisible(); }, 5000));
    tree->DockClient()->setFloating(false);
    ASSERT_TRUE(WaitFor([&] { return !tree->Floating(); }, 5000));
    EXPECT_EQ(Window()->dockWidgetArea(tree->DockClient()), Qt::RightDockWidgetArea);
    Click(tree->DockClient()->findChild<QWidget*>(QStringLiteral("DockClose")));
    ASSERT_TRUE(WaitFor([&] { return !tree->isVisible(); }, 5000));
    markLastThree();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actCatalogSelected"))->isEnabled(); }, 5000))
        << "F6 stays disabled";
    ActivateWindow(Window(), view);
    QTest::keyClick(view, Qt::Key_F6);
    ASSERT_TRUE(WaitFor([&] { return tree->isVisible(); }, 5000));
    EXPECT_EQ(Window()->CatalogTree(), tree);
    EXPECT_FALSE(tree->Floating());
    EXPECT_EQ(Window()->dockWidgetArea(tree->DockClient()), Qt::RightDockWidgetArea);

    // The switch off: the window goes with the catalogue.
    SwitchCatalogueOff();
    EXPECT_EQ(Window()->CatalogTree(), nullptr);
    NewBatchChangedOrNot();
    EXPECT_EQ(Frame()->Batch()->Collection()->SubFolders()->Count(), 0);
}

// ---- The catalogue on: the viewer's rating menu rates two marked photos, F7 shows a photo's versions ----------

TEST_F(EndToEnd, WithTheCatalogueOnTheRatingMenuRatesMarkedPhotosAndF7ShowsTheVersionsWindow)
{
    const QString pictures = Scratch.filePath(QStringLiteral("Rated"));
    const auto shell = &CatalogueSql;
    const QStringList names = OpenCataloguedCameraFolder(QStringLiteral("Rated"), 4, QStringLiteral("catalog-rating"));
    ASSERT_FALSE(HasFailure());

    // The first two marked with the mouse; "4 stars" chosen in the rating menu.
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_GE(view->model()->rowCount(), 4);
    const int first = view->model()->rowCount() - 4;  // the photos come after the "Up (..)" entry
    for (int i = 0; i < 2; ++i) {
        const QModelIndex tile = view->model()->index(first + i, 0);
        view->scrollTo(tile);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                          view->visualRect(tile).center());
    }
    ASSERT_EQ(Viewer()->MarkedCount(), 2);
    QMenu* rating = Viewer()->pmRating;
    rating->popup(view->viewport()->mapToGlobal(view->visualRect(view->model()->index(first, 0)).center()));
    ASSERT_TRUE(WaitFor([&] { return rating->isVisible(); }, 5000)) << "the rating menu did not open";
    QAction* four = Viewer()->RatingEntry(4);
    EXPECT_EQ(four->text(), "4 stars");
    for (int r = 0; r <= 5; ++r) EXPECT_FALSE(Viewer()->RatingEntry(r)->isChecked()) << r;  // two marked
    QTest::mouseClick(rating, Qt::LeftButton, {}, rating->actionGeometry(four).center());
    for (int i = 0; i < 2; ++i) {
        const QString file = pictures + QLatin1Char('/') + names[i];
        EXPECT_TRUE(WaitFor([&] {
            return shell(QStringLiteral("SELECT Rating FROM kvCatalogItem WHERE FileName LIKE '%%1'").arg(names[i])) == QLatin1String("4");
        }, 10000)) << names[i].toStdString();
        EXPECT_EQ(RunTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-XMP-xmp:Rating"), file}), "4");
    }
    EXPECT_EQ(shell(QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE Rating = 4")), "2");

    // The third photo clicked, then F7: the versions window shows its stack.
    const QModelIndex third = view->model()->index(first + 2, 0);
    view->scrollTo(third);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(third).center());
    ActivateWindow(Window(), view);
    ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actShowVersions"))->isEnabled(); }, 5000))
        << "F7 stays disabled";
    QTest::keyClick(view, Qt::Key_F7);
    TdlgImageVersions* versions = ExistingImageVersionsWindow();
    ASSERT_NE(versions, nullptr);
    ASSERT_TRUE(WaitFor([&] { return versions->isVisible(); }, 5000)) << "F7 opened no versions window";
    EXPECT_TRUE(WaitFor([&] { return versions->windowTitle() == QStringLiteral("Versions for %1").arg(names[2]); }, 5000))
        << versions->windowTitle().toStdString();
    EXPECT_EQ(versions->Image()->FileName, pictures + QLatin1Char('/') + names[2]);
    EXPECT_EQ(versions->fraImageVersions1->VersionsCollection()->Images(), 0);
    EXPECT_EQ(versions->GetCatalog(), Window()->Catalog());
    versions->close();
    ASSERT_TRUE(WaitFor([&] { return !versions->isVisible(); }, 5000));

    // The switch off, and a new batch for the next case.
    SwitchCatalogueOff();
    NewBatchChangedOrNot();
}

}  // namespace brs::test::e2e

// ---- The viewer window, opened from the collection viewer ----------------------------------------------------

#include "viewer/frame/ufImageViewer.h"
#include "viewer/panels/uSectionPanel.h"
#include "viewer/panels/uToolPanels.h"
#include "viewer/window/formImageViewerFull.h"

namespace brs::test::e2e {
namespace {

// A double click on a photo of the collection opens it in the viewer window, modally over the main window,
// with the editing panel open at the first start; a command of the panel turns the picture, and closing asks
// about the change (Cancel keeps the window, No closes it and leaves the photo alone); then the main window
// takes the mouse again.
TEST_F(EndToEnd, ADoubleClickedPhotoOpensInTheViewerWindowWithItsPanels)
{
    const QString folder = Scratch.filePath(QStringLiteral("Viewer"));
    MakeCameraFolder(folder, 2);
    AddFolderAndOpenIt(folder);
    ASSERT_FALSE(HasFailure());
    QString file;
    QByteArray original;
    // The way back up, then the two photos.
    OpenTileInViewerWindow(3, -1, [&](TfrmImageViewerFull* window) {
        file = Viewer()->FocusedImage()->FileName;
        original = Sha256Of(file);
        EXPECT_TRUE(window->isModal());
        TfraImageViewer* frame = window->fraImageViewer1;
        EXPECT_EQ(QString(frame->CurrentImage()->FileName), file);
        const QString caption = QStringLiteral("Tamsor - Image Viewer and Editor - ") + file;
        EXPECT_TRUE(WaitFor([&] { return window->windowTitle() == caption; }, 5000))
            << window->windowTitle().toStdString();
        EXPECT_EQ(frame->isbFull->Graphic()->Width(), 640);
        // The first start: "Image Editing" open and locked, its tool bar and categories listed.
        EXPECT_TRUE(window->spnEffects->isVisible());
        EXPECT_TRUE(window->spnEffects->Locked());
        EXPECT_TRUE(window->tbMainActions->isVisible());
        EXPECT_GT(window->spnEffects->Sections()->SectionCount(), 2);
        EXPECT_TRUE(window->AdvToolPanelTab1->Panels().contains(window->spnActions));
        EXPECT_GE(frame->width(), 400) << "the picture's part of the window";

        // Rotate Image Right from its category in the panel: the picture turns.
        TSectionPanel* sections = window->spnEffects->Sections();
        int rotation = -1;
        for (int s = 0; s < sections->SectionCount(); ++s)
            if (sections->SectionCaption(s) == QStringLiteral("2. Rotation")) rotation = s;
        ASSERT_GT(rotation, 0);
        Click(EditingPanelEntry(window, QStringLiteral("Rotate Image Right")));
        ASSERT_TRUE(WaitFor([&] { return frame->isbFull->Graphic()->Width() == 480; }, 10000))
            << "not turned";
        EXPECT_TRUE(window->IsModified());

        // Closing asks about the change: Cancel keeps the window, No closes it unsaved.
        TModalAnswers question;
        question.ExpectMessage(QStringLiteral("Changes to the image have not been saved yet"), mbCancel);
        window->close();
        ASSERT_TRUE(question.WaitAllAnswered(10000)) << question.Pending().join(", ").toStdString();
        EXPECT_TRUE(window->isVisible());
        question.ExpectMessage(QStringLiteral("Changes to the image have not been saved yet"), mbNo);
        window->close();
        ASSERT_TRUE(question.WaitAllAnswered(10000)) << question.Pending().join(", ").toStdString();
        EXPECT_TRUE(question.Unexpected().isEmpty()) << question.Unexpected().join(" | ").toStdString();
    });
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(QFileInfo::exists(TfrmImageViewerFull::PanelsFile())) << "the layout is kept";
    EXPECT_EQ(Sha256Of(file), original) << "the photo is left as it was";

    // A batch with no steps asks nothing: New Batch empties it for the next case.
    NewBatchWithoutSteps();
}

}  // namespace
}  // namespace brs::test::e2e

// ---- Annotations shown by the viewer window -------------------------------------------------------------------

#include "viewer/annotations/EnAnEdit.h"
#include "viewer/tests/AnnotatedTiff.h"

namespace brs::test::e2e {
namespace {

// A TIFF carrying annotation marks, double-clicked in the collection, opens in the viewer window with its mark
// shown read-only over the picture; closing asks nothing and the file stays as it was.
TEST_F(EndToEnd, AnAnnotatedTiffOpenedInTheViewerWindowShowsItsMarksReadOnly)
{
    // A white 200 x 100 TIFF whose tag 40000 holds one green rectangle from (10, 20) to (110, 70).
    const QByteArray annotation = "(1)(2)(10)(20)(110)(70)(1)(65280)(1)(1)(4)";
    const QString folder = Scratch.filePath(QStringLiteral("Annotated"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/marked.tif");
    ASSERT_TRUE(brs::testing::WriteFile(file, brs::testing::AnnotatedTiff(200, 100, 255, annotation)));
    const QByteArray original = Sha256Of(file);
    AddFolderAndOpenIt(folder);
    ASSERT_FALSE(HasFailure());
    // The way back up, then the picture.
    OpenTileInViewerWindow(2, -1, [&](TfrmImageViewerFull* window) {
        TfraImageViewer* frame = window->fraImageViewer1;
        TImageScrollBox* box = frame->isbFull;
        EXPECT_TRUE(box->ShowAnnotations());
        EXPECT_EQ(box->AnnotationsText(), QString::fromLatin1(annotation));
        ASSERT_NE(box->DisplayAnnotationsEditor(), nullptr);
        EXPECT_TRUE(WaitFor([&] { return box->DisplayAnnotationsEditor()->MarkCount() == 1; }, 5000));
        // Read-only: nothing of the mark takes the mouse, and nothing is changed.
        box->SetZoomPercent(100);
        QCoreApplication::processEvents();
        EXPECT_EQ(box->ImageControl()->childAt(60, 45), nullptr);
        EXPECT_FALSE(window->IsModified());
        window->close();
    });
    EXPECT_EQ(Sha256Of(file), original) << "the file is left as it was";

    NewBatchWithoutSteps();
}


// ---- The image properties dialog in its batch form ---------------------------------------------------------

// "Image Meta Properties" added with Select opens "Batch Image Properties (IPTC/XMP)..." without the image's
// details; a title set there is kept in the step and written into both pictures by the run.
TEST_F(EndToEnd, AMetaPropertiesStepFromItsDialogTitlesEveryImage)
{
    const QString camera = Scratch.filePath(QStringLiteral("meta"));
    const QString output = Scratch.filePath(QStringLiteral("meta-out"));
    const QString title = QStringLiteral("Harbour – 港");
    MakeCameraFolder(camera, 2);
    ASSERT_FALSE(HasFailure());
    AddFolderAndOpenIt(camera);
    ASSERT_FALSE(HasFatalFailure());
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Batch Image Properties (IPTC/XMP)..."),
                       [](QWidget* W) { return qobject_cast<editors::TdlgImageProps*>(W) != nullptr; },
                       [title](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgImageProps*>(W);
                           EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Batch Image Properties (IPTC/XMP)..."));
                           EXPECT_FALSE(dialog->fraImageProps->pnlDetails->isVisible());
                           EXPECT_FALSE(dialog->actNext->isVisible());
                           dialog->GetXMP()->QuickSetProperty(QStringLiteral("http://purl.org/dc/elements/1.1/"),
                                                              QStringLiteral("dc:title"), title);
                           Click(dialog->OKBtn);
                       });
        SelectEffect(QStringLiteral("Image Meta Properties"), answers);
    }
    TEffectObjects* steps = Frame()->Batch()->Effects();
    ASSERT_EQ(steps->Count(), 1);
    ASSERT_NE(steps->Items(0)->Properties(), nullptr);
    EXPECT_TRUE(steps->Items(0)->Properties()->XMP()->Text().contains(title));

    const QStringList written = RunBatchAndListWritten(output, 2);
    ASSERT_EQ(written.size(), 2) << written.join(QLatin1Char(' ')).toStdString();
    for (const QString& result : written)
        EXPECT_EQ(RunTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-XMP-dc:Title"), result}),
                  title)
            << result.toStdString();
    NewBatchUnsaved();
}

}  // namespace
}  // namespace brs::test::e2e

// ---- The classify manager from the main window's viewer --------------------------------------------------------

#include "shell/classify/dialogExif.h"
#include "shell/classify/dialogHistogram.h"
#include "shell/classify/formClassifyManager.h"
#include "shell/classify/ufClassifyManager.h"
#include "shell/classify/ufExif.h"

namespace brs::test::e2e {

namespace {

// The last Count photos of the viewer's list marked with the mouse (Ctrl held after the first); their files.
QStringList MarkLastPhotos(TfraCollectionViewer* Viewer, int Count)
{
    QAbstractItemView* view = Viewer->ActiveView();
    const int rows = view->model()->rowCount();
    EXPECT_GE(rows, Count);
    for (int i = 0; i < Count && i < rows; ++i) {
        const QModelIndex tile = view->model()->index(rows - 1 - i, 0);
        view->scrollTo(tile);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                          view->visualRect(tile).center());
    }
    EXPECT_EQ(Viewer->MarkedCount(), Count);
    QStringList marked;
    TImageItems* images = Viewer->CurrentCollection->Items();
    for (int i = 0; i < images->Count(); ++i)
        if (images->Items(i)->Marked()) marked << images->Items(i)->FileName;
    return marked;
}

// A key with Ctrl in the manager's window, as a user presses it: the window active, the key to its focus.
void PressCtrlIn(TfrmClassifyManager* Manager, Qt::Key Key)
{
    Manager->activateWindow();
    EXPECT_TRUE(WaitFor([Manager] { return Manager->isActiveWindow(); }, 10000))
        << "the classify manager never became the active window";
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == Manager ? focus : Manager, Key, Qt::ControlModifier);
}

// Ctrl+M in the main window's viewer: the manager opens modally over the marked photos, InManager acts in it
// and closes it.
void RunClassifyManager(TfrmBrisval* Window, TfraCollectionViewer* Viewer,
                        const std::function<void(TfrmClassifyManager*)>& InManager)
{
    ASSERT_TRUE(WaitFor([Viewer] { return Viewer->Action(QStringLiteral("actClassifySelected"))->isEnabled(); }, 5000))
        << "Ctrl+M stays disabled";
    TModalAnswers answers;
    answers.Expect(QStringLiteral("the classify manager"),
                   [](QWidget* W) { return qobject_cast<TfrmClassifyManager*>(W) != nullptr; },
                   [&InManager](QWidget* W) { InManager(static_cast<TfrmClassifyManager*>(W)); });
    QAbstractItemView* view = Viewer->ActiveView();
    ActivateWindow(Window, view);
    QTest::keyClick(view, Qt::Key_M, Qt::ControlModifier);
    ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
}

}  // namespace

// With the catalogue on, three photos marked in the viewer and Ctrl+M: the manager shows copies of the three,
// Ctrl+E shows its Exif window with the current photo's tags and hides it again, Ctrl+H shows the histogram
// window; closing the manager leaves the viewer's collection as it was.
TEST_F(EndToEnd, CtrlMOpensTheClassifyManagerOnTheMarkedPhotosAndCtrlETogglesItsExifWindow)
{
    OpenCataloguedCameraFolder(QStringLiteral("Classify"), 6, QStringLiteral("catalog"));
    ASSERT_FALSE(HasFailure());

    const int before = Viewer()->CurrentCollection->Items()->Count();
    QStringList marked = MarkLastPhotos(Viewer(), 3);
    ASSERT_FALSE(HasFailure());

    QStringList copied;
    QString current;
    bool exifShown = false, exifListed = false, exifHidden = false, histogramShown = false;
    QRect exifPlacement;
    QString histogramCaption;
    RunClassifyManager(Window(), Viewer(), [&](TfrmClassifyManager* Manager) {
        TfraClassifyManager* frame = Manager->fraClassifyManager1;
        TImageItems* shown = frame->Collection()->Items();
        for (int i = 0; i < shown->Count(); ++i) copied << shown->Items(i)->FileName;
        if (frame->CurrentImage()) current = frame->CurrentImage()->FileName;
        QDockWidget* exif = frame->dlgExif->DockClient();
        PressCtrlIn(Manager, Qt::Key_E);
        exifShown = WaitFor([&] { return exif->isVisible(); }, 10000);
        // Its first opening (nothing stored yet): the window's own size, centred on the screen.
        QTest::qWait(300);
        exifPlacement = exif->frameGeometry();
        exifListed = WaitFor([&] { return frame->dlgExif->fraExif1->lvExif->topLevelItemCount() > 0; }, 10000);
        PressCtrlIn(Manager, Qt::Key_E);
        exifHidden = WaitFor([&] { return !exif->isVisible(); }, 10000);
        // Ctrl+H: the histogram window charts the current photo.
        QDockWidget* histogram = frame->dlgHistogram->DockClient();
        PressCtrlIn(Manager, Qt::Key_H);
        TdlgHistogram* chart = frame->dlgHistogram;
        const auto charted = [chart] {
            return !chart->timRefresh->isActive() && chart->windowTitle() != QLatin1String("Histogram (none)");
        };
        histogramShown = WaitFor([&] { return histogram->isVisible(); }, 10000) && WaitFor(charted, 10000);
        histogramCaption = frame->dlgHistogram->windowTitle();
        PressCtrlIn(Manager, Qt::Key_H);
        WaitFor([&] { return !histogram->isVisible(); }, 10000);
        Manager->close();
    });
    ASSERT_FALSE(HasFatalFailure());
    std::sort(copied.begin(), copied.end());
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(copied, marked);
    EXPECT_TRUE(marked.contains(current)) << current.toStdString();
    EXPECT_TRUE(exifShown) << "Ctrl+E showed no Exif window";
    {
        const QRect screen = Window()->screen()->availableGeometry();
        const QPoint off = exifPlacement.center() - screen.center();
        EXPECT_TRUE(exifPlacement.width() >= 360 && exifPlacement.height() >= 520 && exifPlacement.width() <= 380 &&
                    exifPlacement.height() <= 560 && std::abs(off.x()) <= 20 && std::abs(off.y()) <= 30)
            << "the Exif window first opens at " << exifPlacement.x() << ", " << exifPlacement.y() << " "
            << exifPlacement.width() << " x " << exifPlacement.height() << " (frame), not 360 x 520 centred on the "
            << screen.width() << " x " << screen.height() << " screen";
    }
    EXPECT_TRUE(exifListed) << "the Exif window listed no tags";
    EXPECT_TRUE(exifHidden) << "Ctrl+E again left the Exif window open";
    EXPECT_TRUE(histogramShown) << "Ctrl+H: " << histogramCaption.toStdString();
    EXPECT_TRUE(histogramCaption == QLatin1String("Histogram") ||
                histogramCaption == QLatin1String("Histogram (indicative)"))
        << histogramCaption.toStdString();
    EXPECT_EQ(Viewer()->CurrentCollection->Items()->Count(), before);

    // The switch off, and a new, empty batch for the next case.
    SwitchCatalogueOff();
    NewBatchChangedOrNot();
    EXPECT_EQ(Frame()->Batch()->Collection()->SubFolders()->Count(), 0);
}

}  // namespace brs::test::e2e

// ---- The catalogue's rating, XMP, version detection, purposes and cascade over twelve photos -------------------

#include "foundation/gui/dialogSelectFolder.h"
#include "shell/versions/dialogVersionDetection.h"
#include "shell/versions/ufVersionDetection.h"
#include "shell/versions/ufVersionPlaceHolder.h"
#include "shell/versions/ufVersionPlaceHolders.h"

namespace brs::test::e2e {
namespace {

// Twelve camera photos and two edits in "edits" below them, with the catalogue on: two rated "4 stars" with
// the rating menu, one whose dc:subject exiftool set to "Beach" read in from its XMP, IMG_0003 and IMG_0007
// given to the version detection wizard (Ctrl+Alt+V, "Match File Names" only, Start on "edits", Store All),
// F7 on IMG_0003 showing its stack, its web edit dropped on "web display", and Cascade Meta from IMG_0003:
// the wizard's Result column, the stack and the label links as the sqlite3 shell counts them, the files as
// exiftool reads them.
TEST_F(EndToEnd, TwelvePhotosAreRatedLabelledFromXmpAndTakeTheirEditsAsVersionsWithPurposeAndMetadata)
{
    const QString pictures = Scratch.filePath(QStringLiteral("Trip"));
    const QString edits = pictures + QStringLiteral("/edits");
    const QString web = edits + QStringLiteral("/IMG_0003_web.jpg");
    const QString print = edits + QStringLiteral("/IMG_0007_print.jpg");
    const auto shell = &CatalogueSql;
    const auto exif = [](const QString& Tag, const QString& File) {
        return RunTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), Tag, File});
    };
    const auto photo = [&](const QString& Name) { return pictures + QLatin1Char('/') + Name; };
    // The versions stored for a main photo, as the shell counts them.
    const auto versionsOf = [&](const QString& Name) {
        return shell(QStringLiteral("SELECT count(*) FROM kvImageVersion v JOIN kvCatalogItem i ON i.GUID = v.MainImageGUID "
                                    "WHERE i.FileName LIKE '%/%1'")
                         .arg(Name));
    };

    // The twelve, without the two edits below them: the import leaves the sub-folders out.
    OpenCataloguedCameraFolder(QStringLiteral("Trip"), 12, QStringLiteral("catalog-versions"), [&] {
        ASSERT_TRUE(QDir().mkpath(edits));
        for (const QString& edit : {web, print})
            RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("320x240"), QStringLiteral("xc:rgb(200,120,40)"),
                                                QStringLiteral("-quality"), QStringLiteral("90"), edit});
    });
    ASSERT_FALSE(HasFailure());

    QAbstractItemView* view = Viewer()->ActiveView();
    const auto tileOf = [view](const QString& Name) {
        QAbstractItemModel* model = view->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, 0);
            auto* object = reinterpret_cast<TPersistent*>(index.data(TCollectionListModel::ObjectRole).value<quintptr>());
            if (auto* image = dynamic_cast<TImageItem*>(object); image && QFileInfo(image->FileName).fileName() == Name) return index;
        }
        return QModelIndex();
    };
    // The photos marked with the mouse, none before: the first clicked, the others added with Ctrl.
    const auto mark = [&](const QStringList& Names) {
        Viewer()->Action(QStringLiteral("actDeSelectAll"))->trigger();
        for (int i = 0; i < Names.size(); ++i) {
            const QModelIndex tile = tileOf(Names[i]);
            ASSERT_TRUE(tile.isValid()) << Names[i].toStdString();
            view->scrollTo(tile);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              view->visualRect(tile).center());
        }
        ASSERT_EQ(Viewer()->MarkedCount(), Names.size());
    };
    const auto focusViewer = [&] { ActivateWindow(Window(), view); };

    // Two photos rated "4 stars" with the rating menu: their rows and their XMP.
    const QStringList rated{QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0003.JPG")};
    mark(rated);
    ASSERT_FALSE(HasFailure());
    QMenu* rating = Viewer()->pmRating;
    rating->popup(view->viewport()->mapToGlobal(view->visualRect(tileOf(rated[1])).center()));
    ASSERT_TRUE(WaitFor([&] { return rating->isVisible(); }, 5000)) << "the rating menu did not open";
    QTest::mouseClick(rating, Qt::LeftButton, {}, rating->actionGeometry(Viewer()->RatingEntry(4)).center());
    for (const QString& name : rated) {
        EXPECT_TRUE(WaitFor([&] {
            return shell(QStringLiteral("SELECT Rating FROM kvCatalogItem WHERE FileName LIKE '%/%1'").arg(name)) == QLatin1String("4");
        }, 10000)) << name.toStdString();
        EXPECT_EQ(exif(QStringLiteral("-XMP-xmp:Rating"), photo(name)), "4") << name.toStdString();
    }
    EXPECT_EQ(shell(QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE Rating = 4")), "2");

    // "Beach" set by exiftool in one photo's dc:subject, read in with Read XMP: the label and its one link.
    const QString beachPhoto = QStringLiteral("IMG_0005.JPG");
    RunTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                         QStringLiteral("-XMP-dc:Subject=Beach"), photo(beachPhoto)});
    mark({beachPhoto});
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actCatReadSelectedFromXMP"))->isEnabled(); }, 5000))
        << "Read XMP stays disabled";
    {
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("Are you sure you want to read the catalog info from XMP for the selected 1 images?"), mbYes);
        Viewer()->Action(QStringLiteral("actCatReadSelectedFromXMP"))->trigger();
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    const QString beach = shell(QStringLiteral("SELECT GUID FROM kvProp WHERE PropName = 'Beach'"));
    ASSERT_FALSE(beach.isEmpty()) << "no label Beach";
    EXPECT_EQ(shell(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition d JOIN kvCatalogItem i ON i.GUID = d.CatalogItemGUID "
                                   "WHERE d.GUID = '%1' AND i.FileName LIKE '%/%2'")
                        .arg(beach, beachPhoto)),
              "1");
    EXPECT_EQ(shell(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition WHERE GUID = '%1'").arg(beach)), "1");

    // Nothing so far has catalogued the edits.
    EXPECT_EQ(shell(QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE FileName LIKE '%/edits/%'")), "0");
    EXPECT_EQ(shell(QStringLiteral("SELECT count(*) FROM kvCatalogItem")), "12");

    // The wizard on IMG_0003 and IMG_0007: "Match File Names" only, Start on "edits", Store All.
    const QStringList mains{QStringLiteral("IMG_0003.JPG"), QStringLiteral("IMG_0007.JPG")};
    mark(mains);
    ASSERT_FALSE(HasFailure());
    QStringList listed, results;
    {
        TModalAnswers answers;
        answers.Expect(
            QStringLiteral("Version Detection Wizard"), [](QWidget* W) { return qobject_cast<TdlgVersionDetection*>(W); },
            [&](QWidget* W) {
                auto* wizard = static_cast<TdlgVersionDetection*>(W);
                TfraVersionDetection* f = wizard->fraVersionDetection1;
                {
                    TModalAnswers inner;
                    inner.Expect(QStringLiteral("Select Search Location"), [](QWidget* D) { return qobject_cast<TdlgSelectFolder*>(D); },
                                 [&](QWidget* D) {
                                     auto* chooser = static_cast<TdlgSelectFolder*>(D);
                                     chooser->SetFolder(edits);
                                     Click(chooser->pbOK);
                                 });
                    Click(f->pbSelectFolder);
                    EXPECT_TRUE(inner.WaitAllAnswered()) << "no folder chooser";
                }
                EXPECT_EQ(QDir(f->dfFolder->text()), QDir(edits)) << f->dfFolder->text().toStdString();
                if (f->cbSearchExif->isChecked()) ClickBox(f->cbSearchExif);
                if (!f->cbSearchFileNames->isChecked()) ClickBox(f->cbSearchFileNames);
                EXPECT_FALSE(f->cbSearchExif->isChecked());
                EXPECT_TRUE(f->cbSearchFileNames->isChecked());
                f->actStart->trigger();
                for (int i = 0; i < f->lvImages->topLevelItemCount(); ++i) {
                    listed << f->lvImages->topLevelItem(i)->text(0);
                    results << f->lvImages->topLevelItem(i)->text(1);
                }
                {
                    TModalAnswers inner;
                    inner.ExpectMessage(QStringLiteral("Are you sure to store all found"), mbYes);
                    inner.ExpectMessage(QStringLiteral("Done."), mbOK);
                    f->actStoreAll->trigger();
                    EXPECT_TRUE(inner.WaitAllAnswered()) << inner.Pending().join(", ").toStdString();
                    EXPECT_TRUE(inner.Unexpected().isEmpty()) << inner.Unexpected().join(" | ").toStdString();
                }
                wizard->close();
            });
        focusViewer();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actVersionDetection"))->isEnabled(); }, 5000))
            << "Ctrl+Alt+V stays disabled";
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_TRUE(answers.WaitAllAnswered(120000)) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    ASSERT_EQ(listed.size(), 2) << listed.join(", ").toStdString();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(mains[i].toStdString());
        EXPECT_TRUE(listed[i].contains(mains[i])) << listed[i].toStdString();
        EXPECT_EQ(results[i], "1 versions");
        EXPECT_EQ(results[i], QStringLiteral("%1 versions").arg(versionsOf(mains[i])));
    }
    EXPECT_EQ(shell(QStringLiteral("SELECT count(*) FROM kvImageVersion WHERE FileName LIKE '%/IMG_0003_web.jpg' AND MainImageGUID = "
                                   "(SELECT GUID FROM kvCatalogItem WHERE FileName LIKE '%/IMG_0003.JPG')")),
              "1");
    EXPECT_EQ(shell(QStringLiteral("SELECT count(*) FROM kvImageVersion")), "2");

    // F7 on IMG_0003: the versions window shows its stack.
    mark({mains[0]});
    ASSERT_FALSE(HasFailure());
    focusViewer();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actShowVersions"))->isEnabled(); }, 5000)) << "F7 stays disabled";
    QTest::keyClick(view, Qt::Key_F7);
    TdlgImageVersions* versions = ExistingImageVersionsWindow();
    ASSERT_NE(versions, nullptr);
    ASSERT_TRUE(WaitFor([&] { return versions->isVisible(); }, 5000)) << "F7 opened no versions window";
    TImageCollection* stack = versions->fraImageVersions1->VersionsCollection();
    ASSERT_TRUE(WaitFor([&] {
        return versions->windowTitle() == QStringLiteral("Versions for %1").arg(mains[0]) && stack->Images() == 1;
    }, 5000)) << versions->windowTitle().toStdString() << ", " << stack->Images() << " versions";
    EXPECT_EQ(stack->Items()->Items(0)->FileName, web);
    EXPECT_EQ(QString::number(stack->Images()), versionsOf(mains[0]));

    // IMG_0003_web dropped on "web display".
    TfraVersionPlaceHolders* holders = versions->fraImageVersions1->fraVersionPlaceHolders1;
    const auto holderOf = [&](TCatalogVersionPlaceHolderType Type) -> TfraVersionPlaceHolder* {
        for (TfraVersionPlaceHolder* h : holders->PlaceHolders())
            if (h->PlaceHolderType() == Type) return h;
        return nullptr;
    };
    ASSERT_TRUE(WaitFor([&] { return holderOf(phtWebDisplay) != nullptr; }, 5000)) << "no \"web display\" holder";
    EXPECT_TRUE(holderOf(phtWebDisplay)->lblCaption->text().contains(QStringLiteral("web display")))
        << holderOf(phtWebDisplay)->lblCaption->text().toStdString();
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("the purpose question"), [](QWidget* W) { return qobject_cast<TdlgAskOnce*>(W); },
                       [](QWidget* W) { Click(static_cast<TdlgAskOnce*>(W)->pbOk); });
        TfraVersionPlaceHolder* target = holderOf(phtWebDisplay);
        holders->DropFiles({web}, target->mapTo(holders, target->rect().center()));
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    EXPECT_TRUE(WaitFor([&] {
        TfraVersionPlaceHolder* h = holderOf(phtWebDisplay);
        return h && h->Version() && h->Version()->FileName == web;
    }, 5000)) << "the web display holder does not show the edit";
    EXPECT_EQ(shell(QStringLiteral("SELECT count(*) FROM kvImageVersion WHERE FileName LIKE '%/IMG_0003_web.jpg' AND kvPlaceHolder "
                                   "LIKE '%phtWebDisplay%'")),
              "1");

    // Cascade Meta from the main photo: its EXIF and XMP reach the edit; the other stack's edit stays as it was.
    versions->fraImageVersions1->fraCollectionViewer1->actDeSelectAllExecute();
    {
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("Are you sure you want to assign all meta data for image"), mbYes);
        versions->actAssignMetaToStack->trigger();
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    EXPECT_EQ(exif(QStringLiteral("-EXIF:Make"), web), "Velkin");
    EXPECT_EQ(exif(QStringLiteral("-EXIF:DateTimeOriginal"), web), "2021:05:06 07:08:03");
    EXPECT_EQ(exif(QStringLiteral("-XMP-xmp:Rating"), web), "4");
    EXPECT_EQ(exif(QStringLiteral("-EXIF:Make"), print), "");
    EXPECT_EQ(QString::number(stack->Images()), versionsOf(mains[0]));
    versions->close();
    ASSERT_TRUE(WaitFor([&] { return !versions->isVisible(); }, 5000));

    // The switch off, and a new batch for the next case.
    SwitchCatalogueOff();
    NewBatchChangedOrNot();
}

}  // namespace
}  // namespace brs::test::e2e

// ---- A portrait edited in the viewer window and saved as a new file ---------------------------------------------

#include "viewer/view/EnRubber.h"

#include <limits>

namespace brs::test::e2e {
namespace {

// The answers and "do not show again" boxes of the viewer's questions and notices forgotten, so that each shows.
void ForgetAskOnce(std::initializer_list<const char*> Keys)
{
    for (const char* key : Keys)
        for (const char* prefix : {"KV", "KV_Res_"})
            DeleteFromRegistry(QStringLiteral("AskOnce"), QString::fromLatin1(prefix) + QString::fromLatin1(key));
}

// ImageMagick's compare of two pictures: the peak signal-to-noise ratio in dB (infinite for equal pictures). The
// test fails when the tool is missing or fails (exit code 2; 1 only says that the pictures differ).
double Psnr(const QString& A, const QString& B)
{
    const QString path = QStandardPaths::findExecutable(QStringLiteral("compare"));
    EXPECT_FALSE(path.isEmpty()) << "compare is not installed";
    if (path.isEmpty()) return 0;
    QProcess process;
    process.start(path, {QStringLiteral("-metric"), QStringLiteral("PSNR"), A, B, QStringLiteral("null:")});
    EXPECT_TRUE(process.waitForFinished(60000));
    const QString measure = QString::fromUtf8(process.readAllStandardError()).trimmed();
    EXPECT_LE(process.exitCode(), 1) << measure.toStdString();
    if (measure.startsWith(QLatin1String("inf"))) return std::numeric_limits<double>::infinity();
    bool ok = false;
    const double decibels = measure.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    EXPECT_TRUE(ok) << measure.toStdString();
    return ok ? decibels : 0;
}

// The mean over Area of a picture file of an ImageMagick channel expression ("r", "max(g,b)"), 0 to 255.
double MeanOf(const QString& File, const QRect& Area, const QString& Expression)
{
    const QString geometry =
        QStringLiteral("%1x%2+%3+%4").arg(Area.width()).arg(Area.height()).arg(Area.x()).arg(Area.y());
    return RunTool(QStringLiteral("convert"), {File, QStringLiteral("-crop"), geometry, QStringLiteral("+repage"),
                                               QStringLiteral("-fx"), Expression, QStringLiteral("-format"),
                                               QStringLiteral("%[fx:255*mean.r]"), QStringLiteral("info:")})
        .toDouble();
}

// The centre of the strongly red pixels of a picture within Area; (-1, -1) when there are none.
QPoint RedCentre(const TDibGraphic& Picture, const QRect& Area)
{
    const QRect within = Area.intersected(QRect(0, 0, Picture.Width(), Picture.Height()));
    qint64 x = 0, y = 0, count = 0;
    for (int row = within.top(); row <= within.bottom(); ++row)
        for (int column = within.left(); column <= within.right(); ++column) {
            const TRgb c = Picture.GetRGB(column, row);
            if (c.Red > 150 && c.Green < 90 && c.Blue < 90) {
                x += column;
                y += row;
                ++count;
            }
        }
    return count ? QPoint(int(x / count), int(y / count)) : QPoint(-1, -1);
}

// A camera JPEG of a face with two red pupils, drawn without antialiasing by ImageMagick: the 640 x 480 face of
// the red-eye tests, eyes at (230, 200) and (410, 200), each a sclera, a dark iris and a pupil of (200, 30, 35)
// and radius 12; tagged by exiftool as the camera wrote it.
void MakeCameraFace(const QString& File)
{
    QStringList drawing{QStringLiteral("-size"), QStringLiteral("640x480"), QStringLiteral("xc:rgb(90,110,140)"),
                        QStringLiteral("+antialias"), QStringLiteral("-fill"), QStringLiteral("rgb(225,180,150)"),
                        QStringLiteral("-draw"), QStringLiteral("ellipse 320,240 200,230 0,360")};
    for (const char* eye : {"230,200", "410,200"})
        for (const auto& [colour, radii] : {std::pair{"rgb(245,245,240)", "44,26"}, std::pair{"rgb(70,50,35)", "22,22"},
                                            std::pair{"rgb(200,30,35)", "12,12"}})
            drawing << QStringLiteral("-fill") << QString::fromLatin1(colour) << QStringLiteral("-draw")
                    << QStringLiteral("ellipse %1 %2 0,360").arg(QLatin1String(eye), QLatin1String(radii));
    drawing << QStringLiteral("-quality") << QStringLiteral("95") << File;
    RunTool(QStringLiteral("convert"), drawing);
    RunTool(QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Velkin"),
             QStringLiteral("-Model=Cam 7"), QStringLiteral("-DateTimeOriginal=2021:05:06 07:08:01"),
             QStringLiteral("-Orientation#=1"), File});
}

// The portrait double-clicked in the collection opens in the viewer window; Rotate Image Right, a band of the
// Selection Tool double-clicked to crop, Red Eye Removal on one eye (a band around it, then a click in the pupil
// in the dialog) and Save Changes As... to a new name; the question after saving answered Yes shows the second
// photo, and the window closes without asking. The new file has the turned and cropped size, the camera's tags
// with Orientation 1, a grey pupil, and the rest of the picture as ImageMagick turns and crops the original; the
// original is left as it was.
TEST_F(EndToEnd, APortraitTurnedCroppedAndFreedOfARedEyeInTheViewerWindowIsSavedAsANewFile)
{
    ForgetAskOnce({"skipPastSave", "reInit", "redEyeTip"});
    const auto forget = qScopeGuard([] { ForgetAskOnce({"skipPastSave", "reInit", "redEyeTip"}); });
    const QString folder = Scratch.filePath(QStringLiteral("Portraits"));
    const QStringList names = MakeCameraFolder(folder, 2);
    const QString face = folder + QLatin1Char('/') + names[0];
    const QString second = folder + QLatin1Char('/') + names[1];
    MakeCameraFace(face);
    ASSERT_FALSE(HasFailure());
    const QByteArray original = Sha256Of(face);
    ASSERT_TRUE(QDir().mkpath(Scratch.filePath(QStringLiteral("Edited"))));
    const QString saved = Scratch.filePath(QStringLiteral("Edited/portrait.jpg"));
    AddFolderAndOpenIt(folder);
    ASSERT_FALSE(HasFailure());

    QRect crop;     // the band cropped to, in the turned picture's pixels
    QPoint eye;     // the treated pupil's centre in the cropped picture
    QRect eyeBand;  // the red-eye band, likewise
    // The way back up, the portrait, then the second photo.
    OpenTileInViewerWindow(3, 1, [&](TfrmImageViewerFull* window) {
        TfraImageViewer* frame = window->fraImageViewer1;
        TImageScrollBox* box = frame->isbFull;
        QWidget* image = box->ImageControl();
        ASSERT_EQ(QString(frame->CurrentImage()->FileName), face);
        // A picture pixel as a point of the shown picture.
        const auto shown = [box](QPoint Pixel) {
            const double f = double(box->DisplayedSize().width()) / box->Graphic()->Width();
            return QPoint(qRound(Pixel.x() * f), qRound(Pixel.y() * f));
        };

        // Rotate Image Right: the eyes at (230, 200) and (410, 200) go to (279, 230) and (279, 410).
        Click(EditingPanelEntry(window, QStringLiteral("Rotate Image Right")));
        ASSERT_TRUE(WaitFor([&] { return box->Graphic()->Width() == 480; }, 10000)) << "not turned";
        EXPECT_LE((RedCentre(*box->Graphic(), QRect(239, 190, 80, 80)) - QPoint(279, 230)).manhattanLength(), 2);
        EXPECT_LE((RedCentre(*box->Graphic(), QRect(239, 370, 80, 80)) - QPoint(279, 410)).manhattanLength(), 2);

        // The Selection Tool from the panel; a band over both eyes, double-clicked, crops to it.
        Click(EditingPanelEntry(window, QStringLiteral("Selection Tool")));
        QTest::mousePress(image, Qt::LeftButton, {}, shown({140, 150}));
        QTest::mouseMove(image, shown({280, 320}));
        QTest::mouseMove(image, shown({420, 500}));
        QTest::mouseRelease(image, Qt::LeftButton, {}, shown({420, 500}));
        auto* band = dynamic_cast<TRubberbandMouseHandler*>(box->MouseHandler());
        ASSERT_TRUE(band && band->Selected()) << "no band";
        crop = band->GetImageSelection();
        EXPECT_LE((crop.topLeft() - QPoint(140, 150)).manhattanLength(), 4) << crop.x() << ", " << crop.y();
        EXPECT_LE((crop.bottomRight() - QPoint(420, 500)).manhattanLength(), 4) << crop.right() << ", " << crop.bottom();
        QTest::mouseDClick(image, Qt::LeftButton, {}, shown({280, 320}));
        ASSERT_TRUE(WaitFor([&] { return box->Graphic()->Width() == crop.width(); }, 10000))
            << "not cropped: " << box->Graphic()->Width() << " x " << box->Graphic()->Height();
        EXPECT_EQ(box->Graphic()->Height(), crop.height());

        // Red Eye Removal: its notice, then a band around the upper eye; in the dialog a click in the pupil, OK.
        eye = RedCentre(*box->Graphic(), QRect(QPoint(279, 230) - crop.topLeft() - QPoint(30, 30), QSize(60, 60)));
        ASSERT_NE(eye, QPoint(-1, -1)) << "no red pupil where the upper eye went";
        QToolButton* redEye = EditingPanelEntry(window, QStringLiteral("Red Eye Removal..."));
        ASSERT_NE(redEye, nullptr);
        {
            TModalAnswers notice;
            notice.Beneath(window);
            notice.Expect(QStringLiteral("the red-eye tool's notice"),
                          [](QWidget* W) {
                              auto* says = qobject_cast<TdlgAskOnce*>(W);
                              return says && says->lblSay->text().contains(QStringLiteral("Select the area"));
                          },
                          [](QWidget* W) { Click(static_cast<TdlgAskOnce*>(W)->pbOk); });
            Click(redEye);
            EXPECT_TRUE(notice.AllAnswered()) << notice.Pending().join(", ").toStdString();
            EXPECT_TRUE(notice.Unexpected().isEmpty()) << notice.Unexpected().join(" | ").toStdString();
        }
        eyeBand = QRect(eye - QPoint(40, 40), QSize(81, 81));
        QTest::mousePress(image, Qt::LeftButton, {}, shown(eyeBand.topLeft()));
        QTest::mouseMove(image, shown(eye));
        QTest::mouseMove(image, shown(eyeBand.bottomRight()));
        {
            TModalAnswers answers;
            answers.Beneath(window);
            ExpectRedEyeDialog(answers, [](TdlgEffectRedEye* Dialog) {
                TImageScrollBox* view = Dialog->fraEffectRedEye1->ImageScrollBox1;
                const TDibGraphic& picture = *view->Graphic();
                const QPoint pupil = RedCentre(picture, QRect(0, 0, picture.Width(), picture.Height()));
                ASSERT_NE(pupil, QPoint(-1, -1)) << "the dialog shows no red pupil";
                const double f = double(view->DisplayedSize().width()) / picture.Width();
                QTest::mouseClick(view->ImageControl(), Qt::LeftButton, {},
                                  QPoint(qRound(pupil.x() * f), qRound(pupil.y() * f)));
                Click(Dialog->Button1);
            });
            QTest::mouseRelease(image, Qt::LeftButton, {}, shown(eyeBand.bottomRight()));
            ASSERT_TRUE(answers.WaitAllAnswered(30000)) << answers.Pending().join(", ").toStdString();
            EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        }
        EXPECT_EQ(RedCentre(*box->Graphic(), QRect(eye - QPoint(20, 20), QSize(41, 41))), QPoint(-1, -1))
            << "the pupil is still red";
        EXPECT_NE(RedCentre(*box->Graphic(), QRect(QPoint(279, 410) - crop.topLeft() - QPoint(30, 30), QSize(60, 60))),
                  QPoint(-1, -1))
            << "the other eye was not in the band";
        EXPECT_TRUE(window->IsModified());

        // Save Changes As... from the panel's tool bar (its extension menu, as the bar is narrow) to a new name; the question after it answered Yes.
        {
            TModalAnswers answers;
            answers.Beneath(window);
            answers.Expect(QStringLiteral("Save Settings"),
                           [](QWidget* W) { return qobject_cast<editors::TdlgSaveSettings*>(W) != nullptr; },
                           [&saved](QWidget* W) {
                               auto* dialog = static_cast<editors::TdlgSaveSettings*>(W);
                               EXPECT_TRUE(dialog->cbKeepExif->isChecked());
                               TypeInto(dialog->dfFileName, saved);
                               Click(dialog->OKBtn);
                           });
            answers.Expect(QStringLiteral("the question to skip to the next image"),
                           [](QWidget* W) {
                               auto* asks = qobject_cast<TdlgAskOnce*>(W);
                               return asks && asks->lblSay->text().contains(QStringLiteral("skip to the next image"));
                           },
                           [](QWidget* W) { Click(static_cast<TdlgAskOnce*>(W)->pbOk); });
            ChooseOnToolBar(window->tbMainActions, frame->Action(QStringLiteral("actConvertImageAs")));
            EXPECT_TRUE(answers.AllAnswered()) << answers.Pending().join(", ").toStdString();
            EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        }
        EXPECT_TRUE(WaitFor([&] {
            return !frame->timRefresh->isActive() && frame->CurrentImage() &&
                   QString(frame->CurrentImage()->FileName) == second && box->Graphic()->Width() == 640;
        }, 15000)) << "the second photo is not shown";
        EXPECT_FALSE(window->IsModified());

        // Closing asks nothing.
        TModalAnswers none;
        none.Beneath(window);
        window->close();
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(none.Unexpected().isEmpty()) << none.Unexpected().join(" | ").toStdString();
    });
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(Sha256Of(face), original) << "the original is left as it was";
    ASSERT_TRUE(QFileInfo::exists(saved));

    // The turned picture's crop, with the camera's tags and Orientation 1.
    EXPECT_EQ(RunTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), saved}),
              QStringLiteral("%1 %2").arg(crop.width()).arg(crop.height()));
    EXPECT_EQ(RunTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"), QStringLiteral("-Make"),
                                                   QStringLiteral("-Model"), QStringLiteral("-DateTimeOriginal"),
                                                   QStringLiteral("-Orientation"), saved})
                  .split(QLatin1Char('\n')),
              (QStringList{"Velkin", "Cam 7", "2021:05:06 07:08:01", "1"}));

    // The pupil grey: its red no stronger than its green or blue.
    const QRect pupil(eye - QPoint(5, 5), QSize(11, 11));
    const double red = MeanOf(saved, pupil, QStringLiteral("r"));
    const double greenOrBlue = MeanOf(saved, pupil, QStringLiteral("max(g,b)"));
    EXPECT_LE(red, greenOrBlue + 10) << "red " << red << ", green or blue " << greenOrBlue;

    // Outside the eye's band, the original as ImageMagick turns and crops it.
    const QRect covered = eyeBand.adjusted(-8, -8, 8, 8);
    const QString cover = QStringLiteral("rectangle %1,%2 %3,%4")
                              .arg(covered.left()).arg(covered.top()).arg(covered.right()).arg(covered.bottom());
    const QString expected = Scratch.filePath(QStringLiteral("expected.png"));
    const QString outside = Scratch.filePath(QStringLiteral("outside.png"));
    RunTool(QStringLiteral("convert"),
            {face, QStringLiteral("-rotate"), QStringLiteral("90"), QStringLiteral("-crop"),
             QStringLiteral("%1x%2+%3+%4").arg(crop.width()).arg(crop.height()).arg(crop.x()).arg(crop.y()),
             QStringLiteral("+repage"), QStringLiteral("-fill"), QStringLiteral("black"), QStringLiteral("-draw"), cover,
             expected});
    RunTool(QStringLiteral("convert"),
            {saved, QStringLiteral("-fill"), QStringLiteral("black"), QStringLiteral("-draw"), cover, outside});
    EXPECT_GE(Psnr(expected, outside), 35.0);

    // The main window takes the mouse again: New Batch empties the batch.
    NewBatchWithoutSteps();
}

}  // namespace
}  // namespace brs::test::e2e

// ---- Image details from the main window's viewer, with the catalogue on -----------------------------------------

#include "editors/metadata/ufImageMetaInfo.h"
#include "editors/metadata/ufXMPTree.h"
#include "editors/params/ufMacroParamArrayEditor.h"
#include "editors/params/ufMacroParamDesigner.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "editors/uSettingsDialog.h"

namespace brs::test::e2e {
namespace {

// The pages of the image properties' meta-info frame: "Descriptions" first, "XMP Advanced" last.
constexpr int DescriptionsPage = 0;

// The tab of a page of the meta-info frame clicked.
void ClickPage(editors::TfraImageMetaInfo* Info, int Page)
{
    QTabBar* bar = Info->PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(Page).center());
    ASSERT_EQ(Info->PageControl1->currentIndex(), Page);
}

// The field of a page that edits the property Command (or one of its elements).
QLineEdit* FieldOf(editors::TfraImageMetaInfo* Info, int Page, const QString& Command)
{
    for (auto* edit : Info->PageControl1->widget(Page)->findChildren<QLineEdit*>())
        for (const macros::TMacroParam* p = editors::TMacroParamEditorHandler::ParamOf(edit); p; p = p->ParentParam())
            if (p->ParamCommand == Command) return edit;
    return nullptr;
}

// A value dialog's first field given Text, then OK.
void AnswerValueDialog(QWidget* Dialog, const QString& Text)
{
    auto* settings = qobject_cast<editors::TSettingsDialog*>(Dialog);
    ASSERT_NE(settings, nullptr) << Dialog->metaObject()->className();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog));
    const QList<QLineEdit*> fields = Dialog->findChildren<QLineEdit*>();
    ASSERT_FALSE(fields.isEmpty()) << "no field in " << Dialog->windowTitle().toStdString();
    TypeInto(fields.first(), Text);
    Click(settings->OKBtn);
}

// With the catalogue on, the second of three photos chosen in the viewer and Alt+Enter: in "Image Properties
// (IPTC/XMP)..." a title pasted, a city set in the "XMP Advanced" tree through the value dialog, and Ctrl+4; Page
// Down asks about the changes, Yes writes them and shows the third photo; there a keyword added in the keywords'
// array editor, and OK writes it. exiftool reads each value in its file, the sqlite3 shell the rating and the
// XMP rows in the catalogue.
TEST_F(EndToEnd, AltEnterEditsThePhotosDetailsWhichTheFilesAndTheCatalogueKeep)
{
    ForgetAskOnce({"DetailsUnsaved"});
    const auto forget = qScopeGuard([] { ForgetAskOnce({"DetailsUnsaved"}); });
    const QString pictures = Scratch.filePath(QStringLiteral("Details"));
    const QStringList names = OpenCataloguedCameraFolder(QStringLiteral("Details"), 3, QStringLiteral("catalog-details"));
    ASSERT_FALSE(HasFailure());
    const QString second = pictures + QLatin1Char('/') + names[1];
    const QString third = pictures + QLatin1Char('/') + names[2];
    const QString title = QStringLiteral("Quay at dusk – 港");
    const auto shell = &CatalogueSql;
    const auto ofFile = [](const QString& Name) { return QStringLiteral("FileName LIKE '%%1'").arg(Name); };

    // The second photo clicked (after the way up and the first).
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_GE(view->model()->rowCount(), 4);
    const QModelIndex tile = view->model()->index(view->model()->rowCount() - 2, 0);
    view->scrollTo(tile);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(tile).center());
    ASSERT_TRUE(WaitFor([&] { return Viewer()->FocusedImage() && QString(Viewer()->FocusedImage()->FileName) == second; }, 5000));
    ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actImageProps"))->isEnabled(); }, 5000))
        << "Show Image Details stays disabled";

    QString secondRating;
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Image Properties (IPTC/XMP)..."),
                       [](QWidget* W) { return qobject_cast<editors::TdlgImageProps*>(W) != nullptr; },
                       [&](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgImageProps*>(W);
                           editors::TfraImageProps* frame = dialog->fraImageProps;
                           editors::TfraImageMetaInfo* info = frame->MetaInfo();
                           const auto shows = [frame](const QString& File) {
                               return WaitFor([&] {
                                   return frame->ImageItem() && QString(frame->ImageItem()->FileName) == File &&
                                          !frame->timRefresh->isActive();
                               }, 15000);
                           };
                           const auto closeLeftOpen = qScopeGuard([dialog] {
                               if (dialog->isVisible()) dialog->done(QDialog::Rejected);
                           });
                           ASSERT_TRUE(shows(second)) << "the dialog does not show the second photo";
                           ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));

                           // The title pasted on "Descriptions" (the keyboard of the X server types Latin-1 alone).
                           ClickPage(info, DescriptionsPage);
                           QLineEdit* field = FieldOf(info, DescriptionsPage, QStringLiteral("dc:title"));
                           ASSERT_NE(field, nullptr) << "no title field";
                           QTest::mouseClick(field, Qt::LeftButton);
                           QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                           QApplication::clipboard()->setText(title);
                           QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                           ASSERT_EQ(field->text(), title);

                           // "XMP Advanced": the city chosen in the tree, Enter, the value dialog.
                           ClickPage(info, info->PageControl1->count() - 1);
                           ASSERT_EQ(info->PageControl1->currentWidget(), info->tsAdvanced);
                           editors::TfraMacroParamDesigner* designer = info->fraXMPTree->fraDesigner;
                           info->fraXMPTree->Refresh(info->XMP()->XMPDesign()->FindCommand(QStringLiteral("photoshop:City"), true));
                           QTreeWidgetItem* city = designer->SelectedNode();
                           ASSERT_NE(city, nullptr) << "no City in the tree";
                           designer->tvParams->scrollToItem(city);
                           QTest::mouseClick(designer->tvParams->viewport(), Qt::LeftButton, {},
                                             designer->tvParams->visualItemRect(city).center());
                           {
                               TModalAnswers value;
                               value.Beneath(dialog);
                               value.Expect(QStringLiteral("the value dialog of City"),
                                            [](QWidget* W) { return qobject_cast<editors::TSettingsDialog*>(W) != nullptr; },
                                            [](QWidget* W) { AnswerValueDialog(W, QStringLiteral("Luzern")); });
                               QTest::keyClick(designer->tvParams, Qt::Key_Return);
                               EXPECT_TRUE(value.AllAnswered()) << value.Pending().join(", ").toStdString();
                               EXPECT_TRUE(value.Unexpected().isEmpty()) << value.Unexpected().join(" | ").toStdString();
                           }
                           EXPECT_TRUE(frame->Modified());

                           // Ctrl+4 with the tree in hand (keys typed into a field stay the field's): the rating is
                           // in the catalogue at once.
                           dialog->activateWindow();
                           ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                           designer->tvParams->setFocus(Qt::MouseFocusReason);
                           QTest::keyClick(designer->tvParams, Qt::Key_4, Qt::ControlModifier);
                           secondRating = shell(QStringLiteral("SELECT Rating FROM kvCatalogItem WHERE ") + ofFile(names[1]));

                           // Page Down asks about the changes; Yes writes them, and the third photo shows.
                           {
                               TModalAnswers question;
                               question.Beneath(dialog);
                               question.Expect(QStringLiteral("the question about the unsaved changes"),
                                               [](QWidget* W) {
                                                   auto* asks = qobject_cast<TdlgAskOnce*>(W);
                                                   return asks && asks->lblSay->text().contains(
                                                                      QStringLiteral("unsaved descriptive changes"));
                                               },
                                               [](QWidget* W) { Click(static_cast<TdlgAskOnce*>(W)->pbOk); });
                               QTest::keyClick(designer->tvParams, Qt::Key_PageDown);
                               EXPECT_TRUE(question.AllAnswered()) << question.Pending().join(", ").toStdString();
                               EXPECT_TRUE(question.Unexpected().isEmpty())
                                   << question.Unexpected().join(" | ").toStdString();
                           }
                           ASSERT_TRUE(shows(third)) << "Page Down did not show the third photo";

                           // "Descriptions": a keyword added with the keywords' array editor.
                           ClickPage(info, DescriptionsPage);
                           editors::TfraMacroParamArrayEditor* keywords = nullptr;
                           for (auto* editor : info->PageControl1->widget(DescriptionsPage)->findChildren<editors::TfraMacroParamArrayEditor*>())
                               if (editor->Param() && editor->Param()->ParamCommand == QLatin1String("dc:subject")) keywords = editor;
                           ASSERT_NE(keywords, nullptr) << "no keywords list";
                           {
                               TModalAnswers value;
                               value.Beneath(dialog);
                               value.Expect(QStringLiteral("the value dialog of a new keyword"),
                                            [](QWidget* W) { return qobject_cast<editors::TSettingsDialog*>(W) != nullptr; },
                                            [](QWidget* W) { AnswerValueDialog(W, QStringLiteral("harbour")); });
                               Click(keywords->tbMain->widgetForAction(keywords->actAdd));
                               EXPECT_TRUE(value.AllAnswered()) << value.Pending().join(", ").toStdString();
                               EXPECT_TRUE(value.Unexpected().isEmpty()) << value.Unexpected().join(" | ").toStdString();
                           }
                           EXPECT_TRUE(frame->Modified());
                           Click(dialog->OKBtn);
                       });
        ActivateWindow(Window(), view);
        QTest::keyClick(view, Qt::Key_Return, Qt::AltModifier);
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        EXPECT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
    }
    EXPECT_EQ(secondRating, "4") << "Ctrl+4 did not rate the photo in the catalogue at once";

    // The second photo: title and rating in its XMP and in the catalogue.
    const auto exif = [](const QString& Tag, const QString& File) {
        return RunTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-sep"), QStringLiteral(", "), Tag, File});
    };
    EXPECT_EQ(exif(QStringLiteral("-XMP-dc:Title"), second), title);
    EXPECT_EQ(exif(QStringLiteral("-XMP-xmp:Rating"), second), "4");
    EXPECT_EQ(shell(QStringLiteral("SELECT Rating FROM kvCatalogItem WHERE ") + ofFile(names[1])), "4");
    const auto xmpRow = [&](const QString& Name, const QString& Property) {
        return shell(QStringLiteral("SELECT x.XMP_Value FROM kvImageXMP x JOIN kvCatalogItem i ON x.ImageGUID = i.GUID "
                                    "WHERE i.%1 AND x.XMP_Property = '%2'")
                         .arg(ofFile(Name), Property));
    };
    EXPECT_TRUE(xmpRow(names[1], QStringLiteral("dc:title")).contains(title)) << xmpRow(names[1], QStringLiteral("dc:title")).toStdString();
    EXPECT_EQ(exif(QStringLiteral("-XMP-photoshop:City"), second), "Luzern");
    EXPECT_EQ(xmpRow(names[1], QStringLiteral("photoshop:City")), "Luzern");
    // The third: the keyword alone.
    EXPECT_EQ(exif(QStringLiteral("-XMP-dc:Subject"), third), "harbour");
    EXPECT_TRUE(xmpRow(names[2], QStringLiteral("dc:subject")).contains(QStringLiteral("harbour")))
        << xmpRow(names[2], QStringLiteral("dc:subject")).toStdString();
    EXPECT_NE(exif(QStringLiteral("-XMP-dc:Title"), third), title) << "the second's title went into the third";
    EXPECT_EQ(exif(QStringLiteral("-XMP-photoshop:City"), third), "") << "the second's city went into the third";

    SwitchCatalogueOff();
    NewBatchChangedOrNot();
    EXPECT_EQ(Frame()->Batch()->Collection()->SubFolders()->Count(), 0);
}

}  // namespace
}  // namespace brs::test::e2e

// ---- The classify manager's round: a label made in its tree, a hot key defined and pressed, Ctrl+3 applied -------

#include "shell/classify/dialogHotkeyLabels.h"
#include "model/uImagePropsPart.h"
#include "model/uWallSched_Options.h"

namespace brs::test::e2e {
namespace {

// The manager over five marked photos of twelve: "Beach" made under Keywords in its tree through the label
// editor; Define Hotkeys: "Bea" typed into the Ctrl+F1 field completes to Beach; Ctrl+F1 on three photos links
// them; with three rows of the film strip marked, Ctrl+3 rates the current photo in the catalogue at once and
// Apply writes xap:Rating 3 into its file and copies it into the other two marked files (exiftool); the strip
// deselected, the tree's counts are the catalogue file's (sqlite3); Ctrl+E's Exif window edits the current
// photo's comment into its file.
TEST_F(EndToEnd, TheClassifyManagerLabelsThroughAHotKeyAndCopiesCtrl3IntoTheMarkedFiles)
{
    const QString pictures = Scratch.filePath(QStringLiteral("Classified"));
    const auto shell = &CatalogueSql;
    TOptions* options = Window()->Model()->Options();
    const bool showCount = options->CatalogShowCount;
    OpenCataloguedCameraFolder(QStringLiteral("Classified"), 12, QStringLiteral("catalog-classify"), [&] {
        for (const QString& name : QDir(pictures).entryList(QDir::Files))  // a comment to edit in the Exif window
            RunTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                 QStringLiteral("-UserComment=camera"), pictures + QLatin1Char('/') + name});
        options->CatalogShowCount = false;  // the tree counts a node when its "count" link is clicked
    });
    ASSERT_FALSE(HasFailure());
    const QStringList marked = MarkLastPhotos(Viewer(), 5);
    ASSERT_FALSE(HasFailure());

    QString beach, completed;
    QStringList linked;             // the photos Ctrl+F1 was pressed on
    QStringList ratedRows;          // the photos marked when Ctrl+3 and Apply came
    QString rated;                  // the current one of them
    QString ratingAtOnce;           // its catalogue rating right after Ctrl+3
    QString commented;              // the photo whose comment the Exif window edited
    RunClassifyManager(Window(), Viewer(), [&](TfrmClassifyManager* Manager) {
        TfraClassifyManager* frame = Manager->fraClassifyManager1;
        TfraCatalogTree* tree = frame->fraCatalogTree1;
        TfraCollectionViewer* strip = frame->fraCollectionViewer1;
        QAbstractItemView* tiles = strip->ActiveView();
        ASSERT_EQ(tiles->model()->rowCount(), 5);
        const auto clickTile = [&](int Row, Qt::KeyboardModifiers Modifiers) {
            const QModelIndex tile = tiles->model()->index(Row, 0);
            tiles->scrollTo(tile);
            QTest::mouseClick(tiles->viewport(), Qt::LeftButton, Modifiers, tiles->visualRect(tile).center());
        };
        const auto tileFile = [&](int Row) {
            auto* image = dynamic_cast<TImageItem*>(strip->ObjectAtIndex(Row));
            return image ? image->FileName : QString();
        };

        // "Beach" made under Keywords: the category clicked, New Item, the label editor.
        ASSERT_TRUE(WaitFor([&] { return TreeNode(tree, QStringLiteral("Keywords")) != nullptr; }, 10000));
        QTreeWidgetItem* keywords = TreeNode(tree, QStringLiteral("Keywords"));
        tree->tvCatalog->scrollToItem(keywords);
        QTest::mouseClick(tree->tvCatalog->viewport(), Qt::LeftButton, {},
                          tree->tvCatalog->visualItemRect(keywords).center());
        ASSERT_TRUE(WaitFor([&] {
            tree->alCatTreeUpdate();
            return !tree->timWalker->isActive() && tree->actNewProp->isEnabled();
        }, 5000)) << "New Item stays disabled";
        {
            TModalAnswers answers;
            answers.Expect(QStringLiteral("the label editor"), [](QWidget* W) { return qobject_cast<TdlgCatalogItem*>(W); },
                           [](QWidget* W) {
                               auto* editor = static_cast<TdlgCatalogItem*>(W);
                               TypeInto(editor->fraCatalogItem1->dfPropName, QStringLiteral("Beach"));
                               Click(editor->Button1);
                           });
            tree->actNewProp->trigger();
            ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
            EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        }
        beach = shell(QStringLiteral("SELECT GUID FROM kvProp WHERE PropName = 'Beach'"));
        ASSERT_FALSE(beach.isEmpty());

        // Define Hotkeys: "Bea" in the Ctrl+F1 field, completed once the typing rests, then OK.
        {
            TModalAnswers answers;
            answers.Expect(QStringLiteral("Hot keys definition..."),
                           [](QWidget* W) { return qobject_cast<TdlgHotkeyLabels*>(W); }, [&](QWidget* W) {
                               auto* dialog = static_cast<TdlgHotkeyLabels*>(W);
                               TypeInto(dialog->dfHotProp[0], QStringLiteral("Bea"));
                               WaitFor([&] { return dialog->dfHotProp[0]->text() != QLatin1String("Bea"); }, 5000);
                               completed = dialog->dfHotProp[0]->text();
                               Click(dialog->OKBtn);
                           });
            QWidget* button = frame->ToolBar1->widgetForAction(frame->actDefineHotkeys);
            if (button && button->isVisible())
                Click(button);
            else
                frame->actDefineHotkeys->trigger();  // the bar too narrow: its extension's entry
            ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
            EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        }
        ASSERT_EQ(frame->HotLabels().value(0), beach);

        // Ctrl+F1 on the first three photos of the film strip, each clicked first.
        for (int row = 0; row < 3; ++row) {
            clickTile(row, Qt::NoModifier);
            const QString file = tileFile(row);
            ASSERT_TRUE(WaitFor([&] { return frame->CurrentImage() && frame->CurrentImage()->FileName == file; }, 5000))
                << "row " << row << " did not become current";
            PressCtrlIn(Manager, Qt::Key_F1);
            linked << file;
        }

        // Three rows marked (the current photo one of them, kept from the second mark on); Ctrl+3 rates the
        // current one at once, Apply writes it and copies it.
        clickTile(3, Qt::NoModifier);
        ASSERT_TRUE(WaitFor([&] { return frame->CurrentImage() && frame->CurrentImage()->FileName == tileFile(3); }, 5000));
        clickTile(4, Qt::ControlModifier);
        clickTile(0, Qt::ControlModifier);
        ASSERT_EQ(strip->MarkedCount(), 3);
        ratedRows = QStringList{tileFile(3), tileFile(4), tileFile(0)};
        ASSERT_NE(frame->CurrentImage(), nullptr);
        rated = frame->CurrentImage()->FileName;
        ASSERT_TRUE(ratedRows.contains(rated)) << rated.toStdString();
        // The details show the current photo once their refresh ran (it reads the file again).
        ASSERT_NE(frame->fraImageProps, nullptr) << "the properties part was not installed";
        auto* detailsRefresh =
            frame->fraImageProps->Widget()->findChild<QTimer*>(QStringLiteral("timRefresh"), Qt::FindDirectChildrenOnly);
        ASSERT_NE(detailsRefresh, nullptr);
        ASSERT_TRUE(WaitFor([&] {
            return !detailsRefresh->isActive() && frame->fraImageProps->ImageItem() &&
                   frame->fraImageProps->ImageItem()->FileName == rated;
        }, 5000)) << "the details do not show the current photo";
        PressCtrlIn(Manager, Qt::Key_3);
        const QString ratingSql =
            QStringLiteral("SELECT Rating FROM kvCatalogItem WHERE FileName LIKE '%%1'").arg(QFileInfo(rated).fileName());
        WaitFor([&] { return shell(ratingSql) == QLatin1String("3"); }, 5000);
        ratingAtOnce = shell(ratingSql);
        auto* apply = frame->fraImageProps->Widget()->findChild<QToolButton*>(QStringLiteral("pbApply"));
        ASSERT_NE(apply, nullptr);
        ASSERT_TRUE(WaitFor([&] { return apply->isEnabled(); }, 5000)) << "Apply stays disabled after Ctrl+3";
        {
            TModalAnswers none;  // Apply asks nothing; anything it opens is noted and closed
            Click(apply);
            ASSERT_TRUE(WaitFor([&] { return !frame->fraImageProps->Modified(); }, 10000)) << "Apply left changes";
            EXPECT_TRUE(none.Unexpected().isEmpty()) << none.Unexpected().join(" | ").toStdString();
        }

        // The strip deselected: the tree in browse mode. Each node clicked offers its "count" link, whose click
        // shows the number the catalogue file has.
        strip->Action(QStringLiteral("actDeSelectAll"))->trigger();
        ASSERT_TRUE(WaitFor([&] {
            return !tree->AssignmentMode() && !tree->timRefresh->isActive() && TreeNode(tree, QStringLiteral("Ratings"));
        }, 10000));
        TreeNode(tree, QStringLiteral("Keywords"))->setExpanded(true);
        TreeNode(tree, QStringLiteral("Ratings"))->setExpanded(true);
        const struct {
            const char* Node;
            QString Sql;
        } counts[] = {
            {"Beach", QStringLiteral("SELECT count(DISTINCT CatalogItemGUID) FROM kvCatalogItemDefinition WHERE GUID = '%1'").arg(beach)},
            {"Three Stars", QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE Rating = 3")},
        };
        for (const auto& c : counts) {
            SCOPED_TRACE(c.Node);
            QTreeWidgetItem* node = TreeNode(tree, QLatin1String(c.Node));
            ASSERT_NE(node, nullptr);
            tree->tvCatalog->scrollToItem(node);
            QTest::mouseClick(tree->tvCatalog->viewport(), Qt::LeftButton, {}, tree->tvCatalog->visualItemRect(node).center());
            ASSERT_TRUE(WaitFor([&] { return NodeParams(node).contains(QStringLiteral("catShowCount")); }, 5000))
                << "no count link: " << TParamTreeView::NodeText(node).toStdString();
            tree->tvCatalog->OnParamClick(node, QStringLiteral("catShowCount"));  // the link clicked
            const QString expected = shell(c.Sql);
            EXPECT_TRUE(WaitFor([&] { return NodeCount(node) == expected.toInt(); }, 10000))
                << "the tree shows " << NodeCount(node) << ", the file " << expected.toStdString();
        }

        // Ctrl+E: the Exif window; a double click on the comment row, the new text typed, OK.
        clickTile(1, Qt::NoModifier);
        commented = tileFile(1);
        ASSERT_TRUE(WaitFor([&] { return frame->CurrentImage() && frame->CurrentImage()->FileName == commented; }, 5000));
        PressCtrlIn(Manager, Qt::Key_E);
        TfraExif* panel = frame->dlgExif->fraExif1;
        ASSERT_TRUE(WaitFor([&] { return frame->dlgExif->DockClient()->isVisible(); }, 10000)) << "Ctrl+E showed no Exif window";
        panel->PageControl1->setCurrentWidget(panel->tsFullExif);
        QTreeWidgetItem* comment = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            const QList<QTreeWidgetItem*> rows = panel->lvExif->findItems(QStringLiteral("User Comment"), Qt::MatchFixedString);
            comment = rows.isEmpty() || panel->ImageItem->FileName != commented ? nullptr : rows.first();
            return comment != nullptr;
        }, 10000)) << "no comment row for " << commented.toStdString();
        {
            TModalAnswers answers;
            answers.Expect(QStringLiteral("Enter EXIF comment"),
                           [](QWidget* W) { return W->windowTitle() == QLatin1String("Enter EXIF comment"); },
                           [](QWidget* W) {
                               TypeInto(W->findChild<QLineEdit*>(QStringLiteral("Value")), QStringLiteral("Low tide"));
                               Click(MessageButton(W, mbOK));
                           });
            panel->lvExif->scrollToItem(comment);
            const QPoint at = panel->lvExif->visualItemRect(comment).center();
            QTest::mouseClick(panel->lvExif->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(panel->lvExif->viewport(), Qt::LeftButton, {}, at);
            ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
            EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        }
        PressCtrlIn(Manager, Qt::Key_E);
        Manager->close();
    });
    ASSERT_FALSE(HasFatalFailure());

    // The hot key: "Bea" completed to Beach, and exactly the three photos linked.
    EXPECT_EQ(completed, QStringLiteral("Beach"));
    ASSERT_EQ(linked.size(), 3);
    for (const QString& file : linked)
        EXPECT_EQ(shell(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition d JOIN kvCatalogItem i ON i.GUID = "
                                       "d.CatalogItemGUID WHERE d.GUID = '%1' AND i.FileName LIKE '%%2'")
                            .arg(beach, QFileInfo(file).fileName())),
                  "1")
            << file.toStdString();
    EXPECT_EQ(shell(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition WHERE GUID = '%1'").arg(beach)), "3");

    // Ctrl+3: the rating at once in the catalogue; after Apply xap:Rating 3 in the three marked files only.
    EXPECT_EQ(ratingAtOnce, "3");
    ASSERT_EQ(ratedRows.size(), 3);
    for (const QString& file : marked) {
        const QString rating = RunTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-XMP-xmp:Rating"), file});
        EXPECT_EQ(rating, ratedRows.contains(file) ? QStringLiteral("3") : QString()) << file.toStdString();
    }

    // The comment edited in the Exif window is in the file.
    EXPECT_EQ(RunTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-UserComment"), commented}),
              QStringLiteral("Low tide"));

    options->CatalogShowCount = showCount;
    SwitchCatalogueOff();
    NewBatchChangedOrNot();
    EXPECT_EQ(Frame()->Batch()->Collection()->SubFolders()->Count(), 0);
}

}  // namespace
}  // namespace brs::test::e2e

// ---- The image properties' two schema editors cancelled, and the properties' batch form over two photos -------

#include "editors/metadata/dialogMetaSchemaEditor.h"
#include "editors/metadata/dialogXMPModelEditor.h"
#include "metadata/uXMP_schema.h"

#include <QBuffer>
#include <shared_mutex>

namespace brs::test::e2e {
namespace {

// The XMP model in the plain form it is stored in.
QByteArray StoredXMPModel()
{
    const std::shared_lock lock(XMPSchemaLock());
    EXPECT_NE(XMPModel, nullptr);
    if (!XMPModel) return {};
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    XMPModel->ToStream(buffer, false);
    return buffer.data();
}

// A modal window of class TDialog answered with its Cancel button.
template <class TDialog> void ExpectCancelled(TModalAnswers& Answers, const QString& What)
{
    Answers.Expect(What, [](QWidget* W) { return qobject_cast<TDialog*>(W) != nullptr; }, [](QWidget* W) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(W));
        Click(static_cast<editors::TSettingsDialog*>(W)->CancelBtn);
    });
}

// Three photos with the catalogue on. The first chosen and Alt+Enter: in "Image Properties (IPTC/XMP)..." the
// "XMP Editor" and the "&Editor Schema" windows are opened from the dialog's tool bar and cancelled, which leaves
// the XMP model's stored form and the editor schema as they were, and the dialog cancelled leaves the photo as it
// was. Then the other two marked and Alt+Enter: the batch form of the dialog, a title typed, OK, and the question
// for the two answered Yes: exiftool reads the title in both files and not in the first.
TEST_F(EndToEnd, AltEnterCancelsTheSchemaEditorsUnchangedAndTitlesTwoMarkedPhotosInItsBatchForm)
{
    const QString pictures = Scratch.filePath(QStringLiteral("Titled"));
    const QStringList names = OpenCataloguedCameraFolder(QStringLiteral("Titled"), 3, QStringLiteral("catalog-titled"));
    ASSERT_FALSE(HasFailure());
    const auto file = [&](int Index) { return pictures + QLatin1Char('/') + names[Index]; };
    const QString title = QStringLiteral("Harbour lights at dusk");
    const auto titleOf = [](const QString& File) {
        return RunTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-XMP-dc:Title"), File});
    };
    const auto altEnter = [] {
        ActivateWindow(Window());
        ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actImageProps"))->isEnabled(); }, 5000))
            << "Show Image Details stays disabled";
        QAbstractItemView* view = Viewer()->ActiveView();
        view->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(view, Qt::Key_Return, Qt::AltModifier);
    };

    // The first photo chosen (after the way up), Alt+Enter; the two editors opened and cancelled.
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_GE(view->model()->rowCount(), 4);
    const QModelIndex first = view->model()->index(view->model()->rowCount() - 3, 0);
    view->scrollTo(first);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
    ASSERT_TRUE(WaitFor([&] { return Viewer()->FocusedImage() && QString(Viewer()->FocusedImage()->FileName) == file(0); }, 5000));
    const QByteArray photoBefore = Sha256Of(file(0));
    const QByteArray modelBefore = StoredXMPModel();
    ASSERT_FALSE(modelBefore.isEmpty());
    QByteArray modelAfterXMPEditor, modelAfterSchemaEditor;
    QString schemaBefore, schemaAfter;
    QStringList opened;
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Image Properties (IPTC/XMP)..."),
                       [](QWidget* W) { return qobject_cast<editors::TdlgImageProps*>(W) != nullptr; },
                       [&](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgImageProps*>(W);
                           const auto closeLeftOpen = qScopeGuard([dialog] {
                               if (dialog->isVisible()) dialog->done(QDialog::Rejected);
                           });
                           editors::TfraImageProps* frame = dialog->fraImageProps;
                           ASSERT_TRUE(WaitFor([&] {
                               return frame->ImageItem() && QString(frame->ImageItem()->FileName) == file(0) &&
                                      !frame->timRefresh->isActive();
                           }, 15000)) << "the dialog does not show the first photo";
                           ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                           schemaBefore = dialog->GetMetaSchemaModel()->AsString();
                           {
                               TModalAnswers editor;
                               editor.Beneath(dialog);
                               ExpectCancelled<editors::TdlgXMPModelEditor>(editor, QStringLiteral("XMP Model Editor..."));
                               ChooseOnToolBar(dialog->tbActions, dialog->actXMPEditor);
                               EXPECT_TRUE(editor.WaitAllAnswered(30000)) << editor.Pending().join(", ").toStdString();
                               EXPECT_TRUE(editor.Unexpected().isEmpty()) << editor.Unexpected().join(" | ").toStdString();
                               opened << editor.Answered;
                           }
                           modelAfterXMPEditor = StoredXMPModel();
                           // The window system gives the dialog back its activation only when asked.
                           dialog->activateWindow();
                           ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                           {
                               TModalAnswers editor;
                               editor.Beneath(dialog);
                               ExpectCancelled<editors::TdlgMetaSchemaEditor>(editor, QStringLiteral("Editor Schema Designer..."));
                               ChooseOnToolBar(dialog->tbActions, frame->actMetaEditor);
                               EXPECT_TRUE(editor.WaitAllAnswered(30000)) << editor.Pending().join(", ").toStdString();
                               EXPECT_TRUE(editor.Unexpected().isEmpty()) << editor.Unexpected().join(" | ").toStdString();
                               opened << editor.Answered;
                           }
                           modelAfterSchemaEditor = StoredXMPModel();
                           schemaAfter = dialog->GetMetaSchemaModel()->AsString();
                           EXPECT_FALSE(frame->Modified());
                           dialog->activateWindow();
                           ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                           Click(dialog->CancelBtn);
                       });
        altEnter();
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        EXPECT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
    }
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(opened, (QStringList{QStringLiteral("XMP Model Editor..."), QStringLiteral("Editor Schema Designer...")}));
    EXPECT_TRUE(modelAfterXMPEditor == modelBefore) << "the cancelled XMP editor changed the XMP model";
    EXPECT_TRUE(modelAfterSchemaEditor == modelBefore) << "the cancelled schema editor changed the XMP model";
    EXPECT_TRUE(StoredXMPModel() == modelBefore) << "the cancelled dialog changed the XMP model";
    EXPECT_EQ(schemaAfter, schemaBefore) << "the cancelled schema editor changed the editor schema";
    EXPECT_EQ(Sha256Of(file(0)), photoBefore) << "the cancelled dialog changed the photo";

    // The second and third marked, Alt+Enter: the batch form, the title typed, OK, Yes for the two.
    const QStringList marked = MarkLastPhotos(Viewer(), 2);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(QSet<QString>(marked.begin(), marked.end()), (QSet<QString>{file(1), file(2)}));
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Batch Image Properties (IPTC/XMP)..."),
                       [](QWidget* W) { return qobject_cast<editors::TdlgImageProps*>(W) != nullptr; },
                       [&](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgImageProps*>(W);
                           const auto closeLeftOpen = qScopeGuard([dialog] {
                               if (dialog->isVisible()) dialog->done(QDialog::Rejected);
                           });
                           ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                           EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Batch Image Properties (IPTC/XMP)..."));
                           editors::TfraImageMetaInfo* info = dialog->fraImageProps->MetaInfo();
                           ClickPage(info, DescriptionsPage);
                           QLineEdit* field = FieldOf(info, DescriptionsPage, QStringLiteral("dc:title"));
                           ASSERT_NE(field, nullptr) << "no title field";
                           QTest::mouseClick(field, Qt::LeftButton);
                           TypeInto(field, title);
                           ASSERT_EQ(field->text(), title);
                           Click(dialog->OKBtn);
                       });
        answers.ExpectMessage(QStringLiteral("Are you sure you want to apply these properties to all 2 selected images?"), mbYes);
        answers.ExpectMessage(QStringLiteral("Finished."), mbOK);
        altEnter();
        ASSERT_TRUE(answers.WaitAllAnswered(120000)) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        EXPECT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
    }
    EXPECT_EQ(titleOf(file(1)), title);
    EXPECT_EQ(titleOf(file(2)), title);
    EXPECT_EQ(titleOf(file(0)), "") << "the title went into the photo not marked";

    SwitchCatalogueOff();
    NewBatchChangedOrNot();
    EXPECT_EQ(Frame()->Batch()->Collection()->SubFolders()->Count(), 0);
}

}  // namespace
}  // namespace brs::test::e2e
