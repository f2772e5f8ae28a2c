#include "kvOffThread.h"

#include "kvSqlite.h"
#include "uCatalog.h"

#include "foundation/dialogs/ProgressSink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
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

// A wait for a lock goes in steps this long, Cancel read between them.
constexpr int LockWaitStepMs = 5;

int Interrupted(void* Work) { return static_cast<const TOffThreadWork*>(Work)->Cancelled() ? 1 : 0; }

}  // namespace

// SQLite's busy handler while a watch lives: in place of its own sleeping wait (the busy time-out), which the
// progress handler does not reach, the same wait in short steps that ends once Cancel is taken.
int WaitForLock(void* Watch, int Count)
{
    const auto* watch = static_cast<const TOffThreadWork::TWatch*>(Watch);
    if (watch->FWork.Cancelled()) return 0;
    if (qint64(Count) * LockWaitStepMs >= watch->FDb.BusyTimeoutMs()) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(LockWaitStepMs));
    return watch->FWork.Cancelled() ? 0 : 1;
}

TOffThreadWork::TWatch::TWatch(const TOffThreadWork& Work, Database& Db) : FWork(Work), FDb(Db)
{
    if (!FDb.Handle()) return;
    sqlite3_progress_handler(FDb.Handle(), WatchSteps, &Interrupted, const_cast<TOffThreadWork*>(&Work));
    sqlite3_busy_handler(FDb.Handle(), &WaitForLock, this);
}

TOffThreadWork::TWatch::~TWatch()
{
    if (!FDb.Handle()) return;
    sqlite3_progress_handler(FDb.Handle(), 0, nullptr, nullptr);
    // SQLite's own wait again, for the time-out the connection has.
    sqlite3_busy_timeout(FDb.Handle(), FDb.BusyTimeoutMs());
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

bool TOffThreadWork::MayFinish() const
{
    if (!FOnMainThread) return !Cancelled();
    std::unique_lock<std::mutex> hold(FFinishLock);
    if (Cancelled()) return false;
    FFinishAsked = true;
    if (FinishAsked) {
        hold.unlock();
        FinishAsked();
        hold.lock();
    }
    FFinishAnswered.wait(hold, [this] { return !FFinishAsked; });
    return !Cancelled();
}

void TOffThreadWork::AnswerFinish()
{
    const std::lock_guard<std::mutex> hold(FFinishLock);
    if (!FFinishAsked) return;
    FFinishAsked = false;
    FFinishAnswered.notify_all();
}

void TOffThreadWork::Turn()
{
    // Answered after this turn's look at Cancel (or, before any progress shows, at once: no Cancel can have
    // been asked for then).
    const auto answer = qScopeGuard([this] { AnswerFinish(); });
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
        TOffThreadWork& Work;
        ~TJoin()
        {
            if (!Worker.joinable()) return;
            Work.FCancel = true;
            Work.AnswerFinish();
            Worker.join();
        }
    } join{worker, *this};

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
