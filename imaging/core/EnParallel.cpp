#include "EnParallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sched.h>

namespace brs {

namespace {
// An upper bound for the pool, far above any machine's core count, against an affinity mask gone wrong.
constexpr int CMaxWorkers = 256;
constexpr int64_t CMinParallelWork = 64 * 1024;  // below this many pixels, threads cost more than they save

// The process's worker threads. Workers start when a task finds none idle (up to the limit) and wait
// for tasks for the rest of the process; the pool is never destroyed, so no worker outlives it.
// A fork takes the pool's lock first, so the child never finds it held by a worker that does not exist
// there; the child's pool has no workers, no tasks and the limit 1 (every loop on the calling thread).
class TRowPool {
public:
    static TRowPool& Instance()
    {
        static TRowPool* pool = [] {
            auto* made = new TRowPool;
            GPool = made;
            pthread_atfork(&TRowPool::BeforeFork, &TRowPool::AfterForkInParent, &TRowPool::AfterForkInChild);
            return made;
        }();
        return *pool;
    }

    int Limit()
    {
        std::lock_guard guard(FLock);
        return FLimit + 1;
    }

    void SetLimit(int threads)
    {
        std::lock_guard guard(FLock);
        FLimit = std::max(threads, 1) - 1;
        FWake.notify_all();
    }

    // Runs Task on a worker some time later; false when no worker can take it (the caller then does
    // the work itself, so a loop never depends on a task running).
    bool Post(std::function<void()> task)
    {
        std::lock_guard guard(FLock);
        if (FLimit == 0)
            return false;
        if (FIdle <= int(FTasks.size()) && FWorkers < FLimit) {
            try {
                std::thread(&TRowPool::Serve, this).detach();
                ++FWorkers;
            } catch (const std::system_error&) {
                if (FWorkers == 0)
                    return false;  // the system has no thread to give and none is running
            }
        }
        FTasks.push_back(std::move(task));
        FWake.notify_one();
        return true;
    }

private:
    TRowPool() : FLimit(DefaultImagingThreads() - 1) {}

    static void BeforeFork() { GPool->FLock.lock(); }
    static void AfterForkInParent() { GPool->FLock.unlock(); }
    static void AfterForkInChild()
    {
        TRowPool& pool = *GPool;
        // Only the forking thread lives on: the workers and their waits are gone, so the wake-up starts
        // afresh (the old one may still count the parent's waiters) and nothing is handed out any more.
        // Waiting tasks are left as they are, not destroyed: their loops belong to threads the child has not.
        new (&pool.FWake) std::condition_variable;
        new (&pool.FTasks) std::deque<std::function<void()>>;
        pool.FWorkers = 0;
        pool.FIdle = 0;
        pool.FLimit = 0;
        pool.FLock.unlock();
    }

    static inline TRowPool* GPool = nullptr;

    void Serve()
    {
        std::unique_lock guard(FLock);
        for (;;) {
            if (FWorkers > FLimit) {  // the limit was lowered: surplus workers end
                --FWorkers;
                return;
            }
            if (FTasks.empty()) {
                ++FIdle;
                FWake.wait(guard);
                --FIdle;
                continue;
            }
            std::function<void()> task = std::move(FTasks.front());
            FTasks.pop_front();
            guard.unlock();
            task();  // a loop's helper: it keeps its own errors
            guard.lock();
        }
    }

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FTasks;
    int FLimit;
    int FWorkers = 0;
    int FIdle = 0;
};

// One running loop, shared by its caller and its helpers. Helpers enter only while the caller still
// waits for them, so Body is never called after ParallelRows returned.
class TRowLoop {
public:
    TRowLoop(int count, const std::function<void(int)>& body) : FCount(count), FBody(body) {}

    bool Enter()
    {
        std::lock_guard guard(FLock);
        if (FClosed)
            return false;
        ++FRunning;
        return true;
    }

    void Leave()
    {
        std::lock_guard guard(FLock);
        --FRunning;
        FChanged.notify_all();
    }

    // Takes rows until none is left or the loop stopped; AfterRow runs after each (the caller's report).
    void Work(const std::function<void()>& afterRow)
    {
        try {
            while (!FStop) {
                const int row = FNext.fetch_add(1);
                if (row >= FCount)
                    return;
                FBody(row);
                FDone.fetch_add(1);
                if (afterRow)
                    afterRow();
                else
                    FChanged.notify_all();
            }
        } catch (...) {
            Fail(std::current_exception());  // carried to the caller, which raises it again
        }
    }

    // After the caller's own rows: no helper enters any more; waits for the running ones, reporting.
    void Finish(const std::function<void()>& report)
    {
        std::unique_lock guard(FLock);
        FClosed = true;
        while (FRunning > 0) {
            FChanged.wait_for(guard, std::chrono::milliseconds(50));
            guard.unlock();
            Report(report);
            guard.lock();
        }
        guard.unlock();
        Report(report);
        if (FFailure)
            std::rethrow_exception(FFailure);
    }

    int Done() const { return FDone; }
    bool Stopped() const { return FStop; }

private:
    void Fail(std::exception_ptr e)
    {
        std::lock_guard guard(FLock);
        if (!FFailure)
            FFailure = e;
        FStop = true;
    }

    void Report(const std::function<void()>& report)
    {
        try {
            report();
        } catch (...) {
            Fail(std::current_exception());
        }
    }

    const int FCount;
    const std::function<void(int)>& FBody;
    std::atomic<int> FNext{0}, FDone{0};
    std::atomic<bool> FStop{false};
    std::mutex FLock;  // guards FFailure, FRunning, FClosed
    std::condition_variable FChanged;
    std::exception_ptr FFailure;
    int FRunning = 0;
    bool FClosed = false;
};
}  // namespace

int DefaultImagingThreads()
{
    // The processors this process may run on (a taskset or a container's share), not every core of the
    // machine: a pool larger than that only adds switching between threads.
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = 0;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        cores = CPU_COUNT(&set);
    if (cores <= 0)
        cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, CMaxWorkers);
}

int ImagingThreadLimit() { return TRowPool::Instance().Limit(); }

void SetImagingThreadLimit(int Threads) { TRowPool::Instance().SetLimit(Threads); }

int ParallelThreads(int Count, int64_t CostPerRow, int MaxThreads)
{
    int threads = MaxThreads > 0 ? MaxThreads : DefaultImagingThreads();
    if (MaxThreads <= 0 && int64_t(Count) * std::max<int64_t>(CostPerRow, 1) < CMinParallelWork)
        threads = 1;
    return std::clamp(threads, 1, std::min({std::max(Count, 1), CMaxWorkers, ImagingThreadLimit()}));
}

void ParallelRows(int Count, int64_t CostPerRow, int MaxThreads, const std::function<void(int)>& Body,
                  const std::function<void(int)>& Progress)
{
    if (Count <= 0)
        return;
    const int threads = ParallelThreads(Count, CostPerRow, MaxThreads);

    auto loop = std::make_shared<TRowLoop>(Count, Body);
    int reported = 0;  // rows done at the last report
    const auto report = [&] {
        const int now = loop->Done();
        if (Progress && now > reported && !loop->Stopped()) {
            reported = now;
            Progress(now);
        }
    };
    for (int i = 1; i < threads; ++i) {
        const bool posted = TRowPool::Instance().Post([loop] {
            if (!loop->Enter())
                return;
            loop->Work({});
            loop->Leave();
        });
        if (!posted)
            break;
    }
    loop->Work(report);
    loop->Finish(report);
}

}  // namespace brs
