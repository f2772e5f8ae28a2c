#include "kvOffThread.h"

#include "uCatalog.h"

#include "foundation/dialogs/ProgressSink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace brs {

namespace {

// How often the waiting thread handles its events, and how often it writes a new percentage.
constexpr int EventsEveryMs = 10;
constexpr qint64 TextEveryMs = 250;
// SQLite calls the progress handler after this many steps of its machine (well under a millisecond).
constexpr int WatchSteps = 4000;

int Interrupted(void* Work) { return static_cast<const TOffThreadWork*>(Work)->Cancelled() ? 1 : 0; }

}  // namespace

TOffThreadWork::TWatch::TWatch(const TOffThreadWork& Work, sqlite3* Handle) : FHandle(Handle)
{
    if (FHandle) sqlite3_progress_handler(FHandle, WatchSteps, &Interrupted, const_cast<TOffThreadWork*>(&Work));
}

TOffThreadWork::TWatch::~TWatch()
{
    if (FHandle) sqlite3_progress_handler(FHandle, 0, nullptr, nullptr);
}

TOffThreadWork::TOffThreadWork(const QString& Text, TProgressSink* Progress) : FText(Text), FProgress(Progress) {}

TOffThreadWork::~TOffThreadWork() = default;

QString TOffThreadWork::ShownText(int Percent) const
{
    return Percent < 0 ? FText : FText + QStringLiteral("<br>") + QString::number(Percent) + QLatin1Char('%');
}

std::function<void()> TOffThreadWork::MainThreadWait()
{
    if (!FOnMainThread) return {};
    return [this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(EventsEveryMs));
        Turn();
    };
}

void TOffThreadWork::Turn()
{
    if (!FShownIn) {
        if (FClock.elapsed() < ShowAfterMs) return;
        FMade = NewCatalogProgress();
        FShownIn = FMade.get();
        FShown = FPercent.load(std::memory_order_relaxed);
        FShownIn->SetProgressText(ShownText(FShown));
        FWritten.start();
    }
    const int percent = FPercent.load(std::memory_order_relaxed);
    if (percent != FShown && (!FWritten.isValid() || FWritten.elapsed() >= TextEveryMs)) {
        FShown = percent;
        FWritten.start();
        // Writing the text handles the pending events too.
        FShownIn->SetProgressText(ShownText(FShown));
    } else {
        QCoreApplication::processEvents();
    }
    if (FShownIn->Cancel()) FCancel = true;
}

bool TOffThreadWork::Run(const std::function<bool()>& Work)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return Work();

    FOnMainThread = true;
    FShownIn = FProgress;
    FClock.start();
    if (FShownIn) {
        FShownIn->SetProgressText(ShownText(FShown));
        FWritten.start();
    }
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;  // under lock
    bool answer = false;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            answer = Work();
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard<std::mutex> hold(lock);
        finished = true;
        ended.notify_all();
    });
    // The work's thread uses what this frame holds: it is waited for on every way out, an error of an event
    // handled meanwhile included (the work is then cancelled).
    struct TJoin {
        std::thread& Worker;
        std::atomic<bool>& Cancel;
        ~TJoin()
        {
            if (!Worker.joinable()) return;
            Cancel = true;
            Worker.join();
        }
    } join{worker, FCancel};

    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock);
            if (ended.wait_for(hold, std::chrono::milliseconds(EventsEveryMs), [&] { return finished; })) break;
        }
        Turn();
    }
    // The work's own end, seen before the progress window goes.
    worker.join();
    FMade.reset();
    FShownIn = nullptr;
    if (error) std::rethrow_exception(error);
    return answer;
}

}  // namespace brs
