// Compaction of the catalogue file (smaller, every row kept, refused while the file is held, whole after a
// crash) and the catalogue model's maintenance: orphaned thumbnails, stray automatic labels, the older
// thumbnail layout, the conversion of a flat catalogue model, and the dump seeds of the fuzz target.
#include "CatalogDumpSample.h"
#include "CatalogDumpSupport.h"
#include "kvCompact.h"
#include "kvOffThread.h"
#include "kvSqlite.h"

#include "foundation/tests/SampleFault.h"
#include "testing/KillChild.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <csignal>
#include <sys/stat.h>
#include <cstdio>
#include <optional>
#include <random>
#include <thread>

namespace brs::test {
namespace {

QString CompactFailed() { return QStringLiteral("Compact and repair failed: \r\n\r\n"); }

// The device and inode of a file: a file renamed into its place has another.
std::pair<qint64, qint64> FileIdentity(const QString& FileName)
{
    struct stat info {};
    if (::stat(QFile::encodeName(FileName).constData(), &info) != 0) return {-1, -1};
    return {qint64(info.st_dev), qint64(info.st_ino)};
}

using CatalogCompactTest = CatalogDumpTest;

TEST_F(CatalogCompactTest, ACatalogueWithManyDeletionsGetsSmallerKeepsEveryRowAndLeavesNoCopy)
{
    Raw->Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                             " INSERT INTO kvPropCategory SELECT '{C' || i || '}', hex(randomblob(200)), 0 FROM n;"
                             "DELETE FROM kvPropCategory WHERE rowid % 10 <> 0;"));
    Raw->Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    Raw.reset();
    const QString folder = QFileInfo(DefaultCatalogFileName()).absolutePath();
    Put(folder + QStringLiteral("/temp.qvocat"), "a stale copy");
    const qint64 before = QFileInfo(DefaultCatalogFileName()).size();
    const QStringList dump = Dump();

    Module->CompactAndRepair();

    EXPECT_LT(QFileInfo(DefaultCatalogFileName()).size(), before / 2);
    EXPECT_TRUE(Module->Connected());
    EXPECT_EQ(Dump(), dump);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/temp.qvocat")));
    EXPECT_EQ(FilesBelow(folder).filter(QStringLiteral("temp")), QStringList());
    // The module writes to the new file.
    TCatalogItem* item = StoredItem(QStringLiteral("after.jpg"));
    EXPECT_TRUE(Module->ItemGUIDExists(item->GUID()));
}

// A Cancel taken while the copy is made, from the caller's progress or from the catalogue progress the
// compaction shows of its own: the file is not replaced, no copy is left, the module is connected again and
// every row is as it was; the next compaction without Cancel goes through.
TEST_F(CatalogCompactTest, ACancelledCompactionKeepsTheFileAndLeavesNoCopy)
{
    // About 40 MB, so that the copy takes far longer than the first look at Cancel.
    Raw->Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
                             " INSERT INTO kvPropCategory SELECT '{C' || i || '}', hex(randomblob(1000)), 0 FROM n;"));
    Raw.reset();
    const QString file = DefaultCatalogFileName();
    const QString copy = QFileInfo(file).absolutePath() + QStringLiteral("/temp.qvocat");
    const QStringList dump = Dump();
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "the compaction's own progress" : "the caller's progress");
        const std::pair<qint64, qint64> before = FileIdentity(file);
        TCancellingProgress progress;
        progress.Decide = [](const QStringList&) { return true; };
        bool done = true;
        if (own) {
            TCatalogProgressStandIn standIn(progress);
            const int made = standIn.Made();
            done = Module->CompactAndRepair();
            EXPECT_EQ(standIn.Made(), made + 1);
        } else {
            done = Module->CompactAndRepair(&progress);
        }
        EXPECT_FALSE(done);
        EXPECT_EQ(progress.Texts.value(0), QStringLiteral("Compacting catalog..."));
        EXPECT_EQ(FileIdentity(file), before) << "the file was replaced";
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_TRUE(Module->Connected());
        EXPECT_EQ(Dump(), dump);
    }
    TCancellingProgress quiet;
    const std::pair<qint64, qint64> before = FileIdentity(file);
    EXPECT_TRUE(Module->CompactAndRepair(&quiet));
    EXPECT_NE(FileIdentity(file), before);
    EXPECT_EQ(Dump(), dump);
}

TEST_F(CatalogCompactTest, ACatalogueHeldElsewhereIsRefusedAndStaysByteForByte)
{
    Raw.reset();
    TOwnedPtr<TKVDM> second = CatalogDbTest::Module();
    ASSERT_TRUE(second->Connected());
    const QByteArray file = Content(DefaultCatalogFileName());
    try {
        Module->CompactAndRepair();
        ADD_FAILURE() << "compacted";
    } catch (const ECatalogError& e) {
        EXPECT_TRUE(e.Message().startsWith(CompactFailed())) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Another data module of this program")));
    }
    EXPECT_EQ(Content(DefaultCatalogFileName()), file);
    EXPECT_TRUE(Module->Connected());
    second.reset();

    // A connection that is no data module of this program holds the file as another program would.
    RawDb other(DefaultCatalogFileName());
    ASSERT_EQ(other.Value(QStringLiteral("SELECT count(*) FROM kvUser")), "1");
    try {
        Module->CompactAndRepair();
        ADD_FAILURE() << "compacted";
    } catch (const ECatalogError& e) {
        EXPECT_TRUE(e.Message().startsWith(CompactFailed() + QStringLiteral("Another program holds the catalogue")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(other.Value(QStringLiteral("SELECT count(*) FROM kvUser")), "1");
}

// The catalogue's two long file jobs, each run by the module with the caller's progress: the restore of a
// dump (the lines given), and the compaction.
struct TFileJob {
    const char* Name;
    std::function<bool(TKVDM&, TProgressSink&, const QStringList& Dump)> Run;
};

const std::vector<TFileJob>& FileJobs()
{
    static const std::vector<TFileJob> jobs = {
        {"restore",
         [](TKVDM& Module, TProgressSink& Progress, const QStringList& Dump) {
             TStringList lines;
             lines.SetList(Dump);
             return Module.RestoreFromStrings(&lines, &Progress);
         }},
        {"compaction",
         [](TKVDM& Module, TProgressSink& Progress, const QStringList&) { return Module.CompactAndRepair(&Progress); }},
    };
    return jobs;
}

// A dump of 2,000 label categories.
QStringList CategoriesDump(const std::function<QStringList(const std::map<QString, QStringList>&)>& HandDump)
{
    QStringList rows;
    for (int i = 1; i <= 2000; ++i) rows << QStringLiteral("{C%1},\"Category %1\",0").arg(i);
    return HandDump({{QStringLiteral("kvPropCategory"), rows}});
}

// Another program holds the catalogue's write lock as the job starts, and lets it go after a second (sooner
// once the job has returned): the job waits for the file, and a Cancel taken meanwhile ends that wait as a
// Cancel, so that the job goes no further than the statement that waited (no statement after it is prepared
// on the job's thread), with the catalogue as it was.
TEST_F(CatalogCompactTest, ACancelEndsTheWaitOfAFileJobForALockAnotherProgramHolds)
{
    Raw->Exec(QStringLiteral("INSERT INTO kvPropCategory VALUES ('{KEEP}', 'kept', 0)"));
    const QStringList before = Dump();
    const std::pair<qint64, qint64> identity = FileIdentity(DefaultCatalogFileName());
    const std::map<std::string, QString> waiting = {{"restore", QStringLiteral("BEGIN IMMEDIATE")},
                                                    {"compaction", QStringLiteral("BEGIN EXCLUSIVE")}};
    for (const TFileJob& job : FileJobs()) {
        SCOPED_TRACE(job.Name);
        const QThread* main = QThread::currentThread();
        const QString wait = waiting.at(job.Name);
        std::mutex lock;
        bool waited = false;  // under lock
        QStringList after;    // under lock
        const TPrepareHook saved = SetPrepareHook([&](const QString& Text, bool) {
            if (QThread::currentThread() == main) return;
            const std::lock_guard<std::mutex> hold(lock);
            if (waited) after << Text;
            if (Text == wait) waited = true;
        });
        const auto unhook = qScopeGuard([&] { SetPrepareHook(saved); });
        RawDb other(DefaultCatalogFileName());
        ASSERT_TRUE(other.Exec(QStringLiteral("BEGIN IMMEDIATE")));
        std::condition_variable returned;
        bool done = false;  // under lock
        std::thread holder([&] {
            std::unique_lock<std::mutex> hold(lock);
            returned.wait_for(hold, std::chrono::seconds(1), [&] { return done; });
            hold.unlock();
            other.Exec(QStringLiteral("ROLLBACK"));
        });
        TCancellingProgress progress;
        progress.Decide = [](const QStringList&) { return true; };
        try {
            EXPECT_FALSE(job.Run(*Module, progress, CategoriesDump(&HandDump))) << "the job ran";
        } catch (const Exception& e) {
            ADD_FAILURE() << "the job ended in an error, not as the Cancel: " << e.Message().toStdString();
        }
        {
            const std::lock_guard<std::mutex> hold(lock);
            done = true;
            returned.notify_all();
        }
        holder.join();
        EXPECT_TRUE(waited) << "the job never came to its wait for the file";
        EXPECT_EQ(after, QStringList()) << "the job went on after its wait";
        EXPECT_TRUE(Module->Connected());
        EXPECT_EQ(FileIdentity(DefaultCatalogFileName()), identity) << "the file was replaced";
        EXPECT_EQ(Dump(), before);
    }
}

// The user confirms Cancel while the job comes to its end (the progress's question is open on the main thread
// as the job's thread reaches the step that cannot be taken back): the job is cancelled, not committed. The
// question is held open until the job's thread has asked whether it may finish, or, where it does not ask,
// until it takes that step (it prepares its commit or the end of the file's log).
TEST_F(CatalogCompactTest, ACancelConfirmedWhileAFileJobComesToItsEndStopsIt)
{
    Raw->Exec(QStringLiteral("INSERT INTO kvPropCategory VALUES ('{KEEP}', 'kept', 0)"));
    Raw.reset();
    const QStringList before = Dump();
    const std::pair<qint64, qint64> identity = FileIdentity(DefaultCatalogFileName());
    const std::map<std::string, QString> lastSteps = {{"restore", QStringLiteral("COMMIT")},
                                                      {"compaction", QStringLiteral("PRAGMA journal_mode = DELETE")}};
    for (const TFileJob& job : FileJobs()) {
        SCOPED_TRACE(job.Name);
        std::mutex lock;
        std::condition_variable changed;
        bool atEnd = false;  // under lock
        const auto reached = [&] {
            const std::lock_guard<std::mutex> hold(lock);
            atEnd = true;
            changed.notify_all();
        };
        const QThread* main = QThread::currentThread();
        const QString lastStep = lastSteps.at(job.Name);
        const TPrepareHook saved = SetPrepareHook([&](const QString& Text, bool) {
            if (QThread::currentThread() != main && Text == lastStep) reached();
        });
        TOffThreadWork::FinishAsked = reached;
        const auto unhook = qScopeGuard([&] {
            SetPrepareHook(saved);
            TOffThreadWork::FinishAsked = {};
        });
        // The question: asked at the first look at Cancel, answered Yes once the job is at its end.
        bool asked = false;
        TCancellingProgress progress;
        progress.Decide = [&](const QStringList&) {
            if (!asked) {
                asked = true;
                std::unique_lock<std::mutex> hold(lock);
                EXPECT_TRUE(changed.wait_for(hold, std::chrono::seconds(60), [&] { return atEnd; }))
                    << "the job never came to its end";
            }
            return true;
        };
        EXPECT_FALSE(job.Run(*Module, progress, CategoriesDump(&HandDump))) << "the job finished after Cancel was confirmed";
        EXPECT_TRUE(asked);
        EXPECT_TRUE(Module->Connected());
        EXPECT_EQ(FileIdentity(DefaultCatalogFileName()), identity) << "the file was replaced";
        EXPECT_EQ(Dump(), before);
    }
}

TEST_F(CatalogCompactTest, AFileSQLiteCannotReadFailsAndStaysAsItWas)
{
    Raw.reset();
    Module->CloseDatabase();
    const QString file = DefaultCatalogFileName();
    for (const char* suffix : {"-wal", "-shm"}) QFile::remove(file + QLatin1String(suffix));
    const QByteArray garbage = QByteArray("SQLite format 3", 16) + QByteArray(4080, 'Z');
    Put(file, garbage);
    EXPECT_THROW(CompactCatalogFile(file, 1000), ECatalogError);
    EXPECT_EQ(Content(file), garbage);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(file).absolutePath() + QStringLiteral("/temp.qvocat")));
}

TEST_F(CatalogCompactTest, ACompactionKilledAtAnyMomentLeavesAWholeCatalogue)
{
    Raw->Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                             " INSERT INTO kvPropCategory SELECT '{C' || i || '}', hex(randomblob(100)), 0 FROM n;"));
    const QStringList dump = Dump();
    Raw.reset();
    const QString file = DefaultCatalogFileName();
    Module->CloseDatabase();
    std::mt19937 random(95);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.start(QStringLiteral(BRS_CATALOG_COMMIT_PROGRAM), {file, QStringLiteral("compact")});
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(child.waitForReadyRead(30000)) << child.readAllStandardError().toStdString();
        QThread::usleep(std::uniform_int_distribution<int>(0, 40000)(random));
        KillChild(child);
        child.waitForFinished(10000);
        RawDb check(file);
        EXPECT_EQ(check.Value(QStringLiteral("PRAGMA integrity_check")), "ok");
        EXPECT_EQ(check.Value(QStringLiteral("SELECT count(*) FROM kvPropCategory")), "2000");
    }
    ASSERT_TRUE(Module->ConnectDatabase(file));
    EXPECT_EQ(Dump(), dump);
}

TEST_F(CatalogCompactTest, OpeningsWhileAnotherProgramCompactsFollowTheNewFileOrNameItAndAKilledOnesCopyIsCleared)
{
    Raw->Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                             " INSERT INTO kvPropCategory SELECT '{C' || i || '}', hex(randomblob(200)), 0 FROM n;"));
    Raw.reset();
    const QString file = DefaultCatalogFileName();
    const QString copy = QFileInfo(file).absolutePath() + QStringLiteral("/temp.qvocat");
    Module->CloseDatabase();
    QProcess child;
    // One compaction after another, 20 ms apart.
    child.start(QStringLiteral(BRS_CATALOG_COMMIT_PROGRAM), {file, QStringLiteral("compact"), QStringLiteral("20")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForReadyRead(30000)) << child.readAllStandardError().toStdString();
    // The compactions reported so far: each prints its number once its copy has replaced the file.
    const QByteArray reportedFirst = child.readAllStandardOutput();
    std::mt19937 random(165);
    constexpr int Openings = 24;
    // Waits of five seconds at most: an opening that cannot get the file in that time says why.
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("CommandTimeOut"), 5);
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("ConnectionTimeOut"), 10);
    int opened = 0;
    for (int i = 0; i < Openings; ++i) {
        SCOPED_TRACE(i);
        QThread::usleep(std::uniform_int_distribution<int>(0, 60000)(random));
        Dialogs.Requests.clear();
        if (!Module->ConnectDatabase(file)) {
            // Never the misleading refusal of a file that was replaced: the other program is named (shown for
            // the first of failures in a row).
            ASSERT_LE(Dialogs.Requests.size(), 1u);
            for (const auto& request : Dialogs.Requests) {
                EXPECT_TRUE(request.Message.contains(QStringLiteral("Another program"))) << request.Message.toStdString();
                EXPECT_FALSE(request.Message.contains(QStringLiteral("readonly"))) << request.Message.toStdString();
            }
            continue;
        }
        EXPECT_TRUE(Dialogs.Requests.empty());
        // The connection follows the file in place: what it writes is there for every other connection. A
        // replacement that comes between the store's first write and its commit cannot be followed: the store
        // is refused, names the other program and leaves nothing behind.
        TOwnedPtr<TCatalogItemProps> category(NewObject<TCatalogItemProps>(QStringLiteral("Opened")));
        category->SetGUID(QStringLiteral("{opened-%1}").arg(i));
        category->SetName(QStringLiteral("Opened %1").arg(i));
        bool stored = true;
        try {
            Module->StorePropsToDatabase(category.get());
        } catch (const Exception& e) {
            stored = false;
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Another program replaced the catalogue file"))) << e.Message().toStdString();
        }
        Module->CloseDatabase();
        if (stored) ++opened;
        EXPECT_EQ(RawDb(file).Value(QStringLiteral("SELECT count(*) FROM kvPropCategory WHERE GUID = '{opened-%1}'").arg(i)),
                  QLatin1String(stored ? "1" : "0"));
    }
    EXPECT_GT(opened, 0);
    // The compactions went on beside the openings: more of them replaced the file meanwhile (told by the
    // program's own count; the file's inode number alone may come round again, freed and given to a later copy).
    EXPECT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    child.waitForReadyRead(1000);
    const QList<QByteArray> reportedLater = child.readAllStandardOutput().trimmed().split('\n');
    ASSERT_FALSE(reportedFirst.trimmed().isEmpty());
    EXPECT_GT(reportedLater.last().toInt(), reportedFirst.trimmed().split('\n').last().toInt())
        << reportedFirst.toStdString() << " / " << reportedLater.last().toStdString();
    KillChild(child);
    child.waitForFinished(10000);

    // What a compaction killed half-way leaves: its copy with a journal. The next opening clears it.
    for (const char* suffix : {"", "-journal"}) {
        QFile stale(copy + QLatin1String(suffix));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(100000, 'x'));
    }
    ASSERT_TRUE(Module->ConnectDatabase(file));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("-journal")));
    RawDb check(file);
    EXPECT_EQ(check.Value(QStringLiteral("PRAGMA integrity_check")), "ok");
    EXPECT_EQ(check.Value(QStringLiteral("SELECT count(*) FROM kvPropCategory")), QString::number(3000 + opened));
}

TEST_F(CatalogCompactTest, AnOpeningThatWaitsInVainForACompactionSaysSo)
{
    const QString file = DefaultCatalogFileName();
    const QString copy = QFileInfo(file).absolutePath() + QStringLiteral("/temp.qvocat");
    Module->CloseDatabase();
    // Another program holds the file alone, as a compaction does while its copy is written.
    RawDb holder(file);
    holder.Exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    holder.Exec(QStringLiteral("BEGIN EXCLUSIVE"));
    holder.Exec(QStringLiteral("COMMIT"));
    QFile(copy).open(QIODevice::WriteOnly);
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("CommandTimeOut"), 1);
    EXPECT_FALSE(Module->ConnectDatabase(file));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_TRUE(Dialogs.Requests[0].Message.contains(QStringLiteral("Another program is compacting the catalogue")))
        << Dialogs.Requests[0].Message.toStdString();
    EXPECT_FALSE(Dialogs.Requests[0].Message.contains(QStringLiteral("readonly")));
    // The copy of a compaction that runs is left alone.
    EXPECT_TRUE(QFileInfo::exists(copy));
}

// Puts a copy of the file in its place the way a compaction does (a copy renamed over it), with a row of
// its own so that a reader can tell the two apart. The file is in the rollback journal's mode, so that no
// connection holds it between two transactions.
void ReplaceByCopy(const QString& FileName)
{
    const QString copy = FileName + QStringLiteral(".copy");
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(FileName, copy));
    RawDb(copy).Exec(QStringLiteral("INSERT INTO kvPropCategory (GUID, CategoryName, IsPrivate) VALUES ('{in-copy}', 'In copy', 0)"));
    ASSERT_EQ(std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(FileName).constData()), 0);
}

// The connection the test writes through: opened like the catalogue's, with the rollback journal.
void OpenRollbackMode(Database& Db, const QString& FileName)
{
    RawDb(FileName).Exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    Db.Open(FileName, 2000, false, false, true);
}

void InsertCategory(Database& Db, const char* GUID)
{
    Db.Direct(QStringLiteral("INSERT INTO kvPropCategory (GUID, CategoryName, IsPrivate) VALUES (:AGUID, 'Written', 0)"))
        ->Bind("AGUID", GUID)
        .Execute();
}

TEST_F(CatalogCompactTest, AWriteOnAConnectionWhoseFileWasReplacedLandsInTheNewFile)
{
    Raw.reset();
    Module->CloseDatabase();
    const QString file = DefaultCatalogFileName();
    // A write of its own, and a write in a transaction that had read before the file was replaced.
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction);
        Database db;
        OpenRollbackMode(db, file);
        // A statement prepared before, with its value bound, is still usable afterwards.
        Statement& named = db.Named("PropCategory.Insert");
        named.Bind("AGUID", QStringLiteral("{bound-before}")).Bind("AName", QStringLiteral("Bound")).Bind("AIsPrivate", 0);
        const std::pair<qint64, qint64> before = FileIdentity(file);
        std::optional<Transaction> transaction;
        if (inTransaction) {
            transaction.emplace(db);
            EXPECT_EQ(db.Direct(QStringLiteral("SELECT count(*) FROM kvPropCategory WHERE GUID = '{in-copy}'"))->Step(), true);
        }
        ReplaceByCopy(file);
        ASSERT_NE(FileIdentity(file), before);
        ASSERT_TRUE(db.HasMoved());
        InsertCategory(db, "{after-replacing}");
        named.Execute();
        if (transaction) transaction->Commit();
        EXPECT_FALSE(db.HasMoved());
        EXPECT_EQ(db.TransactionDepth(), 0);
        // The connection reads the new file: the copy's own row is there.
        const std::unique_ptr<Statement> rows =
            db.Direct(QStringLiteral("SELECT group_concat(GUID, ' ') FROM (SELECT GUID FROM kvPropCategory WHERE GUID "
                                     "IN ('{in-copy}', '{after-replacing}', '{bound-before}') ORDER BY GUID)"));
        ASSERT_TRUE(rows->Step());
        EXPECT_EQ(rows->Text(0), QStringLiteral("{after-replacing} {bound-before} {in-copy}"));
        rows->Reset();
        db.Close();
        EXPECT_EQ(RawDb(file).Value(QStringLiteral("SELECT count(*) FROM kvPropCategory WHERE GUID IN "
                                                   "('{in-copy}', '{after-replacing}', '{bound-before}')")),
                  QStringLiteral("3"));
        RawDb(file).Exec(QStringLiteral("DELETE FROM kvPropCategory"));
    }
}

TEST_F(CatalogCompactTest, AWriteThatCannotFollowAReplacedFileNamesAnotherProgramAndWritesNothing)
{
    Raw.reset();
    Module->CloseDatabase();
    const QString file = DefaultCatalogFileName();
    const QString away = file + QStringLiteral(".away");
    struct TCase {
        const char* Name;
        bool RemoveFile;      // the file was taken away and nothing put in its place
        bool WriteBefore;     // the transaction wrote to the old file before it was replaced
    };
    for (const TCase& c : {TCase{"file taken away", true, false}, TCase{"written before", false, true},
                           TCase{"written before, then taken away", true, true}}) {
        SCOPED_TRACE(c.Name);
        Database db;
        OpenRollbackMode(db, file);
        std::optional<Transaction> transaction;
        if (c.WriteBefore) {
            transaction.emplace(db);
            InsertCategory(db, "{before-replacing}");
        }
        if (c.RemoveFile) {
            ASSERT_EQ(std::rename(QFile::encodeName(file).constData(), QFile::encodeName(away).constData()), 0);
        } else {
            ReplaceByCopy(file);
        }
        try {
            InsertCategory(db, "{after-replacing}");
            if (transaction) transaction->Commit();
            ADD_FAILURE() << "the write was reported as done";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Code(), SQLITE_READONLY_DBMOVED);
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Another program replaced the catalogue file")))
                << e.Message().toStdString();
            EXPECT_FALSE(e.Message().contains(QStringLiteral("readonly"))) << e.Message().toStdString();
        }
        transaction.reset();
        EXPECT_EQ(db.TransactionDepth(), 0);
        db.Close();
        if (c.RemoveFile) {
            // Nothing was made in the file's place; the file taken away has none of the writes either.
            EXPECT_FALSE(QFileInfo::exists(file));
            ASSERT_EQ(std::rename(QFile::encodeName(away).constData(), QFile::encodeName(file).constData()), 0);
        }
        RawDb check(file);
        EXPECT_EQ(check.Value(QStringLiteral("SELECT count(*) FROM kvPropCategory WHERE GUID IN "
                                             "('{before-replacing}', '{after-replacing}')")),
                  QStringLiteral("0"));
        check.Exec(QStringLiteral("DELETE FROM kvPropCategory"));
    }
}

// ---- The catalogue model's maintenance ---------------------------------------------------------------------

// A progress sink that keeps every text, and can fail at one.
class TRecordingSink : public TProgressSink {
public:
    QStringList Texts;
    QString FailAt;
    void SetProgressText(const QString& Value) override
    {
        Texts << Value;
        if (!FailAt.isEmpty() && Value.startsWith(FailAt)) throw ECatalogError(QStringLiteral("stopped"));
    }
    bool Cancel() const override { return false; }
};

class CatalogMaintenanceTest : public CatalogDumpTest {
protected:
    void SetUp() override
    {
        CatalogDumpTest::SetUp();
        Catalog.reset(NewObject<TCatalog>(nullptr));
        Catalog->SetDataModule(Module.get());
    }
    void TearDown() override
    {
        Catalog.reset();
        CatalogDumpTest::TearDown();
    }
    QString Catalogue(const QString& Relative) const { return CatalogDir + QLatin1Char('/') + Relative; }
    TOwnedPtr<TCatalog> Catalog;
};

TEST_F(CatalogMaintenanceTest, CleanUpDeletesOnlyThumbnailsOfNothingAndTakesTheMarkFromStrayAutomaticLabels)
{
    TCatalogItem* item = StoredItem(QStringLiteral("kept.jpg"));
    const QString version = QStringLiteral("{2B000000-0000-0000-0000-000000000002}");
    const QString orphan = QStringLiteral("{3C000000-0000-0000-0000-000000000003}");
    Raw->Exec(QStringLiteral("INSERT INTO kvImageVersion (GUID, FileName) VALUES ('%1', '/v.jpg')").arg(version));
    Label(QStringLiteral("{4D000000-0000-0000-0000-000000000004}"), catalog_guids::Entities, QStringLiteral("stray"),
          QStringLiteral("A"));
    Label(QStringLiteral("{5E000000-0000-0000-0000-000000000005}"), catalog_guids::AutoCatalog, QStringLiteral("auto"),
          QStringLiteral("A"));
    Label(QStringLiteral("{6F000000-0000-0000-0000-000000000006}"), QStringLiteral("{5E000000-0000-0000-0000-000000000005}"),
          QStringLiteral("deep"), QStringLiteral("A"));
    Module->AddPropToItem(item, NewProp(QStringLiteral("{4D000000-0000-0000-0000-000000000004}")));
    Module->AddPropToItem(item, NewProp(QStringLiteral("{5E000000-0000-0000-0000-000000000005}")));
    Module->AddPropToItem(item, NewProp(QStringLiteral("{6F000000-0000-0000-0000-000000000006}")));
    const QString outside = Scratch.path() + QStringLiteral("/outside");
    const QStringList kept = {QStringLiteral("Thumbs/") + item->GUID().left(3) + QLatin1Char('/') + item->GUID() + QStringLiteral(".thm"),
                              QStringLiteral("Small/{2B/") + version + QStringLiteral(".thm"), QStringLiteral("Thumbs/{bad}.thm"),
                              QStringLiteral("Thumbs/") + orphan + QStringLiteral(".jpg")};
    for (const QString& file : kept) Put(Catalogue(file), "thumb");
    for (const char* folder : {"Thumbs/{3C/", "Small/{3C/"}) Put(Catalogue(QLatin1String(folder) + orphan + QStringLiteral(".thm")), "orphan");
    Put(Scratch.path() + QStringLiteral("/x.thm"), "parent");
    Put(outside + QLatin1Char('/') + orphan + QStringLiteral(".thm"), "outside");
    ASSERT_TRUE(QFile::link(outside, Catalogue(QStringLiteral("Thumbs/linked"))));
    Raw.reset();

    int items = -1, props = -1;
    TRecordingSink progress;
    Catalog->CleanUp(items, props, &progress);

    EXPECT_EQ(items, 0);
    QStringList expected = kept;
    expected << QStringLiteral("tamsor.qvocat");
    expected.sort();
    QStringList files = FilesBelow(CatalogDir).filter(QRegularExpression(QStringLiteral("^(?!tamsor\\.qvocat-)")));
    EXPECT_EQ(files, expected);
    EXPECT_TRUE(QFileInfo::exists(Scratch.path() + QStringLiteral("/x.thm")));
    EXPECT_TRUE(QFileInfo::exists(outside + QLatin1Char('/') + orphan + QStringLiteral(".thm")));
    Raw = std::make_unique<RawDb>(DefaultCatalogFileName());
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT PropName || ':' || IFNULL(PropValue, '') FROM kvProp WHERE PropName IN"
                                       " ('stray', 'auto', 'deep') ORDER BY PropName")),
              (QStringList{"auto:A", "deep:A", "stray:"}));
    EXPECT_FALSE(progress.Texts.isEmpty());
}

TEST_F(CatalogMaintenanceTest, TheOlderThumbnailLayoutMovesIntoSubFoldersAndTakesTheThmExtensionNeverOverAFile)
{
    const QString moved = QStringLiteral("{1A000000-0000-0000-0000-000000000001}");
    const QString blocked = QStringLiteral("{1B000000-0000-0000-0000-000000000002}");
    Put(Catalogue(QStringLiteral("Thumbs/") + moved + QStringLiteral(".jpg")), "moved");
    Put(Catalogue(QStringLiteral("Thumbs/") + blocked + QStringLiteral(".jpg")), "new");
    Put(Catalogue(QStringLiteral("Thumbs/{1B/") + blocked + QStringLiteral(".jpg")), "there before");
    Put(Catalogue(QStringLiteral("Thumbs/{1B/") + blocked + QStringLiteral(".thm")), "thm before");
    TRecordingSink progress;

    Catalog->ReorganizeCatalog(&progress);
    EXPECT_EQ(Content(Catalogue(QStringLiteral("Thumbs/{1A/") + moved + QStringLiteral(".jpg"))), "moved");
    EXPECT_EQ(Content(Catalogue(QStringLiteral("Thumbs/") + blocked + QStringLiteral(".jpg"))), "new");
    EXPECT_EQ(Content(Catalogue(QStringLiteral("Thumbs/{1B/") + blocked + QStringLiteral(".jpg"))), "there before");
    EXPECT_EQ(progress.Texts, (QStringList{"Reorganizing catalog...", "Reorganizing catalog...<br>50%",
                                           "Reorganizing catalog...<br>100%"}));

    Catalog->RenameThumbs(&progress);
    EXPECT_EQ(Content(Catalogue(QStringLiteral("Thumbs/{1A/") + moved + QStringLiteral(".thm"))), "moved");
    EXPECT_EQ(Content(Catalogue(QStringLiteral("Thumbs/") + blocked + QStringLiteral(".thm"))), "new");
    EXPECT_EQ(Content(Catalogue(QStringLiteral("Thumbs/{1B/") + blocked + QStringLiteral(".thm"))), "thm before");
    EXPECT_EQ(Content(Catalogue(QStringLiteral("Thumbs/{1B/") + blocked + QStringLiteral(".jpg"))), "there before");
}

// A flat catalogue model: twelve persons, a "Time Line" with a year below it, and two items.
void FillFlatModel(TCatalog& Catalog)
{
    for (int i = 1; i <= 12; ++i) {
        TCatalogItemProp* person = Catalog.Entities()->Add();
        person->SetGUID(QStringLiteral("{00000000-0000-0000-0000-0000000000%1}").arg(i, 2, 10, QLatin1Char('0')));
        person->PropName = QStringLiteral("Person %1").arg(i);
    }
    TCatalogItemProp* timeLine = Catalog.AutoCat()->Add();
    timeLine->SetGUID(QStringLiteral("{99999999-0000-0000-0000-000000000001}"));
    timeLine->PropName = QStringLiteral("Time Line");
    TCatalogItemProp* year = timeLine->SubProps()->Add();
    year->SetGUID(QStringLiteral("{99999999-0000-0000-0000-000000000002}"));
    year->PropName = QStringLiteral("2004");
    for (int i = 1; i <= 2; ++i) {
        TCatalogItem* item = Catalog.CatalogItems()->Add();
        item->SetGUID(QStringLiteral("{77777777-0000-0000-0000-00000000000%1}").arg(i));
        item->FileName = QStringLiteral("/photos/%1.jpg").arg(i);
        TCatalogItemProp* link = item->Definition()->Add();
        link->SetGUID(QStringLiteral("{00000000-0000-0000-0000-000000000003}"));
        TCatalogItemProp* missing = item->Definition()->Add();
        missing->SetGUID(QStringLiteral("{DEADDEAD-0000-0000-0000-000000000000}"));
    }
}

TEST_F(CatalogMaintenanceTest, AFlatCatalogueModelIsConvertedWithTheFixedGUIDsAndWithoutLinksToMissingLabels)
{
    FillFlatModel(*Catalog);
    TRecordingSink progress;
    Catalog->ConvertFromFlatFile(&progress);

    EXPECT_EQ(progress.Texts.first(), QStringLiteral("Clearing existing catalog..."));
    EXPECT_TRUE(progress.Texts.contains(QStringLiteral("converting labels for Persons... 3 from 12")));
    EXPECT_TRUE(progress.Texts.contains(QStringLiteral("converting catalog entries... 2 from 2")));
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID || ':' || ParentGUID || ':' || PropValue FROM kvProp WHERE PropName IN"
                                       " ('Time Line', '2004') ORDER BY PropName")),
              (QStringList{QStringLiteral("{99999999-0000-0000-0000-000000000002}:") + catalog_guids::TimeLine + QStringLiteral(":A"),
                           catalog_guids::TimeLine + QLatin1Char(':') + catalog_guids::AutoCatalog + QStringLiteral(":A")}));
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) FROM kvProp WHERE ParentGUID = '%1'").arg(catalog_guids::Entities)), "12");
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT DISTINCT GUID FROM kvCatalogItemDefinition")),
              QStringList{"{00000000-0000-0000-0000-000000000003}"});
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT count(*) FROM kvCatalogItem")), "2");
}

TEST_F(CatalogMaintenanceTest, AConversionFailingHalfWayLeavesTheCatalogueAsItWas)
{
    Label(QStringLiteral("{8A000000-0000-0000-0000-000000000001}"), catalog_guids::Places, QStringLiteral("Home"));
    const QStringList before = Dump();
    FillFlatModel(*Catalog);
    TRecordingSink progress;
    progress.FailAt = QStringLiteral("converting catalog entries... 2");
    EXPECT_THROW(Catalog->ConvertFromFlatFile(&progress), ECatalogError);
    EXPECT_EQ(Dump(), before);
}

TEST_F(CatalogMaintenanceTest, TheModelsEntriesReachTheDataModule)
{
    TStringList lines;
    Catalog->ExportToCSV(&lines);
    EXPECT_EQ(lines.List(), Dump());
    Raw->Exec(QStringLiteral("INSERT INTO kvPropCategory VALUES ('{X}', 'x', 0)"));
    Catalog->ImportFromCSV(&lines);
    EXPECT_EQ(Dump(), lines.List());
    Raw.reset();
    Catalog->CompactAndRepairDatabase();
    EXPECT_EQ(Dump(), lines.List());
    TOwnedPtr<TCatalog> detached(NewObject<TCatalog>(nullptr));
    EXPECT_THROW(detached->ExportToCSV(&lines), ECatalogError);
}

// ---- The fuzz target's seeds -----------------------------------------------------------------------------------

TEST_F(CatalogDumpTest, TheDumpSeedsAndDamagedCopiesRestoreOrAreRefusedCleanly)
{
    const QDir corpus(QDir::cleanPath(QStringLiteral(BRS_TEST_DATA_DIR "/../../fuzz/dump-corpus")));
    std::mt19937 random(120);
    for (const auto& [name, bytes] : sample::DumpSeeds()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(Content(corpus.filePath(name)), bytes);
        sample::ExerciseDumpInput(*Module, bytes);
        for (int i = 0; i < 60; ++i) {
            QByteArray damaged = bytes;
            const int edits = 1 + int(random() % 4);
            for (int e = 0; e < edits && !damaged.isEmpty(); ++e) {
                const int at = int(random() % uint32_t(damaged.size()));
                switch (random() % 3) {
                case 0: damaged[at] = char(random() % 256); break;
                case 1: damaged.remove(at, 1 + int(random() % 8)); break;
                default: damaged.insert(at, "\n[kvProp,1]\n,\"\n"); break;
                }
            }
            sample::ExerciseDumpInput(*Module, damaged);
        }
    }
}

}  // namespace
}  // namespace brs::test
