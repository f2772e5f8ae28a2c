/*
 * Finds free names for image files and copies or moves each image together with its side files. A
 * transfer runs through Prepare (find the side files and their targets), Reserve (enter the target
 * names), Run (touch the disk) and Settle (take back the names of what did not go); Transfer does
 * all four at once. With the queue, Start and Wait stand in place of the direct Run. The listings
 * have no lock, so every step but Run belongs to the thread that owns the listing.
 */
#include "uFolderListing.h"

#include "uShellLog.h"

#include "foundation/system/uFileOperation.h"
#include "model/uWallSched_Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace brs {

namespace {

// The names in the folder but "." and "..", hidden ones too; with FilesOnly no folder (nor a link to one). One
// pass of readdir: a link or an entry of unknown type is asked once, relative to the open folder. Unreadable:
// none.
QStringList EntriesOf(const QString& Folder, bool FilesOnly)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(Folder).constData());
    if (!dir) return names;
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) continue;
        if (FilesOnly) {
            bool isDir = entry->d_type == DT_DIR;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                // With flags 0 the link is followed, so a link to a folder counts as a folder. A
                // dangling link makes the call fail and is listed as a file.
                isDir = ::fstatat(::dirfd(dir), raw, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (isDir) continue;
        }
        names << QFile::decodeName(raw);
    }
    return names;
}

// The text in lower case; ASCII (nearly every file name) without the Unicode tables, with the same result.
QString Lower(QStringView Text)
{
    QString lower(Text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(lower.data());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        // The first character outside ASCII discards what was written so far and converts the
        // whole text anew, since Unicode lower case may even change the length.
        if (c >= 0x80) return Text.toString().toLower();
        out[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    return lower;
}

// The name without its extension (a leading dot is no extension).
QString BaseOf(const QString& Name)
{
    const int dot = Name.lastIndexOf(QLatin1Char('.'));
    // "photo.old.nef" gives "photo.old"; ".nef", with its dot at 0, stays whole.
    return dot > 0 ? Name.left(dot) : Name;
}

}  // namespace

QSet<QString>& TFolderListing::NamesIn(const QString& Folder)
{
    auto found = FNames.find(Folder);
    if (found != FNames.end()) return *found;
    QSet<QString> names;
    for (const QString& entry : EntriesOf(Folder, false)) names.insert(Lower(entry));
    // An unreadable folder is kept as an empty set and not read again. The reference leads into
    // the cache, so Reserve and Settle edit the listing itself; do not hold it across a call for
    // another folder, whose insert may move the entries.
    return *FNames.insert(Folder, names);
}

QStringList TFolderListing::SideFilesOf(const QString& FileName)
{
    const QFileInfo info(FileName);
    const QString folder = info.absolutePath();
    auto found = FSides.find(folder);
    if (found == FSides.end()) {
        QHash<QString, QStringList> sides;
        const QDir dir(folder);
        // Each image's few side files are put in name order below.
        for (const QString& entry : EntriesOf(folder, true))
            if (entry.lastIndexOf(QLatin1Char('.')) > 0 && IsPhantomFile(entry))
                sides[Lower(BaseOf(entry))] << dir.filePath(entry);
        for (QStringList& group : sides)
            if (group.size() > 1) std::sort(group.begin(), group.end());
        found = FSides.insert(folder, sides);
    }
    // Both sides of the lookup are in lower case, so IMG.NEF finds img.xmp.
    QStringList sides = found->value(Lower(BaseOf(info.fileName())));
    // Needed when the file asked about is itself of a side file type. The comparison is by exact
    // text against absolute paths, so FileName should be absolute too.
    sides.removeAll(FileName);
    return sides;
}

QString TFolderListing::FreeImageName(const QString& Folder, const QString& Name, int MaxNumber)
{
    const QDir dir(Folder);
    const int dot = Name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? Name.left(dot) : Name;
    const QString extension = dot > 0 ? Name.mid(dot) : QString();
    if (!Taken(Folder, Name, base)) return dir.filePath(Name);
    for (int n = 1; n <= MaxNumber; ++n) {
        // The number goes into the base name, so the side files can carry it too: photo(1).nef
        // with photo(1).xmp.
        const QString numbered = base + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
        if (!Taken(Folder, numbered + extension, numbered)) return dir.filePath(numbered + extension);
    }
    return QString();
}

QString ImageTargetBesideSideFiles(const QString& Target, TFolderListing* Listing)
{
    const QFileInfo target(Target);
    // exists() follows a link and is false for a dangling one, whose name is occupied all the
    // same; hence the second test.
    if (target.exists() || target.isSymLink()) return Target;
    TFolderListing own;
    return (Listing ? Listing : &own)->FreeImageName(target.absolutePath(), target.fileName());
}

bool TFolderListing::Taken(const QString& Folder, const QString& Name, const QString& Base)
{
    const QSet<QString>& names = NamesIn(Folder);
    if (names.contains(Lower(Name))) return true;
    // The base in lower case once; each side file's name is that and the extension in lower case.
    const QString base = Lower(Base);
    QString candidate;
    // Each extension is appended as it stands and so has to bring its own dot. "Photo.nef" is
    // taken when the folder holds "photo.xmp" and ".xmp" is among the extensions.
    for (const QString& side : PhantomExtentions) {
        candidate.reserve(base.size() + side.size());
        candidate.resize(0);
        candidate += base;
        candidate += Lower(side);
        if (names.contains(candidate)) return true;
    }
    return false;
}

void TTransferJob::Run()
{
    auto transfer = [this](const QString& From, const QString& To) {
        return Move ? MoveFileNoReplace(From, To) : CopyFileNoReplace(From, To);
    };
    SidesDone.fill(false, Sides.size());
    // Marks the image's result as not yet known. If an exception leaves Run, TTransferQueue::Work
    // tells by this value whether the image had been settled.
    Error = EINPROGRESS;
    if (!transfer(Source, Target)) {
        // A failure that left errno at 0 must not read as success, so it becomes EIO.
        Error = errno ? errno : EIO;
        return;
    }
    Error = 0;
    for (qsizetype i = 0; i < Sides.size(); ++i) {
        // A side file that fails changes neither Error nor the image already transferred.
        SidesDone[i] = transfer(Sides[i], SideTargets[i]);
        if (!SidesDone[i]) qCWarning(lcShell) << "side file not transferred:" << Sides[i] << "to" << SideTargets[i];
    }
}

TTransferJob TFolderListing::Prepare(const QString& Source, const QString& Target, bool Move)
{
    TTransferJob job;
    job.Source = Source;
    job.Target = Target;
    job.Move = Move;
    job.Sides = SideFilesOf(Source);
    const int slash = Target.lastIndexOf(QLatin1Char('/'));
    // Target "/b/new.jpg" gives the base "/b/new", so the side file "/a/old.XMP" goes to
    // "/b/new.XMP", its extension spelled as on disk.
    const QString base = Target.left(slash + 1) + BaseOf(Target.mid(slash + 1));
    for (const QString& side : job.Sides) job.SideTargets << base + side.mid(side.lastIndexOf(QLatin1Char('.')));
    return job;
}

namespace {
QString NameOf(const QString& Path) { return Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1); }
}  // namespace

void TFolderListing::Reserve(TTransferJob& Job)
{
    QSet<QString>& names = NamesIn(QFileInfo(Job.Target).absolutePath());
    // Only the names not there before are given back by Settle.
    auto reserve = [&names](const QString& Path) {
        const QString name = Lower(NameOf(Path));
        if (names.contains(name)) return false;
        names.insert(name);
        return true;
    };
    Job.Reserved.clear();
    // Index 0 stands for the image and index i + 1 for side file i; Settle reads the list by the
    // same rule.
    Job.Reserved << reserve(Job.Target);
    for (const QString& side : Job.SideTargets) Job.Reserved << reserve(side);
}

void TFolderListing::Settle(const TTransferJob& Job)
{
    QSet<QString>& names = NamesIn(QFileInfo(Job.Target).absolutePath());
    for (qsizetype i = 0; i < Job.Reserved.size(); ++i) {
        // value() gives false past the end of SidesDone, so a side file without a result counts as
        // not gone and its reserved name is released.
        const bool went = !Job.Error && (i == 0 || Job.SidesDone.value(i - 1));
        if (Job.Reserved[i] && !went) names.remove(Lower(NameOf(i == 0 ? Job.Target : Job.SideTargets[i - 1])));
    }
    // The side files left the source folder with the image, so its grouping is read afresh when
    // next asked for.
    if (Job.Move && !Job.Error) FSides.remove(QFileInfo(Job.Source).absolutePath());
}

bool TFolderListing::Transfer(const QString& Source, const QString& Target, bool Move)
{
    TTransferJob job = Prepare(Source, Target, Move);
    Reserve(job);
    job.Run();
    Settle(job);
    // Set last, because the calls in Settle may change errno.
    errno = job.Error;
    return !job.Error;
}

// ---- The queue ------------------------------------------------------------------------------------------------

TTransferQueue::~TTransferQueue()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Set under the lock, so that a worker between testing its condition and falling asleep
        // cannot miss the wake-up.
        FStopping = true;
    }
    FQueued.notify_all();
    // A worker returns only once the queue is empty, so jobs still waiting are run first and have
    // to stay alive until here.
    for (std::thread& worker : FWorkers) worker.join();
}

void TTransferQueue::Start(TTransferJob* Job)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FJobs.push_back(Job);
        if (FWorkers.empty())
            for (int i = 0; i < FThreads; ++i) FWorkers.emplace_back([this] { Work(); });
    }
    FQueued.notify_one();
}

void TTransferQueue::Wait(TTransferJob* Job)
{
    std::unique_lock<std::mutex> lock(FLock);
    // Each waiter looks for its own job, which is why Work wakes them all. The entry is then
    // removed, so a second Wait without a new Start would not return.
    FFinished.wait(lock, [&] { return FDone.contains(Job); });
    FDone.remove(Job);
}

void TTransferQueue::Work()
{
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FQueued.wait(lock, [&] { return FStopping || !FJobs.empty(); });
        if (FJobs.empty()) return;  // stopping, every job run
        TTransferJob* job = FJobs.front();
        FJobs.pop_front();
        // Run goes without the lock, so that jobs overlap and Start and Wait are not held up by
        // disk work.
        lock.unlock();
        try {
            job->Run();
        } catch (...) {
            // Out of memory for a name: the image went or not as Run had noted, a side file not yet tried stays.
            if (job->Error == EINPROGRESS) job->Error = ENOMEM;
        }
        lock.lock();
        // Once the job is in FDone and the lock is free, its owner may destroy it; the worker does
        // not touch it after this.
        FDone.insert(job);
        FFinished.notify_all();
    }
}

}  // namespace brs
