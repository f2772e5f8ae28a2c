#include "ModelSample.h"
#include "OMTestClasses.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace brs::test {
namespace {

// A notifying collection with one subscriber, whose insert notifications have been delivered already.
// The recorders a test declares before it outlive the collection, which tells them xcFree when freed.
struct Subscribed {
    TRecorder Rec;
    Owned<TTestItems> Items = Make<TTestItems>(TClassOptions{coUseNotification});
    Subscribed()
    {
        Items->UseNotification = true;
        Items->AddNotifier(Rec.Event());
    }
    TTestItem* NewDelivered()
    {
        TTestItem* item = Items->New();
        EXPECT_TRUE(PumpNotifications());
        Rec.Received.clear();
        return item;
    }
};

void SetTitle(TTestItem* item, const QString& text, const char* prop = "Title")
{
    item->GetProp(prop)->SetValue(nullptr, item, text);
}

TEST(Notifications, QueuedBurstCoalescesToOnePerKeyOnTheGUIThread)
{
    std::thread::id deliveredOn;  // outlives the subscription, which still hears xcFree at the end
    Subscribed s;
    TTestItem* a = s.NewDelivered();
    TTestItem* b = s.NewDelivered();
    SetTitle(a, "1");
    SetTitle(a, "2");
    SetTitle(a, "3");
    SetTitle(b, "x");
    a->GetProp("Count")->SetValue(nullptr, a, 5);
    EXPECT_EQ(TXOMNotifyThread::Existing()->QueueCount(), 3);  // (a, Title), (b, Title), (a, Count)
    EXPECT_TRUE(s.Rec.Received.empty());                      // nothing before the event loop runs
    s.Rec.During = [&] { deliveredOn = std::this_thread::get_id(); };
    ASSERT_TRUE(PumpNotifications());
    ASSERT_EQ(s.Rec.Received.size(), 3u);
    EXPECT_EQ(s.Rec.Received[0].Object, a);
    EXPECT_EQ(s.Rec.Received[0].PropName, "Title");
    EXPECT_EQ(s.Rec.Received[0].Kind, xoUpdate);
    EXPECT_EQ(s.Rec.Received[1].Object, b);
    EXPECT_EQ(s.Rec.Received[2].PropName, "Count");
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

// Values written through copies of the definitions (the text form's private set, an editor's copies freed
// before the GUI thread runs) queue under the class's own definition: they coalesce with direct writes and
// are delivered with the property's name after the copies are gone.
TEST(Notifications, WritesThroughCopiedDefinitionsCoalesceAndOutliveTheCopies)
{
    Subscribed s;
    TTestItem* a = s.NewDelivered();
    TTestItem text(nullptr);
    text.FTitle = "from text";
    const std::vector<std::function<void()>> writers = {
        [&] { a->FromString(text.AsString()); },
        [&] {
            TOMProps* copies = nullptr;
            a->ReadProperties(copies, {dtString});
            copies->FindProp(&TTestItem::StaticClass(), "Title")->SetValue(nullptr, a, "from an editor");
            delete copies;
        },
        [&] { SetTitle(a, "direct"); },
    };
    for (const auto& write : writers) write();
    ASSERT_TRUE(PumpNotifications());
    int titles = 0;
    for (const TReceived& r : s.Rec.Received) titles += r.Kind == xoUpdate && r.PropName == "Title" ? 1 : 0;
    EXPECT_EQ(titles, 1);
    EXPECT_EQ(a->FTitle, "direct");
}

TEST(Notifications, DirectEventsArriveAtOnce)
{
    Subscribed s;
    TTestItem* a = s.NewDelivered();
    QString message;
    EXPECT_TRUE(a->Validate(nullptr, message));
    ASSERT_EQ(s.Rec.Received.size(), 1u);
    EXPECT_EQ(s.Rec.Received[0].Kind, xoValidated);
    EXPECT_TRUE(a->Validate(nullptr, message, a->GetProp("Title")));
    EXPECT_EQ(s.Rec.Received.back().Kind, xopValidated);
    EXPECT_EQ(s.Rec.Received.back().PropName, "Title");
    Free(a);
    EXPECT_EQ(s.Rec.Received.back().Kind, xoDelete);
    EXPECT_EQ(s.Rec.Received.back().Object, a);
}

TEST(Notifications, FreeingAnItemDropsItsQueuedNotifications)
{
    Subscribed s;
    TTestItem* a = s.NewDelivered();
    TTestItem* b = s.NewDelivered();
    SetTitle(a, "changed");
    SetTitle(b, "changed");
    ASSERT_EQ(TXOMNotifyThread::Existing()->QueueCount(), 2);
    Free(a);
    EXPECT_EQ(TXOMNotifyThread::Existing()->QueueCount(), 1);
    ASSERT_EQ(s.Rec.Received.size(), 1u);
    EXPECT_EQ(s.Rec.Received[0].Kind, xoDelete);
    ASSERT_TRUE(PumpNotifications());
    ASSERT_EQ(s.Rec.Received.size(), 2u);
    EXPECT_EQ(s.Rec.Received[1].Object, b);  // nothing more about a

    // Cleared items and items of a freed collection go without notifications and leave nothing queued.
    SetTitle(b, "again");
    s.Items->Clear();
    EXPECT_EQ(TXOMNotifyThread::Existing()->QueueCount(), 0);
    TTestItem* c = s.Items->New();
    SetTitle(c, "queued");
    s.Items.reset();
    EXPECT_EQ(TXOMNotifyThread::Existing()->QueueCount(), 0);
    EXPECT_EQ(s.Rec.Received.back().Kind, xcFree);
    ASSERT_TRUE(PumpNotifications());
}

TEST(Notifications, XcFreeReachesSubscribersHoweverACollectionEnds)
{
    const auto notifying = [](TTestItems* c, TRecorder& rec) {
        c->UseNotification = true;
        c->AddNotifier(rec.Event());
        return c;
    };
    const auto made = [] { return NewObject<TTestItems>(TClassOptions{coUseNotification}); };
    const std::pair<const char*, std::function<void(TRecorder&)>> ends[] = {
        {"freed", [&](TRecorder& rec) { Free(notifying(made(), rec)); }},
        {"deleted", [&](TRecorder& rec) { delete notifying(made(), rec); }},
        {"a stack object", [&](TRecorder& rec) {
             TTestItems c(TClassOptions{coUseNotification});
             notifying(&c, rec);
         }},
        {"a member", [&](TRecorder& rec) {
             struct Holder { TTestItems Items{TClassOptions{coUseNotification}}; } holder;
             notifying(&holder.Items, rec);
         }},
    };
    for (const auto& [how, end] : ends) {
        TRecorder rec;
        end(rec);
        EXPECT_EQ(rec.CountOf(xcFree), 1) << how;
    }
    ASSERT_TRUE(PumpNotifications());
}

// A model whose collections are members, so they go with it without being freed.
struct TMemberModel : TXOMModel {
    TTestItems First{TClassOptions{coUseNotification}, this};
    TTestItems Second{TClassOptions{coUseNotification}, this};
    TMemberModel() { First.UseNotification = Second.UseNotification = true; }
};

TEST(Notifications, XcFreeReachesSubscribersHoweverAModelEnds)
{
    const std::pair<const char*, std::function<void(TRecorder&)>> ends[] = {
        {"deleted, with member collections", [](TRecorder& rec) {
             auto* m = NewObject<TMemberModel>();
             m->AddNotifierToAll(rec.Event());
             delete m;
         }},
        {"a stack object, with member collections", [](TRecorder& rec) {
             TMemberModel m;
             m.AddNotifierToAll(rec.Event());
         }},
        {"freed", [](TRecorder& rec) {
             auto* m = NewObject<sample::TAlbum>();
             m->AddNotifierToAll(rec.Event());
             Free(m);
         }},
        {"deleted", [](TRecorder& rec) {
             auto* m = NewObject<sample::TAlbum>();
             m->AddNotifierToAll(rec.Event());
             delete m;
         }},
        {"a stack object", [](TRecorder& rec) {
             sample::TAlbum m;
             m.AfterConstruction();
             m.AddNotifierToAll(rec.Event());
         }},
    };
    for (const auto& [how, end] : ends) {
        TRecorder rec;
        end(rec);
        std::set<TPersistent*> told;
        for (const TReceived& r : rec.Received)
            if (r.Kind == xcFree) told.insert(r.Object);
        EXPECT_EQ(told.size(), 2u) << how << ": both collections of the model";
    }
}

// Subscribers that count their calls in a counter that outlives them.
struct TCounting : TLifetime {
    explicit TCounting(int* Calls) : Calls(Calls) {}
    void OnNotify(TPersistent*, TPersistent*, TPersistent*, const QString&, TXOMEvent) { ++*Calls; }
    TXOMNotifyEvent Event() { return TXOMNotifyEvent(this, &TCounting::OnNotify); }
    int* Calls;
};
struct TCountingWidget : QObject {
    explicit TCountingWidget(int* Calls) : Calls(Calls) {}
    void OnNotify(TPersistent*, TPersistent*, TPersistent*, const QString&, TXOMEvent) { ++*Calls; }
    int* Calls;
};

TEST(Notifications, ASubscriberDestroyedWithoutUnsubscribingIsNeverCalled)
{
    Subscribed s;
    TTestItem* a = s.NewDelivered();
    int calls = 0, widgetCalls = 0;
    auto* direct = new TCounting(&calls);
    auto* widget = new TCountingWidget(&widgetCalls);
    s.Items->AddNotifier(direct->Event());
    s.Items->AddNotifier(TXOMNotifyEvent(widget, &TCountingWidget::OnNotify));
    SetTitle(a, "queued");  // queued for both, delivered after they are gone
    delete direct;
    delete widget;
    QString message;
    a->Validate(nullptr, message);  // direct
    ASSERT_TRUE(PumpNotifications());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(widgetCalls, 0);
    EXPECT_EQ(s.Rec.CountOf(xoUpdate), 1);
    EXPECT_EQ(s.Items->Notifiers()->Count(), 1) << "the subscriptions of the gone ones were dropped";

    // A new subscriber that takes a gone one's place in memory is subscribed afresh, and told.
    alignas(TCounting) unsigned char place[sizeof(TCounting)];
    int firstCalls = 0, secondCalls = 0;
    auto* first = new (place) TCounting(&firstCalls);
    s.Items->AddNotifier(first->Event());
    first->~TCounting();
    auto* second = new (place) TCounting(&secondCalls);
    s.Items->AddNotifier(second->Event());
    a->Validate(nullptr, message);
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
    s.Items->RemoveNotifier(second->Event());
    second->~TCounting();
}

TEST(Notifications, SubscriberThatUnsubscribesItselfDoesNotSkipTheNext)
{
    TRecorder second, third;
    Subscribed s;
    s.Items->AddNotifier(second.Event());
    s.Items->AddNotifier(third.Event());
    TTestItem* a = s.NewDelivered();
    second.Received.clear();
    third.Received.clear();
    s.Rec.During = [&] { s.Items->RemoveNotifier(s.Rec.Event()); };
    QString message;
    a->Validate(nullptr, message);
    EXPECT_EQ(s.Rec.Received.size(), 1u);
    EXPECT_EQ(second.Received.size(), 1u);
    EXPECT_EQ(third.Received.size(), 1u);
    EXPECT_EQ(s.Items->Notifiers()->Count(), 2);
    // One that removes a later subscriber is not called twice either, and the removed one is not called.
    second.During = [&] { s.Items->RemoveNotifier(third.Event()); };
    a->Validate(nullptr, message);
    EXPECT_EQ(second.Received.size(), 2u);
    EXPECT_EQ(third.Received.size(), 1u);
}

TEST(Notifications, SubscribingTwiceListsOnceAndUnsubscribingDropsQueued)
{
    Subscribed s;
    s.Items->AddNotifier(s.Rec.Event());
    EXPECT_EQ(s.Items->Notifiers()->Count(), 1);
    s.Items->AddNotifier(TXOMNotifyEvent());  // unassigned: ignored
    EXPECT_EQ(s.Items->Notifiers()->Count(), 1);
    TTestItem* a = s.NewDelivered();
    SetTitle(a, "queued");
    EXPECT_EQ(TXOMNotifyThread::Existing()->QueueCount(), 1);
    s.Items->RemoveNotifier(s.Rec.Event());
    EXPECT_EQ(s.Items->Notifiers()->Count(), 0);
    EXPECT_EQ(TXOMNotifyThread::Existing()->QueueCount(), 0);
    ASSERT_TRUE(PumpNotifications());
    EXPECT_TRUE(s.Rec.Received.empty());
}

TEST(Notifications, DestroyedSubscriberThatUnsubscribedIsNeverCalled)
{
    Subscribed s;
    TTestItem* a = s.NewDelivered();
    {
        struct Gone : TRecorder {
            TXOMClass* From;
            explicit Gone(TXOMClass* c) : From(c) { c->AddNotifier(Event()); }
            ~Gone() { From->RemoveNotifier(Event()); }
        } gone(s.Items.get());
        SetTitle(a, "queued for a subscriber about to go");
    }
    ASSERT_TRUE(PumpNotifications());  // under the sanitizer a call into the freed one would show
    EXPECT_EQ(s.Rec.CountOf(xoUpdate), 1);
}

TEST(Notifications, FailingSubscribers)
{
    TRecorder failing;
    Subscribed s;
    failing.During = [] { throw Exception("subscriber failed"); };
    s.Items->AddNotifier(failing.Event());
    TTestItem* a = s.NewDelivered();  // the queued insert already unsubscribed it
    EXPECT_EQ(s.Items->Notifiers()->Count(), 1);
    failing.Received.clear();
    // Direct delivery: swallowed, stays subscribed.
    s.Items->AddNotifier(failing.Event());
    QString message;
    a->Validate(nullptr, message);
    EXPECT_EQ(failing.Received.size(), 1u);
    EXPECT_EQ(s.Rec.CountOf(xoValidated), 1);
    EXPECT_EQ(s.Items->Notifiers()->Count(), 2);
    // Queued delivery: unsubscribed from the collection, the others still served, and what was queued for it
    // still delivered, unless it unsubscribes meanwhile (as a subscriber that goes away does).
    struct Case { bool unsubscribeMeanwhile; int failingUpdates; };
    for (const Case& k : {Case{false, 2}, Case{true, 1}}) {
        s.Items->AddNotifier(failing.Event());
        failing.Received.clear();
        s.Rec.Received.clear();
        s.Rec.During = [&] {
            if (k.unsubscribeMeanwhile && !failing.Received.empty()) s.Items->RemoveNotifier(failing.Event());
        };
        SetTitle(a, "one");
        a->GetProp("Count")->SetValue(nullptr, a, 2);
        ASSERT_TRUE(PumpNotifications());
        EXPECT_EQ(failing.CountOf(xoUpdate), k.failingUpdates) << k.unsubscribeMeanwhile;
        EXPECT_EQ(s.Rec.CountOf(xoUpdate), 2);
        EXPECT_EQ(s.Items->Notifiers()->Count(), 1);
    }
    s.Rec.During = nullptr;
}

TEST(Notifications, SwitchesAndDefaultsOnInsert)
{
    // A default on Title shows whether the insert applied the defaults.
    TTestItem probe(nullptr);
    probe.EnsurePropsRegistered();
    TOMProp* title = GlobalProps()->FindProp(&TTestItem::StaticClass(), "Title");
    title->DefaultValue = QString("untitled");
    struct Case { bool withList; bool use; bool modelUse; bool notifies; bool defaults; };
    for (const Case& k : {Case{true, true, true, true, true}, Case{true, false, true, false, false},
                          Case{true, true, false, false, false}, Case{false, true, true, false, true}}) {
        TFakeModel model;
        model.ModelUseNotification = k.modelUse;
        auto c = Make<TTestItems>(k.withList ? TClassOptions{coUseNotification} : TClassOptions{}, &model);
        c->UseNotification = k.use;
        TRecorder rec;
        c->AddNotifier(rec.Event());
        TTestItem* a = c->New();
        EXPECT_EQ(a->FTitle, k.defaults ? "untitled" : "");
        QString message;
        a->Validate(nullptr, message);
        ASSERT_TRUE(PumpNotifications());
        EXPECT_EQ(!rec.Received.empty(), k.notifies);
        EXPECT_EQ(rec.CountOf(xoInsert), k.notifies ? 1 : 0);
        c->RemoveNotifier(rec.Event());
    }
    title->DefaultValue = Variant::Null();
}

TEST(Notifications, AddNotifiersCopiesSubscriptions)
{
    Subscribed s;
    auto other = Make<TTestItems>(TClassOptions{coUseNotification});
    other->AddNotifiers(s.Items.get());
    EXPECT_EQ(other->Notifiers()->Count(), 1);
    auto silent = Make<TTestItems>();
    silent->AddNotifiers(s.Items.get());
    EXPECT_EQ(silent->Notifiers(), nullptr);
    // Two collections taking each other's subscribers on two threads at once both finish.
    std::thread across([&] {
        for (int i = 0; i < 100000; ++i) other->AddNotifiers(s.Items.get());
    });
    for (int i = 0; i < 100000; ++i) s.Items->AddNotifiers(other.get());
    across.join();
    EXPECT_EQ(other->Notifiers()->Count(), 1);
    EXPECT_EQ(s.Items->Notifiers()->Count(), 1);
}

// A background reader validates one item (direct notifications, on its thread) while the GUI thread changes
// another (queued): each queued notification keeps the kind of the change that queued it.
TEST(Notifications, DirectAndQueuedFromTwoThreadsKeepTheirKinds)
{
    struct Tally {
        std::mutex Mutex;
        std::vector<TXOMEvent> OnGUI;
        int Direct = 0;
        std::thread::id GUI = std::this_thread::get_id();
        void OnNotify(TPersistent*, TPersistent*, TPersistent*, const QString&, TXOMEvent kind)
        {
            std::lock_guard lock(Mutex);
            if (std::this_thread::get_id() == GUI) OnGUI.push_back(kind);
            else ++Direct;
        }
    } tally;
    auto items = Make<TTestItems>(TClassOptions{coUseNotification});
    items->UseNotification = true;
    TTestItem* checked = items->New();
    TTestItem* edited = items->New();
    ASSERT_TRUE(PumpNotifications());
    items->AddNotifier(TXOMNotifyEvent(&tally, &Tally::OnNotify));
    constexpr int rounds = 3000;
    std::thread reader([&] {
        QString message;
        for (int i = 0; i < rounds; ++i) checked->Validate(nullptr, message);
    });
    for (int i = 0; i < rounds; ++i) SetTitle(edited, QString::number(i));
    reader.join();
    ASSERT_TRUE(PumpNotifications());
    EXPECT_EQ(tally.Direct, rounds);
    for (TXOMEvent kind : tally.OnGUI) EXPECT_EQ(int(kind), int(xoUpdate));
    items->RemoveNotifier(TXOMNotifyEvent(&tally, &Tally::OnNotify));
}

TEST(Notifications, WalkingUnderTheLockWhileTheGUIThreadAdds)
{
    Subscribed s;
    std::atomic<bool> done{false};
    std::atomic<int> walks{0};
    std::thread walker([&] {
        while (!done) {
            s.Items->LockList();
            qsizetype total = 0;
            for (int i = 0; i < s.Items->Count(); ++i) total += s.Items->At(i)->GUID().size();
            EXPECT_EQ(total, qsizetype(38) * s.Items->Count());
            s.Items->UnLockList();
            ++walks;
        }
    });
    // A background writer changes items under the lock too; its notifications are queued for this thread.
    std::thread writer([&] {
        for (int n = 0; n < 200 && !done; ++n) {
            s.Items->LockList();
            if (s.Items->Count() > 0) SetTitle(s.Items->At(n % s.Items->Count()), QString::number(n));
            s.Items->UnLockList();
        }
    });
    for (int i = 0; i < 500; ++i) {
        s.Items->New();
        if (i % 50 == 0) QCoreApplication::processEvents();
    }
    writer.join();
    while (walks < 10) std::this_thread::yield();
    done = true;
    walker.join();
    ASSERT_TRUE(PumpNotifications());
    EXPECT_EQ(s.Items->Count(), 500);
    EXPECT_EQ(s.Rec.CountOf(xoInsert), 500);
}

// Two background threads each edit the items of a collection of their own (queued notifications, so both
// fill the one queue under their own lists' locks) while the GUI thread delivers and subscribes and
// unsubscribes a second recorder: every delivery is an update of that collection's items on the GUI thread,
// and once all are delivered a new edit of each item is delivered again.
TEST(Notifications, TwoEditingThreadsWhileTheGUIThreadDeliversAndResubscribes)
{
    TRecorder passing;  // outlives the collections, which tell it xcFree when freed
    Subscribed sides[2];
    constexpr int itemCount = 40, rounds = 4000;
    std::vector<TTestItem*> items[2];
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < itemCount; ++i) items[side].push_back(sides[side].NewDelivered());
    const auto gui = std::this_thread::get_id();
    bool offThread = false;
    for (Subscribed& s : sides) s.Rec.During = [&] { offThread = offThread || std::this_thread::get_id() != gui; };
    std::atomic<int> running{2};
    const auto edit = [&](int side) {
        for (int i = 0; i < rounds; ++i) SetTitle(items[side][size_t(i % itemCount)], QString::number(i));
        --running;
    };
    std::thread first(edit, 0), second(edit, 1);
    for (int turn = 0; running > 0; ++turn) {
        if (turn % 2 == 0) sides[turn / 2 % 2].Items->AddNotifier(passing.Event());
        else sides[turn / 2 % 2].Items->RemoveNotifier(passing.Event());
        QCoreApplication::processEvents();
    }
    first.join();
    second.join();
    ASSERT_TRUE(PumpNotifications());
    EXPECT_FALSE(offThread);
    for (int side = 0; side < 2; ++side) {
        const std::set<TPersistent*> own(items[side].begin(), items[side].end());
        ASSERT_FALSE(sides[side].Rec.Received.empty());
        for (const TReceived& r : sides[side].Rec.Received) {
            EXPECT_TRUE(own.count(r.Object));
            EXPECT_EQ(r.PropName, "Title");
            EXPECT_EQ(int(r.Kind), int(xoUpdate));
        }
        sides[side].Rec.Received.clear();
        for (TTestItem* item : items[side]) SetTitle(item, "after");  // each key is free again: delivered anew
    }
    ASSERT_TRUE(PumpNotifications());
    for (Subscribed& s : sides) {
        EXPECT_EQ(s.Rec.Received.size(), size_t(itemCount));
        s.Items->RemoveNotifier(passing.Event());
    }
}

}  // namespace
}  // namespace brs::test
