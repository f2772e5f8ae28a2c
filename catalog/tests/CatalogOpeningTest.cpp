// Opening the catalogue: the files a first module meets, the modules after it, the settings every
// connection carries, commits that outlive a killed process, and the audit of every prepared statement.
#include "CatalogDatabaseSupport.h"

#include "kvSqlite.h"
#include "kvStatements.h"
#include "testing/NoPermissionOverride.h"

#include "testing/KillChild.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <functional>
#include <optional>
#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace brs::test {
namespace {

// Every statement text the catalogue prepares must come from the table of named statements; only the
// audited direct statement may bring its own.
class StatementAudit : public ::testing::Environment {
public:
    // Installed for the whole run, so tests that say nothing about statements are audited as well;
    // a test that sets its own hook must put this one back.
    void SetUp() override { SetPrepareHook(Audit); }
    void TearDown() override { SetPrepareHook({}); }
    static void Audit(const QString& Text, bool Direct)
    {
        // The failure is added without leaving the function, so the statement is still prepared
        // and the running test goes on to its own checks.
        if (!Direct && !IsNamedStatementText(Text))
            ADD_FAILURE() << "a statement text outside the table was prepared: " << Text.toStdString();
    }
};
// GoogleTest takes ownership of the environment and deletes it. The variable exists so that the
// registration runs during static initialisation, before the tests start; nothing reads it.
[[maybe_unused]] const ::testing::Environment* const TheAudit = ::testing::AddGlobalTestEnvironment(new StatementAudit);

using CatalogOpeningTest = CatalogDbTest;

QString Permissions(const QString& Path)
{
    // Keeps the nine owner, group and other bits and drops the user bits Qt also reports, which
    // depend on who runs the test. A file its owner alone may read and write gives "6000" in
    // hexadecimal, a folder with the execute right added "7000".
    return QString::number(int(QFile::permissions(Path) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)),
                           16);
}

TEST_F(CatalogOpeningTest, AFirstModuleOpensOrMakesACatalogueOrSaysOnceWhyNot)
{
    const QString unixOwnerRW = QString::number(int(QFile::ReadOwner | QFile::WriteOwner), 16);
    const QString unixOwnerRWX = QString::number(int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner), 16);
    enum TOutcome { Opens, Refused };
    // Each case prepares the disk through Setup and names the outcome. Version matters to the
    // opened cases alone and defaults to the current schema version.
    const struct {
        const char* Name;
        std::function<void(const QString& Template, const QString& File)> Setup;
        TOutcome Outcome;
        int Version = CatalogSchemaVersion;
    } cases[] = {
        {"no file, no template", [](const QString&, const QString&) {}, Opens},
        {"a template",
         [](const QString& templateFile, const QString&) {
             MakeCatalogue(templateFile);
             RawDb(templateFile).Exec(QStringLiteral("INSERT INTO kvPropCategory (GUID) VALUES ('{template}')"));
         },
         Opens},
        {"a catalogue", [](const QString&, const QString& file) { MakeCatalogue(file); }, Opens},
        {"an empty version table",
         [](const QString&, const QString& file) {
             MakeCatalogue(file);
             // The user rows go together with the version row, so the administrator row checked
             // below has to come from the opening itself.
             RawDb(file).Exec(QStringLiteral("DELETE FROM kvVersionInfo; DELETE FROM kvUser"));
         },
         Opens, EmptyVersionTable},
        {"zero bytes", [](const QString&, const QString& file) { Put(file, {}); }, Opens},
        {"garbage",
         [](const QString&, const QString& file) {
             QByteArray bytes;
             // A fixed arithmetic sequence gives the same bytes in each run: 13, then (7919 + 13)
             // % 251 = 151, and so on. They do not begin with SQLite's file header.
             for (int i = 0; i < 8192; ++i) bytes.append(char((i * 7919 + 13) % 251));
             Put(file, bytes);
         },
         Refused},
        {"a truncated catalogue",
         [](const QString&, const QString& file) {
             MakeCatalogue(file);
             QFile f(file);
             // A fatal assertion in here leaves the lambda only; the case goes on and its later
             // checks run.
             ASSERT_TRUE(f.resize(f.size() / 2));
         },
         Refused},
        {"an unrelated SQLite file",
         [](const QString&, const QString& file) {
             QDir().mkpath(QFileInfo(file).absolutePath());
             // This is a sound database that SQLite opens without complaint, so the refusal has to
             // come from its lacking the catalogue's tables.
             RawDb(file, true).Exec(QStringLiteral("CREATE TABLE Notes (Line TEXT); INSERT INTO Notes VALUES ('mine')"));
         },
         Refused},
        {"an older catalogue",
         [](const QString&, const QString& file) {
             MakeCatalogue(file);
             RawDb(file).Exec(QStringLiteral("UPDATE kvVersionInfo SET VersionNr = 2500"));
         },
         Refused},
        {"a file in the place of the folder",
         [](const QString&, const QString& file) { Put(QFileInfo(file).absolutePath(), "mine"); }, Refused},
        {"a read-only folder",
         [](const QString&, const QString& file) {
             const QString folder = QFileInfo(file).absolutePath();
             QDir().mkpath(folder);
             // Without the write right the folder can be entered and listed, but no catalogue file
             // can be created in it.
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
         },
         Refused},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The index grows here and is reused on the next line, so the first case lives under case1
        // with both its catalogue and its template. Separate folders keep one case's files from
        // reaching the next.
        CatalogDir = Scratch.path() + QStringLiteral("/case%1/catalog").arg(++index);
        TemplatePath = Scratch.path() + QStringLiteral("/case%1/installed/Tamsor.qvocat.empty").arg(index);
        SetCatalogTemplateFileName(TemplatePath);
        const QString file = DefaultCatalogFileName();
        c.Setup(TemplatePath, file);
        // The state is recorded after Setup and before the first opening; the checks below need it
        // to tell what the opening made from what was there already.
        const bool existed = QFileInfo::exists(file);
        const bool folderExisted = QFileInfo::exists(CatalogDir);
        const QByteArray before = Content(file);
        const QByteArray templateBefore = Content(TemplateFile());
        Dialogs.Requests.clear();

        // Even as root, the opening meets the read-only folder as any user does.
        std::optional<TNoPermissionOverride> asUser;
        // The override covers just the two openings. It is dropped before the checks, which read
        // files with the test's ordinary rights.
        if (std::string(c.Name) == "a read-only folder") asUser.emplace();
        TOwnedPtr<TKVDM> first = Module();
        // The second module opens while the first is alive, so both the shared result and the
        // number of messages can be checked.
        TOwnedPtr<TKVDM> second = Module();
        asUser.reset();
        EXPECT_EQ(Content(TemplateFile()), templateBefore);
        if (c.Outcome == Opens) {
            EXPECT_TRUE(first->Connected());
            EXPECT_TRUE(second->Connected());
            EXPECT_TRUE(Dialogs.Requests.empty());
            EXPECT_EQ(first->CatalogFileName(), file);
            EXPECT_EQ(first->DBVersion(), c.Version);
            // Both modules are released before the file is read through a separate connection, so
            // the checks see what is stored on disk and not a module's own state.
            first.reset();
            second.reset();
            RawDb db(file);
            EXPECT_EQ(db.Rows(QStringLiteral("SELECT GUID, kvUserName, kvPassword, FullUserName, DefaultShare, CatalogOwner "
                                             "FROM kvUser")),
                      QStringList{QStringLiteral("{A3B7F2D5-1E94-4C6A-B7D3-95E0C8A41F27}|Admin|<null>|Tamsor Administrator||1000")});
            EXPECT_EQ(db.Value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
            // Permissions are checked only where the opening made the file; one that Setup wrote
            // keeps whatever rights it was given. The folder is treated the same way below.
            if (!existed) {
                EXPECT_EQ(Permissions(file), unixOwnerRW);
            }
            if (!folderExisted) {
                EXPECT_EQ(Permissions(CatalogDir), unixOwnerRWX);
            }
            if (!templateBefore.startsWith("<missing>")) {
                // Setup puts the '{template}' row into the template alone, so finding it once in
                // the catalogue shows that the content was taken from there.
                EXPECT_EQ(db.Value(QStringLiteral("SELECT count(*) FROM kvPropCategory WHERE GUID = '{template}'")),
                          QStringLiteral("1"));
            }
            // The current user is the first user row, with every right.
            ASSERT_NE(CurrentUser(), nullptr);
            // Both modules are gone by now, so the current user must outlive the modules that were
            // open when it was set.
            EXPECT_EQ(CurrentUser()->GUID(), AdministratorGUID);
            EXPECT_TRUE(CurrentUser()->Authorization()->Catalog()->Owner());
        } else {
            EXPECT_FALSE(first->Connected());
            EXPECT_FALSE(second->Connected());
            EXPECT_TRUE(first->CatalogFileName().isEmpty());
            // Two modules were refused but one message was requested: the second failure stays
            // silent.
            ASSERT_EQ(Dialogs.Requests.size(), 1u);
            EXPECT_TRUE(Dialogs.Requests[0].Message.startsWith(
                QStringLiteral("Unable to connect to the database.\n\nThe database reports:\n")))
                << Dialogs.Requests[0].Message.toStdString();
            // The fixed opening of the message is 58 characters long, so a size above 60 means
            // that at least three characters of an actual reason follow it.
            EXPECT_GT(Dialogs.Requests[0].Message.size(), 60);
            EXPECT_EQ(Dialogs.Requests[0].DlgType, mtInformation);
            first.reset();
            second.reset();
            // Compared after both modules have closed, because closing a connection can write too.
            // Where there was no file, both reads give the same missing marker, and the next line
            // checks that none was left behind.
            EXPECT_EQ(Content(file), before);
            EXPECT_EQ(QFileInfo::exists(file), existed);
        }
        // Gives the folder back the write right that the read-only case took away. It runs after
        // each case, whether or not the rights were changed.
        QFile::setPermissions(CatalogDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST_F(CatalogOpeningTest, ADamagedCatalogueOpensOrIsRefusedUntouched)
{
    const QString good = Scratch.path() + QStringLiteral("/good/tamsor.qvocat");
    MakeCatalogue(good);
    const QByteArray bytes = Content(good);
    const int pageSize = 4096;
    // The highest fixed place is 15 * 4096 + 2000 = 63440, so a file of more than 20 pages, 81920
    // bytes, holds all of them well before its end.
    ASSERT_GT(bytes.size(), 20 * pageSize);
    // Where the damage goes: the first page's b-tree header and schema, pages of the tables, the last page.
    const int places[] = {100, 140, 1000, 3000, pageSize + 8, 2 * pageSize, 5 * pageSize + 100, 10 * pageSize,
                          15 * pageSize + 2000, int(bytes.size()) - pageSize, int(bytes.size()) - 64};
    int refused = 0;
    for (int n = 0; n < int(std::size(places)); ++n) {
        SCOPED_TRACE(places[n]);
        QByteArray damaged = bytes;
        // Overwrites up to 64 bytes. Setting the bits of 0x81 makes each byte at least 129, so
        // none is zero or plain ASCII: with n = 0 the first two are 0x81 and 0xA5. The size test
        // stops at the end of the file, and the good copy stays intact because the write detaches
        // the damaged one.
        for (int i = 0; i < 64 && places[n] + i < damaged.size(); ++i) damaged[places[n] + i] = char((i * 37 + n) | 0x81);
        CatalogDir = Scratch.path() + QStringLiteral("/damaged%1").arg(n);
        const QString file = Put(DefaultCatalogFileName(), damaged);
        Dialogs.Requests.clear();
        TOwnedPtr<TKVDM> module = Module();
        // Either outcome is allowed, since damage may hit a part the opening does not read. An
        // opened catalogue must come without a message, a refused one with exactly one and with
        // its bytes unchanged.
        if (module->Connected()) {
            EXPECT_TRUE(Dialogs.Requests.empty());
            continue;
        }
        ++refused;
        EXPECT_EQ(Dialogs.Requests.size(), 1u);
        module.reset();
        // Compared inside EXPECT_TRUE, so a mismatch does not print two whole database files.
        EXPECT_TRUE(Content(file) == damaged);
    }
    // Without at least one refusal the check for unchanged bytes would never have run and the test
    // would prove nothing about it.
    EXPECT_GT(refused, 0);
}

// A file the opening refuses keeps its bytes and those of its write-ahead log: what the log holds is not
// copied into the file when the refused connection closes.
TEST_F(CatalogOpeningTest, ARefusedFileKeepsItsWriteAheadLogApart)
{
    const QString file = DefaultCatalogFileName();
    const QString log = file + QStringLiteral("-wal");
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        RawDb db(file, true);
        ASSERT_TRUE(db.Exec(QStringLiteral("PRAGMA journal_mode = WAL")));
        ASSERT_TRUE(db.Exec(QStringLiteral("CREATE TABLE Notes (Line TEXT); INSERT INTO Notes VALUES ('mine')")));
        int kept = -1;
        // SQLite normally copies the log into the file and deletes it when the last connection
        // closes. This switch turns that off for the connection, and the value written to kept
        // confirms it, so the log survives the end of the block.
        ASSERT_EQ(sqlite3_db_config(db.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &kept), SQLITE_OK);
        ASSERT_EQ(kept, 1);
    }
    ASSERT_GT(QFileInfo(log).size(), 0) << "the notes wait in the log";
    // Both files are read while no connection is open, so nothing can change them between this
    // reading and the opening.
    const QByteArray before = Content(file), logBefore = Content(log);
    TOwnedPtr<TKVDM> module = Module();
    EXPECT_FALSE(module->Connected());
    EXPECT_EQ(Dialogs.Requests.size(), 1u);
    module.reset();
    EXPECT_EQ(Content(file), before);
    EXPECT_EQ(Content(log), logBefore);
    // This comes last because an ordinary connection may itself copy the log into the file when it
    // closes, which would upset the two comparisons above. The row proves that the log was still
    // usable.
    EXPECT_EQ(RawDb(file).Value(QStringLiteral("SELECT Line FROM Notes")), QStringLiteral("mine"));
}

TEST_F(CatalogOpeningTest, ASecondOpeningChangesNothingButMakesAMissingAdministratorAgain)
{
    const QString file = DefaultCatalogFileName();
    // Takes a snapshot through a fresh connection: the schema objects with their SQL, ordered by
    // name, then the user rows and the version row. Two equal lists mean that the opening in
    // between changed none of these.
    const auto tables = [&] {
        RawDb db(file);
        QStringList all;
        for (const QString& table : db.Rows(QStringLiteral("SELECT name FROM sqlite_master ORDER BY name")))
            all << table;
        for (const QString& row : db.Rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name")))
            all << row;
        all << db.Rows(QStringLiteral("SELECT GUID, kvUserName, kvPassword, FullUserName, DefaultShare, CatalogOwner, "
                                      "UserOwner, ImageOwner FROM kvUser"))
            << db.Rows(QStringLiteral("SELECT * FROM kvVersionInfo"));
        return all;
    };
    // The temporary module opens the catalogue and closes it at once, so the next one is again the
    // first to open it.
    Module().reset();
    const QStringList once = tables();
    Module().reset();
    EXPECT_EQ(tables(), once);

    // A module after the first connects to the open catalogue without upgrading it again; the first to
    // open it anew does.
    TOwnedPtr<TKVDM> first = Module();
    // The users are deleted behind the back of the first module, which stays open; that is what
    // makes the next module a later one.
    RawDb(file).Exec(QStringLiteral("DELETE FROM kvUser"));
    TOwnedPtr<TKVDM> later = Module();
    EXPECT_TRUE(later->Connected());
    EXPECT_EQ(RawDb(file).Value(QStringLiteral("SELECT count(*) FROM kvUser")), QStringLiteral("0"));
    later.reset();
    first.reset();
    // With no module left open, this opening runs the upgrade again and puts the administrator
    // back, column for column as in the first snapshot.
    Module().reset();
    EXPECT_EQ(tables(), once);
}

TEST_F(CatalogOpeningTest, EveryConnectionCarriesItsSettingsAndAWriteWaitsTheCommandTimeOut)
{
    TOwnedPtr<TKVDM> first = Module();
    TOwnedPtr<TKVDM> second = Module();
    for (TKVDM* module : {first.get(), second.get()}) {
        ASSERT_TRUE(module->Connected());
        sqlite3* handle = module->Db().Handle();
        // The time-out is in milliseconds, so the default is 30 seconds. Further down, a
        // synchronous value of 1 is SQLite's NORMAL level.
        EXPECT_EQ(RawDb::ValueOn(handle, "PRAGMA busy_timeout"), QStringLiteral("30000"));
        EXPECT_EQ(RawDb::ValueOn(handle, "PRAGMA foreign_keys"), QStringLiteral("1"));
        EXPECT_EQ(RawDb::ValueOn(handle, "PRAGMA journal_mode"), QStringLiteral("wal"));
        EXPECT_EQ(RawDb::ValueOn(handle, "PRAGMA synchronous"), QStringLiteral("1"));
    }
    second.reset();

    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("CommandTimeOut"), 1);
    // The setting is given in seconds and takes effect on connecting, so the module connects
    // again: 1 becomes 1000 milliseconds.
    ASSERT_TRUE(first->ConnectDatabase(DefaultCatalogFileName()));
    EXPECT_EQ(RawDb::ValueOn(first->Db().Handle(), "PRAGMA busy_timeout"), QStringLiteral("1000"));
    RawDb other(DefaultCatalogFileName());
    // The label row is committed on its own before the transaction starts. BEGIN IMMEDIATE then
    // takes the write lock at once, without waiting for a first write.
    ASSERT_TRUE(other.Exec(QStringLiteral("INSERT INTO kvProp (GUID) VALUES ('{L1}'); BEGIN IMMEDIATE")));
    TOwnedPtr<TCatalogItemProp> label(NewObject<TCatalogItemProp>(nullptr));
    label->SetGUID(QStringLiteral("{L1}"));
    QElapsedTimer timer;
    timer.start();
    try {
        first->AddPropToUser(CurrentUser(), label.get(), -1);
        ADD_FAILURE() << "the blocked write went through";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("locked"))) << e.Message().toStdString();
    }
    // The lower bound leaves some slack below the 1000 milliseconds. The upper one lies under the
    // 30-second default, so a module still using the old time-out would fail here.
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_LT(timer.elapsed(), 20000);
    // Once the other connection is done, the module writes again.
    ASSERT_TRUE(other.Exec(QStringLiteral("COMMIT")));
    EXPECT_TRUE(first->AddPropToUser(CurrentUser(), label.get(), -1));
}

TEST_F(CatalogOpeningTest, EveryReportedCommitOutlivesAKilledProcess)
{
    const QString file = DefaultCatalogFileName();
    Module().reset();
    QStringList reported;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        // Each round hands the child its own number, ten million apart: 0, 10000000, 20000000 and
        // so on.
        child.start(QStringLiteral(BRS_CATALOG_COMMIT_PROGRAM), {file, QString::number(round * 10000000)});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray pending;
        // Moves complete lines from the pipe into the list and keeps an unfinished one for the
        // next call: "12\n1" reports 12 and leaves "1" waiting. A line cut off by the kill
        // therefore never counts as reported.
        const auto take = [&] {
            pending += child.readAllStandardOutput();
            while (pending.contains('\n')) {
                const int end = pending.indexOf('\n');
                reported << QString::fromLatin1(pending.left(end));
                pending.remove(0, end + 1);
            }
        };
        const int before = int(reported.size());
        // Waits for the first report of this round, so that the kill falls among running commits
        // and not into the child's start. It also ends if the child exits by itself, which the
        // assertion below then reports.
        while (reported.size() == before && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            take();
        }
        ASSERT_GT(reported.size(), before) << child.readAllStandardError().toStdString();
        // The random pause, from 5 to 119 milliseconds, moves the kill to a different point of the
        // child's work each time.
        std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(5, 120)));
        take();
        child.kill();
        child.waitForFinished(10000);
        take();  // whatever the pipe still held was reported before the kill
    }
    RawDb db(file);
    EXPECT_EQ(db.Value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    QStringList missing;
    // Only reported numbers are looked up. A commit made just before the kill may be stored
    // without having been reported, and that is no failure.
    for (const QString& n : reported)
        if (db.Value(QStringLiteral("SELECT count(*) FROM kvPropCategory WHERE GUID = '{commit-%1}'").arg(n)) !=
            QLatin1String("1"))
            missing << n;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString() << " of " << reported.size();
}

// Reads the numbers a child prints, one a line, into Reported.
class TReportedLines {
public:
    explicit TReportedLines(QProcess& Child) : FChild(Child) {}
    // Call it once more after the child has ended, or lines still in the pipe are lost. An
    // unfinished line stays in FPending and is not turned into a number.
    void Take()
    {
        FPending += FChild.readAllStandardOutput();
        while (FPending.contains('\n')) {
            const int end = FPending.indexOf('\n');
            Reported << FPending.left(end).toInt();
            FPending.remove(0, end + 1);
        }
    }
    QList<int> Reported;

private:
    // Held by reference, so the process must outlive this object; declaring the reader after the
    // process ensures it.
    QProcess& FChild;
    QByteArray FPending;
};

TEST_F(CatalogOpeningTest, ACatalogueKilledDuringBulkWritesOpensAgainWithEveryCommittedRound)
{
    const QString file = DefaultCatalogFileName();
    {
        TOwnedPtr<TKVDM> module = Module();
        ASSERT_TRUE(module->Connected());
    }
    // Makes 400 items, '{item-1}' to '{item-400}', which the check of each round counts on below.
    RawDb(file).Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                                    " INSERT INTO kvCatalogItem (GUID, FileName) SELECT '{item-' || i || '}', "
                                    "'/photos/' || i || '.jpg' FROM n"));
    QList<int> committed;
    // The number the next child starts from. If the last reported round was 7 it becomes 9, so
    // rows that round 8 may have left are not written again.
    int next = 1;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.start(QStringLiteral(BRS_CATALOG_COMMIT_PROGRAM), {file, QStringLiteral("rounds"), QString::number(next)});
        ASSERT_TRUE(child.waitForStarted());
        TReportedLines lines(child);
        while (lines.Reported.isEmpty() && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            lines.Take();
        }
        ASSERT_FALSE(lines.Reported.isEmpty()) << child.readAllStandardError().toStdString();
        // Openings while the child writes and checkpoints: the program's whole opening sequence each time.
        for (int opening = 0; opening < 2; ++opening) {
            TOwnedPtr<TKVDM> module = Module();
            EXPECT_TRUE(module->Connected()) << (Dialogs.Requests.empty() ? std::string() : Dialogs.Requests.back().Message.toStdString());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(0, 150)));
        lines.Take();
        KillChild(child);
        child.waitForFinished(10000);
        lines.Take();
        committed << lines.Reported;
        next = committed.last() + 2;  // the round after the last reported one may have committed as well

        // Cleared so that a message shown on failure belongs to this opening and not to one made
        // while the child was writing.
        Dialogs.Requests.clear();
        TOwnedPtr<TKVDM> module = Module();
        ASSERT_TRUE(module->Connected()) << (Dialogs.Requests.empty() ? std::string() : Dialogs.Requests.back().Message.toStdString());
        sqlite3* handle = module->Db().Handle();
        EXPECT_EQ(RawDb::ValueOn(handle, "PRAGMA integrity_check"), QStringLiteral("ok"));
        QList<int> missing;
        // Rounds of earlier children are checked again after each kill, so a later recovery that
        // lost old data would show. A whole round gives "40/400": 40 labels, and 400 definitions
        // for its label 39, one per item. The dash after the number keeps round 1 from counting
        // the labels of round 12.
        for (int n : committed) {
            const QByteArray sql = QStringLiteral("SELECT (SELECT count(*) FROM kvProp WHERE GUID LIKE '{round-%1-%%}') || '/' || "
                                                  "(SELECT count(*) FROM kvCatalogItemDefinition WHERE GUID = '{round-%1-39}')")
                                       .arg(n)
                                       .toUtf8();
            if (RawDb::ValueOn(handle, sql.constData()) != QLatin1String("40/400")) missing << n;
        }
        EXPECT_TRUE(missing.isEmpty()) << missing.size() << " of " << committed.size() << " rounds are missing";
        // Every item carries the rating of one round: the last committed one.
        EXPECT_EQ(RawDb::ValueOn(handle, "SELECT count(DISTINCT Rating) FROM kvCatalogItem"), QStringLiteral("1"));
    }
}

TEST_F(CatalogOpeningTest, ModulesOpenedAfterTheFirstLeaveTheCurrentUserAsTheProgramSetIt)
{
    TOwnedPtr<TKVDM> first = Module();
    ASSERT_TRUE(first->Connected());
    TkvUser* user = CurrentUser();
    ASSERT_EQ(user->GUID(), AdministratorGUID);
    // The name is changed in memory only, so reading the user again from the catalogue would lose
    // it.
    user->UserName = QStringLiteral("Chosen");
    // The reader threads make and free their modules; after the first goes the next opens the file anew.
    std::thread([] {
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(Module()->Connected());
    }).join();
    // Comparing the pointer catches a user replaced by an equal one, which the name alone might
    // not reveal.
    EXPECT_EQ(CurrentUser(), user);
    EXPECT_EQ(CurrentUser()->UserName, QStringLiteral("Chosen"));
}

TEST_F(CatalogOpeningTest, ReaderThreadModulesComeAndGoWhileTheGUIThreadReadsTheUserAndStores)
{
    TOwnedPtr<TKVDM> first = Module();
    ASSERT_TRUE(first->Connected());
    // Shared by three readers that open 15 modules each, so a full run counts to 45.
    std::atomic<int> opened{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 15; ++i) {
                TOwnedPtr<TKVDM> module = Module();
                if (module->Connected() && module->TotalImages() >= 0) ++opened;
            }
        });
    int stored = 0;
    // Stores items for as long as the readers are opening. The limit of 2000 ends the loop if some
    // opening fails and the count can never reach 45; the check after the joins then reports it.
    while (opened < 45 && stored < 2000) {
        EXPECT_EQ(CurrentUser()->GUID(), AdministratorGUID);
        TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
        item->FileName = QStringLiteral("/photos/%1.jpg").arg(++stored);
        first->StoreItemToDataBase(item.get(), 0);
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(opened, 45);
    // Each item stored while modules came and went must be there, none lost to a lock.
    EXPECT_EQ(first->TotalImages(), stored);
}

TEST_F(CatalogOpeningTest, ACatalogueAnotherProcessMakesMeanwhileIsJoinedNotRefused)
{
    const QString file = DefaultCatalogFileName();
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The other process has made the file and holds the write lock while it makes the tables.
    RawDb other(file, true);
    ASSERT_TRUE(other.Exec(QStringLiteral("BEGIN IMMEDIATE")));
    for (const char* name : SchemaStatementNames()) ASSERT_TRUE(other.Exec(QString::fromUtf8(StatementText(name))));
    TOwnedPtr<TKVDM> module;
    // The opening needs its own thread because it may wait for the lock, which this thread
    // releases only after the pause.
    std::thread opening([&] { module = Module(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(other.Exec(QStringLiteral("COMMIT")));
    // Joining comes before any use of the module, which the other thread assigns.
    opening.join();
    EXPECT_TRUE(module->Connected());
    EXPECT_TRUE(Dialogs.Requests.empty()) << Dialogs.Requests.front().Message.toStdString();
    // Exactly one version row and one administrator must exist, however the work was divided
    // between the two connections.
    EXPECT_EQ(other.Value(QStringLiteral("SELECT count(*) FROM kvVersionInfo")), QStringLiteral("1"));
    EXPECT_EQ(other.Value(QStringLiteral("SELECT GUID FROM kvUser")), AdministratorGUID);
}

TEST_F(CatalogOpeningTest, EveryPreparedTextComesFromTheTableUnlessItIsTheDirectStatement)
{
    std::vector<std::pair<QString, bool>> seen;
    // Replaces the audit for a while and records each prepared text with its direct flag, in
    // order.
    SetPrepareHook([&](const QString& Text, bool Direct) { seen.emplace_back(Text, Direct); });
    {
        TOwnedPtr<TKVDM> module = Module();
        ASSERT_TRUE(module->Connected());
        module->Db().Direct(QStringLiteral("SELECT 1"))->Execute();
    }
    // The recording hook refers to the local list, so it must be replaced before the list goes out
    // of scope.
    SetPrepareHook(StatementAudit::Audit);
    // Makes sure the opening really prepared its statements through the hook; with a nearly empty
    // list the loop below would check next to nothing.
    ASSERT_GT(seen.size(), 100u);
    // Stops one short of the end, because the last entry is the direct statement, checked
    // separately after the loop.
    for (size_t i = 0; i + 1 < seen.size(); ++i) {
        EXPECT_FALSE(seen[i].second);
        EXPECT_TRUE(IsNamedStatementText(seen[i].first)) << seen[i].first.toStdString();
    }
    EXPECT_EQ(seen.back(), std::make_pair(QStringLiteral("SELECT 1"), true));
}

TEST_F(CatalogOpeningTest, TheStatementTableHoldsEveryQueryDatasetOnceByName)
{
    const char* datasets[] = {
        "dsFilesName", "dsAutoFilesName", "dsFilesGUID", "dsFilesFileName", "dsFilesAll", "dsFilesMedium",
        "dsFilesMedia", "dsFilesFolder", "dsFilesNameAutoState", "dsFilesNoProp", "dsItemDefRating", "dsItemDefProp",
        "dsItemDefItem", "dsItemDefItemProp", "dsItemDefProps", "dsFileIsPropped", "dsFileIsProppedUnconditional",
        "dsPropIsPropped", "dsProp", "dsPropGUID", "dsPropName", "dsPropParentGUID", "dsPropAll", "dsQuickProps",
        "dsProps", "dsPropsAll", "dsVersionNr", "dsUser", "dsAllUsers", "dsUserProps", "dsAllUserProps", "dsUserProp",
        "dsFileVersions", "dsFileVersion", "dsFileVersionInMain", "dsFileVersionFileName", "dsFileVersionGUID",
        "dsFileVersionsAll", "dsFileMainVersion", "dsIPTCForItem", "dsIPTCTagForItem", "dsXMPForItem",
        "dsXMPTagForItem", "dsSyncIPTC", "dsTempListClass", "dsCollectionSource", "dsMediumInfo", "dsAllMedia",
        "dsImageModel", "dsAllImageModels", "dsImageGallery", "dsModelGalleries", "dsImageCollection",
        "dsSubCollections", "dsGalleryCollections", "dsImageCollectionItem", "dsCollectionItems",
        "dsCollectionHotItem", "dsCollectionItemImage", "dsCollectionHotItems", "dsItemCollections"};
    // The insertion reports false for a name already present, so a duplicate fails under its own
    // name.
    std::set<std::string> names;
    for (const TNamedStatement& entry : NamedStatements()) EXPECT_TRUE(names.insert(entry.Name).second) << entry.Name;
    int count = 0;
    // Searching backwards from position 0 can match only at the start, so this counts the names
    // beginning with "ds". Equal counts, unique names and the lookup of each listed name together
    // show that the table has no dataset beyond this list.
    for (const TNamedStatement& entry : NamedStatements()) count += std::string(entry.Name).rfind("ds", 0) == 0;
    EXPECT_EQ(count, int(std::size(datasets)));
    // Every one prepares on a catalogue (dsFree, which has no text of its own, is not among them).
    TOwnedPtr<TKVDM> module = Module();
    ASSERT_TRUE(module->Connected());
    for (const char* name : datasets) {
        SCOPED_TRACE(name);
        ASSERT_NE(StatementText(name), nullptr);
        EXPECT_NO_THROW(module->Db().Named(name));
    }
    EXPECT_EQ(StatementText("dsFree"), nullptr);
}

}  // namespace
}  // namespace brs::test
