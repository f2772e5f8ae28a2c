// The collection viewer's catalogue commands over a real catalogue made by the test (rows read back through a
// connection of the test's own, image metadata through exiftool): rating, labels and rating to and from the
// images' XMP, removal, image details, the versions window with its notifications and purpose holders, and
// the version detection rules and wizard.
#include "catalog/tests/CatalogFilesSupport.h"

#include "shell/ufCollectionViewer.h"
#include "shell/versions/dialogImageVersions.h"
#include "shell/versions/dialogVersionDetection.h"
#include "shell/versions/ufImageVersions.h"
#include "shell/versions/ufVersionDetection.h"
#include "shell/versions/ufVersionPlaceHolder.h"
#include "shell/versions/ufVersionPlaceHolders.h"

#include "foundation/gui/dialogProgress.h"
#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_Shell.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_Users.h"
#include "testing/PeerTool.h"
#include "testing/Screenshots.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <optional>

namespace brs::test {
namespace {

// The fixture adds a collection and a viewer to the catalogue, the separate database connection,
// the answered dialogs and the file folder it inherits. A test usually calls Show first, since
// Image, Mark and the commands need its gallery, then queues the answers to the coming questions
// with Dialogs.Press, runs a command, and compares rows, file metadata and the image objects.
class ViewerCatalogTest : public CatalogFilesTest {
protected:
    // All rights are granted first, so a test that needs a refusal has to lower a level itself.
    // The two wizard settings are deleted both here and in TearDown because the wizard stores its
    // boxes, and one test relies on both being on by default.
    void SetUp() override
    {
        CatalogFilesTest::SetUp();
        CurrentUser()->Authorization()->AllowAll();
        for (const char* key : {"SearchExif", "SearchFileNames"}) DeleteFromRegistry(QStringLiteral("Vdw"), QLatin1String(key));
    }
    // The order matters. The viewer goes before the gallery it was given as a plain pointer, the
    // details hook is emptied because its lambda may refer to variables of a finished test, and
    // the versions window, which can outlive the test, lets go of the catalogue before the base
    // class tears down.
    void TearDown() override
    {
        Viewer.reset();
        Gallery.reset();
        SetImagePropsDialog({});
        for (const char* key : {"SearchExif", "SearchFileNames"}) DeleteFromRegistry(QStringLiteral("Vdw"), QLatin1String(key));
        if (TdlgImageVersions* window = ExistingImageVersionsWindow()) {
            window->hide();
            window->SetCatalog(nullptr);
        }
        CatalogFilesTest::TearDown();
    }
    // A gallery of generated JPEGs (p01.jpg ...), each catalogued, shown in a viewer with the catalogue.
    void Show(int Pictures, bool FromCatalog = false)
    {
        // Assigning a new gallery while an earlier viewer still shows the old one would leave that
        // viewer with a dangling pointer, so call this once per test or reset Viewer first.
        Gallery.reset(NewObject<TImageCollection>(nullptr));
        Gallery->SetGUID(NewGUID());
        Gallery->SetFromCatalog(FromCatalog);
        for (int i = 1; i <= Pictures; ++i) {
            TImageItem* image = Gallery->Items()->Add();
            // The number is padded to two digits, so image 1 is p01.jpg and image 200 is p200.jpg.
            // Indexes start at 0, which makes Image(0) the file p01.jpg.
            image->FileName = Jpeg(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
            image->SetGUID(NewGUID());
            image->UpdateFileInfo(true);
            Added(image->FileName);
        }
        Viewer = std::make_unique<TfraCollectionViewer>();
        Viewer->SetCatalog(Catalog.get());
        Viewer->SetCollection(Gallery.get(), false);
        // The first reads delivered, so that none of them brings back an older rating later.
        QElapsedTimer clock;
        clock.start();
        // A thumbnail on each image is the sign that its first read has arrived. The wait is
        // bounded at 20 seconds and does not fail by itself: if a thumbnail stays away, the test
        // goes on and its own checks decide.
        auto read = [&] {
            for (int i = 0; i < Gallery->Images(); ++i)
                if (!Image(i)->HasThumb()) return false;
            return true;
        };
        while (!read() && clock.elapsed() < 20000) QTest::qWait(10);
        // Readers are stopped before the event loop runs, so results already posted are delivered
        // while no new ones are being produced. Resuming first would let a late read overwrite a
        // rating the test has just set.
        Viewer->StopReaders();
        QCoreApplication::processEvents();
        Viewer->ResumeReaders();
    }
    TImageItem* Image(int Index) const { return Gallery->Items()->Items(Index); }
    // Marks exactly the given images: older marks are cleared, the new ones are set on the image
    // objects, and SyncSelection then brings the viewer in line with them. Without that last call
    // the viewer would not be told of marks set behind its back. An empty list leaves nothing
    // marked.
    void Mark(std::initializer_list<int> Indexes)
    {
        Viewer->actDeSelectAllExecute();
        for (int i : Indexes) Image(i)->SetMarked(true);
        Viewer->SyncSelection();
    }
    QString RatingRow(const QString& FileName)
    {
        return Raw->Value(QStringLiteral("SELECT Rating FROM kvCatalogItem WHERE FileName = '%1'").arg(FileName));
    }
    // With -s3 exiftool prints bare values without tag names, so a missing tag gives an empty
    // text, which the tests use as proof that nothing was written. The separator joins list tags
    // such as the subject with commas.
    static QString Exif(const QString& Tag, const QString& File)
    {
        return PeerToolText(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-sep"), QStringLiteral(","), Tag, File});
    }
    // The texts come in the order the messages were shown and add up over the whole test, so a
    // test that counts them for a single command clears Dialogs.Requests before it.
    QStringList Messages() const
    {
        QStringList texts;
        for (const TMessageDialogRequest& r : Dialogs.Requests) texts << r.Message;
        return texts;
    }

    // Members are destroyed in reverse order, so the viewer still goes before the gallery if
    // TearDown has not already reset them. Keep this order.
    TOwnedPtr<TImageCollection> Gallery;
    std::unique_ptr<TfraCollectionViewer> Viewer;
};

// ---- Rating -------------------------------------------------------------------------------------------------------

TEST_F(ViewerCatalogTest, TheRatingMenuChecksTheSingleMarkedImagesRating)
{
    Show(3);
    // Rating values outside 1 to 5 all lead to the "No Rating" entry: 0, the unknown -1 and 7 each
    // check entry 0. A Checked of -1 equals no r in the loop below, so it demands that all six
    // entries are unchecked.
    const struct {
        const char* Case;
        std::initializer_list<int> Marked;
        int Rating;  // of image 0
        int Checked;  // -1: none
    } cases[] = {
        {"one marked, rated 4", {0}, 4, 4},
        {"one marked, unrated", {0}, 0, 0},
        {"one marked, rating unknown", {0}, -1, 0},
        {"one marked, out of range", {0}, 7, 0},
        {"two marked", {0, 1}, 4, -1},
        {"none marked", {}, 4, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Mark(c.Marked);
        // Image 0 gets its rating even when it is not the single marked one. In the last two cases
        // it is rated 4 and still nothing may be checked, which shows that the number of marks
        // decides and not the rating.
        Image(0)->SetRating(c.Rating);
        Viewer->pmRatingPopup();
        for (int r = 0; r <= 5; ++r) EXPECT_EQ(Viewer->RatingEntry(r)->isChecked(), r == c.Checked) << r;
    }
    EXPECT_EQ(Viewer->RatingEntry(0)->text(), "No Rating");
    EXPECT_EQ(Viewer->RatingEntry(1)->text(), "1 star");
    EXPECT_EQ(Viewer->RatingEntry(5)->text(), "5 stars");
}

TEST_F(ViewerCatalogTest, ChoosingThreeStarsRatesBothMarkedImagesInRowAndFile)
{
    Show(3);
    Mark({0, 2});
    // The entry is triggered as a click would do it, so the link from menu to command is covered
    // as well as the rating itself. Image 1 lies between the two marked ones and must keep its row
    // at 0 and its file without a rating tag.
    Viewer->RatingEntry(3)->trigger();
    for (int i : {0, 2}) {
        EXPECT_EQ(RatingRow(Image(i)->FileName), "3");
        EXPECT_EQ(Exif(QStringLiteral("-XMP-xmp:Rating"), Image(i)->FileName), "3");
        EXPECT_EQ(Image(i)->Rating(), 3);
    }
    EXPECT_EQ(RatingRow(Image(1)->FileName), "0");
    EXPECT_EQ(Exif(QStringLiteral("-XMP-xmp:Rating"), Image(1)->FileName), "");
}

TEST_F(ViewerCatalogTest, AnEqualRatingLeavesRowAndFileAsTheyWere)
{
    Show(1);
    Mark({0});
    Viewer->SetRating(2);
    const QString file = Image(0)->FileName;
    // The whole row is compared rather than the rating alone, so an update that touched some other
    // column would show up too.
    const QString row = Raw->Rows(QStringLiteral("SELECT * FROM kvCatalogItem WHERE FileName = '%1'").arg(file)).join('\n');
    const QByteArray bytes = RunPeerTool(QStringLiteral("sha256sum"), {file});
    const QDateTime written = QFileInfo(file).lastModified();
    // The pause makes sure that a rewrite with identical bytes would still get a later
    // modification time. The hash alone could not tell such a rewrite from no write at all.
    QTest::qWait(20);
    Viewer->SetRating(2);
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT * FROM kvCatalogItem WHERE FileName = '%1'").arg(file)).join('\n'), row);
    EXPECT_EQ(RunPeerTool(QStringLiteral("sha256sum"), {file}), bytes);
    EXPECT_EQ(QFileInfo(file).lastModified(), written);
}

TEST_F(ViewerCatalogTest, RatingWithoutACatalogueDoesNothing)
{
    Show(1);
    Viewer->SetCatalog(nullptr);
    Mark({0});
    Viewer->SetRating(5);
    EXPECT_EQ(RatingRow(Image(0)->FileName), "0");
    EXPECT_EQ(Exif(QStringLiteral("-XMP-xmp:Rating"), Image(0)->FileName), "");
}

// ---- Labels and rating to and from XMP ----------------------------------------------------------------------------

TEST_F(ViewerCatalogTest, StoreThenReadXmpRoundTripsLabelsAndRating)
{
    Show(2);
    // The angle brackets are markup characters in XML, so the label survives the trip only if it
    // is escaped on writing and unescaped on reading.
    TCatalogItemProp* beach = UserLabel(QStringLiteral("Sea <shore>"), catalog_guids::Keywords);
    TCatalogItem* item = NewItem(QString());
    // The lookup fills the empty item with the catalogue's entry for image 0. Its GUID is needed
    // to attach the label here and to find the link again after the read.
    ASSERT_TRUE(Catalog->FindItemCombined(TMediumKey::Of(Image(0)), item, false, phtNone));
    Module->AddPropToItem(item, beach);
    Mark({0});
    Viewer->SetRating(4);
    // The answer is queued before the command runs, because the question is asked and answered
    // inside the call.
    Dialogs.Press(mbYes);
    Viewer->actCatStoreSelectedToXMPExecute();
    EXPECT_TRUE(Exif(QStringLiteral("-XMP-dc:Subject"), Image(0)->FileName).contains(QStringLiteral("Sea <shore>")));
    EXPECT_EQ(Exif(QStringLiteral("-XMP-xmp:Rating"), Image(0)->FileName), "4");

    // The catalogue forgets link and rating; Read brings both back from the file.
    Raw->Exec(QStringLiteral("DELETE FROM kvCatalogItemDefinition WHERE GUID = '%1'; UPDATE kvCatalogItem SET Rating = 0")
                  .arg(beach->GUID()));
    Dialogs.Press(mbYes);
    Viewer->actCatReadSelectedFromXMPExecute();
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition WHERE GUID = '%1' AND CatalogItemGUID = '%2'")
                        .arg(beach->GUID(), item->GUID())),
              1);
    EXPECT_EQ(RatingRow(Image(0)->FileName), "4");
    EXPECT_EQ(Image(0)->Rating(), -1);  // the painter asks the catalogue again
}

TEST_F(ViewerCatalogTest, ReadXmpFallsBackToKeywordsUnderTheKeywordCategory)
{
    Show(1);
    // The file gets nothing but a plain subject, so Read has no stored label structure to go by.
    // The -overwrite_original option keeps exiftool from leaving a backup copy beside the image.
    RunPeerTool(QStringLiteral("exiftool"), {QStringLiteral("-overwrite_original"), QStringLiteral("-XMP-dc:Subject=Beach"),
                                             Image(0)->FileName});
    ASSERT_EQ(Exif(QStringLiteral("-XMP-dc:Subject"), Image(0)->FileName), "Beach");
    Mark({0});
    Dialogs.Press(mbYes);
    Viewer->actCatReadSelectedFromXMPExecute();
    const QString beach = GuidOfLabel(QStringLiteral("Beach"));
    ASSERT_NE(beach, "<none>");
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT ParentGUID FROM kvProp WHERE GUID = '%1'").arg(beach)), catalog_guids::Keywords);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition WHERE GUID = '%1'").arg(beach)), 1);
}

TEST_F(ViewerCatalogTest, CancelKeepsWhatWasStoredAndNoRightSaysSo)
{
    Show(3);
    Mark({0, 1, 2});
    Viewer->SetRating(2);
    // All XMP is stripped from the files while the rows keep rating 2. A rating that turns up in a
    // file afterwards can therefore have come only from the store command.
    for (int i = 0; i < 3; ++i)
        RunPeerTool(QStringLiteral("exiftool"), {QStringLiteral("-overwrite_original"), QStringLiteral("-XMP:all="),
                                                 Image(i)->FileName});
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Exif(QStringLiteral("-XMP-xmp:Rating"), Image(i)->FileName), "") << i;
    // Cancel after the first image (the last one marked goes first).
    Viewer->ProgressStepped = [](TdlgProgress* Progress) { Progress->SetCancel(true); };
    Dialogs.Press(mbYes);
    Viewer->actCatStoreSelectedToXMPExecute();
    // Work runs from the last marked image to the first, so with the cancel set at the first step
    // image 2 has its rating while 1 and 0 have none. What was written before the cancel is not
    // rolled back.
    EXPECT_EQ(Exif(QStringLiteral("-XMP-xmp:Rating"), Image(2)->FileName), "2");
    EXPECT_EQ(Exif(QStringLiteral("-XMP-xmp:Rating"), Image(1)->FileName), "");
    EXPECT_EQ(Exif(QStringLiteral("-XMP-xmp:Rating"), Image(0)->FileName), "");
    Viewer->ProgressStepped = nullptr;

    CurrentUser()->Authorization()->Image()->SetLevel(100);
    // Earlier messages are dropped so that the count covers this run alone: first the question,
    // answered with Yes, then the refusal. The missing right is thus reported after the
    // confirmation, and image 1 stays without a rating.
    Dialogs.Requests.clear();
    Dialogs.Press(mbYes);
    Viewer->actCatStoreSelectedToXMPExecute();
    ASSERT_EQ(Messages().size(), 2);
    EXPECT_EQ(Messages()[1], "You have no permissions to write to images.");
    EXPECT_EQ(Exif(QStringLiteral("-XMP-xmp:Rating"), Image(1)->FileName), "");
}

TEST_F(ViewerCatalogTest, ReadXmpOfHostileFilesCapsAndKeepsTheCatalogueWhole)
{
    Show(2);
    // A thousand keywords in one file; a packet cut in the middle in the other.
    QStringList args{QStringLiteral("-overwrite_original")};
    for (int i = 0; i < 1000; ++i) args << QStringLiteral("-XMP-dc:Subject+=k%1").arg(i);
    args << Image(0)->FileName;
    // The arguments go through a file, one per line, which exiftool reads with -@. This avoids a
    // command line with a thousand entries. Each += adds one more item to the subject list instead
    // of replacing it.
    const QString argfile = Files + QStringLiteral("/args.txt");
    {
        QFile out(argfile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(args.join(QLatin1Char('\n')).toUtf8());
    }
    RunPeerTool(QStringLiteral("exiftool"), {QStringLiteral("-@"), argfile});
    // The explicit length is needed because the bytes contain zeros, one in the segment header and
    // one after the namespace, and a plain C string would end at the first of them. The packet
    // opens its xmpmeta element and never closes it.
    QByteArray cut = QByteArray("\xFF\xD8\xFF\xE1\x00\x40http://ns.adobe.com/xap/1.0/\0<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF", 71);
    QFile file(Image(1)->FileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first two bytes are the JPEG's own start marker. They are left out because the damaged
    // beginning already carries one, so the result is one image with an extra metadata segment in
    // front.
    const QByteArray rest = file.readAll().mid(2);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cut + rest);
    file.close();
    Mark({0, 1});
    Dialogs.Press(mbYes);
    Viewer->actCatReadSelectedFromXMPExecute();
    EXPECT_EQ(Raw->Value(QStringLiteral("PRAGMA integrity_check")), "ok");
    EXPECT_EQ(OrphanLinks(), 0);
    // The many keywords are read whole: one label each under the keyword category, each linked once.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvProp WHERE ParentGUID = '%1' AND PropName LIKE 'k%%'")
                        .arg(catalog_guids::Keywords)),
              1000);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(DISTINCT d.GUID) FROM kvCatalogItemDefinition d JOIN kvProp p ON p.GUID = d.GUID "
                                   "WHERE p.PropName LIKE 'k%%'")),
              1000);
    // The damaged file is left as it was.
    QFile again(Image(1)->FileName);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(again.readAll().startsWith(cut));
}

// ---- Removal and details ------------------------------------------------------------------------------------------

TEST_F(ViewerCatalogTest, RemovingThreeMarkedLeavesTheRestInOrderAndTheirRowsGo)
{
    Show(6, true);
    // The names are copied before the removal because the indexes shift: with 1, 3 and 4 gone, the
    // old images 0, 2 and 5 stand at 0, 1 and 2.
    const QStringList files = [&] {
        QStringList f;
        for (int i = 0; i < 6; ++i) f << Image(i)->FileName;
        return f;
    }();
    Mark({1, 3, 4});
    Dialogs.Press(mbYes);
    Viewer->actRemoveFromCatalogExecute();
    ASSERT_EQ(Gallery->Images(), 3);
    EXPECT_EQ(Image(0)->FileName, files[0]);
    EXPECT_EQ(Image(1)->FileName, files[2]);
    EXPECT_EQ(Image(2)->FileName, files[5]);
    // The viewer's list model is a separate view of the collection, so it is checked on its own. A
    // model still at 6 would show entries for images that have gone.
    EXPECT_EQ(Viewer->ListModel->Count(), 3);
    for (int i : {1, 3, 4}) EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE FileName = '%1'").arg(files[i])), 0);
    for (int i : {0, 2, 5}) EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE FileName = '%1'").arg(files[i])), 1);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0], "Are you sure you want to fully remove the selected 3 images from the catalog?");
}

TEST_F(ViewerCatalogTest, ImageDetailsRunsTheDialogForOneMarkedImageOnly)
{
    Show(2);
    int runs = 0;
    // The parameters hide the fixture's members of the same name, hence the explicit this. Adding
    // a group and setting Given report a changed schema to the caller, and the check on the schema
    // file further down shows that it was saved.
    SetImagePropsDialog([&](QWidget*, TImageModel*, TCatalog* Catalog, TImageItem* Image, TMetaSchemaModel* Schema, bool& Given) {
        ++runs;
        EXPECT_EQ(Catalog, this->Catalog.get());
        EXPECT_EQ(Image, this->Image(0));
        Schema->Groups()->Add();
        Given = true;
        return true;
    });
    // No image marked: nothing, even with a focused one.
    Viewer->actDeSelectAllExecute();
    // Selecting the image gives it the focus but may mark it too, so the marks are cleared once
    // more. What remains is a focused image with no mark, and the command must not fall back on
    // it.
    Viewer->SelectImage(Image(0));
    Viewer->actDeSelectAllExecute();
    Viewer->actImagePropsExecute();
    EXPECT_EQ(runs, 0);
    // An old schema file is deleted first, so that finding one afterwards proves that this run
    // wrote it. The later check on the .tmp name makes sure that no half-way file is left behind.
    QFile::remove(MetaSchemaEditFile);
    Mark({0});
    Viewer->SelectImage(Image(0));
    Image(0)->SetRating(3);
    Viewer->actImagePropsExecute();
    EXPECT_EQ(runs, 1);
    // After an accepted dialog the rating of 3 set above is thrown away and becomes -1, unknown,
    // so that it has to be fetched from the catalogue again.
    EXPECT_EQ(Image(0)->Rating(), -1);
    EXPECT_TRUE(QFileInfo::exists(MetaSchemaEditFile)) << MetaSchemaEditFile.toStdString();
    EXPECT_FALSE(QFileInfo::exists(MetaSchemaEditFile + QStringLiteral(".tmp")));
    // Without a dialog installed: nothing happens.
    SetImagePropsDialog({});
    Viewer->actImagePropsExecute();
    EXPECT_EQ(runs, 1);
}

// The batch properties editor: answers as told and, on OK, gives the properties the XMP city "Ghent".
class TCityEditor : public IEffectEditors {
public:
    TEditorAnswer EditMetaProperties(TMetaPropertiesEdit& Edit, const TEditorPlace&) override
    {
        ++Asked;
        // The caption is noted before the cancel is decided, so a test can check it for a
        // cancelled editor as well. On cancel the properties are left untouched.
        Caption = Edit.Caption;
        if (!Ok) return eaCancel;
        Edit.XMP->LoadFromStrings({"<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">",
                                   "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">",
                                   "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">",
                                   "<photoshop:City>Ghent</photoshop:City>", "</rdf:Description>", "</rdf:RDF>",
                                   "</x:xmpmeta>"});
        return eaOK;
    }
    bool Ok = true;
    int Asked = 0;
    QString Caption;
};

TEST_F(ViewerCatalogTest, ImageDetailsOfSeveralImagesAppliesTheBatchPropertiesToTheMarkedOnes)
{
    TEffectObject* iptc = AllEffects() ? AllEffects()->FindEffect(efIPTC) : nullptr;
    ASSERT_NE(iptc, nullptr);
    // The global step keeps what the editor gave it: put its properties back afterwards.
    const QStringList kept = iptc->Properties() ? iptc->Properties()->XMP()->List() : QStringList();
    // The restoring sits in a destructor because a failed ASSERT returns from the test at once,
    // and later tests would then find the city in the shared step.
    struct TKeep {
        TEffectObject* Step;
        QStringList Lines;
        ~TKeep()
        {
            if (Step->Properties()) Step->Properties()->XMP()->SetList(Lines);
        }
    } keep{iptc, kept};
    TCityEditor editor;
    TEffectEditorsScope editors(&editor);
    int single = 0;
    // Counts its calls and always returns true, so a wrong call would count as an accepted dialog.
    // The test demands at the end that it was never made.
    SetImagePropsDialog([&](QWidget*, TImageModel*, TCatalog*, TImageItem*, TMetaSchemaModel*, bool&) { return ++single > 0; });
    Show(3);
    // The order of the cases matters, because they share the same files: the two that must write
    // nothing come first, and only the last one puts the city in. A case after it would find
    // "Ghent" already there.
    const struct {
        const char* Case;
        bool EditorOk;
        std::vector<TMsgDlgBtn> Answers;
        QStringList Messages;
        bool Written;
    } cases[] = {
        {"the editor cancelled", false, {}, {}, false},
        {"No to the question", true, {mbNo}, {"Are you sure you want to apply these properties to all 2 selected images?"}, false},
        {"Yes", true, {mbYes}, {"Are you sure you want to apply these properties to all 2 selected images?", "Finished."}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Dialogs.Requests.clear();
        editor.Asked = 0;
        editor.Ok = c.EditorOk;
        for (TMsgDlgBtn answer : c.Answers) Dialogs.Press(answer);
        // The focus and the marks are set anew for each case. Image 2 is both focused and marked,
        // image 0 only marked, and both must get the city, while the unmarked image 1 must never
        // get it.
        Viewer->SelectImage(Image(2));  // focused
        Mark({0, 2});
        Viewer->actImagePropsExecute();
        EXPECT_EQ(editor.Asked, 1);
        EXPECT_EQ(editor.Caption, "Batch Image Properties (IPTC/XMP)...");
        EXPECT_EQ(Messages(), c.Messages);
        for (int i : {0, 2}) EXPECT_EQ(Exif(QStringLiteral("-XMP-photoshop:City"), Image(i)->FileName), c.Written ? "Ghent" : "") << i;
        EXPECT_EQ(Exif(QStringLiteral("-XMP-photoshop:City"), Image(1)->FileName), "");
    }
    // The single-image dialog is never asked while several are marked.
    EXPECT_EQ(single, 0);
}

TEST_F(ViewerCatalogTest, TheAddFolderRuleFollowsTheNodeTheCollectionStandsFor)
{
    Show(1, true);
    TCatalogItemProp* trips = UserLabel(QStringLiteral("Trips"), catalog_guids::Places);
    TCatalogItemProp* marker = NewProp(catalog_guids::UnPropped, QStringLiteral("Uncataloged"));
    // The first and last cases use the same label and differ only in the collection's catalogue
    // flag, so that flag alone can turn permission into refusal. Among catalogue collections, a
    // user label and a category accept a folder; the unlabelled marker, the automatic root, the
    // catalogue and a missing node do not.
    const struct {
        const char* Case;
        TPersistent* Node;
        bool FromCatalog;
        bool Allowed;
    } cases[] = {
        {"a label", trips, true, true},
        {"the unlabelled marker", marker, true, false},
        {"a category", Catalog->Places(), true, true},
        {"the automatic root", Catalog->AutoCat(), true, false},
        {"the catalogue itself", Catalog.get(), true, false},
        {"no node", nullptr, true, false},
        {"not a catalogue collection", trips, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Gallery->SetFromCatalog(c.FromCatalog);
        TCatalog::SetCollectionNode(Gallery.get(), c.Node);
        EXPECT_EQ(Viewer->CatalogTargetAllowed(Gallery.get()), c.Allowed);
    }
    TCatalog::SetCollectionNode(Gallery.get(), nullptr);
}

TEST_F(ViewerCatalogTest, GoToCollectionListsTheStoredCollectionsThatHoldTheImage)
{
    Show(2);
    TOwnedPtr<TImageCollection> album(NewObject<TImageCollection>(nullptr));
    album->SetGUID(NewGUID());
    album->CollectionName = QStringLiteral("Album");
    // The album gets its own copy of image 0, so the menu cannot find the album by comparing
    // object pointers with the gallery's image.
    album->Items()->Add()->Assign(Image(0));
    Catalog->StoreCollection(QString(), QString(), album.get(), true, false);
    // Without the host's hook the menu stays empty (the main window leaves it unassigned).
    Viewer->BuildAlbumMenu(Image(0));
    EXPECT_TRUE(Viewer->pmAlbumLoc->isEmpty());
    QString opened;
    TPersistent* openedImage = nullptr;
    Viewer->OnOpenAlbumCollection = TNotifyEvent2::FromFunction(
        [&](TPersistent* Image, TPersistent* Collection) {
            openedImage = Image;
            opened = static_cast<TImageCollection*>(Collection)->GUID();
        },
        this);
    // Image 1 is in no stored collection, so its menu stays empty although the hook is now
    // assigned. Together with the empty menu above this shows that both conditions are needed: a
    // hook and an album that holds the image.
    Viewer->BuildAlbumMenu(Image(1));
    EXPECT_TRUE(Viewer->pmAlbumLoc->isEmpty());
    Viewer->BuildAlbumMenu(Image(0));
    EXPECT_EQ(Viewer->pmAlbumLoc->title(), "&Go to collection...");
    ASSERT_EQ(Viewer->pmAlbumLoc->actions().size(), 1);
    QAction* entry = Viewer->pmAlbumLoc->actions().first();
    EXPECT_TRUE(entry->text().endsWith(QStringLiteral("Album"))) << entry->text().toStdString();
    // The tooltip carries the collection's GUID, which identifies the album even if two of them
    // bear the same name.
    EXPECT_EQ(entry->toolTip(), album->GUID());
    Viewer->SelectImage(Image(0));
    entry->trigger();
    EXPECT_EQ(opened, album->GUID());
    EXPECT_EQ(openedImage, Image(0));
}

// ---- The versions window ------------------------------------------------------------------------------------------

TEST_F(ViewerCatalogTest, TwoViewersSubscribedBothHearAndOneGoingKeepsTheOther)
{
    TdlgImageVersions* window = ImageVersionsWindow();
    ASSERT_NE(window, nullptr);
    // The window is shared and may already have subscribers, so all later counts are relative to
    // this one. Each viewer subscribes when it is created and leaves when it is destroyed.
    const int before = window->VersionDeletedNotifiers().Count();
    auto first = std::make_unique<TfraCollectionViewer>();
    auto second = std::make_unique<TfraCollectionViewer>();
    EXPECT_EQ(window->VersionDeletedNotifiers().Count(), before + 2);
    // The same handler twice is held once.
    window->AddVersionDeletedNotifier(TVersionNotifyEvent(first.get(), &TfraCollectionViewer::VersionDeleted));
    EXPECT_EQ(window->VersionDeletedNotifiers().Count(), before + 2);
    Show(2);
    TOwnedPtr<TImageCollection> other(NewObject<TImageCollection>(nullptr));
    TImageItem* otherImage = other->Items()->Add();
    second->SetCollection(other.get(), false);
    // Known ratings are set so that the effect of the notification can be seen: each viewer that
    // hears it resets its images to -1. The first viewer has no collection and shows nothing here;
    // it matters only for the count.
    Image(0)->SetRating(3);
    otherImage->SetRating(4);
    window->VersionDeleted(nullptr, nullptr);
    EXPECT_EQ(Image(0)->Rating(), -1);
    EXPECT_EQ(otherImage->Rating(), -1);
    first.reset();
    // The sum is unchanged because Show added a third viewer before the first one went: 2 + 1 - 1
    // = 2 above the starting count.
    EXPECT_EQ(window->VersionDeletedNotifiers().Count(), before + 2);  // Show's viewer and the second
    otherImage->SetRating(4);
    window->VersionDeleted(nullptr, nullptr);
    EXPECT_EQ(otherImage->Rating(), -1);
    // The second viewer lets go of its collection before it is destroyed, and both go before the
    // local collection does at the end of the test.
    second->SetCollection(nullptr, false);
    second.reset();
    Viewer.reset();
    EXPECT_EQ(window->VersionDeletedNotifiers().Count(), before);
    // An unknown handler is ignored.
    window->RemoveVersionDeletedNotifier(TVersionNotifyEvent(window, &TdlgImageVersions::VersionAdded));
    EXPECT_EQ(window->VersionDeletedNotifiers().Count(), before);
}

TEST_F(ViewerCatalogTest, TheWindowOfAVersionShowsItsMainImagesStack)
{
    Show(3);
    ASSERT_TRUE(Catalog->AddVersionForImage(Image(0), Image(1), {phtNone}));
    ASSERT_TRUE(Catalog->AddVersionForImage(Image(0), Image(2), {phtNone}));
    // The chosen image is a version, not the main image. The window has to climb to image 0 and
    // show that stack, which is why its image is compared with image 0 further down.
    Viewer->SelectImage(Image(2));
    Viewer->actShowVersionsExecute();
    TdlgImageVersions* window = ImageVersionsWindow();
    ASSERT_TRUE(window->isVisible());
    // Several requests within the refresh time give one refresh.
    window->SetImage(Image(2));
    window->SetImage(Image(2));
    EXPECT_TRUE(window->timRefresh->isActive());
    // The refresh is run directly instead of waiting for the timer, so the checks after it do not
    // depend on timing.
    window->RefreshWindow();
    EXPECT_EQ(window->Image()->FileName, Image(0)->FileName);
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Versions for ")));
    TImageCollection* versions = window->fraImageVersions1->VersionsCollection();
    ASSERT_EQ(versions->Images(), 2);
    EXPECT_EQ(versions->Items()->Items(0)->FileName, Image(1)->FileName);
    EXPECT_EQ(versions->Items()->Items(1)->FileName, Image(2)->FileName);
    EXPECT_EQ(window->fraImageVersions1->fraVersionPlaceHolders1->PlaceHolders().size(), 5);
    // An image the catalogue does not hold shows an empty row, not the last stack's purposes.
    TOwnedPtr<TImageItem> loose(NewObject<TImageItem>(nullptr));
    loose->FileName = Jpeg(QStringLiteral("loose.jpg"));
    window->SetImage(loose.get());
    window->RefreshWindow();
    EXPECT_EQ(versions->Images(), 0);
    EXPECT_TRUE(window->fraImageVersions1->fraVersionPlaceHolders1->PlaceHolders().isEmpty());
    // The viewer letting go of its catalogue (before the catalogue goes) takes it from the window too.
    window->show();
    Viewer->SetCatalog(nullptr);
    EXPECT_EQ(window->GetCatalog(), nullptr);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ViewerCatalogTest, PurposeHoldersTakeOneFileAndAVersionMayServeTwo)
{
    Show(2);
    ASSERT_TRUE(Catalog->AddVersionForImage(Image(0), Image(1), {phtNone}));
    TdlgImageVersions* window = ImageVersionsWindow();
    window->SetCatalog(Catalog.get());
    window->SetImage(Image(0));
    window->RefreshWindow();
    TfraVersionPlaceHolders* row = window->fraImageVersions1->fraVersionPlaceHolders1;
    // The drop is decided by a position, so the row needs a real size and a finished layout first.
    // Showing the window and letting events run for a moment gives the holders their places.
    row->resize(700, 160);
    window->show();
    QTest::qWait(20);
    ASSERT_EQ(row->PlaceHolders().size(), 5);
    // The holder is looked up by index at each call and its middle is translated into the row's
    // coordinates. A stored pointer or point could belong to a holder that a refresh has since
    // replaced.
    auto center = [&](int Index) {
        TfraVersionPlaceHolder* h = row->PlaceHolders()[Index];
        return h->mapTo(row, h->rect().center());
    };
    // Two files: the single-file message.
    Dialogs.Requests.clear();
    row->DropFiles({Image(1)->FileName, Image(0)->FileName}, center(0));
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0], "Please drop a single file to the version place holder's position.");
    // The version on "web display" and on "printing".
    Dialogs.Press(mbYes);
    row->DropFiles({Image(1)->FileName}, center(1));
    Dialogs.Press(mbYes);
    row->DropFiles({Image(1)->FileName}, center(4));
    QCoreApplication::processEvents();
    // Objects given to deleteLater are not removed by a plain processEvents here, so their
    // deletion is sent explicitly. Only then is the row certain to hold just the new holders.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(row->PlaceHolders().size(), 5);
    EXPECT_EQ(row->PlaceHolders()[1]->Version() ? row->PlaceHolders()[1]->Version()->FileName : QString(), Image(1)->FileName);
    EXPECT_EQ(row->PlaceHolders()[4]->Version() ? row->PlaceHolders()[4]->Version()->FileName : QString(), Image(1)->FileName);
    EXPECT_EQ(row->PlaceHolders()[0]->Version(), nullptr);
    // Serving two purposes does not make two versions: the same file sits at holders 1 and 4, and
    // the catalogue still counts one.
    EXPECT_EQ(Versions(), 1);
    // Removing one purpose keeps the other.
    row->PlaceHolders()[1]->actRemove->trigger();
    // Several rounds are run because handling one posted event may post another, and the removal
    // has to be followed by the rebuilding of the row.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(row->PlaceHolders().size(), 5);
    EXPECT_EQ(row->PlaceHolders()[1]->Version(), nullptr);
    ASSERT_NE(row->PlaceHolders()[4]->Version(), nullptr);
    EXPECT_EQ(row->PlaceHolders()[4]->Version()->FileName, Image(1)->FileName);
    window->hide();
}

TEST_F(ViewerCatalogTest, ANewVersionAlreadyInTheStackAddsNothing)
{
    Show(3);
    ASSERT_TRUE(Catalog->AddVersionForImage(Image(0), Image(1), {phtNone}));
    TfraImageVersions frame;
    frame.SetCatalog(Catalog.get());
    frame.SetMainImage(Image(0));
    frame.RefreshStack();
    // The flag goes in as true and may be changed by the call, so it is set again before each use.
    // For image 1, already in the stack, it stays true and the count stays at 1; image 2 is new
    // and raises it to 2.
    bool accept = true;
    frame.AcceptNewVersion(Image(1), accept);
    EXPECT_TRUE(accept);
    EXPECT_EQ(Versions(), 1);
    accept = true;
    frame.AcceptNewVersion(Image(2), accept);
    EXPECT_TRUE(accept);
    EXPECT_EQ(Versions(), 2);
    // A version of another stack is not promoted across stacks.
    TOwnedPtr<TImageItem> stranger(NewObject<TImageItem>(nullptr));
    stranger->FileName = Jpeg(QStringLiteral("other-main.jpg"));
    stranger->UpdateFileInfo(true);
    TOwnedPtr<TImageItem> strangerVersion(NewObject<TImageItem>(nullptr));
    strangerVersion->FileName = Jpeg(QStringLiteral("other-version.jpg"));
    strangerVersion->UpdateFileInfo(true);
    ASSERT_TRUE(Catalog->AddVersionForImage(stranger.get(), strangerVersion.get(), {phtNone}));
    EXPECT_FALSE(frame.PromoteToMainVersion(strangerVersion.get()));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE FileName = '%1'").arg(stranger->FileName)), 1);
}

TEST_F(ViewerCatalogTest, CascadeMetaWritesTheSourcesXmpAndExifIntoEveryVersion)
{
    Show(3);
    ASSERT_TRUE(Catalog->AddVersionForImage(Image(0), Image(1), {phtNone}));
    ASSERT_TRUE(Catalog->AddVersionForImage(Image(0), Image(2), {phtNone}));
    RunPeerTool(QStringLiteral("exiftool"), {QStringLiteral("-overwrite_original"), QStringLiteral("-XMP-dc:Subject=Harbour"),
                                             QStringLiteral("-EXIF:Make=Velkin"), QStringLiteral("-EXIF:DateTimeOriginal=2021:05:06 07:08:09"),
                                             Image(0)->FileName});
    TdlgImageVersions* window = ImageVersionsWindow();
    window->SetCatalog(Catalog.get());
    window->SetImage(Image(0));
    window->RefreshWindow();
    ASSERT_EQ(window->fraImageVersions1->VersionsCollection()->Images(), 2);
    // A version selected, answered No: the main image stays the source.
    TImageItem* selected = window->fraImageVersions1->VersionsCollection()->Items()->Items(1);
    selected->SetMarked(true);
    // The answers are used in the order they were queued: No to taking the selected version as the
    // source, then Yes to writing. Swapped, the version would become the source and nothing would
    // be written.
    Dialogs.Press(mbNo);
    Dialogs.Press(mbYes);
    window->actAssignMetaToStackExecute();
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Exif(QStringLiteral("-XMP-dc:Subject"), Image(i)->FileName), "Harbour");
        EXPECT_EQ(Exif(QStringLiteral("-EXIF:Make"), Image(i)->FileName), "Velkin");
        EXPECT_EQ(Exif(QStringLiteral("-EXIF:DateTimeOriginal"), Image(i)->FileName), "2021:05:06 07:08:09");
    }
    ASSERT_EQ(Dialogs.AskOnceRequests.size(), 1u);
    EXPECT_EQ(Dialogs.AskOnceRequests[0].Key, "cascadeVersion");
    // Answered No to the last question: nothing is written.
    RunPeerTool(QStringLiteral("exiftool"), {QStringLiteral("-overwrite_original"), QStringLiteral("-XMP-dc:Subject=Quay"),
                                             Image(0)->FileName});
    // With no version marked the question about the source falls away, so a single No now meets
    // the final question. The main image says "Quay" by then, and the version keeping "Harbour"
    // proves that nothing was copied.
    selected->SetMarked(false);
    Dialogs.Press(mbNo);
    window->actAssignMetaToStackExecute();
    EXPECT_EQ(Exif(QStringLiteral("-XMP-dc:Subject"), Image(1)->FileName), "Harbour");
}

TEST_F(ViewerCatalogTest, DropsOnTheMainThumbnailPromoteOrSwitchStacks)
{
    Show(4);
    ASSERT_TRUE(Catalog->AddVersionForImage(Image(0), Image(1), {phtNone}));
    // The frame works on a copy because a drop changes the main image object it was given. With
    // the gallery's own image 0, its file name would change during the test and the comparisons
    // with it would lose their meaning.
    TOwnedPtr<TImageItem> main(NewObject<TImageItem>(nullptr));
    main->Assign(Image(0));
    TfraImageVersions frame;
    frame.SetCatalog(Catalog.get());
    frame.SetMainImage(main.get());
    frame.RefreshStack();
    ASSERT_EQ(frame.VersionsCollection()->Images(), 1);
    // Searches for image 0 among the versions and returns the file name of that version's main
    // image. It can give a name only once the old main image has really become a version.
    const auto mainFile = [&] {
        return Raw->Value(QStringLiteral("SELECT FileName FROM kvCatalogItem WHERE GUID = (SELECT MainImageGUID FROM "
                                         "kvImageVersion WHERE FileName = '%1')")
                              .arg(Image(0)->FileName));
    };
    // Without the catalogue's write right nothing changes.
    CurrentUser()->Authorization()->Catalog()->SetLevel(100);
    frame.DropOnMainThumb({Image(1)->FileName});
    EXPECT_EQ(Versions(), 1);
    EXPECT_EQ(main->FileName, Image(0)->FileName);
    EXPECT_TRUE(Dialogs.AskOnceRequests.empty());
    CurrentUser()->Authorization()->AllowAll();
    // A version of the stack, answered Yes: it becomes the main image, the old one a version.
    Dialogs.Press(mbYes);
    // The event's image lives only while the event runs: its file name is taken there.
    std::optional<QString> promoted;
    frame.OnMainVersionChanged = TVersionsEvent::FromFunction(
        [&](TPersistent* S, TPersistent*) { promoted = static_cast<TImageItem*>(S)->FileName; }, this);
    frame.DropOnMainThumb({Image(1)->FileName});
    ASSERT_EQ(Dialogs.AskOnceRequests.size(), 1u);
    EXPECT_EQ(Dialogs.AskOnceRequests[0].Key, "ChangemainVersion");
    ASSERT_TRUE(promoted.has_value());
    EXPECT_EQ(*promoted, Image(1)->FileName);
    EXPECT_EQ(mainFile(), Image(1)->FileName);
    // A file of no stack: the frame shows that file without a question.
    frame.DropOnMainThumb({Image(3)->FileName});
    // The given object now describes image 3. The number of questions is still 1, the one from the
    // promotion, and a file without a stack leaves the version row empty.
    EXPECT_EQ(main->FileName, Image(3)->FileName);
    EXPECT_EQ(Dialogs.AskOnceRequests.size(), 1u);
    EXPECT_EQ(frame.VersionsCollection()->Images(), 0);
}

TEST_F(ViewerCatalogTest, AMainImageWithVersionsDroppedAsAVersionAsksFirst)
{
    Show(4);
    // Image 2 is the main image of a stack with image 3, while image 0 has no versions yet. Taking
    // image 2 in as a version means giving up its stack, hence the question.
    ASSERT_TRUE(Catalog->AddVersionForImage(Image(2), Image(3), {phtNone}));
    TfraImageVersions frame;
    frame.SetCatalog(Catalog.get());
    frame.SetMainImage(Image(0));
    frame.RefreshStack();
    const auto versionsOf = [&](int Main) {
        return Count(QStringLiteral("SELECT count(*) FROM kvImageVersion WHERE MainImageGUID = (SELECT GUID FROM kvCatalogItem "
                                    "WHERE FileName = '%1')")
                         .arg(Image(Main)->FileName));
    };
    Dialogs.Press(mbNo);
    bool accept = true;
    frame.AcceptNewVersion(Image(2), accept);
    // A No both clears the flag and leaves the stacks as they were: none under image 0, one under
    // image 2.
    EXPECT_FALSE(accept);
    EXPECT_EQ(versionsOf(0), 0);
    EXPECT_EQ(versionsOf(2), 1);
    Dialogs.Press(mbYes);
    accept = true;
    frame.AcceptNewVersion(Image(2), accept);
    EXPECT_TRUE(accept);
    EXPECT_EQ(versionsOf(2), 0);
    // The dropped main image brings its own version along: images 2 and 3 both end up under image
    // 0, and nothing remains under image 2.
    EXPECT_EQ(versionsOf(0), 2);
    // The stack is shown again once the drop is over.
    EXPECT_EQ(frame.VersionsCollection()->Images(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.VersionsCollection()->Images(), 2);
}

// ---- Version detection ---------------------------------------------------------------------------------------------

TEST(VersionRules, FileNamesAndTheDigitizedDate)
{
    // The list is built to separate the rules. Entry 1 matches only through its folder name, entry
    // 2 only because the longer number contains the shorter one, entry 3 only by its date, and
    // entry 4 differs from the first searched image in nothing but letter case.
    const std::vector<TVersionCandidate> scan = {
        {QStringLiteral("/e/Edits/IMG_1234_web.jpg"), {}, QStringLiteral("2020:01:02 03:04:05"), true},
        {QStringLiteral("/e/IMG_1234/a.jpg"), {}, {}, false},
        {QStringLiteral("/e/IMG_12345.JPG"), {}, QStringLiteral("2021:01:01 00:00:00"), true},
        {QStringLiteral("/e/other.jpg"), {}, QStringLiteral("2020:01:02 03:04:05"), true},
        {QStringLiteral("/p/img_1234.jpg"), {}, QStringLiteral("2020:01:02 03:04:05"), true},
    };
    const QString date = QStringLiteral("2020:01:02 03:04:05");
    const struct {
        const char* Case;
        QString Image;
        // A null pointer stands for an image without a date of its own. The EXIF rule then matches
        // nothing, rather than pairing it with other files that lack a date.
        const QString* Date;
        bool Names, Exif;
        QStringList Expected;
    } cases[] = {
        {"names", QStringLiteral("/p/IMG_1234.JPG"), nullptr, true, false,
         {scan[0].FileName, scan[1].FileName, scan[2].FileName, scan[4].FileName}},
        {"exif: equal dates, not the image itself", QStringLiteral("/p/IMG_1234.JPG"), &date, false, true,
         {scan[0].FileName, scan[3].FileName}},
        {"both: once per rule", QStringLiteral("/q/IMG_1234.JPG"), &date, true, true,
         {scan[0].FileName, scan[1].FileName, scan[2].FileName, scan[4].FileName, scan[0].FileName, scan[3].FileName,
          scan[4].FileName}},
        {"exif without the image's date", QStringLiteral("/p/IMG_1234.JPG"), nullptr, false, true, {}},
        {"a name empty without its extension", QStringLiteral("/p/.jpg"), nullptr, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        EXPECT_EQ(MatchVersionCandidates(c.Image, c.Date, scan, c.Names, c.Exif), c.Expected);
    }
}

TEST_F(ViewerCatalogTest, TheWizardFindsStoresAndKeepsOneRuleOn)
{
    Show(2);
    const QString folder = Files + QStringLiteral("/search");
    // The name contains p01, so it is a version of image 0 by the name rule; unrelated.jpg
    // contains neither p01 nor p02 and must not be counted for either image.
    const QString web = PutFile(QStringLiteral("search/edits/p01_web.jpg"), JpegBytes(20, 12));
    PutFile(QStringLiteral("search/unrelated.jpg"), JpegBytes(20, 12));
    // A link loop and an unreadable folder do not stop the scan.
    QFile::link(folder, folder + QStringLiteral("/loop"));
    QDir().mkpath(folder + QStringLiteral("/locked"));
    QFile::setPermissions(folder + QStringLiteral("/locked"), QFileDevice::Permissions());
    Viewer->SelectImage(Image(0));
    Mark({0, 1});
    bool ran = false;
    // This hook takes the place of running the dialog modally, so the test can work the wizard
    // from inside the command. The ran flag proves that it was called; without it the checks
    // inside could be skipped unnoticed.
    Viewer->ExecVersionDetection = [&](TdlgVersionDetection* Dialog) {
        ran = true;
        TfraVersionDetection* frame = Dialog->fraVersionDetection1;
        EXPECT_TRUE(frame->MatchExif());  // both rules on by default
        EXPECT_TRUE(frame->MatchFileNames());
        // Both boxes cannot be off.
        frame->cbSearchExif->setChecked(false);
        frame->cbSearchFileNames->setChecked(false);
        EXPECT_TRUE(frame->cbSearchFileNames->isChecked());
        EXPECT_EQ(frame->Images()->Images(), 2);
        frame->SetSearchFolder(folder);
        frame->actStartExecute();
        EXPECT_EQ(frame->lvImages->topLevelItemCount(), 2);
        EXPECT_EQ(frame->lvImages->topLevelItem(0)->text(1), "1 versions");
        EXPECT_EQ(frame->lvImages->topLevelItem(1)->text(1), "0 versions");
        frame->lvImages->topLevelItem(0)->setSelected(true);
        frame->UpdateActions();
        EXPECT_TRUE(frame->actStoreAll->isEnabled());
        // Two messages come up while storing, and their answers are queued in that order.
        Dialogs.Press(mbYes);
        Dialogs.Press(mbOK);
        frame->actStoreAllExecute();
        // Only EXIF: an image without the tag gets an empty group.
        frame->cbSearchExif->setChecked(true);
        // This box can go off now because the other one was switched on a line earlier; in the
        // reverse order it would have jumped back on.
        frame->cbSearchFileNames->setChecked(false);
        frame->actStartExecute();
        EXPECT_EQ(frame->lvImages->topLevelItem(0)->text(1), "0 versions");
        // Rows deleted stay away after Start.
        frame->lvImages->clearSelection();
        frame->lvImages->topLevelItem(1)->setSelected(true);
        Dialogs.Press(mbYes);
        frame->actDelExecute();
        // Start searches again with the images still in the list, so a deleted row must also have
        // left the frame's own images and not just the tree.
        frame->actStartExecute();
        EXPECT_EQ(frame->lvImages->topLevelItemCount(), 1);
        return int(QDialog::Accepted);
    };
    Viewer->actVersionDetectionExecute();
    // The permissions are given back before any ASSERT can end the test, so the folder can be
    // cleaned up afterwards.
    QFile::setPermissions(folder + QStringLiteral("/locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(ran);
    EXPECT_EQ(Versions(), 1);
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) FROM kvImageVersion WHERE FileName = '%1'").arg(web)), "1");
    // The rules as they were left.
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Vdw"), QStringLiteral("SearchExif"), -1).ToInt(), 1);
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Vdw"), QStringLiteral("SearchFileNames"), -1).ToInt(), 0);
}

// ---- Screenshots (a real X server; skipped unless BRS_SCREENSHOT_DIR is set) --------------------------------------

// ---- Eight readers on the catalogue while the commands run (meant for ThreadSanitizer too) -------------------------

class ViewerCatalogThreads : public ViewerCatalogTest {
protected:
    void SetUp() override
    {
        ViewerCatalogTest::SetUp();
        WriteToRegistry(QString(), QStringLiteral("ReaderThreadCount"), 8);
    }
    void TearDown() override
    {
        ViewerCatalogTest::TearDown();
        DeleteFromRegistry(QString(), QStringLiteral("ReaderThreadCount"));
    }
    // Every image of the collection queued again for a full read with its catalogue details.
    void ReadAllAgain()
    {
        TReaderList* pool = Viewer->ReaderPool();
        for (int i = 0; i < Gallery->Images(); ++i) pool->QueueItem(Image(i), 0, true);
        pool->ResumeReaders();
    }
    // Waits until no reader is busy and nothing is queued. Both are needed: an empty queue may
    // still have its last image in work, and idle readers may have items waiting. After at most 60
    // seconds it goes on without failing, then delivers the results already posted.
    void Settle()
    {
        QElapsedTimer clock;
        clock.start();
        TReaderList* pool = Viewer->ReaderPool();
        while (!(pool->AllIdle() && pool->QueuedCount() == 0) && clock.elapsed() < 60000) QTest::qWait(10);
        QCoreApplication::processEvents();
    }
};

TEST_F(ViewerCatalogThreads, RatingXmpAndRemovalOf200ImagesWhileEightReadersReadTheCatalogue)
{
    Show(200, true);
    ASSERT_EQ(Viewer->ReaderPool()->Count(), 8);
    const int all = Gallery->Images();
    // Marks are only added here, which is enough because all images are to be marked. Like Mark,
    // it has to end with SyncSelection.
    auto markAll = [&] {
        for (int i = 0; i < Gallery->Images(); ++i) Image(i)->SetMarked(true);
        Viewer->SyncSelection();
    };
    // The readers are given the whole collection again every 25 images of each command.
    int steps = 0;
    Viewer->ProgressStepped = [&](TdlgProgress*) {
        // The counter runs on through all three commands and is never reset. One command with 200
        // steps refills the queue 8 times, at 25, 50 and so on up to 200, so readers stay busy
        // while the command writes.
        if (++steps % 25 == 0) ReadAllAgain();
    };

    // Rating runs beside the readers.
    markAll();
    ReadAllAgain();
    Viewer->SetRating(4);
    EXPECT_GE(steps, all);
    // The readers must have finished before the rows are counted, because a late result could
    // otherwise still be on its way when the check passes.
    Settle();
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE Rating = 4")), all);

    // Stored to the files, forgotten by the catalogue, read back from the files.
    ReadAllAgain();
    Dialogs.Press(mbYes);
    Viewer->actCatStoreSelectedToXMPExecute();
    Settle();
    // The readers have settled before the ratings are wiped, so the value 4 can return only by way
    // of the files' XMP.
    Raw->Exec(QStringLiteral("UPDATE kvCatalogItem SET Rating = 0"));
    ReadAllAgain();
    Dialogs.Press(mbYes);
    Viewer->actCatReadSelectedFromXMPExecute();
    Settle();
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE Rating = 4")), all);

    // Every third image leaves the catalogue; the readers, given the rest again, bring none of them back.
    QStringList removed;
    Viewer->actDeSelectAllExecute();
    // The marked indexes are 0, 3, 6 up to 198, which makes 67 of 200 images and leaves 133. Names
    // are noted now because the image objects leave the gallery with the removal.
    for (int i = 0; i < all; i += 3) {
        Image(i)->SetMarked(true);
        removed << Image(i)->FileName;
    }
    Viewer->SyncSelection();
    // The readers get the complete gallery just before the removal, so images are taken out while
    // reads of them may be queued or running.
    ReadAllAgain();
    Dialogs.Press(mbYes);
    Viewer->actRemoveFromCatalogExecute();
    ReadAllAgain();
    Settle();
    ASSERT_EQ(Gallery->Images(), all - int(removed.size()));
    for (int i = 0; i < Gallery->Images(); ++i) ASSERT_FALSE(removed.contains(Image(i)->FileName)) << i;
    // No row may exist beyond the images left in the gallery. A reader that stored a removed image
    // again would make this count too high.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem")), Gallery->Images());
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE Rating = 4")), Gallery->Images());
    for (const QString& file : removed)
        ASSERT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE FileName = '%1'").arg(file)), 0) << file.toStdString();
    EXPECT_EQ(Raw->Value(QStringLiteral("PRAGMA integrity_check")), "ok");
    EXPECT_EQ(OrphanLinks(), 0);
    // The callback refers to local variables of this test, so it is taken off before they go out
    // of scope.
    Viewer->ProgressStepped = nullptr;

    // Every file, removed or not, carries the rating in its XMP.
    const QStringList ratings =
        PeerToolText(QStringLiteral("exiftool"), {QStringLiteral("-T"), QStringLiteral("-XMP-xmp:Rating"), QStringLiteral("-ext"),
                                                  QStringLiteral("jpg"), Files})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(ratings.size(), all);
    EXPECT_EQ(ratings.count(QStringLiteral("4")), all);
}

// A fixture of its own gives the screenshots a separate suite name, so a test filter can pick or
// leave them out.
class VersionScreenshots : public ViewerCatalogTest {};

TEST_F(VersionScreenshots, TheVersionsWindowTheWizardAndTheRatingMenu)
{
    if (ShotFolder().isEmpty()) GTEST_SKIP() << "BRS_SCREENSHOT_DIR is not set";
    QDir().mkpath(ShotFolder());
    Show(4);
    Viewer->resize(900, 600);
    Viewer->show();
    ASSERT_TRUE(Catalog->AddVersionForImage(Image(0), Image(1), {phtWebDisplay}));
    ASSERT_TRUE(Catalog->AddVersionForImage(Image(0), Image(2), {phtPrint}));
    Viewer->SelectImage(Image(0));
    Viewer->actShowVersionsExecute();
    TdlgImageVersions* window = ImageVersionsWindow();
    window->resize(700, 640);
    // The refresh is run at once so that the picture shows the filled stack and not the window as
    // it was before its timer fired.
    window->RefreshWindow();
    SaveScreen(QStringLiteral("versions-window.png"));
    window->hide();

    Mark({0, 1});
    // popup returns immediately, unlike exec, so the picture can be taken while the menu is open.
    Viewer->pmRating->popup(Viewer->mapToGlobal(QPoint(100, 100)));
    SaveScreen(QStringLiteral("viewer-rating-menu.png"));
    Viewer->pmRating->hide();

    PutFile(QStringLiteral("search/edits/p01_web.jpg"), JpegBytes(20, 12));
    PutFile(QStringLiteral("search/p02-print.jpg"), JpegBytes(20, 12));
    Viewer->ExecVersionDetection = [&](TdlgVersionDetection* Dialog) {
        // The dialog is shown without its own event loop, which lets the code go on to fill and
        // capture it. Returning Rejected ends the command as if the user had closed the wizard.
        Dialog->show();
        Dialog->fraVersionDetection1->SetSearchFolder(Files + QStringLiteral("/search"));
        Dialog->fraVersionDetection1->actStartExecute();
        Dialog->fraVersionDetection1->timRefreshTimer();
        SaveScreen(QStringLiteral("version-detection-wizard.png"));
        Dialog->hide();
        return int(QDialog::Rejected);
    };
    Viewer->actVersionDetectionExecute();
}

}  // namespace
}  // namespace brs::test
