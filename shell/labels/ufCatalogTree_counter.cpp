// The counter threads of the catalogue tree: a small pool per frame, each thread with its own data module.

#include "ufCatalogTree.h"

#include "shell/uShellLog.h"

#include "catalog/uCatalog.h"
#include "foundation/base/Handoff.h"

#include <QThread>

#include <algorithm>

namespace brs {

int TCounterThread::Count(TKVDM& Module, const TCountRequest& Request)
{
    try {
        switch (Request.Kind) {
        case TCountRequest::ckLabel:
            if (Request.GUID == catalog_guids::UnPropped) return Module.CountUnproppedPhotos();
            {
                TOwnedPtr<TCatalogItemProp> label(NewObject<TCatalogItemProp>());
                label->SetGUID(Request.GUID);
                return Module.CountPhotosForProp(label.get(), true, QString(), nullptr);
            }
        case TCountRequest::ckRating: return Module.CountRating(Request.RatingValue);
        case TCountRequest::ckNothing: break;
        }
    } catch (const Exception& e) {
        qCWarning(lcShell) << "a catalogue count failed:" << e.Message();
    }
    return -1;
}

int TCounterPool::ThreadLimit() { return std::clamp(QThread::idealThreadCount(), 1, 8); }

TCounterPool::TCounterPool(const TCatalog* Catalog, QObject* Receiver, TDone Done)
    : FCatalog(Catalog), FResults(std::make_unique<THandoffReceiver>()), FDone(std::move(Done))
{
    // The results run in the receiver's thread; the pool (and with it this object) goes before the receiver.
    if (Receiver) FResults->moveToThread(Receiver->thread());
}

TCounterPool::~TCounterPool()
{
    {
        std::lock_guard lock(FLock);
        FStopping = true;
        FQueue.clear();
    }
    FWake.notify_all();
    for (std::thread& thread : FThreads) thread.join();
}

void TCounterPool::CreateForLabel(const TCatalogItemProp* Label)
{
    if (!Label) return;
    TCountRequest request;
    request.Kind = TCountRequest::ckLabel;
    request.GUID = Label->GUID();
    Queue(request);
}

void TCounterPool::CreateForRating(const TRatingObject* Rating)
{
    if (!Rating) return;
    TCountRequest request;
    request.Kind = TCountRequest::ckRating;
    request.GUID = Rating->GUID();
    request.RatingValue = Rating->Value;
    Queue(request);
}

void TCounterPool::Queue(const TCountRequest& Request)
{
    std::lock_guard lock(FLock);
    if (FStopping) return;
    FQueue.push_back(Request);
    // A thread more while every thread is busy, up to the limit.
    const int idle = int(FThreads.size()) - FRunning - int(FQueue.size()) + 1;
    if (idle <= 0 && int(FThreads.size()) < ThreadLimit()) FThreads.emplace_back([this] { Run(); });
    FWake.notify_one();
}

int TCounterPool::Pending() const
{
    std::lock_guard lock(FLock);
    return int(FQueue.size()) + FRunning;
}

void TCounterPool::WaitIdle()
{
    std::unique_lock lock(FLock);
    FIdle.wait(lock, [this] { return FQueue.empty() && FRunning == 0; });
}

void TCounterPool::Run()
{
    // The module is made, used and freed on this thread only.
    TOwnedPtr<TKVDM> module;
    std::unique_lock lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
        if (FStopping) break;
        const TCountRequest request = FQueue.front();
        FQueue.pop_front();
        ++FRunning;
        lock.unlock();
        int count = -1;
        try {
            if (!module) module.reset(FCatalog ? FCatalog->NewThreadDataModule() : NewObject<TKVDM>(nullptr, false));
            count = TCounterThread::Count(*module, request);
        } catch (const Exception& e) {
            qCWarning(lcShell) << "a catalogue count failed:" << e.Message();
        }
        // A posted call, made whole before it is handed over; dropped with the pool, which goes with the frame.
        if (!ApplicationTerminating()) FResults->Post([done = FDone, request, count] { done(request, count); });
        lock.lock();
        --FRunning;
        if (FQueue.empty() && FRunning == 0) FIdle.notify_all();
    }
    lock.unlock();
    module.reset();
}

}  // namespace brs
