// A hand-off from a worker thread to the GUI thread through Qt's posted events, made visible to
// ThreadSanitizer (see foundation/base/Handoff.h): the sender marks the release before it posts and the
// receiver the acquire when the posted call runs.
//
// Private: THandoffContext, a GUI-thread object whose posted calls from worker threads (the pool's deliveries, the
// checker's requests for slices) are made visible to ThreadSanitizer as a release and an acquire (HandoffRelease,
// HandoffAcquire of foundation/base/Handoff)
#pragma once

#ifndef BRS_INSIDE_SHELL
#error "a header private to the shell library"
#endif

#include "foundation/base/Handoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <functional>

namespace brs {

// A GUI-thread object that runs its call for each Post, from any thread. The event is made before the release,
// so that all the receiver reads of it was written before.
class THandoffContext : public QObject {
public:
    explicit THandoffContext(std::function<void()> Call) : FCall(std::move(Call)) {}
    void Post(Qt::EventPriority Priority = Qt::NormalEventPriority)
    {
        auto* event = new QEvent(Type());
        HandoffRelease(this);
        HandoffRelease(PostedEventsChannel());
        QCoreApplication::postEvent(this, event, Priority);
    }

protected:
    bool event(QEvent* Event) override
    {
        HandoffAcquire(this);
        if (Event->type() != Type()) return QObject::event(Event);
        FCall();
        return true;
    }

private:
    static QEvent::Type Type()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    std::function<void()> FCall;
};

}  // namespace brs
