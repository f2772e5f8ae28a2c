// The stored IPTC and XMP values of an open catalogue: one row per field or property, written again in place,
// the names that are no fields passed over, grouping nodes of an XMP tree left out but not their children, and
// the queued IPTC requests applied to JPEG files that exiftool reads back.
#include "CatalogRowsSupport.h"

#include "metadata/uXMP.h"
#include "model/uWallSched_IPTC.h"

namespace brs::test {
namespace {

using macros::dtString;
using macros::etDefault;
using macros::ptConstant;
using macros::ptGroup;
using macros::ptStructure;

// Fixture for the stored-value tests. The row helpers read the tables with their own SQL through
// Raw, not through Module, so an assertion about what was written does not lean on the reading
// code that is tested beside it.
class CatalogStoredValuesTest : public CatalogRowsTest {
protected:
    // Gives one string per row with the four columns joined by a bar, such as
    // "City|Rome|64|Caption of City". The fixed order by name lets a test compare the whole list
    // at once, which also proves that no further row exists.
    QStringList IPTCRows(const TCatalogItem* Item)
    {
        return Raw->Rows(QStringLiteral("SELECT IPTC_TagName, IPTC_TagValue, IPTC_MaxSize, IPTC_Description FROM "
                                        "kvImageIPTC WHERE ImageGUID = '%1' ORDER BY IPTC_TagName")
                             .arg(Item->GUID()));
    }
    QStringList XMPRows(const TCatalogItem* Item)
    {
        return Raw->Rows(QStringLiteral("SELECT XMP_Property, XMP_Value FROM kvImageXMP WHERE ImageGUID = '%1' ORDER BY "
                                        "XMP_Property")
                             .arg(Item->GUID()));
    }
    // A JPEG in the scratch folder, catalogued.
    TCatalogItem* Jpeg(const QString& Name)
    {
        // The file has to be a real image, because the queue tests have IPTC fields written into
        // it and read back. Storing the item gives it the row through which a request's ImageGUID
        // leads to the file.
        TCatalogItem* item = NewItem(WriteBytes(Files + QLatin1Char('/') + Name, JpegBytes(16, 16)));
        Module->StoreItemToDataBase(item, 0);
        return item;
    }
    // Puts a request straight into the queue table, as the tests need exact GUIDs and an exact
    // order. The texts are spliced into the SQL, so they must not contain a single quote. Moment
    // serves only to order the requests: 1 is stored as 40001, 2 as 40002.
    void Request(const QString& GUID, const QString& ImageGUID, const char* Field, const char* Value, int Moment)
    {
        Raw->Exec(QStringLiteral("INSERT INTO kvSyncImageIPTC (GUID, ImageGUID, IPTC_TagName, IPTC_TagValue, "
                                 "RequestMoment) VALUES ('%1', '%2', '%3', '%4', %5)")
                      .arg(GUID, ImageGUID, QLatin1String(Field), QLatin1String(Value))
                      .arg(40000 + Moment));
    }
    QStringList Queue() { return Raw->Rows(QStringLiteral("SELECT GUID FROM kvSyncImageIPTC ORDER BY RequestMoment")); }
    static TIPTCTags* Tags(std::initializer_list<std::pair<const char*, const char*>> Values)
    {
        // The list stays owned here, so callers pass the pointer on without freeing it. The next
        // call on the same thread frees the previous list; use each result before asking for
        // another.
        static thread_local TOwnedPtr<TIPTCTags> tags;
        tags.reset(NewObject<TIPTCTags>());
        for (const auto& [name, value] : Values) {
            TIPTCTag* tag = tags->Add();
            tag->IPTCTagName = QString::fromUtf8(name);
            tag->IPTCTagValue = QString::fromUtf8(value);
            // The same limit for each tag, and a description derived from the name, make the
            // expected rows predictable: "City" with "Paris" must come back as
            // "City|Paris|64|Caption of City".
            tag->MaxLength = 64;
            tag->IPTCTagDescription = QStringLiteral("Caption of ") + QString::fromUtf8(name);
        }
        return tags.get();
    }
};

// ---- IPTC ----------------------------------------------------------------------------------------------------

TEST_F(CatalogStoredValuesTest, IPTCWrittenTwiceKeepsOneRowPerFieldWithTheNewValues)
{
    TCatalogItem* item = StoredItem(QStringLiteral("iptc.jpg"));
    TCatalogItem* other = StoredItem(QStringLiteral("other.jpg"));
    // Five tags go in, but only City and Keywords may get rows. The other three are names the
    // writer passes over, and the call still reports success.
    ASSERT_TRUE(Module->WriteIPTCTagsForItem(item, Tags({{"City", "Paris"}, {"Keywords", "a,b"}, {"subref", "x"},
                                                         {"QVOWav", "w"}, {"QVOTHUMB", "t"}})));
    ASSERT_TRUE(Module->WriteIPTCTagsForItem(other, Tags({{"City", "Rome"}})));
    // "CITY" must hit the row stored as "City", so names match without regard to letter case and
    // the row takes the new spelling along with the new value. Keywords is absent from this list
    // and keeps its row: writing updates and adds but does not delete. "SubRef" is passed over
    // just like "subref" before.
    ASSERT_TRUE(Module->WriteIPTCTagsForItem(item, Tags({{"CITY", "Oslo"}, {"LocationName", "Norway"}, {"SubRef", "y"}})));
    EXPECT_EQ(IPTCRows(item), (QStringList{"CITY|Oslo|64|Caption of CITY", "Keywords|a,b|64|Caption of Keywords",
                                           "LocationName|Norway|64|Caption of LocationName"}));
    // The update is bound to the item as well as to the field name, so the second write of City
    // leaves the other picture's Rome alone.
    EXPECT_EQ(IPTCRows(other), QStringList{"City|Rome|64|Caption of City"});

    TOwnedPtr<TIPTCTags> read(NewObject<TIPTCTags>());
    ASSERT_TRUE(Module->EnumIPTCTagsForItem(item, read.get()));
    // The row is now spelled "CITY", so finding it as "City" shows that FindTag ignores letter
    // case too. The assertion stops the test before the next line would follow a null pointer.
    ASSERT_NE(read->FindTag(QStringLiteral("City")), nullptr);
    EXPECT_EQ(read->FindTag(QStringLiteral("City"))->IPTCTagValue, QStringLiteral("Oslo"));
    EXPECT_EQ(read->FindTag(QStringLiteral("Keywords"))->IPTCTagValue, QStringLiteral("a,b"));
    EXPECT_EQ(read->Count(), 3);

    // An item without IPTC rows gives false, the same answer as a missing item or a missing list.
    // A caller cannot tell these cases apart by the result.
    TCatalogItem* bare = StoredItem(QStringLiteral("bare.jpg"));
    TOwnedPtr<TIPTCTags> none(NewObject<TIPTCTags>());
    EXPECT_FALSE(Module->EnumIPTCTagsForItem(bare, none.get()));
    EXPECT_FALSE(Module->EnumIPTCTagsForItem(nullptr, none.get()));
    EXPECT_FALSE(Module->EnumIPTCTagsForItem(item, nullptr));
    EXPECT_FALSE(Module->WriteIPTCTagsForItem(nullptr, none.get()));
    EXPECT_FALSE(Module->WriteIPTCTagsForItem(item, nullptr));
}

// ---- XMP -----------------------------------------------------------------------------------------------------

TEST_F(CatalogStoredValuesTest, XMPRowsAreWrittenForEveryPropertyButTheGroupingNodes)
{
    TCatalogItem* item = StoredItem(QStringLiteral("xmp.jpg"));
    TXMP xmp;
    TMacroParams* top = xmp.XMPDesign()->Params();
    // The tree mixes the node kinds at different depths: the group dc holds a value and a
    // structure, the structure holds a value and a second group, and that group holds one more
    // value. A writer that stopped at a group would lose the nodes below it.
    TMacroParam* dc = top->AddParam(QStringLiteral("dc"), QStringLiteral("dc"), Variant(), ptGroup, {}, dtString, etDefault);
    dc->SubParams()->AddParam(QStringLiteral("title"), QStringLiteral("dc:title"), Variant(QStringLiteral("O'Neil")),
                              ptConstant, {}, dtString, etDefault);
    TMacroParam* contact = dc->SubParams()->AddParam(QStringLiteral("contact"), QStringLiteral("x:Contact"), Variant(),
                                                     ptStructure, {}, dtString, etDefault);
    contact->SubParams()->AddParam(QStringLiteral("city"), QStringLiteral("x:City"), Variant(QStringLiteral("Paris")),
                                   ptConstant, {}, dtString, etDefault);
    // A group inside a structure checks that the walk goes on below a skipped node at depth too:
    // x:Inner gets no row, x:Deep does.
    TMacroParam* inner = contact->SubParams()->AddParam(QStringLiteral("inner"), QStringLiteral("x:Inner"), Variant(),
                                                        ptGroup, {}, dtString, etDefault);
    inner->SubParams()->AddParam(QStringLiteral("deep"), QStringLiteral("x:Deep"), Variant(QStringLiteral("down")),
                                 ptConstant, {}, dtString, etDefault);
    top->AddParam(QStringLiteral("rating"), QStringLiteral("xmp:Rating"), Variant(QStringLiteral("3")), ptConstant, {},
                  dtString, etDefault);
    ASSERT_TRUE(Module->WriteXMPTagsForItem(item, &xmp));
    const QStringList rows = XMPRows(item);
    // Seven nodes less the two groups make five rows: four values and the structure x:Contact. The
    // structure is counted separately below, by its name alone, since its stored value is not what
    // matters here.
    EXPECT_EQ(rows.size(), 5) << rows.join(QLatin1Char('\n')).toStdString();
    for (const char* row : {"dc:title|O'Neil", "x:City|Paris", "x:Deep|down", "xmp:Rating|3"})
        EXPECT_TRUE(rows.contains(QString::fromUtf8(row))) << row;
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) FROM kvImageXMP WHERE XMP_Property IN ('dc', 'x:Inner')")),
              QStringLiteral("0"));
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) FROM kvImageXMP WHERE XMP_Property = 'x:Contact'")),
              QStringLiteral("1"));
    // Written again: the rows are updated in place; a property the document lost keeps its row.
    dc->SubParams()->Items(0)->ParamContent = Variant(QStringLiteral("New title"));
    // Item 1 is the rating, added to the top level after dc. It is gone from the tree before the
    // second write.
    Free(top->Items(1));
    ASSERT_TRUE(Module->WriteXMPTagsForItem(item, &xmp));
    const QStringList again = XMPRows(item);
    // Still five rows: the new title replaced the old one instead of adding a sixth, and the row
    // of the removed rating was not deleted.
    EXPECT_EQ(again.size(), 5);
    EXPECT_TRUE(again.contains(QStringLiteral("dc:title|New title")));
    EXPECT_TRUE(again.contains(QStringLiteral("xmp:Rating|3")));

    // An object of another class is refused by the return value, without an exception, just as a
    // null document or a null item is.
    TStringList notXMP;
    EXPECT_FALSE(Module->WriteXMPTagsForItem(item, &notXMP));
    EXPECT_FALSE(Module->WriteXMPTagsForItem(item, nullptr));
    EXPECT_FALSE(Module->WriteXMPTagsForItem(nullptr, &xmp));
}

// ---- Queued IPTC requests ------------------------------------------------------------------------------------

TEST_F(CatalogStoredValuesTest, QueuedRequestsAreAppliedToTheFilesAndLeaveTheQueueUnlessTheMediumIsAbsent)
{
    TCatalogItem* a = Jpeg(QStringLiteral("a.jpg"));
    TCatalogItem* b = Jpeg(QStringLiteral("b.jpg"));
    const QString mount = Scratch.path() + QStringLiteral("/disc");
    AddMedium(mount, "DISC", 9, false);
    TCatalogItem* far = NewItem(mount + QStringLiteral("/far.jpg"));
    // The medium's name and serial number repeat those given to AddMedium. They are set before the
    // item is stored, so that its row carries them when the queue is worked through.
    far->MediumType = mtSwapable;
    far->MediumName = QStringLiteral("DISC");
    far->MediumSerial = 9;
    Module->StoreItemToDataBase(far, 0);
    // Taken before the run, to prove that a request for an unknown field leaves the file unchanged
    // byte for byte.
    const QByteArray bBefore = ReadBytes(b->FileName);

    // One request for each outcome. Q1 and Q5 name real fields of a present file and are applied.
    // Q2 has to wait for its medium. Q3 names an item that does not exist and Q4 a field that does
    // not exist; both are dropped, as they could not succeed later either. Q5 comes last to show
    // that none of the three before it ends the run.
    Request(QStringLiteral("{Q1}"), a->GUID(), "ImageCaption", "Harbour at dawn", 1);
    Request(QStringLiteral("{Q2}"), far->GUID(), "City", "Paris", 2);
    Request(QStringLiteral("{Q3}"), QStringLiteral("{GONE}"), "City", "Rome", 3);
    Request(QStringLiteral("{Q4}"), b->GUID(), "NoSuchField", "x", 4);
    Request(QStringLiteral("{Q5}"), a->GUID(), "City", "Bergen", 5);
    Module->SyncIPTC();

    EXPECT_EQ(Queue(), QStringList{"{Q2}"});
    // The catalogue's field name differs from the tag in the file here: ImageCaption ends up in
    // Caption-Abstract, while City keeps its name.
    EXPECT_EQ(TagOf(a->FileName, QStringLiteral("IPTC:Caption-Abstract")), QStringLiteral("Harbour at dawn"));
    EXPECT_EQ(TagOf(a->FileName, QStringLiteral("IPTC:City")), QStringLiteral("Bergen"));
    EXPECT_EQ(ReadBytes(b->FileName), bBefore);
    // The caption is the item's description too.
    TCatalogItem* stored = NewItem(QString());
    // The lookup fills a fresh item from the database, so the description seen below comes from
    // the stored row and not from the object the test still holds.
    ASSERT_TRUE(Module->FindItemByGUID(a->GUID(), stored));
    EXPECT_EQ(stored->ImageDescription()->List(), QStringList{"Harbour at dawn"});
}

// Unlike an absent medium, a failed write ends the run with an error. Requests finished earlier
// stay finished, so a later run neither repeats nor loses one.
TEST_F(CatalogStoredValuesTest, AFileThatCannotBeWrittenStopsTheRunAndKeepsItsRequestAndTheLaterOnes)
{
    TCatalogItem* a = Jpeg(QStringLiteral("a.jpg"));
    TCatalogItem* locked = Jpeg(QStringLiteral("locked.jpg"));
    TCatalogItem* b = Jpeg(QStringLiteral("b.jpg"));
    ASSERT_TRUE(QFile::setPermissions(locked->FileName, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray lockedBefore = ReadBytes(locked->FileName);
    Request(QStringLiteral("{R1}"), a->GUID(), "City", "One", 1);
    Request(QStringLiteral("{R2}"), locked->GUID(), "City", "Two", 2);
    Request(QStringLiteral("{R3}"), b->GUID(), "City", "Three", 3);
    // A plain try block instead of EXPECT_THROW, because the message is checked as well: it has to
    // name the file that could not be written.
    try {
        Module->SyncIPTC();
        ADD_FAILURE() << "no error";
    } catch (const ECatalogError& e) {
        EXPECT_TRUE(e.Message().contains(locked->FileName)) << e.Message().toStdString();
    }
    // R1 left the queue once its file was written. R2 failed and R3 was not reached, so both are
    // still there in their old order.
    EXPECT_EQ(Queue(), (QStringList{"{R2}", "{R3}"}));
    EXPECT_EQ(TagOf(a->FileName, QStringLiteral("IPTC:City")), QStringLiteral("One"));
    // A tag the file does not have reads as an empty string, which shows that b.jpg was not
    // touched.
    EXPECT_EQ(TagOf(b->FileName, QStringLiteral("IPTC:City")), QString());
    EXPECT_EQ(ReadBytes(locked->FileName), lockedBefore);

    // Once the file can be written, the run goes on where it stopped.
    ASSERT_TRUE(QFile::setPermissions(locked->FileName, QFile::ReadOwner | QFile::WriteOwner));
    Module->SyncIPTC();
    EXPECT_TRUE(Queue().isEmpty());
    EXPECT_EQ(TagOf(locked->FileName, QStringLiteral("IPTC:City")), QStringLiteral("Two"));
    EXPECT_EQ(TagOf(b->FileName, QStringLiteral("IPTC:City")), QStringLiteral("Three"));
}

}  // namespace
}  // namespace brs::test
