// Notifications: subscription lists, the collection's side of subscribing and notifying, and the notification
// thread with its queue. Lock order: a subscription list's lock, then the queue's lock; the queue's lock is
// never held while a subscriber runs.
#include "OMGlobals.h"
#include "OMPropEngine.h"
#include "XOM.h"
#include "foundation/base/Handoff.h"
#include "foundation/planning/ThreadPriority.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <thread>


namespace brs {

namespace {
QString PropNameOf(const TOMProp* Prop) { return Prop ? Prop->PropName() : QString(); }

// A queued notification outlives the write that caused it, so it names the class's registered definition
// rather than a copy (the text form's private set, an editor's copies), which may be freed before delivery.
TOMProp* LastingDefinition(TOMProp* Prop)
{
    TOMProps* global = GlobalProps();
    if (!Prop || !global || Prop->Collection() == global) return Prop;
    TOMProp* registered = global->FindProp(Prop->PropClass(), Prop->PropName());
    return registered ? registered : Prop;
}
}  // namespace

// ---- TXOMClass: subscribing and notifying ------------------------------------------------------------

bool TXOMClass::GetUseNotification() const
{
    if (!UseNotification) return false;
    const IOMModelHooks* model = OwnerModel();
    return !model || model->GetUseNotification();
}

void TXOMClass::AddNotifier(const TXOMNotifyEvent& Event)
{
    if (!Event.Assigned() || !FNotifiers) return;
    std::lock_guard lock(FNotifiers->Lock());
    FNotifiers->AddEvent(Event);
}

void TXOMClass::RemoveNotifier(const TXOMNotifyEvent& Event)
{
    if (!Event.Assigned() || !FNotifiers) return;
    std::lock_guard lock(FNotifiers->Lock());
    FNotifiers->RemoveEvent(Event);
}

void TXOMClass::AddNotifiers(TXOMClass* Other)
{
    if (!Other || Other == this || !FNotifiers || !Other->FNotifiers) return;
    // The other list's events are taken under its lock and subscribed here after leaving it: holding both
    // lists' locks would deadlock two collections taking each other's subscribers on two threads.
    std::vector<TXOMNotifyEvent> events;
    {
        std::lock_guard lock(Other->FNotifiers->Lock());
        for (int i = 0; i < Other->FNotifiers->Count(); ++i) events.push_back(Other->FNotifiers->GetItems(i)->Event);
    }
    for (const TXOMNotifyEvent& event : events) AddNotifier(event);
}

void TXOMClass::Notify(TPersistent* Sender, TPersistent* AObject, TPersistent* AClass, TOMProp* Prop,
                       TXOMEvent Kind, bool Direct)
{
    if (GetUseNotification() && FNotifiers) FNotifiers->DoNotify(Sender, AObject, AClass, Prop, Kind, Direct);
}

// ---- TXOMNotifier ------------------------------------------------------------------------------------

BRS_PUBLISHED(TXOMNotifier)

TXOMNotifier::TXOMNotifier(TCollection* Collection) : TXOMObject(Collection) {}

TXOMNotifier::~TXOMNotifier()
{
    if (auto* list = dynamic_cast<TXOMNotifiers*>(Collection())) list->Untrack(this);
    if (FIsSubscription)
        if (TXOMNotifyThread* t = TXOMNotifyThread::Existing()) t->RemoveSubscription(this);
}

void TXOMNotifier::SetCollection(TCollection* Value)
{
    if (auto* list = dynamic_cast<TXOMNotifiers*>(Collection()); list && list != Value) list->Untrack(this);
    TXOMObject::SetCollection(Value);
}

// ---- TXOMNotifiers -----------------------------------------------------------------------------------

BRS_PUBLISHED(TXOMNotifiers)

TXOMNotifiers::TXOMNotifiers(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TXOMNotifier::StaticClass(), Name, {}, Owner)
{
}

TXOMNotifiers::~TXOMNotifiers()
{
    // The subscriptions are freed under the list's lock; each drops its queued notifications.
    std::lock_guard lock(Lock());
    Destroying = true;
    std::vector<TCollectionItem*> items = TakeItems();
    for (auto it = items.rbegin(); it != items.rend(); ++it) delete *it;
}

TXOMNotifiers::Key TXOMNotifiers::KeyOf(const TXOMNotifyEvent& e, TXOMEvent kind, TPersistent* obj,
                                        TPersistent* cls, TOMProp* prop)
{
    return Key{e.Method().Data, e.Method().Code, obj, cls, prop, kind};
}

void TXOMNotifiers::Track(TXOMNotifier* n)
{
    FKeys[KeyOf(n->Event, n->Kind, n->Object, n->Class, n->Property)]++;
    for (TPersistent* p : {n->Object, n->Class, n->Sender})
        if (p) FRefs[p]++;
    n->FTracked = true;
}

void TXOMNotifiers::Untrack(TXOMNotifier* n)
{
    if (!n->FTracked) return;
    n->FTracked = false;
    auto drop = [](auto& hash, const auto& key) {
        auto it = hash.find(key);
        if (it != hash.end() && --it.value() <= 0) hash.erase(it);
    };
    drop(FKeys, KeyOf(n->Event, n->Kind, n->Object, n->Class, n->Property));
    for (TPersistent* p : {n->Object, n->Class, n->Sender})
        if (p) drop(FRefs, p);
}

TXOMNotifier* TXOMNotifiers::FindEvent(const TXOMNotifyEvent& Event) const
{
    for (int i = Count() - 1; i >= 0; --i)
        if (GetItems(i)->Event == Event) return GetItems(i);
    return nullptr;
}

TXOMNotifier* TXOMNotifiers::AddEvent(const TXOMNotifyEvent& Event)
{
    if (TXOMNotifier* existing = FindEvent(Event)) {
        if (!existing->Event.Method().Expired()) return existing;
        Free(existing);  // a subscriber gone without unsubscribing, whose place a new object took
    }
    auto* s = NewObject<TXOMNotifier>(this);
    s->Event = Event;
    s->FIsSubscription = true;
    Track(s);
    return s;
}

void TXOMNotifiers::RemoveEvent(const TXOMNotifyEvent& Event)
{
    if (TXOMNotifier* s = FindEvent(Event)) Free(s);
    if (TXOMNotifyThread* t = TXOMNotifyThread::Existing()) t->RemoveEvent(Event, true);
}

bool TXOMNotifiers::Exists(const TXOMNotifier* Entry) const
{
    return Entry && HasKey(KeyOf(Entry->Event, Entry->Kind, Entry->Object, Entry->Class, Entry->Property));
}

void TXOMNotifiers::DoNotify(TPersistent* Sender, TPersistent* AObject, TPersistent* AClass, TOMProp* Prop,
                             TXOMEvent Kind, bool Direct)
{
    // The last kind is what the queued notifications take: it is set and read under the list's lock, so a
    // notification raised on another thread at the same time cannot change the kind of this one.
    std::unique_lock lock(Lock());
    FLastKind = Kind;
    if (Direct) {
        int i = 0;
        while (i <= Count() - 1) {
            TXOMNotifier* s = GetItems(i);
            const TXOMNotifyEvent event = s->Event;  // the subscription may go while its subscriber runs
            if (event.Method().Expired()) {
                Free(s);  // its successor is now at i
                continue;
            }
            if (event.Assigned()) {
                try {
                    event(Sender, AObject, AClass, PropNameOf(Prop), Kind);
                } catch (const Exception& e) {
                    // A subscriber's failure does not stop the others; it stays subscribed.
                    qCWarning(lcFoundation).noquote() << "A change subscriber failed:" << e.Message();
                }
            }
            // Go on after the subscription just told; when it removed itself, its successor is now at i.
            const int at = IndexOf(s);
            if (at >= 0) i = at + 1;
        }
    } else if (TXOMNotifyThread* t = TXOMNotifyThread::Instance()) {
        t->AddNotifiers(Sender, AObject, this, Prop, AClass);
    }
    lock.unlock();
    if (TXOMNotifyThread* t = TXOMNotifyThread::Existing())
        if (t->QueueCount() > 0) t->Wake();
}

// ---- TXOMNotifyThread --------------------------------------------------------------------------------

namespace {
std::atomic<TXOMNotifyThread*> gNotifyThread{nullptr};
}  // namespace

struct TXOMNotifyThread::Impl {
    // A plain thread rather than a QThread: its end is awaited by a join the thread checkers see, where
    // QThread::wait waits inside Qt.
    std::thread Thread;
    std::mutex Mutex;
    std::condition_variable Cond;
    bool WakeRequested = false;
    bool Delivered = false;
    THandoffReceiver* Receiver = nullptr;  // lives in the GUI thread; deliveries are posted to it
    // The GUI thread, taken once on the thread that starts the object model (the program's main thread).
    // The worker never asks the application object for it: the application may be destroyed between
    // that question and the answer while the globals still live.
    QThread* GuiThread = nullptr;
};

// Started with the object model's globals; at the end told to terminate, waited for, and its queue freed.
struct TXOMNotifyThread::Holder {
    static void Start() { gNotifyThread = new TXOMNotifyThread; }
    static void Stop()
    {
        TXOMNotifyThread* thread = gNotifyThread.exchange(nullptr);
        if (!thread) return;
        thread->Terminate();
        delete thread;
    }
};

void omglobals::StartNotifyThread() { TXOMNotifyThread::Holder::Start(); }
void omglobals::StopNotifyThread() { TXOMNotifyThread::Holder::Stop(); }

TXOMNotifyThread* TXOMNotifyThread::Instance()
{
    if (TXOMNotifyThread* t = gNotifyThread.load()) return t;
    StartObjectModel();
    return gNotifyThread.load();
}

TXOMNotifyThread* TXOMNotifyThread::Existing() { return gNotifyThread.load(); }

TXOMNotifyThread::TXOMNotifyThread() : FImpl(std::make_unique<Impl>())
{
    const QCoreApplication* app = QCoreApplication::instance();
    FImpl->GuiThread = app ? app->thread() : QThread::currentThread();
    FQueue = NewObject<TXOMNotifiers>(QStringLiteral("thread notifiers"));
    FImpl->Thread = std::thread([this] {
        LowerCurrentThreadToIdle();
        Run();
    });
}

TXOMNotifyThread::~TXOMNotifyThread()
{
    if (FImpl->Thread.joinable()) Terminate();
    delete FImpl->Receiver;
    delete FQueue;
}

void TXOMNotifyThread::Terminate()
{
    {
        std::lock_guard lock(FImpl->Mutex);
        FTerminated = true;
    }
    FImpl->Cond.notify_all();
    if (FImpl->Thread.joinable()) FImpl->Thread.join();
}

void TXOMNotifyThread::Wake()
{
    {
        std::lock_guard lock(FImpl->Mutex);
        FImpl->WakeRequested = true;
    }
    FImpl->Cond.notify_all();
}

int TXOMNotifyThread::QueueCount() const
{
    std::lock_guard lock(FQueue->Lock());
    return FQueue->Count();
}

void TXOMNotifyThread::Run()
{
    std::unique_lock lock(FImpl->Mutex);
    while (!FTerminated) {
        FImpl->WakeRequested = false;
        lock.unlock();
        const bool posted = PostDelivery();
        lock.lock();
        if (posted) {
            FImpl->Cond.wait(lock, [this] { return FImpl->Delivered || FTerminated.load(); });
            FImpl->Delivered = false;
        }
        // A wake-up that came while delivering makes it deliver again at once.
        FImpl->Cond.wait(lock, [this] { return FImpl->WakeRequested || FTerminated.load(); });
    }
}

bool TXOMNotifyThread::PostDelivery()
{
    if (!QCoreApplication::instance() || QueueCount() == 0) return false;
    if (!FImpl->Receiver) {
        FImpl->Receiver = new THandoffReceiver;
        FImpl->Receiver->moveToThread(FImpl->GuiThread);
    }
    FImpl->Receiver->Post([this] {
        Deliver();
        {
            std::lock_guard lock(FImpl->Mutex);
            FImpl->Delivered = true;
        }
        FImpl->Cond.notify_all();
    });
    return true;
}

void TXOMNotifyThread::Deliver()
{
    while (!FTerminated) {
        TXOMNotifier* n = nullptr;
        {
            std::lock_guard lock(FQueue->Lock());
            if (FQueue->Count() == 0) break;
            n = FQueue->GetItems(0);
            n->SetCollection(nullptr);
            FCurrent = n;
        }
        bool failed = false;
        if (n->Event.Assigned()) {
            try {
                n->Event(n->Sender, n->Object, n->Class, PropNameOf(n->Property), n->Kind);
            } catch (const Exception& e) {
                qCWarning(lcFoundation).noquote() << "A change subscriber failed and is unsubscribed:" << e.Message();
                failed = true;
            }
        }
        TXOMNotifier* subscription = nullptr;
        {
            std::lock_guard lock(FQueue->Lock());
            if (failed) subscription = n->Subscription;  // none when it went during the call
            FCurrent = nullptr;
            // A failing subscriber is unsubscribed from that collection; what is queued for it stays queued.
            if (subscription)
                for (int i = 0; i < FQueue->Count(); ++i)
                    if (FQueue->GetItems(i)->Subscription == subscription) FQueue->GetItems(i)->Subscription = nullptr;
        }
        if (subscription) {
            try {
                Free(subscription);
            } catch (const Exception& e) {
                qCWarning(lcFoundation).noquote() << "A failed subscription could not be freed:" << e.Message();
            }
        }
        delete n;
    }
}

void TXOMNotifyThread::AddNotifiers(TPersistent* Sender, TPersistent* AObject, TXOMNotifiers* List, TOMProp* Prop,
                                    TPersistent* AClass)
{
    if (!List) return;
    Prop = LastingDefinition(Prop);
    std::lock_guard listLock(List->Lock());
    std::lock_guard queueLock(FQueue->Lock());
    const TXOMEvent kind = List->LastKind();
    for (int i = 0; i < List->Count() && !FTerminated; ++i) {
        TXOMNotifier* s = List->GetItems(i);
        if (s->Event.Method().Expired()) continue;  // dropped at the next direct notification or subscription
        if (FQueue->HasKey(TXOMNotifiers::KeyOf(s->Event, kind, AObject, AClass, Prop))) continue;
        auto* n = NewObject<TXOMNotifier>(FQueue);
        n->Subscription = s;
        n->Event = s->Event;
        n->Sender = Sender;
        n->Object = AObject;
        n->Class = AClass;
        n->Property = Prop;
        n->Kind = kind;
        FQueue->Track(n);
    }
}

void TXOMNotifyThread::RemoveObject(TPersistent* AObject)
{
    if (!AObject) return;
    std::lock_guard lock(FQueue->Lock());
    if (!FQueue->Refers(AObject)) return;
    for (int i = FQueue->Count() - 1; i >= 0; --i) {
        TXOMNotifier* n = FQueue->GetItems(i);
        if (n->Object == AObject || n->Class == AObject || n->Sender == AObject) delete n;
    }
}

void TXOMNotifyThread::RemoveEvent(const TXOMNotifyEvent& Event, bool DetachedOnly)
{
    std::lock_guard lock(FQueue->Lock());
    for (int i = FQueue->Count() - 1; i >= 0 && !FTerminated; --i) {
        TXOMNotifier* n = FQueue->GetItems(i);
        if (n->Event == Event && !(DetachedOnly && n->Subscription)) delete n;
    }
}

void TXOMNotifyThread::RemoveSubscription(TXOMNotifier* Subscription)
{
    std::lock_guard lock(FQueue->Lock());
    for (int i = FQueue->Count() - 1; i >= 0; --i)
        if (FQueue->GetItems(i)->Subscription == Subscription) delete FQueue->GetItems(i);
    if (FCurrent && FCurrent->Subscription == Subscription) FCurrent->Subscription = nullptr;
}

}  // namespace brs
