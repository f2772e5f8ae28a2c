#include "uEffectProcessor_batch.h"

#include "uEffectProcessor_readahead.h"
#include "uSideFiles.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/ComponentStream.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_File.h"
#include "imaging/core/EnParallel.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "model/uWallSched_Exif.h"
#include "model/uWallSched_Geometry.h"
#include "model/uWallSched_IPTC.h"
#include "model/uImageSave.h"
#include "model/uWallSched_Model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace brs {

BRS_PUBLISHED(TBatchEffectProcessor,
    prop("Effects", &Self::Effects, &Self::SetEffects),
    prop("Collection", &Self::Collection, &Self::SetCollection),
    prop("OutputFolder", &Self::OutputFolder),
    prop("StoreResultsAsVersion", &Self::StoreResultsAsVersion).Default(false),
    prop("SaveImages", &Self::SaveImages).Default(false),
    // Never written; a reference read from a file is skipped (Load keeps the model it has).
    prop("Model", &Self::Model, &Self::SetModel).Stored(false))

namespace {

TOwnedPtr<TImageCollection> NewBatchCollection()
{
    TOwnedPtr<TImageCollection> c(NewObject<TImageCollection>(nullptr));
    c->SetFromGallery(true);
    return c;
}

// The first symbolic link on the way from Folder (which may be one: the user chose it) down to FileName, the
// file itself included; empty without one. A write through it would reach a file outside the folder.
QString LinkBelow(const QString& FileName, const QString& Folder)
{
    const QString folder = QDir::cleanPath(QDir(Folder).absolutePath());
    for (QString path = QDir::cleanPath(QFileInfo(FileName).absoluteFilePath());
         path.size() > folder.size() && path.startsWith(folder); path = QFileInfo(path).path())
        if (QFileInfo(path).isSymLink()) return path;
    return QString();
}

// Folder names compared as whole components: "/p/out" holds "/p/out/a.jpg" and "/p/out/x/a.jpg", not
// "/p/out2/a.jpg".
bool LiesIn(const QString& FileName, const QString& Folder)
{
    const QString folder = QDir::cleanPath(QDir(Folder).absolutePath());
    const QString dir = QDir::cleanPath(QFileInfo(FileName).absolutePath());
    if (dir == folder) return true;
    return dir.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

QString Absolute(const QString& FileName) { return QDir::cleanPath(QFileInfo(FileName).absoluteFilePath()); }

bool DeviceAndInode(const QString& Path, dev_t& Device, ino_t& Inode)
{
    struct stat st {};
    if (::stat(QFile::encodeName(Path).constData(), &st) != 0) return false;
    Device = st.st_dev;
    Inode = st.st_ino;
    return true;
}

}  // namespace

// What a name leads to on disk, whatever the spelling: an existing file by its device and inode, a missing
// one by its folder's device and inode and its own name. Symbolic links, bind mounts and hard links of one
// file give one key; a name whose folder is missing keeps its absolute text.
TFileKey FileKeyOf(const QString& FileName)
{
    TFileKey key;
    if (DeviceAndInode(FileName, key.Device, key.Inode)) return key;
    const QFileInfo info(FileName);
    if (DeviceAndInode(info.absolutePath(), key.Device, key.Inode))
        key.Name = info.fileName();
    else
        key.Name = Absolute(FileName);
    key.Missing = true;
    return key;
}

size_t qHash(const TFileKey& Key, size_t Seed)
{
    return qHashMulti(Seed, quint64(Key.Device), quint64(Key.Inode), Key.Name, Key.Missing);
}

namespace {

// Whether the picture of Item's file is stored turned (an EXIF orientation other than 1).
bool StoredTurned(TImageItem& Item)
{
    TOwnedPtr<TTif> tif;
    Item.InitExif(tif, 5120, true);
    return tif && UprightTurnOf(*tif) != 0;
}

// A batch with pixel steps works on the picture as it is seen: turned upright by the file's EXIF orientation
// (the save then writes Orientation 1). A picture turned already is left as it is.
void TurnUpright(TImageItem& Item) { Item.AutoRotateOnExif(false, -1, true, true); }

// Turns a written result upright by its EXIF orientation before that tag goes: a JPEG whose sides are whole
// blocks losslessly, any other file through its pixels (nothing trimmed), the metadata kept.
void TurnResultUpright(TImageItem& Result, const TSaveSettings& Save)
{
    TOwnedPtr<TTif> tif;
    Result.InitExif(tif, 5120);
    if (!tif || UprightTurnOf(*tif) == 0) return;
    if (Result.IsJpeg() && LosslessTurnKeepsEveryPixel(Result.FileName)) {
        Result.AutoRotateOnExif(true, Save.JPGSaveQuality, false, true);
        return;
    }
    const bool load = Result.Graphic()->IsEmpty();
    if (load) Result.Load(0, 0);
    const auto unload = qScopeGuard([&] {
        if (load) Result.Unload();
    });
    if (Result.IsLoadPlaceholder()) throw Exception(Result.LoadMessage());
    TurnUpright(Result);
    if (!Result.SaveBase(Result.FileName, QString(), Save.JPGSaveQuality, 0, true, true, true, Save.TifCompression))
        throw Exception(Format(TranslateText(QStringLiteral("%s was not written")), {Result.FileName}));
}

// Every source file of the tree, by what it is on disk.
void CollectSources(TImageCollection* Collection, QSet<TFileKey>& Sources)
{
    for (int i = 0; i < Collection->Images(); ++i) Sources.insert(FileKeyOf(Collection->Items()->Items(i)->FileName));
    for (int i = 0; i < Collection->SubFolders()->Count(); ++i) CollectSources(Collection->SubFolders()->Items(i), Sources);
}

// The folder name of a sub-folder at its 1-based position.
QString SubFolderName(TImageCollection* SubFolder, int Position)
{
    QString name = SubFolder->CollectionName;
    if (name.trimmed().isEmpty()) name = QStringLiteral("SubFolder%1").arg(Position);
    if (!IsValidFileName(name)) name = BuildValidFileName(name);
    return name;
}

}  // namespace

// What the pending-metadata steps of the list leave for the written result of one image.
struct TBatchPending {
    TOwnedPtr<TImageDetails> Details{NewObject<TImageDetails>()};
    TOwnedPtr<TRedateSettings> Redate{NewObject<TRedateSettings>(nullptr)};
    bool Redating = false;
    bool RemoveExif = false;
    bool UpdateThumb = false;
};

// One image's pass through the list: what the steps leave for the final save and after it.
struct TBatchImagePass {
    TImageItem* Source;
    TImageItem* Work;
    QString SourceName;
    bool InPlace;
    TSaveSettings& Save;                 // the run's final save
    QHash<TFileKey, QString>& Written;   // the run's results
    std::function<void(const QString&)> AddResult;  // to the result list, in the collection's order
    bool Last = false;                   // the step is the list's last
    bool SaveAtEnd;
    QString SavedByStep;
    TBatchPending Pending;
};

namespace {

// How a step of each pending kind is noted (the last redate counts; every IPTC step is kept in order).
const struct {
    TEffect Effect;
    void (*Note)(TBatchPending& Pending, const TEffectObject& Step);
} PendingNotes[] = {
    {efRedate, [](TBatchPending& P, const TEffectObject& S) {
         P.Redate->Assign(S.RedateSettings());
         P.Redating = true;
     }},
    {efIPTC, [](TBatchPending& P, const TEffectObject& S) { P.Details->Add()->Assign(S.Properties()); }},
    {efRemoveExif, [](TBatchPending& P, const TEffectObject&) { P.RemoveExif = true; }},
    {efUpdateExifThumb, [](TBatchPending& P, const TEffectObject&) { P.UpdateThumb = true; }},
};

void NotePending(TBatchPending& Pending, const TEffectObject& Step)
{
    for (const auto& row : PendingNotes)
        if (row.Effect == Step.Effect()) return row.Note(Pending, Step);
    throw Exception(Format(TranslateText(QStringLiteral("The step %s cannot wait for the written file")),
                           {EffectIdentifier(Step.Effect())}));
}

// What the pass keeps of a step of the file-command and save phases once it ran; the other kinds of those
// phases leave nothing.
const struct {
    TEffect Effect;
    void (*Follow)(TBatchImagePass& Pass, const TEffectObject& Step);
} StepFollowUps[] = {
    // The final save embeds the step's profile.
    {efICSColors, [](TBatchImagePass& P, const TEffectObject& S) {
         P.Save.ICMSettings()->Assign(S.ICSSettings());
         P.Save.UseICM = true;
     }},
    // In place, the source follows its renamed file (its image name too, when that was the file's name).
    {efRename, [](TBatchImagePass& P, const TEffectObject&) {
         if (!P.InPlace) return;
         const QString oldName = QFileInfo(P.Source->FileName).fileName();
         if (P.Source->GetImageName().compare(oldName, Qt::CaseInsensitive) == 0)
             P.Source->SetImageName(QFileInfo(P.Work->FileName).fileName());
         P.Source->FileName = P.Work->FileName;
     }},
    // The final save writes with the step's settings; the profile a colour-profile step before it chose stays
    // the one embedded, unless the step converts the colours itself.
    {efConvertFile, [](TBatchImagePass& P, const TEffectObject& S) {
         const bool profiled = P.Save.UseICM;
         const TOwnedPtr<TICSSettings> profile(NewObject<TICSSettings>(nullptr));
         profile->Assign(P.Save.ICMSettings());
         P.Save.Assign(S.SaveSettings());
         if (!profiled || P.Save.UseICM) return;
         P.Save.UseICM = true;
         P.Save.ICMSettings()->Assign(profile.get());
     }},
    // The file the step wrote is a result; as the list's last step it is the save at the end.
    {efSave, [](TBatchImagePass& P, const TEffectObject&) {
         P.SavedByStep = P.Work->Remark;
         if (!P.SavedByStep.isEmpty()) P.Written.insert(FileKeyOf(P.SavedByStep), P.SourceName);
         P.AddResult(P.SavedByStep);
         if (P.Last) P.SaveAtEnd = false;
     }},
};

void FollowStep(TBatchImagePass& Pass, const TEffectObject& Step)
{
    for (const auto& row : StepFollowUps)
        if (row.Effect == Step.Effect()) return row.Follow(Pass, Step);
}

}  // namespace

bool HasBatchFollowUp(TEffect Effect)
{
    return std::any_of(std::begin(StepFollowUps), std::end(StepFollowUps), [&](const auto& r) { return r.Effect == Effect; });
}

bool HasPendingNote(TEffect Effect)
{
    return std::any_of(std::begin(PendingNotes), std::end(PendingNotes), [&](const auto& r) { return r.Effect == Effect; });
}

TBatchRunPlan PlanBatchRun(const TEffectObjects& Effects)
{
    TBatchRunPlan plan;
    plan.NeedsPixels = Effects.NeedsLoading();
    if (Effects.Count() > 0) {
        plan.StartsWithLoad = Effects.Items(0)->Effect() == efLoad;
        plan.FirstStepResize = Effects.Items(0)->Effect() == efResize;
    }
    for (int e = 0; e < Effects.Count(); ++e)
        if (BatchPhase(Effects.Items(e)->Effect()) == bpPendingMetadata) plan.PendingKinds.insert(Effects.Items(e)->Effect());
    return plan;
}

int DefaultImagesInWork(int Threads)
{
    // The image on the run's thread, and a step thread and a save thread for every two threads (at least
    // one, at most seven).
    return Threads <= 1 ? 1 : std::clamp(Threads / 2 + 1, 2, 8);
}

namespace {
// Above this many pixels in the saves in hand no other save joins them: large pictures are saved one at a
// time beside the image in work (two pictures held, as with the read ahead of whole pictures).
constexpr int64_t CMaxPixelsAside = 8 * 1000 * 1000;
// The largest picture whose steps go to a step thread (see MayStepAside).
constexpr int64_t CMaxPixelsStepped = 1000 * 1000;

// The list's first step, a resize, on a picture that may have been resized while it was loaded, through
// Processor; true when that resize was taken.
bool FirstResizeOn(TEffectProcessor& Processor, TEffectObject* Effect, TImageItem* Work, const QString& SourceName);

// The kinds whose step may run on a step thread: each only changes the work copy's picture through the
// transforms (no file, record, catalogue, window or script), and reads nothing but its own settings. A
// conversion step renames the work copy only (with a colour profile it runs here, see MayStepAside).
constexpr TEffect CSteppedKinds[] = {efResize, efSharpen, efNegative, efGray, efGaussianBlur, efSmooth,
                                     efBrightness, efContrast, efSaturate, efConvertFile};

bool IsSteppedKind(TEffect Effect)
{
    return std::find(std::begin(CSteppedKinds), std::end(CSteppedKinds), Effect) != std::end(CSteppedKinds);
}

// Whether a step, with the settings it has now, may run on a step thread: a resize whose sides are given
// (one still to be taken from the first image writes them back into the step) and which says nothing (a
// resize to 16 or 256 colours tells the user), a conversion without a colour profile.
bool MayStepAsideNow(const TEffectObject& Step)
{
    if (!IsSteppedKind(Step.Effect())) return false;
    if (Step.Effect() == efResize) {
        const TResizeSettings* r = Step.ResizeSettings();
        return r->Width >= 0 && r->Height >= 0 &&
               !(r->Interpolated && (r->Format == ifColor16 || r->Format == ifColor256));
    }
    if (Step.Effect() == efConvertFile) return !Step.SaveSettings()->UseICM;
    return true;
}

// Jobs handed over by one thread (the run's) to up to Threads worker threads, made when first needed, and
// taken back by it in the order it handed them over. Each worker thread works with a TWorker of its own,
// made with the thread and freed after it, both on the handing thread; TWorker::Do(TJob&) does one job and
// keeps what came of it in the job (it raises nothing). A job's Pixels count towards the pictures in hand.
// The jobs left when the queue goes are freed with it, once its threads have ended.
template <class TJob, class TWorker>
class TOrderedWork {
public:
    // What the end does with jobs no thread has started yet: does them all first, or leaves them undone.
    enum class TEnd { FinishAll, DropWaiting };
    TOrderedWork(int Threads, TEnd End) : FThreadCount(std::max(1, Threads)), FEnd(End)
    {
        // Making a thread then grows neither list (see Hand).
        FWorkers.reserve(FThreadCount);
        FThreads.reserve(FThreadCount);
    }
    ~TOrderedWork()
    {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FQuit = true;
        }
        FWork.notify_all();
        for (std::thread& t : FThreads) t.join();
    }
    TOrderedWork(const TOrderedWork&) = delete;
    TOrderedWork& operator=(const TOrderedWork&) = delete;

    int Held() const
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return int(FJobs.size());
    }
    bool Busy() const { return Held() > 0; }
    // Whether a job of Pixels must wait for room: every thread has one, or the pictures in hand and it would
    // hold too much.
    bool Full(int64_t Pixels) const
    {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FJobs.empty()) return false;
        int64_t held = Pixels;
        for (const TEntry& e : FJobs) held += e.Job->Pixels;
        return int(FJobs.size()) >= FThreadCount || held > CMaxPixelsAside;
    }
    // Takes Job (leaving it empty), on a thread made for it while there are fewer threads than jobs; with no
    // thread to be had and none running, the job is done here. When this raises (out of memory), nothing was
    // taken: Job stays with the caller.
    void Hand(std::unique_ptr<TJob>& Job)
    {
        TJob* job = Job.get();
        TEntry* entry = nullptr;
        std::unique_ptr<TWorker> here;  // the worker of a thread that could not be had
        {
            const std::lock_guard<std::mutex> lock(FLock);
            // What may raise comes before the job is taken.
            std::unique_ptr<TWorker> worker;
            if (int(FThreads.size()) < FThreadCount && int(FThreads.size()) <= int(FJobs.size()))
                worker = std::make_unique<TWorker>();
            FJobs.emplace_back();
            entry = &FJobs.back();
            entry->Job = std::move(Job);
            if (TWorker* w = worker.get()) {
                FWorkers.push_back(std::move(worker));  // within the room reserved: raises nothing
                try {
                    FThreads.emplace_back([this, w] { Serve(*w); });
                } catch (const std::system_error&) {
                    // No thread to be had: with none running the job is done here, by the worker made for it;
                    // else the threads running take it.
                    here = std::move(FWorkers.back());
                    FWorkers.pop_back();
                    if (FThreads.empty())
                        entry->Started = true;
                    else
                        here.reset();
                }
            }
        }
        if (here) {
            here->Do(*job);
            const std::lock_guard<std::mutex> lock(FLock);
            entry->Done = true;
            return;
        }
        FWork.notify_one();
    }
    // The first job once it is done (Wait: waited for, Poll called with it every 25 ms meanwhile, without
    // the lock), taken out; null when there is none or, not waiting, it is not done.
    std::unique_ptr<TJob> TakeFront(bool Wait, const std::function<void(const TJob&)>& Poll = nullptr)
    {
        std::unique_lock<std::mutex> lock(FLock);
        if (FJobs.empty()) return nullptr;
        TEntry& front = FJobs.front();
        if (!front.Done && !Wait) return nullptr;
        const auto done = [&front] { return front.Done; };
        if (!Poll) FDone.wait(lock, done);
        while (!done()) {
            if (FDone.wait_for(lock, std::chrono::milliseconds(25), done)) break;
            lock.unlock();
            Poll(*front.Job);
            lock.lock();
        }
        std::unique_ptr<TJob> taken = std::move(front.Job);
        FJobs.pop_front();
        return taken;
    }
    // The last job handed over (null: none); what no thread changes is read without the lock.
    TJob* Last()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FJobs.empty() ? nullptr : FJobs.back().Job.get();
    }
    // Whether Test holds for a job in hand (called under the lock).
    bool Any(const std::function<bool(const TJob&)>& Test) const
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return std::any_of(FJobs.begin(), FJobs.end(), [&](const TEntry& e) { return Test(*e.Job); });
    }

private:
    // A job in hand. Entries are added at the back and taken from the front only: a thread keeps its
    // entry's address while it works without the lock.
    struct TEntry {
        std::unique_ptr<TJob> Job;
        bool Started = false, Done = false;
    };
    void Serve(TWorker& Worker)
    {
        std::unique_lock<std::mutex> lock(FLock);
        for (;;) {
            TEntry* next = nullptr;
            FWork.wait(lock, [this, &next] {
                if (FQuit && FEnd == TEnd::DropWaiting) return true;
                for (TEntry& e : FJobs)
                    if (!e.Started) {
                        next = &e;
                        return true;
                    }
                return FQuit;
            });
            if (!next) return;
            next->Started = true;
            lock.unlock();
            Worker.Do(*next->Job);
            lock.lock();
            next->Done = true;
            FDone.notify_all();
        }
    }
    const int FThreadCount;
    const TEnd FEnd;
    std::vector<std::unique_ptr<TWorker>> FWorkers;  // one for each thread, gone after them
    std::vector<std::thread> FThreads;
    mutable std::mutex FLock;
    std::condition_variable FWork, FDone;
    std::deque<TEntry> FJobs;
    bool FQuit = false;
};

}  // namespace

// One final save handed to a save thread: what it writes with, and once done what came of it.
struct TBatchEffectProcessor::TSaveJob {
    ~TSaveJob() { Free(Work); }
    TImageItem* Work = nullptr;  // the work copy, out of the collection: freed on the run's thread
    QString SourceName;          // the metadata source, and the file its warnings name
    QString LineName;            // the file its error line names (the source record's)
    QString Result;
    QString NotWritten;          // the line of a save that declined
    QString Profile;
    int Quality = 0;
    int64_t MaxSize = 0;
    bool KeepExif = false, KeepIPTC = false;
    TTiffCompression Compression = tcLZW;
    TFileKey Folder;             // the result's folder, by what it is on disk
    int64_t Pixels = 0;          // of the picture written
    // Set by the save thread; read once it is done.
    bool Written = false, Failed = false, OutOfMemory = false;
    QString Failure;             // the message of the exception that failed it
    std::exception_ptr Other;    // raised by neither the save nor the allocator: raised again by the run
    // What the images after this one left for the run while it was in hand, in their order.
    std::vector<std::function<void()>> After;

    // What a save thread saves with: nothing of its own.
    struct TWorker {
        void Do(TSaveJob& Job)
        {
            try {
                Job.Written = Job.Work->SaveBase(Job.SourceName, Job.Profile, Job.Quality, Job.MaxSize, Job.KeepExif,
                                                 Job.KeepIPTC, true, Job.Compression);
            } catch (const Exception& x) {
                Job.Failed = true;
                Job.Failure = x.Message();
            } catch (const std::bad_alloc&) {
                Job.OutOfMemory = true;
            } catch (...) {
                // Not swallowed: the run's thread raises it again at the image's turn.
                Job.Other = std::current_exception();
            }
        }
    };
};

// The save threads of one run and the saves handed to them. Its end finishes every save in hand (a run an
// error ends leaves none half written) and frees the work copies left.
class TBatchEffectProcessor::TSaver : public TOrderedWork<TSaveJob, TSaveJob::TWorker> {
public:
    explicit TSaver(int Threads) : TOrderedWork(Threads, TEnd::FinishAll) {}
    // Whether a save in hand writes into Folder a file named Base (any extension, any case: side files too).
    bool Writes(const TFileKey& Folder, const QString& Base) const
    {
        return Any([&](const TSaveJob& j) {
            return j.Folder == Folder && QFileInfo(j.Result).completeBaseName().compare(Base, Qt::CaseInsensitive) == 0;
        });
    }
};

// One image whose steps run on a step thread: the list's steps as they were when each started (the host
// heard them start on the run's thread), the work copy, and once done what came of them.
struct TBatchEffectProcessor::TStepJob {
    ~TStepJob() { Free(Work); }
    TImageItem* Source = nullptr;
    TImageItem* Work = nullptr;      // out of the collection while its steps run
    TImageItems* Items = nullptr;    // the collection it goes back into for a save on the run's thread
    int Index = 0;
    QString SourceName;
    bool InPlace = false;
    bool FirstResize = false;        // the first step is a resize on a picture the run loaded
    std::vector<TOwnedPtr<TEffectObject>> Steps;
    int64_t Pixels = 0;              // of the picture when its steps start
    // Set by the step thread; read once it is done.
    bool ResizedOnLoad = false;
    std::exception_ptr Failure;
    // The percentage the running transform last reported (-1: none yet).
    std::atomic<int> Percent{-1};
    // What the images after this one left for the run while its steps ran, in their order.
    std::vector<std::function<void()>> After;

    // What a step thread runs the steps with: an effect processor of its own, without undo, model, catalogue
    // or events (its transforms' progress goes to the job, see TStepper::TakeFront).
    struct TWorker {
        TEffectProcessor Processor{nullptr, false};
        void Do(TStepJob& Job)
        {
            Processor.OnProgress = TVavuvuroProgressEvent::FromFunction(
                [&Job](TPersistent*, uint8_t Percent) { Job.Percent.store(Percent, std::memory_order_relaxed); }, &Job);
            try {
                for (size_t e = 0; e < Job.Steps.size(); ++e) {
                    TEffectObject* step = Job.Steps[e].get();
                    if (e == 0 && Job.FirstResize)
                        Job.ResizedOnLoad = FirstResizeOn(Processor, step, Job.Work, Job.SourceName);
                    else
                        step->Apply(Job.Work, &Processor);
                }
            } catch (...) {
                // Raised again on the run's thread at the image's turn.
                Job.Failure = std::current_exception();
            }
            Processor.OnProgress = nullptr;
        }
    };
};

// The step threads of one run and the images handed to them. Its end waits for the steps running; the
// images not started are dropped with their work copies.
class TBatchEffectProcessor::TStepper : public TOrderedWork<TStepJob, TStepJob::TWorker> {
public:
    explicit TStepper(int Threads) : TOrderedWork(Threads, TEnd::DropWaiting) {}
    // The first image once its steps are done (Wait: waited for, Waiting called and its transforms'
    // progress passed to Progress meanwhile, on this thread), taken out; null when there is none or, not waiting, it is not
    // done.
    std::unique_ptr<TStepJob> TakeFront(bool Wait, const std::function<void(int)>& Progress,
                                        const std::function<void()>& Waiting)
    {
        int shown = -1;
        return TOrderedWork::TakeFront(Wait, [&](const TStepJob& Job) {
            Waiting();
            if (!Progress) return;
            const int percent = Job.Percent.load(std::memory_order_relaxed);
            if (percent < 0 || percent == shown) return;
            shown = percent;
            Progress(percent);
        });
    }
};

// What one run keeps: its plan, its save settings, the result list, the files of its images and what it
// wrote.
struct TBatchEffectProcessor::TRun {
    TBatchRunPlan Plan;
    TStrings* Results = nullptr;
    bool SaveAtEnd = true;
    TOwnedPtr<TSaveSettings> Save{NewObject<TSaveSettings>(nullptr)};
    bool InPlace = true;  // of the current image
    QSet<TFileKey> Sources;
    QHash<TFileKey, QString> Written;  // result file -> the source it came from
    std::unique_ptr<TBatchReadAhead> Ahead;
    // Near the end, so gone before the rest: it finishes the saves in hand.
    std::unique_ptr<TSaver> Saver;
    // Images whose steps run on step threads (none when the list has a step that must run here). Last, so
    // first to go: it waits for the steps running.
    std::unique_ptr<TStepper> Stepper;
    bool Finishing = false;  // what an image whose steps ran aside gives is being taken in
    // Runs Action now, or after the images in hand when there are any (their images come first): those
    // whose steps run, else the saves.
    void Later(std::function<void()> Action)
    {
        if (TStepJob* last = Stepper && !Finishing ? Stepper->Last() : nullptr)
            last->After.push_back(std::move(Action));
        else if (TSaveJob* lastSave = Saver ? Saver->Last() : nullptr)
            lastSave->After.push_back(std::move(Action));
        else
            Action();
    }
    void AddResult(const QString& Result)
    {
        if (Results) Later([list = Results, Result] { list->Add(Result); });
    }
};

void TSinkBatchHost::Progress(int Position, int Count, const QString& Text)
{
    if (!Sink) return;
    if (Position == 0) Sink->SetMax(Count);
    Sink->SetPos(Position);
    if (Position > 0) Sink->SetProgressText(Text);
}

bool TSinkBatchHost::AgreeToScript(const TCarriedScript& Script) { return AgreeToCarriedScript(Script); }

void TSinkBatchHost::Inform(const QString& Message) { MessageDlg(Message, mtInformation, {mbOK}); }

TBatchEffectProcessor::TBatchEffectProcessor(TComponent* Owner)
    : TXOMModel(Owner),
      FEffects(NewObject<TEffectObjects>(QStringLiteral("Effects"), this)),
      FCollection(NewBatchCollection()),
      FSpareCollection(NewBatchCollection()),
      FErrorLog(NewObject<TStringList>()),
      FPlainHost(std::make_unique<TSinkBatchHost>()),
      FProcessor(std::make_unique<TEffectProcessor>(nullptr, false))
{
}

TBatchEffectProcessor::~TBatchEffectProcessor() = default;

TImageModel* TBatchEffectProcessor::Model() const { return FProcessor->Model; }
void TBatchEffectProcessor::SetModel(TImageModel* Value) { FProcessor->Model = Value; }
TCatalog* TBatchEffectProcessor::Catalog() const { return FProcessor->Catalog; }
void TBatchEffectProcessor::SetCatalog(TCatalog* Value) { FProcessor->Catalog = Value; }
void TBatchEffectProcessor::SetOnProgress(const TVavuvuroProgressEvent& Value) { FProcessor->OnProgress = Value; }

void TBatchEffectProcessor::MoveImages(TImageCollection* From, TImageCollection* To)
{
    OMService().MoveObjects(From->Items(), To->Items());
    OMService().MoveObjects(From->SubFolders(), To->SubFolders());
}

void TBatchEffectProcessor::Reset()
{
    FSpareCollection->Items()->Clear();
    FSpareCollection->SubFolders()->Clear();
    MoveImages(FCollection.get(), FSpareCollection.get());
    Clear();
    FCarriedScript.reset();
    SetModified(false);
}

void TBatchEffectProcessor::Save(const QString& FileName, bool Compressed)
{
    if (SaveImages) {
        TXOMModel::Save(FileName, Compressed);
        return;
    }
    // The images wait outside the collection while it is written empty; the set-aside ones are dropped.
    const TOwnedPtr<TImageCollection> aside = NewBatchCollection();
    MoveImages(FCollection.get(), aside.get());
    struct TBack {
        TBatchEffectProcessor& Batch;
        TImageCollection* Aside;
        ~TBack()
        {
            Batch.MoveImages(Aside, Batch.FCollection.get());
            Batch.FSpareCollection->Items()->Clear();
        }
    } back{*this, aside.get()};
    TXOMModel::Save(FileName, Compressed);
}

void TBatchEffectProcessor::ReadPlainForm(const QByteArray& Data)
{
    TXOMModel::ReadPlainForm(Data);
    // The stream is whole (it was just read): the top-level "Model" reference, if any.
    FStoredModelName.clear();
    TReader reader(Data);
    reader.ReadSignature();
    uint8_t flags;
    int childPos;
    reader.ReadPrefix(flags, childPos);
    reader.ReadStr();
    reader.ReadStr();
    while (!reader.EndOfList()) {
        const QString path = reader.ReadStr();
        if (path.compare(QLatin1String("Model"), Qt::CaseInsensitive) == 0 && reader.NextValue() == vaIdent)
            FStoredModelName = reader.ReadIdent();
        else
            reader.SkipValue();
    }
}

void TBatchEffectProcessor::Load(const QString& FileName, bool Compressed)
{
    // A missing file is passed over, as by every model: nothing is read, nothing changes.
    if (!QFileInfo::exists(FileName)) return;
    // The whole file into a fresh batch: what cannot be read raises here, before anything changes.
    TOwnedPtr<TBatchEffectProcessor> fresh(NewObject<TBatchEffectProcessor>());
    fresh->TXOMModel::Load(FileName, Compressed);

    // A model the file names is only ever the current one; any other name is not followed.
    if (const QString named = fresh->FStoredModelName; !named.isEmpty()) {
        if (!Model() || Model()->Name().compare(named, Qt::CaseInsensitive) != 0)
            qCWarning(lcEffects) << "batch file" << FileName << "names the model" << named
                                 << "which is not the current image model; the reference is ignored";
    }
    const bool wasModified = fresh->Modified();
    FCarriedScript = FindCarriedScript(FileName, fresh->LoadedHash, WriteComponentToBytes(*fresh));
    SetName(fresh->Name());
    Description = fresh->Description;
    Tag = fresh->Tag;
    OMDataType = fresh->OMDataType;
    ResultCode = fresh->ResultCode;
    ResultText = fresh->ResultText;
    FEffects->Clear();
    OMService().MoveObjects(fresh->FEffects.get(), FEffects.get());
    std::swap(FCollection, fresh->FCollection);
    OutputFolder = fresh->OutputFolder;
    StoreResultsAsVersion = fresh->StoreResultsAsVersion;
    SaveImages = fresh->SaveImages;
    if (!SaveImages) MoveImages(FSpareCollection.get(), FCollection.get());
    FSpareCollection->Items()->Clear();
    FSpareCollection->SubFolders()->Clear();
    SetModified(wasModified);
}

// ---- The run ----------------------------------------------------------------------------------------------

QString TBatchEffectProcessor::TargetFileName(TImageItem* Source, const QString& SubPath) const
{
    if (OutputFolder.isEmpty() || !QFileInfo(OutputFolder).isDir()) return Source->FileName;
    QString folder = OutputFolder;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    folder += SubPath;
    QDir().mkpath(folder);
    return folder + QFileInfo(Source->FileName).fileName();
}

bool TBatchEffectProcessor::IsInPlace(TImageItem* Source) const
{
    return OutputFolder.isEmpty() || Absolute(QFileInfo(Source->FileName).path()) == Absolute(OutputFolder);
}

bool TBatchEffectProcessor::IsInPlace(TImageItem* Source, const QString& Target) const
{
    return OutputFolder.isEmpty() || Absolute(Target) == Absolute(Source->FileName);
}

void TBatchEffectProcessor::AddErrorLine(const QString& FileName, const QString& Message)
{
    const QString line = FileName + QStringLiteral(": ") + Message + QStringLiteral(" (0)");
    if (FRun)
        FRun->Later([log = FErrorLog.get(), line] { log->Add(line); });
    else
        FErrorLog->Add(line);
}

void TBatchEffectProcessor::CheckTarget(TRun& Run, const QString& SourceName, const QString& Target, bool InPlace)
{
    // A save in hand may be writing the file (or one of its side files): the checks need its result there
    // and in the run's list. A link (which may lead anywhere) waits for every save.
    if (Run.Saver && Run.Saver->Busy()) {
        const QFileInfo info(Target);
        TFileKey folder;
        if (info.isSymLink() || !DeviceAndInode(info.absolutePath(), folder.Device, folder.Inode) ||
            Run.Saver->Writes(folder, info.completeBaseName()))
            RetireSaves(Run, true);
    }
    const TFileKey target = FileKeyOf(Target);
    const TFileKey source = FileKeyOf(SourceName);
    // Out of place, not even the image's own file is written over (an output folder that is its folder
    // under another name).
    if (target == source && !InPlace)
        throw Exception(Format(TranslateText(QStringLiteral(
                                   "%s is not written over itself through %s, a name of its file in the output folder")),
                               {SourceName, Target}));
    if (target != source && Run.Sources.contains(target))
        throw Exception(Format(TranslateText(QStringLiteral("%s is not written over %s, another image of this run")),
                               {SourceName, Target}));
    if (const auto it = Run.Written.constFind(target); it != Run.Written.constEnd() && FileKeyOf(it.value()) != source)
        throw Exception(Format(TranslateText(QStringLiteral("%s is not written over %s, the result of %s")),
                               {SourceName, Target, it.value()}));
    if (!InPlace && !LiesIn(Target, OutputFolder))
        throw Exception(Format(TranslateText(QStringLiteral("%s is not written to %s, outside the output folder")),
                               {SourceName, Target}));
    if (!InPlace)
        if (const QString link = LinkBelow(Target, OutputFolder); !link.isEmpty())
            throw Exception(Format(TranslateText(QStringLiteral(
                                       "%s is not written to %s: %s is a symbolic link to a file elsewhere")),
                                   {SourceName, Target, link}));
}

std::function<bool(int, int, TResizeTransform&)> TBatchEffectProcessor::ResizePlan(bool OnReader) const
{
    if (!ResizeOnLoad || FProcessor->UseUndo || FEffects->Count() == 0 || FEffects->Items(0)->Effect() != efResize) return nullptr;
    // The resize made while decoding runs on one thread. On the GUI thread, with more threads to work
    // with, the whole picture resized after the load is faster (it holds more memory), unless the decode
    // is made at a reduced scale; readers decode several pictures at once, one each. Both loads take the
    // reduced scale for the same files, so the run gives the same bytes with and without readers.
    const bool reducedOnly = !OnReader && ImagingThreadLimit() > 1;
    if (reducedOnly && !ReducedDecode) return nullptr;
    TResizeSettings* current = FEffects->Items(0)->ResizeSettings();
    // Sides still to be taken from the first image are left to the step.
    if (current->Width < 0 || current->Height < 0) return nullptr;
    // A copy of its own: the plan may run on the reader thread while the step runs here.
    const std::shared_ptr<TResizeSettings> settings(NewObject<TResizeSettings>(nullptr),
                                                    [](TResizeSettings* s) { Free(s); });
    settings->Assign(current);
    TJpegGraphic::TLoadResizePlan plan = [settings, reducedOnly](int Width, int Height, TResizeTransform& Resize) {
        const TResizePlan plan = PlanResize(*settings, Width, Height, ifTrueColor);
        const bool resizes = plan.Result == rrResized || plan.Result == rrResizedInBox;
        if (!resizes || plan.Width > Width || plan.Height > Height || int64_t(plan.Width) * plan.Height >= int64_t(Width) * Height)
            return false;
        if (reducedOnly && TJpegGraphic::ReducedDenominatorFor(Width, Height, plan.Width, plan.Height) == 1) return false;
        plan.SetUp(Resize);
        return true;
    };
    if (ReducedDecode) return TJpegGraphic::TReducedPlan{std::move(plan)};
    return plan;
}

std::function<bool(int, int, TResizeTransform&)> TBatchEffectProcessor::ResizePlanFor(TImageItem& Item, bool OnReader) const
{
    auto plan = ResizePlan(OnReader);
    return plan && StoredTurned(Item) ? nullptr : plan;
}

void TBatchEffectProcessor::ApplyFirstResize(TEffectObject* Effect, TImageItem* Work, const QString& SourceName)
{
    if (FirstResizeOn(*FProcessor, Effect, Work, SourceName)) ++FResizedOnLoad;
}

namespace {

bool FirstResizeOn(TEffectProcessor& Processor, TEffectObject* Effect, TImageItem* Work, const QString& SourceName)
{
    const auto* jpeg = dynamic_cast<const TJpegGraphic*>(Work->Graphic());
    const TResizeTransform* made = jpeg ? jpeg->LoadedResize() : nullptr;
    if (!made) {
        Effect->Apply(Work, &Processor);
        return false;
    }
    const QSize file(jpeg->FileWidth(), jpeg->FileHeight());
    // The settings as they are now (an event may have changed them since the load) must give that resize.
    const TOwnedPtr<TResizeSettings> now(NewObject<TResizeSettings>(nullptr));
    now->Assign(Effect->ResizeSettings());
    const TResizePlan plan = PlanResize(*now, file.width(), file.height(), ifTrueColor);
    TResizeTransform planned;
    plan.SetUp(planned);
    if ((plan.Result == rrResized || plan.Result == rrResizedInBox) && planned.TargetWidth == made->TargetWidth &&
        planned.TargetHeight == made->TargetHeight && planned.Resample == made->Resample &&
        planned.FilterIndex == made->FilterIndex && planned.ForceFormat == made->ForceFormat &&
        planned.TargetFormat == made->TargetFormat) {
        Processor.EffectResize(Work, Effect->ResizeSettings(), file);
        return true;
    }
    // Otherwise the whole picture, as the record's own load gives it.
    const TOwnedPtr<TImageItem> whole(NewObject<TImageItem>(nullptr));
    whole->Assign(Work);
    whole->FileName = SourceName;
    whole->Unload();
    whole->Load(0, 0);
    if (whole->IsLoadPlaceholder()) throw Exception(whole->LoadMessage());
    TurnUpright(*whole);
    whole->MoveGraphicTo(*Work);
    Effect->Apply(Work, &Processor);
    return false;
}

}  // namespace

bool TBatchEffectProcessor::CancelRead()
{
    if (RunHost().CancelRequested()) FCanceled = true;
    return FCanceled;
}

TBatchOutcome TBatchEffectProcessor::Apply(TStrings* Results, bool SaveAtEnd)
{
    FCanceled = false;
    FResizedOnLoad = 0;
    FSavedAside = 0;
    FMostSavesAside = 0;
    FSteppedAside = 0;
    FMostStepsAside = 0;
    FErrorLog->Clear();
    IBatchHost& host = RunHost();
    if (FCarriedScript && !host.AgreeToScript(*FCarriedScript)) return TBatchOutcome::Canceled;
    if (!OutputFolder.isEmpty() && !QDir().mkpath(OutputFolder)) {
        host.Inform(Format(TranslateText(QStringLiteral("Can not create output folder %s")), {OutputFolder}));
        return TBatchOutcome::NotStarted;
    }
    host.RunStarted();
    // The host hears the end also of a run an error stops.
    const auto ended = qScopeGuard([&host] { host.RunEnded(); });
    {
        TRun run;
        run.Plan = PlanBatchRun(*FEffects);
        run.Results = Results;
        run.SaveAtEnd = SaveAtEnd;
        CollectSources(FCollection.get(), run.Sources);
        if (ReadAhead && run.Plan.NeedsPixels && !run.Plan.StartsWithLoad) {
            // Pictures made small while they are decoded are read several at once; whole pictures one
            // ahead (see TBatchReadAhead for the hold).
            const bool small = ResizePlan(true) != nullptr;
            const int limit = ImagingThreadLimit();
            // One reader for each processor the run may use: the decodes are most of the work (about 80 %
            // of the processor time of a list that shrinks camera JPEGs to a quarter, the steps and the save
            // on the batch thread the rest), so the batch thread, waiting for the next picture most of the
            // time, takes no processor of its own from them.
            const int readers = !small ? 1 : ReadAheadReaders > 0 ? ReadAheadReaders : limit;
            run.Ahead = std::make_unique<TBatchReadAhead>(readers, small ? readers + 1 : 2);
        }
        // The final saves of finished images beside the steps of the next ones.
        if (const int inWork = ImagesInWork > 0 ? ImagesInWork : DefaultImagesInWork(ImagingThreadLimit());
            inWork > 1 && run.Plan.NeedsPixels && SaveAtEnd) {
            run.Saver = std::make_unique<TSaver>(inWork - 1);
            // The steps of several images at once, when each step of the list works on the picture only.
            bool stepped = true;
            for (int e = 0; e < FEffects->Count(); ++e) stepped = stepped && MayStepAsideNow(*FEffects->Items(e));
            if (stepped) run.Stepper = std::make_unique<TStepper>(inWork - 1);
        }
        FRun = &run;
        const auto runOff = qScopeGuard([this] { FRun = nullptr; });
        // A save step of the list may not write over another image of the run or another image's result.
        FProcessor->CheckSaveTarget = [this, &run](const QString& Source, const QString& Target) {
            CheckTarget(run, Source, Target, run.InPlace);
        };
        const auto checkOff = qScopeGuard([this] { FProcessor->CheckSaveTarget = nullptr; });
        ApplyToCollection(run, FCollection.get(), QString());
        // Every image in work is finished, and what it gives reported, before the run ends.
        FinishSteps(run, true);
        RetireSaves(run, true);
    }
    return FCanceled ? TBatchOutcome::Canceled : TBatchOutcome::Finished;
}

void TBatchEffectProcessor::ApplyToCollection(TRun& Run, TImageCollection* Collection, const QString& SubPath)
{
    RunHost().Progress(0, Collection->Images(), QString());
    for (int i = 0; i < Collection->Images() && !FCanceled; ++i) {
        FinishSteps(Run, false);
        RetireSaves(Run, false);
        try {
            ApplyToImage(Run, Collection, i, SubPath);
        } catch (const Exception& x) {
            AddErrorLine(Collection->Items()->Items(i)->FileName, x.Message());
        } catch (const std::bad_alloc&) {
            AddErrorLine(Collection->Items()->Items(i)->FileName, TranslateText(QStringLiteral("Out of memory")));
        }
    }
    for (int i = 0; i < Collection->SubFolders()->Count() && !FCanceled; ++i) {
        TImageCollection* sub = Collection->SubFolders()->Items(i);
        ApplyToCollection(Run, sub, SubPath + SubFolderName(sub, i + 1) + QLatin1Char('/'));
    }
}

void TBatchEffectProcessor::QueueReadAhead(TRun& Run, TImageItems* Items, int Index) const
{
    for (int k = Index + 1; k < Items->Count() && k <= Index + Run.Ahead->Hold() && Run.Ahead->HasRoom(); ++k) {
        TImageItem* next = Items->Items(k);
        if (next->Graphic()->IsEmpty()) Run.Ahead->Start(*next, ResizePlanFor(*next, true));
    }
}

void TBatchEffectProcessor::ApplyToImage(TRun& Run, TImageCollection* Collection, int Index, const QString& SubPath)
{
    TImageItems* items = Collection->Items();
    TImageItem* source = items->Items(Index);
    const QString sourceName = source->FileName;
    const bool needsPixels = Run.Plan.NeedsPixels;
    const bool startsWithLoad = Run.Plan.StartsWithLoad;

    RunHost().Progress(Index + 1, Collection->Images(), sourceName);
    if (CancelRead()) return;
    RunHost().ImageStarted(*source);

    const bool loadedBefore = !source->Graphic()->IsEmpty();
    TImageItem* work = nullptr;
    // Whatever happens, the picture goes back to the source, the work copy goes, and a picture loaded for
    // the run is let go.
    bool lent = false;  // the work copy holds the source's picture
    const bool unload = !loadedBefore && needsPixels;
    bool savedAside = false;  // the work copy went to a save or step thread with its picture
    const auto giveBack = qScopeGuard([&] {
        if (work && lent && !savedAside) work->MoveGraphicTo(*source);
        if (work && !savedAside) Free(work);
        if (unload) source->Unload();
    });

    const bool loading = !loadedBefore && needsPixels && !startsWithLoad;
    if (loading && Run.Ahead) {
        Run.Ahead->Start(*source, ResizePlanFor(*source, true));
        QueueReadAhead(Run, items, Index);
    }
    if (loading && !(Run.Ahead && Run.Ahead->TakeInto(*source, RunWaiting()))) {
        // A first resize may be made while the file is decoded, without the whole picture in memory.
        const auto planOff = qScopeGuard([source] { source->LoadResize = nullptr; });
        source->LoadResize = ResizePlanFor(*source, false);
        source->Load(0, 0);
    }
    // The next images are decoded while this one is processed.
    if (Run.Ahead) QueueReadAhead(Run, items, Index);
    if (loading && source->IsLoadPlaceholder()) throw Exception(source->LoadMessage());
    if (const auto* jpeg = dynamic_cast<const TJpegGraphic*>(source->Graphic()); loading && jpeg && jpeg->DataIncomplete())
        throw Exception(Format(TranslateText(QStringLiteral("The data of %s ends early: the picture is incomplete")),
                               {sourceName}));
    if (needsPixels && !startsWithLoad) TurnUpright(*source);

    work = NewObject<TImageItem>(items);
    work->Assign(source);
    source->MoveGraphicTo(*work);
    lent = true;
    work->FileName = TargetFileName(source, SubPath);
    work->SetIndex(Index);

    const bool inPlace = IsInPlace(source, work->FileName);
    Run.InPlace = inPlace;
    // Until the result is written, its metadata, macro values and colour profile are the source's.
    if (!inPlace) work->MetadataSource = sourceName;
    TBatchImagePass pass{source, work, sourceName, inPlace, *Run.Save, Run.Written,
                         [&Run](const QString& Result) { Run.AddResult(Result); }};
    pass.SaveAtEnd = Run.SaveAtEnd;
    bool lastWasLoad = true;
    const bool firstResize = loading && Run.Plan.FirstStepResize;
    if (unload && MayStepAside(Run, *work)) {
        // The host hears each step start here, in the list's order; the step runs on a step thread with
        // the settings it had then.
        auto job = std::make_unique<TStepJob>();
        bool aside = true;
        for (int e = 0; e < FEffects->Count(); ++e) {
            TEffectObject* effect = FEffects->Items(e);
            effect->SaveSettings()->SourceFileName = sourceName;
            RunHost().StepStarted(*effect);
            TOwnedPtr<TEffectObject> step(NewObject<TEffectObject>(nullptr));
            step->Assign(effect);
            step->SaveSettings()->SourceFileName = sourceName;
            aside = aside && step->Effect() == effect->Effect() && MayStepAsideNow(*step);
            job->Steps.push_back(std::move(step));
        }
        if (aside) {
            const int64_t pixels = int64_t(work->Graphic()->Width()) * work->Graphic()->Height();
            // Room first: the oldest image in work is finished.
            while (Run.Stepper->Full(pixels)) FinishStepped(Run, *Run.Stepper->TakeFront(true, RunProgress(), RunWaiting()));
            job->Source = source;
            job->Items = items;
            job->Index = Index;
            job->SourceName = sourceName;
            job->InPlace = inPlace;
            job->FirstResize = firstResize;
            job->Pixels = pixels;
            work->SetCollection(nullptr);
            job->Work = work;
            savedAside = true;
            // Should it raise, the job keeps the work copy and frees it.
            Run.Stepper->Hand(job);
            ++FSteppedAside;
            FMostStepsAside = std::max(FMostStepsAside, Run.Stepper->Held());
            return;
        }
        // An event changed a step so that it must run here: the steps as they started, after the images in
        // work.
        FinishSteps(Run, true);
        Run.InPlace = inPlace;
        for (size_t e = 0; e < job->Steps.size(); ++e) {
            pass.Last = e + 1 == job->Steps.size();
            RunStep(pass, *job->Steps[e], e == 0 && firstResize);
        }
        lastWasLoad = false;
    } else {
        // The images whose steps run aside come first.
        FinishSteps(Run, true);
        Run.InPlace = inPlace;
        // Cancel is read once per image, before it starts: the image in work is finished.
        for (int e = 0; e < FEffects->Count(); ++e) {
            TEffectObject* effect = FEffects->Items(e);
            effect->SaveSettings()->SourceFileName = sourceName;
            RunHost().StepStarted(*effect);
            pass.Last = e == FEffects->Count() - 1;
            RunStep(pass, *effect, e == 0 && firstResize);
            lastWasLoad = effect->Effect() == efLoad;
        }
    }

    QString result;
    if (pass.SaveAtEnd) {
        if (!needsPixels) {
            // The source's file as it is now (an in-place rename step has moved it already).
            const QString current = source->FileName;
            if (work->FileName.isEmpty()) work->FileName = current;
            result = work->FileName;
            CheckTarget(Run, source->FileName, result, inPlace);
            const TOwnedPtr<TImageItem> scratch(NewObject<TImageItem>(nullptr));
            scratch->Assign(source);
            scratch->FileName = current;
            scratch->UpdateFileInfo(true);
            if (inPlace) {
                if (!scratch->RenameFile(result))
                    throw Exception(Format(TranslateText(QStringLiteral("Could not rename %s to %s")), {current, result}));
                if (Absolute(result) != Absolute(current) && Catalog() && EffectCatalogCalls().RenameFileName)
                    EffectCatalogCalls().RenameFileName(Catalog(), current, scratch->MediumType(), result,
                                                        scratch->MediumSerial(), scratch->MediumName());
            } else {
                // A side file there without its image is another image's: replaced only when the user says so,
                // as the rename step asks. (With its image there, both are an earlier result, replaced together.)
                if (const QString taken = QFileInfo::exists(result) ? QString() : TakenSideFile(current, result);
                    !taken.isEmpty() &&
                    Ask(Format(TranslateText(QStringLiteral("The specified file name %s already exists. Overwrite?")),
                               {taken}),
                        {mbYes, mbNo}, mtConfirmation) != mrYes)
                    throw Exception(Format(TranslateText(QStringLiteral("%s is not copied to %s: %s, a side file of "
                                                                        "another image, would be replaced")),
                                           {current, result, taken}));
                if (!scratch->CopyFile(result, true, true))
                    throw Exception(Format(TranslateText(QStringLiteral("Could not copy %s to %s")), {current, result}));
                for (const QString& warning : scratch->SaveWarnings())
                    AddErrorLine(sourceName, TranslateText(QStringLiteral("Warning: ")) + warning);
                if (StoreResultsAsVersion && Catalog() && EffectCatalogCalls().AddVersionForImage)
                    EffectCatalogCalls().AddVersionForImage(Catalog(), source, work, true);
            }
        } else if (!lastWasLoad) {
            result = work->FileName;
            CheckTarget(Run, source->FileName, result, inPlace);
            if (SaveResult(Run, pass, result, unload)) {
                savedAside = true;
                return;
            }
        }
        if (!result.isEmpty()) {
            Run.Written.insert(FileKeyOf(result), sourceName);
            Run.AddResult(result);
        }
    } else if (Run.SaveAtEnd && !pass.SavedByStep.isEmpty()) {
        // A list that ends by saving: its pending steps reach the file that step wrote.
        result = pass.SavedByStep;
    }

    // Pending steps act on the written result only, never on a file the run did not write.
    if (!result.isEmpty()) FinishPending(pass, result);
    SetModified(true);
}

bool TBatchEffectProcessor::SaveResult(TRun& Run, TBatchImagePass& Pass, const QString& Result, bool MayGo)
{
    if (MayGo && MaySaveAside(Run, Pass, Result)) {
        SaveAside(Run, Pass, Result);
        return true;
    }
    TSaveSettings* s = Run.Save.get();
    const QString profile = s->UseICM ? s->ICMSettings()->TargetICSFile : QString();
    const int64_t maxSize = s->JPGFileSized ? int64_t(s->JPGMaxFileSize) : 0;
    if (!Pass.Work->SaveBase(Pass.SourceName, profile, s->JPGSaveQuality, maxSize, s->JPGKeepExif, s->JPGKeepIPTC, true,
                             s->TifCompression))
        throw Exception(Format(TranslateText(QStringLiteral("%s was not written")), {Result}));
    for (const QString& warning : Pass.Work->SaveWarnings())
        AddErrorLine(Pass.SourceName, TranslateText(QStringLiteral("Warning: ")) + warning);
    if (StoreResultsAsVersion && Catalog() && Result.compare(Pass.SourceName, Qt::CaseInsensitive) != 0 &&
        EffectCatalogCalls().AddVersionFile)
        EffectCatalogCalls().AddVersionFile(Catalog(), Pass.SourceName, Result, true);
    return false;
}

bool TBatchEffectProcessor::MayStepAside(const TRun& Run, TImageItem& Work) const
{
    if (!Run.Stepper || !Run.SaveAtEnd) return false;
    // The processor's own undo steps and events stay on the run's thread (the steps that go aside read
    // nothing of its model), and so does a window's save. Only small pictures go (up to a megapixel, as a
    // list that shrinks camera pictures while they are decoded gives them): their steps are short, so that
    // Cancel, which lets every image in work finish, ends about as soon as with one image at a time, and
    // the pictures held stay few megapixels.
    if (FProcessor->UseUndo || FProcessor->OnAfterEffect || FProcessor->OnAfterSave || InWindowSave()) return false;
    const TDibGraphic* g = Work.Graphic();
    return !g->IsEmpty() && int64_t(g->Width()) * g->Height() <= CMaxPixelsStepped;
}

std::function<void(int)> TBatchEffectProcessor::RunProgress() const
{
    if (!FProcessor->OnProgress) return nullptr;
    return [this](int Percent) { FProcessor->OnProgress(nullptr, uint8_t(Percent)); };
}

std::function<void()> TBatchEffectProcessor::RunWaiting() const
{
    return [this] { RunHost().Waiting(); };
}

void TBatchEffectProcessor::FinishSteps(TRun& Run, bool All)
{
    if (!Run.Stepper) return;
    while (std::unique_ptr<TStepJob> job = Run.Stepper->TakeFront(All, RunProgress(), RunWaiting())) FinishStepped(Run, *job);
}

// As the rest of the image's pass on the run's thread would have gone: the steps' follow-ups, the target's
// checks and the final save (or the line of what failed), then what the images after it left.
void TBatchEffectProcessor::FinishStepped(TRun& Run, TStepJob& Job)
{
    const bool finishing = std::exchange(Run.Finishing, true);
    const auto back = qScopeGuard([&] { Run.Finishing = finishing; });
    TImageItem* work = std::exchange(Job.Work, nullptr);
    bool handed = false;
    const auto freeWork = qScopeGuard([&] {
        if (!handed) Free(work);
    });
    const QString lineName = Job.Source->FileName;
    try {
        if (Job.Failure) std::rethrow_exception(Job.Failure);
        if (Job.ResizedOnLoad) ++FResizedOnLoad;
        TBatchImagePass pass{Job.Source, work, Job.SourceName, Job.InPlace, *Run.Save, Run.Written,
                             [&Run](const QString& Result) { Run.AddResult(Result); }};
        pass.SaveAtEnd = Run.SaveAtEnd;
        for (size_t e = 0; e < Job.Steps.size(); ++e) {
            pass.Last = e + 1 == Job.Steps.size();
            FollowStep(pass, *Job.Steps[e]);
        }
        const QString result = work->FileName;
        Run.InPlace = Job.InPlace;
        CheckTarget(Run, Job.Source->FileName, result, Job.InPlace);
        if (MaySaveAside(Run, pass, result)) {
            SaveAside(Run, pass, result);
            handed = true;
        } else {
            // Saved here as the run saves any other image: in its place in the collection.
            work->SetCollection(Job.Items);
            work->SetIndex(Job.Index);
            SaveResult(Run, pass, result, false);
            Run.Written.insert(FileKeyOf(result), Job.SourceName);
            Run.AddResult(result);
            SetModified(true);
        }
    } catch (const Exception& x) {
        AddErrorLine(lineName, x.Message());
    } catch (const std::bad_alloc&) {
        AddErrorLine(lineName, TranslateText(QStringLiteral("Out of memory")));
    }
    for (std::function<void()>& action : Job.After) Run.Later(std::move(action));
}

bool TBatchEffectProcessor::MaySaveAside(const TRun& Run, const TBatchImagePass& Pass, const QString& Result) const
{
    if (!Run.Saver) return false;
    const TBatchPending& pending = Pass.Pending;
    // What follows the save on the run's thread (pending steps, catalogue versions) keeps it there, and so
    // does what the save may ask or tell the user: a file there already (read-only, or a source's), a folder
    // missing, a quality from the image model, a window's save.
    if (pending.Details->Count() > 0 || pending.UpdateThumb || pending.RemoveExif || pending.Redating) return false;
    if (StoreResultsAsVersion && Catalog()) return false;
    const QFileInfo target(Result);
    return !target.exists() && !target.isSymLink() && QFileInfo(target.absolutePath()).isDir() &&
           Run.Save->JPGSaveQuality >= 1 && !InWindowSave();
}

void TBatchEffectProcessor::SaveAside(TRun& Run, TBatchImagePass& Pass, const QString& Result)
{
    // Room first: the oldest save is waited for.
    const int64_t pixels = int64_t(Pass.Work->Graphic()->Width()) * Pass.Work->Graphic()->Height();
    while (Run.Saver->Full(pixels)) Retire(Run, *Run.Saver->TakeFront(true, RunWaitingFor<TSaveJob>()));
    const TSaveSettings& save = *Run.Save;
    auto job = std::make_unique<TSaveJob>();
    job->Pixels = pixels;
    job->SourceName = Pass.SourceName;
    job->LineName = Pass.Source->FileName;
    job->Result = Result;
    job->NotWritten = Format(TranslateText(QStringLiteral("%s was not written")), {Result});
    job->Profile = save.UseICM ? save.ICMSettings()->TargetICSFile : QString();
    job->Quality = save.JPGSaveQuality;
    job->MaxSize = save.JPGFileSized ? int64_t(save.JPGMaxFileSize) : 0;
    job->KeepExif = save.JPGKeepExif;
    job->KeepIPTC = save.JPGKeepIPTC;
    job->Compression = save.TifCompression;
    DeviceAndInode(QFileInfo(Result).absolutePath(), job->Folder.Device, job->Folder.Inode);
    // The work copy leaves the collection (its place was the image's while its steps ran) and takes its
    // picture along; the source is left empty, as the run leaves it.
    TImageItem* work = Pass.Work;
    work->SetCollection(nullptr);
    job->Work = work;
    try {
        Run.Saver->Hand(job);
    } catch (...) {
        // Not taken (out of memory): the work copy stays the caller's, which frees it.
        job->Work = nullptr;
        throw;
    }
    ++FSavedAside;
    FMostSavesAside = std::max(FMostSavesAside, Run.Saver->Held());
}

void TBatchEffectProcessor::RetireSaves(TRun& Run, bool All)
{
    if (!Run.Saver) return;
    while (std::unique_ptr<TSaveJob> job = Run.Saver->TakeFront(All, RunWaitingFor<TSaveJob>())) Retire(Run, *job);
}

// As the run's own save would have ended: an error line, or the warnings and the result; then what the
// images after it left.
namespace {

// The file's modification time set to now (the link itself, never what a link names); a failure leaves the
// time the write gave it.
void DateNow(const QString& FileName)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    utimensat(AT_FDCWD, QFile::encodeName(FileName).constData(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

void TBatchEffectProcessor::Retire(TRun& Run, TSaveJob& Job)
{
    const auto line = [this](const QString& FileName, const QString& Message) {
        FErrorLog->Add(FileName + QStringLiteral(": ") + Message + QStringLiteral(" (0)"));
    };
    const auto freeWork = qScopeGuard([&Job] { Free(std::exchange(Job.Work, nullptr)); });
    if (Job.Other) std::rethrow_exception(Job.Other);
    if (Job.OutOfMemory)
        line(Job.LineName, TranslateText(QStringLiteral("Out of memory")));
    else if (Job.Failed)
        line(Job.LineName, Job.Failure);
    else if (!Job.Written)
        line(Job.LineName, Job.NotWritten);
    else {
        for (const QString& warning : Job.Work->SaveWarnings())
            line(Job.SourceName, TranslateText(QStringLiteral("Warning: ")) + warning);
        // Saves beside the steps end in any order; a result is dated when the run takes it in, so that the
        // dates of the files follow the collection's order, as those of a run of one image at a time do.
        DateNow(Job.Result);
        Run.Written.insert(FileKeyOf(Job.Result), Job.SourceName);
        if (Run.Results) Run.Results->Add(Job.Result);
        SetModified(true);
    }
    for (const std::function<void()>& action : Job.After) action();
}

void TBatchEffectProcessor::RunStep(TBatchImagePass& Pass, TEffectObject& Step, bool FirstResize)
{
    if (BatchPhase(Step.Effect()) == bpPendingMetadata)
        NotePending(Pass.Pending, Step);
    else if (FirstResize)
        ApplyFirstResize(&Step, Pass.Work, Pass.SourceName);
    else
        Step.Apply(Pass.Work, FProcessor.get());
    FollowStep(Pass, Step);
}

// The pending steps on the written result, in this order: the IPTC steps, the EXIF thumbnail, the EXIF
// removal (the result turned upright first), the redate. The result stays where one of them fails (it may
// be the source itself); its line says it is there.
void TBatchEffectProcessor::FinishPending(TBatchImagePass& Pass, const QString& Result)
{
    TImageItem* work = Pass.Work;
    const TBatchPending& pending = Pass.Pending;
    work->FileName = Result;
    work->MetadataSource.clear();
    try {
        for (int d = 0; d < pending.Details->Count(); ++d)
            FProcessor->CommandProperties(work, pending.Details->Items(d), true, false, nullptr);
        if (pending.UpdateThumb) work->UpdateExifThumb(!work->Graphic()->IsEmpty());
        if (pending.RemoveExif) {
            TurnResultUpright(*work, Pass.Save);
            // A file left holding what the step was to remove is never listed as a clean result.
            QString failure;
            QStringList notes;
            work->RemoveExifAndIPTCChecked(failure, &notes);
            for (const QString& note : notes) AddErrorLine(Pass.SourceName, TranslateText(QStringLiteral("Warning: ")) + note);
            if (!failure.isEmpty())
                throw Exception(Format(TranslateText(QStringLiteral("The EXIF data was not removed: %s")), {failure}));
        }
        if (pending.Redating) FProcessor->CommandRedate(work, pending.Redate.get());
    } catch (const Exception& x) {
        AddErrorLine(Pass.SourceName, Format(TranslateText(QStringLiteral("Warning: %s was written, but: %s")),
                                             {Result, x.Message()}));
    }
}

void ApplyEffectsToCopy(TEffectObjects* Effects, TImageItem& Copy, const QString& Folder, TStrings* Results)
{
    const TOwnedPtr<TBatchEffectProcessor> batch(NewObject<TBatchEffectProcessor>());
    batch->Effects()->Assign(Effects);
    batch->OutputFolder = Folder;
    batch->ReadAhead = false;
    // The copy joins the batch's collection for the run only.
    TCollection* home = Copy.Collection();
    const auto back = qScopeGuard([&] { Copy.SetCollection(home); });
    Copy.SetCollection(batch->Collection()->Items());
    batch->Apply(Results, false);
}

}  // namespace brs
