#include "EnParallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace brs {

namespace {
constexpr int CMaxWorkers = 8;
constexpr int64_t CMinParallelWork = 64 * 1024;  // below this many pixels, threads cost more than they save
}  // namespace

int DefaultImagingThreads()
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, CMaxWorkers);
}

void ParallelRows(int Count, int64_t CostPerRow, int MaxThreads, const std::function<void(int)>& Body,
                  const std::function<void(int)>& Progress)
{
    if (Count <= 0)
        return;
    int threads = MaxThreads > 0 ? MaxThreads : DefaultImagingThreads();
    if (MaxThreads <= 0 && int64_t(Count) * std::max<int64_t>(CostPerRow, 1) < CMinParallelWork)
        threads = 1;
    threads = std::clamp(threads, 1, std::min(Count, CMaxWorkers));

    std::atomic<int> next{0}, done{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto fail = [&](std::exception_ptr e) {
        std::lock_guard<std::mutex> lock(failureLock);
        if (!failure)
            failure = e;
        stop = true;
    };
    auto work = [&](bool caller) {
        try {
            for (;;) {
                if (stop)
                    return;
                const int row = next.fetch_add(1);
                if (row >= Count)
                    return;
                Body(row);
                const int finished = done.fetch_add(1) + 1;
                if (caller && Progress)
                    Progress(finished);
            }
        } catch (...) {
            fail(std::current_exception());
        }
    };

    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    for (int i = 1; i < threads; ++i) {
        try {
            workers.emplace_back(work, false);
        } catch (const std::system_error&) {
            break;  // the system has no more threads to give: the ones started do the work
        }
    }
    work(true);
    for (auto& t : workers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace brs
