#include "uChecker.h"

#include "uHandoff.h"
#include "uShellLog.h"

#include "catalog/kvDataModule.h"
#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_File.h"
#include "model/uWallSched_Collections.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <limits>

namespace brs {

namespace {

TCheckedImage CheckedImageOf(TImageItem* Image)
{
    TCheckedImage checked;
    checked.GUID = Image->GUID();
    checked.MediumName = Image->MediumName();
    checked.MediumSerial = Image->MediumSerial();
    checked.MediumType = Image->MediumType();
    checked.Facts = Image->ThumbFacts();
    return checked;
}

void SnapshotInto(TImageCollection* Collection, TCheckSnapshot& Snapshot)
{
    // A folder collection's sub-collections are walked first; other collections are walked alone.
    if (Collection->FromExplorer()) {
        TImageCollections* subs = Collection->SubFolders();
        Snapshot.SubCollections.resize(static_cast<size_t>(subs->Count()));
        for (int i = 0; i < subs->Count(); ++i) SnapshotInto(subs->Items(i), Snapshot.SubCollections[i]);
    }
    TImageItems* items = Collection->Items();
    Snapshot.Images.reserve(static_cast<size_t>(items->Count()));
    for (int i = 0; i < items->Count(); ++i) Snapshot.Images.push_back(CheckedImageOf(items->Items(i)));
}

// The walk order of a snapshot: each collection's sub-collections, then its own images as one slice.
void FlattenInto(TCheckSnapshot&& Snapshot, std::deque<TCheckSlice>& Slices)
{
    for (TCheckSnapshot& sub : Snapshot.SubCollections) FlattenInto(std::move(sub), Slices);
    Slices.push_back(TCheckSlice{std::move(Snapshot.Images), true});
}

// Slices handed to the walk at most this far ahead of it.
constexpr size_t SlicesAhead = 4;


}  // namespace

// The copy in slices: the collections in walk order with their image lists as they were at the restart. A
// slice copies the next images of a list that still holds them; the pointers of the restart are compared with
// the list and never followed otherwise, so images and collections may be freed meanwhile.
class TCheckFeed {
public:
    explicit TCheckFeed(TImageCollection* Root) { Plan(Root); }

    // The next slice; Done once the last was given.
    TCheckSlice Next(int Size, bool& Done)
    {
        TCheckSlice slice;
        if (FCurrent < FSegments.size()) {
            TSegment& segment = FSegments[FCurrent];
            auto* collection = static_cast<TImageCollection*>(segment.Collection.Get());
            if (collection) {
                const std::vector<TCollectionItem*>& now = collection->Items()->ItemList();
                const bool same = now == segment.Items;
                if (!same && now != segment.Seen) {
                    // The list changed: the images still in it, found by address.
                    segment.Seen = now;
                    segment.Sorted = now;
                    std::sort(segment.Sorted.begin(), segment.Sorted.end());
                }
                const size_t end = std::min(segment.Items.size(), segment.Next + static_cast<size_t>(std::max(Size, 1)));
                slice.Images.reserve(end - segment.Next);
                for (; segment.Next < end; ++segment.Next) {
                    TCollectionItem* item = segment.Items[segment.Next];
                    if (!same && !std::binary_search(segment.Sorted.begin(), segment.Sorted.end(), item)) continue;
                    slice.Images.push_back(CheckedImageOf(static_cast<TImageItem*>(item)));
                }
            }
            // A freed collection ends with what it gave.
            slice.LastOfCollection = !collection || segment.Next >= segment.Items.size();
            if (slice.LastOfCollection) FSegments[FCurrent++] = TSegment();
        }
        Done = FCurrent >= FSegments.size();
        return slice;
    }

private:
    struct TSegment {
        TOMObjectRef Collection;
        std::vector<TCollectionItem*> Items;  // at the restart
        size_t Next = 0;
        std::vector<TCollectionItem*> Seen;    // the list when last found changed, and sorted
        std::vector<TCollectionItem*> Sorted;
    };

    void Plan(TImageCollection* Collection)
    {
        if (Collection->FromExplorer()) {
            TImageCollections* subs = Collection->SubFolders();
            for (int i = 0; i < subs->Count(); ++i) Plan(subs->Items(i));
        }
        TSegment segment;
        segment.Collection = Collection;
        segment.Items = Collection->Items()->ItemList();
        FSegments.push_back(std::move(segment));
    }

    std::vector<TSegment> FSegments;
    size_t FCurrent = 0;
};

TCheckSnapshot CheckSnapshot(TImageCollection* Collection)
{
    TCheckSnapshot snapshot;
    if (Collection) SnapshotInto(Collection, snapshot);
    return snapshot;
}

TChecker::TChecker() : FContext(std::make_unique<THandoffContext>([this] { Feed(); }))
{
    FThread = std::thread([this] { Execute(); });
}

TChecker::~TChecker()
{
    Abort();
    {
        const std::lock_guard guard(FLock);
        FTerminated = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
}

void TChecker::Abort()
{
    // The flag first, so that the walk stops at its next check (a walk waiting for slices wakes); then the
    // report lock, so that a report under way has returned before this does.
    FAbort = true;
    {
        const std::lock_guard guard(FLock);
        ++FEpoch;
    }
    FWake.notify_all();
    const std::lock_guard guard(FReportLock);
}

std::unique_lock<std::mutex> TChecker::StopWalk()
{
    // The abort flag is set before the lock and cleared under it by the caller: a walk that has not started
    // yet is replaced, one that runs ends at its next check.
    Abort();
    std::unique_lock lock(FLock);
    FWake.wait(lock, [this] { return !FWalking; });
    return lock;
}

void TChecker::Restart(TCheckSnapshot Snapshot, uint8_t Pass)
{
    std::unique_lock lock = StopWalk();
    FAbort = false;
    FFeed.reset();
    FSlices.clear();
    FlattenInto(std::move(Snapshot), FSlices);
    FOpen = false;
    FWorkReady = true;
    FPass = Pass;
    lock.unlock();
    FWake.notify_all();
}

void TChecker::Restart(TImageCollection* Collection, uint8_t Pass) { Restart(CheckSnapshot(Collection), Pass); }

void TChecker::RestartInSlices(TImageCollection* Collection, uint8_t Pass)
{
    if (!Collection) {
        Restart(TCheckSnapshot(), Pass);
        return;
    }
    auto feed = std::make_unique<TCheckFeed>(Collection);
    std::unique_lock lock = StopWalk();
    FAbort = false;
    FFeed = std::move(feed);
    FSlices.clear();
    FOpen = true;
    FWorkReady = true;
    FPass = Pass;
    lock.unlock();
    FWake.notify_all();
    AskForSlices();
}

void TChecker::SetSliceSize(int Value)
{
    const std::lock_guard guard(FLock);
    FSliceSize = std::max(Value, 1);
}

void TChecker::AskForSlices()
{
    {
        const std::lock_guard guard(FLock);
        if (!FOpen || FFeedAsked || FSlices.size() >= SlicesAhead / 2) return;
        FFeedAsked = true;
    }
    // At low priority: the GUI thread's own pending work (a paint, input) goes first.
    static_cast<THandoffContext*>(FContext.get())->Post(Qt::LowEventPriority);
}

void TChecker::Feed()
{
    std::unique_ptr<TCheckFeed> feed;
    uint64_t epoch = 0;
    int size = 0;
    {
        const std::lock_guard guard(FLock);
        FFeedAsked = false;
        if (!FOpen || FAbort || !FFeed) return;
        feed = std::move(FFeed);
        epoch = FEpoch;
        size = FSliceSize;
    }
    if (ApplicationTerminating() || QCoreApplication::closingDown()) return;
    bool done = false;
    TCheckSlice slice = feed->Next(size, done);
    bool more = false;
    {
        const std::lock_guard guard(FLock);
        // Dropped when the walk was aborted or replaced meanwhile.
        if (epoch != FEpoch || !FOpen) return;
        FSlices.push_back(std::move(slice));
        if (done)
            FOpen = false;
        else
            FFeed = std::move(feed);
        more = !done && FSlices.size() < SlicesAhead && !FFeedAsked;
        if (more) FFeedAsked = true;
    }
    FWake.notify_all();
    if (more) static_cast<THandoffContext*>(FContext.get())->Post(Qt::LowEventPriority);
}

void TChecker::WaitUntilDone()
{
    std::unique_lock lock(FLock);
    FWake.wait(lock, [this] { return !FWalking && !FWorkReady; });
}

bool TChecker::Walking() const
{
    const std::lock_guard guard(FLock);
    return FWalking || FWorkReady;
}

bool TChecker::MustEnd() const
{
    return FAbort || FTerminated || ApplicationTerminating() || QCoreApplication::closingDown();
}

void TChecker::Execute()
{
    std::unique_lock lock(FLock);
    while (true) {
        FWake.wait(lock, [this] { return FTerminated || FWorkReady; });
        if (FTerminated) break;
        FWorkReady = false;
        FWalking = true;
        FWalkPass = FPass;
        lock.unlock();
        const std::optional<int> stored = ReadStoredNumber(QString(), QStringLiteral("ReaderPassCount"));
        try {
            Walk(stored.value_or(-1));
            if (OnEnd) OnEnd(this);
        } catch (const Exception& e) {
            qCWarning(lcShell) << "the thumbnail check ended:" << e.Message();
        } catch (const std::exception& e) {
            qCWarning(lcShell) << "the thumbnail check ended:" << e.what();
        }
        lock.lock();
        FWalking = false;
        FSlices.clear();
        FOpen = false;
        FWake.notify_all();
    }
}

bool TChecker::Walk(int RunLength)
{
    // Runs of RunLength images of one collection between two abort checks; below 1, a collection in one run.
    const int run = RunLength < 1 ? std::numeric_limits<int>::max() : RunLength;
    int examined = 0;  // of the collection under way
    TFileStamps stamps;  // the images of one folder follow each other: their folder stays open
    while (true) {
        TCheckSlice slice;
        {
            std::unique_lock lock(FLock);
            // Woken by each slice and by Abort; the application's end is looked for now and then.
            while (FSlices.empty() && FOpen && !MustEnd()) FWake.wait_for(lock, std::chrono::milliseconds(50));
            if (MustEnd()) return false;
            if (FSlices.empty()) return true;
            slice = std::move(FSlices.front());
            FSlices.pop_front();
        }
        AskForSlices();
        for (const TCheckedImage& image : slice.Images) {
            ++examined;
            if (ThumbMustBeRenewed(image.Facts, &stamps)) {
                // The check and the report under one lock: once Abort returned, no report of this walk comes.
                const std::lock_guard guard(FReportLock);
                if (MustEnd()) return false;
                if (OnReport) OnReport(image, FWalkPass);
            }
            if (examined % run == 0) {
                if (OnRunChecked) OnRunChecked(examined);
                if (MustEnd()) return false;
            }
        }
        if (slice.LastOfCollection) {
            if (examined % run != 0) {
                if (OnRunChecked) OnRunChecked(examined);
                if (MustEnd()) return false;
            }
            examined = 0;
        }
    }
}

}  // namespace brs
