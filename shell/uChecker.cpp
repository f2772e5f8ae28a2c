#include "uChecker.h"

#include "uShellLog.h"

#include "catalog/kvDataModule.h"
#include "foundation/settings/omPublic.h"
#include "model/uWallSched_Collections.h"

#include <QCoreApplication>
#include <algorithm>

namespace brs {

namespace {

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
    for (int i = 0; i < items->Count(); ++i) {
        TImageItem* image = items->Items(i);
        TCheckedImage checked;
        checked.GUID = image->GUID();
        checked.MediumName = image->MediumName();
        checked.MediumSerial = image->MediumSerial();
        checked.MediumType = image->MediumType();
        checked.Facts = image->ThumbFacts();
        Snapshot.Images.push_back(std::move(checked));
    }
}

}  // namespace

TCheckSnapshot CheckSnapshot(TImageCollection* Collection)
{
    TCheckSnapshot snapshot;
    if (Collection) SnapshotInto(Collection, snapshot);
    return snapshot;
}

TChecker::TChecker()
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
    // The flag first, so that the walk stops at its next check; then the lock, so that a report under way
    // has returned before this does.
    FAbort = true;
    const std::lock_guard guard(FReportLock);
}

void TChecker::Restart(TCheckSnapshot Snapshot, uint8_t Pass)
{
    // The abort flag is set before the lock and cleared under it: a walk that has not started yet is
    // replaced, one that runs ends at its next check.
    Abort();
    std::unique_lock lock(FLock);
    FWake.wait(lock, [this] { return !FWalking; });
    FAbort = false;
    FWork = std::move(Snapshot);
    FPass = Pass;
    lock.unlock();
    FWake.notify_all();
}

void TChecker::Restart(TImageCollection* Collection, uint8_t Pass) { Restart(CheckSnapshot(Collection), Pass); }

void TChecker::WaitUntilDone()
{
    std::unique_lock lock(FLock);
    FWake.wait(lock, [this] { return !FWalking && !FWork; });
}

bool TChecker::Walking() const
{
    const std::lock_guard guard(FLock);
    return FWalking || FWork.has_value();
}

bool TChecker::MustEnd() const
{
    return FAbort || FTerminated || ApplicationTerminating() || QCoreApplication::closingDown();
}

void TChecker::Execute()
{
    std::unique_lock lock(FLock);
    while (true) {
        FWake.wait(lock, [this] { return FTerminated || FWork.has_value(); });
        if (FTerminated) break;
        const TCheckSnapshot work = std::move(*FWork);
        FWork.reset();
        FWalking = true;
        FWalkPass = FPass;
        lock.unlock();
        const std::optional<int> stored = ReadStoredNumber(QString(), QStringLiteral("ReaderPassCount"));
        try {
            CheckCollection(work, stored.value_or(-1));
            if (OnEnd) OnEnd(this);
        } catch (const Exception& e) {
            qCWarning(lcShell) << "the thumbnail check ended:" << e.Message();
        } catch (const std::exception& e) {
            qCWarning(lcShell) << "the thumbnail check ended:" << e.what();
        }
        lock.lock();
        FWalking = false;
        FWake.notify_all();
    }
}

bool TChecker::CheckCollection(const TCheckSnapshot& Collection, int RunLength)
{
    if (MustEnd()) return false;
    for (const TCheckSnapshot& sub : Collection.SubCollections)
        if (!CheckCollection(sub, RunLength) || MustEnd()) return false;
    const int count = static_cast<int>(Collection.Images.size());
    const int run = RunLength < 1 ? std::max(count, 1) : RunLength;
    for (int start = 0; start < count; start += run) {
        const int end = std::min(start + run, count);
        for (int i = start; i < end; ++i) {
            const TCheckedImage& image = Collection.Images[static_cast<size_t>(i)];
            if (!ThumbMustBeRenewed(image.Facts)) continue;
            // The check and the report under one lock: once Abort returned, no report of this walk comes.
            const std::lock_guard guard(FReportLock);
            if (MustEnd()) return false;
            if (OnReport) OnReport(image, FWalkPass);
        }
        if (OnRunChecked) OnRunChecked(end);
        if (MustEnd()) return false;
    }
    return true;
}

}  // namespace brs
