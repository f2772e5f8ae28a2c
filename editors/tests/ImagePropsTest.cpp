// The image properties frame and dialog over camera pictures that exiftool gives EXIF, IPTC and XMP, with the
// stand-in catalogue: the rating kept in step between catalogue and packet, the caption's escaping, the
// thumbnail, Apply read back by exiftool and its failures (read-only, vanished, damaged packet, no write
// right) keeping the frame modified and the bytes as they were; the dialog's navigation and batch form; the
// detail profiles dialog; the IPTC tag selection and the IPTC editor. The rating and Apply again on a real
// catalogue file, read from outside by the sqlite3 shell.
#include "testing/PeerTool.h"
#include "catalog/kvDataModule.h"
#include "catalog/testing/uCatalogStandIn.h"
#include "catalog/uCatalog.h"
#include "editors/EffectEditors.h"
#include "editors/metadata/dialogImageDetailProfiles.h"
#include "editors/metadata/dialogImageProps.h"
#include "editors/metadata/ufIPTCEditor.h"
#include "editors/metadata/ufIPTCSelection.h"
#include "editors/metadata/ufImageMetaInfo.h"
#include "editors/metadata/ufImageProps.h"
#include "editors/metadata/uImagePropsInstall.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "model/uImagePropsPart.h"
#include "model/uImageSave.h"
#include "shell/ufCollectionViewer.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_Shell.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_IPTC.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Users.h"
#include "setup/uPublic.h"
#include "ImagePropsTestSupport.h"
#include "viewer/tests/AnnotatedTiff.h"
#include "ModalAnswer.h"
#include "metadata/tests/PeerReadings.h"

#include <QAction>
#include <QRegularExpression>
#include <QSet>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <atomic>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace brs::editors {
namespace {

// Property calls take a namespace URI beside a prefixed name. The packet's own prefix for the
// second namespace is xap, while exiftool reports the same namespace as XMP-xmp: a test sets
// xap:Rating here and reads it back from the file as -XMP-xmp:Rating.
const QString DcNamespace = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString XapNamespace = QStringLiteral("http://ns.adobe.com/xap/1.0/");

// A file that cannot be opened gives an empty array, the same as an empty file. A before-and-after
// comparison therefore proves something only while the file exists, since two failed reads compare
// equal.
QByteArray FileBytes(const QString& FileName)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs exiftool as a program of its own, so the answer comes from the bytes on disk and not from
// what the frame holds in memory. Callers pass -s3 to get the bare value without the tag's name; a
// tag the file lacks gives an empty text.
QString Exif(const QStringList& Arguments) { return test::PeerToolText(QStringLiteral("exiftool"), Arguments); }

// The scratch folder, the image properties windows' surroundings, scripted message boxes and the questions the
// dialogs ask once, all put back afterwards.
class MetadataEditorsTest : public ::testing::Test {
protected:
    // The surroundings come first because they are built on the scratch folder. The scripted boxes
    // replace the installed ones next, and the remembered answers are cleared last, before a test
    // can cause a question. Derived fixtures call this before they make their frame.
    void SetUp() override
    {
        // Held in an optional so that it can be built here, with the scratch folder at hand, and
        // taken down in TearDown at a chosen moment instead of whenever the members are destroyed.
        FSurroundings.emplace(FScratch);
        FPrevious = SetMessageDialogs(&Dialogs);
        ClearSettings();
    }
    void TearDown() override
    {
        // The records go while the surroundings still stand. Frames that are fixture members are
        // gone by now: derived fixtures delete theirs before calling this method, because a frame
        // keeps a bare pointer to the last record shown.
        FKept.clear();
        ClearSettings();
        SetMessageDialogs(FPrevious);
        FSurroundings.reset();
    }
    static void ClearSettings()
    {
        // An ask-once question keeps two values: KV plus its key for the tick, KV_Res_ plus its
        // key for the answer. One left behind would let a later question pass unasked, and the
        // answer a test scripted with Press would go unused. Hence the clearing both before and
        // after a test.
        for (const char* key : {"KVDetailsUnsaved", "KV_Res_DetailsUnsaved", "KVimportMeta", "KV_Res_importMeta",
                                "KVimportMetaDone", "KV_Res_importMetaDone"})
            DeleteFromRegistry(QStringLiteral("AskOnce"), QLatin1String(key));
    }

    // A small camera picture: EXIF make and model, IPTC title, city and keywords, and more exiftool arguments.
    QString CameraJpeg(const QString& Name, const QStringList& More = {})
    {
        // Returns the full path of the new picture. A failed save is reported with EXPECT and not
        // ASSERT, because googletest's fatal assertions can be used only in functions that return
        // void.
        const QString file = FScratch.filePath(Name);
        QImage picture(24, 16, QImage::Format_RGB32);
        // A QImage made from a size holds uninitialised pixels; the fill gives the JPEG defined
        // content.
        picture.fill(qRgb(90, 140, 200));
        EXPECT_TRUE(picture.save(file, "JPEG"));
        // Without -overwrite_original exiftool would leave a backup copy beside the picture. The
        // title, city and keyword are written to IPTC alone; tests that want the matching XMP
        // properties in the file pass them in More.
        QStringList arguments{"-q", "-overwrite_original", "-Make=Canon", "-Model=Canon EOS 5D",
                              "-IPTC:ObjectName=Harbour at dusk", "-IPTC:City=Basel", "-IPTC:Keywords=harbour"};
        arguments << More << file;
        test::RunPeerTool(QStringLiteral("exiftool"), arguments);
        return file;
    }
    // What Apply writes in its two ways: a camera JPEG, written itself, and a TIFF named as a RAW file, whose XMP
    // goes into the side file beside it; each with the file exiftool reads the written XMP from.
    struct TApplyTarget {
        // The two paths are equal when the image itself receives the packet. Tests use that
        // comparison to tell whether the image's bytes should change.
        QString File, Written;
    };
    std::vector<TApplyTarget> ApplyTargets()
    {
        // The JPEG comes first in the list for a reason: both pictures have the base name apply,
        // so the side file written for the second would also belong to the first and take the
        // place of its packet. A loop over the targets has finished with the JPEG before apply.xmp
        // exists.
        const QString jpeg = CameraJpeg(QStringLiteral("apply.jpg"));
        const QString raw = FScratch.filePath(QStringLiteral("apply.nef"));
        // The tiff: prefix sets the output format. Without it convert would choose by the file
        // name's extension, which here names a RAW format.
        test::RunPeerTool(QStringLiteral("convert"), {"-size", "24x16", "xc:#808080", "tiff:" + raw});
        EXPECT_TRUE(QFileInfo::exists(raw));
        return {{jpeg, jpeg}, {raw, FScratch.filePath(QStringLiteral("apply.xmp"))}};
    }
    // A record that lives until the test's end: the frame keeps pointing at the last one shown (it does not
    // own it), so a record made in a loop must outlive the iteration.
    TImageItem* KeptRecord(const QString& FileName)
    {
        // The vector holds owning pointers, so when it grows the pointers move and the records
        // stay where they are. Addresses handed out earlier remain valid until TearDown clears the
        // vector.
        FKept.push_back(Record(FileName));
        return FKept.back().get();
    }
    TOwnedPtr<TImageItem> Record(const QString& FileName)
    {
        // The record is made without a parent, so the returned pointer is its owner. The file name
        // has to be set before the file information is read. A path with no file behind it is
        // allowed: the IPTC editor's test makes a record for a picture that does not exist.
        TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
        item->FileName = FileName;
        item->UpdateFileInfo(true);
        return item;
    }

    // Declared first and therefore destroyed last, after the members that may still refer to files
    // in the folder.
    QTemporaryDir FScratch;
    std::optional<TImagePropsSurroundings> FSurroundings;
    std::vector<TOwnedPtr<TImageItem>> FKept;
    TScriptedMessageDialogs Dialogs;
    // The message boxes in force before the test. They must be put back, because Dialogs is a
    // member and ends with the fixture while the installed pointer would go on pointing at it.
    IMessageDialogs* FPrevious = nullptr;
};

// ---- The frame ------------------------------------------------------------------------------------------------

class ImageProps : public MetadataEditorsTest {
protected:
    // The base class prepares folder, settings and dialogs before the frame is constructed. The
    // frame has no parent, so TearDown deletes it.
    void SetUp() override
    {
        MetadataEditorsTest::SetUp();
        FFrame = new TfraImageProps;
        FFrame->resize(640, 560);
    }
    void TearDown() override
    {
        // The frame holds bare pointers to both the catalogue and the shown record, so it goes
        // first, then the catalogue, then, in the base class, the kept records.
        delete FFrame;
        DropCatalogue();
        MetadataEditorsTest::TearDown();
    }
    // The catalogue does not own its data module: it goes with it.
    void DropCatalogue()
    {
        // Does nothing without a catalogue, so it can be called before the first one is made and
        // again in TearDown. The module pointer is cleared right after the module is freed, so
        // that the catalogue is destroyed without a pointer to freed memory.
        if (FCatalog) {
            Free(FCatalog->DataModule());
            FCatalog->SetDataModule(nullptr);
        }
        FCatalog.reset();
    }
    // The stand-in catalogue with a row for the file, rated so.
    TCatalogItem* Catalogue(const QString& FileName, int Rating)
    {
        // One catalogue exists at a time: a second call replaces the first together with its rows.
        // The returned row belongs to the catalogue, so the pointer is good until the next call or
        // TearDown.
        DropCatalogue();
        FCatalog.reset(NewObject<standin::TStandInCatalog>());
        FCatalog->SetDataModule(FCatalog->NewThreadDataModule());
        TCatalogItem* row = FCatalog->AddItem(TMediumKey{FileName, mtFixed, QString(), 0});
        row->Rating = Rating;
        FFrame->SetCatalog(FCatalog.get());
        return row;
    }
    // Reload is called directly, so packet and rating are there when this returns and no queued
    // refresh has to be waited for. If the frame still has unapplied changes, changing the record
    // puts the save question first; a test that gets there must have scripted the answer.
    void Show(TImageItem* Item)
    {
        FFrame->SetImageItem(Item);
        FFrame->Reload();
    }
    // Reads the packet in memory, not the catalogue and not the file. A packet without the
    // property gives 0, because an empty text converts to 0, so this cannot tell a missing rating
    // from a rating of 0.
    int Rating() { return FFrame->GetXMP()->QuickGetProperty(XapNamespace, QStringLiteral("xap:Rating")).ToString().toInt(); }

    TfraImageProps* FFrame = nullptr;
    TOwnedPtr<standin::TStandInCatalog> FCatalog;
};

// Choosing a rating has two effects at different times: the catalogue row is stored at once, while
// the packet merely changes in memory and waits for Apply. That is why the save action comes on
// although the catalogue is already up to date.
TEST_F(ImageProps, ChoosingARatingStoresItInTheCatalogueAtOnceAndInThePacket)
{
    const QString file = CameraJpeg(QStringLiteral("rated.jpg"));
    TCatalogItem* row = Catalogue(file, 0);
    auto item = Record(file);
    Show(item.get());
    // A row rated 0 and a packet without a rating count as agreeing, so loading alone leaves
    // nothing to save.
    EXPECT_FALSE(FFrame->actSave->isEnabled());
    FFrame->ChooseRating(3);
    // The row is looked up again by its GUID, so the value comes from what the catalogue stored.
    EXPECT_EQ(FCatalog->LookupGUID(row->GUID())->Rating, 3);
    EXPECT_EQ(Rating(), 3);
    EXPECT_EQ(FFrame->cmbCatalogRating->currentIndex(), 3);
    EXPECT_TRUE(FFrame->actSave->isEnabled());
    EXPECT_EQ(item->Rating(), -1);  // the cached rating is read again
}

// Ctrl+4 rates in the catalogue at once; the answer to the save question holds for the file and the
// catalogue alike.
TEST_F(ImageProps, TheSaveAnswerHoldsForTheFileAndTheCatalogueRating)
{
    for (const TMsgDlgBtn answer : {mbNo, mbYes}) {
        // Each answer gets a picture of its own, so that the round with Yes starts from a file
        // without a rating.
        const QString file = CameraJpeg(answer == mbNo ? QStringLiteral("no.jpg") : QStringLiteral("yes.jpg"));
        TCatalogItem* row = Catalogue(file, 0);
        auto item = Record(file);
        Show(item.get());
        FFrame->actRating[4]->trigger();
        EXPECT_EQ(FCatalog->LookupGUID(row->GUID())->Rating, 4);
        Dialogs.Press(answer);
        // True means that the caller may go on, which holds for both answers: No settles the
        // matter as well as Yes does.
        EXPECT_TRUE(FFrame->CheckUnsavedChanges());
        // The row already holds 4 when the question comes. No must therefore put it back to the 0
        // it had when loaded, and Yes leaves the 4 and writes it to the file. After No the file
        // has no rating tag at all, so exiftool answers with an empty text.
        const int expected = answer == mbNo ? 0 : 4;
        EXPECT_EQ(FCatalog->LookupGUID(row->GUID())->Rating, expected) << (answer == mbNo ? "No" : "Yes");
        EXPECT_EQ(Exif({"-s3", "-XMP-xmp:Rating", file}), answer == mbNo ? QString() : QStringLiteral("4"));
        // The record ends with this round: the frame lets go of it first.
        FFrame->SetImageItem(nullptr);
    }
}

// The packet says 2 and the row says 4. Loading shows 4 and puts 4 into the packet in memory;
// since the file still says 2, the frame counts as modified straight after loading, without an
// edit by the user.
TEST_F(ImageProps, TheCatalogueRatingWinsOverThePacketsWhenLoaded)
{
    const QString file = CameraJpeg(QStringLiteral("rated.jpg"), {"-XMP:Rating=2"});
    Catalogue(file, 4);
    auto item = Record(file);
    Show(item.get());
    EXPECT_EQ(FFrame->cmbCatalogRating->currentIndex(), 4);
    EXPECT_EQ(Rating(), 4);
    EXPECT_TRUE(FFrame->Modified());
}

// No catalogue is given to the frame here. The checks use isHidden, which tells whether the panel
// was hidden on purpose; isVisible would be false for the parts of a frame that is not on screen,
// whatever their state.
TEST_F(ImageProps, WithoutCatalogueTheRatingIsHiddenAndItsKeysDoNothing)
{
    const QString file = CameraJpeg(QStringLiteral("plain.jpg"));
    auto item = Record(file);
    Show(item.get());
    EXPECT_TRUE(FFrame->pnlRating->isHidden());
    EXPECT_FALSE(FFrame->actRating[3]->isEnabled());
    FFrame->actRating[3]->trigger();
    EXPECT_FALSE(FFrame->Modified());
    EXPECT_EQ(Rating(), 0);
}

TEST_F(ImageProps, TheCaptionShowsAmpersandsAndMarkupAsTyped)
{
    // The name holds the characters that mean something in HTML. Correctly escaped, it appears in
    // the caption's source as &amp; &lt;b&gt;Jerry and, once laid out, reads as typed. Left raw,
    // <b> would be taken as markup and vanish from the shown text.
    const QString file = CameraJpeg(QStringLiteral("Tom & <b>Jerry.jpg"));
    auto item = Record(file);
    Show(item.get());
    QTextDocument shown;
    // The text document stands in for the label: it interprets the caption's HTML, and toPlainText
    // gives what a user would read.
    shown.setHtml(FFrame->CaptionText());
    EXPECT_TRUE(shown.toPlainText().contains(QStringLiteral("Tom & <b>Jerry.jpg"))) << shown.toPlainText().toStdString();
    EXPECT_FALSE(FFrame->CaptionText().contains(QStringLiteral("<b>Jerry")));
    EXPECT_TRUE(FFrame->CaptionText().contains(QStringLiteral("&amp; &lt;b&gt;Jerry")));
}

TEST_F(ImageProps, AnImageWithoutThumbnailShowsTheCrossAndHidesTheThumbnail)
{
    const QString file = CameraJpeg(QStringLiteral("nothumb.jpg"));
    auto item = Record(file);
    // The thumbnail is cleared before Show, so loading finds none. The label then carries the
    // cross as its pixmap although it is hidden, which lets the test look at the picture without
    // showing the frame.
    item->ClearThumb();
    Show(item.get());
    ASSERT_FALSE(FFrame->imgThumb->pixmap().isNull());
    const QImage cross = FFrame->imgThumb->pixmap().toImage();
    // The middle pixel is sampled because both diagonals run through it whatever the size of the
    // pixmap.
    EXPECT_EQ(QColor(cross.pixel(cross.width() / 2, cross.height() / 2)).red(), 255);  // the diagonals meet red
    EXPECT_TRUE(FFrame->imgThumb->isHidden());
}

TEST_F(ImageProps, ApplyWritesTitleAndRatingThatExiftoolReadsAndFiresItsEventsInOrder)
{
    // An umlaut, an en dash and two Chinese characters: a title that would come back changed if a
    // step on the way to the file used a one-byte encoding.
    const QString title = QStringLiteral("Zürich – 東京");
    for (const auto& [file, written] : ApplyTargets()) {
        SCOPED_TRACE(file.toStdString());
        TCatalogItem* row = Catalogue(file, 0);
        // A kept record, because in the second round the frame still points at the first one until
        // the new one is set.
        Show(KeptRecord(file));
        QStringList events;
        // Both handlers write into the list of this round, so they are set anew in each round. The
        // names in the list show the order as well as the record handed over: before:apply.jpg
        // must come ahead of after:apply.jpg.
        FFrame->OnBeforeApply = [&](TImageItem* Item) { events << "before:" + QFileInfo(Item->FileName).fileName(); };
        FFrame->OnAfterApply = [&](TImageItem* Item) { events << "after:" + QFileInfo(Item->FileName).fileName(); };
        FFrame->GetXMP()->QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), title);
        FFrame->ChooseRating(4);
        ASSERT_TRUE(FFrame->Apply()) << FFrame->ApplyError().toStdString();
        EXPECT_FALSE(FFrame->Modified());
        const QString name = QFileInfo(file).fileName();
        EXPECT_EQ(events, QStringList({"before:" + name, "after:" + name}));
        EXPECT_EQ(Exif({"-s3", "-XMP-dc:Title", written}), title);
        EXPECT_EQ(Exif({"-s3", "-XMP:Rating", written}), QStringLiteral("4"));
        EXPECT_EQ(FCatalog->LookupGUID(row->GUID())->Rating, 4);
        EXPECT_TRUE(FCatalog->Calls.contains(QStringLiteral("StoreItemToDataBase")));
    }
}

// Apply writes an image file through the one save path (its recorder hears the file); a side file's image
// is left as it is.
TEST_F(ImageProps, ApplyWritesTheImageThroughTheSavePath)
{
    QStringList recorded;
    // Setting a recorder returns the one it replaces. It must be put back at the end, because the
    // lambda writes into a list that lives on this test's stack.
    const TImageWriteRecorder old = SetImageWriteRecorder([&](const TImageWrite& Write) { recorded << Write.Target; });
    for (const auto& [file, written] : ApplyTargets()) {
        SCOPED_TRACE(file.toStdString());
        recorded.clear();
        QFile image(file);
        ASSERT_TRUE(image.open(QIODevice::ReadOnly));
        const QByteArray before = image.readAll();
        image.close();
        Show(KeptRecord(file));
        FFrame->GetXMP()->QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Quay"));
        ASSERT_TRUE(FFrame->Apply()) << FFrame->ApplyError().toStdString();
        ASSERT_TRUE(image.open(QIODevice::ReadOnly));
        const bool changed = image.readAll() != before;
        // The JPEG is its own target, so its bytes must change. The picture named as RAW must stay
        // byte for byte the same, since its title goes to apply.xmp.
        EXPECT_EQ(changed, file == written);
        // The recorder hears about image files and not about the side file: one entry with the
        // picture's path for the JPEG, none for the RAW name.
        EXPECT_EQ(recorded, changed ? QStringList{file} : QStringList{});
    }
    SetImageWriteRecorder(old);
}

// Apply over a file that holds more than one 8-bit picture (pages, 16-bit samples, annotation marks) writes the
// title into it and keeps all of that: a rewrite of the metadata loses nothing, so the windows' save-loss
// question is not put. A picture saved over its file while Apply runs (its handlers) takes that question
// instead of being refused, as the viewer's saves do; outside Apply such a save is refused.
TEST_F(ImageProps, ApplyKeepsPagesDepthAndMarksAndSavesBeneathItAskTheWindowsQuestion)
{
    // Collects the questions put during the test as file name and loss. The answer stays false
    // throughout, so a save that does ask is declined.
    QStringList asked;
    bool answer = false;
    const TSaveLossQuestion held = SetWindowSaveLossQuestion([&](const QString& File, const QString& Lost) {
        asked << QFileInfo(File).fileName() + ": " + Lost;
        return answer;
    });
    const QString marked = FScratch.filePath(QStringLiteral("marked.tif"));
    ASSERT_TRUE(brs::testing::WriteFile(marked, brs::testing::AnnotatedTiff(24, 16, 200, "marks")));
    const QString pages = FScratch.filePath(QStringLiteral("pages.tif"));
    // Three pictures written to one TIFF become its three pages. This file serves twice: first as
    // a target of Apply, later as the one saved over itself while another picture is being
    // applied.
    test::RunPeerTool(QStringLiteral("convert"), {"-size", "24x16", "xc:red", "xc:green", "xc:blue", "-depth", "8", pages});
    const QString deep = FScratch.filePath(QStringLiteral("deep.tif"));
    test::RunPeerTool(QStringLiteral("convert"), {"-size", "24x16", "gradient:red-blue", "-depth", "16", deep});
    // What must survive the metadata write. identify prints a line with the bit depth for each
    // page, so 8 three times stands for three 8-bit pages and a single 16 for one deep page. A
    // flattened or reduced file would give a different text.
    struct TCase {
        QString File;
        QString Pictures;  // identify: depth of each page
        bool Marks;
    } cases[] = {{marked, "8", true}, {pages, "8\n8\n8", false}, {deep, "16", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        Show(KeptRecord(c.File));
        FFrame->GetXMP()->QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Quay"));
        ASSERT_TRUE(FFrame->Apply()) << FFrame->ApplyError().toStdString();
        EXPECT_EQ(Exif({"-s3", "-XMP-dc:Title", c.File}), QStringLiteral("Quay"));
        EXPECT_EQ(test::PeerToolText(QStringLiteral("identify"), {"-format", "%z\n", c.File}), c.Pictures);
        const QString tiffinfo = test::PeerToolText(QStringLiteral("tiffinfo"), {c.File});
        // tiffinfo lists a tag it has no name for by its number. Of the three files the one made
        // with annotation marks must show Tag 40000, both to prove that it was kept and to prove
        // that Apply does not add it elsewhere.
        EXPECT_EQ(tiffinfo.contains(QStringLiteral("Tag 40000")), c.Marks) << tiffinfo.toStdString();
    }
    // Three Apply calls have passed without a question, though these files hold pages, depth or
    // marks that a plain save would lose.
    EXPECT_EQ(asked, QStringList());

    // A save of the 3-page file over itself beneath Apply asks; No leaves the file as it is.
    auto record = Record(pages);
    const QByteArray before = FileBytes(pages);
    // Starts as true, so that false afterwards proves two things: the handler ran, and its save
    // was declined.
    bool saved = true;
    // The handler runs inside Apply and saves a different file from the one being applied. The
    // picture is loaded first, since the save writes what the record holds.
    FFrame->OnBeforeApply = [&](TImageItem*) {
        record->Load(0, 0);
        saved = record->Save(90, 0, QString(), true, true, false, tcLZW);
    };
    Show(KeptRecord(marked));
    FFrame->GetXMP()->QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Pier"));
    ASSERT_TRUE(FFrame->Apply()) << FFrame->ApplyError().toStdString();
    EXPECT_FALSE(saved);
    // One question in total, naming the file that would be overwritten and the loss. The marked
    // file being applied at that moment appears in no question.
    EXPECT_EQ(asked, QStringList{QStringLiteral("pages.tif: 3 pages")});
    EXPECT_EQ(FileBytes(pages), before);
    // Outside Apply the same save is refused with the path's reason, the question not put.
    record->Unload();
    // Loaded afresh, so that this save starts from the same state as the one in the handler. The
    // difference is that no Apply is running: the save throws, and the count of questions stays at
    // 1.
    record->Load(0, 0);
    EXPECT_THROW(record->Save(90, 0, QString(), true, true, false, tcLZW), Exception);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(FileBytes(pages), before);
    // The handler refers to the local record and the local flag, so the frame must not keep it
    // once this test ends.
    FFrame->OnBeforeApply = nullptr;
    SetWindowSaveLossQuestion(held);
}

// Apply writes what the user set and nothing the schema merely offers: no defaults (orientation, focal
// length, colour space, flash, camera), no made-up creation date in XMP or IPTC; a property deleted in the
// tree leaves the packet and its IPTC mirror.
TEST_F(ImageProps, ApplyWritesWhatTheUserSetAndADeletedPropertyGoes)
{
    // The # after a tag name makes exiftool take the value as the stored number, so 6 is written
    // as it stands and not looked up as a text.
    const QString file = CameraJpeg(QStringLiteral("set.jpg"), {"-EXIF:Orientation#=6", "-EXIF:FocalLength=50",
                                                               "-XMP-photoshop:Country=Switzerland",
                                                               "-IPTC:Country-PrimaryLocationName=Switzerland"});
    auto item = Record(file);
    Show(item.get());
    TXMP* xmp = FFrame->GetXMP();
    xmp->QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Quay"));
    // Freeing the parameter takes it out of the packet's design, as deleting it in the tree does.
    // The frame cannot notice that by itself: AfterTreeDelete tells it about the deletion, and
    // SetModified marks it as having something to apply.
    Free(xmp->XMPDesign()->FindCommand(QStringLiteral("photoshop:Country"), true));
    FFrame->MetaInfo()->AfterTreeDelete(nullptr);
    FFrame->SetModified(true);
    ASSERT_TRUE(FFrame->Apply()) << FFrame->ApplyError().toStdString();
    // JSON with family 1 group names keeps like-named tags apart, such as the orientation in IFD0
    // and the one in XMP-tiff. With -n the values come as numbers, which is why the orientation
    // can be compared with 6.
    const QJsonObject tags = QJsonDocument::fromJson(test::RunPeerTool(QStringLiteral("exiftool"), {"-j", "-G1", "-n", file}))
                                 .array()
                                 .first()
                                 .toObject();
    EXPECT_EQ(tags.value("XMP-dc:Title").toString(), QStringLiteral("Quay"));
    // The title was set in XMP alone; Apply carries it over to its IPTC counterpart, replacing the
    // title the camera picture came with.
    EXPECT_EQ(tags.value("IPTC:ObjectName").toString(), QStringLiteral("Quay"));
    EXPECT_EQ(tags.value("IFD0:Orientation").toInt(), 6);
    // Two groups in one list: properties and dates the schema offers and nobody filled in, and at
    // the end the deleted country with its IPTC mirror. The EXIF orientation and focal length
    // exist in the file, so their XMP forms here would be copies nobody asked for.
    for (const char* absent : {"XMP-tiff:Orientation", "XMP-exif:FocalLength", "XMP-exif:ColorSpace", "XMP-exif:Flash",
                               "XMP-tiff:Make", "XMP-tiff:Model", "XMP-photoshop:DateCreated", "IPTC:DateCreated",
                               "IPTC:TimeCreated", "XMP-photoshop:Country", "IPTC:Country-PrimaryLocationName"})
        EXPECT_FALSE(tags.contains(QLatin1String(absent))) << absent;
    // What the file held and the user left stays.
    EXPECT_EQ(tags.value("IPTC:City").toString(), QStringLiteral("Basel"));
}

TEST_F(ImageProps, WithoutTheImageWriteRightApplyWritesNothing)
{
    const QString file = CameraJpeg(QStringLiteral("guarded.jpg"));
    auto item = Record(file);
    Show(item.get());
    const QByteArray before = FileBytes(file);
    // The right is taken away after loading, so the frame has a picture and a packet as usual and
    // the refusal concerns writing alone.
    CurrentUser()->Authorization()->Image()->SetLevel(100);
    FFrame->GetXMP()->QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Not allowed"));
    // Marked as modified, so that the save action being off can be put down to the missing right
    // and not to an unchanged frame.
    FFrame->SetModified(true);
    EXPECT_FALSE(FFrame->actSave->isEnabled());
    EXPECT_FALSE(FFrame->Apply());
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Message, QStringLiteral("Insufficient user permissions."));
    EXPECT_EQ(FileBytes(file), before);
    EXPECT_TRUE(FFrame->Modified());
}

// A write that fails is said with the file and its reason, the frame stays modified and the file as it was.
TEST_F(ImageProps, AFailedApplyIsReportedAndKeepsTheChanges)
{
    // A case is a name, which also names its picture, and a function that spoils the file after
    // the frame has loaded it. A further way of failing needs one more entry in the table below.
    struct TCase {
        const char* Name;
        std::function<void(const QString&)> Damage;
    };
    // (A picture made read-only is not among them: its packet goes to the side file kept in the program's
    // store, see ApplyOnAReadOnlyPictureWritesTheKeptSideFile.)
    const TCase cases[] = {
        {"vanished", [](const QString& F) { QFile::remove(F); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = CameraJpeg(QStringLiteral("%1.jpg").arg(QLatin1String(c.Name)));
        TImageItem* item = KeptRecord(file);
        Show(item);
        FFrame->GetXMP()->QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Lost?"));
        FFrame->SetModified(true);
        const QByteArray before = FileBytes(file);
        c.Damage(file);
        // Messages from loading or from an earlier case must not count: exactly one box is
        // expected from the Apply that follows.
        Dialogs.Requests.clear();
        EXPECT_FALSE(FFrame->Apply());
        EXPECT_TRUE(FFrame->Modified());
        EXPECT_FALSE(FFrame->ApplyError().isEmpty());
        ASSERT_EQ(Dialogs.Requests.size(), 1u);
        EXPECT_TRUE(Dialogs.Requests[0].Message.contains(QFileInfo(file).fileName()));
        // A vanished file has no bytes to compare. The check applies to cases whose damage leaves
        // the file in place.
        if (QFileInfo::exists(file)) {
            EXPECT_EQ(FileBytes(file), before);
        }
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST_F(ImageProps, ApplyOnAReadOnlyPictureWritesTheKeptSideFile)
{
    const QString file = CameraJpeg(QStringLiteral("read-only.jpg"));
    TImageItem* item = KeptRecord(file);
    Show(item);
    FFrame->GetXMP()->QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Kept aside"));
    FFrame->SetModified(true);
    const QByteArray before = FileBytes(file);
    // The write right goes after loading. Apply must notice the state of the file when it writes,
    // not when it was opened.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadUser);
    EXPECT_TRUE(FFrame->Apply()) << FFrame->ApplyError().toStdString();
    EXPECT_FALSE(FFrame->Modified());
    EXPECT_EQ(FileBytes(file), before);
    // The record itself tells where its packet now lives: a path with a Thumbs folder in it, not
    // beside the picture. The picture keeps its bytes, yet Apply counts as successful and the
    // frame as unmodified, because the title was stored.
    const QString side = FFrame->MetaInfo()->ImageItem()->XMPFileName();
    EXPECT_TRUE(side.contains(QLatin1String("/Thumbs/"))) << side.toStdString();
    EXPECT_EQ(Exif({"-s3", "-XMP-dc:Title", side}), QStringLiteral("Kept aside"));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(ImageProps, ADamagedPacketOpensWithItsReasonAndApplyOff)
{
    // The side file below has the same base name, damaged, which ties it to this picture. The JPEG
    // itself is in order.
    const QString file = CameraJpeg(QStringLiteral("damaged.jpg"));
    // A side file that is no XML takes the place of the image's packet.
    const QString side = FScratch.filePath(QStringLiteral("damaged.xmp"));
    {
        QFile sideFile(side);
        ASSERT_TRUE(sideFile.open(QIODevice::WriteOnly));
        // The markup breaks off inside an open element, so an XML parser must fail on it.
        sideFile.write("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF");
    }
    const QByteArray before = FileBytes(side);
    auto item = Record(file);
    Show(item.get());
    EXPECT_FALSE(FFrame->LoadError().isEmpty());
    // Even a modified frame must not offer to save here. Writing a packet that could not be read
    // would replace the damaged file with one lacking whatever it still held, so its bytes are
    // compared at the end.
    FFrame->SetModified(true);
    EXPECT_FALSE(FFrame->actSave->isEnabled());
    EXPECT_FALSE(FFrame->Apply());
    EXPECT_EQ(FileBytes(side), before);
}

TEST_F(ImageProps, ChangingTheImageWithUnappliedChangesAsksFirst)
{
    const QString first = CameraJpeg(QStringLiteral("first.jpg"));
    auto a = Record(first);
    auto b = Record(CameraJpeg(QStringLiteral("second.jpg")));
    Show(a.get());
    FFrame->GetXMP()->QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Asked"));
    FFrame->SetModified(true);
    // The answer is scripted before SetImageItem, since that call puts the question and returns
    // after it is settled. Yes applies the title to the first picture before the second one takes
    // its place.
    Dialogs.Press(mbYes);
    FFrame->SetImageItem(b.get());
    // Ask-once questions are recorded apart from plain messages, with their key. DetailsUnsaved is
    // the key whose stored forms, with the prefixes KV and KV_Res_, are written further down.
    ASSERT_EQ(Dialogs.AskOnceRequests.size(), 1u);
    EXPECT_EQ(Dialogs.AskOnceRequests[0].Key, QStringLiteral("DetailsUnsaved"));
    EXPECT_TRUE(Dialogs.AskOnceRequests[0].Message.contains(QStringLiteral("first.jpg")));
    EXPECT_EQ(Exif({"-s3", "-XMP-dc:Title", first}), QStringLiteral("Asked"));
    // Once the user ticked "do not ask again" with No, nothing is asked and nothing written.
    Show(a.get());
    FFrame->SetModified(true);
    // What a ticked box leaves behind: 1 under the first name and the answer under the second.
    // With these in place the count of questions stays at 1, although the frame is modified when
    // the picture changes.
    WriteToRegistry(QStringLiteral("AskOnce"), QStringLiteral("KVDetailsUnsaved"), 1);
    WriteToRegistry(QStringLiteral("AskOnce"), QStringLiteral("KV_Res_DetailsUnsaved"), int(mrNo));
    FFrame->SetImageItem(b.get());
    EXPECT_EQ(Dialogs.AskOnceRequests.size(), 1u);
}

// exiftool's reading of every tag but the file's layout and the marks of the tool and of a save.
test::TReading ExiftoolReading(const QString& File)
{
    return test::ExiftoolTags(File, {"JFIF:", "XMP-x:XMPToolkit", "XMP-dc:Format", "XMP-xmp:CreatorTool",
                                     "IFD1:ThumbnailOffset", "IFD1:ThumbnailLength"});
}

// The frame's editor of a property on its first page (none when the page has none).
QLineEdit* FieldOf(TfraImageProps* Frame, const QString& Command)
{
    // An editor may belong to a parameter nested inside the property, such as one entry of a
    // property with several, so the search climbs from the editor's parameter through its parents
    // until the command matches. The first editor found is returned. Widgets that are bound to no
    // parameter are passed over.
    for (auto* edit : Frame->MetaInfo()->PageControl1->widget(0)->findChildren<QLineEdit*>())
        for (const TMacroParam* p = TMacroParamEditorHandler::ParamOf(edit); p; p = p->ParentParam())
            if (p->ParamCommand == Command) return edit;
    return nullptr;
}

// Another window writes the shown file while a title typed in the frame is not applied yet (the classify
// manager's Exif window and IPTC editor, after which the frame reads the file again): the typed title, and a
// property deleted in the tree, stay over what is read, without a question, the frame stays modified, and Apply
// writes them beside what the other window wrote, which stays. Declined, the typed title does not come back with a read of the file.
TEST_F(ImageProps, ATitleTypedAndNotAppliedOutlivesAnotherWindowsWriteOfTheFile)
{
    // One way in which another window writes the file. Write works on the same record the frame
    // shows, and Written lists what exiftool must read right after it and still read once the
    // frame has applied its own changes.
    struct TRoad {
        const char* Name;
        std::function<bool(TImageItem&)> Write;  // true when the road says it wrote
        QMap<QString, QString> Written;          // what exiftool reads it wrote, and still reads after Apply
    };
    const TRoad roads[] = {
        {"the Exif window's comment", [](TImageItem& I) { return I.WriteExifComment(QStringLiteral("Written aside")); },
         {{"ExifIFD:UserComment", "Written aside"}}},
        {"the Exif window's date",
         [](TImageItem& I) { return I.WriteExifDateTime(EncodeDate(2021, 6, 7) + EncodeTime(8, 9, 10, 0)); },
         {{"ExifIFD:DateTimeOriginal", "2021:06:07 08:09:10"}, {"XMP-photoshop:DateCreated", "2021:06:07 08:09:10+02:00"}}},
        {"the IPTC editor's city",
         [](TImageItem& I) {
             // The city's road takes three steps: read the tags of the file, change one, write
             // them back. The other tags travel along as they were read.
             TIPTCTags tags;
             tags.ReadFromFile(I.FileName, false);
             tags.UpdateIPTCValue(QStringLiteral("City"), QStringLiteral("Lausanne"));
             return tags.WriteToFile(I.FileName);
         },
         {{"IPTC:City", "Lausanne"}, {"XMP-photoshop:City", "Lausanne"}}},
    };
    // XMP and IPTC agree from the start on title, city, keyword and country. A later write thus
    // finds no old differences to level out, and the tags that change can be put down to the edits
    // made here.
    const QStringList held{"-XMP-dc:Title=Harbour at dusk", "-XMP-photoshop:City=Basel", "-XMP-dc:Subject=harbour",
                           "-ExifIFD:DateTimeOriginal=2020:01:02 03:04:05",
                           "-XMP-photoshop:DateCreated=2020:01:02 03:04:05+02:00", "-XMP-photoshop:Country=Switzerland",
                           "-IPTC:Country-PrimaryLocationName=Switzerland"};
    const QString typed = QStringLiteral("Harbour at dusk, typed");
    // What Apply of the title and of the country deleted may change besides: their mirrors, the program named,
    // the marks of a save.
    const QSet<QString> editsAndMarks{"XMP-dc:Title", "IPTC:ObjectName", "IFD0:XPTitle", "XMP-photoshop:Country",
                                      "IPTC:Country-PrimaryLocationName", "IPTC:OriginatingProgram", "IPTC:ProgramVersion",
                                      "IFD0:Software"};
    int n = 0;
    for (const TRoad& road : roads) {
        SCOPED_TRACE(road.Name);
        const QString file = CameraJpeg(QStringLiteral("aside%1.jpg").arg(n++), held);
        TImageItem* item = KeptRecord(file);
        Show(item);
        // The field is worked with key events, as a user would, because an edit in the frame has
        // to be noticed as one. End puts the cursor behind the text, so the typed part makes
        // Harbour at dusk, typed.
        QLineEdit* title = FieldOf(FFrame, QStringLiteral("dc:title"));
        ASSERT_NE(title, nullptr);
        ASSERT_EQ(title->text(), QStringLiteral("Harbour at dusk"));
        QTest::keyClick(title, Qt::Key_End);
        QTest::keyClicks(title, QStringLiteral(", typed"));
        ASSERT_TRUE(FFrame->Modified());
        // And the country deleted in the tree.
        Free(FFrame->GetXMP()->XMPDesign()->FindCommand(QStringLiteral("photoshop:Country"), true));
        FFrame->MetaInfo()->AfterTreeDelete(nullptr);

        ASSERT_TRUE(road.Write(*item));
        const test::TReading written = ExiftoolReading(file);
        // Checks the road itself before the frame comes into play: if the other window's write did
        // not arrive, the rest of the round would prove nothing.
        for (auto it = road.Written.cbegin(); it != road.Written.cend(); ++it)
            ASSERT_EQ(written.value(it.key()).join(QLatin1String(", ")), it.value()) << it.key().toStdString();
        Dialogs.Requests.clear();
        Dialogs.AskOnceRequests.clear();
        // The refresh runs from a timer, so the test lets the event loop turn until the timer has
        // stopped, for five seconds at the longest. This is the path on which the file is read
        // again beneath unapplied edits.
        FFrame->QueueRefresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !FFrame->timRefresh->isActive(); }, 5000));
        EXPECT_TRUE(Dialogs.Requests.empty());
        EXPECT_TRUE(Dialogs.AskOnceRequests.empty());
        EXPECT_TRUE(FFrame->Modified());
        // Looked up again, because reading the file may have rebuilt the editors; the pointer from
        // before the refresh must not be used.
        title = FieldOf(FFrame, QStringLiteral("dc:title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), typed);

        ASSERT_TRUE(FFrame->Apply()) << FFrame->ApplyError().toStdString();
        const test::TReading applied = ExiftoolReading(file);
        EXPECT_EQ(applied.value(QStringLiteral("XMP-dc:Title")), QStringList{typed});
        EXPECT_EQ(applied.value(QStringLiteral("IPTC:ObjectName")), QStringList{typed});
        EXPECT_FALSE(applied.contains(QStringLiteral("XMP-photoshop:Country")));
        EXPECT_FALSE(applied.contains(QStringLiteral("IPTC:Country-PrimaryLocationName")));
        for (auto it = road.Written.cbegin(); it != road.Written.cend(); ++it)
            EXPECT_EQ(applied.value(it.key()).join(QLatin1String(", ")), it.value()) << it.key().toStdString();
        // Compares the file after the other window's write with the file after Apply. Whatever
        // changed must be one of the two edits, a mirror of them or a mark of the save; another
        // key means that Apply overwrote something it did not own.
        for (const QString& key : test::ChangedKeys(written, applied))
            EXPECT_TRUE(editsAndMarks.contains(key)) << key.toStdString() << " changed by Apply";
    }

    // Typed, then declined when asked: the file read again shows what it holds.
    const QString file = CameraJpeg(QStringLiteral("declined.jpg"), held);
    TImageItem* item = KeptRecord(file);
    Show(item);
    QLineEdit* title = FieldOf(FFrame, QStringLiteral("dc:title"));
    ASSERT_NE(title, nullptr);
    QTest::keyClick(title, Qt::Key_End);
    QTest::keyClicks(title, QStringLiteral(", typed"));
    // No gives the edit up for good. The same queued refresh that kept the typed title in the
    // rounds above must now show the title from the file, with the frame unmodified.
    Dialogs.Press(mbNo);
    EXPECT_TRUE(FFrame->CheckUnsavedChanges());
    FFrame->QueueRefresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FFrame->timRefresh->isActive(); }, 5000));
    EXPECT_FALSE(FFrame->Modified());
    title = FieldOf(FFrame, QStringLiteral("dc:title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Harbour at dusk"));
}

TEST_F(ImageProps, ImportMetaBringsTheIPTCCityIntoThePacket)
{
    const QString file = CameraJpeg(QStringLiteral("import.jpg"), {"-XMP:Rating=1"});
    auto item = Record(file);
    Show(item.get());
    // Gives the packet a city that differs from the Basel in the picture's IPTC data. The import
    // is a question first; after Yes the IPTC value replaces the one in the packet, in memory,
    // which leaves the frame modified.
    FFrame->GetXMP()->QuickSetProperty(QStringLiteral("http://ns.adobe.com/photoshop/1.0/"),
                                       QStringLiteral("photoshop:City"), QStringLiteral("Elsewhere"));
    Dialogs.Press(mbYes);
    FFrame->ImportMeta();
    EXPECT_EQ(FFrame->GetXMP()
                  ->QuickGetProperty(QStringLiteral("http://ns.adobe.com/photoshop/1.0/"), QStringLiteral("photoshop:City"))
                  .ToString(),
              QStringLiteral("Basel"));
    EXPECT_TRUE(FFrame->Modified());
    // The import also turns to the advanced page, so the user sees the result there.
    EXPECT_EQ(FFrame->MetaInfo()->PageControl1->currentWidget(), FFrame->MetaInfo()->tsAdvanced);
}

TEST_F(ImageProps, AnExportedXMPFileIsReadByExiftoolAndImportsBack)
{
    const QString file = CameraJpeg(QStringLiteral("export.jpg"));
    auto item = Record(file);
    Show(item.get());
    // The title is set in memory and not applied, so finding it in the exported file shows that
    // the export writes the packet as it stands in the frame and not the picture's stored one.
    FFrame->GetXMP()->QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Exported"));
    const QString exported = FScratch.filePath(QStringLiteral("out.xmp"));
    FFrame->ExportXMPFile(exported);
    EXPECT_EQ(Exif({"-s3", "-XMP-dc:Title", exported}), QStringLiteral("Exported"));
    // A second picture with the title Harbour at dusk: reading Exported afterwards can come from
    // the imported file alone.
    auto other = Record(CameraJpeg(QStringLiteral("import2.jpg")));
    Show(other.get());
    FFrame->ImportXMPFile(exported);
    EXPECT_EQ(FFrame->GetXMP()->QuickGetProperty(DcNamespace, QStringLiteral("dc:title")).ToString(),
              QStringLiteral("Exported"));
    EXPECT_TRUE(FFrame->Modified());
}

TEST_F(ImageProps, TheEditorSchemaDesignerWorksOnACopyTakenBackOnlyOnOK)
{
    auto item = Record(CameraJpeg(QStringLiteral("schema.jpg")));
    Show(item.get());
    // The schema as text, so that a change anywhere in it would show in the comparison after
    // Cancel.
    const QString before = FFrame->GetMetaSchemaModel()->AsString();
    // Must be set up before EditMetaSchema, which opens a modal dialog and does not return until
    // it is closed. The handler closes it from inside that loop; false stands for Cancel, true for
    // OK.
    WhenModal([](QWidget* Modal) { Close(Modal, false); });
    FFrame->EditMetaSchema();
    EXPECT_EQ(FFrame->GetMetaSchemaModel()->AsString(), before);
    EXPECT_FALSE(FFrame->SchemaEdited());
    WhenModal([](QWidget* Modal) { Close(Modal, true); });
    FFrame->EditMetaSchema();
    // OK counts as an edit even though nothing was changed in the designer, and it writes the
    // schema file as well.
    EXPECT_TRUE(FFrame->SchemaEdited());
    EXPECT_EQ(FFrame->GetMetaSchemaModel()->Groups()->Count(), 6);
    EXPECT_TRUE(QFileInfo::exists(MetaSchemaModelFile));
}

// ---- The frame on a catalogue file ------------------------------------------------------------------------

// A catalogue file of the test's own in the scratch folder (the setting "OpenCatalog" on), opened as the
// program opens one; the sqlite3 shell reads it from outside.
class ImagePropsOnACatalogue : public MetadataEditorsTest {
protected:
    void SetUp() override
    {
        MetadataEditorsTest::SetUp();
        // The catalogue folder is a global, swapped here for one in the scratch folder and put
        // back in TearDown. It has to point there before the catalogue units start, as does the
        // OpenCatalog setting, otherwise the test would work on the wrong catalogue or on none.
        FCatalogDir = std::exchange(CatalogDir, FScratch.filePath(QStringLiteral("catalog")));
        QDir().mkpath(CatalogDir);
        WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
        InitializeDataModule();
        InitializeCatalog();
        CurrentUser()->Authorization()->AllowAll();
        // The module is the connection and the catalogue works through it, so the module comes
        // first here and goes last in TearDown. If the connection fails, the assertion stops
        // before a catalogue is made over it.
        FModule.reset(NewObject<TKVDM>(nullptr, false));
        ASSERT_TRUE(FModule->Connected());
        FCatalog.reset(NewObject<TCatalog>(nullptr, FModule.get()));
        FFrame = new TfraImageProps;
        FFrame->resize(640, 560);
        FFrame->SetCatalog(FCatalog.get());
    }
    void TearDown() override
    {
        // The reverse of SetUp: the frame, which points at the catalogue, then the catalogue, then
        // its module, and after these the units. Settings and folder are put back when nothing
        // uses them any longer.
        delete FFrame;
        FCatalog.reset();
        FModule.reset();
        FinalizeCatalog();
        FinalizeDataModule();
        DeleteFromRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"));
        // Set by the test with the reader threads alone. Removing it here and not there covers the
        // case that an assertion ends that test early.
        DeleteFromRegistry(QString(), QStringLiteral("ReaderThreadCount"));
        CatalogDir = FCatalogDir;
        MetadataEditorsTest::TearDown();
    }
    // The file's row added with the rating, as the viewer's cataloguing adds it; its GUID.
    QString Catalogued(const QString& FileName, int Rating)
    {
        // FindOrAddImageItem fills the row passed to it, the rating is set on that copy, and
        // storing writes it to the file. The objects end with this call; the GUID is what tests
        // use to find the row from outside.
        auto image = Record(FileName);
        TOwnedPtr<TCatalogItem> row(NewObject<TCatalogItem>(nullptr));
        EXPECT_TRUE(FCatalog->FindOrAddImageItem(image.get(), row.get(), true));
        row->Rating = Rating;
        EXPECT_TRUE(FCatalog->StoreItemToDataBase(row.get(), false));
        return row->GUID();
    }
    // One value of a query as the sqlite3 shell prints it (several rows joined by line breaks).
    static QString Shell(const QString& Sql)
    {
        // A process of its own sees what has been committed to the file, not what a connection in
        // this program still holds back. Opened read-only, it cannot disturb the catalogue under
        // test.
        return test::PeerToolText(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), DefaultCatalogFileName(), Sql});
    }
    // Makes an SQL text literal: quotes inside are doubled, so O'Hara becomes 'O''Hara'. Paths and
    // GUIDs go through here before they are put into a statement.
    static QString Quoted(QString Text) { return QLatin1Char('\'') + Text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }
    static QString RowRating(const QString& GUID)
    {
        return Shell(QStringLiteral("SELECT Rating FROM kvCatalogItem WHERE GUID = %1;").arg(Quoted(GUID)));
    }
    static QString RowsOfFile(const QString& FileName)
    {
        // Gives count and highest rating in one text: 1|3 is a single row rated 3, and 0|- is no
        // row. The ifnull is needed because max over no rows is NULL, and joining NULL to a text
        // would make the whole result NULL. The count also uncovers a file catalogued twice.
        return Shell(QStringLiteral("SELECT count(*) || '|' || ifnull(max(Rating), '-') FROM kvCatalogItem WHERE FileName = %1;")
                         .arg(Quoted(FileName)));
    }
    static QString XMPRow(const QString& GUID, const QString& Property)
    {
        return Shell(QStringLiteral("SELECT XMP_Value FROM kvImageXMP WHERE ImageGUID = %1 AND XMP_Property = %2;")
                         .arg(Quoted(GUID), Quoted(Property)));
    }
    void Show(TImageItem* Item)
    {
        FFrame->SetImageItem(Item);
        FFrame->Reload();
    }
    int Rating() { return FFrame->GetXMP()->QuickGetProperty(XapNamespace, QStringLiteral("xap:Rating")).ToString().toInt(); }

    TfraImageProps* FFrame = nullptr;
    TOwnedPtr<TKVDM> FModule;
    TOwnedPtr<TCatalog> FCatalog;
    QString FCatalogDir;
};

// The rating goes into the catalogue file when it is chosen; the image itself is written only by Apply.
TEST_F(ImagePropsOnACatalogue, AChosenRatingIsInTheCatalogueFileAtOnceAndInTheImageAfterApply)
{
    const QString file = CameraJpeg(QStringLiteral("rated.jpg"));
    const QString guid = Catalogued(file, 1);
    auto item = Record(file);
    Show(item.get());
    EXPECT_EQ(FFrame->cmbCatalogRating->currentIndex(), 1);
    // Taken after loading and compared after the rating is chosen, to show that the row in the
    // catalogue file changes while the picture does not.
    const QByteArray before = FileBytes(file);
    FFrame->ChooseRating(3);
    EXPECT_EQ(RowRating(guid), QStringLiteral("3"));
    EXPECT_EQ(RowsOfFile(file), QStringLiteral("1|3"));
    EXPECT_EQ(FileBytes(file), before);
    EXPECT_TRUE(FFrame->actSave->isEnabled());
    FFrame->actRating[5]->trigger();  // Ctrl+5
    EXPECT_EQ(RowRating(guid), QStringLiteral("5"));
    ASSERT_TRUE(FFrame->Apply()) << FFrame->ApplyError().toStdString();
    EXPECT_EQ(Exif({"-s3", "-XMP:Rating", file}), QStringLiteral("5"));
    EXPECT_EQ(RowsOfFile(file), QStringLiteral("1|5"));
    EXPECT_TRUE(XMPRow(guid, QStringLiteral("xap:Rating")).startsWith(QLatin1Char('5')))
        << XMPRow(guid, QStringLiteral("xap:Rating")).toStdString();
}

// What the classify manager writes through the frame: a rating key (Ctrl+0 ... Ctrl+5) and the XMP label
// typed, then Apply. Each changes the packet's property and the EXIF mirrors the file already holds, and
// nothing else exiftool reads; a mirror the file lacks is not made.
TEST_F(ImagePropsOnACatalogue, TheClassifyManagersRatingAndLabelChangeTheirPropertyAndTheMirrorsHeldOnly)
{
    // One edit with the complete list of tags it may change. The keys are compared as a whole, so
    // a tag that changes without being listed fails the row just as a listed one that stays does.
    struct TRow {
        const char* Name;
        QStringList Tags;                // exiftool's assignments on the camera picture
        std::function<void(TfraImageProps*)> Edit;
        QMap<QString, QString> Changed;  // every tag read changed, with its value afterwards ("*": any)
    };
    // Returns a function that holds the number by value, since it is called long after rate has
    // returned.
    const auto rate = [](int Stars) { return [Stars](TfraImageProps* F) { F->actRating[Stars]->trigger(); }; };
    // The label has no action of its own to trigger, so it is set in the packet, and the frame is
    // told that it was modified.
    const auto label = [](const char* Text) {
        return [Text](TfraImageProps* F) {
            F->GetXMP()->QuickSetProperty(QStringLiteral("http://ns.adobe.com/xap/1.0/"), QStringLiteral("xap:Label"),
                                          QString::fromUtf8(Text));
            F->SetModified(true);
        };
    };
    const QStringList held{"-IFD0:Rating=1", "-IFD0:RatingPercent=1", "-XMP-xmp:Rating=1", "-XMP-xmp:Label=Red"};
    // The EXIF pair follows the stars where it is held: 3 stars give a percent value of 50, 5 give
    // 99 and 0 give 0. With the stars alone in the file no percent is added, and with neither held
    // the XMP rating changes and nothing in EXIF does.
    const TRow rows[] = {
        {"three stars, EXIF rating held", held, rate(3),
         {{"XMP-xmp:Rating", "3"}, {"IFD0:Rating", "3"}, {"IFD0:RatingPercent", "50"}, {"IFD0:Software", "*"}}},
        {"five stars, EXIF rating held", held, rate(5),
         {{"XMP-xmp:Rating", "5"}, {"IFD0:Rating", "5"}, {"IFD0:RatingPercent", "99"}, {"IFD0:Software", "*"}}},
        {"no stars, EXIF rating held", held, rate(0),
         {{"XMP-xmp:Rating", "0"}, {"IFD0:Rating", "0"}, {"IFD0:RatingPercent", "0"}, {"IFD0:Software", "*"}}},
        {"only the stars held", {"-IFD0:Rating=2", "-XMP-xmp:Rating=2"}, rate(4),
         {{"XMP-xmp:Rating", "4"}, {"IFD0:Rating", "4"}, {"IFD0:Software", "*"}}},
        {"four stars, no EXIF rating", {"-XMP-xmp:Rating=1"}, rate(4), {{"XMP-xmp:Rating", "4"}}},
        {"four stars, dates with a zone held",
         {"-XMP-xmp:Rating=1", "-ExifIFD:DateTimeOriginal=2020:01:02 03:04:05", "-IPTC:DateCreated=2020:01:02",
          "-IPTC:TimeCreated=03:04:05+02:00", "-XMP-photoshop:DateCreated=2020:01:02 03:04:05+02:00"},
         rate(4), {{"XMP-xmp:Rating", "4"}}},
        {"a label, EXIF rating held", held, label("Green"), {{"XMP-xmp:Label", "Green"}}},
        {"a label where there was none", {}, label("Select"), {{"XMP-xmp:Label", "Select"}}},
    };
    // The packet mirrors the camera picture's IPTC already: a save has nothing of it to take in.
    const QStringList mirrored{"-XMP-dc:Title=Harbour at dusk", "-XMP-photoshop:City=Basel", "-XMP-dc:Subject=harbour"};
    int n = 0;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString file = CameraJpeg(QStringLiteral("classify%1.jpg").arg(n++), mirrored + row.Tags);
        // The row's rating is the packet's: choosing it is the only change.
        const QStringList stars = row.Tags.filter(QStringLiteral("-XMP-xmp:Rating="));
        // Takes the number out of the argument: -XMP-xmp:Rating=2 gives 2, and a row without that
        // argument gives 0. If the catalogue's rating differed from the packet's, loading would
        // already change the packet and the edit would no longer be the sole change.
        Catalogued(file, stars.isEmpty() ? 0 : stars.first().section(QLatin1Char('='), 1).toInt());
        auto item = Record(file);
        Show(item.get());
        const test::TReading before = ExiftoolReading(file);
        row.Edit(FFrame);
        ASSERT_TRUE(FFrame->Apply()) << FFrame->ApplyError().toStdString();
        const test::TReading after = ExiftoolReading(file);
        // QMap returns its keys in ascending order, so the changed tags must arrive sorted in the
        // same way. The star as a value means that the tag has to change but its new content is
        // not compared.
        EXPECT_EQ(test::ChangedKeys(before, after), row.Changed.keys());
        for (auto it = row.Changed.cbegin(); it != row.Changed.cend(); ++it)
            if (it.value() != QLatin1String("*"))
                EXPECT_EQ(after.value(it.key()).join(QLatin1String(", ")), it.value()) << it.key().toStdString();
    }
}

// Loading: a row's rating wins over the packet's; a file without a row gets one with the packet's rating.
TEST_F(ImagePropsOnACatalogue, TheRowsRatingWinsAndAFileWithoutARowGetsOneWithThePacketsRating)
{
    const QString rated = CameraJpeg(QStringLiteral("rated.jpg"), {"-XMP:Rating=2"});
    const QString guid = Catalogued(rated, 4);
    auto item = Record(rated);
    Show(item.get());
    EXPECT_EQ(FFrame->cmbCatalogRating->currentIndex(), 4);
    EXPECT_EQ(Rating(), 4);
    EXPECT_TRUE(FFrame->Modified());
    EXPECT_EQ(RowRating(guid), QStringLiteral("4"));
    EXPECT_EQ(Exif({"-s3", "-XMP:Rating", rated}), QStringLiteral("2"));  // not written until applied

    const QString loose = CameraJpeg(QStringLiteral("loose.jpg"), {"-XMP:Rating=2"});
    // Confirms that the picture starts without a row, so that the row found after Show was made by
    // loading.
    EXPECT_EQ(RowsOfFile(loose), QStringLiteral("0|-"));
    auto other = Record(loose);
    Dialogs.Press(mbNo);  // the unapplied rating of the first is not saved
    Show(other.get());
    EXPECT_EQ(RowsOfFile(loose), QStringLiteral("1|2"));
    EXPECT_EQ(FFrame->cmbCatalogRating->currentIndex(), 2);
    // Row and packet agree on 2 here, because the row was made from the packet. That leaves
    // nothing to apply, unlike the first picture, whose row held another rating than its file.
    EXPECT_FALSE(FFrame->Modified());
}

// A file without a row gets the stars its packet's rating stands for by the one rule of the other roads: the
// nearest whole star, halves to the even one, kept within 0..5.
TEST_F(ImagePropsOnACatalogue, APacketsFractionalRatingGivesTheRowTheNearestStarsHalvesToEven)
{
    const struct {
        const char* Rating;
        // The halves show the rule: 2.5 lies between 2 and 3 and goes to the even 2, 3.5 goes to
        // 4, 0.5 to 0. Just past the half, 2.51 goes to 3. The rating -1 falls below the range and
        // is held at 0.
        int Stars;
    } rows[] = {{"2.5", 2}, {"3.5", 4}, {"1.5", 2}, {"0.5", 0}, {"4.5", 4}, {"2.51", 3}, {"-1", 0}, {"3", 3}};
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Rating);
        const QString file = CameraJpeg(QStringLiteral("fraction%1.jpg").arg(n++), {"-XMP:Rating=" + QString::fromLatin1(row.Rating)});
        // Makes sure that exiftool stored the fraction as given; a value rounded on the way in
        // would test nothing.
        ASSERT_EQ(Exif({"-s3", "-XMP:Rating", file}), QString::fromLatin1(row.Rating));
        auto item = Record(file);
        Show(item.get());
        EXPECT_EQ(RowsOfFile(file), QStringLiteral("1|%1").arg(row.Stars));
        EXPECT_EQ(FFrame->cmbCatalogRating->currentIndex(), row.Stars);
        // The packet keeps its fraction although the row holds whole stars. That difference must
        // not count as a change, or merely looking at such a picture would ask to save it.
        EXPECT_FALSE(FFrame->Modified());
    }
}

// Apply on a JPEG and on a TIFF named as a RAW file (its XMP into the side file): exiftool reads title and
// rating, the catalogue file holds the row's rating and the packet's XMP rows.
TEST_F(ImagePropsOnACatalogue, ApplyWritesTheFileTheRowAndItsXMPRows)
{
    const QString title = QStringLiteral("Zürich – 東京");
    for (const auto& [file, written] : ApplyTargets()) {
        SCOPED_TRACE(file.toStdString());
        // The row exists with 0 stars beforehand, so the single row with 4 found afterwards is
        // this one updated and not a second one added.
        const QString guid = Catalogued(file, 0);
        Show(KeptRecord(file));
        FFrame->GetXMP()->QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), title);
        FFrame->ChooseRating(4);
        ASSERT_TRUE(FFrame->Apply()) << FFrame->ApplyError().toStdString();
        EXPECT_TRUE(FFrame->ApplyError().isEmpty()) << FFrame->ApplyError().toStdString();
        EXPECT_FALSE(FFrame->Modified());
        EXPECT_EQ(Exif({"-s3", "-XMP-dc:Title", written}), title);
        EXPECT_EQ(Exif({"-s3", "-XMP:Rating", written}), QStringLiteral("4"));
        EXPECT_EQ(RowsOfFile(file), QStringLiteral("1|4"));
        EXPECT_TRUE(XMPRow(guid, QStringLiteral("xap:Rating")).startsWith(QLatin1Char('4')))
            << XMPRow(guid, QStringLiteral("xap:Rating")).toStdString();
        // The values of the image's XMP rows come back one to a line. Searching the split list
        // asks for a line that equals the title in full, where a search in the text would also
        // accept a part of a longer value.
        EXPECT_TRUE(Shell(QStringLiteral("SELECT XMP_Value FROM kvImageXMP WHERE ImageGUID = %1;").arg(Quoted(guid)))
                        .split(QLatin1Char('\n'))
                        .contains(title));
    }
}

// A write that fails leaves the catalogue's XMP rows as they were: what the file does not hold, the
// catalogue does not claim.
TEST_F(ImagePropsOnACatalogue, AFailedWriteStoresNoXMPRows)
{
    const QString file = CameraJpeg(QStringLiteral("locked.jpg"));
    const QString guid = Catalogued(file, 2);
    auto item = Record(file);
    Show(item.get());
    // Both the title and the removal come after loading, so Apply starts with a good packet and
    // fails at the file. Zero XMP rows afterwards means that the catalogue's part is stored after
    // the file is written, or not at all; the row keeps its rating of 2.
    FFrame->GetXMP()->QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Lost?"));
    FFrame->SetModified(true);
    QFile::remove(file);
    EXPECT_FALSE(FFrame->Apply());
    EXPECT_TRUE(FFrame->Modified());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(Shell(QStringLiteral("SELECT count(*) FROM kvImageXMP WHERE ImageGUID = %1;").arg(Quoted(guid))),
              QStringLiteral("0"));
    EXPECT_EQ(RowRating(guid), QStringLiteral("2"));
}

// The dialog rates and applies image after image of a collection shown in the collection viewer, whose
// readers read (and bring up to date) the same catalogue's rows on their own threads meanwhile. Run under
// ThreadSanitizer too. Afterwards every row holds the last rating chosen for its image, and every file the
// rating applied to it.
using ImagePropsThreads = ImagePropsOnACatalogue;

TEST_F(ImagePropsThreads, TheDialogRatesAndAppliesWhileTheViewersReadersReadTheCatalogue)
{
    // 36 rounds over 12 images go through the collection three times, so each image is rated again
    // while readers may still be busy with its earlier state.
    constexpr int Images = 12, Rounds = 36;
    const QString base = CameraJpeg(QStringLiteral("base.jpg"));
    TOwnedPtr<TImageCollection> gallery(NewObject<TImageCollection>(nullptr));
    gallery->CollectionName = QStringLiteral("threads");
    QStringList guids;
    for (int i = 0; i < Images; ++i) {
        // The number is padded to four digits, IMG_0000.jpg to IMG_0011.jpg. The copies have the
        // same content; the paths keep their rows apart.
        const QString file = FScratch.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(QFile::copy(base, file));
        guids << Catalogued(file, 0);
        TImageItem* image = gallery->Items()->Add();
        image->FileName = file;
        // The collection's item gets a GUID of its own, different from that of the catalogue row,
        // which is the one kept in the list for the checks at the end.
        image->SetGUID(NewGUID());
        image->UpdateFileInfo(true);
    }
    // Has to be set before the viewer is made, whose pool of readers takes its size from it. The
    // assertion below makes sure that more than one reader is at work, without which the test
    // would say little.
    WriteToRegistry(QString(), QStringLiteral("ReaderThreadCount"), 4);
    TfraCollectionViewer viewer;
    viewer.resize(900, 600);
    viewer.SetCatalog(FCatalog.get());
    viewer.SetCollection(gallery.get(), false);
    TReaderList* readers = viewer.ReaderPool();
    ASSERT_GT(readers->Count(), 1);
    std::atomic<int> reads = 0;
    // Called from the reader threads, several at once, which is why the counter is atomic.
    readers->BeforeRead = [&](int, const TReaderItem&) { ++reads; };
    const auto readAll = [&] {
        for (int i = 0; i < Images; ++i) readers->QueueItem(gallery->Items()->Items(i), 1, true);
        readers->ResumeReaders();
    };

    TdlgImageProps dialog;
    dialog.SetCatalog(FCatalog.get());
    dialog.SetImageItem(gallery->Items()->Items(0));
    dialog.show();
    TfraImageProps* frame = dialog.fraImageProps;
    std::vector<int> chosen(Images, 0);
    for (int round = 0; round < Rounds; ++round) {
        readAll();
        // Runs 0 to 11 and starts over. At 0 the first image is set directly, because Next stops
        // at the end of the collection and does not wrap round.
        const int at = round % Images;
        if (at == 0)
            dialog.SetImageItem(gallery->Items()->Items(0));
        else
            dialog.Next();
        ASSERT_EQ(dialog.ImageItem(), gallery->Items()->Items(at));
        frame->Reload();
        // The readers get the images a second time just before the rating is stored and applied,
        // so that their reads and the dialog's writes meet on the same rows.
        readAll();
        // Gives 1, 3, 5, 2, 4 and then repeats, so 0, the rating the rows start with, does not
        // occur. Between two passes an image's rating changes: image 0 gets 1 in round 0, 5 in
        // round 12 and 4 in round 24, and the last one is what must remain.
        const int rating = 1 + (round * 7) % 5;
        frame->actRating[rating]->trigger();
        chosen[size_t(at)] = rating;
        QCoreApplication::processEvents();
        frame->GetXMP()->QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Round %1").arg(round));
        ASSERT_TRUE(frame->Apply()) << frame->ApplyError().toStdString();
        EXPECT_TRUE(frame->ApplyError().isEmpty()) << frame->ApplyError().toStdString();
        QCoreApplication::processEvents();
    }
    readAll();
    // The readers must be idle before the hook is taken away, since a thread could otherwise be
    // calling it at that moment. The hook refers to the local counter.
    readers->WaitUntilIdle();
    readers->BeforeRead = nullptr;
    // readAll runs twice a round and once at the end, 73 times 12 or 876 requests. The test asks
    // for more than 432 reads, which leaves room for requests that are merged or dropped when the
    // same image is queued again.
    EXPECT_GT(reads.load(), Rounds * Images);
    dialog.hide();
    viewer.Checker()->Abort();
    // The viewer lets go of the collection and the catalogue before either ends; its background
    // checker is stopped first.
    viewer.SetCollection(nullptr, false);
    viewer.SetCatalog(nullptr);

    // Mismatches are collected and reported together, so that a failure shows which images are
    // affected and whether the row, the file or both are wrong. The count in RowsOfFile also
    // catches a second row made by a reader for the same file.
    QStringList wrong;
    for (int i = 0; i < Images; ++i) {
        const QString file = gallery->Items()->Items(i)->FileName;
        const QString expected = QString::number(chosen[size_t(i)]);
        const QString row = RowRating(guids[i]), inFile = Exif({"-s3", "-XMP:Rating", file});
        if (row != expected || inFile != expected || RowsOfFile(file) != QStringLiteral("1|") + expected)
            wrong << QStringLiteral("%1: chosen %2, row %3, file %4").arg(QFileInfo(file).fileName(), expected, row, inFile);
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

// ---- The dialog -----------------------------------------------------------------------------------------------

TEST_F(ImageProps, PreviousAndNextFollowTheCollectionWhileTheDialogIsShown)
{
    // The owner is declared before the dialog, so the dialog is destroyed first and does not
    // outlive the items it points at.
    TOwnedPtr<TImageCollection> holder(NewObject<TImageCollection>(nullptr));
    TImageCollection* collection = holder.get();
    QList<TImageItem*> items;
    for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) {
        auto* item = static_cast<TImageItem*>(collection->Items()->Add());
        item->FileName = CameraJpeg(QLatin1String(name));
        items << item;
    }
    auto loose = Record(CameraJpeg(QStringLiteral("loose.jpg")));
    TdlgImageProps dialog;
    dialog.SetImageItem(items[0]);
    // There is a next image, yet the action is off: navigation depends on the dialog being shown,
    // and show switches it on without the image being set again.
    EXPECT_FALSE(dialog.actNext->isEnabled());  // hidden
    dialog.show();
    EXPECT_FALSE(dialog.actPrevious->isEnabled());
    EXPECT_TRUE(dialog.actNext->isEnabled());
    dialog.Next();
    dialog.Next();
    EXPECT_EQ(dialog.ImageItem(), items[2]);
    EXPECT_TRUE(dialog.actPrevious->isEnabled());
    EXPECT_FALSE(dialog.actNext->isEnabled());
    EXPECT_TRUE(dialog.fraImageProps->pbApply->isHidden());
    // A record that belongs to no collection has no neighbours, so both directions go off although
    // the dialog is still shown.
    dialog.SetImageItem(loose.get());
    EXPECT_FALSE(dialog.actPrevious->isEnabled());
    EXPECT_FALSE(dialog.actNext->isEnabled());
    dialog.hide();
}

// The frame's own buttons follow their actions: the dialog's hidden Clear leaves no dead button behind, the
// batch form's shown one comes back, and the profile form's hidden Detail Profiles goes.
TEST_F(ImageProps, TheFramesButtonsShowWhileTheDialogShowsTheirActions)
{
    // The frame by itself shows Clear; the dialog hides that action and the button must follow.
    // isHidden reports this without a window on screen, as it looks at the widget's own state and
    // not at that of its parents.
    EXPECT_FALSE(FFrame->pbReset->isHidden());
    TdlgImageProps dialog;
    EXPECT_TRUE(dialog.fraImageProps->pbReset->isHidden());
    EXPECT_FALSE(dialog.fraImageProps->pbImportMeta->isHidden());
    dialog.SetBatchForm(QStringLiteral("Batch Image Properties (IPTC/XMP)..."));
    EXPECT_FALSE(dialog.fraImageProps->pbReset->isHidden());
    EXPECT_TRUE(dialog.fraImageProps->pbImportMeta->isHidden());
    TdlgImageProps profile;
    profile.SetProfileForm(QStringLiteral("Detail Profile"));
    EXPECT_TRUE(profile.fraImageProps->pbDetailProfiles->isHidden());
    EXPECT_TRUE(profile.fraImageProps->pbReset->isHidden());
}

TEST_F(ImageProps, TheBatchStepEditsItsPacketInTheBatchForm)
{
    TDialogEffectEditors editors;
    TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));
    TXMP xmp(true);
    xmp.QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Step title"));
    TOwnedPtr<TMetaSchemaModel> schema(NewObject<TMetaSchemaModel>());
    schema->Initialize();
    // Carries the title together with bare pointers to the step's record, packet and schema. These
    // have to live until EditMetaProperties returns, since the result is written into the same
    // packet.
    TMetaPropertiesEdit edit{QStringLiteral("Batch Image Properties (IPTC/XMP)..."), record.get(), &xmp, schema.get()};
    bool checked = false;
    // Runs inside the modal loop opened further down. The flag it sets matters: if no dialog
    // appeared, or one of another kind, the checks in here would not run, and without the flag
    // that would pass unnoticed.
    WhenModal([&](QWidget* Modal) {
        auto* dialog = qobject_cast<TdlgImageProps*>(Modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Batch Image Properties (IPTC/XMP)..."));
        EXPECT_TRUE(dialog->fraImageProps->pnlDetails->isHidden());
        EXPECT_TRUE(dialog->fraImageProps->pnlCaption->isHidden());
        EXPECT_FALSE(dialog->actPrevious->isVisible());
        EXPECT_FALSE(dialog->fraImageProps->actImportMeta->isVisible());
        EXPECT_TRUE(dialog->fraImageProps->actReset->isVisible());
        EXPECT_EQ(dialog->GetXMP()->QuickGetProperty(DcNamespace, QStringLiteral("dc:title")).ToString(),
                  QStringLiteral("Step title"));
        // The change is made in the dialog's packet. That it shows up in the step's packet after
        // OK is checked once the dialog has closed.
        dialog->GetXMP()->QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Edited"));
        checked = true;
        Close(dialog, true);
    });
    EXPECT_EQ(editors.EditMetaProperties(edit, TEditorPlace{}), eaOK);
    EXPECT_TRUE(checked);
    EXPECT_EQ(xmp.QuickGetProperty(DcNamespace, QStringLiteral("dc:title")).ToString(), QStringLiteral("Edited"));
    // The step keeps what the user filled in: none of the fields the pages merely offer, no made-up date.
    QStringList stored;
    // The packet is written out as text and searched for names, which finds a property even when
    // it was stored empty. Reading the property would give an empty value in both cases.
    xmp.SaveToStrings(stored);
    const QString text = stored.join(QLatin1Char('\n'));
    for (const char* absent : {"DateCreated", "CreateDate", "Orientation", "FocalLength", "ColorSpace", "Flash", "photoshop:City",
                               "dc:description"})
        EXPECT_FALSE(text.contains(QLatin1String(absent))) << absent << "\n" << text.toStdString();
}

// ---- What main() installs ---------------------------------------------------------------------------------

TEST_F(ImageProps, TheInstalledPartIsTheFrameAndPassesItsApplyEventsOn)
{
    // Sets three global hooks: the part's factory, the IPTC editor's run and the image properties
    // dialog. They are emptied again at the end, so that later tests do not find them installed.
    InstallImagePropsPart();
    ASSERT_TRUE(ImagePropsPartFactory());
    EXPECT_TRUE(IPTCEditorRun());
    EXPECT_TRUE(ImagePropsDialog());
    QWidget host;
    // The part is created as a child of the host widget, which thereby owns it; nothing here
    // deletes it.
    IImagePropsPart* part = ImagePropsPartFactory()(&host);
    auto* frame = dynamic_cast<TfraImageProps*>(part->Widget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->parentWidget(), &host);
    EXPECT_EQ(part->RatingAction(3), frame->actRating[3]);
    // Ratings run from 0 to 5, and a number beyond that gives no action, so a caller has to expect
    // null.
    EXPECT_EQ(part->RatingAction(6), nullptr);
    EXPECT_EQ(part->DetailProfilesAction(), frame->actDetailProfiles);
    auto item = Record(CameraJpeg(QStringLiteral("part.jpg")));
    part->SetImageItem(item.get());
    frame->Reload();
    QStringList heard;
    // The handlers are set on the part and not on the frame. Hearing both, in this order, shows
    // that the part passes the frame's events on.
    part->OnBeforeApply = [&](TImageItem*) { heard << QStringLiteral("before"); };
    part->OnAfterApply = [&](TImageItem*) { heard << QStringLiteral("after"); };
    part->GetXMP()->QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Part"));
    frame->SetModified(true);
    EXPECT_TRUE(part->Modified());
    EXPECT_TRUE(frame->Apply());
    EXPECT_EQ(heard, QStringList({"before", "after"}));
    SetImagePropsPartFactory({});
    SetIPTCEditorRun({});
    SetImagePropsDialog({});
}

// The browser is handed the schema only when it was read from its file (a missing one gave the defaults).
TEST_F(ImageProps, TheBrowsersDialogGivesTheSchemaBackOnlyWhenItWasRead)
{
    auto item = Record(CameraJpeg(QStringLiteral("browser.jpg")));
    TOwnedPtr<TMetaSchemaModel> schema(NewObject<TMetaSchemaModel>());
    // The order counts: the round without a stored schema comes first, because the other one
    // leaves the schema file behind.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        if (stored) {
            TOwnedPtr<TMetaSchemaModel> file(NewObject<TMetaSchemaModel>());
            file->Initialize();
            file->Save(MetaSchemaEditFile, true);
        }
        // Starts as the opposite of what is expected, so the call has to set it in both rounds. In
        // either case the schema ends up with groups: read from the file, or the defaults.
        bool given = !stored;
        WhenModal([](QWidget* Modal) { Close(Modal, true); });
        EXPECT_TRUE(RunImagePropsDialog(nullptr, nullptr, nullptr, item.get(), schema.get(), given));
        EXPECT_EQ(given, stored);
        EXPECT_GT(schema->Groups()->Count(), 0);
    }
}

// ---- Detail profiles ------------------------------------------------------------------------------------------

class DetailProfiles : public MetadataEditorsTest {
protected:
    void SetUp() override
    {
        MetadataEditorsTest::SetUp();
        Model.reset(NewObject<TImageDetailModel>());
        // Added in the wrong order on purpose. In the model Beta is item 0 and Alpha item 1, while
        // the dialog lists Alpha first; tests that reach into the model by index rely on this.
        for (const char* name : {"Beta", "Alpha"}) Model->Details()->Add()->DetailName = QLatin1String(name);
        Dialog = std::make_unique<TdlgImageDetailProfiles>();
        Dialog->SetModel(Model.get());
    }
    void TearDown() override
    {
        // The dialog holds a bare pointer to the model, so it goes first.
        Dialog.reset();
        Model.reset();
        MetadataEditorsTest::TearDown();
    }
    QStringList Lines() const
    {
        QStringList lines;
        for (int i = 0; i < Dialog->lbProfiles->count(); ++i) lines << Dialog->lbProfiles->item(i)->text();
        return lines;
    }
    TOwnedPtr<TImageDetailModel> Model;
    std::unique_ptr<TdlgImageDetailProfiles> Dialog;
};

TEST_F(DetailProfiles, TheListIsSortedAndAnUnknownLastSelectionSelectsTheFirst)
{
    WriteToRegistry(QStringLiteral("Details"), QStringLiteral("LastSelected"), QStringLiteral("{no such guid}"));
    Dialog->RefreshProfiles();
    EXPECT_EQ(Lines(), QStringList({"Alpha", "Beta"}));
    EXPECT_EQ(Dialog->SelectedProfile()->DetailName, QStringLiteral("Alpha"));
    // Item 0 of the model is Beta, the second line of the sorted list. Selecting it shows that the
    // stored GUID decides and not the position.
    WriteToRegistry(QStringLiteral("Details"), QStringLiteral("LastSelected"), Model->Details()->Items(0)->GUID());
    Dialog->RefreshProfiles();
    EXPECT_EQ(Dialog->SelectedProfile()->DetailName, QStringLiteral("Beta"));
}

TEST_F(DetailProfiles, BlankNamesAreRefusedAndRenamingKeepsBlanks)
{
    Dialog->RefreshProfiles();
    // The text is scripted for the name prompt that AddDetail opens. Three blanks count as no
    // name: a message comes up and the model keeps its two profiles.
    Dialogs.Type(QStringLiteral("   "));
    Dialog->AddDetail();
    EXPECT_EQ(Model->Details()->Count(), 2);
    ASSERT_FALSE(Dialogs.Requests.empty());
    EXPECT_EQ(Dialogs.Requests.back().Message, QStringLiteral("No name provided for the detail profile."));
    Dialogs.Type(QStringLiteral("  Gamma  "));
    Dialog->RenameDetail();
    // The selected profile was Alpha. Its new name keeps the blanks on both sides and sorts ahead
    // of Beta, because a blank comes before the letters.
    EXPECT_EQ(Lines(), QStringList({"  Gamma  ", "Beta"}));
}

TEST_F(DetailProfiles, CancellingANewProfileLeavesNoneAndOKWritesTheFile)
{
    Dialog->RefreshProfiles();
    Dialogs.Type(QStringLiteral("Travel"));
    // After the name comes a second, modal window for the profile's details. Cancelling that one
    // must also take back the profile already named, in the model and in the list.
    WhenModal([](QWidget* Modal) { Close(Modal, false); });
    Dialog->AddDetail();
    EXPECT_EQ(Model->Details()->Count(), 2);
    EXPECT_EQ(Lines(), QStringList({"Alpha", "Beta"}));
    EXPECT_FALSE(QFileInfo::exists(DetailProfileFile));
    Dialog->show();
    // OK is what writes the profiles file and remembers the GUID of the selected profile for the
    // next time.
    Close(Dialog.get(), true);
    EXPECT_TRUE(QFileInfo::exists(DetailProfileFile));
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Details"), QStringLiteral("LastSelected"), QString()).ToString(),
              Dialog->SelectedProfile()->GUID());
}

TEST_F(DetailProfiles, AProfilesFileThatCannotBeReadIsNeverSavedOver)
{
    {
        QFile damaged(DetailProfileFile);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("damaged");
    }
    // With a reason set, saving is refused and the reason shown, so a file that could not be read
    // keeps its content, which might still be recovered.
    Dialog->SetSaveRefused(QStringLiteral("not a model file"));
    EXPECT_FALSE(Dialog->SaveProfiles());
    ASSERT_FALSE(Dialogs.Requests.empty());
    EXPECT_TRUE(Dialogs.Requests.back().Message.contains(QStringLiteral("not a model file")));
    EXPECT_EQ(FileBytes(DetailProfileFile), QByteArray("damaged"));
}

TEST_F(DetailProfiles, AProfileAppliedFromTheMenuFillsThePacket)
{
    TXMP lines(true);
    lines.QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("From the profile"));
    QStringList text;
    lines.SaveToStrings(text);
    // Item 1 is Alpha. The packet is stored as lines of text and the model saved to its file,
    // since the frame below is not handed the model and has to find the profile there.
    Model->Details()->Items(1)->XMP()->SetList(text);
    Model->Save(DetailProfileFile, true);
    TfraImageProps frame;
    auto item = Record(CameraJpeg(QStringLiteral("profiled.jpg")));
    frame.SetImageItem(item.get());
    frame.Reload();
    frame.FillProfilesMenu();
    // The menu entry is looked up by its text. If none matches, the pointer stays null and the
    // assertion ends the test before the trigger.
    QAction* entry = nullptr;
    for (QAction* action : frame.pmProfiles->actions())
        if (action->text() == QStringLiteral("Alpha")) entry = action;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_EQ(frame.GetXMP()->QuickGetProperty(DcNamespace, QStringLiteral("dc:title")).ToString(),
              QStringLiteral("From the profile"));
    EXPECT_TRUE(frame.Modified());
}

// A profile stored with empty fields (as older profiles hold every field) fills in what it holds and
// blanks nothing.
TEST_F(DetailProfiles, AProfileWithEmptyFieldsBlanksNothing)
{
    // A title whose only entry is empty, one keyword and a city: one field that must do nothing,
    // one that adds and one that replaces.
    const QStringList text{
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">",
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
        " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">",
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\"></rdf:li></rdf:Alt></dc:title>",
        "<dc:subject><rdf:Bag><rdf:li>trip</rdf:li></rdf:Bag></dc:subject>",
        "<photoshop:City>Bern</photoshop:City>",
        "</rdf:Description></rdf:RDF></x:xmpmeta>"};
    Model->Details()->Items(1)->XMP()->SetList(text);
    Model->Save(DetailProfileFile, true);
    TfraImageProps frame;
    auto item = Record(CameraJpeg(QStringLiteral("profiled-empty.jpg")));
    frame.SetImageItem(item.get());
    frame.Reload();
    frame.FillProfilesMenu();
    for (QAction* action : frame.pmProfiles->actions())
        if (action->text() == QStringLiteral("Alpha")) action->trigger();
    TXMP* xmp = frame.GetXMP();
    // The picture's title survives the empty one of the profile, and the city changes from Basel
    // to Bern. Keywords are joined and not replaced: harbour from the picture is followed by trip
    // from the profile.
    EXPECT_EQ(xmp->QuickGetProperty(DcNamespace, QStringLiteral("dc:title")).ToString(), QStringLiteral("Harbour at dusk"));
    EXPECT_EQ(xmp->QuickGetProperty(QStringLiteral("http://ns.adobe.com/photoshop/1.0/"), QStringLiteral("photoshop:City")).ToString(),
              QStringLiteral("Bern"));
    QStringList keywords;
    TMacroParam* subject = xmp->FindDesignProperty(DcNamespace, QStringLiteral("dc:subject"));
    ASSERT_NE(subject, nullptr);
    for (int i = 0; i < subject->ArrayContent()->Count(); ++i) keywords << subject->ArrayContent()->Items(i)->StrContent();
    EXPECT_EQ(keywords, (QStringList{"harbour", "trip"}));
}

// ---- IPTC -----------------------------------------------------------------------------------------------------

using IPTCEditor = MetadataEditorsTest;

TEST_F(IPTCEditor, AFreshInstallationShowsTheDefaultTagsInOrderWithMemosForLongValues)
{
    const QString file = CameraJpeg(QStringLiteral("iptc.jpg"));
    auto item = Record(file);
    TfraIPTCEditor frame;
    frame.resize(500, 400);
    frame.SetImageItem(item.get());
    frame.LoadTags();
    QStringList shown;
    // The editors carry the name of their tag as a dynamic property, which gives the order on
    // screen without depending on labels.
    for (QWidget* editor : frame.Editors()) shown << editor->property("IPTCTag").toString();
    EXPECT_EQ(shown, QStringList({"ObjectName", "ByLine", "Copyright", "Contact", "ImageType"}));
    EXPECT_EQ(qobject_cast<QLineEdit*>(frame.EditorOf(QStringLiteral("ObjectName")))->text(),
              QStringLiteral("Harbour at dusk"));
    frame.ApplySelection({QStringLiteral("Keywords"), QStringLiteral("ImageCaption"), QStringLiteral("SpecialInstru")});
    // qobject_cast gives null for a widget of another class, so these checks are about the kind of
    // editor: a memo for keywords and caption, a single line with a length limit for the special
    // instructions.
    EXPECT_NE(qobject_cast<QPlainTextEdit*>(frame.EditorOf(QStringLiteral("Keywords"))), nullptr);
    EXPECT_NE(qobject_cast<QPlainTextEdit*>(frame.EditorOf(QStringLiteral("ImageCaption"))), nullptr);
    auto* special = qobject_cast<QLineEdit*>(frame.EditorOf(QStringLiteral("SpecialInstru")));
    ASSERT_NE(special, nullptr);
    EXPECT_EQ(special->maxLength(), 256);
    EXPECT_TRUE(frame.actStoreTagSelection->isEnabled());
    // Storing the selection asks first. It is kept as one text, the tag names joined by commas in
    // the order chosen.
    Dialogs.Press(mbYes);
    frame.StoreTagSelection();
    EXPECT_EQ(ReadFromRegistry(QLatin1String(IPTCSection), QLatin1String(IPTCDefaultValuesKey), QString()).ToString(),
              QStringLiteral("Keywords,ImageCaption,SpecialInstru"));
}

TEST_F(IPTCEditor, WrittenValuesAreReadBackByExiftool)
{
    const QString file = CameraJpeg(QStringLiteral("write.jpg"));
    auto item = Record(file);
    TfraIPTCEditor frame;
    frame.SetImageItem(item.get());
    frame.LoadTags();
    frame.ApplySelection({QStringLiteral("ObjectName"), QStringLiteral("Keywords"), QStringLiteral("ImageCaption")});
    qobject_cast<QLineEdit*>(frame.EditorOf(QStringLiteral("ObjectName")))->setText(QStringLiteral("Zürich"));
    // setText does not emit textEdited, which QLineEdit keeps for edits by the user, so the signal
    // is sent by hand. The memos below need no such help: QPlainTextEdit reports a change of its
    // text in either case.
    emit qobject_cast<QLineEdit*>(frame.EditorOf(QStringLiteral("ObjectName")))->textEdited(QStringLiteral("Zürich"));
    // Commas separate the keywords and quotes protect a comma inside one, so this text makes two
    // keywords, the second being Smith, John without its quotes. exiftool shows them divided by
    // the bar given with -sep.
    qobject_cast<QPlainTextEdit*>(frame.EditorOf(QStringLiteral("Keywords")))
        ->setPlainText(QStringLiteral("東京,\"Smith, John\""));
    qobject_cast<QPlainTextEdit*>(frame.EditorOf(QStringLiteral("ImageCaption")))
        ->setPlainText(QStringLiteral("first line\nsecond line"));
    EXPECT_TRUE(frame.Modified());
    TOwnedPtr<TIPTCTags> tags(NewObject<TIPTCTags>());
    // Fills a separate set with the edited values. The frame writes nothing by itself; the caller
    // decides whether the set goes into a file.
    frame.EditedTags(tags.get());
    ASSERT_TRUE(tags->WriteToFile(file));
    const QStringList charset{"-charset", "iptc=UTF8", "-s3"};
    EXPECT_EQ(Exif(charset + QStringList{"-IPTC:ObjectName", file}), QStringLiteral("Zürich"));
    EXPECT_EQ(Exif(charset + QStringList{"-sep", "|", "-IPTC:Keywords", file}), QStringLiteral("東京|Smith, John"));
    // With -b exiftool prints the value as stored, so the line break in the caption comes through
    // and can be compared.
    EXPECT_EQ(Exif({"-charset", "iptc=UTF8", "-b", "-IPTC:Caption-Abstract", file}),
              QStringLiteral("first line\nsecond line"));
    EXPECT_EQ(Exif({"-s3", "-IPTC:CodedCharacterSet", file}), QStringLiteral("UTF8"));
}

TEST_F(IPTCEditor, TheInstalledRunWritesTheEditedTagsOnlyOnOK)
{
    const QString file = CameraJpeg(QStringLiteral("run.jpg"));
    auto item = Record(file);
    const QByteArray before = FileBytes(file);
    // Cancel comes first and must leave the bytes untouched, so the second run starts from the
    // same file.
    WhenModal([](QWidget* Modal) { Close(Modal, false); });
    EXPECT_FALSE(RunIPTCEditor(nullptr, item.get(), nullptr));
    EXPECT_EQ(FileBytes(file), before);
    WhenModal([](QWidget* Modal) {
        auto* dialog = qobject_cast<TdlgIPTCEditor*>(Modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("IPTC Editor"));
        auto* edit = qobject_cast<QLineEdit*>(dialog->fraIPTCEditor->EditorOf(QStringLiteral("ObjectName")));
        ASSERT_NE(edit, nullptr);
        edit->setText(QStringLiteral("Renamed"));
        emit edit->textEdited(edit->text());
        Close(dialog, true);
    });
    EXPECT_TRUE(RunIPTCEditor(nullptr, item.get(), nullptr));
    EXPECT_EQ(Exif({"-s3", "-IPTC:ObjectName", file}), QStringLiteral("Renamed"));
    // The city was not edited and is still there, so writing the edited title did not cost the
    // file its other tags.
    EXPECT_EQ(Exif({"-s3", "-IPTC:City", file}), QStringLiteral("Basel"));
}

TEST_F(IPTCEditor, AReadOnlyImageShowsDisabledEditorsAndAnUnwritableOneNone)
{
    const QString file = CameraJpeg(QStringLiteral("locked.jpg"));
    // Made read-only before the record is created, so that the state is known when the tags are
    // loaded.
    QFile::setPermissions(file, QFile::ReadOwner);
    auto item = Record(file);
    TfraIPTCEditor frame;
    frame.SetImageItem(item.get());
    frame.LoadTags();
    ASSERT_FALSE(frame.Editors().isEmpty());
    for (QWidget* editor : frame.Editors()) EXPECT_FALSE(editor->isEnabled());
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);

    // The same frame goes on to a picture that is not there. The editors from the first one must
    // disappear, and the actions for choosing and storing tags must go off with them.
    auto missing = Record(FScratch.filePath(QStringLiteral("gone.jpg")));
    frame.SetImageItem(missing.get());
    frame.LoadTags();
    EXPECT_TRUE(frame.Editors().isEmpty());
    EXPECT_FALSE(frame.actSelectTags->isEnabled());
    EXPECT_FALSE(frame.actStoreTagSelection->isEnabled());
}

TEST_F(IPTCEditor, AValueReadAsErrorIsDisabledAndNeverHandedBack)
{
    const QString file = CameraJpeg(QStringLiteral("error.jpg"));
    auto item = Record(file);
    TfraIPTCEditor frame;
    frame.SetImageItem(item.get());
    frame.LoadTags();
    // Puts the error mark into the tags already read and builds the editors from them again, which
    // produces an unreadable value without needing a broken file.
    frame.Tags()->FindTag(QStringLiteral("ObjectName"))->IPTCTagValue = QLatin1String(IPTCErrorValue);
    frame.BuildEditors();
    EXPECT_FALSE(frame.EditorOf(QStringLiteral("ObjectName"))->isEnabled());
    TOwnedPtr<TIPTCTags> tags(NewObject<TIPTCTags>());
    frame.EditedTags(tags.get());
    // The tag is left out of the set altogether, not passed on as empty. Writing then leaves the
    // file's title alone, where handing the error text back would have overwritten it. The city
    // shows that the other tags are still handed over.
    EXPECT_EQ(tags->FindTag(QStringLiteral("ObjectName")), nullptr);
    EXPECT_NE(tags->FindTag(QStringLiteral("City")), nullptr);
    ASSERT_TRUE(tags->WriteToFile(file));
    EXPECT_EQ(Exif({"-s3", "-IPTC:ObjectName", file}), QStringLiteral("Harbour at dusk"));
}

TEST_F(IPTCEditor, TheSelectionMovesTagsBetweenItsLists)
{
    TfraIPTCSelection frame;
    frame.SelectedTags = {QStringLiteral("City"), QStringLiteral("ObjectName")};
    frame.FillLists();
    EXPECT_EQ(frame.lbSelected->count(), 2);
    // 2 selected and 29 left make 31 tags in total, the number that must be reached when
    // everything is selected at the end.
    EXPECT_EQ(frame.lbUnselected->count(), 29);
    // Nothing selected: nothing moves, the first entry is selected.
    frame.lbUnselected->clearSelection();
    // With nothing selected the call moves nothing and just selects row 0. The next call finds
    // that selection and moves the entry, so it takes two calls to get from 2 to 3.
    frame.SelectTags();
    EXPECT_EQ(frame.lbSelected->count(), 2);
    EXPECT_EQ(frame.lbUnselected->currentRow(), 0);
    frame.SelectTags();  // that first entry now moves
    EXPECT_EQ(frame.lbSelected->count(), 3);
    EXPECT_EQ(frame.SelectedTags.count(), 3);
    frame.SelectAll();
    // With the left list empty there is nothing more to select, so both buttons in that direction
    // go off. After DeselectAll the same holds for the other direction.
    EXPECT_EQ(frame.lbUnselected->count(), 0);
    EXPECT_FALSE(frame.pbSelect->isEnabled());
    EXPECT_FALSE(frame.pbSelectAll->isEnabled());
    EXPECT_EQ(frame.SelectedTags.count(), 31);
    frame.DeselectAll();
    EXPECT_TRUE(frame.SelectedTags.isEmpty());
    EXPECT_FALSE(frame.pbDeselect->isEnabled());
}

}  // namespace
}  // namespace brs::editors
