// Compaction and repair of the catalogue file: SQLite's VACUUM INTO writes a rebuilt copy, which replaces the
// file by an atomic rename once it has passed its integrity check and reached the disk.
//
// TKVDM.CompactAndRepair ("Compact and repair failed: " with the reason; refused while another module of the
// process or another program holds the file) and the file routine behind it.
#include "kvCompact.h"
#include "kvDataModule.h"
#include "kvOffThread.h"
#include "kvSqlite.h"

#include "foundation/helpers/omPublic_Text.h"
#include "foundation/settings/omPublic_translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <cerrno>
#include <optional>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace brs {

namespace {

// How long compaction waits for other connections to let go of the file.
constexpr int CompactBusyTimeoutMs = 2000;

void RemoveFile(const QString& FileName)
{
    if (QFileInfo::exists(FileName) && !QFile::remove(FileName))
        throw ECatalogError(QStringLiteral("The old file %1 cannot be removed").arg(FileName));
}

// Brings a file or a folder to the disk.
void Sync(const QString& Name, bool Folder)
{
    const QByteArray path = QFile::encodeName(Name);
    const int handle = ::open(path.constData(), Folder ? (O_RDONLY | O_DIRECTORY) : O_RDWR);
    if (handle < 0 || ::fsync(handle) != 0) {
        const int error = errno;
        if (handle >= 0) ::close(handle);
        throw ECatalogError(QStringLiteral("%1 cannot be written to the disk: %2")
                                .arg(Name, QString::fromLocal8Bit(std::strerror(error))));
    }
    ::close(handle);
}

bool IsBusy(const EDatabaseError& Error)
{
    const int primary = Error.Code() & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace

bool CompactCatalogFile(const QString& FileName, int BusyTimeoutMs, const TOffThreadWork* Work)
{
    const QFileInfo info(FileName);
    if (!info.isFile()) throw ECatalogError(QStringLiteral("The catalogue file %1 does not exist").arg(FileName));
    const QString folder = info.absolutePath();
    const QString copy = folder + QLatin1Char('/') + CompactCopyName;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) RemoveFile(copy + QLatin1String(suffix));

    Database db;
    // Nothing is written before the file is held alone: the write-ahead log is left as the file has it.
    db.Open(info.absoluteFilePath(), BusyTimeoutMs, false, false, true);
    const auto cancelled = [Work] { return Work && Work->Cancelled(); };
    // A Cancel ends the wait for the file another connection holds, and interrupts the copy; the copy is
    // then removed below.
    std::optional<TOffThreadWork::TWatch> watch;
    if (Work) watch.emplace(*Work, db);
    try {
        // The exclusive lock is taken now and kept until the connection closes, through the rename.
        db.Execute("Compact.LockExclusive");
        db.Execute("Compact.Begin");
        db.Execute("Transaction.Commit");
    } catch (const EDatabaseError& e) {
        if (cancelled()) return false;
        if (IsBusy(e)) throw ECatalogError(QStringLiteral("Another program holds the catalogue (%1)").arg(e.Message()));
        throw;
    }
    try {
        db.Execute("Compact.Checkpoint");
        db.Named("Compact.VacuumInto").Bind("ATarget", copy).Execute();
        watch.reset();
        if (cancelled()) throw ECatalogError(QStringLiteral("cancelled"));
        {
            Database check;
            check.Open(copy, BusyTimeoutMs, false, true);
            std::optional<TOffThreadWork::TWatch> checking;
            if (Work) checking.emplace(*Work, check);
            Statement& result = check.Named("Compact.IntegrityCheck");
            const QString verdict = result.Step() ? result.Text(0) : QString();
            result.Reset();
            if (cancelled()) throw ECatalogError(QStringLiteral("cancelled"));
            if (verdict != QLatin1String("ok"))
                throw ECatalogError(QStringLiteral("The compacted copy fails its check: %1").arg(verdict.left(200)));
        }
        Sync(copy, false);
        // The last moment a Cancel keeps the file as it was (also one confirmed while the copy came to its end).
        if (Work && !Work->MayFinish()) throw ECatalogError(QStringLiteral("cancelled"));
        // The file leaves the write-ahead log, so that no log of the old file stays beside the new one.
        Statement& journal = db.Named("Compact.JournalDelete");
        const QString mode = journal.Step() ? journal.Text(0) : QString();
        journal.Reset();
        if (mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0 ||
            QFileInfo::exists(info.absoluteFilePath() + QLatin1String("-wal")))
            throw ECatalogError(QStringLiteral("The catalogue's log cannot be closed (%1)").arg(mode));
        if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
            throw ECatalogError(QStringLiteral("The compacted copy cannot replace the catalogue: %1")
                                    .arg(QString::fromLocal8Bit(std::strerror(errno))));
    } catch (const Exception&) {
        watch.reset();
        db.Close();
        for (const char* suffix : {"", "-journal"}) QFile::remove(copy + QLatin1String(suffix));
        // An error a Cancel caused (the interrupted copy or check) is the Cancel.
        if (cancelled()) return false;
        throw;
    }
    db.Close();
    Sync(folder, true);
    return true;
}

bool TKVDM::CompactAndRepair(TProgressSink* Progress)
{
    bool done = true;
    try {
        if (!Connected() || FCatalogFileName.isEmpty()) RaiseNoCatalogue();
        const QString file = FCatalogFileName;
        FBatch.reset();
        FDb->Close();
        QString failure;
        try {
            if (Database::OpenConnections(file) > 0)
                throw ECatalogError(QStringLiteral("Another data module of this program holds the catalogue"));
            // The copy is made on a thread of its own while the window goes on; the module's connection
            // stays closed meanwhile, so nothing of this program writes to the file.
            TOffThreadWork work(TranslateText(QStringLiteral("Compacting catalog...")), Progress);
            const int timeout = std::min(CompactBusyTimeoutMs, FCommandTimeout * 1000);
            done = work.Run([&] { return CompactCatalogFile(file, timeout, &work); });
        } catch (const Exception& e) {
            failure = e.Message();
        }
        // The connection opens again with the settings it had, on the new file or the old one.
        FDb->Open(file, FCommandTimeout * 1000);
        if (!failure.isEmpty()) throw ECatalogError(failure);
        if (done) qCInfo(lcCatalog).noquote() << "The catalogue" << file << "was compacted";
        else qCInfo(lcCatalog).noquote() << "The compaction of" << file << "was cancelled; the file is as it was";
    } catch (const Exception& e) {
        throw ECatalogError(TranslateText(QStringLiteral("Compact and repair failed: ")) + CrLf2 + e.Message());
    }
    return done;
}

}  // namespace brs
