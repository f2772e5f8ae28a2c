// The thread timer: its rhythm on a clock driven by hand (first tick at once, Interval minus the tick's
// time, at least 10 ms), one wait however it is switched, and a timer that goes from inside its own tick;
// once on the system's clock, where the ticks arrive through the event loop.
#include "foundation/planning/ThreadTimer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace brs {
namespace {

// Runs the event loop until the condition holds or five seconds have passed.
template <class Condition>
bool RunEventsUntil(Condition done)
{
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return done();
}

class ThreadTimer : public ::testing::Test {
protected:
    TManualTimerClock Clock;
    TTimerClockScope Scope{&Clock};
    std::unique_ptr<TThreadTimer> Timer = std::make_unique<TThreadTimer>();
    std::vector<int64_t> Ticks;  // the clock's time of each tick
    int64_t TickCost = 0;        // how long each tick takes

    void SetUp() override
    {
        Timer->SetInterval(20);
        Timer->OnTimer = TNotifyEvent::FromFunction(
            [this](TPersistent* sender) {
                EXPECT_EQ(sender, Timer.get());
                Ticks.push_back(Clock.NowMs());
                Clock.Spend(TickCost);
            },
            this);
    }
};

TEST_F(ThreadTimer, TicksAtOnceThenEveryIntervalAndStopsWhenSwitchedOff)
{
    EXPECT_FALSE(Timer->Enabled());
    EXPECT_EQ(Timer->ThreadPriority, tpNormal);
    Timer->SetEnabled(true);
    EXPECT_TRUE(Timer->Enabled());
    EXPECT_TRUE(Ticks.empty()) << "the tick never runs inside the switch";
    EXPECT_EQ(Clock.PendingDelay(Timer.get()), 0);
    Clock.Advance(60);
    EXPECT_EQ(Ticks, (std::vector<int64_t>{0, 20, 40, 60}));
    Timer->SetEnabled(false);
    EXPECT_FALSE(Timer->Enabled());
    EXPECT_EQ(Clock.Pending(), 0);
    Clock.Advance(100);
    EXPECT_EQ(Ticks.size(), 4u);
}

TEST_F(ThreadTimer, PausesForTheIntervalLessTheTicksTimeButAtLeastTenMilliseconds)
{
    struct Case {
        int Interval;
        int64_t Elapsed;
        int Pause;
    };
    for (const Case& c : {Case{20, 0, 20}, Case{20, 5, 15}, Case{20, 10, 10}, Case{20, 15, 10}, Case{20, 50, 10},
                          Case{0, 0, 10}, Case{1000, 999, 10}})
        EXPECT_EQ(TThreadTimer::PauseAfter(c.Interval, c.Elapsed), c.Pause) << c.Interval << " " << c.Elapsed;

    TickCost = 50;
    Timer->SetEnabled(true);
    Clock.Advance(0);
    EXPECT_EQ(Clock.PendingDelay(Timer.get()), 10) << "a slow tick is followed by 10 ms, not by a tick at once";
    Clock.Advance(10);
    EXPECT_EQ(Ticks, (std::vector<int64_t>{0, 60}));
}

TEST_F(ThreadTimer, SwitchedOffAndOnWithinAnIntervalLeavesOneStreamOfTicks)
{
    Timer->SetEnabled(true);
    Clock.Advance(5);
    Timer->SetEnabled(false);
    Timer->SetEnabled(true);
    Timer->SetEnabled(true);
    EXPECT_EQ(Clock.Pending(), 1);
    Clock.Advance(40);
    EXPECT_EQ(Ticks, (std::vector<int64_t>{0, 5, 25, 45}));

    // The same inside a tick: the wait armed after the tick replaces the one the switch armed.
    Timer->OnTimer = TNotifyEvent::FromFunction(
        [this](TPersistent*) {
            Ticks.push_back(Clock.NowMs());
            Timer->SetEnabled(false);
            Timer->SetEnabled(true);
        },
        this, 1);
    Clock.Advance(20);
    EXPECT_EQ(Clock.Pending(), 1);
    EXPECT_EQ(Clock.PendingDelay(Timer.get()), 20);
    Clock.Advance(40);
    EXPECT_EQ(Ticks, (std::vector<int64_t>{0, 5, 25, 45, 65, 85, 105}));
}

TEST_F(ThreadTimer, ATimerFreedInItsOwnTickStopsAtOnce)
{
    Timer->OnTimer = TNotifyEvent::FromFunction([this](TPersistent*) { Ticks.push_back(Clock.NowMs()); Timer.reset(); }, this, 2);
    Timer->SetEnabled(true);
    Clock.Advance(100);
    EXPECT_EQ(Ticks.size(), 1u);
    EXPECT_EQ(Clock.Pending(), 0);

    auto other = std::make_unique<TThreadTimer>();
    other->SetEnabled(true);
    EXPECT_EQ(Clock.Pending(), 1);
    other.reset();
    EXPECT_EQ(Clock.Pending(), 0) << "a timer that goes drops its wait";
}

TEST_F(ThreadTimer, KeepsThreadPriorityAsAPublishedProperty)
{
    EXPECT_EQ(GetPropValue(*Timer, "ThreadPriority").ToString(), "tpNormal");
    SetPropValue(*Timer, "ThreadPriority", "tpHigher");
    EXPECT_EQ(Timer->ThreadPriority, tpHigher);
    SetPropValue(*Timer, "Interval", 35);
    EXPECT_EQ(Timer->Interval(), 35);
    SetPropValue(*Timer, "Enabled", true);
    EXPECT_TRUE(Timer->Enabled());
}

TEST(ThreadTimerOnTheSystemClock, TicksThroughTheEventLoopUntilItFreesItselfInATick)
{
    int ticks = 0;
    auto timer = std::make_unique<TThreadTimer>();
    timer->SetInterval(1);
    timer->OnTimer = TNotifyEvent::FromFunction(
        [&](TPersistent*) {
            if (++ticks == 3)
                timer.reset();
        },
        &ticks);
    timer->SetEnabled(true);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(RunEventsUntil([&] { return !timer; }));
    QEventLoop loop;  // a little longer, for a tick that should not come
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace brs
