#include "uWallSched_Transfer.h"

#include "uWallSched_Medium.h"
#include "uWallSched_Model.h"

#include "foundation/objects/XOMSort.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/FileVersionUtils.h"
#include "foundation/system/FolderSearch.h"
#include "foundation/system/VolumeInfo.h"
#include "foundation/system/omPublic_File.h"
#include "imaging/core/EnParallel.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

bool IsSeparator(QChar C) { return C == QLatin1Char('/') || C == QLatin1Char('\\'); }

// The folder without one separator ("/" or "\") at its start and one at its end.
QString TrimmedFolder(QString Folder)
{
    // Read through const access: an untouched text stays shared with the caller's.
    if (!Folder.isEmpty() && IsSeparator(Folder.at(0))) Folder.remove(0, 1);
    if (!Folder.isEmpty() && IsSeparator(Folder.at(Folder.size() - 1))) Folder.chop(1);
    return Folder;
}

// The name part of a path of either separator.
QString NamePartOfPath(const QString& Path)
{
    qsizetype i = Path.size();
    while (i > 0 && !IsSeparator(Path[i - 1])) --i;
    return Path.mid(i);
}

std::mutex ResolverLock;
TDriveLetterResolver& InstalledResolver()
{
    static TDriveLetterResolver resolver;
    return resolver;
}

// A stamp in whole milliseconds, the way both sides of a comparison are read.
int64_t StampMilliseconds(TDateTime Stamp) { return std::llround(double(Stamp) * 86400000.0); }

}  // namespace

TDriveLetterResolver SetDriveLetterResolver(TDriveLetterResolver Resolver)
{
    const std::lock_guard lock(ResolverLock);
    return std::exchange(InstalledResolver(), std::move(Resolver));
}

// ---- TBurnFile ---------------------------------------------------------------------------------------------

BRS_PUBLISHED(TBurnFile,
    prop("FileName", &Self::FileName, &Self::SetFileName),
    prop("TargetFolder", &Self::TargetFolder, &Self::SetTargetFolder),
    prop("ReferenceID", &Self::ReferenceID),
    prop("FileSize", &Self::FileSize),
    prop("DriveLetter", &Self::DriveLetter),
    prop("DiscNumber", &Self::DiscNumber),
    prop("DiscVolumeName", &Self::DiscVolumeName),
    prop("DiscSerial", &Self::DiscSerial).Stored(false))

void TBurnFile::SetFileName(const QString& Value)
{
    FFileName = Value;
    if (auto* list = dynamic_cast<TBurnFiles*>(Collection())) list->KeyChanged(this);
}

void TBurnFile::SetTargetFolder(const QString& Value)
{
    FTargetFolder = Value;
    if (auto* list = dynamic_cast<TBurnFiles*>(Collection())) list->KeyChanged(this);
}

QString TBurnFile::TargetFileName() const
{
    QString name = QString(DriveLetter) + QStringLiteral(":\\") + FTargetFolder + QLatin1Char('\\');
    return name + (TargetName.isEmpty() ? NamePartOfPath(FFileName) : TargetName);
}

// ---- TBurnFiles --------------------------------------------------------------------------------------------

BRS_PUBLISHED(TBurnFiles)

TBurnFiles::TBurnFiles(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TBurnFile::StaticClass(), Name, {}, Owner),
      // Keyed by the file alone (the entry's own text, nothing made per entry); a file goes into few folders.
      FIndex(std::make_unique<TListKeyIndex>(
          [](TListKeyIndex::TItem Item) { return static_cast<const TBurnFile*>(Item)->FileName(); }))
{
}

TBurnFiles::~TBurnFiles() = default;

void TBurnFiles::Notify(TCollectionItem* Item, TCollectionNotification Action)
{
    TCollection::Notify(Item, Action);
    if (!FIndex) return;
    const std::lock_guard lock(Lock());
    const auto& items = ItemList();
    if (Action == cnAdded) FIndex->Added(Item, !items.empty() && items.back() == Item);
    else FIndex->Removed(Item);
}

void TBurnFiles::Changed()
{
    TXOMClass::Changed();
    if (!FIndex) return;
    const std::lock_guard lock(Lock());
    FIndex->ListChanged();
}

void TBurnFiles::KeyChanged(TBurnFile* Entry)
{
    const std::lock_guard lock(Lock());
    if (FIndex) FIndex->KeyChanged(Entry);
}

bool TBurnFiles::IsDuplicate(const TBurnFile* Entry)
{
    return Entry && Listed(Entry->FileName(), Entry->TargetFolder(), Entry, nullptr);
}

bool TBurnFiles::Listed(const QString& FileName, const QString& TargetFolder, const TBurnFile* Except,
                        qsizetype* Unkeyed)
{
    const std::lock_guard lock(Lock());
    const bool keyedOnly = Unkeyed && FIndex->Pending() == *Unkeyed;
    if (Unkeyed && !keyedOnly) *Unkeyed = 0;  // the look-up keys every entry
    for (TListKeyIndex::TItem item : keyedOnly ? FIndex->KeyedBucket(FileName) : FIndex->Bucket(*this, FileName))
        if (item != Except &&
            static_cast<const TBurnFile*>(item)->TargetFolder().compare(TargetFolder, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TBurnFile* TBurnFiles::AddFile(const QString& TargetFolder, const QString& FileName, const QString& ReferenceID)
{
    return AddMadeEntry(MakeEntry(TargetFolder, FileName, ReferenceID, SizeOfFile(FileName)));
}

TBurnFile* TBurnFiles::MakeEntry(const QString& TargetFolder, const QString& FileName, const QString& ReferenceID,
                                 int64_t FileSize)
{
    auto* entry = new TBurnFile(nullptr);
    entry->FFileName = FileName;
    entry->FTargetFolder = TrimmedFolder(TargetFolder);
    entry->ReferenceID = ReferenceID;
    entry->FileSize = FileSize;
    return entry;
}

TBurnFile* TBurnFiles::AddMadeEntry(TBurnFile* Made, qsizetype* Unkeyed, bool Alone)
{
    // Looked for before the entry joins: one alike never joins the list (and so tells no one).
    if (!(Unkeyed && Alone) && Listed(Made->FFileName, Made->FTargetFolder, Made, Unkeyed)) {
        delete Made;
        return nullptr;
    }
    // Not keyed yet (a new entry is keyed at the next look-up).
    auto* entry = static_cast<TBurnFile*>(AddMade(Made));
    if (Unkeyed) ++*Unkeyed;
    return entry;
}

namespace {

// A file the folder search found, with its name as the system gave it (in its run's block of raw names).
struct TFoundEntry {
    QString FileName;
    QString TargetFolder;  // one text shared by the files of a folder
    QString Folder;        // with a trailing "/", one text shared by the files of a folder
    size_t RawName;        // where the name part starts in the run's block of raw names
    int64_t Size = 0;
};

// The files of a folder search, found on a thread of their own and handed to the caller in runs of
// consecutive files in the search's order, with the size of each (of a regular file, links followed; 0 for
// anything else or when it is gone) and, when the feed has a maker, the entry made for each. One system call
// per file, and making an entry, are most of the time of a large folder tree, so both are done on the shared
// worker threads, the runs found so far going out together from a thread of the reader's own, the sizes read
// relative to each run's folders; each run is handed over once its own files are done.
template <class TMade>
class TFileFeed {
public:
    // Makes the item of a found file, whose size is read (on a worker thread).
    using TMaker = std::function<TMade*(const TFoundEntry&)>;

    struct TRun {
        std::vector<TFoundEntry> Files;
        std::string RawNames;
        // The items made, one per file; the caller takes them (a null left behind), the rest go with the run.
        std::vector<TMade*> Made;
        std::atomic<bool> Done{false};
        TRun() = default;
        TRun(const TRun&) = delete;
        TRun& operator=(const TRun&) = delete;
        ~TRun()
        {
            for (TMade* item : Made) delete item;
        }
    };

    TFileFeed(const QString& SourceFolder, const QString& Masks, bool Recursive, const QString& Target, TMaker Maker)
        : FMaker(std::move(Maker))
    {
        FSource = QDir::cleanPath(SourceFolder);
        if (!FSource.endsWith(QLatin1Char('/'))) FSource += QLatin1Char('/');
        FTarget = Target;
        // Without threads to be had the search and the reading are done here, one after the other.
        try {
            FReadThread = std::thread([this] { ReadRuns(); });
        } catch (const std::system_error&) {
        }
        try {
            FSearchThread = std::thread([=, this] {
                pthread_setname_np(pthread_self(), "brs-file-search");  // a name for profilers
                Search(SourceFolder, Masks, Recursive);
            });
        } catch (const std::system_error&) {
            Search(SourceFolder, Masks, Recursive);
        }
        if (!FReadThread.joinable()) ReadRuns();
    }
    TFileFeed(const TFileFeed&) = delete;
    TFileFeed& operator=(const TFileFeed&) = delete;
    ~TFileFeed() { Stop(); }

    // A search still running ends at its next file, and runs not read yet are skipped.
    void Stop()
    {
        FStop = true;
        { const std::lock_guard lock(FLock); }  // a reader about to wait hears it
        FChanged.notify_all();
        if (FSearchThread.joinable()) FSearchThread.join();
        if (FReadThread.joinable()) FReadThread.join();
    }

    // Waits for the end of the search: false when it failed or was stopped (nothing is to be added then).
    bool Searched()
    {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [&] { return FSearched; });
        return FCompleted && !FFailure;
    }
    // The files found in all.
    size_t Count()
    {
        const std::lock_guard lock(FLock);
        return FCount;
    }
    // Whether Run (Index) would answer without waiting.
    bool Ready(size_t Index)
    {
        const std::lock_guard lock(FLock);
        return Handed(Index);
    }
    // Run Index, found and read; null after the last. The search's or the reader's failure passes on here.
    TRun* Run(size_t Index)
    {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [&] { return Handed(Index); });
        if (FFailure) std::rethrow_exception(FFailure);
        return Index < FRuns.size() ? FRuns[Index].get() : nullptr;
    }

private:
    static constexpr size_t RunSize = 128;
    // A system call's cost in the units the loop measures work in (pixels touched): a run of them is worth
    // threads.
    static constexpr int64_t CostPerRun = int64_t(RunSize) * 2048;

    // Under FLock: whether run Index (or the end of the runs, or a failure) is there for the caller.
    bool Handed(size_t Index) const
    {
        return FFailure || (Index < FRuns.size() && FRuns[Index]->Done.load(std::memory_order_acquire)) ||
               (FSearched && Index >= FRuns.size());
    }

    void Search(const QString& SourceFolder, const QString& Masks, bool Recursive)
    {
        std::unique_ptr<TRun> run;
        QString lastFolder, lastTarget;
        const auto publish = [&] {
            if (!run) return;
            const std::lock_guard lock(FLock);
            FCount += run->Files.size();
            FRuns.push_back(std::move(run));
            FChanged.notify_all();
        };
        // The disc folder of each source folder is made once and shared by the entries of its files.
        const auto collect = [&](const TFoundFile& File, bool& Stop) {
            if (FStop) {
                Stop = true;
                return;
            }
            if (!run) {
                run = std::make_unique<TRun>();
                run->Files.reserve(RunSize);
            }
            if (lastFolder.isNull() || (!File.Folder.isSharedWith(lastFolder) && File.Folder != lastFolder)) {
                lastFolder = File.Folder;
                QString relative = File.Folder.left(std::max<qsizetype>(File.Folder.size() - 1, 0));
                relative = relative.startsWith(FSource) ? relative.mid(FSource.size())
                                                        : QDir(FSource).relativeFilePath(relative);
                if (relative == QLatin1String(".")) relative.clear();
                relative.replace(QLatin1Char('/'), QLatin1Char('\\'));
                lastTarget = relative.isEmpty() ? FTarget
                             : FTarget.isEmpty() ? relative
                                                 : FTarget + QLatin1Char('\\') + relative;
            }
            run->Files.push_back({File.FileName, lastTarget, lastFolder, run->RawNames.size()});
            run->RawNames.append(File.RawName);
            run->RawNames.push_back('\0');
            if (run->Files.size() == RunSize) publish();
        };
        bool completed = false;
        std::exception_ptr failure;
        try {
            TStringList files;
            completed = SearchFolderFiles(SourceFolder, Masks, files, Recursive, collect, false);
            publish();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(FLock);
        FCompleted = completed;
        if (failure && !FFailure) FFailure = failure;
        FSearched = true;
        FChanged.notify_all();
    }

    // Takes the runs found and not read yet, all together, until the search has ended and all are read (or
    // the feed is stopped).
    void ReadRuns()
    {
        for (;;) {
            std::vector<TRun*> runs;
            {
                std::unique_lock lock(FLock);
                FChanged.wait(lock, [&] { return FRead < FRuns.size() || FSearched || FStop; });
                if (FStop || (FRead == FRuns.size() && FSearched)) return;
                // The runs themselves stay where they are while the list of runs grows.
                for (; FRead < FRuns.size(); ++FRead) runs.push_back(FRuns[FRead].get());
            }
            try {
                // The caller and the search keep a core each.
                ParallelRows(int(runs.size()), CostPerRun, std::max(1, DefaultImagingThreads() - 2),
                             [&](int Index) { ReadRun(*runs[size_t(Index)]); });
            } catch (...) {
                const std::lock_guard lock(FLock);
                if (!FFailure) FFailure = std::current_exception();
                FChanged.notify_all();
                return;
            }
        }
    }

    void ReadRun(TRun& Run)
    {
        if (!FStop) {
            if (FMaker) Run.Made.reserve(Run.Files.size());
            int folder = -1;
            const QString* opened = nullptr;
            for (TFoundEntry& file : Run.Files) {
                if (!opened || (!file.Folder.isSharedWith(*opened) && file.Folder != *opened)) {
                    if (folder >= 0) ::close(folder);
                    folder = ::open(QFile::encodeName(file.Folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                    opened = &file.Folder;
                }
                struct stat st {};
                file.Size = folder >= 0 && ::fstatat(folder, Run.RawNames.data() + file.RawName, &st, 0) == 0 &&
                                    S_ISREG(st.st_mode)
                                ? int64_t(st.st_size)
                                : 0;
                if (FMaker) Run.Made.push_back(FMaker(file));
            }
            if (folder >= 0) ::close(folder);
        }
        Run.Done.store(true, std::memory_order_release);
        // Under the lock, so that a caller about to wait hears it.
        { const std::lock_guard lock(FLock); }
        FChanged.notify_all();
    }

    const TMaker FMaker;
    QString FSource, FTarget;
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    std::condition_variable FChanged;
    // Under FLock: the runs published (each fixed once published), how many went to the reader, the count of
    // files, and the search's end.
    std::vector<std::unique_ptr<TRun>> FRuns;
    size_t FRead = 0;
    size_t FCount = 0;
    bool FSearched = false;
    bool FCompleted = false;
    std::exception_ptr FFailure;
    std::thread FSearchThread, FReadThread;
};

}  // namespace

// How many entries are keyed at a time while AddFolder waits for the search: few enough that a run that
// arrives meanwhile is taken on soon.
constexpr qsizetype KeySlice = 256;

void TBurnFiles::AddFolder(const QString& SourceFolder, const QString& TargetFolder, const QString& Masks,
                           bool Recursive, const TBurnProgressCallback& Callback)
{
    bool cancel = false;
    // A cancel heard before the first file adds nothing.
    if (Callback) Callback(nullptr, TranslateText(QStringLiteral("searching files...")), cancel);
    if (cancel) return;
    const int before = Count();
    // For a list that starts empty (where no file found can be listed already) the entries are made on the
    // worker threads with the sizes, and join the list here in the search's order. Into a list that holds
    // entries each file is looked for first, and an entry is made here only for a file not listed.
    using TFeed = TFileFeed<TBurnFile>;
    TFeed::TMaker maker;
    if (before == 0)
        maker = [](const TFoundEntry& File) { return MakeEntry(File.TargetFolder, File.FileName, QString(), File.Size); };
    TFeed feed(SourceFolder, Masks, Recursive, TrimmedFolder(TargetFolder), maker);
    // A callback hears "adding files..." after the whole search, as the entries' step, and may cancel it: the
    // entries join after the search then. Without one they join while the search goes on.
    if (Callback) {
        if (!feed.Searched()) {
            feed.Run(0);  // passes a failure on
            return;
        }
        Callback(nullptr, TranslateText(QStringLiteral("adding files...")), cancel);
        if (cancel) return;
        const std::lock_guard lock(Lock());
        FIndex->Reserve(Count() + qsizetype(feed.Count()));
    }
    // Without a callback a search that fails takes the entries it brought back out.
    const auto takeBack = [&] {
        if (Callback) return;
        feed.Stop();
        while (Count() > before) Free(Items(Count() - 1));
    };
    // Without a callback the entries of the files found are keyed by the index a slice at a time whenever the
    // next run is not ready yet (instead of waiting), and the rest at the end.
    qsizetype unkeyed = 0;
    const auto keyEntries = [&](qsizetype Most) {
        const std::lock_guard lock(Lock());
        FIndex->KeyPending(*this, Most);
        unkeyed = std::max<qsizetype>(FIndex->Pending(), 0);
    };
    for (size_t r = 0;; ++r) {
        TFeed::TRun* run = nullptr;
        try {
            while (unkeyed > 0 && !feed.Ready(r)) keyEntries(KeySlice);
            run = feed.Run(r);
        } catch (...) {
            takeBack();
            throw;
        }
        if (!run) break;
        for (size_t i = 0; i < run->Files.size(); ++i) {
            TBurnFile* entry = nullptr;
            if (maker) {
                if (i >= run->Made.size()) break;  // a run handed over whole has an item for each file
                entry = AddMadeEntry(std::exchange(run->Made[i], nullptr), Callback ? nullptr : &unkeyed, true);
            } else {
                const TFoundEntry& file = run->Files[i];
                const QString folder = TrimmedFolder(file.TargetFolder);
                if (!Listed(file.FileName, folder, nullptr, Callback ? nullptr : &unkeyed)) {
                    entry = static_cast<TBurnFile*>(AddMade(MakeEntry(folder, file.FileName, QString(), file.Size)));
                    if (!Callback) ++unkeyed;
                }
            }
            if (!entry || !Callback) continue;
            Callback(this, run->Files[i].FileName.mid(run->Files[i].FileName.lastIndexOf(QLatin1Char('/')) + 1),
                     cancel);
            if (cancel) return;
        }
    }
    if (!Callback && !feed.Searched()) takeBack();
    if (unkeyed > 0) keyEntries(-1);
}

bool TBurnFiles::HasBurnedFiles() const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->IsBurned()) return true;
    return false;
}

bool TBurnFiles::HasUnburnedFiles() const
{
    for (int i = 0; i < Count(); ++i)
        if (!Items(i)->IsBurned()) return true;
    return false;
}

void TBurnFiles::Reset()
{
    for (int i = 0; i < Count(); ++i) {
        TBurnFile* entry = Items(i);
        entry->DiscNumber = 0;
        entry->DiscVolumeName.clear();
        entry->DriveLetter = QLatin1Char(' ');
    }
}

void TBurnFiles::UpdateDiscSerial(int DiscNumber)
{
    ClearMediaCache();
    TDriveLetterResolver resolver;
    {
        const std::lock_guard lock(ResolverLock);
        resolver = InstalledResolver();
    }
    for (int i = 0; i < Count(); ++i) {
        TBurnFile* entry = Items(i);
        if (entry->DiscNumber != DiscNumber) continue;
        const QString mount = resolver ? resolver(entry->DriveLetter) : QString();
        entry->DiscSerial = mount.isEmpty() ? 0 : GetVolumeSerial(QDir::cleanPath(mount) + QLatin1Char('/'));
    }
}

// ---- TFTPFileItem ----------------------------------------------------------------------------------------------

BRS_PUBLISHED(TFTPFileItem,
    prop("LocalFileName", &Self::LocalFileName, &Self::SetLocalFileName),
    prop("FTPFileName", &Self::FTPFileName, &Self::SetFTPFileName),
    prop("ImageItemGUID", &Self::ImageItemGUID, &Self::SetImageItemGUID),
    prop("ImageItemCollectionGUID", &Self::ImageItemCollectionGUID),
    prop("ImageItemGalleryGUID", &Self::ImageItemGalleryGUID),
    prop("ImageItemFileName", &Self::ImageItemFileName, &Self::SetImageItemFileName),
    prop("ImageItemDimensions", &Self::ImageItemDimensions),
    prop("ThumbItemDimensions", &Self::ThumbItemDimensions),
    prop("ImageItemFileStamp", &Self::ImageItemFileStamp).Type(TypeInfoTDateTime()),
    prop("ImageItemFileSize", &Self::ImageItemFileSize),
    prop("SortLength", &Self::SortLength).Stored(false))

void TFTPFileItem::KeyChanged()
{
    if (auto* list = dynamic_cast<TFTPFileItems*>(Collection())) list->KeyChanged(this);
}

void TFTPFileItem::SetLocalFileName(const QString& Value) { FLocalFileName = Value; KeyChanged(); }
void TFTPFileItem::SetFTPFileName(const QString& Value) { FFTPFileName = Value; KeyChanged(); }
void TFTPFileItem::SetImageItemGUID(const QString& Value) { FImageItemGUID = Value; KeyChanged(); }
void TFTPFileItem::SetImageItemFileName(const QString& Value) { FImageItemFileName = Value; KeyChanged(); }

int TFTPFileItem::SortLength() const
{
    if (FFTPFileName.contains(QLatin1String(UploadStateFileName), Qt::CaseInsensitive)) return 99999999;
    const auto separators = std::count_if(FFTPFileName.cbegin(), FFTPFileName.cend(), IsSeparator);
    return int(FFTPFileName.size() + 1000 * separators);
}

// ---- TFTPFileItems ---------------------------------------------------------------------------------------------

BRS_PUBLISHED(TFTPFileItems,
    prop("FTPRoot", &Self::FTPRoot),
    prop("LocalRoot", &Self::LocalRoot),
    prop("TemplateTag", &Self::TemplateTag),
    prop("VersionInfo", &Self::VersionInfo))

TFTPFileItems::TFTPFileItems(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TFTPFileItem::StaticClass(), Name, {}, Owner)
{
    const auto entry = [](TListKeyIndex::TItem Item) { return static_cast<const TFTPFileItem*>(Item); };
    FIndexes[kLocal] = std::make_unique<TListKeyIndex>([=](auto Item) { return entry(Item)->LocalFileName(); });
    FIndexes[kFTP] =
        std::make_unique<TListKeyIndex>([=](auto Item) { return entry(Item)->FTPFileName().toCaseFolded(); });
    FIndexes[kImageFile] =
        std::make_unique<TListKeyIndex>([=](auto Item) { return entry(Item)->ImageItemFileName(); });
    FIndexes[kGUID] = std::make_unique<TListKeyIndex>([=](auto Item) { return entry(Item)->ImageItemGUID(); });
}

TFTPFileItems::~TFTPFileItems() = default;

void TFTPFileItems::Notify(TCollectionItem* Item, TCollectionNotification Action)
{
    TCollection::Notify(Item, Action);
    if (!FIndexes[0]) return;
    const std::lock_guard lock(Lock());
    const auto& items = ItemList();
    const bool appended = !items.empty() && items.back() == Item;
    for (auto& index : FIndexes) {
        if (Action == cnAdded) index->Added(Item, appended);
        else index->Removed(Item);
    }
}

void TFTPFileItems::Changed()
{
    TXOMClass::Changed();
    if (!FIndexes[0]) return;
    const std::lock_guard lock(Lock());
    for (auto& index : FIndexes) index->ListChanged();
}

void TFTPFileItems::KeyChanged(TFTPFileItem* Entry)
{
    const std::lock_guard lock(Lock());
    for (auto& index : FIndexes)
        if (index) index->KeyChanged(Entry);
}

const TListKeyIndex::TBucket& TFTPFileItems::Bucket(TKey Key, const QString& Name)
{
    return FIndexes[Key]->Bucket(*this, Key == kFTP ? Name.toCaseFolded() : Name);
}

TFTPFileItem* TFTPFileItems::First(TKey Key, const QString& Name)
{
    const std::lock_guard lock(Lock());
    const auto& bucket = Bucket(Key, Name);
    return bucket.isEmpty() ? nullptr : const_cast<TFTPFileItem*>(static_cast<const TFTPFileItem*>(bucket.front()));
}

TFTPFileItem* TFTPFileItems::FindLocalFileName(const QString& Name) { return First(kLocal, Name); }

TFTPFileItem* TFTPFileItems::FindLastLocalFileName(const QString& Name)
{
    const std::lock_guard lock(Lock());
    const auto& bucket = Bucket(kLocal, Name);
    return bucket.isEmpty() ? nullptr : const_cast<TFTPFileItem*>(static_cast<const TFTPFileItem*>(bucket.back()));
}

std::vector<TFTPFileItem*> TFTPFileItems::AllLocalFileName(const QString& Name)
{
    const std::lock_guard lock(Lock());
    std::vector<TFTPFileItem*> all;
    for (TListKeyIndex::TItem item : Bucket(kLocal, Name))
        all.push_back(const_cast<TFTPFileItem*>(static_cast<const TFTPFileItem*>(item)));
    return all;
}

TFTPFileItem* TFTPFileItems::FindFTPFileName(const QString& Name) { return First(kFTP, Name); }

TFTPFileItem* TFTPFileItems::FindImageItemFileName(const QString& Name) { return First(kImageFile, Name); }

TFTPFileItem* TFTPFileItems::FindImageItem(const TImageItem* Image, const QString& LocalName)
{
    if (!Image) return nullptr;
    const std::lock_guard lock(Lock());
    for (TListKeyIndex::TItem item : Bucket(kImageFile, Image->FileName)) {
        auto* entry = const_cast<TFTPFileItem*>(static_cast<const TFTPFileItem*>(item));
        if (LocalName.isEmpty() || entry->LocalFileName() == LocalName) return entry;
    }
    return nullptr;
}

TFTPFileItem* TFTPFileItems::FindLocalGUID(const QString& GUID)
{
    return GUID.isEmpty() ? nullptr : First(kGUID, GUID);
}

int TFTPFileItems::FileSizeSum() const
{
    int64_t sum = 0;
    for (int i = 0; i < Count(); ++i) sum += SizeOfFile(Items(i)->LocalFileName());
    return int(std::clamp<int64_t>(sum, 0, std::numeric_limits<int32_t>::max()));
}

bool TFTPFileItems::HasChanged(const TFTPFileItem* Candidate)
{
    if (!Candidate) return true;
    const TFTPFileItem* listed = FindFTPFileName(Candidate->FTPFileName());
    return !listed || listed->ImageItemFileSize != Candidate->ImageItemFileSize ||
           StampMilliseconds(listed->ImageItemFileStamp) != StampMilliseconds(Candidate->ImageItemFileStamp);
}

bool TFTPFileItems::HasOriginalChanged(const TFTPFileItem* Entry) const
{
    if (!Entry) return true;
    const QString& source = Entry->ImageItemFileName();
    TDateTime stamp = 0;
    if (source.isEmpty() || !TryFileStamp(source, stamp) || !QFileInfo::exists(Entry->LocalFileName())) return true;
    return SizeOfFile(source) != int64_t(Entry->ImageItemFileSize) ||
           StampMilliseconds(FileStampGMT(source)) != StampMilliseconds(Entry->ImageItemFileStamp);
}

void TFTPFileItems::SortByLocation()
{
    TXOMQuickSort().Sort(this, {QStringLiteral("SortLength"), QStringLiteral("LocalFileName")}, stAscending, {});
}

// ---- TFTPFileModel ---------------------------------------------------------------------------------------------

BRS_PUBLISHED(TFTPFileModel,
    prop("FTPItems", &Self::FTPItems, &Self::SetFTPItems))

TFTPFileModel::TFTPFileModel(TComponent* Owner)
    : TXOMModel(Owner), FItems(NewObject<TFTPFileItems>(QStringLiteral("FTPItems"), this))
{
}

TFTPFileModel::~TFTPFileModel() { Free(FItems); }

TFTPFileItem* TFTPFileModel::AddFile(const QString& LocalFileName, TImageGallery* Gallery,
                                     TImageCollection* Collection, TImageItem* Image, bool Force,
                                     const QString& ImageDimensions, const QString& ThumbDimensions)
{
    if (!Force && FItems->FindLocalFileName(LocalFileName)) return nullptr;
    TFTPFileItem* entry = FItems->Add();
    entry->SetLocalFileName(LocalFileName);
    entry->SetFTPFileName(FItems->LocalRoot.isEmpty() ? LocalFileName
                                                      : QDir(FItems->LocalRoot).relativeFilePath(LocalFileName));
    try {
        if (Collection) entry->ImageItemCollectionGUID = Collection->GUID();
        if (Gallery) entry->ImageItemGalleryGUID = Gallery->GUID();
        if (Image) {
            entry->SetImageItemGUID(Image->GUID());
            entry->ImageItemFileSize = Image->FileSize;
            entry->ImageItemFileStamp = Image->FileStamp;
            entry->SetImageItemFileName(Image->FileName);
        } else {
            entry->ImageItemFileSize = uint32_t(SizeOfFile(LocalFileName));
            entry->ImageItemFileStamp = FileStampGMT(LocalFileName);
        }
        entry->ImageItemDimensions = ImageDimensions;
        entry->ThumbItemDimensions = ThumbDimensions;
    } catch (const Exception& e) {
        qCWarning(lcModel) << "the upload entry of" << LocalFileName << "is incomplete:" << e.Message();
    }
    return entry;
}

TFTPFileItem* TFTPFileModel::Add(const QString& LocalFileName)
{
    return AddFile(LocalFileName, nullptr, nullptr, nullptr, false, QStringLiteral("0x0"), QStringLiteral("0x0"));
}

void TFTPFileModel::Remove(const QString& Name)
{
    for (TFTPFileItem* entry : FItems->AllLocalFileName(Name)) Free(entry);
}

macros::TStoredResourceEvent TFTPFileModel::StoredResourceEvent()
{
    return [this](const QString& StoredFileName) { Add(StoredFileName); };
}

void ParseResources(TStrings* Text, THTMLResources* Resources, TFTPFileModel* Model, const QString& TargetFolder)
{
    macros::TMacroParser::ParseResources(Text, Resources, Model ? Model->StoredResourceEvent() : macros::TStoredResourceEvent(),
                                 TargetFolder);
}

void TFTPFileModel::Prepare(const QString& LocalRoot, const QString& TemplateTag)
{
    FItems->LocalRoot = LocalRoot;
    FItems->TemplateTag = TemplateTag;
    FItems->VersionInfo = ProgramVersionText();
}

void TFTPFileModel::Save(const QString& FileName, bool Compressed)
{
    ResultCode = 0;
    ResultText.clear();
    try {
        TXOMModel::Save(FileName, Compressed);
        Add(FileName);
    } catch (const Exception& e) {
        ResultCode = 1;
        ResultText = e.Message();
        qCWarning(lcModel) << "the upload state" << FileName << "could not be saved:" << e.Message();
    }
}

}  // namespace brs
