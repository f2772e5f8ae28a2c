// A shared mutex that lets a waiting writer in before new readers, so that readers taking it in a loop
// cannot keep a writer out for good (the platform's rwlock may prefer readers). Meets the standard's
// SharedMutex requirements: use it with std::shared_lock and std::unique_lock.
#pragma once

#include <condition_variable>
#include <mutex>

namespace brs {

class TWriterFirstMutex {
public:
    void lock()
    {
        std::unique_lock guard(FMutex);
        ++FWaitingWriters;
        FChanged.wait(guard, [this] { return !FWriting && FReaders == 0; });
        --FWaitingWriters;
        FWriting = true;
    }
    void unlock()
    {
        {
            const std::lock_guard guard(FMutex);
            FWriting = false;
        }
        FChanged.notify_all();
    }
    void lock_shared()
    {
        std::unique_lock guard(FMutex);
        FChanged.wait(guard, [this] { return !FWriting && FWaitingWriters == 0; });
        ++FReaders;
    }
    void unlock_shared()
    {
        bool last;
        {
            const std::lock_guard guard(FMutex);
            last = --FReaders == 0;
        }
        if (last) FChanged.notify_all();
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    int FReaders = 0;
    int FWaitingWriters = 0;
    bool FWriting = false;
};

}  // namespace brs
