/*
 * Throttles progress text by deciding once, as a step begins, whether it is shown; later texts of
 * that step follow the stored decision.
 */
#include "ProgressSink.h"

#include <QElapsedTimer>

namespace brs {

namespace {

qint64 MonotonicMilliseconds()
{
    static const QElapsedTimer start = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return start.elapsed();
}

}  // namespace

TThrottledProgress::TThrottledProgress(TProgressSink& Target, qint64 Interval, TClock Clock)
    : FTarget(Target), FInterval(Interval), FClock(Clock ? std::move(Clock) : TClock(MonotonicMilliseconds))
{
}

bool TThrottledProgress::Begin(bool Last)
{
    const qint64 now = FClock();
    // The interval counts from the last step shown: with 100 and a step shown at 0, one at 99 is
    // dropped and one at 100 is shown.
    FShowing = Last || !FShownOnce || now - FShownAt >= FInterval;
    if (FShowing) {
        FShownOnce = true;
        FShownAt = now;
    }
    return FShowing;
}

bool TThrottledProgress::Step(bool Last)
{
    FStepped = true;
    return Begin(Last);
}

void TThrottledProgress::SetProgressText(const QString& Value)
{
    if (!FStepped) Begin(false);
    if (FShowing) FTarget.SetProgressText(Value);
}

}  // namespace brs
