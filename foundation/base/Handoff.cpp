#include "Handoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <mutex>

namespace brs {

namespace {

// One posted call; made complete before the release, so that the receiver reads nothing written after it.
class TPostedCall : public QEvent {
public:
    explicit TPostedCall(std::function<void()> Call) : QEvent(Type()), FCall(std::move(Call)) {}
    static QEvent::Type Type()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    void Run() { FCall(); }

private:
    std::function<void()> FCall;
};

// Made on first use from any thread and handed to the application's thread; kept for the rest of the process
// (calls posted to it are dropped with the event queue when the program ends).
THandoffReceiver* MainThreadReceiver(QCoreApplication* App)
{
    static std::mutex lock;
    static THandoffReceiver* receiver = nullptr;
    std::lock_guard guard(lock);
    if (!receiver) {
        auto* made = new THandoffReceiver;
        made->moveToThread(App->thread());
        receiver = made;
    }
    return receiver;
}

}  // namespace

void THandoffReceiver::Post(std::function<void()> Call)
{
    auto* event = new TPostedCall(std::move(Call));
    HandoffRelease(this);
    HandoffRelease(PostedEventsChannel());
    QCoreApplication::postEvent(this, event);
}

bool THandoffReceiver::event(QEvent* Event)
{
    HandoffAcquire(this);  // before the event is read at all
    if (Event->type() != TPostedCall::Type()) return QObject::event(Event);
    static_cast<TPostedCall*>(Event)->Run();
    return true;
}

bool PostToMainThread(std::function<void()> Call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    MainThreadReceiver(app)->Post(std::move(Call));
    return true;
}

}  // namespace brs
