#include "OMTestClasses.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <thread>

namespace brs::test {

QHash<QString, int> TTestItem::DefinePropsRuns;

BRS_PUBLISHED(TTestItem,
    prop("Title", &Self::FTitle),
    prop("Count", &Self::FCount),
    prop("Ratio", &Self::FRatio),
    prop("Taken", &Self::FTaken).Type(TypeInfoTDateTime()),
    prop("Flag", &Self::FFlag),
    prop("Color", &Self::FColor),
    prop("Flags", &Self::FFlags),
    prop("Notes", &Self::FNotes),
    prop("Link", &Self::FLink),
    prop("Scratch", &Self::FScratch).Stored(false),
    prop("Upper", &Self::GetUpper))

BRS_PUBLISHED(TTestChild,
    prop("Extra", &Self::FExtra))

TTestItem::TTestItem(TCollection* Collection) : TXOMObject(Collection), FNotes(new TStringList) {}

TTestItem::~TTestItem() { delete FNotes; }

void TTestItem::DefineProps()
{
    // The key is the runtime class name, so a TTestChild that runs this inherited body counts
    // under its own entry, which starts at 0.
    ++DefinePropsRuns[ClassName()];
}

BRS_PUBLISHED(TTestItems)

TTestItems::TTestItems(TClassOptions Options, TPersistent* Owner, TClass ItemClass)
    : TXOMClass(ItemClass ? ItemClass : &TTestItem::StaticClass(), QStringLiteral("Test items"), Options, Owner)
{
}

bool TTestItems::RICheck(TXOMObject* Item, TRIRules Rules, QString& Comment)
{
    Comment.clear();
    // Both conditions must hold: a "locked" item is refused only when the rules contain
    // riParentDeleteRestrict.
    if (Rules.Contains(riParentDeleteRestrict) && Item->Name() == QLatin1String("locked")) {
        Comment = QStringLiteral("items-to-locks");
        return false;
    }
    return true;
}

BRS_PUBLISHED(TFakeModel)

TXOMObject* TFakeModel::RegisterClass(TXOMClass* AClass)
{
    Registered.push_back(AClass);
    return nullptr;
}

void TFakeModel::UnregisterClass(TXOMClass* AClass) { std::erase(Registered, AClass); }

void TRecorder::OnNotify(TPersistent*, TPersistent* AObject, TPersistent*, const QString& APropName,
                         TXOMEvent AChangeType)
{
    Received.push_back({AObject, APropName, AChangeType});
    // The entry is stored before the callback runs, so During already finds this notification in
    // Received.
    if (During) During();
}

int TRecorder::CountOf(TXOMEvent kind) const
{
    int n = 0;
    for (const TReceived& r : Received) n += r.Kind == kind ? 1 : 0;
    return n;
}

bool PumpNotifications()
{
    TXOMNotifyThread* t = TXOMNotifyThread::Existing();
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Without a notify thread there is nothing to wait for, and the first round ends the loop.
        if (!t || t->QueueCount() == 0) {
            // One more round lets a delivery that is under way finish.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace brs::test
