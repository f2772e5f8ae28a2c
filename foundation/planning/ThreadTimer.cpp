/*
 * Periodic ticks built from one-shot waits: switching on arms a wait of 0 ms, and each tick runs
 * the handler, measures it on the same clock and arms the next wait. A clock files its waits under
 * the owner's address. The callback holds a bare pointer to the timer, so the destructor has to
 * disarm, and the clock must outlive its timers.
 */
#include "ThreadTimer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>

namespace brs {

BRS_PUBLISHED(TThreadTimer,
    prop("Enabled", &Self::Enabled, &Self::SetEnabled),
    prop("Interval", &Self::Interval, &Self::SetInterval),
    prop("ThreadPriority", &Self::ThreadPriority).Default(tpNormal),
    prop("OnTimer", &Self::OnTimer))

namespace {

// The system's clock: one precise single-shot QTimer per owner, made on first use.
class TSystemTimerClock : public TTimerClock {
public:
    TSystemTimerClock() { FElapsed.start(); }

    int64_t NowMs() const override { return FElapsed.elapsed(); }

    void Arm(const void* Owner, int DelayMs, std::function<void()> Tick) override
    {
        // The first use inserts a null entry; later arms reuse the same QTimer.
        QPointer<QTimer>& wait = FWaits[Owner];
        if (!wait) {
            wait = new QTimer;
            wait->setSingleShot(true);
            wait->setTimerType(Qt::PreciseTimer);
        }
        // Without this, the previous callback would stay connected and one timeout would run both.
        QObject::disconnect(wait, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(wait, &QTimer::timeout, std::move(Tick));
        wait->start(std::max(0, DelayMs));
    }

    void Disarm(const void* Owner) override
    {
        QPointer<QTimer> wait = FWaits.take(Owner);
        if (!wait)
            return;
        wait->stop();
        QObject::disconnect(wait, &QTimer::timeout, nullptr, nullptr);
        wait->deleteLater();  // it may be the one whose tick is running
    }

private:
    QElapsedTimer FElapsed;
    QHash<const void*, QPointer<QTimer>> FWaits;
};

std::atomic<TTimerClock*> InstalledClock{nullptr};

}  // namespace

TTimerClock& TimerClock()
{
    static TSystemTimerClock system;
    TTimerClock* clock = InstalledClock.load();
    return clock ? *clock : system;
}

// Returns the clock replaced, so a scope can put it back; null selects the system's.
TTimerClock* SetTimerClock(TTimerClock* Clock) { return InstalledClock.exchange(Clock); }

// ---- The manual clock -------------------------------------------------------------------------------------

void TManualTimerClock::Arm(const void* Owner, int DelayMs, std::function<void()> Tick)
{
    Disarm(Owner);
    const int delay = std::max(0, DelayMs);
    FWaits.push_back(TWait{Owner, FNow + delay, delay, FOrder++, std::move(Tick)});
}

void TManualTimerClock::Disarm(const void* Owner)
{
    std::erase_if(FWaits, [Owner](const TWait& w) { return w.Owner == Owner; });
}

void TManualTimerClock::Advance(int64_t Ms)
{
    const int64_t target = FNow + Ms;
    for (;;) {
        const auto next = std::min_element(FWaits.begin(), FWaits.end(), [](const TWait& a, const TWait& b) {
            return a.Due != b.Due ? a.Due < b.Due : a.Order < b.Order;
        });
        if (next == FWaits.end() || next->Due > target)
            break;
        // A tick may have spent time past the next due moment; the clock must not go back.
        FNow = std::max(FNow, next->Due);
        // Taken out and erased before the call, because the tick may arm or disarm and so
        // invalidate the iterator.
        const std::function<void()> tick = std::move(next->Tick);
        FWaits.erase(next);
        tick();
    }
    FNow = std::max(FNow, target);
}

int TManualTimerClock::PendingDelay(const void* Owner) const
{
    const auto w = std::find_if(FWaits.begin(), FWaits.end(), [Owner](const TWait& x) { return x.Owner == Owner; });
    return w == FWaits.end() ? -1 : w->Delay;
}

// ---- The timer ----------------------------------------------------------------------------------------------

TThreadTimer::TThreadTimer(TComponent* Owner) : TComponent(Owner), FClock(TimerClock()) {}

TThreadTimer::~TThreadTimer() { FClock.Disarm(this); }

// With an interval of 1000, a tick of 300 ms gives 700; one of 995 leaves 5, raised to 10.
int TThreadTimer::PauseAfter(int Interval, int64_t Elapsed)
{
    return static_cast<int>(std::max<int64_t>(int64_t(Interval) - Elapsed, MinimumPause));
}

void TThreadTimer::SetEnabled(bool Value)
{
    // Enabling a running timer again must not bring an extra immediate tick.
    if (Value == FRunning)
        return;
    FRunning = Value;
    if (Value)
        FClock.Arm(this, 0, [this] { Tick(); });
    else
        FClock.Disarm(this);
}

void TThreadTimer::Tick()
{
    // The handler may delete this timer, so the check afterwards relies on a local and tests it
    // before any member.
    const std::weak_ptr<const char> alive = FAlive;
    const int64_t start = FClock.NowMs();
    if (OnTimer)
        OnTimer(this);
    if (alive.expired() || !FRunning)
        return;  // gone or switched off during the tick
    // Replaces the immediate wait left by a handler that switched off and on again.
    FClock.Arm(this, PauseAfter(FInterval, FClock.NowMs() - start), [this] { Tick(); });
}

}  // namespace brs
