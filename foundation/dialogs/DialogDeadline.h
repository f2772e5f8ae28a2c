// The latest moment a dialog shown from this thread may stay open: a script run with a wall-clock limit
// sets it, so that a dialog the script opened with nobody there to answer it closes itself (as Escape
// would) when the run's time is up. Without a scope, dialogs wait for ever.
#pragma once

#include <QDeadlineTimer>
#include <functional>

class QObject;

namespace brs {

QDeadlineTimer DialogDeadline();
// Runs close (which closes a dialog as Escape would) at this thread's dialog deadline, unless context goes
// first; nothing without a deadline.
void CloseAtDialogDeadline(QObject* context, std::function<void()> close);

// Sets this thread's dialog deadline for the life of the scope (the earlier of it and one already set),
// and puts the one before back.
class TDialogDeadlineScope {
public:
    explicit TDialogDeadlineScope(QDeadlineTimer deadline);
    ~TDialogDeadlineScope();
    TDialogDeadlineScope(const TDialogDeadlineScope&) = delete;
    TDialogDeadlineScope& operator=(const TDialogDeadlineScope&) = delete;

private:
    QDeadlineTimer FPrevious;
};

}  // namespace brs
