// The window roads that write an image file, as a user reaches them. The image properties dialog's OK over a
// file that holds more than one picture: a folder with a 3-page TIFF added with "Add Folder", the file
// clicked, Alt+Enter, its title typed on the first page and OK; the title is written into the file, its three
// pages stay as they were (identify), and no question comes up. The classify manager's Exif window (Ctrl+M,
// then its tool bar's "Exif"): a double click on the Orientation row turns the stored orientation by a quarter, one on the
// original date's row sets the date chosen in the date dialog; exiftool reads the file back with that one
// change and the program named as the writer of its main directory. The viewer window's "Save Changes As..." from
// the image menu (a right click on the picture) after Rotate Image Right, over a camera photo stored sideways:
// the copy holds the picture as the user saw it with Orientation 1 and the camera's tags, the original is left
// byte for byte, and the batch's record still names the original.
#include "EndToEndDriver.h"
#include "ClassifyManagerDriver.h"
#include "PropertiesDialogDriver.h"

#include "editors/dialogSaveSettings.h"
#include "editors/metadata/dialogImageProps.h"
#include "editors/metadata/ufImageMetaInfo.h"
#include "editors/metadata/ufImageProps.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "effects/uEffectProcessor_batch.h"
#include "metadata/uMacroParser.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"
#include "setup/uPublic.h"
#include "shell/classify/dialogExif.h"
#include "shell/classify/dialogSelectDate.h"
#include "shell/classify/formClassifyManager.h"
#include "shell/classify/ufClassifyManager.h"
#include "shell/classify/ufExif.h"
#include "shell/dialogImportFolder.h"
#include "shell/ufBatchProcessor.h"
#include "shell/ufCollectionViewer.h"
#include "testing/PeerTool.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>

#include <optional>

namespace brs::test::e2e {
namespace {

// The file's tags as exiftool reads them (-G1 -n), by "Group:Name".
QJsonObject ExiftoolTags(const QString& File)
{
    const QJsonArray all =
        QJsonDocument::fromJson(RunPeerTool(QStringLiteral("exiftool"), {"-j", "-G1", "-n", File})).array();
    return all.isEmpty() ? QJsonObject() : all.first().toObject();
}

QByteArray Sha256(const QString& File)
{
    QFile in(File);
    return in.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// A pixel of a picture file as ImageMagick reads it: its red, green and blue from 0 to 255.
QList<int> PixelOf(const QString& File, int X, int Y)
{
    const QString rgb = PeerToolText(QStringLiteral("convert"),
                                     {File, "-format", QStringLiteral("%[fx:int(255*p{%1,%2}.r)] %[fx:int(255*p{%1,%2}.g)] "
                                                                      "%[fx:int(255*p{%1,%2}.b)]").arg(X).arg(Y), "info:"});
    QList<int> values;
    for (const QString& v : rgb.split(QLatin1Char(' '), Qt::SkipEmptyParts)) values << v.toInt();
    return values;
}

class EndToEndSaveRoads2 : public TProgramSuite {
protected:
    void TearDown() override
    {
        // A case that stopped half-way leaves the catalogue on over its scratch folder: the next starts without.
        if (Program->Window->actUseCatalog->isChecked())
            Click(Frame()->ToolBar1->widgetForAction(Program->Window->actUseCatalog));
        Viewer()->CurrentCollection = nullptr;
        Frame()->Batch()->Collection()->Items()->Clear();
        Viewer()->Refresh();
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("There are still unsaved changes in the current batch"), mbNo);
        if (Frame()->actNewBatch->isEnabled()) Click(Frame()->ToolBar1->widgetForAction(Frame()->actNewBatch));
        QTest::qWait(300);
        Catalogue.reset();
    }
    static TfraBatchProcessor* Frame() { return Program->Window->fraBatchProcessor1; }
    static TfraCollectionViewer* Viewer() { return Frame()->fraCollectionViewer1; }


    QTemporaryDir Scratch;
    std::optional<TCatalogueFolder> Catalogue;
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

// The classify manager's Exif window over a catalogued photo, by the keys and the mouse: Ctrl+M opens the
// manager on the photo clicked, its tool bar's "Exif" the Exif window, and a double click on a row edits it. Each row of the
// table is one road: what the double click brings up is answered, and exiftool reads back the one change.
TEST_F(EndToEndSaveRoads2, TheClassifyManagersQuarterTurnAndDateWriteTheirTagAlone)
{
    const struct {
        const char* Road;
        const char* Row;      // the Exif window's row double-clicked
        bool DateDialog;      // the date dialog comes up (answered 2021-06-07 08:09:10)
        QMap<QString, QVariant> Changed;  // exiftool's keys with the values they then hold
    } roads[] = {
        {"quarter turn", "Orientation", false, {{"IFD0:Orientation", 1}}},
        {"date", "Date Time Original", true,
         {{"IFD0:ModifyDate", "2021:06:07 08:09:10"}, {"ExifIFD:DateTimeOriginal", "2021:06:07 08:09:10"}}},
    };
    // One photo for each road, in one folder added with "Add Folder" while the catalogue is on.
    const QString folder = Scratch.filePath(QStringLiteral("Quay"));
    QDir().mkpath(folder);
    QStringList photos;
    for (int n = 1; n <= int(std::size(roads)); ++n) {
        photos << folder + QStringLiteral("/IMG_000%1.JPG").arg(n);
        RunPeerTool(QStringLiteral("convert"), {"-size", "320x240", "gradient:teal-gold", photos.last()});
        RunPeerTool(QStringLiteral("exiftool"),
                    {"-q", "-overwrite_original", "-Make=Velkin", "-Model=Cam 7", "-IFD0:Software=Velkin Firmware 1.2",
                     "-IFD0:Orientation#=6", "-IFD0:ModifyDate=2020:01:02 03:04:05",
                     "-ExifIFD:DateTimeOriginal=2020:01:02 03:04:05", "-ExifIFD:ExposureTime=0.01", "-IFD0:Artist=Ann",
                     photos.last()});
    }
    ASSERT_FALSE(HasFailure());
    Catalogue.emplace(Scratch.filePath(QStringLiteral("catalog")));
    Click(Frame()->ToolBar1->widgetForAction(Program->Window->actUseCatalog));
    ASSERT_TRUE(Program->Window->actUseCatalog->isChecked());
    AddFolderAndOpenIt(Frame(), folder);
    ASSERT_FALSE(HasFailure());
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 1 + int(std::size(roads)); }, 5000));
    QTest::qWait(1000);  // the catalogue's own reading of the new photos done
    int n = 0;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Road);
        const QString photo = photos.value(n++);
        const QJsonObject before = ExiftoolTags(photo);
        // The photo's tile clicked (after the way up, in the order of the names).
        const QModelIndex tile = view->model()->index(n, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(tile).center());
        ASSERT_TRUE(WaitFor([&] { return Viewer()->FocusedImage() && QString(Viewer()->FocusedImage()->FileName) == photo; }, 5000));
        ASSERT_TRUE(WaitFor([] { return Viewer()->MarkedCount() == 1; }, 5000));
        ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actClassifySelected"))->isEnabled(); }, 5000));

        bool written = false;
        TModalAnswers answers;
        ExpectClassifyManagerOn(
            answers, photo, [&](TfrmClassifyManager* manager, TfraClassifyManager* frame) {
                // The tool bar's "Exif" shows the Exif window.
                ActivateWindow(manager);
                ASSERT_TRUE(WaitFor([&] { return frame->actExif->isEnabled(); }, 5000));
                Click(frame->ToolBar1->widgetForAction(frame->actExif));
                TfraExif* panel = frame->dlgExif->fraExif1;
                ASSERT_TRUE(WaitFor([&] { return frame->dlgExif->DockClient()->isVisible(); }, 10000)) << "no Exif window";
                panel->PageControl1->setCurrentWidget(panel->tsFullExif);
                QTreeWidgetItem* row = nullptr;
                ASSERT_TRUE(WaitFor([&] {
                    const QList<QTreeWidgetItem*> rows =
                        panel->lvExif->findItems(QString::fromLatin1(road.Row), Qt::MatchFixedString);
                    row = rows.isEmpty() || panel->ImageItem->FileName != photo ? nullptr : rows.first();
                    return row != nullptr;
                }, 10000)) << "no row " << road.Row;
                DoubleClickExifRow(panel, row,
                                   road.DateDialog ? std::optional<QDateTime>(QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10)))
                                                   : std::nullopt);
                ASSERT_FALSE(HasFatalFailure());
                written = WaitFor([&] { return ExiftoolTags(photo) != before; }, 10000);
                // "Exif" again: the Exif window hidden, as the next opening of the manager expects it.
                ActivateWindow(manager);
                Click(frame->ToolBar1->widgetForAction(frame->actExif));
                EXPECT_TRUE(WaitFor([&] { return !frame->dlgExif->DockClient()->isVisible(); }, 10000)) << "the Exif window stays";
            });
        ActivateWindow(Program->Window.get(), view);
        QTest::keyClick(view, Qt::Key_M, Qt::ControlModifier);
        ASSERT_TRUE(answers.WaitAllAnswered(60000)) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        ASSERT_TRUE(written) << "the file was not written";

        const QJsonObject after = ExiftoolTags(photo);
        for (auto it = road.Changed.cbegin(); it != road.Changed.cend(); ++it)
            EXPECT_EQ(after.value(it.key()).toVariant(), it.value()) << it.key().toStdString();
        // The rewrite of the main directory names the program as its writer.
        EXPECT_TRUE(after.value("IFD0:Software").toString().startsWith(u"Brisval "))
            << after.value("IFD0:Software").toString().toStdString();
        for (auto it = before.begin(); it != before.end(); ++it) {
            const QString key = it.key();
            if (road.Changed.contains(key) || key == u"IFD0:Software" || key.startsWith(u"File:") || key.startsWith(u"System:") ||
                key.startsWith(u"Composite:") || key.startsWith(u"ExifTool:") || key == u"SourceFile" || key.endsWith(u"Offset"))
                continue;
            EXPECT_EQ(after.value(key), it.value()) << key.toStdString() << " changed";
        }
    }
}

// Save Changes As... from the image menu: a photo stored landscape with Orientation 6 shows upright (200 x 320), is
// turned right once more by the editing panel's Rotate Image Right (320 x 200: the stored picture half-turned),
// and a right click on the picture, then "Save Changes As...", the new name typed in the Save Settings dialog and
// OK write the copy. exiftool reads the copy's camera tags with Orientation 1; its pixels are the stored
// picture half-turned (the green mark of the stored top left corner at the bottom right); the original's bytes
// are as they were and the batch's record still names it.
TEST_F(EndToEndSaveRoads2, SaveChangesAsFromTheImageMenuWritesTheTurnedCopyAndLeavesTheOriginal)
{
    const QString folder = Scratch.filePath(QStringLiteral("Camera"));
    QDir().mkpath(folder);
    const QString photo = folder + QStringLiteral("/IMG_0001.JPG");
    RunPeerTool(QStringLiteral("convert"), {"-size", "320x200", "gradient:red-blue", "-fill", "lime", "-draw", "rectangle 0,0 39,39",
                                            photo});
    RunPeerTool(QStringLiteral("exiftool"),
                {"-q", "-overwrite_original", "-Make=Velkin", "-Model=Cam 7", "-IFD0:Orientation#=6", "-IFD0:Artist=Ann",
                 "-ExifIFD:DateTimeOriginal=2020:01:02 03:04:05", "-ExifIFD:ExposureTime=0.01", photo});
    ASSERT_FALSE(HasFailure());
    const QByteArray original = Sha256(photo);
    const QString copies = Scratch.filePath(QStringLiteral("Copies"));
    QDir().mkpath(copies);
    const QString copy = copies + QStringLiteral("/turned.jpg");
    AddFolderAndOpenIt(Frame(), folder);
    ASSERT_FALSE(HasFailure());
    TImageCollection* shownCollection = Viewer()->CurrentCollection;
    ASSERT_NE(shownCollection, nullptr);

    // The way back up, then the photo.
    OpenTileInViewerWindow(Viewer(), 2, 1, [&](TfrmImageViewerFull* window) {
        TfraImageViewer* frame = window->fraImageViewer1;
        TImageScrollBox* box = frame->isbFull;
        ASSERT_EQ(QString(frame->CurrentImage()->FileName), photo);
        ASSERT_EQ(box->Graphic()->Width(), 200) << "the photo is not shown upright";
        Click(EditingPanelEntry(window, QStringLiteral("Rotate Image Right")));
        ASSERT_TRUE(WaitFor([&] { return box->Graphic()->Width() == 320; }, 10000)) << "not turned";
        ASSERT_TRUE(window->IsModified());

        TModalAnswers answers;
        answers.Beneath(window);
        answers.Expect(QStringLiteral("Save Settings"), [](QWidget* W) { return qobject_cast<editors::TdlgSaveSettings*>(W) != nullptr; },
                       [&copy](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgSaveSettings*>(W);
                           EXPECT_TRUE(dialog->cbKeepExif->isChecked());
                           TypeInto(dialog->dfFileName, copy);
                           Click(dialog->OKBtn);
                       });
        QMenu* menu = RightClickPicture(frame);
        ASSERT_NE(menu, nullptr);
        ChooseInMenu(menu, frame->Action(QStringLiteral("actConvertImageAs")));
        ASSERT_TRUE(answers.WaitAllAnswered(30000)) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(copy) && !window->IsModified(); }, 15000)) << "no copy written";

        // Closing asks nothing.
        TModalAnswers none;
        none.Beneath(window);
        window->close();
        EXPECT_TRUE(WaitFor([window] { return !window->isVisible(); }, 10000));
        EXPECT_TRUE(none.Unexpected().isEmpty()) << none.Unexpected().join(" | ").toStdString();
    });
    ASSERT_FALSE(HasFailure());

    EXPECT_EQ(Sha256(photo), original) << "the original was changed";
    ASSERT_TRUE(QFileInfo::exists(copy));
    const QJsonObject tags = ExiftoolTags(copy);
    for (const auto& [key, value] : {std::pair<const char*, QVariant>{"IFD0:Make", "Velkin"}, {"IFD0:Model", "Cam 7"},
                                     {"IFD0:Artist", "Ann"}, {"ExifIFD:DateTimeOriginal", "2020:01:02 03:04:05"},
                                     {"ExifIFD:ExposureTime", 0.01}, {"IFD0:Orientation", 1}})
        EXPECT_EQ(tags.value(QLatin1String(key)).toVariant(), value) << key;
    EXPECT_EQ(PeerToolText(QStringLiteral("identify"), {"-format", "%w %h", copy}), QStringLiteral("320 200"));
    // The stored top left corner's green mark lies at the bottom right; the stored top (red) at the bottom.
    const QList<int> mark = PixelOf(copy, 300, 180), top = PixelOf(copy, 160, 5), bottom = PixelOf(copy, 160, 150);
    ASSERT_EQ(mark.size(), 3);
    ASSERT_EQ(top.size(), 3);
    ASSERT_EQ(bottom.size(), 3);
    EXPECT_TRUE(mark[1] > 200 && mark[0] < 80 && mark[2] < 80) << mark[0] << " " << mark[1] << " " << mark[2];
    EXPECT_GT(top[2], top[0]) << "the top is not the stored bottom (blue)";
    EXPECT_GT(bottom[0], bottom[2]) << "the bottom is not the stored top (red)";
    // The batch's record is the original's.
    QStringList names;
    for (int i = 0; i < shownCollection->Items()->Count(); ++i) names << QString(shownCollection->Items()->Items(i)->FileName);
    EXPECT_EQ(names, QStringList{photo});
}

// Save Changes As... of a photo deleted on disk while the viewer shows it: the copy could hold the picture alone,
// without the photo's Exif, IPTC and XMP data, so the viewer says so and asks; No writes no copy.
TEST_F(EndToEndSaveRoads2, SaveChangesAsOfAPhotoDeletedOnDiskAsksBeforeItWritesThePictureAlone)
{
    const QString folder = Scratch.filePath(QStringLiteral("Gone"));
    QDir().mkpath(folder);
    const QString photo = folder + QStringLiteral("/IMG_0002.JPG");
    RunPeerTool(QStringLiteral("convert"), {"-size", "320x200", "gradient:red-blue", photo});
    RunPeerTool(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-Make=Velkin", "-IFD0:Artist=Ann", photo});
    ASSERT_FALSE(HasFailure());
    const QString copies = Scratch.filePath(QStringLiteral("GoneCopies"));
    QDir().mkpath(copies);
    const QString copy = copies + QStringLiteral("/copy.jpg");
    AddFolderAndOpenIt(Frame(), folder);
    ASSERT_FALSE(HasFailure());

    OpenTileInViewerWindow(Viewer(), 2, 1, [&](TfrmImageViewerFull* window) {
        TfraImageViewer* frame = window->fraImageViewer1;
        ASSERT_EQ(QString(frame->CurrentImage()->FileName), photo);
        ASSERT_TRUE(QFile::remove(photo));

        TModalAnswers answers;
        answers.Beneath(window);
        answers.Expect(QStringLiteral("Save Settings"), [](QWidget* W) { return qobject_cast<editors::TdlgSaveSettings*>(W) != nullptr; },
                       [&copy](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgSaveSettings*>(W);
                           TypeInto(dialog->dfFileName, copy);
                           Click(dialog->OKBtn);
                       });
        answers.ExpectMessage(QStringLiteral("is no longer there: it was moved or deleted after it was opened"), mbNo);
        QMenu* menu = RightClickPicture(frame);
        ASSERT_NE(menu, nullptr);
        ChooseInMenu(menu, frame->Action(QStringLiteral("actConvertImageAs")));
        ASSERT_TRUE(answers.WaitAllAnswered(30000)) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        QTest::qWait(500);
        EXPECT_FALSE(QFileInfo::exists(copy)) << "the picture was written without the photo's metadata";

        TModalAnswers none;
        none.Beneath(window);
        window->close();
        EXPECT_TRUE(WaitFor([window] { return !window->isVisible(); }, 10000));
        EXPECT_TRUE(none.Unexpected().isEmpty()) << none.Unexpected().join(" | ").toStdString();
    });
    EXPECT_FALSE(QFileInfo::exists(copy));
}

// Ctrl+V of a picture on the clipboard in a folder's collection, saved under the name of a photo there (typed in
// the Save Settings dialog, Yes to replacing it): the file holds the pasted picture and nothing of the photo it
// replaced (its camera, position, orientation, keywords and colour profile).
TEST_F(EndToEndSaveRoads2, PastingAPictureOverAPhotoGivesItNoneOfThePhotosMetadata)
{
    const QString folder = Scratch.filePath(QStringLiteral("Pasted"));
    QDir().mkpath(folder);
    const QString photo = folder + QStringLiteral("/IMG_0003.JPG");
    RunPeerTool(QStringLiteral("convert"), {"-size", "64x48", "xc:blue", "-profile",
                                            "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", photo});
    RunPeerTool(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-n", "-IFD0:Orientation=6", "-IFD0:Make=Velkin",
                                             "-GPS:GPSLatitude=47.5", "-GPS:GPSLatitudeRef=N", "-IPTC:Keywords=harbour",
                                             "-XMP-dc:Title=Harbour", photo});
    ASSERT_FALSE(HasFailure());
    AddFolderAndOpenIt(Frame(), folder);
    ASSERT_FALSE(HasFailure());

    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 10));
    QApplication::clipboard()->setImage(picture);
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Save Settings"), [](QWidget* W) { return qobject_cast<editors::TdlgSaveSettings*>(W) != nullptr; },
                       [&photo](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgSaveSettings*>(W);
                           TypeInto(dialog->dfFileName, photo);
                           Click(dialog->OKBtn);
                       });
        answers.ExpectMessage(QStringLiteral("already exists. Do you want to replace it?"), mbYes);
        Program->Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Program->Window.get()));
        // The photo's tile clicked: the commands follow the selection and the clipboard.
        QAbstractItemView* view = Viewer()->ActiveView();
        ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 2; }, 5000));
        const QModelIndex tile = view->model()->index(view->model()->rowCount() - 1, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(tile).center());
        ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actPasteSelected"))->isEnabled(); }, 5000))
            << "Paste stays disabled";
        view->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(answers.WaitAllAnswered(30000)) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    ASSERT_TRUE(WaitFor([&] { return PeerToolText(QStringLiteral("identify"), {"-format", "%wx%h", photo}) == u"40x30"; }, 10000))
        << "the pasted picture was not written";
    const QJsonObject tags = ExiftoolTags(photo);
    for (const char* key : {"IFD0:Orientation", "IFD0:Make", "GPS:GPSLatitude", "IPTC:Keywords", "XMP-dc:Title"})
        EXPECT_FALSE(tags.contains(QLatin1String(key))) << key << " of the replaced photo went with the pasted picture";
    for (const QString& key : tags.keys()) EXPECT_FALSE(key.startsWith(u"ICC")) << key.toStdString() << ": the replaced photo's profile";
}

}  // namespace
}  // namespace brs::test::e2e
