// TThreadTimer: a timer component with a steady rhythm. Each tick runs on the thread that made the timer
// (the GUI thread), and the next one is armed when the tick has run, Interval minus the time the tick took
// but at least 10 milliseconds later, so ticks never overlap and a slow tick is followed by a short pause
// instead of a burst. The first tick comes at once when the timer is switched on.
//
// The timer waits on a clock: the system's (a precise single-shot QTimer) unless another is installed, so
// that tests can drive time by hand (TManualTimerClock). Switching it off and on leaves one wait, and a
// timer that goes (also from inside its own tick) drops its wait at once.
#pragma once

#include "foundation/objects/Classes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace brs {

// Kept for scripts and stored forms; the timer has no thread of its own to give a priority.
BRS_ENUM(TThreadPriority, tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical)

// What a timer measures its ticks with and waits on.
class TTimerClock {
public:
    virtual ~TTimerClock() = default;
    // Milliseconds on a clock that never goes back.
    virtual int64_t NowMs() const = 0;
    // Runs Tick once, DelayMs from now, on the calling thread. An owner has at most one wait: arming it
    // again replaces the one before. Disarm drops the owner's wait (nothing when it has none).
    virtual void Arm(const void* Owner, int DelayMs, std::function<void()> Tick) = 0;
    virtual void Disarm(const void* Owner) = 0;
};

// The clock in use (not owned); the system's unless another is installed. A timer keeps the clock it was
// made with.
TTimerClock& TimerClock();
TTimerClock* SetTimerClock(TTimerClock* Clock);

class TTimerClockScope {
public:
    explicit TTimerClockScope(TTimerClock* clock) : FPrevious(SetTimerClock(clock)) {}
    ~TTimerClockScope() { SetTimerClock(FPrevious); }
    TTimerClockScope(const TTimerClockScope&) = delete;
    TTimerClockScope& operator=(const TTimerClockScope&) = delete;

private:
    TTimerClock* FPrevious;
};

// A clock that only moves when told: Advance runs the waits that fall due, in the order they fall due,
// each at its own time; Spend moves the time without running anything (a tick that takes long).
class TManualTimerClock : public TTimerClock {
public:
    int64_t NowMs() const override { return FNow; }
    void Arm(const void* Owner, int DelayMs, std::function<void()> Tick) override;
    void Disarm(const void* Owner) override;

    void Advance(int64_t Ms);
    void Spend(int64_t Ms) { FNow += Ms; }
    // The number of waits armed, and the delay the owner's wait was armed with (-1 when it has none).
    int Pending() const { return static_cast<int>(FWaits.size()); }
    int PendingDelay(const void* Owner) const;

private:
    struct TWait {
        const void* Owner;
        int64_t Due;
        int Delay;
        uint64_t Order;
        std::function<void()> Tick;
    };
    int64_t FNow = 0;
    uint64_t FOrder = 0;
    std::vector<TWait> FWaits;
};

class TThreadTimer : public TComponent {
    BRS_CLASS(TThreadTimer, TComponent)
public:
    static constexpr int MinimumPause = 10;  // milliseconds between the end of a tick and the next

    explicit TThreadTimer(TComponent* Owner = nullptr);
    // Drops the wait, so no tick reaches a timer that is gone.
    ~TThreadTimer() override;

    // True starts the ticks (the first at once), false stops them; reading tells whether they run.
    bool Enabled() const { return FRunning; }
    void SetEnabled(bool Value);
    int Interval() const { return FInterval; }
    // A running timer keeps the wait it has; the next pause takes the new interval.
    void SetInterval(int Value) { FInterval = Value; }
    TThreadPriority ThreadPriority = tpNormal;
    TNotifyEvent OnTimer;

    // The pause after a tick that took Elapsed milliseconds.
    static int PauseAfter(int Interval, int64_t Elapsed);

private:
    void Tick();

    TTimerClock& FClock;
    int FInterval = 1000;
    bool FRunning = false;
    std::shared_ptr<const char> FAlive = std::make_shared<const char>(0);
};

}  // namespace brs
