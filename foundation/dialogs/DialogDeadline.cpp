/*
 * Keeps one deadline per thread, which nested scopes can bring forward but not push back.
 */
#include "DialogDeadline.h"

#include <QTimer>
#include <algorithm>

namespace brs {

namespace {
thread_local QDeadlineTimer Deadline{QDeadlineTimer::Forever};
}

QDeadlineTimer DialogDeadline() { return Deadline; }

void CloseAtDialogDeadline(QObject* context, std::function<void()> close)
{
    if (Deadline.isForever()) return;
    // A deadline already past gives a delay of 0, so close still runs from the event loop, not
    // inside this call.
    QTimer::singleShot(std::max<qint64>(Deadline.remainingTime(), 0), context, std::move(close));
}

TDialogDeadlineScope::TDialogDeadlineScope(QDeadlineTimer deadline) : FPrevious(Deadline)
{
    if (deadline < Deadline) Deadline = deadline;
}

TDialogDeadlineScope::~TDialogDeadlineScope() { Deadline = FPrevious; }

}  // namespace brs
