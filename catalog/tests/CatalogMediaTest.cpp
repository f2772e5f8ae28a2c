// Media, folders and direct statements of an open catalogue: the removable media with their alternate names,
// the items of a medium and of a folder, folder renames and deletes matched exactly (names with quotes, pattern
// characters and blanks included), an item by GUID, and the one direct statement of scripts.
#include "CatalogRowsSupport.h"
#include "kvSqlite.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace brs::test {
namespace {

// Stores rows through Module and then reads the tables through Raw, so a test judges what reached
// the database rather than what the module reports of itself. Rows the module is not asked to
// write, such as versions, go in by plain SQL. The helpers return sorted lists, which lets a test
// state the whole content of a table and so notice a row that changed when it should not have.
class CatalogMediaTest : public CatalogRowsTest {
protected:
    // An item of a file that is not there, on a fixed disk or on a removable medium that is not present.
    TCatalogItem* Stored(const QString& FileName, const char* Medium = nullptr, int32_t Serial = 0)
    {
        TCatalogItem* item = NewItem(FileName);
        // Without a Medium the item keeps the medium fields NewItem gave it, and Serial is not
        // used.
        if (Medium) {
            item->MediumType = mtSwapable;
            item->MediumName = QString::fromUtf8(Medium);
            item->MediumSerial = Serial;
        }
        Module->StoreItemToDataBase(item, 0);
        // Callers need the item for its GUID, which ties version, link and XMP rows to it.
        return item;
    }
    // A version row of the main item for a file on the fixed disk.
    void Version(const TCatalogItem* Main, const QString& FileName)
    {
        // The path stands inside an SQL literal, so its quotes are doubled, on a copy because
        // replace changes the string in place. The three values go into one arg call, which fills
        // the places in a single pass: a percent sign with a digit in a path is not taken for
        // another place.
        Raw->Exec(QStringLiteral("INSERT INTO kvImageVersion (GUID, MainImageGUID, FileName, MediumType, MediumName, "
                                 "MediumSerial) VALUES ('%1', '%2', '%3', '0', '', 0)")
                      .arg(TOMService::NewGUID(), Main->GUID(), QString(FileName).replace(QLatin1Char('\''), QLatin1String("''"))));
    }
    // The expected lists rely on binary order, capitals before small letters: /AB, then /B, then
    // /a.
    QStringList ItemFiles() { return Raw->Rows(QStringLiteral("SELECT FileName FROM kvCatalogItem ORDER BY FileName")); }
    QStringList VersionFiles() { return Raw->Rows(QStringLiteral("SELECT FileName FROM kvImageVersion ORDER BY FileName")); }
    static QStringList Files(const TCatalogItems* Items)
    {
        QStringList files;
        for (int i = 0; i < Items->Count(); ++i) files << Items->Items(i)->FileName;
        // Sorted here so that a test does not depend on the order in which the module fills the
        // list.
        files.sort();
        return files;
    }
    TCatalogMedium* NewMedium(const char* Name, int32_t Serial, const char* Alternate = "")
    {
        auto* medium = NewObject<TCatalogMedium>(nullptr);
        // The fixture owns the medium from here on, so a test can pass the returned pointer
        // straight into a call and need not free it.
        FMedia.emplace_back(medium);
        medium->MediumType = mtSwapable;
        medium->MediumName = QString::fromUtf8(Name);
        medium->MediumSerial = Serial;
        medium->AlternateName = QString::fromUtf8(Alternate);
        return medium;
    }

private:
    std::vector<TOwnedPtr<TCatalogMedium>> FMedia;
};

// ---- Media ---------------------------------------------------------------------------------------------------

TEST_F(CatalogMediaTest, TheMediaListHoldsTheRemovableMediaByNameWithTheirAlternateNames)
{
    // Two items with the same medium name and serial must give one medium, and the fixed disk
    // none: four items, two media.
    Stored(QStringLiteral("/media/disc/a.jpg"), "DISC", 7);
    Stored(QStringLiteral("/media/disc/b.jpg"), "DISC", 7);
    Stored(QStringLiteral("/media/alpha/c.jpg"), "ALPHA", 3);
    Stored(QStringLiteral("/home/fixed.jpg"));
    TOwnedPtr<TCatalogMediums> media(NewObject<TCatalogMediums>());
    ASSERT_TRUE(Module->EnumAllMedia(media.get()));
    ASSERT_EQ(media->Count(), 2);
    // ALPHA was stored after DISC, so its first place comes from sorting by name and not from the
    // order of storing.
    EXPECT_EQ(media->Items(0)->MediumName, QStringLiteral("ALPHA"));
    EXPECT_EQ(media->Items(0)->MediumSerial, 3);
    EXPECT_EQ(media->Items(0)->MediumType, mtSwapable);
    EXPECT_EQ(media->Items(1)->MediumName, QStringLiteral("DISC"));
    // A medium without a row has no alternate name until UpdateMedium makes its row.
    EXPECT_EQ(media->Items(1)->AlternateName, QString());
    EXPECT_EQ(Module->AlternateNameForMedium(mtSwapable, QStringLiteral("DISC"), 7), QString());
    // UpdateMedium answers false both when it makes the row and when it changes it, so the result
    // says nothing about success here. The effect is read back with AlternateNameForMedium.
    EXPECT_FALSE(Module->UpdateMedium(NewMedium("DISC", 7, "Holiday disc")));
    EXPECT_EQ(Module->AlternateNameForMedium(mtSwapable, QStringLiteral("DISC"), 7), QStringLiteral("Holiday disc"));
    EXPECT_FALSE(Module->UpdateMedium(NewMedium("DISC", 7, "Summer disc")));
    EXPECT_EQ(Module->AlternateNameForMedium(mtSwapable, QStringLiteral("DISC"), 7), QStringLiteral("Summer disc"));
    // The second update found the row by type, name and serial and changed it. A count of 2 would
    // mean that it had added another.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvMediumInfo")), 1);
    // Another serial is another medium.
    EXPECT_EQ(Module->AlternateNameForMedium(mtSwapable, QStringLiteral("DISC"), 8), QString());
    // The first list was filled before the alternate name existed, so a new one is needed to see
    // it.
    TOwnedPtr<TCatalogMediums> again(NewObject<TCatalogMediums>());
    Module->EnumAllMedia(again.get());
    EXPECT_EQ(again->Items(1)->AlternateName, QStringLiteral("Summer disc"));
    EXPECT_FALSE(Module->EnumAllMedia(nullptr));

    TCatalogItems* items = NewItems();
    // The answer is false although the list is filled. The list itself is what counts, and it must
    // leave out the ALPHA item and the one on the fixed disk.
    EXPECT_FALSE(Module->EnumMediumItems(NewMedium("DISC", 7), items));
    EXPECT_EQ(Files(items), (QStringList{"/media/disc/a.jpg", "/media/disc/b.jpg"}));
}

TEST_F(CatalogMediaTest, ACatalogueWithOnlyFixedDisksHasNoMedia)
{
    Stored(QStringLiteral("/home/one.jpg"));
    TOwnedPtr<TCatalogMediums> media(NewObject<TCatalogMediums>());
    // False here means that there was no medium to list. The same call answers true in the test
    // above, where it found two.
    EXPECT_FALSE(Module->EnumAllMedia(media.get()));
    EXPECT_EQ(media->Count(), 0);
}

// ---- Folders -------------------------------------------------------------------------------------------------

TEST_F(CatalogMediaTest, RenamingAFolderMovesItsItemsAndVersionsAndNothingElse)
{
    // The paths are near misses of /A: /AB shares its first letters and /a differs only in case.
    // The versions are crossed: the one lying in /A belongs to an item in /AB, and the other way
    // round, so a version must move by its own path and not by that of its main item.
    TCatalogItem* x = Stored(QStringLiteral("/A/x.jpg"));
    Stored(QStringLiteral("/A/sub/y.jpg"));
    TCatalogItem* z = Stored(QStringLiteral("/AB/z.jpg"));
    Stored(QStringLiteral("/a/w.jpg"));
    Version(z, QStringLiteral("/A/v.jpg"));
    Version(x, QStringLiteral("/AB/u.jpg"));
    int count = -1;
    Module->UpdateFileFolder(QStringLiteral("/A"), QStringLiteral("/B"), count);
    // Only items are counted: x.jpg and sub/y.jpg make 2, while the version /A/v.jpg moves as well
    // without being added.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ItemFiles(), (QStringList{"/AB/z.jpg", "/B/sub/y.jpg", "/B/x.jpg", "/a/w.jpg"}));
    EXPECT_EQ(VersionFiles(), (QStringList{"/AB/u.jpg", "/B/v.jpg"}));
    // A change of case only is a rename of its own.
    Module->UpdateFileFolder(QStringLiteral("/AB/"), QStringLiteral("/ab"), count);
    // The slash at the end of /AB/ makes no difference. One item moved, and its folder's version
    // again went along uncounted.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ItemFiles(), (QStringList{"/B/sub/y.jpg", "/B/x.jpg", "/a/w.jpg", "/ab/z.jpg"}));
    EXPECT_EQ(VersionFiles(), (QStringList{"/B/v.jpg", "/ab/u.jpg"}));
    // Into a folder below itself: the moved rows never meet each other.
    Stored(QStringLiteral("/B/B/x.jpg"));
    // /B/x.jpg becomes /B/B/x.jpg, a name that another row holds until it has itself become
    // /B/B/B/x.jpg. Rows renamed one by one could run into that name, which would be refused as
    // taken.
    Module->UpdateFileFolder(QStringLiteral("/B"), QStringLiteral("/B/B"), count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ItemFiles(), (QStringList{"/B/B/B/x.jpg", "/B/B/sub/y.jpg", "/B/B/x.jpg", "/a/w.jpg", "/ab/z.jpg"}));
}

TEST_F(CatalogMediaTest, ARenameThatChangesNothingOrMeetsATakenNameLeavesEveryRow)
{
    Stored(QStringLiteral("/C/p.jpg"));
    Stored(QStringLiteral("/C/q.jpg"));
    Stored(QStringLiteral("/D/p.jpg"));
    const QStringList before = ItemFiles();
    // The pairs are the same folder, the same folder but for a slash at the end, and names of one
    // character or none as source or as target. None of them may touch a row or raise an error.
    const struct {
        const char* From;
        const char* To;
    } nothing[] = {{"/C", "/C"}, {"/C", "/C/"}, {"/", "/E"}, {"/C", "E"}, {"", "/E"}};
    for (const auto& c : nothing) {
        // Starting from -1 shows that the call sets the count itself, even when it does nothing.
        int count = -1;
        Module->UpdateFileFolder(QString::fromUtf8(c.From), QString::fromUtf8(c.To), count);
        EXPECT_EQ(count, 0) << c.From << " " << c.To;
        EXPECT_EQ(ItemFiles(), before);
    }
    int count = -1;
    try {
        // Only p.jpg meets a taken name, /D/p.jpg. q.jpg could move freely, so finding it still in
        // /C shows that the rename is done for the whole folder or not at all.
        Module->UpdateFileFolder(QStringLiteral("/C"), QStringLiteral("/D"), count);
        ADD_FAILURE() << "no error";
    } catch (const ECatalogError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("catalogued already"))) << e.Message().toStdString();
    }
    // The count is set to 0 even though the call ends in an exception.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ItemFiles(), before);
}

TEST_F(CatalogMediaTest, FoldersWithQuotesPatternCharactersAndBlanksAreMatchedLiterally)
{
    const QStringList special{"/it's", "/50%", "/a_b", "/with blank", "/back\\slash"};
    // Each decoy would be caught by a looser match: /50x and /500 if the percent sign were a
    // pattern, /axb if the underscore were, /with blank2 if the folder were compared without its
    // closing slash.
    const QStringList decoys{"/its", "/50x", "/500", "/axb", "/withblank", "/with blank2", "/backxslash"};
    for (const QString& folder : special + decoys) {
        Stored(folder + QStringLiteral("/one.jpg"));
        Stored(folder + QStringLiteral("/sub/two.jpg"));
    }
    for (const QString& folder : special) {
        SCOPED_TRACE(folder.toStdString());
        TCatalogItems* listed = NewItems();
        Module->EnumPhotosForFolder(folder, listed);
        // Items of subfolders belong to the folder, so both files are listed.
        EXPECT_EQ(Files(listed), (QStringList{folder + "/one.jpg", folder + "/sub/two.jpg"}));

        const QStringList before = ItemFiles();
        int count = 0;
        Module->UpdateFileFolder(folder, folder + QStringLiteral(" new"), count);
        EXPECT_EQ(count, 2);
        QStringList expected = before;
        // The expected list is made with the folder name escaped and anchored, so that it is
        // literal here too. The replacement text is not escaped: a backslash followed by a digit
        // in it would be read as a back reference, which matters when a folder is added to the
        // list.
        expected.replaceInStrings(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(folder + "/")),
                                  folder + QStringLiteral(" new/"));
        // For these plain ASCII names QStringList sorts as the query behind ItemFiles does, so the
        // two lists can be compared directly.
        expected.sort();
        EXPECT_EQ(ItemFiles(), expected);

        // Deleting the renamed folder tests the match again with a blank in the name, and clears
        // the rows before the next folder has its turn.
        Module->DeleteFolder(folder + QStringLiteral(" new"));
        expected.removeAll(folder + QStringLiteral(" new/one.jpg"));
        expected.removeAll(folder + QStringLiteral(" new/sub/two.jpg"));
        EXPECT_EQ(ItemFiles(), expected);
    }
    // Twelve folders with two items each gave 24 rows. The five special ones took 10 with them,
    // which leaves the 14 of the seven decoys.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem")), 2 * decoys.size());
}

TEST_F(CatalogMediaTest, DeletingAFolderTakesItsItemsWithTheirLinksAndVersionsAndTheVersionsLyingInIt)
{
    // Three versions cover the ways one can be tied to /F: its main item lies there, it lies there
    // itself, or neither. Only the last, /G/kept.jpg, may stay.
    TCatalogItem* inside = Stored(QStringLiteral("/F/in.jpg"));
    TCatalogItem* outside = Stored(QStringLiteral("/G/out.jpg"));
    Version(inside, QStringLiteral("/H/version-of-inside.jpg"));
    Version(outside, QStringLiteral("/F/version-of-outside.jpg"));
    Version(outside, QStringLiteral("/G/kept.jpg"));
    TCatalogItemProp* label = Label(QStringLiteral("{LABEL}"), catalog_guids::Keywords, QStringLiteral("Label"));
    Module->AddPropToItem(inside, label);
    Module->AddPropToItem(outside, label);
    Raw->Exec(QStringLiteral("INSERT INTO kvImageXMP (GUID, ImageGUID, XMP_Property, XMP_Value) VALUES ('{X}', '%1', "
                             "'dc:title', 't')")
                  .arg(inside->GUID()));
    Module->DeleteFolder(QStringLiteral("/F"));
    EXPECT_EQ(ItemFiles(), QStringList{"/G/out.jpg"});
    EXPECT_EQ(VersionFiles(), QStringList{"/G/kept.jpg"});
    // Both items carried the same label. The link of the deleted item goes, that of the other
    // stays.
    EXPECT_EQ(Links(outside), QStringList{"{LABEL}"});
    EXPECT_EQ(OrphanLinks(), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvImageXMP")), 0);
    // Names of one character or none delete nothing.
    for (const char* folder : {"/", "", "G"}) Module->DeleteFolder(QString::fromUtf8(folder));
    // Taken as a prefix, "/" would match every path, and "G" is the remaining folder without its
    // slash.
    EXPECT_EQ(ItemFiles(), QStringList{"/G/out.jpg"});
}

// ---- One item, and the direct statement ----------------------------------------------------------------------

TEST_F(CatalogMediaTest, AnItemIsFoundByItsGUID)
{
    TCatalogItem* stored = Stored(QStringLiteral("/photos/found.jpg"));
    // The name is changed in the table only, so finding it in the item below proves that the
    // fields are read from the database.
    Raw->Exec(QStringLiteral("UPDATE kvCatalogItem SET ImageName = 'Found' WHERE GUID = '%1'").arg(stored->GUID()));
    TCatalogItem* item = NewItem(QString());
    ASSERT_TRUE(Module->FindItemByGUID(stored->GUID(), item));
    EXPECT_EQ(item->GUID(), stored->GUID());
    EXPECT_EQ(item->FileName, QStringLiteral("/photos/found.jpg"));
    EXPECT_EQ(item->ImageName, QStringLiteral("Found"));
    EXPECT_FALSE(Module->FindItemByGUID(QStringLiteral("{NONE}"), item));
}

TEST_F(CatalogMediaTest, TheDirectStatementRunsOneStatementWithForeignKeysOn)
{
    TCatalogItem* item = Stored(QStringLiteral("/photos/direct.jpg"));
    Label(QStringLiteral("{KEEP}"), catalog_guids::Keywords, QStringLiteral("Keep"));
    Module->DBExecuteSQL(QStringLiteral("UPDATE kvCatalogItem SET Rating = 4 WHERE GUID = '%1'").arg(item->GUID()));
    EXPECT_EQ(Count(QStringLiteral("SELECT Rating FROM kvCatalogItem")), 4);
    // A trailing semicolon or comment is no second statement.
    Module->DBExecuteSQL(QStringLiteral("UPDATE kvCatalogItem SET Rating = 5; -- five"));
    EXPECT_EQ(Count(QStringLiteral("SELECT Rating FROM kvCatalogItem")), 5);
    // Whole rows are kept for comparison, so a changed label would show as well as a deleted one.
    const QStringList labels = Raw->Rows(QStringLiteral("SELECT * FROM kvProp ORDER BY GUID"));
    // The unwanted statement stands second, first, and behind an empty one; the last text has a
    // second part that is not even SQL. Where the delete comes first, the table must still be
    // whole after the error.
    for (const char* text : {"select 1; delete from kvProp", "delete from kvProp; select 1", "select 1;;delete from kvProp",
                             "select 1; nonsense"})
        EXPECT_THROW(Module->DBExecuteSQL(QString::fromUtf8(text)), ECatalogError) << text;
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT * FROM kvProp ORDER BY GUID")), labels);
    // A row that points at no item is refused.
    EXPECT_THROW(Module->DBExecuteSQL(QStringLiteral("INSERT INTO kvImageIPTC (GUID, ImageGUID) VALUES ('{I}', '{NONE}')")),
                 ECatalogError);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvImageIPTC")), 0);
}

TEST_F(CatalogMediaTest, TheDirectStatementCannotBeginOrEndATransaction)
{
    TCatalogItem* item = Stored(QStringLiteral("/photos/direct.jpg"));
    for (const char* text : {"BEGIN", "begin immediate", "BEGIN EXCLUSIVE TRANSACTION", "SAVEPOINT mine", "COMMIT",
                             "END", "ROLLBACK", "RELEASE mine"}) {
        SCOPED_TRACE(text);
        try {
            Module->DBExecuteSQL(QString::fromUtf8(text));
            ADD_FAILURE() << "ran";
        } catch (const ECatalogError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("transaction"))) << e.Message().toStdString();
        }
        // SQLite reports nonzero while no transaction is open. BEGIN and SAVEPOINT would each open
        // one, and later writes would then stay unseen by other connections.
        EXPECT_NE(sqlite3_get_autocommit(Module->Db().Handle()), 0);
    }
    // The module's own writes go on committing: another connection sees them at once.
    Module->DBExecuteSQL(QStringLiteral("UPDATE kvCatalogItem SET Rating = 2 WHERE GUID = '%1'").arg(item->GUID()));
    EXPECT_EQ(Count(QStringLiteral("SELECT Rating FROM kvCatalogItem")), 2);
    // The object does not know of the rating 2 written by the direct statement; storing it writes
    // its own value over that.
    item->Rating = 3;
    Module->StoreItemToDataBase(item, 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT Rating FROM kvCatalogItem")), 3);
    // Inside a batch a direct COMMIT cannot end the batch's transaction either.
    {
        TCatalogBatch batch(*Module);
        EXPECT_THROW(Module->DBExecuteSQL(QStringLiteral("COMMIT")), ECatalogError);
        Module->DBExecuteSQL(QStringLiteral("UPDATE kvCatalogItem SET Rating = 5"));
    }
    // The batch ended without being confirmed, so its 5 was undone and the 3 from before remains.
    // Had COMMIT gone through, the update after it would have been kept and this would read 5.
    EXPECT_EQ(Count(QStringLiteral("SELECT Rating FROM kvCatalogItem")), 3);
}

// What the module's own connection answers for a setting, read on that connection.
QString ConnectionSetting(TKVDM& Module, const char* Pragma)
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = QByteArray("PRAGMA ") + Pragma;
    if (sqlite3_prepare_v2(Module.Db().Handle(), text.constData(), -1, &statement, nullptr) != SQLITE_OK) return "?";
    QString value;
    if (sqlite3_step(statement) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))).toLower();
    // The column text belongs to the statement and is gone after this call, so it has been copied
    // into value before.
    sqlite3_finalize(statement);
    return value;
}

TEST_F(CatalogMediaTest, TheDirectStatementCannotChangeTheConnectionsSettingsOrAttachFiles)
{
    TCatalogItem* item = Stored(QStringLiteral("/photos/direct.jpg"));
    const char* const settings[] = {"foreign_keys", "query_only", "journal_mode", "locking_mode", "writable_schema",
                                    "synchronous", "recursive_triggers", "defer_foreign_keys", "ignore_check_constraints",
                                    "busy_timeout", "cache_size", "temp_store", "case_sensitive_like", "user_version"};
    std::map<std::string, QString> before;
    for (const char* setting : settings) before[setting] = ConnectionSetting(*Module, setting);
    // These two must hold at the start, or the attempts below to switch them off would prove
    // nothing.
    ASSERT_EQ(before["foreign_keys"], QStringLiteral("1"));
    ASSERT_EQ(before["journal_mode"], QStringLiteral("wal"));
    const QString attached = Scratch.path() + QStringLiteral("/other.db");
    const std::string attach = "ATTACH DATABASE '" + attached.toStdString() + "' AS other";
    // The same request is written in many ways: other case, tabs and line breaks, a schema name or
    // a comment in front, a value in parentheses, a harmless query before it. Parentheses alone do
    // not mark a change, since table_info(kvProp) further down uses them and has to run.
    for (const std::string& text : std::vector<std::string>{
             "PRAGMA foreign_keys=OFF", "pragma FOREIGN_KEYS = 0", "PRAGMA query_only=1", "  PRAGMA\tquery_only\n=\nON ;",
             "PRAGMA journal_mode=DELETE", "PRAGMA main.journal_mode = MEMORY", "PRAGMA locking_mode=EXCLUSIVE",
             "PRAGMA writable_schema=ON", "/* set */ PRAGMA writable_schema = 1 -- on", "PRAGMA synchronous = OFF",
             "PRAGMA recursive_triggers(1)", "PRAGMA defer_foreign_keys = true", "PRAGMA ignore_check_constraints=1",
             "PRAGMA busy_timeout = 1", "PRAGMA cache_size = 10", "PRAGMA temp_store = MEMORY",
             "PRAGMA case_sensitive_like = 1", "PRAGMA user_version = 7", "PRAGMA foreign_keys; PRAGMA foreign_keys=OFF",
             attach, "DETACH DATABASE other"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Module->DBExecuteSQL(QString::fromStdString(text)), ECatalogError);
        // All settings are compared after every text, so a change to a different one than the text
        // names is noticed too.
        for (const char* setting : settings) EXPECT_EQ(ConnectionSetting(*Module, setting), before[setting]) << setting;
    }
    // ATTACH creates a database file that is missing, so its absence shows that the statement was
    // never run.
    EXPECT_FALSE(QFileInfo::exists(attached));
    try {
        Module->DBExecuteSQL(QStringLiteral("PRAGMA Query_Only = 1"));
        ADD_FAILURE() << "ran";
    } catch (const ECatalogError& e) {
        // The message gives the setting in small letters, although it was written as Query_Only.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("query_only"))) << e.Message().toStdString();
    }
    // Queries of a setting and of the schema still run.
    for (const char* text : {"PRAGMA foreign_keys", "pragma journal_mode", "PRAGMA table_info(kvProp)",
                             "PRAGMA index_list('kvCatalogItem')", "PRAGMA integrity_check", "PRAGMA quick_check(5)",
                             "PRAGMA foreign_key_check"})
        EXPECT_NO_THROW(Module->DBExecuteSQL(QString::fromUtf8(text))) << text;
    // The module's own writes go on as before.
    item->Rating = 3;
    // This write would fail if query_only had been switched on.
    Module->StoreItemToDataBase(item, 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT Rating FROM kvCatalogItem")), 3);
    // Foreign keys are tried out as well as read: a row for an item that does not exist must still
    // be refused.
    EXPECT_THROW(Module->DBExecuteSQL(QStringLiteral("INSERT INTO kvImageIPTC (GUID, ImageGUID) VALUES ('{I}', '{NONE}')")),
                 ECatalogError);
}

}  // namespace
}  // namespace brs::test
