// The catalogue's text dump and its restore: the exact lines of an empty catalogue and of awkward values, the
// round trip into a new catalogue, the reader's formats and code pages, and dumps that are cut short, damaged
// or hostile, which are refused without changing the catalogue.
#include "CatalogDumpSupport.h"
#include "kvSqlite.h"

#include "foundation/settings/FormatSettings.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <QProcess>
#include <iostream>
#include <set>
#include <QRegularExpression>

namespace brs::test {
namespace {

TEST_F(CatalogDumpTest, AnEmptyCatalogueIsFiftyOneLines)
{
    Raw->Exec(QStringLiteral("DELETE FROM kvUser"));
    const QStringList dump = Dump();
    EXPECT_EQ(dump.size(), 51);
    EXPECT_EQ(dump, HandDump({}));
}

TEST_F(CatalogDumpTest, AwkwardValuesGiveExactlyTheseLines)
{
    Raw->Exec(QStringLiteral("DELETE FROM kvUser"));
    Raw->Exec(QString::fromUtf8(
        "INSERT INTO kvMediumInfo VALUES ('0', NULL, 1, '');"
        "INSERT INTO kvMediumInfo VALUES ('1', 'a,b', 2, 'two words');"
        "INSERT INTO kvMediumInfo VALUES ('1', 'say \"hi\"', 3, 'x' || char(13, 10) || 'y');"
        "INSERT INTO kvMediumInfo VALUES ('1', '100%', 4, 'café');"
        "INSERT INTO kvMediumInfo VALUES ('1', '中', 5, '<!**NULL**>');"));
    const double midnight = EncodeDate(2004, 3, 15);
    const double afternoon = midnight + EncodeTime(14, 30, 2, 0);
    ExecDoubles("INSERT INTO kvImageVersion (GUID, MainImageGUID, DateCreated, VersionName, FileName, MediumType,"
                " MediumName, MediumSerial, FileSize, FileStamp, kvPlaceHolder)"
                " VALUES ('{V1}', NULL, ?1, 'v', '/x', '0', '', ?2, 10, ?3, 'phtNone')",
                {midnight, 2.5, afternoon});
    EXPECT_EQ(Dump(), HandDump({{"kvMediumInfo",
                                 {"0,<!**NULL**>,1,", "1,\"a,b\",2,\"two words\"", "1,\"say \"\"hi\"\"\",3,x%0D%0Ay",
                                  "1,100%25,4,caf%C3%A9", "1,%E4%B8%AD,5,%3C!**NULL**>"}},
                                {"kvImageVersion",
                                 {"{V1},<!**NULL**>,2004-03-15,v,/x,0,,2.5,10,\"2004-03-15 14:30:02\",phtNone"}}}));
}

// A catalogue with a row in most tables, links and relations, at whole seconds.
class CatalogDumpRoundTripTest : public CatalogDumpTest {
protected:
    void Fill()
    {
        TCatalogItem* a = StoredItem(QStringLiteral("a.jpg"));
        TCatalogItem* b = StoredItem(QStringLiteral("b c.jpg"));
        a->ImageName = QString::fromUtf8("Été, \"quoted\" 100%");
        a->FileStamp = EncodeDate(2021, 6, 1) + EncodeTime(8, 9, 10, 0);
        Module->StoreItemToDataBase(a, 0);
        Label(QStringLiteral("{A0000000-0000-0000-0000-000000000001}"), QStringLiteral("{750A8DF3-1242-4B5D-90F4-4C1E4FCBF110}"),
              QString::fromUtf8("中文"));
        Module->AddPropToItem(a, NewProp(QStringLiteral("{A0000000-0000-0000-0000-000000000001}")));
        const QString users = QStringLiteral("INSERT INTO kvUser (GUID, kvUserName, kvPassword) VALUES ('{U2}', 'u2', '%1');")
                                  .arg(HashPassword(QStringLiteral("pw")));
        Raw->Exec(users +
                  QStringLiteral("INSERT INTO kvPropCategory VALUES ('{C1}', NULL, 0), ('{C2}', '', 1);"
                                 "INSERT INTO kvImageModel (GUID, ModelName, UserGUID) VALUES ('{M1}', 'model', '{U2}');"
                                 "INSERT INTO kvImageGallery (GUID, ModelGUID) VALUES ('{G1}', '{M1}');"
                                 "INSERT INTO kvImageCollection (GUID, GalleryGUID, CollectionDescription)"
                                 " VALUES ('{L1}', '{G1}', 'line 1' || char(13, 10) || 'line 2');"
                                 "INSERT INTO kvImageCollectionItem (GUID, ItemGUID, CollectionOrder) VALUES ('{L1}', '%1', 3);"
                                 "INSERT INTO kvImageScore (GUID, ContestGUID, ImageGUID, UserGUID, kvScore)"
                                 " VALUES ('{S1}', '{L1}', '%1', '{U2}', 7);"
                                 "INSERT INTO kvImageVersion (GUID, MainImageGUID, FileName, MediumSerial, kvPlaceHolder)"
                                 " VALUES ('{V1}', '%1', '/v.jpg', 1.25, 'phtPrint');"
                                 "INSERT INTO kvImageIPTC (GUID, ImageGUID, IPTC_TagName, IPTC_TagValue) VALUES ('{I1}', '%2', 'Caption', '<!**NULL**>');"
                                 "INSERT INTO kvUserProp (GUID, UserGUID) VALUES ('{A0000000-0000-0000-0000-000000000001}', '{U2}');"
                                 "INSERT INTO kvCollectionInfo (GUID, CollectionSource) VALUES ('{L1}', 'C:\\source');"
                                 "INSERT INTO kvMediumInfo VALUES ('1', 'CARD', -5, '');")
                      .arg(a->GUID(), b->GUID()));
        WholeSeconds();
    }
    // Every row of the dump tables as the sqlite3 shell lists them.
    static QString ShellListing(const QString& FileName)
    {
        QString script;
        for (const QString& table : DumpTableNames()) script += QStringLiteral("SELECT * FROM %1 ORDER BY rowid;\n").arg(table);
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), FileName});
        if (!shell.waitForStarted(10000)) {
            ADD_FAILURE() << "The sqlite3 shell is missing (Debian package sqlite3)";
            return QString();
        }
        shell.write(script.toUtf8());
        shell.closeWriteChannel();
        shell.waitForFinished(30000);
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        return QString::fromUtf8(shell.readAllStandardOutput());
    }
};

TEST_F(CatalogDumpRoundTripTest, ANewCatalogueRestoredFromTheDumpDumpsTheSameAndHoldsTheSameRows)
{
    Fill();
    const QStringList first = Dump();
    const std::vector<double> stamps = Doubles("SELECT FileStamp FROM kvCatalogItem ORDER BY rowid");
    const QString old = DefaultCatalogFileName() + QStringLiteral(".old");
    Raw.reset();
    Module->CloseDatabase();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::rename(DefaultCatalogFileName() + QLatin1String(suffix), old + QLatin1String(suffix));
    ASSERT_TRUE(Module->ConnectDatabase(DefaultCatalogFileName()));
    Raw = std::make_unique<RawDb>(DefaultCatalogFileName());

    Restore(first);

    EXPECT_EQ(Dump(), first);
    EXPECT_EQ(Doubles("SELECT FileStamp FROM kvCatalogItem ORDER BY rowid"), stamps);
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT CategoryName IS NULL FROM kvPropCategory WHERE GUID = '{C1}'")), "1");
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT CategoryName FROM kvPropCategory WHERE GUID = '{C2}'")), "");
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT IPTC_TagValue FROM kvImageIPTC")), "<!**NULL**>");
    Raw->Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    RawDb(old).Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QString listing = ShellListing(old);
    EXPECT_FALSE(listing.isEmpty());
    EXPECT_EQ(ShellListing(DefaultCatalogFileName()), listing);
}

TEST_F(CatalogDumpRoundTripTest, ADumpRestoredOverItselfChangesNothing)
{
    Fill();
    const QStringList before = Dump();
    Restore(before);
    EXPECT_EQ(Dump(), before);
}

// The cases of the reader: each a dump by hand and what the catalogue holds after it.
struct TReaderCase {
    const char* Name;
    QStringList Lines;
    const char* Query;
    QStringList Rows;
};

TEST_F(CatalogDumpTest, TheReaderTakesWhatTheFormatAllows)
{
    const QString names = TableNameLines()[18].second;  // kvMediumInfo
    const std::vector<TReaderCase> cases = {
        {"NULL and empty apart", HandDump({{"kvMediumInfo", {"1,<!**NULL**>,2,"}}}),
         "SELECT MediumName IS NULL, AlternateName IS NULL, AlternateName FROM kvMediumInfo", {"1|0|"}},
        {"a one-value line of two quotes",
         {"yyyy/mm/dd", "hh:nn:ss", ".", "[kvMediumInfo,1]", "AlternateName", "\"\""},
         "SELECT MediumType IS NULL, AlternateName IS NULL, length(AlternateName) FROM kvMediumInfo", {"1|0|0"}},
        {"a blank line and a stray line between blocks",
         {"yyyy/mm/dd", "hh:nn:ss", ".", "", "[kvMediumInfo,1]", names, "1,A,1,B", "", "stray text", "[kvPropCategory,1]",
          "GUID,CategoryName,IsPrivate", "{C},Cat,1"},
         "SELECT (SELECT AlternateName FROM kvMediumInfo) || '/' || (SELECT CategoryName FROM kvPropCategory)", {"B/Cat"}},
        {"an unknown field skipped", {"yyyy/mm/dd", "hh:nn:ss", ".", "[kvPropCategory,1]", "GUID,Colour,CategoryName", "{C},red,Cat"},
         "SELECT GUID, CategoryName, IsPrivate FROM kvPropCategory", {"{C}|Cat|0"}},
        {"a missing column takes its default", {"yyyy/mm/dd", "hh:nn:ss", ".", "[kvUser,1]", "GUID,kvUserName", "{U},bob"},
         "SELECT kvUserName, kvUserType, TimezoneOffset, CatalogOwner, kvPassword IS NULL FROM kvUser WHERE GUID = '{U}'",
         {"bob|B|1|0|1"}},
        {"a table without block is emptied", {"yyyy/mm/dd", "hh:nn:ss", "."}, "SELECT count(*) FROM kvPropCategory", {"0"}},
        {"Windows-1252 in dd.MM.yyyy, hh:nn:ss and a decimal comma",
         {"dd.MM.yyyy", "hh:nn:ss", ",", "[kvPropCategory,1]", "GUID,CategoryName", "{C},\"Caf%E9 Cr%E8me\"",
          "[kvImageVersion,1]", "GUID,DateCreated,MediumSerial,VersionName", "{V},\"15.03.2004 14:30:02\",\"2,5\",\"%C0 la carte\""},
         "SELECT (SELECT CategoryName FROM kvPropCategory) || '|' || (SELECT VersionName || '|' || MediumSerial || '|' ||"
         " DateCreated FROM kvImageVersion)",
         {QString::fromUtf8("Café Crème|À la carte|2.5|") + QString::number(EncodeDate(2004, 3, 15) + EncodeTime(14, 30, 2, 0), 'g', 15)}},
        {"a slash in the date format takes dashes and dots",
         {"yyyy/mm/dd", "hh:nn:ss", ".", "[kvImageVersion,2]", "GUID,DateCreated", "{V1},2004-03-15", "{V2},2004.03.16"},
         "SELECT DateCreated FROM kvImageVersion ORDER BY GUID",
         {QString::number(EncodeDate(2004, 3, 15)), QString::number(EncodeDate(2004, 3, 16))}},
        {"passwords keep only their hash",
         {"yyyy/mm/dd", "hh:nn:ss", ".", "[kvUser,3]", "GUID,kvPassword", "{U1},secret", "{U2},0123456789abcdef0123456789ABCDEF",
          "{U3},"},
         "SELECT GUID, kvPassword IS NULL, kvPassword LIKE '$argon2id$%', kvPassword FROM kvUser WHERE CatalogOwner = 0 ORDER BY GUID",
         {"{U1}|0|1|*", "{U2}|1|<null>|<null>", "{U3}|0|0|"}},
    };
    const TFormatSettings settings = GetFormatSettings();
    for (const TReaderCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Raw->Exec(QStringLiteral("DELETE FROM kvUser; INSERT INTO kvPropCategory VALUES ('{OLD}', 'old', 0)"));
        Restore(c.Lines);
        QStringList rows = Raw->Rows(QString::fromLatin1(c.Query));
        for (qsizetype i = 0; i < rows.size() && i < c.Rows.size(); ++i)
            if (c.Rows[i].endsWith(QLatin1Char('*'))) rows[i] = rows[i].left(c.Rows[i].size() - 1) + QLatin1Char('*');
        EXPECT_EQ(rows, c.Rows);
        EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) FROM kvPropCategory WHERE GUID = '{OLD}'")), "0");
    }
    // The program's own formats never changed.
    const TFormatSettings after = GetFormatSettings();
    EXPECT_EQ(after.ShortDateFormat, settings.ShortDateFormat);
    EXPECT_EQ(after.LongTimeFormat, settings.LongTimeFormat);
    EXPECT_EQ(after.DecimalSeparator, settings.DecimalSeparator);
    EXPECT_EQ(after.DateSeparator, settings.DateSeparator);
    // The clear-text password came back as a hash of it.
    Restore({"yyyy/mm/dd", "hh:nn:ss", ".", "[kvUser,1]", "GUID,kvPassword", "{U1},secret"});
    EXPECT_TRUE(VerifyPassword(Raw->Value(QStringLiteral("SELECT kvPassword FROM kvUser WHERE GUID = '{U1}'")), QStringLiteral("secret")));
}

TEST_F(CatalogDumpTest, ADumpWhoseRowsWouldLoseTheirParentIsRefusedWithTheCountsAndChangesNothing)
{
    Raw->Exec(QStringLiteral("INSERT INTO kvPropCategory VALUES ('{KEEP}', 'kept', 0)"));
    const QStringList before = Dump();
    const struct {
        const char* Name;
        QStringList Lines;
        const char* Counts;
    } cases[] = {
        {"a model of nobody and its gallery",
         {"yyyy/mm/dd", "hh:nn:ss", ".", "[kvImageModel,2]", "GUID,UserGUID", "{M1},<!**NULL**>", "{M2},{NOBODY}",
          "[kvImageGallery,2]", "GUID,ModelGUID", "{G1},{M1}", "{G2},{M2}"},
         "1 rows of kvImageModel would be left out"},
        {"items of a user the dump does not hold",
         {"yyyy/mm/dd", "hh:nn:ss", ".", "[kvCatalogItem,3]", "GUID,FileName,UserGUID", "{I1},/a.jpg,{GONE}",
          "{I2},/b.jpg,{GONE}", "{I3},/c.jpg,<!**NULL**>", "[kvImageXMP,1]", "GUID,ImageGUID", "{X},{I9}"},
         "2 rows of kvCatalogItem, 1 rows of kvImageXMP would be left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            Restore(c.Lines);
            ADD_FAILURE() << "restored";
        } catch (const ECatalogError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The dump cannot be restored: ") + QLatin1String(c.Counts)))
                << e.Message().toStdString();
        }
        EXPECT_EQ(Dump(), before);
    }
}

TEST_F(CatalogDumpTest, ADumpWithoutItsUsersKeepsTheAdministratorsItemsAndLaterStoresWork)
{
    Restore({"yyyy/mm/dd", "hh:nn:ss", ".", "[kvCatalogItem,2]", "GUID,FileName,UserGUID",
             "{I1},/a.jpg,{A3B7F2D5-1E94-4C6A-B7D3-95E0C8A41F27}", "{I2},/b.jpg,{A3B7F2D5-1E94-4C6A-B7D3-95E0C8A41F27}",
             "[kvProp,1]", "GUID,ParentGUID,PropName,UserGUID", "{P},{C},Label,{A3B7F2D5-1E94-4C6A-B7D3-95E0C8A41F27}"});
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID FROM kvCatalogItem ORDER BY GUID")), (QStringList{"{I1}", "{I2}"}));
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, kvUserName FROM kvUser")),
              QStringList{"{A3B7F2D5-1E94-4C6A-B7D3-95E0C8A41F27}|Admin"});
    EXPECT_EQ(Raw->Value(QStringLiteral("PRAGMA foreign_key_check")), "<none>");
    // The module writes on without reopening the catalogue.
    TCatalogItem* item = StoredItem(QStringLiteral("after.jpg"));
    EXPECT_TRUE(Module->ItemGUIDExists(item->GUID()));
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) FROM kvCatalogItem")), "3");
}

TEST_F(CatalogDumpTest, ADumpWhoseLabelsLieDeeperThanTheCapIsRefused)
{
    Raw->Exec(QStringLiteral("INSERT INTO kvPropCategory VALUES ('{KEEP}', 'kept', 0)"));
    const QStringList before = Dump();
    const auto chain = [](int Depth) {
        QStringList lines{"yyyy/mm/dd", "hh:nn:ss", ".", "[kvPropCategory,1]", "GUID,CategoryName,IsPrivate", "{C},Places,0",
                          QStringLiteral("[kvProp,%1]").arg(Depth), "GUID,ParentGUID,PropName"};
        for (int i = 1; i <= Depth; ++i)
            lines << QStringLiteral("{L%1},%2,\"Level %1\"").arg(i).arg(i == 1 ? QStringLiteral("{C}") : QStringLiteral("{L%1}").arg(i - 1));
        return lines;
    };
    try {
        Restore(chain(20000));
        ADD_FAILURE() << "restored";
    } catch (const ECatalogError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The dump cannot be restored: its labels lie more than %1 levels deep").arg(MaxLabelDepth));
    }
    EXPECT_EQ(Dump(), before);
    Restore(chain(MaxLabelDepth));
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) FROM kvProp")), QString::number(MaxLabelDepth));
}

TEST_F(CatalogDumpTest, ADumpWhoseLabelsRunInACircleIsRefusedWithTheLineOfTheFirst)
{
    Raw->Exec(QStringLiteral("INSERT INTO kvPropCategory VALUES ('{KEEP}', 'kept', 0)"));
    const QStringList before = Dump();
    const QStringList head{"yyyy/mm/dd", "hh:nn:ss", ".", "[kvPropCategory,1]", "GUID,CategoryName,IsPrivate",
                           "{C},Places,0", "[kvProp,4]", "GUID,ParentGUID,PropName"};
    const struct {
        const char* Name;
        QStringList Labels;  // lines 9 to 12
        const char* Circle;
        int Line;
    } cases[] = {
        {"two", {"{T},{C},Top", "{c1},{c2},One", "{c2},{c1},Two", "{S},{T},Sub"}, "{c1}", 10},
        {"own parent", {"{T},{C},Top", "{S},{T},Sub", "{self},{self},Self", "{U},{C},Other"}, "{self}", 11},
        {"below a circle", {"{x},{y},X", "{y},{z},Y", "{z},{x},Z", "{below},{y},Below"}, "{x}", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            Restore(head + c.Labels);
            ADD_FAILURE() << "restored";
        } catch (const ECatalogError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The dump cannot be restored: line %1: the parents of the label %2 run "
                                                  "in a circle: it lies in no label tree")
                                       .arg(c.Line)
                                       .arg(QLatin1String(c.Circle)));
        }
        EXPECT_EQ(Dump(), before);
    }
    // A tree with a label whose parent is a category that the dump lacks is no circle.
    Restore(head + QStringList{"{T},{C},Top", "{S},{T},Sub", "{O},{OTHER},Other", "{P},{O},Below"});
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) FROM kvProp")), "4");
}

// A small dump of a catalogue with a user, a category and a label.
QStringList SmallDump()
{
    return {"yyyy/mm/dd", "hh:nn:ss", ".", "[kvUser,1]", "GUID,kvUserName", "{U},bob", "[kvPropCategory,2]",
            "GUID,CategoryName,IsPrivate", "{C1},One,0", "{C2},Two,1", "[kvProp,1]", "GUID,ParentGUID,PropName", "{P},{C1},Label"};
}

TEST_F(CatalogDumpTest, ADumpCutShortIsRefusedInsideABlockAndRestoredAtItsEnd)
{
    Raw->Exec(QStringLiteral("INSERT INTO kvPropCategory VALUES ('{KEEP}', 'kept', 0)"));
    const QStringList before = Dump();
    const QStringList whole = SmallDump();
    // The lines after which a block is whole: a dump cut there is a shorter dump.
    const std::set<qsizetype> blockEnds = {3, 6, 10};
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const QStringList lines = whole.mid(0, cut);
        if (blockEnds.count(cut)) {
            Restore(lines);
            EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) FROM kvPropCategory WHERE GUID = '{KEEP}'")), "0");
            Restore(before);
            continue;
        }
        EXPECT_THROW(Restore(lines), ECatalogError);
        EXPECT_EQ(Dump(), before);
    }
}

TEST_F(CatalogDumpTest, ABadDumpIsRefusedWithItsReasonAndChangesNothing)
{
    Raw->Exec(QStringLiteral("INSERT INTO kvPropCategory VALUES ('{KEEP}', 'kept', 0)"));
    const QStringList before = Dump();
    const QString huge = QStringLiteral("{H},") + QString(10 * 1000 * 1000, QLatin1Char('x')) + QStringLiteral(",0");
    const QStringList head{"yyyy/mm/dd", "hh:nn:ss", "."};
    const QStringList category{"[kvPropCategory,1]", "GUID,CategoryName,IsPrivate"};
    const std::vector<std::pair<QStringList, const char*>> cases = {
        {head + QStringList{"[kvPropCategory,abc]", "GUID", "{C}"}, "line 4: the record count \"abc\" is not a number"},
        {head + QStringList{"[kvPropCategory,3]", "GUID", "{C}"}, "line 4: the block counts 3 records, but only 1 lines"},
        {head + QStringList{"[kvPropCategory,1000000000000]", "GUID", "{C}"}, "line 4: the block counts 1000000000000"},
        {head + QStringList{"[kvPropCategory]", "GUID"}, "line 4: the block header is not [table,count]"},
        {head + category + QStringList{"{C},One"}, "line 6: the line holds 2 values for the 3 field names of line 5"},
        {head + category + QStringList{"{C},\"One,0"}, "line 6: a quoted value has no closing quote"},
        {head + QStringList{"[kvImageVersion,1]", "GUID,DateCreated", "{V},2004-13-45"}, "line 6: the value \"2004-13-45\" of DateCreated is not a date"},
        {head + category + QStringList{"{C},One,many"}, "line 6: the value \"many\" of IsPrivate is not a number"},
        {QStringList{"yyyy/mm/dd", "hh:nn:ss", ""} + category, "line 3: the decimal separator is missing"},
        {QStringList{"yyyy/mm/dd", "hh:nn:ss"}, "it ends before its three format lines"},
        {QStringList{"nothing", "hh:nn:ss", "."}, "line 1: \"nothing\" is no date format"},
        {head + category + QStringList{huge}, "line 6: the line is longer than"},
        {head + QStringList{"[kvPropCategory,2]", "GUID,CategoryName", "{C},One", "{C},Again"},
         "the record 2 of kvPropCategory (block at line 4) cannot be written: UNIQUE constraint failed"},
        {head + QStringList{"[kvPropCategory,1]", "GUID,guid", "{C},{D}"}, "line 5: the field guid is named twice"},
    };
    for (const auto& [lines, reason] : cases) {
        SCOPED_TRACE(reason);
        try {
            Restore(lines);
            ADD_FAILURE() << "restored";
        } catch (const ECatalogError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(reason))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The dump cannot be restored"))) << e.Message().toStdString();
        }
        EXPECT_EQ(Dump(), before);
    }
}

TEST_F(CatalogDumpTest, ABlockOfATableOutsideTheListIsSkippedAndTouchesNothing)
{
    Raw->Exec(QStringLiteral("INSERT INTO kvPropCategory VALUES ('{KEEP}', 'kept', 0)"));
    const QStringList before = Dump();
    const QString master = Raw->Value(QStringLiteral("SELECT count(*) || '/' || group_concat(name) FROM sqlite_master"));
    for (const QString& header : {QStringLiteral("[sqlite_master,1]"), QStringLiteral("[kv]User,1]"),
                                  QStringLiteral("[\"kvUser\"\";DROP TABLE kvUser\",1]"), QStringLiteral("[kvVersionInfo,1]")}) {
        SCOPED_TRACE(header.toStdString());
        QStringList lines = before;
        lines.insert(3, header);
        lines.insert(4, QStringLiteral("name,type"));
        lines.insert(5, QStringLiteral("evil,table"));
        Restore(lines);
        EXPECT_EQ(Dump(), before);
        EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) || '/' || group_concat(name) FROM sqlite_master")), master);
        EXPECT_EQ(Raw->Value(QStringLiteral("SELECT VersionNr FROM kvVersionInfo")), "2662");
    }
}

// A large restore runs while the caller's progress goes on: the texts name it with their percentages, every
// other connection reads the catalogue as it was until it commits, and a Cancel part way through the writing
// rolls all of it back; the same dump without Cancel is restored whole.
TEST_F(CatalogDumpTest, ARestoreCancelledPartWayLeavesTheCatalogueAsItWasAndOthersReadTheOldContentMeanwhile)
{
    Raw->Exec(QStringLiteral("INSERT INTO kvPropCategory VALUES ('{KEEP}', 'kept', 0)"));
    const QStringList before = Dump();
    QStringList rows;
    // Large enough that the writing lasts several of the progress window's text intervals (250 ms) on a fast machine.
    constexpr int Count = 300000;
    for (int i = 1; i <= Count; ++i) rows << QStringLiteral("{C%1},\"Category %1\",0").arg(i);
    TStringList lines;
    lines.SetList(HandDump({{QStringLiteral("kvPropCategory"), rows}}));

    TCancellingProgress progress;
    QStringList seen;  // what another connection counts at each text
    progress.OnText = [&](const QString&) { seen << Raw->Value(QStringLiteral("SELECT count(*) FROM kvPropCategory")); };
    // Cancel once the writing has begun (the first half of the percentages is the check).
    progress.Decide = [](const QStringList& Texts) {
        return !Texts.isEmpty() && TCancellingProgress::Percent(Texts.last()) >= 55;
    };
    EXPECT_FALSE(Module->RestoreFromStrings(&lines, &progress)) << progress.Texts.join(" | ").toStdString();
    ASSERT_FALSE(progress.Texts.isEmpty());
    EXPECT_EQ(progress.Texts.first(), QStringLiteral("Restoring catalog..."));
    EXPECT_GE(TCancellingProgress::Percent(progress.Texts.last()), 55);
    EXPECT_EQ(seen, QStringList(seen.size(), QStringLiteral("1")));
    EXPECT_EQ(Dump(), before);
    // Nothing of the restore holds the file: the module and the test's connection write again.
    TCatalogItem* item = StoredItem(QStringLiteral("after.jpg"));
    EXPECT_TRUE(Module->ItemGUIDExists(item->GUID()));
    EXPECT_TRUE(Raw->Exec(QStringLiteral("INSERT INTO kvPropCategory VALUES ('{RAW}', 'raw', 0)")));

    TCancellingProgress quiet;
    EXPECT_TRUE(Module->RestoreFromStrings(&lines, &quiet));
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) FROM kvPropCategory")), QString::number(Count));
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT CategoryName FROM kvPropCategory WHERE GUID = '{C%1}'").arg(Count)),
              QStringLiteral("Category %1").arg(Count));
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) FROM kvCatalogItem")), "0");
}

// A write of the main thread while a restore runs (an event its wait handles, as a timer of the window's
// would) waits for the restore's end with the progress going on, instead of standing in SQLite's wait for the
// write lock with the window still; it then lands after the restore: in the restored catalogue, or, once Cancel
// has rolled the restore back, in the catalogue as it was.
TEST_F(CatalogDumpTest, AWriteOfTheMainThreadDuringARestoreWaitsWithTheProgressGoingOnAndLandsAfterIt)
{
    QStringList rows;
    constexpr int Categories = 300000;
    for (int i = 1; i <= Categories; ++i) rows << QStringLiteral("{C%1},\"Category %1\",0").arg(i);
    TStringList lines;
    lines.SetList(HandDump({{QStringLiteral("kvPropCategory"), rows}}));

    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "run to its end");
        Raw->Exec(QStringLiteral("DELETE FROM kvPropCategory; INSERT INTO kvPropCategory VALUES ('{KEEP}', 'kept', 0)"));
        const QString name = cancel ? QStringLiteral("during-cancelled.jpg") : QStringLiteral("during.jpg");
        TCancellingProgress progress;
        int textsWhileWriting = -1;  // -1: the write has not begun
        qint64 writeMs = -1;
        QString stored;
        progress.OnText = [&](const QString& Text) {
            if (textsWhileWriting >= 0) {
                if (writeMs < 0) ++textsWhileWriting;  // the write has not returned yet
                return;
            }
            // Once the restore's thread reports (it holds the write lock then).
            if (TCancellingProgress::Percent(Text) < 0) return;
            textsWhileWriting = 0;
            QElapsedTimer clock;
            clock.start();
            stored = StoredItem(name)->GUID();
            writeMs = clock.elapsed();
        };
        progress.Decide = [&](const QStringList&) { return cancel && writeMs < 0 && textsWhileWriting >= 2; };
        EXPECT_EQ(Module->RestoreFromStrings(&lines, &progress), !cancel) << progress.Texts.join(" | ").toStdString();
        ASSERT_FALSE(stored.isEmpty()) << "no write was made during the restore";
        std::cout << "the write waited " << writeMs << " ms; texts meanwhile: " << textsWhileWriting << std::endl;
        EXPECT_GE(textsWhileWriting, 2) << "the progress stood still while the write waited";
        EXPECT_TRUE(Module->ItemGUIDExists(stored));
        EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE GUID = '%1'").arg(stored)), 1);
        EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvPropCategory")), cancel ? 1 : Categories);
        EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvPropCategory WHERE GUID = '{KEEP}'")), cancel ? 1 : 0);
    }
}

// A write of the main thread outside any transaction (a statement that takes the write lock by itself, on a
// connection whose own busy time-out is short) while a restore runs waits for the restore's end as a write
// transaction does, with the progress going on, and lands after it.
TEST_F(CatalogDumpTest, AWriteOutsideATransactionOfTheMainThreadDuringARestoreWaitsAndLandsAfterIt)
{
    QStringList rows;
    constexpr int Categories = 300000;
    for (int i = 1; i <= Categories; ++i) rows << QStringLiteral("{C%1},\"Category %1\",0").arg(i);
    TStringList lines;
    lines.SetList(HandDump({{QStringLiteral("kvPropCategory"), rows}}));
    Database other;
    other.Open(DefaultCatalogFileName(), 200);
    TCancellingProgress progress;
    int textsWhileWriting = -1;  // -1: the write has not begun
    bool written = false;
    QString error;
    progress.OnText = [&](const QString& Text) {
        if (textsWhileWriting >= 0) {
            if (!written) ++textsWhileWriting;
            return;
        }
        if (TCancellingProgress::Percent(Text) < 0) return;
        textsWhileWriting = 0;
        try {
            other.Direct(QStringLiteral("INSERT INTO kvPropCategory VALUES ('{DURING}', 'during', 0)"))->Execute();
        } catch (const Exception& e) {
            error = e.Message();
        }
        written = true;
    };
    EXPECT_TRUE(Module->RestoreFromStrings(&lines, &progress)) << progress.Texts.join(" | ").toStdString();
    ASSERT_TRUE(written) << "no write was made during the restore";
    EXPECT_EQ(error, QString());
    EXPECT_GE(textsWhileWriting, 2) << "the progress stood still while the write waited";
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvPropCategory WHERE GUID = '{DURING}'")), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvPropCategory")), Categories + 1);
}

// A restore of Dump by a module of another thread, held at its first row (its thread then holds the write lock)
// until Release, which waits for the restore's end; the destructor releases it too.
class THeldRestore {
public:
    explicit THeldRestore(QStringList Dump)
        : FMain(QThread::currentThread())
    {
        FSaved = SetPrepareHook([this](const QString& Text, bool) {
            if (QThread::currentThread() == FMain || !Text.startsWith(QLatin1String("INSERT INTO \"kvPropCategory\"")))
                return;
            std::unique_lock<std::mutex> hold(FLock);
            FWriting = true;
            FChanged.notify_all();
            FChanged.wait_for(hold, std::chrono::seconds(60), [this] { return FTried; });
        });
        FRestorer = std::thread([this, Dump = std::move(Dump)] {
            try {
                TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, false));
                TStringList lines;
                lines.SetList(Dump);
                Restored = module->RestoreFromStrings(&lines);
            } catch (const Exception& e) {
                Failure = e.Message();
            }
        });
    }
    THeldRestore(const THeldRestore&) = delete;
    THeldRestore& operator=(const THeldRestore&) = delete;
    ~THeldRestore()
    {
        Release();
        SetPrepareHook(FSaved);
    }
    // Whether the restore reached its first row within a minute.
    bool WaitUntilWriting()
    {
        std::unique_lock<std::mutex> hold(FLock);
        return FChanged.wait_for(hold, std::chrono::seconds(60), [this] { return FWriting; });
    }
    void Release()
    {
        {
            const std::lock_guard<std::mutex> hold(FLock);
            FTried = true;
            FChanged.notify_all();
        }
        if (FRestorer.joinable()) FRestorer.join();
    }
    bool Restored = false;  // read after Release
    QString Failure;

private:
    const QThread* FMain;
    TPrepareHook FSaved;
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FWriting = false, FTried = false;  // under FLock
    std::thread FRestorer;
};

// While a module of another thread restores the catalogue (no wait of the main thread watches that restore),
// a write of the main thread, in a transaction or outside one, is refused at once with the reason, and the
// restore goes on to its end. The restore's thread is held at its first row until the main thread has tried.
TEST_F(CatalogDumpTest, AWriteOfTheMainThreadWhileAnotherThreadRestoresIsRefusedWithTheReason)
{
    QStringList rows;
    for (int i = 1; i <= 1000; ++i) rows << QStringLiteral("{C%1},\"Category %1\",0").arg(i);
    const QStringList dump = HandDump({{QStringLiteral("kvPropCategory"), rows}});
    THeldRestore restore(dump);
    EXPECT_TRUE(restore.WaitUntilWriting()) << "the restore never wrote";
    {
        Database other;
        other.Open(DefaultCatalogFileName(), 200);
        const QString insert = QStringLiteral("INSERT INTO kvPropCategory VALUES ('{MAIN}', 'main', 0)");
        const std::pair<const char*, std::function<void()>> writes[] = {
            {"a transaction",
             [&] {
                 Transaction transaction(other);
                 other.Direct(insert)->Execute();
                 transaction.Commit();
             }},
            {"outside a transaction", [&] { other.Direct(insert)->Execute(); }},
        };
        for (const auto& [name, write] : writes) {
            SCOPED_TRACE(name);
            try {
                write();
                ADD_FAILURE() << "written";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(), Database::RewritingMessage());
            }
        }
    }
    restore.Release();
    EXPECT_TRUE(restore.Restored) << restore.Failure.toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvPropCategory")), 1000);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvPropCategory WHERE GUID = '{MAIN}'")), 0);
}

// While a module of another thread restores the catalogue (the restore's thread holds the write lock, held at
// its first row), every first statement of the main thread that only reads goes on at once, on connections that
// do not wait for a lock at all (a wait would end in "database is locked" at once): a connection opened then, with
// the write-ahead log at once or later, a read outside a transaction, a read transaction, a connection that only
// reads, a module opening the catalogue. They read the catalogue as it was.
TEST_F(CatalogDumpTest, TheMainThreadsReadsAndOpeningsDuringARestoreOfAnotherThreadTakeNoLock)
{
    Raw->Exec(QStringLiteral("DELETE FROM kvPropCategory; INSERT INTO kvPropCategory VALUES ('{KEEP}', 'kept', 0)"));
    QStringList rows;
    for (int i = 1; i <= 1000; ++i) rows << QStringLiteral("{C%1},\"Category %1\",0").arg(i);
    const QStringList dump = HandDump({{QStringLiteral("kvPropCategory"), rows}});
    THeldRestore restore(dump);
    ASSERT_TRUE(restore.WaitUntilWriting()) << "the restore never wrote";
    const QString file = DefaultCatalogFileName();
    const auto countOn = [](Database& Db, const char* Table) {
        const std::unique_ptr<Statement> count = Db.Direct(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(Table)));
        return count->Step() ? count->Int(0) : -1;
    };
    Database opened, later, reading;
    const std::pair<const char*, std::function<void()>> firsts[] = {
        {"a connection opened", [&] { opened.Open(file, 0); }},
        {"a read outside a transaction", [&] { EXPECT_EQ(countOn(opened, "kvPropCategory"), 1); }},
        {"a read transaction",
         [&] {
             opened.Execute("Transaction.BeginRead");
             EXPECT_EQ(countOn(opened, "kvPropCategory"), 1);
             opened.Execute("Transaction.Commit");
         }},
        {"a connection whose log starts later",
         [&] {
             later.Open(file, 0, false, false, true);
             EXPECT_EQ(countOn(later, "kvPropCategory"), 1);
             later.StartWriteAheadLog();
         }},
        {"a connection that only reads",
         [&] {
             reading.Open(file, 0, false, true);
             EXPECT_EQ(countOn(reading, "kvPropCategory"), 1);
         }},
        {"a module opening the catalogue",
         [&] {
             TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, false));
             EXPECT_TRUE(module->Connected());
         }},
        {"a connection closed", [&] { opened.Close(); }},
    };
    for (const auto& [name, first] : firsts) {
        SCOPED_TRACE(name);
        try {
            first();
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
    }
    restore.Release();
    EXPECT_TRUE(restore.Restored) << restore.Failure.toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvPropCategory")), 1000);
}

}  // namespace
}  // namespace brs::test
