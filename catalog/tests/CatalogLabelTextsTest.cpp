// Labels and rating in image files over an open catalogue: the label path text (golden bytes) and its
// rebuilding on another catalogue, the name text with a private category, keyword lists, the path-text test,
// the rating read from files, and what the writers put into images and side files (exiftool as the judge);
// hostile keyword lists read as the viewer's "Read XMP" command reads them (the sqlite3 shell as the judge).
#include "CatalogFilesSupport.h"

#include "setup/uPublic.h"
#include "foundation/system/FileVersionUtils.h"
#include "model/tests/MetaTestSupport.h"
#include "CatalogPathTextSample.h"
#include "model/uImageSave.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <algorithm>

namespace brs::test {
namespace {

// An XMP side file whose description carries the attributes given (in the xmp namespace).
QString PutXMPSideFile(const QString& FileName, const QString& Attributes)
{
    QFile file(FileName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                              "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                              "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" %1/></rdf:RDF></x:xmpmeta>\n")
                   .arg(Attributes)
                   .toUtf8());
    return FileName;
}

class CatalogLabelTextsTest : public CatalogFilesTest {
protected:
    // An item of the file rated 3 with Persons > Family > Anna and Places > Paris.
    TCatalogItem* AnnaInParis(const QString& FileName)
    {
        TCatalogItem* item = Added(FileName);
        item->Rating = 3;
        EXPECT_TRUE(Catalog->StoreItemToDataBase(item, false));
        TCatalogItemProp* family = UserLabel(QStringLiteral("Family"), catalog_guids::Entities);
        Catalog->AddPropToItem(item, UserLabel(QStringLiteral("Anna"), family->GUID()), false, false);
        Catalog->AddPropToItem(item, UserLabel(QStringLiteral("Paris"), catalog_guids::Places), false, false);
        return item;
    }
};

TEST_F(CatalogLabelTextsTest, ThePathTextIsTheGoldenTextAndRebuildsTheLabelsOnAnotherCatalogue)
{
    const QString file = Jpeg(QStringLiteral("anna.jpg"));
    TCatalogItem* item = AnnaInParis(file);
    // Assembled by hand: the rating, then each path item as comma text quoted once more.
    const QString golden = QStringLiteral("3:") + QStringLiteral(R"("""Persons"",""Family"",""Anna""")") +
                           QStringLiteral(", ") + QStringLiteral(R"("""Places"",""Paris""")");
    EXPECT_EQ(Catalog->ItemPropsAsString(item, false, true), golden);
    EXPECT_EQ(Catalog->ItemPropsAsString(item, true, false), QStringLiteral("Anna,Paris"));
    TCatalogItemProp* anna = NewProp(GuidOfLabel(QStringLiteral("Anna")));
    EXPECT_EQ(Catalog->PathNameForProp(anna, QStringLiteral("/"), false), QStringLiteral("Persons/Family/Anna"));
    EXPECT_EQ(Catalog->PathNameForProp(anna, QStringLiteral("/"), true), QStringLiteral("Anna (Persons/Family)"));
    EXPECT_EQ(Catalog->PathNameForProp(nullptr, QStringLiteral("/"), true), QString());

    // Another catalogue file: the labels are made under their categories, the last of each path linked.
    const QString other = Scratch.path() + QStringLiteral("/other/second.qvocat");
    QDir().mkpath(QFileInfo(other).absolutePath());
    Catalog->CatalogDatabaseFileName(other);
    Raw = std::make_unique<RawDb>(other);
    TOwnedPtr<TCatalog> second(NewObject<TCatalog>(nullptr, Module.get()));
    EXPECT_TRUE(second->ReConstructFromPathString(file, golden));
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT p.PropName, COALESCE(c.PropName, k.CategoryName) FROM kvProp p LEFT JOIN "
                                       "kvProp c ON c.GUID = p.ParentGUID LEFT JOIN kvPropCategory k ON k.GUID = "
                                       "p.ParentGUID WHERE p.PropName IN ('Family', 'Anna', 'Paris') ORDER BY p.PropName")),
              (QStringList{"Anna|Family", "Family|Persons", "Paris|Places"}));
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT p.PropName FROM kvCatalogItemDefinition d JOIN kvProp p ON p.GUID = d.GUID "
                                       "ORDER BY p.PropName")),
              (QStringList{"Anna", "Paris"}));
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT Rating FROM kvCatalogItem")), QStringLiteral("3"));
    // Applied again nothing new is made.
    EXPECT_TRUE(second->ReConstructFromPathString(file, golden));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvProp WHERE PropName IN ('Family', 'Anna', 'Paris')")), 3);
}

TEST_F(CatalogLabelTextsTest, TextsThatAreNoPathTextOrBeyondTheCapsMakeNothing)
{
    const QString file = Jpeg(QStringLiteral("pic.jpg"));
    const struct {
        const char* Text;
        bool Valid;
    } validity[] = {{"3:x", true}, {"3:", false}, {"x:1", false}, {"33:", false}, {"", false}};
    for (const auto& c : validity)
        EXPECT_EQ(TCatalog::IsValidPathString(QString::fromLatin1(c.Text)), c.Valid) << c.Text;

    const QString deep = QStringLiteral("\"") + QStringList(65, QStringLiteral("x")).join(QLatin1Char(',')) + "\"";
    const QString many = QStringList(1001, QStringLiteral("\"Places,y\"")).join(QLatin1Char(','));
    const struct {
        const char* Name;
        QString Text;
    } refused[] = {
        {"one character", QStringLiteral("3")},
        {"no colon", QStringLiteral("3;\"Places,Paris\"")},
        {"an unknown category", QStringLiteral("2:\"Nowhere,Paris\"")},
        {"a category alone", QStringLiteral("2:\"Places\"")},
        {"65 elements", QStringLiteral("2:\"Places\",") + deep},
        {"1001 path items", QStringLiteral("2:") + many},
        {"a name of 256 characters", QStringLiteral("2:\"Places,") + QString(256, QLatin1Char('n')) + "\""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(Catalog->ReConstructFromPathString(file, c.Text));
        EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvProp WHERE ParentGUID IN (SELECT GUID FROM "
                                       "kvPropCategory)")),
                  0);
    }
    // A name with a double quote or a comma goes round whole.
    TCatalogItem* item = Added(file);
    TCatalogItemProp* odd = UserLabel(QStringLiteral("Say \"hi\", Bob"), catalog_guids::Others);
    Catalog->AddPropToItem(item, odd, false, false);
    const QString text = Catalog->ItemPropsAsString(item, false, true);
    Catalog->RemovePropFromItem(item, odd, false, false);
    Raw->Exec(QStringLiteral("DELETE FROM kvProp WHERE GUID = '%1'").arg(odd->GUID()));
    EXPECT_TRUE(Catalog->ReConstructFromPathString(file, text));
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT PropName FROM kvProp WHERE ParentGUID = '%1'").arg(catalog_guids::Others)),
              QStringList{QStringLiteral("Say \"hi\", Bob")});
}

TEST_F(CatalogLabelTextsTest, APrivateCategoryGivesAnEmptyNameTextAndKeywordsMakeLabels)
{
    const QString file = Jpeg(QStringLiteral("secret.jpg"));
    TCatalogItem* item = Added(file);
    Catalog->AddPropToItem(item, UserLabel(QStringLiteral("Diary"), catalog_guids::Objects), false, false);
    Raw->Exec(QStringLiteral("UPDATE kvPropCategory SET IsPrivate = 1 WHERE GUID = '%1'").arg(catalog_guids::Objects));
    EXPECT_EQ(Catalog->ItemPropsAsString(item, true, false), QString());
    Catalog->WriteItemToXMP(item, true);
    EXPECT_EQ(TagOf(file, QStringLiteral("XMP-dc:Subject")), QString());
    EXPECT_EQ(TagOf(file, QStringLiteral("XMP-xmp:Rating")), QStringLiteral("0"));

    Catalog->ReConstructFromKeywords(item, QString(), QStringLiteral("sun,,sea"));
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT PropName FROM kvProp WHERE ParentGUID = '%1' ORDER BY PropName")
                            .arg(catalog_guids::Keywords)),
              (QStringList{"sea", "sun"}));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition d JOIN kvProp p ON p.GUID = d.GUID "
                                   "WHERE p.ParentGUID = '%1'")
                        .arg(catalog_guids::Keywords)),
              2);
}

TEST_F(CatalogLabelTextsTest, TheRatingFromAFileIsRoundedAndKeptWithinTheStars)
{
    const struct {
        const char* Text;
        int Before;
        int After;
    } texts[] = {{"7", 3, 5},   {"-1", 3, 0},   {"2.5", 3, 2},  {"3.5", 3, 4},   {"abc", 3, 3},  {"", 3, 3},
                 {"4", 0, 4},   {"0.5", 3, 0},  {"1.5", 3, 2},  {"4.5", 3, 4},   {"12.5", 3, 5}, {"100", 3, 5},
                 {" 2 ", 3, 2}, {"-0.5", 3, 0}, {"1e3", 3, 3},  {"2.5.1", 3, 3}};
    for (const auto& c : texts) EXPECT_EQ(RatingFromText(QString::fromLatin1(c.Text), c.Before), c.After) << c.Text;

    // Through a file's XMP: a missing rating reads as 0.
    const struct {
        const char* Attributes;
        int After;
    } files[] = {{"xmp:Rating=\"7\"", 5},   {"xmp:Rating=\"-1\"", 0},  {"xmp:Rating=\"2.5\"", 2},
                 {"xmp:Rating=\"3.5\"", 4}, {"xmp:Rating=\"abc\"", 3}, {"", 0},
                 {"xmp:Rating=\"4.5\"", 4}, {"xmp:Rating=\"0.5\"", 0}};
    int n = 0;
    for (const auto& c : files) {
        SCOPED_TRACE(c.Attributes);
        const QString file = Jpeg(QStringLiteral("r%1.jpg").arg(n));
        PutXMPSideFile(Files + QStringLiteral("/r%1.xmp").arg(n++), QString::fromLatin1(c.Attributes));
        TCatalogItem* item = Added(file);
        item->Rating = 3;
        Catalog->ReadXMPForItem(item);
        EXPECT_EQ(item->Rating, c.After);
        EXPECT_EQ(Raw->Value(QStringLiteral("SELECT Rating FROM kvCatalogItem WHERE GUID = '%1'").arg(item->GUID())),
                  QString::number(c.After));
    }
}

TEST_F(CatalogLabelTextsTest, TheWritersPutLabelsAndRatingIntoTheImageAndItsSideFile)
{
    const QString file = Jpeg(QStringLiteral("anna.jpg"));
    TCatalogItem* item = AnnaInParis(file);
    const QString pathText = Catalog->ItemPropsAsString(item, false, true);
    Catalog->WriteItemToXMP(item, true);
    Catalog->WriteItemToIPTC(item);
    const QJsonObject tags = ExiftoolJson(file);
    EXPECT_EQ(JsonTexts(tags.value(QStringLiteral("XMP-dc:Subject"))), (QStringList{"Anna", "Paris"}));
    EXPECT_EQ(tags.value(QStringLiteral("XMP-xmp:Rating")).toVariant().toString(), QStringLiteral("3"));
    EXPECT_EQ(tags.value(QStringLiteral("XMP-pvn:TagString")).toString(), pathText) << QJsonDocument(tags).toJson().toStdString();
    EXPECT_EQ(tags.value(QStringLiteral("IPTC:Urgency")).toVariant().toString(), QStringLiteral("3"));
    EXPECT_EQ(tags.value(QStringLiteral("IPTC:OriginatingProgram")).toString(), ProgramTitle());
    EXPECT_EQ(tags.value(QStringLiteral("IPTC:ProgramVersion")).toString(), ProgramVersionText());
    // The labels come back from the file on a catalogue that lost them.
    Raw->Exec(QStringLiteral("DELETE FROM kvCatalogItemDefinition"));
    EXPECT_TRUE(Catalog->ReConstructFromXMP(file));
    EXPECT_EQ(Links(item).size(), 2);
    Catalog->ReConstructFromXMPKeywords(file, catalog_guids::Events);
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT PropName FROM kvProp WHERE ParentGUID = '%1' ORDER BY PropName")
                            .arg(catalog_guids::Events)),
              (QStringList{"Anna", "Paris"}));

    // With a side file the packet goes there and the image keeps its bytes; so does a read-only image.
    const QString sided = Jpeg(QStringLiteral("sided.jpg"));
    const QString side = PutXMPSideFile(Files + QStringLiteral("/sided.xmp"), QString());
    const QByteArray before = ReadBytes(sided);
    TCatalogItem* sidedItem = AnnaInParis(sided);
    Catalog->WriteItemToXMP(sidedItem, true);
    EXPECT_EQ(ReadBytes(sided), before);
    const QJsonObject sideTags = ExiftoolJson(side);
    EXPECT_EQ(JsonTexts(sideTags.value(QStringLiteral("XMP-dc:Subject"))), (QStringList{"Anna", "Paris"}));
    EXPECT_EQ(sideTags.value(QStringLiteral("XMP-xmp:Rating")).toVariant().toString(), QStringLiteral("3"));
    EXPECT_EQ(sideTags.value(QStringLiteral("XMP-pvn:TagString")).toString(),
              Catalog->ItemPropsAsString(sidedItem, false, true));
    QFile::remove(side);
    QFile(sided).setPermissions(QFileDevice::ReadOwner);
    Catalog->WriteItemToXMP(sidedItem, true);
    Catalog->WriteItemToIPTC(sidedItem);
    EXPECT_EQ(ReadBytes(sided), before);
}

// The tags exiftool reads differently (added, changed or gone) in After, apart from the file's own facts.
QStringList ChangedTags(const QJsonObject& Before, const QJsonObject& After)
{
    QStringList changed;
    QStringList keys = Before.keys() + After.keys();
    keys.removeDuplicates();
    for (const QString& key : keys) {
        if (key == QLatin1String("SourceFile") || key.startsWith(QLatin1String("System:")) ||
            key.startsWith(QLatin1String("File:")) || key.startsWith(QLatin1String("ExifTool:")) ||
            key.startsWith(QLatin1String("Composite:")))
            continue;
        if (Before.value(key) != After.value(key)) changed << key;
    }
    changed.sort();
    return changed;
}

TEST_F(CatalogLabelTextsTest, WritingLabelsOrTheRatingChangesOnlyTheirOwnTags)
{
    // EXIF without a date, IPTC keywords older than the labels and a name the packet lacks, a packet with
    // values of its own (made by exiftool, so it names exiftool's toolkit and no creator tool).
    const QStringList fixture{"-EXIF:Make=Brisval",       "-EXIF:Model=Test",      "-IPTC:Keywords=stale one",
                              "-IPTC:Keywords=stale two", "-IPTC:ObjectName=Harbour", "-XMP-dc:Creator=Ann",
                              "-XMP-xmp:Label=Red",       "-XMP-dc:Subject=old"};
    const QStringList labelTags{"XMP-dc:Subject", "XMP-pvn:TagString", "XMP-xmp:Rating"};
    const QStringList ratingTags{"IPTC:OriginatingProgram", "IPTC:ProgramVersion", "IPTC:Urgency",
                                 "XMP-photoshop:Urgency"};
    // The EXIF rating tags a camera or another program left, and what a rewritten main directory names.
    const QStringList exifRating{"-IFD0:Rating=1", "-IFD0:RatingPercent=1"};
    const QStringList exifRatingTags{"IFD0:Rating", "IFD0:RatingPercent", "IFD0:Software"};
    const struct {
        const char* Name;
        bool Labels, Rating;  // the labels (and rating) into XMP; the rating into IPTC
        QStringList Changed;
        bool XMPRating = false;  // the rating alone into XMP, as the catalogue writes it when a photo is rated
        int Stars = 3;
        QStringList Held = {};                 // exiftool's assignments besides the fixture
        QMap<QString, QString> Values = {};    // tags and the value they read afterwards
    } writes[] = {
        {"labels", true, false, labelTags},
        {"rating", false, true, ratingTags},
        {"labels then rating", true, true, labelTags + ratingTags},
        {"three stars into XMP, EXIF rating held", false, false, QStringList{"XMP-xmp:Rating"} + exifRatingTags, true, 3,
         exifRating, {{"XMP-xmp:Rating", "3"}, {"IFD0:Rating", "3"}, {"IFD0:RatingPercent", "50"}}},
        {"five stars into XMP, EXIF rating held", false, false, QStringList{"XMP-xmp:Rating"} + exifRatingTags, true, 5,
         exifRating, {{"IFD0:Rating", "5"}, {"IFD0:RatingPercent", "99"}}},
        {"no stars into XMP, EXIF rating held", false, false, QStringList{"XMP-xmp:Rating"} + exifRatingTags, true, 0,
         exifRating, {{"XMP-xmp:Rating", "0"}, {"IFD0:Rating", "0"}, {"IFD0:RatingPercent", "0"}}},
        {"four stars into XMP, only the EXIF stars held", false, false,
         {"XMP-xmp:Rating", "IFD0:Rating", "IFD0:Software"}, true, 4, {"-IFD0:Rating=2"},
         {{"IFD0:Rating", "4"}}},
        {"labels and two stars, EXIF rating held", true, false, labelTags + exifRatingTags, false, 2, exifRating,
         {{"IFD0:Rating", "2"}, {"IFD0:RatingPercent", "25"}}},
        {"the stars the EXIF tags hold already", false, false, {"XMP-xmp:Rating"}, true, 1, exifRating,
         {{"XMP-xmp:Rating", "1"}, {"IFD0:Rating", "1"}, {"IFD0:RatingPercent", "1"}}},
    };
    int n = 0;
    for (const auto& w : writes) {
        SCOPED_TRACE(w.Name);
        const QString file = Jpeg(QStringLiteral("tagged%1.jpg").arg(n++));
        SetTags(file, fixture + w.Held);
        TCatalogItem* item = AnnaInParis(file);
        item->Rating = w.Stars;
        ASSERT_TRUE(Catalog->StoreItemToDataBase(item, false));
        const QJsonObject before = ExiftoolJson(file);
        ASSERT_EQ(JsonTexts(before.value(QStringLiteral("IPTC:Keywords"))), (QStringList{"stale one", "stale two"}));
        ASSERT_FALSE(before.value(QStringLiteral("XMP-x:XMPToolkit")).isUndefined());
        if (w.Labels) Catalog->WriteItemToXMP(item, true);
        if (w.XMPRating) Catalog->WriteItemToXMP(item, false);
        if (w.Rating) Catalog->WriteItemToIPTC(item);
        const QJsonObject after = ExiftoolJson(file);
        const QStringList changed = ChangedTags(before, after);
        QStringList expected = w.Changed;
        expected.sort();
        EXPECT_EQ(changed, expected);
        for (auto it = w.Values.cbegin(); it != w.Values.cend(); ++it)
            EXPECT_EQ(after.value(it.key()).toVariant().toString(), it.value()) << it.key().toStdString();
        // The file's own keyword stays beside the label names.
        const QStringList subject = w.Labels ? QStringList{"old", "Anna", "Paris"} : QStringList{"old"};
        EXPECT_EQ(JsonTexts(after.value(QStringLiteral("XMP-dc:Subject"))), subject);
        EXPECT_EQ(JsonTexts(after.value(QStringLiteral("IPTC:Keywords"))), (QStringList{"stale one", "stale two"}));
        // The catalogue's rows of the packet still take in the IPTC name the file's packet lacks.
        if (w.Labels) {
            EXPECT_EQ(Raw->Value(QStringLiteral("SELECT XMP_Value FROM kvImageXMP WHERE ImageGUID = '%1' AND "
                                                "XMP_Property = 'dc:title'")
                                     .arg(item->GUID())),
                      QStringLiteral("Harbour"));
        }
        // The file's modification time is no creation date.
        EXPECT_TRUE(after.value(QStringLiteral("IPTC:DateCreated")).isUndefined());
        EXPECT_TRUE(after.value(QStringLiteral("XMP-photoshop:DateCreated")).isUndefined());
    }
}

// With the packet in a side file, the stars written there reach the EXIF rating tags the image holds (other
// programs read the rating from the image): those tags change and nothing else exiftool reads of the image (the
// rewritten main directory names the program), also when the side file held the stars already and the image
// was left behind. An image without the tags, or without EXIF, keeps its bytes (no tag is added), as does one
// whose tags hold the stars already and a read-only one. The save path hears each image it rewrote.
TEST_F(CatalogLabelTextsTest, StarsWrittenIntoASideFileReachTheImagesExifRating)
{
    const QStringList exif{"-EXIF:Make=Brisval", "-EXIF:Model=Test", "-IPTC:ObjectName=Harbour"};
    const struct {
        const char* Name;
        QStringList Tags;  // exiftool's assignments on the image besides the EXIF above
        const char* SideRating;
        int Stars;
        bool ReadOnly;
        bool Labels;
        QMap<QString, QString> Changed;  // every tag of the image read changed, with its value ("*": any)
    } rows[] = {
        {"EXIF rating held, three stars", {"-IFD0:Rating=1", "-IFD0:RatingPercent=1"}, "1", 3, false, false,
         {{"IFD0:Rating", "3"}, {"IFD0:RatingPercent", "50"}, {"IFD0:Software", "*"}}},
        {"EXIF rating held, no stars", {"-IFD0:Rating=4", "-IFD0:RatingPercent=75"}, "4", 0, false, false,
         {{"IFD0:Rating", "0"}, {"IFD0:RatingPercent", "0"}, {"IFD0:Software", "*"}}},
        {"EXIF rating held, labels and five stars", {"-IFD0:Rating=1", "-IFD0:RatingPercent=1"}, "1", 5, false, true,
         {{"IFD0:Rating", "5"}, {"IFD0:RatingPercent", "99"}, {"IFD0:Software", "*"}}},
        {"only the EXIF stars held", {"-IFD0:Rating=2"}, "2", 4, false, false,
         {{"IFD0:Rating", "4"}, {"IFD0:Software", "*"}}},
        {"the side file held the stars already, the image was left behind",
         {"-IFD0:Rating=1", "-IFD0:RatingPercent=1"}, "3", 3, false, false,
         {{"IFD0:Rating", "3"}, {"IFD0:RatingPercent", "50"}, {"IFD0:Software", "*"}}},
        {"the EXIF tags hold the stars already", {"-IFD0:Rating=2", "-IFD0:RatingPercent=25"}, "1", 2, false, false, {}},
        {"EXIF without a rating", {}, "1", 3, false, false, {}},
        {"no EXIF at all", {"--"}, "1", 3, false, false, {}},
        {"EXIF rating held, read-only image", {"-IFD0:Rating=1", "-IFD0:RatingPercent=1"}, "1", 3, true, false, {}},
    };
    QStringList recorded;
    const TImageWriteRecorder held =
        SetImageWriteRecorder([&](const TImageWrite& Write) { recorded << QFileInfo(Write.Target).fileName(); });
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString name = QStringLiteral("sidestars%1").arg(n++);
        const QString file = Jpeg(name + QStringLiteral(".jpg"));
        if (row.Tags != QStringList{"--"}) SetTags(file, exif + row.Tags);
        const QString side = PutXMPSideFile(Files + QLatin1Char('/') + name + QStringLiteral(".xmp"),
                                            QStringLiteral("xmp:Rating=\"%1\"").arg(QLatin1String(row.SideRating)));
        TCatalogItem* item = row.Labels ? AnnaInParis(file) : Added(file);
        item->Rating = row.Stars;
        ASSERT_TRUE(Catalog->StoreItemToDataBase(item, false));
        if (row.ReadOnly) QFile(file).setPermissions(QFileDevice::ReadOwner);
        const QJsonObject before = ExiftoolJson(file);
        const QByteArray bytes = ReadBytes(file);
        recorded.clear();
        Catalog->WriteItemToXMP(item, row.Labels);
        // The side file holds the packet's rating in every row.
        EXPECT_EQ(ExiftoolJson(side).value(QStringLiteral("XMP-xmp:Rating")).toVariant().toString(),
                  QString::number(row.Stars));
        const QJsonObject after = ExiftoolJson(file);
        EXPECT_EQ(ChangedTags(before, after), row.Changed.keys());
        for (auto it = row.Changed.cbegin(); it != row.Changed.cend(); ++it)
            if (it.value() != QLatin1String("*"))
                EXPECT_EQ(after.value(it.key()).toVariant().toString(), it.value()) << it.key().toStdString();
        if (row.Changed.isEmpty()) EXPECT_EQ(ReadBytes(file), bytes);
        EXPECT_EQ(recorded, row.Changed.isEmpty() ? QStringList{} : QStringList{QFileInfo(file).fileName()});
        // No packet went into the image.
        EXPECT_TRUE(after.value(QStringLiteral("XMP-xmp:Rating")).isUndefined());
        QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    SetImageWriteRecorder(held);
}

// The catalogue adds and takes away the label names it wrote; the file's own keywords stay, in XMP and
// in IPTC, and an item with private labels only leaves the keywords alone.
TEST_F(CatalogLabelTextsTest, LabelsWrittenIntoAFileKeepItsOwnKeywords)
{
    const QStringList own{"Lausanne", "lake", "Ouchy"};
    QStringList fixture;
    for (const QString& word : own) fixture << "-XMP-dc:Subject=" + word << "-IPTC:Keywords=" + word;

    const QString file = Jpeg(QStringLiteral("ouchy.jpg"));
    SetTags(file, fixture);
    TCatalogItem* item = Added(file);
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Lausanne trip"), catalog_guids::Events);
    Catalog->AddPropToItem(item, trip, false, false);
    Catalog->WriteItemToXMP(item, true);
    QJsonObject tags = ExiftoolJson(file);
    EXPECT_EQ(JsonTexts(tags.value(QStringLiteral("XMP-dc:Subject"))), own + QStringList{"Lausanne trip"});
    EXPECT_EQ(JsonTexts(tags.value(QStringLiteral("IPTC:Keywords"))), own);

    // The label taken off and another put on: only the catalogue's names change.
    Catalog->RemovePropFromItem(item, trip, false, false);
    Catalog->AddPropToItem(item, UserLabel(QStringLiteral("Geneva"), catalog_guids::Places), false, false);
    Catalog->WriteItemToXMP(item, true);
    tags = ExiftoolJson(file);
    EXPECT_EQ(JsonTexts(tags.value(QStringLiteral("XMP-dc:Subject"))), own + QStringList{"Geneva"});
    EXPECT_EQ(JsonTexts(tags.value(QStringLiteral("IPTC:Keywords"))), own);

    // A rating alone keeps the keywords.
    item->Rating = 3;
    Catalog->StoreItemToDataBase(item, false);
    Catalog->WriteItemToXMP(item, false);
    tags = ExiftoolJson(file);
    EXPECT_EQ(JsonTexts(tags.value(QStringLiteral("XMP-dc:Subject"))), own + QStringList{"Geneva"});
    EXPECT_EQ(tags.value(QStringLiteral("XMP-xmp:Rating")).toVariant().toString(), QStringLiteral("3"));

    // Private labels only: the keywords as they were.
    const QString secret = Jpeg(QStringLiteral("secret-own.jpg"));
    SetTags(secret, fixture);
    TCatalogItem* hidden = Added(secret);
    Catalog->AddPropToItem(hidden, UserLabel(QStringLiteral("Diary"), catalog_guids::Objects), false, false);
    Raw->Exec(QStringLiteral("UPDATE kvPropCategory SET IsPrivate = 1 WHERE GUID = '%1'").arg(catalog_guids::Objects));
    Catalog->WriteItemToXMP(hidden, true);
    EXPECT_EQ(JsonTexts(ExiftoolJson(secret).value(QStringLiteral("XMP-dc:Subject"))), own);
}

TEST_F(CatalogLabelTextsTest, TheFuzzSeedsKeepEveryLabelInsideTheCategoriesAndCaps)
{
    const QString file = Jpeg(QStringLiteral("fuzz.jpg"));
    const QDir corpus(QDir::cleanPath(QStringLiteral(BRS_TEST_DATA_DIR "/../../fuzz/pathtext-corpus")));
    for (const auto& [name, bytes] : sample::PathTextSeeds()) {
        SCOPED_TRACE(name.toStdString());
        QFile stored(corpus.filePath(name));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), bytes);
        sample::ExercisePathTextInput(*Catalog, file, bytes);
    }
}

// ---- Hostile keyword lists ------------------------------------------------------------------------------------

// A packet whose dc:subject bag holds the elements given, already in their XML form (entities as written).
QByteArray SubjectPacket(const QStringList& XmlElements)
{
    QByteArray packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/"
                        "22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/"
                        "1.1/\"><dc:subject><rdf:Bag>";
    for (const QString& element : XmlElements) packet += "<rdf:li>" + element.toUtf8() + "</rdf:li>";
    packet += "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>\n";
    return packet;
}

class CatalogHostileKeywordsTest : public CatalogLabelTextsTest {
protected:
    // A JPEG with an XMP side file of that packet.
    QString JpegWithPacket(const QString& Stem, const QByteArray& Packet)
    {
        PutFile(Stem + QStringLiteral(".xmp"), Packet);
        return Jpeg(Stem + QStringLiteral(".jpg"));
    }
    // What the viewer's "Read XMP" command asks of the catalogue for one image: its item found or added, its
    // XMP read into it, then its labels rebuilt from the path text or, without one, from the keywords under
    // the keyword category. The item's GUID; with Unlabelled the item is first reset to the marker alone.
    QString ReadAsTheViewerDoes(const QString& FileName, bool Unlabelled = false)
    {
        TCatalogItem* item = NewItem(QString());
        EXPECT_TRUE(Catalog->FindOrAddImageItem(Record(FileName).get(), item, true));
        if (Unlabelled) {
            Module->ResetToUnpropped(item);
            EXPECT_EQ(MarkerLinks(item->GUID()), QStringList{QStringLiteral("1")});
        }
        Catalog->ReadXMPForItem(item);
        if (!Catalog->ReConstructFromXMP(FileName))
            Catalog->ReConstructFromXMPKeywords(FileName, Catalog->Keywords()->GUID());
        return item->GUID();
    }
    // The rows of a query of one column as the sqlite3 shell lists them from the catalogue file, sorted.
    static QStringList ShellRows(const QString& Sql)
    {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), DefaultCatalogFileName()});
        if (!shell.waitForStarted(10000)) {
            ADD_FAILURE() << "the sqlite3 shell (Debian package sqlite3) is missing";
            return {};
        }
        shell.write(Sql.toUtf8() + ";\n");
        shell.closeWriteChannel();
        shell.waitForFinished(60000);
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        QStringList rows = QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'));
        if (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The names of the keyword labels linked to the item; the count of its links to the marker.
    QStringList KeywordLinks(const QString& ItemGUID)
    {
        return ShellRows(QStringLiteral("SELECT p.PropName FROM kvProp p JOIN kvCatalogItemDefinition d ON d.GUID = "
                                        "p.GUID WHERE d.CatalogItemGUID = '%1' AND p.ParentGUID = '%2'")
                             .arg(ItemGUID, Catalog->Keywords()->GUID()));
    }
    QStringList MarkerLinks(const QString& ItemGUID)
    {
        return ShellRows(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition WHERE CatalogItemGUID = '%1' "
                                        "AND GUID = '%2'")
                             .arg(ItemGUID, Catalog->UnProppedGUID()));
    }
};

TEST_F(CatalogHostileKeywordsTest, MarkupQuotesSeparatorsAndStatementsInKeywordsBecomeLiteralLabelNames)
{
    const struct {
        const char* Xml;       // the element as the packet holds it
        QStringList Names;     // the keyword labels the item ends with
    } cases[] = {
        {"&lt;b&gt;bold&lt;/b&gt;", {"<b>bold</b>"}},
        {"&lt;script&gt;alert(1)&lt;/script&gt;", {"<script>alert(1)</script>"}},
        {"Persons::Family::Anna", {"Persons::Family::Anna"}},
        {"::", {"::"}},
        {"&quot;Quoted&quot;", {"\"Quoted\""}},
        {"say \"\"hi\"\"", {"say \"\"hi\"\""}},
        {"O'Brien", {"O'Brien"}},
        {"'); DELETE FROM kvProp; --", {"'); DELETE FROM kvProp; --"}},
        {"Smith, John", {"Smith, John"}},
        {"Tom &amp; Jerry", {"Tom & Jerry"}},
        {"&#x41;&#60;", {"A<"}},
        // A keyword that reads like a label path text is a keyword.
        {"3:\"\"\"Persons\"\",\"\"Anna\"\"\"", {"3:\"\"\"Persons\"\",\"\"Anna\"\"\""}},
        // Longer than a label name may be: passed over.
        {"", {}},
    };
    const QString tooLong(MaxPathTextNameLength + 1, QLatin1Char('x'));
    int n = 0;
    for (const auto& c : cases) {
        const QString xml = *c.Xml ? QString::fromUtf8(c.Xml) : tooLong;
        SCOPED_TRACE(xml.left(60).toStdString());
        const QString item = ReadAsTheViewerDoes(JpegWithPacket(QStringLiteral("hostile%1").arg(n++), SubjectPacket({xml})));
        EXPECT_EQ(KeywordLinks(item), c.Names);
    }
    // Nothing the names carried reached the catalogue as a statement: every case made its one label.
    EXPECT_EQ(ShellRows(QStringLiteral("SELECT count(*) FROM kvProp WHERE ParentGUID = '%1'").arg(Catalog->Keywords()->GUID())),
              QStringList{QString::number(n - 1)});
    EXPECT_EQ(ShellRows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
}

TEST_F(CatalogHostileKeywordsTest, TenThousandKeywordsBecomeTenThousandLinkedLabelsAndASecondReadAddsNone)
{
    constexpr int Keywords = 10000;
    QStringList names;
    for (int i = 0; i < Keywords; ++i) names << QStringLiteral("keyword %1").arg(i, 5, 10, QLatin1Char('0'));
    // A label of one of the names exists already and is taken, not made again; a repeated name links once;
    // the marker of the unlabelled item goes.
    TCatalogItemProp* existing = UserLabel(names.at(42), Catalog->Keywords()->GUID());
    const QString file = JpegWithPacket(QStringLiteral("many"), SubjectPacket(names + QStringList{names.at(7)}));
    const QString item = ReadAsTheViewerDoes(file, true);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(KeywordLinks(item), names);
    EXPECT_EQ(MarkerLinks(item), QStringList{QStringLiteral("0")});
    EXPECT_EQ(ShellRows(QStringLiteral("SELECT GUID FROM kvProp WHERE PropName = '%1'").arg(names.at(42))),
              QStringList{existing->GUID()});

    ReadAsTheViewerDoes(file);
    EXPECT_EQ(ShellRows(QStringLiteral("SELECT count(*) FROM kvProp WHERE ParentGUID = '%1'").arg(Catalog->Keywords()->GUID())),
              QStringList{QString::number(Keywords)});
    EXPECT_EQ(ShellRows(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition WHERE CatalogItemGUID = '%1'").arg(item)),
              QStringList{QString::number(Keywords)});
}

}  // namespace
}  // namespace brs::test
