// The schema of a new catalogue, held here as written down from the catalogue's table definitions and the
// SQLite mapping, against what SQLite lists for a new file; the 27 cascading relations; the sqlite3 shell's
// view of the file.
#include "CatalogDatabaseSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <map>
#include <set>

namespace brs::test {
namespace {

// Now() as a column default: the TDateTime day number of the local time of insertion (SQLite lists the
// expression without its parentheses).
const QString Now = QStringLiteral("=julianday('now','localtime') - 2415018.5");

// Columns as "Name TYPE[ nocase][ notnull][ =default][ pkN]", in table order.
QString G50() { return QStringLiteral(" TEXT(50) nocase"); }
// The leading space lets the result be appended straight to a column name: "UDF1" + T(255) gives
// "UDF1 TEXT(255) nocase", the form the first test builds from what SQLite reports.
QString T(int n) { return QStringLiteral(" TEXT(%1) nocase").arg(n); }

// The keys of this map serve as the expected table list too, so a table added to the schema needs
// an entry here and one in ExpectedIndexes. The lists are compared in order, so a column must
// stand at its place in the table.
std::map<QString, QStringList> ExpectedColumns()
{
    // Both "notnull" and "pk1" are needed, because SQLite accepts NULL in a text primary key
    // unless the column is declared NOT NULL as well. The number after "pk" is the column's place
    // within the key, counted from 1.
    const QString pk = QStringLiteral("GUID TEXT(50) nocase notnull pk1");
    // A text column without a length. The first test copies the declared type as SQLite reports
    // it, so "TEXT" and "TEXT(255)" count as different types even though SQLite does not enforce
    // the length.
    const QString memo = QStringLiteral(" TEXT nocase");
    // Shared by kvCatalogItem, kvUser and kvImageCollection, where the five columns stand in the
    // middle of the table. That is why those three lists are joined from parts.
    const QStringList udfs = {"UDF1" + T(255), "UDF2" + T(255), "UDF3" + T(255), "UDF4" + T(255), "UDF5" + T(255)};
    std::map<QString, QStringList> t;
    // FileName carries no "nocase", unlike the text columns around it, so it compares with
    // SQLite's default binary collation and two paths that differ in case are two values.
    // CollectionSource and the FileName of kvImageVersion are declared the same way.
    t["kvCatalogItem"] = QStringList{pk, "FileName TEXT(255)", "MediumType" + T(2), "MediumName" + T(255),
                                     "MediumSerial INTEGER =0", "DateTimeStamp DATETIME", "FileSize INTEGER",
                                     "FileStamp DATETIME", "Rating INTEGER", "ImageName" + T(255), "ImageDescription" + memo} +
                         udfs +
                         QStringList{"UserGUID" + G50(), "AutoCataloged INTEGER =0", "ThumbFile" + T(255),
                                     "SmallFile" + T(255), "MediumFile" + T(255), "LastUpdate DATETIME", "kvCreated DATETIME " + Now,
                                     "kvCounter INTEGER =0", "kvMarked INTEGER =0"};
    t["kvProp"] = {pk, "ParentGUID" + G50(), "PropName" + T(255), "PropValue" + T(50), "Quick INTEGER =0",
                   "UserGUID" + G50(), "kvCreated DATETIME " + Now};
    t["kvPropCategory"] = {pk, "CategoryName" + T(255), "IsPrivate INTEGER =0"};
    // There is no primary key here. The unique index over both columns, listed in ExpectedIndexes,
    // is what keeps a label from being linked twice to one item.
    t["kvCatalogItemDefinition"] = {"GUID" + G50() + " notnull", "CatalogItemGUID" + G50() + " notnull"};
    t["kvVersionInfo"] = {"VersionNr INTEGER"};
    t["kvCollectionInfo"] = {"GUID" + G50(), "CollectionSource TEXT(255)", "CollectionName" + T(255),
                             "CollectionDescription" + memo, "CollectionHotItemGUID" + G50(), "LastSort" + T(2),
                             "ViewStyle" + T(2), "LastSortOrder" + T(2)};
    t["kvMediumInfo"] = {"MediumType" + T(2), "MediumName" + T(255), "MediumSerial INTEGER", "AlternateName" + T(255)};
    t["kvTempList"] = {"ClassGUID" + G50(), "GUID" + G50()};
    // A default is written as the SQL expression SQLite stores, so the text default of kvUserType
    // keeps its quotes. "=NULL" stands for a column declared with an explicit DEFAULT NULL, which
    // SQLite reports as the text NULL; a column without a default has no "=" part at all.
    t["kvUser"] = QStringList{pk, "kvUserName" + T(50), "kvPassword" + T(50), "FullUserName" + T(255),
                              "DefaultShare" + T(255), "CatalogOwner INTEGER =0", "UserOwner INTEGER =0",
                              "ImageOwner INTEGER =0", "EMailAddress" + T(100), "LastInlog DATETIME =0"} +
                  udfs +
                  QStringList{"FirstInlog DATETIME =0", "PrevInlog DATETIME =0", "LastIP" + T(50), "kvCreated DATETIME " + Now,
                              "WebAddress" + T(255), "kvQuota INTEGER =0", "kvQuotaExpires DATETIME " + Now,
                              "kvDiskQuota INTEGER =0", "kvDiskQuotaExpires DATETIME " + Now, "kvDiskUsage INTEGER =0",
                              "kvUserType" + T(10) + " ='B'", "FailedLoginCount INTEGER =0",
                              "LoginLockExpires DATETIME =NULL", "LastFailedLogin DATETIME =NULL",
                              "TimezoneOffset INTEGER =1", "kvProtected INTEGER =0"};
    t["kvImageBox"] = {pk, "ShareName" + T(255), "kvProtected INTEGER", "kvPassword" + T(50), "BoxName" + T(255)};
    // The key spans two columns, so they carry pk1 and pk2. Swapping the numbers would describe a
    // different key order and fail the comparison.
    t["kvImageBoxUsage"] = {"BoxGUID" + G50() + " notnull pk1", "UserGUID" + G50() + " notnull pk2"};
    // MediumSerial is REAL here and INTEGER in kvCatalogItem and kvMediumInfo, and MediumName is
    // 128 long instead of 255. These differences are part of the expected schema, so the lists
    // cannot be built from one shared piece.
    t["kvImageVersion"] = {pk, "MainImageGUID" + G50(), "DateCreated DATETIME", "VersionName" + T(255),
                           "FileName TEXT(255)", "MediumType" + T(2), "MediumName" + T(128), "MediumSerial REAL",
                           "FileSize INTEGER =0", "FileStamp DATETIME", "kvPlaceHolder" + T(200)};
    t["kvImageIPTC"] = {pk, "ImageGUID" + G50(), "IPTC_TagName" + T(50) + " =''", "IPTC_TagValue" + memo + " =''",
                        "IPTC_MaxSize INTEGER =0", "IPTC_Description" + T(255) + " =''"};
    t["kvUserProp"] = {"GUID" + G50() + " notnull", "UserGUID" + G50() + " notnull", "ExpirationDate DATETIME"};
    t["kvSyncImageIPTC"] = {pk, "ImageGUID" + G50(), "IPTC_TagName" + T(50) + " =''", "IPTC_TagValue" + memo + " =''",
                            "RequestMoment DATETIME"};
    t["kvImageModel"] = {pk, "ModelName" + T(50) + " =''", "LastUsedTemplate" + T(255), "LastUsedFTPDir" + T(255),
                         "LastUsedTargetDir" + T(255), "UserGUID" + G50(), "kvCreated DATETIME " + Now};
    t["kvImageGallery"] = {pk, "ModelGUID" + G50(), "GalleryName" + T(50) + " =''", "LastUsedTemplate" + T(255),
                           "LastUsedFTPDir" + T(255), "LastUsedTargetDir" + T(255), "LastOpenState INTEGER =1",
                           "ModelOrder INTEGER =0", "kvCreated DATETIME " + Now};
    t["kvImageCollection"] = QStringList{pk, "ParentGUID" + G50(), "CollectionName" + T(255) + " =''",
                                         "CollectionDescription" + memo, "CollectionSource TEXT(255)", "Locked INTEGER =0",
                                         "Remark" + T(255)} +
                             udfs +
                             QStringList{"LastUsedTemplate" + T(255), "LastUsedFTPDir" + T(255), "LastUsedTargetDir" + T(255),
                                         "GalleryGUID" + G50(), "GalleryOrder INTEGER =0", "ParentOrder INTEGER =0",
                                         "kvCreated DATETIME " + Now, "kvOpen DATETIME " + Now, "kvClose DATETIME " + Now,
                                         "kvEnd DATETIME " + Now};
    // Neither GUID nor ItemGUID is a primary key, yet kvImageScore refers to the pair. SQLite
    // allows that because a unique index covers exactly those two columns.
    t["kvImageCollectionItem"] = {"GUID" + G50(), "ItemGUID" + G50(), "CollectionOrder INTEGER =0", "HotItem INTEGER =0"};
    t["kvImageComment"] = {pk, "ImageGUID" + G50(), "kvMoment DATETIME " + Now, "UserGUID" + G50(), "CommentLine" + memo,
                           "kvRating INTEGER =0"};
    t["kvUserFavorite"] = {pk, "ImageGUID" + G50(), "kvMoment DATETIME " + Now, "UserGUID" + G50()};
    t["kvImageScore"] = {pk, "ContestGUID" + G50(), "ImageGUID" + G50(), "kvMoment DATETIME " + Now, "UserGUID" + G50(),
                         "kvScore INTEGER =0"};
    t["kvUserUser"] = {pk, "UserGUID" + G50(), "UserGUID2" + G50(), "kvMoment DATETIME " + Now};
    t["kvUserUsage"] = {pk, "UserGUID" + G50(), "kvPeriod" + T(10) + " =''", "kvUsage INTEGER =0", "kvDiskUsage INTEGER =0"};
    t["kvImageCard"] = {pk, "ImageGUID" + G50(), "UserGUID" + G50(), "kvPassword" + T(50), "ReceiverName" + T(255),
                        "ReceiverEMail" + T(255), "IsRead INTEGER =0", "kvCreated DATETIME " + Now, "kvMessage" + memo,
                        "AskConfirm INTEGER =1"};
    t["kvImageSubscription"] = {pk, "ImageGUID" + G50(), "UserGUID" + G50(), "kvCreated DATETIME " + Now};
    t["kvImageXMP"] = {pk, "ImageGUID" + G50(), "XMP_Property" + T(50) + " =''", "XMP_Value" + memo + " =''"};
    return t;
}

// Indexes made by name as "name(columns)", "!" before the name marking a unique one.
std::map<QString, std::set<QString>> ExpectedIndexes()
{
    // Sets are used because the order in which indexes were created does not matter. The order of
    // the columns within the parentheses does, since an index on (UserGUID,kvCreated) serves other
    // queries than one on (kvCreated,UserGUID).
    std::map<QString, std::set<QString>> i;
    // Some indexes cover the same columns under different names, such as kvCatalogItem_UserGUID
    // and idxCatItemUserGUID. They are separate entries, and dropping one of a pair from the
    // schema makes the comparison fail.
    i["kvCatalogItem"] = {"!kvCatalogItem_idxFileName(FileName,MediumType,MediumName,MediumSerial)",
                          "kvCatalogItem_UserGUID(UserGUID)", "kvCatalogItem_idxMedium(MediumType,MediumName,MediumSerial)",
                          "kvCatalogItem_AutoCatalog(AutoCataloged)", "idxItemCreated(kvCreated)",
                          "idxItemCreated2(UserGUID,kvCreated)", "idxItemCounter(kvCounter)", "idxCatItemUserGUID(UserGUID)",
                          "idxCatItemGUIDUserGUID(GUID,UserGUID)", "idxCatItemCreated(kvCreated)",
                          "idxCatItemMarked(kvMarked)", "kvCatalogItem_idxRating(Rating)"};
    i["kvProp"] = {"kvProp_GUID_VALUE(GUID,PropValue)", "idxPropUserGUID(UserGUID)", "idxPropValue(PropValue)",
                   "idxPropName(PropName)", "idxPropGUIDUserGUID(GUID,UserGUID)", "idxPropCreate(kvCreated)",
                   "kvProp_idxParentGUID(ParentGUID)"};
    // An empty set still has to be entered. The test looks tables up with at(), which throws for a
    // missing key, and the index SQLite makes itself for the primary key is not listed here.
    i["kvPropCategory"] = {};
    i["kvCatalogItemDefinition"] = {"!kvCatalogItemDefinition_idxGuidItemGuid(GUID,CatalogItemGUID)",
                                    "kvCatalogItemDefinition_idxItemGuid(CatalogItemGUID)"};
    i["kvVersionInfo"] = {};
    // Both indexes are unique, but SQLite treats NULLs as different from one another, so several
    // rows without a GUID or a source can still exist.
    i["kvCollectionInfo"] = {"!idxGUID(GUID)", "!idxSource(CollectionSource)"};
    i["kvMediumInfo"] = {"!idxMediumNameType(MediumType,MediumName,MediumSerial)"};
    i["kvTempList"] = {"!kvTempList_CLASSGUID_GUID(ClassGUID,GUID)", "kvTempList_CLASSGUID(ClassGUID)",
                       "kvTempList_GUID(GUID)"};
    i["kvUser"] = {"idxUserCreated(kvCreated)", "idxUserUserType(kvUserType)"};
    i["kvImageBox"] = {};
    i["kvImageBoxUsage"] = {"kvImageBoxUsage_BoxGUID(BoxGUID)", "kvImageBoxUsage_UserGUID(UserGUID)"};
    i["kvImageVersion"] = {"!kvImageVersion_FileName(FileName,MediumType,MediumName,MediumSerial)",
                           "kvImageVersion_MainImageGUID(MainImageGUID)"};
    i["kvImageIPTC"] = {"kvImageIPTC_idxImageGuid(ImageGUID)", "!kvImageIPTC_idxIptcImageGUID_Tag(ImageGUID,IPTC_TagName)"};
    i["kvUserProp"] = {"kvUserProp_idxGuid(GUID)", "kvUserProp_idxUserGuid(UserGUID)",
                       "!kvUserProp_idxGuidUserGuid(GUID,UserGUID)"};
    i["kvSyncImageIPTC"] = {"kvSyncImageIPTC_idxImageGuid(ImageGUID)"};
    i["kvImageModel"] = {"idxImageModelUser(GUID,UserGUID)", "idxModelCreated(kvCreated)"};
    i["kvImageGallery"] = {"idxImageGalleryModelOrder(ModelGUID,ModelOrder)", "idxGalleryCreated(kvCreated)"};
    i["kvImageCollection"] = {"idxImageCollectionParent(ParentGUID)", "idxImageCollectionGallOrder(GalleryGUID,GalleryOrder)",
                              "idxImageCollectionParentOrder(ParentGUID,ParentOrder)", "idxCollectionCreated(kvCreated)",
                              "idxImageColClose(kvClose)", "idxImageColEnd(kvEnd)", "idxImageColOpen(kvOpen)",
                              "idxImageCollectionGUIDProt(GUID,UDF1)", "idxImageCollectionProt(UDF1,kvCreated)"};
    // The unique index on (GUID,ItemGUID) does more than prevent double entries: it makes the pair
    // a valid target for the kvScore_Image relation. Without it SQLite would report a foreign key
    // mismatch when scores are written.
    i["kvImageCollectionItem"] = {"!kvImageCollectionItem_idxGuidItemGuid(GUID,ItemGUID)",
                                  "idxImageCollItemCollOrder(GUID,CollectionOrder)", "idxColItemGUID(GUID)",
                                  "idxColItemItemGUID(ItemGUID)"};
    i["kvImageComment"] = {"idxCommentUser(UserGUID)", "idxCommentMoment(kvMoment)", "idxCommentUserMoment(UserGUID,kvMoment)",
                           "idxCommentImageMoment(ImageGUID,kvMoment)", "idxCommentUserImage(UserGUID,ImageGUID)"};
    i["kvUserFavorite"] = {"!idxUserImageFavorite(UserGUID,ImageGUID)", "idxUserFavoImageGUID(ImageGUID)"};
    i["kvImageScore"] = {"idxScoreContest(ContestGUID,ImageGUID)", "idxScoreUser(UserGUID)", "idxScoreMoment(kvMoment)",
                         "idxScoreUserMoment(UserGUID,kvMoment)", "idxScoreImageMoment(ImageGUID,kvMoment)",
                         "idxScoreUserImage(UserGUID,ContestGUID,ImageGUID)"};
    i["kvUserUser"] = {"idxUserUserUser(UserGUID)", "idxUserUserUsers(UserGUID,UserGUID2)",
                       "idxUserUserUsers2(UserGUID2,UserGUID)"};
    i["kvUserUsage"] = {"idxUserUsageUser(UserGUID)", "idxUserUsageUserPeriod(UserGUID,kvPeriod)",
                        "idxUserUsagePeriod(kvPeriod)"};
    i["kvImageCard"] = {"idxImageCardUser(UserGUID)", "idxImageCardImage(ImageGUID)",
                        "idxImageCardReadCreated(IsRead,kvCreated)", "idxImageCardCreated(kvCreated)"};
    i["kvImageSubscription"] = {"idxImageSubscription(UserGUID)", "idxImageSubscriptionImage(ImageGUID)"};
    i["kvImageXMP"] = {"kvImageXMP_idxImageGuid(ImageGUID)", "!kvImageXMP_idxXmpImageGUID_Tag(ImageGUID,XMP_Property)"};
    return i;
}

// The 27 relations: name, primary table and fields, foreign table and fields.
struct TRelation {
    const char* Name;
    const char* Primary;
    // Several fields are separated by a comma and one space, exactly as the first test splits
    // them. The same text goes unchanged into the SQL of the second test.
    const char* PrimaryFields;
    const char* Foreign;
    // Pairs with PrimaryFields by position: in kvScore_Image, ContestGUID refers to GUID and
    // ImageGUID to ItemGUID. Both lists need the same number of fields.
    const char* ForeignFields;
    // Other values a foreign row needs (its own key, fields with relations of their own), and the primary
    // key values before and after the change.
    const char* ExtraFields = "";
    // Starts with a comma, like ExtraFields, because both are appended directly behind the
    // relation's own fields and values. Left empty, they add nothing to the INSERT.
    const char* ExtraValues = "";
    // SQL literals with their quotes, one for each primary field. The default fits a relation over
    // one field; a relation over two has to give its own Key and ChangedKey.
    const char* Key = "'{K1}'";
    const char* ChangedKey = "'{K2}'";
};

// The first entry inserts '{K1}' into kvImageBox, then the pair '{K1}', '{U0}' into
// (BoxUsage.BoxGUID, UserGUID). Values such as {U0} and {I0} name the fixed rows the second test
// inserts beforehand. {X1} can serve many entries because the foreign row is gone again when its
// round ends.
const TRelation Relations[] = {
    {"BoxUsage_Box", "kvImageBox", "GUID", "kvImageBoxUsage", "BoxGUID", ", UserGUID", ", '{U0}'"},
    {"BoxUsage_User", "kvUser", "GUID", "kvImageBoxUsage", "UserGUID", ", BoxGUID", ", '{B0}'"},
    {"CatalogItem_User", "kvUser", "GUID", "kvCatalogItem", "UserGUID", ", GUID", ", '{X1}'"},
    {"CatalogItem_Version", "kvCatalogItem", "GUID", "kvImageVersion", "MainImageGUID", ", GUID", ", '{X1}'"},
    {"CatalogItem_IPTC", "kvCatalogItem", "GUID", "kvImageIPTC", "ImageGUID", ", GUID", ", '{X1}'"},
    {"kvUserProp_User", "kvUser", "GUID", "kvUserProp", "UserGUID", ", GUID", ", '{P0}'"},
    {"kvUserProp_Prop", "kvProp", "GUID", "kvUserProp", "GUID", ", UserGUID", ", '{U0}'"},
    {"ImageGallery_Model", "kvImageModel", "GUID", "kvImageGallery", "ModelGUID", ", GUID", ", '{X1}'"},
    {"kvCollectionItem_Coll", "kvImageCollection", "GUID", "kvImageCollectionItem", "GUID", ", ItemGUID", ", '{I0}'"},
    {"kvCollectionItem_Item", "kvCatalogItem", "GUID", "kvImageCollectionItem", "ItemGUID", ", GUID", ", '{C0}'"},
    {"ImageCollection_Gallery", "kvImageGallery", "GUID", "kvImageCollection", "GalleryGUID", ", GUID", ", '{X1}'"},
    {"ImageModel_User", "kvUser", "GUID", "kvImageModel", "UserGUID", ", GUID", ", '{X1}'"},
    {"kvProp_User", "kvUser", "GUID", "kvProp", "UserGUID", ", GUID", ", '{X1}'"},
    {"kvComment_Image", "kvCatalogItem", "GUID", "kvImageComment", "ImageGUID", ", GUID", ", '{X1}'"},
    {"kvComment_User", "kvUser", "GUID", "kvImageComment", "UserGUID", ", GUID", ", '{X1}'"},
    {"kvImageFavo", "kvCatalogItem", "GUID", "kvUserFavorite", "ImageGUID", ", GUID", ", '{X1}'"},
    {"kvUserFavo", "kvUser", "GUID", "kvUserFavorite", "UserGUID", ", GUID", ", '{X1}'"},
    {"kvScore_Image", "kvImageCollectionItem", "GUID, ItemGUID", "kvImageScore", "ContestGUID, ImageGUID", ", GUID",
     ", '{X1}'", "'{C0}', '{I0}'", "'{C9}', '{I0}'"},
    {"kvScore_User", "kvUser", "GUID", "kvImageScore", "UserGUID", ", GUID", ", '{X1}'"},
    {"kvUser_User", "kvUser", "GUID", "kvUserUser", "UserGUID", ", GUID", ", '{X1}'"},
    {"kvUser_User2", "kvUser", "GUID", "kvUserUser", "UserGUID2", ", GUID", ", '{X1}'"},
    {"kvUser_Usage_User", "kvUser", "GUID", "kvUserUsage", "UserGUID", ", GUID", ", '{X1}'"},
    {"kvImageCard_Image", "kvCatalogItem", "GUID", "kvImageCard", "ImageGUID", ", GUID", ", '{X1}'"},
    {"kvImageCard_User", "kvUser", "GUID", "kvImageCard", "UserGUID", ", GUID", ", '{X1}'"},
    {"kvImageSubscr_Image", "kvCatalogItem", "GUID", "kvImageSubscription", "ImageGUID", ", GUID", ", '{X1}'"},
    {"kvImageSubscr_User", "kvUser", "GUID", "kvImageSubscription", "UserGUID", ", GUID", ", '{X1}'"},
    {"CatalogItem_XMP", "kvCatalogItem", "GUID", "kvImageXMP", "ImageGUID", ", GUID", ", '{X1}'"},
};

using CatalogSchemaTest = CatalogDbTest;

// Reads the schema back from SQLite and turns it into the same texts as the expectations, so a
// difference shows up as readable text. Columns and indexes are compared table by table, relations
// for all tables at once at the end.
TEST_F(CatalogSchemaTest, ANewCatalogueHasTheTablesColumnsIndexesAndRelationsOfTheSchema)
{
    // The module has to be connected before the raw connection is opened, since the test inspects
    // the file that the module sets up.
    TOwnedPtr<TKVDM> module = Module();
    ASSERT_TRUE(module->Connected());
    RawDb db(DefaultCatalogFileName());

    const std::map<QString, QStringList> columns = ExpectedColumns();
    const std::map<QString, std::set<QString>> indexes = ExpectedIndexes();
    // This also returns SQLite's internal tables, such as the one it adds for AUTOINCREMENT
    // columns, so a schema change that brings one in fails here.
    QStringList tables = db.Rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    QStringList expectedTables;
    for (const auto& [name, list] : columns) expectedTables << name;
    // Both lists get the same sort, so neither the order of the query nor that of the map plays a
    // part. The comparison of the names itself still minds case.
    tables.sort(Qt::CaseInsensitive);
    expectedTables.sort(Qt::CaseInsensitive);
    EXPECT_EQ(tables, expectedTables);

    // An entry appears here when a relation is found, not for every table visited. The expected
    // map is filled the same way, so tables without relations are absent from both.
    std::map<QString, std::set<QString>> foreignKeys;
    for (const auto& [table, expected] : columns) {
        SCOPED_TRACE(table.toStdString());
        QStringList actual;
        // Rows come as one text with "|" between the columns. For BoxGUID of kvImageBoxUsage the
        // fields give "BoxGUID TEXT(50)", then " nocase", " notnull" and " pk1", in the order the
        // expected texts use.
        for (const QString& row : db.Rows(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
            const QStringList c = row.split(QLatin1Char('|'));  // cid|name|type|notnull|dflt_value|pk
            const char* collation = nullptr;
            sqlite3_table_column_metadata(db.Handle(), nullptr, table.toUtf8().constData(), c[1].toUtf8().constData(),
                                          nullptr, &collation, nullptr, nullptr, nullptr);
            QString text = c[1] + QLatin1Char(' ') + c[2];
            if (collation && QString::fromUtf8(collation).compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0)
                text += QStringLiteral(" nocase");
            if (c[3] == QLatin1String("1")) text += QStringLiteral(" notnull");
            // "<null>" is how a row text shows an SQL NULL, meaning no default was declared. A
            // declared DEFAULT NULL arrives as the text NULL and becomes " =NULL".
            if (c[4] != QLatin1String("<null>")) text += QStringLiteral(" =") + c[4];
            if (c[5] != QLatin1String("0")) text += QStringLiteral(" pk") + c[5];
            actual << text;
        }
        EXPECT_EQ(actual, expected);

        std::set<QString> actualIndexes;
        for (const QString& row : db.Rows(QStringLiteral("PRAGMA index_list(%1)").arg(table))) {
            const QStringList i = row.split(QLatin1Char('|'));  // seq|name|unique|origin|partial
            // Origin "c" marks an index made by CREATE INDEX. Those that SQLite makes for a
            // primary key or a UNIQUE constraint have automatic names and are left out of the
            // expectations.
            if (i[3] != QLatin1String("c")) continue;
            QStringList fields;
            // A row reads seqno|cid|name, so section 2 is the column name: "0|1|FileName" gives
            // "FileName". The rows follow the order of the columns in the index.
            for (const QString& info : db.Rows(QStringLiteral("PRAGMA index_info(%1)").arg(i[1])))
                fields << info.section(QLatin1Char('|'), 2);
            actualIndexes.insert((i[2] == QLatin1String("1") ? QStringLiteral("!") : QString()) + i[1] +
                                 QLatin1Char('(') + fields.join(QLatin1Char(',')) + QLatin1Char(')'));
        }
        EXPECT_EQ(actualIndexes, indexes.at(table));

        // id|seq|table|from|to|on_update|on_delete|match, one row per field.
        std::map<QString, QStringList> byId;
        // A relation over two fields gives two rows with the same id. Grouping by id joins them
        // into one text, "kvImageCollectionItem ContestGUID->GUID ImageGUID->ItemGUID" for
        // kvScore_Image, instead of two relations that look independent.
        for (const QString& row : db.Rows(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(table))) {
            const QStringList f = row.split(QLatin1Char('|'));
            EXPECT_EQ(f[5], QStringLiteral("CASCADE"));
            EXPECT_EQ(f[6], QStringLiteral("CASCADE"));
            QStringList& text = byId[f[0]];
            if (text.isEmpty()) text << f[2];
            text << f[3] + QStringLiteral("->") + f[4];
        }
        for (const auto& [id, text] : byId) foreignKeys[table].insert(text.join(QLatin1Char(' ')));
    }

    // The relations, as the table of relations gives them, with their names.
    std::map<QString, std::set<QString>> expectedKeys;
    for (const TRelation& r : Relations) {
        const QStringList from = QString::fromLatin1(r.ForeignFields).split(QStringLiteral(", "));
        const QStringList to = QString::fromLatin1(r.PrimaryFields).split(QStringLiteral(", "));
        QStringList text{QString::fromLatin1(r.Primary)};
        for (int k = 0; k < from.size(); ++k) text << from[k] + QStringLiteral("->") + to[k];
        expectedKeys[QString::fromLatin1(r.Foreign)].insert(text.join(QLatin1Char(' ')));
        // sqlite_master keeps the CREATE TABLE statement as it was written, so the check below
        // depends on its exact spelling, with single spaces around the constraint name.
        const QString sql = db.Value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(QString::fromLatin1(r.Foreign)));
        EXPECT_TRUE(sql.contains(QStringLiteral("CONSTRAINT %1 FOREIGN KEY").arg(QString::fromLatin1(r.Name)))) << r.Name;
    }
    EXPECT_EQ(foreignKeys, expectedKeys);
    EXPECT_EQ(std::size(Relations), 27u);
    // Shows that setting up a catalogue fills the version table as well as creating it. The number
    // is compared as text because Value's result is.
    EXPECT_EQ(db.Value(QStringLiteral("SELECT VersionNr FROM kvVersionInfo")), QStringLiteral("2662"));
}

// Runs each relation through one round: insert a primary and a foreign row, try to break the link,
// change the primary key, delete the primary row. A round removes what it inserted, so the next
// one can use the same keys.
TEST_F(CatalogSchemaTest, EveryRelationDeletesAndRekeysItsForeignRows)
{
    TOwnedPtr<TKVDM> module = Module();
    ASSERT_TRUE(module->Connected());
    // The module's own database is closed before the test starts writing, so the rows below come
    // from the raw connection alone.
    module->CloseDatabase();
    RawDb db(DefaultCatalogFileName());
    // SQLite keeps this setting per connection, and it is normally off. Without it the cascades
    // would not run and the update to a missing key would succeed.
    ASSERT_TRUE(db.Exec(QStringLiteral("PRAGMA foreign_keys = ON")));
    // Parents for the foreign columns that are not under test in a round. {C9} is the collection
    // to which kvScore_Image moves its key. Columns left NULL are not checked as foreign keys, and
    // a NULL FileName keeps several catalogue items clear of the unique index on file names.
    ASSERT_TRUE(db.Exec(QStringLiteral(
        "INSERT INTO kvUser (GUID) VALUES ('{U0}'); INSERT INTO kvProp (GUID) VALUES ('{P0}');"
        "INSERT INTO kvImageBox (GUID) VALUES ('{B0}'); INSERT INTO kvCatalogItem (GUID) VALUES ('{I0}');"
        "INSERT INTO kvImageCollection (GUID) VALUES ('{C0}'); INSERT INTO kvImageCollection (GUID) VALUES ('{C9}');")));
    for (const TRelation& r : Relations) {
        SCOPED_TRACE(r.Name);
        const QString primary = QString::fromLatin1(r.Primary), fields = QString::fromLatin1(r.PrimaryFields);
        const QString foreign = QString::fromLatin1(r.Foreign), foreignFields = QString::fromLatin1(r.ForeignFields);
        ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(primary, fields, QString::fromLatin1(r.Key))));
        // For kvScore_Image this becomes (ContestGUID, ImageGUID, GUID) with ('{C0}', '{I0}',
        // '{X1}'). The primary row has to be inserted first, as the foreign key is checked when
        // the statement ends.
        ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO %1 (%2%3) VALUES (%4%5)")
                                .arg(foreign, foreignFields, QString::fromLatin1(r.ExtraFields), QString::fromLatin1(r.Key),
                                     QString::fromLatin1(r.ExtraValues))));
        // The foreign row cannot point at a primary row that does not exist.
        const QString none =
            QStringList(foreignFields.count(QLatin1Char(',')) + 1, QStringLiteral("'{none}'")).join(QStringLiteral(", "));
        // Setting a row value from a SELECT lets one statement serve one field or two; the number
        // of '{none}' values comes from the commas in the field list. The refused update leaves
        // the row as it was, so the steps below still find it under the old key.
        EXPECT_FALSE(db.Exec(QStringLiteral("UPDATE %1 SET (%2) = (SELECT %3) WHERE (%2) = (SELECT %4)")
                                 .arg(foreign, foreignFields, none, QString::fromLatin1(r.Key)),
                             true));
        // Counts foreign rows, not primary ones, under a given key. It tells whether the row
        // followed its parent.
        const auto count = [&](const char* key) {
            return db.Value(QStringLiteral("SELECT count(*) FROM %1 WHERE (%2) = (SELECT %3)").arg(foreign, foreignFields, QString::fromLatin1(key)));
        };
        ASSERT_TRUE(db.Exec(QStringLiteral("UPDATE %1 SET (%2) = (SELECT %3) WHERE (%2) = (SELECT %4)")
                                .arg(primary, fields, QString::fromLatin1(r.ChangedKey), QString::fromLatin1(r.Key))));
        // Both counts are needed: 0 under the old key and 1 under the new one show that the row
        // was moved, and neither deleted nor left behind.
        EXPECT_EQ(count(r.Key), QStringLiteral("0"));
        EXPECT_EQ(count(r.ChangedKey), QStringLiteral("1"));
        ASSERT_TRUE(db.Exec(QStringLiteral("DELETE FROM %1 WHERE (%2) = (SELECT %3)").arg(primary, fields, QString::fromLatin1(r.ChangedKey))));
        EXPECT_EQ(count(r.ChangedKey), QStringLiteral("0"));
    }
    // Lists rows in the whole file whose parent is missing, so it also covers tables a cascade may
    // have touched beyond the one counted in the loop.
    EXPECT_TRUE(db.Rows(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
}

// Opens the file with a separate program, so the result does not depend on the SQLite library or
// the settings of the test process.
TEST_F(CatalogSchemaTest, TheSqliteShellFindsANewCatalogueSound)
{
    TOwnedPtr<TKVDM> module = Module();
    ASSERT_TRUE(module->Connected());
    QProcess shell;
    // QProcess passes the arguments directly, without a command shell, so the statements need no
    // quoting. The sqlite3 program runs them in the order given.
    shell.start(QStringLiteral("sqlite3"), {DefaultCatalogFileName(), QStringLiteral("PRAGMA integrity_check;"),
                                            QStringLiteral("PRAGMA foreign_key_check;"),
                                            QStringLiteral("SELECT count(*) FROM kvUser;")});
    ASSERT_TRUE(shell.waitForStarted()) << "the sqlite3 shell (Debian package sqlite3) is missing";
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    // The integrity check prints "ok", the foreign key check prints nothing when no row is at
    // fault, and the last query prints 1, as a new catalogue already holds one user.
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), QStringLiteral("ok\n1\n"));
}

}  // namespace
}  // namespace brs::test
