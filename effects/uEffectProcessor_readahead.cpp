#include "uEffectProcessor_readahead.h"

#include "effects/uEffectProcessor.h"
#include "imaging/formats/jpeg/EnJpgGr.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <sys/stat.h>

namespace brs {

namespace {

// What tells a file rewritten since: its size, last-write time to the nanosecond, device and inode.
struct TFileStamp {
    bool Valid = false;
    off_t Size = 0;
    timespec Time{};
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFileStamp& o) const
    {
        return Valid && o.Valid && Size == o.Size && Time.tv_sec == o.Time.tv_sec && Time.tv_nsec == o.Time.tv_nsec &&
               Device == o.Device && Inode == o.Inode;
    }
};

TFileStamp StampOf(const QString& FileName)
{
    struct stat s {};
    TFileStamp stamp;
    if (stat(QFile::encodeName(FileName).constData(), &s) != 0) return stamp;
    stamp.Valid = true;
    stamp.Size = s.st_size;
    stamp.Time = s.st_mtim;
    stamp.Device = s.st_dev;
    stamp.Inode = s.st_ino;
    return stamp;
}

}  // namespace

struct TBatchReadAhead::TPending {
    enum TState { Queued, Reading, Read };
    QString FileName;
    TFileStamp Stamp;
    TOwnedPtr<TImageItem> Record;
    TState State = Queued;
    bool Heavy = true;    // the whole picture is (or may be) held
    bool Loaded = false;  // written by the reader, read once the state is Read
};

TBatchReadAhead::TBatchReadAhead(int Readers, int Hold) : FReaders(std::max(1, Readers)), FHold(std::max(1, Hold)) {}

TBatchReadAhead::~TBatchReadAhead()
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FQuit = true;
    }
    FChanged.notify_all();
    // A reader ends the read it has in hand, then sees the end.
    for (std::thread& t : FThreads) t.join();
    FQueue.clear();
}

bool TBatchReadAhead::MayStart(const TPending* P, size_t Reader) const
{
    if (P->State != TPending::Queued) return false;
    // After a read that came whole where a small picture was expected, the next ones are taken as whole until
    // one comes small again. Whole pictures go through the first reader only; the first read is the one
    // awaited next: it never waits for room.
    const bool heavy = P->Heavy || FLastWhole;
    if (heavy && Reader != 0) return false;
    if (!heavy || FQueue.front().get() == P) return true;
    return std::none_of(FQueue.begin(), FQueue.end(), [P](const std::unique_ptr<TPending>& e) {
        return e.get() != P && e->Heavy && e->State != TPending::Queued;
    });
}

void TBatchReadAhead::Run(size_t Reader)
{
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        TPending* p = nullptr;
        FChanged.wait(lock, [this, &p, Reader] {
            if (FQuit) return true;
            for (const std::unique_ptr<TPending>& e : FQueue)
                if (MayStart(e.get(), Reader)) {
                    p = e.get();
                    return true;
                }
            return false;
        });
        if (FQuit) return;
        p->State = TPending::Reading;
        FMostReading = std::max(FMostReading, ++FReading);
        lock.unlock();
        bool loaded = false, whole = true;
        try {
            p->Record->Load(0, 0);
            loaded = !p->Record->IsLoadPlaceholder() && !p->Record->Graphic()->IsEmpty();
            const auto* jpeg = dynamic_cast<const TJpegGraphic*>(p->Record->Graphic());
            whole = !(jpeg && jpeg->LoadedResize());
        } catch (const std::exception& x) {
            // The GUI thread's own load reports what is wrong with the file.
            qCDebug(lcEffects) << "read ahead of" << p->FileName << "dropped:" << x.what();
        }
        lock.lock();
        --FReading;
        p->Loaded = loaded;
        p->Heavy = p->Heavy || (loaded && whole);
        if (loaded) FLastWhole = whole;
        p->State = TPending::Read;
        const auto wholeInHand = std::count_if(FQueue.begin(), FQueue.end(), [](const std::unique_ptr<TPending>& e) {
            return e->Heavy && e->State == TPending::Read;
        });
        FMostWholeHeld = std::max(FMostWholeHeld, int(wholeInHand));
        FChanged.notify_all();
    }
}

std::unique_ptr<TBatchReadAhead::TPending> TBatchReadAhead::Remove(std::unique_lock<std::mutex>& Lock, size_t Position)
{
    TPending* p = FQueue[Position].get();
    FChanged.wait(Lock, [p] { return p->State != TPending::Reading; });
    // Only the caller's thread removes reads: the position still holds.
    std::unique_ptr<TPending> removed = std::move(FQueue[Position]);
    FQueue.erase(FQueue.begin() + std::ptrdiff_t(Position));
    FChanged.notify_all();  // a heavy read may start now
    return removed;
}

bool TBatchReadAhead::HasRoom() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return int(FQueue.size()) < FHold;
}

int TBatchReadAhead::MostHeld() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return FMostHeld;
}

int TBatchReadAhead::MostWholeHeld() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return FMostWholeHeld;
}

int TBatchReadAhead::MostReading() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return FMostReading;
}

void TBatchReadAhead::Start(TImageItem& Next, TLoadResize LoadResize)
{
    if (Next.FileName.isEmpty()) return;
    {
        const std::lock_guard<std::mutex> lock(FLock);
        for (const std::unique_ptr<TPending>& e : FQueue)
            if (e->FileName == Next.FileName) return;
    }
    auto pending = std::make_unique<TPending>();
    pending->FileName = Next.FileName;
    // The stamp is taken before the read, so that a file changed while it is read is read again.
    pending->Stamp = StampOf(Next.FileName);
    if (!pending->Stamp.Valid) return;
    // Only a JPEG is resized while it is decoded, and a progressive one holds all its coefficients meanwhile.
    const TJpegFrame frame = JpegFrameOf(Next.FileName);
    pending->Heavy = !LoadResize || !frame.Found || frame.Progressive;
    pending->Record.reset(NewObject<TImageItem>(nullptr));
    pending->Record->Assign(&Next);
    pending->Record->LoadResize = std::move(LoadResize);
    std::vector<std::unique_ptr<TPending>> dropped;
    std::unique_lock<std::mutex> lock(FLock);
    while (int(FQueue.size()) >= FHold) dropped.push_back(Remove(lock, 0));
    FQueue.push_back(std::move(pending));
    FMostHeld = std::max(FMostHeld, int(FQueue.size()));
    if (int(FThreads.size()) < FReaders) FThreads.emplace_back([this, reader = FThreads.size()] { Run(reader); });
    FChanged.notify_all();
    lock.unlock();
    // The dropped records go after the lock is let go.
}

bool TBatchReadAhead::TakeInto(TImageItem& Source, const std::function<void()>& WhileWaiting)
{
    std::vector<std::unique_ptr<TPending>> dropped;
    std::unique_ptr<TPending> pending;
    {
        std::unique_lock<std::mutex> lock(FLock);
        const auto it = std::find_if(FQueue.begin(), FQueue.end(),
                                     [&Source](const std::unique_ptr<TPending>& e) { return e->FileName == Source.FileName; });
        if (it == FQueue.end()) return false;
        // Reads asked for before this one had their turn already.
        for (auto n = it - FQueue.begin(); n > 0; --n) dropped.push_back(Remove(lock, 0));
        TPending* p = FQueue.front().get();
        const auto read = [p] { return p->State == TPending::Read; };
        if (!WhileWaiting) FChanged.wait(lock, read);
        while (WhileWaiting && !FChanged.wait_for(lock, std::chrono::milliseconds(20), read)) {
            lock.unlock();
            WhileWaiting();
            lock.lock();
            // Only this thread removes reads; should the events have ended the run's reads, load as without.
            if (FQueue.empty() || FQueue.front().get() != p) return false;
        }
        pending = Remove(lock, 0);
    }
    if (!pending->Loaded || !Source.Graphic()->IsEmpty() || !(StampOf(Source.FileName) == pending->Stamp)) return false;
    TImageItem& read = *pending->Record;
    read.MoveGraphicTo(Source);
    // The facts the record's own load reads: medium, size, stamp, photo date, dimensions.
    Source.UpdateFileInfoBase();
    Source.FileSize = read.FileSize;
    Source.FileStamp = read.FileStamp;
    Source.SetPhotoDate(read.CleanExifPhotoDate());
    Source.ImageSize = read.ImageSize;
    ++FTaken;
    return true;
}

}  // namespace brs
