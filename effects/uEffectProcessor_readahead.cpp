#include "uEffectProcessor_readahead.h"

#include "effects/uEffectProcessor.h"

#include <QFile>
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
    QString FileName;
    TFileStamp Stamp;
    TOwnedPtr<TImageItem> Record;
    bool Loaded = false;  // written by the thread, read once it is done with the job
};

TBatchReadAhead::TBatchReadAhead() = default;

TBatchReadAhead::~TBatchReadAhead()
{
    Drop();
    if (FThread.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FQuit = true;
        }
        FChanged.notify_all();
        FThread.join();
    }
}

void TBatchReadAhead::Run()
{
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FChanged.wait(lock, [this] { return FQuit || FJob; });
        if (FQuit) return;
        TPending* p = FJob;
        lock.unlock();
        try {
            p->Record->Load(0, 0);
            p->Loaded = !p->Record->IsLoadPlaceholder() && !p->Record->Graphic()->IsEmpty();
        } catch (const std::exception& x) {
            // The GUI thread's own load reports what is wrong with the file.
            qCDebug(lcEffects) << "read ahead of" << p->FileName << "dropped:" << x.what();
            p->Loaded = false;
        }
        lock.lock();
        FJob = nullptr;
        FChanged.notify_all();
    }
}

void TBatchReadAhead::Wait()
{
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return !FJob; });
}

void TBatchReadAhead::Drop()
{
    if (!FPending) return;
    Wait();
    FPending.reset();
}

void TBatchReadAhead::Start(TImageItem& Next, std::function<bool(int, int, TResizeTransform&)> LoadResize)
{
    Drop();
    auto pending = std::make_unique<TPending>();
    pending->FileName = Next.FileName;
    // The stamp is taken before the read, so that a file changed while it is read is read again.
    pending->Stamp = StampOf(Next.FileName);
    if (!pending->Stamp.Valid) return;
    pending->Record.reset(NewObject<TImageItem>(nullptr));
    pending->Record->Assign(&Next);
    pending->Record->LoadResize = std::move(LoadResize);
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FJob = pending.get();
    }
    FPending = std::move(pending);
    if (!FThread.joinable())
        FThread = std::thread([this] { Run(); });
    else
        FChanged.notify_all();
}

bool TBatchReadAhead::TakeInto(TImageItem& Source)
{
    if (!FPending) return false;
    Wait();
    const std::unique_ptr<TPending> pending = std::move(FPending);
    if (!pending->Loaded || pending->FileName != Source.FileName || !Source.Graphic()->IsEmpty() ||
        !(StampOf(Source.FileName) == pending->Stamp))
        return false;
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
