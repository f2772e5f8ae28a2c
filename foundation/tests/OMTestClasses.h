// Item and collection classes shared by the object-model tests, a stand-in model, and helpers that pump the
// GUI thread's event loop until queued notifications arrived.
#pragma once

#include "foundation/objects/OMPropEngine.h"
#include "foundation/objects/XOM.h"

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace brs::test {

BRS_ENUM(TTestColor, tcRed, tcGreen, tcBlue)
BRS_ENUM(TTestFlag, tfA, tfB, tfC)
using TTestFlags = TSet<TTestFlag>;

// An item with one published property of each kind the engine handles.
class TTestItem : public TXOMObject {
    BRS_CLASS(TTestItem, TXOMObject)
public:
    explicit TTestItem(TCollection* Collection);
    ~TTestItem() override;
    void DefineProps() override;

    QString FTitle;
    int FCount = 0;
    double FRatio = 0;
    TDateTime FTaken = 0;
    bool FFlag = false;
    TTestColor FColor = tcRed;
    TTestFlags FFlags;
    TStringList* FNotes;
    TXOMObject* FLink = nullptr;  // an object reference, shared
    QString FScratch;             // not stored
    QString GetUpper() const { return FTitle.toUpper(); }

    static QHash<QString, int> DefinePropsRuns;  // by class name
};

// A subclass, registered separately.
class TTestChild : public TTestItem {
    BRS_CLASS(TTestChild, TTestItem)
public:
    using TTestItem::TTestItem;
    QString FExtra;
};

// A collection of test items whose integrity rules refuse to let items named "locked" go.
class TTestItems : public TXOMClass {
    BRS_CLASS(TTestItems, TXOMClass)
public:
    explicit TTestItems(TClassOptions Options = {}, TPersistent* Owner = nullptr, TClass ItemClass = nullptr);
    TTestItem* At(int i) const { return static_cast<TTestItem*>(GetItems(i)); }
    TTestItem* New() { return static_cast<TTestItem*>(Add()); }
    bool RICheck(TXOMObject* Item, TRIRules Rules, QString& Comment) override;
    int Cascades = 0;
    void RICascade(TXOMObject*) override { ++Cascades; }
};

// A model as far as collections see it.
class TFakeModel : public TComponent, public IOMModelHooks {
    BRS_CLASS(TFakeModel, TComponent)
public:
    TFakeModel() : TComponent(nullptr) {}
    bool Modified = false;
    bool ModelUseNotification = true;
    std::vector<TXOMClass*> Registered;
    void SetModified(bool Value) override { Modified = Value; }
    TXOMObject* RegisterClass(TXOMClass* AClass) override;
    void UnregisterClass(TXOMClass* AClass) override;
    bool GetUseNotification() const override { return ModelUseNotification; }
};

// What a subscriber was told.
struct TReceived {
    TPersistent* Object;
    QString PropName;
    TXOMEvent Kind;
};

// A subscriber that records what it was told; once destroyed it is never called (TLifetime).
class TRecorder : public TLifetime {
public:
    void OnNotify(TPersistent* Sender, TPersistent* AObject, TPersistent* AClass, const QString& APropName,
                  TXOMEvent AChangeType);
    TXOMNotifyEvent Event() { return TXOMNotifyEvent(this, &TRecorder::OnNotify); }
    int CountOf(TXOMEvent kind) const;
    std::vector<TReceived> Received;
    std::function<void()> During;  // runs inside each notification
};

struct TFreer {
    void operator()(TPersistent* p) const { Free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, TFreer>;

template <class T, class... A>
Owned<T> Make(A&&... args)
{
    return Owned<T>(NewObject<T>(std::forward<A>(args)...));
}

// Runs the GUI thread's event loop until the queue is empty and delivered (bounded: it gives up after a
// generous while so a broken thread fails the test instead of hanging it).
bool PumpNotifications();

}  // namespace brs::test
