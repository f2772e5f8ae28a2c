#include "DialogDeadline.h"

namespace brs {

namespace {
thread_local QDeadlineTimer Deadline{QDeadlineTimer::Forever};
}

QDeadlineTimer DialogDeadline() { return Deadline; }

TDialogDeadlineScope::TDialogDeadlineScope(QDeadlineTimer deadline) : FPrevious(Deadline)
{
    if (deadline < Deadline) Deadline = deadline;
}

TDialogDeadlineScope::~TDialogDeadlineScope() { Deadline = FPrevious; }

}  // namespace brs
