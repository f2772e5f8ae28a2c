// The filter model, the search of a collection with it (Find), and the filtered cursor's test.
#include "OMFilter.h"

#include "OMPropEngine.h"
#include "XOM.h"

#include <QLoggingCategory>

namespace brs {


// ---- Filter model ------------------------------------------------------------------------------------

BRS_PUBLISHED(TOMFilterItem,
    prop("PropertyName", &Self::PropertyName),
    prop("Condition", &Self::Condition),
    prop("Value", &Self::Value))

BRS_PUBLISHED(TOMFilterItems)
BRS_PUBLISHED(TOMFilterRelationItem)
BRS_PUBLISHED(TOMFilterRelations)

TOMFilterItems::TOMFilterItems(TPersistent* Owner)
    : TOMClass(&TOMFilterItem::StaticClass(), QStringLiteral("FilterItems"), 0, Owner)
{
}

TOMFilterRelations::TOMFilterRelations(TPersistent* Owner)
    : TOMClass(&TOMFilterRelationItem::StaticClass(), QStringLiteral("FilterRelations"), 0, Owner)
{
}

BRS_PUBLISHED(TOMFilter,
    prop("FilterItems", &Self::FilterItems, &Self::SetFilterItems),
    prop("FilterRelations", &Self::FilterRelations, &Self::SetFilterRelations))

TOMFilter::TOMFilter(TComponent* AOwner)
    : TOMModel(AOwner),
      FFilterItems(NewObject<TOMFilterItems>(this)),
      FFilterRelations(NewObject<TOMFilterRelations>(this))
{
}

TOMFilter::~TOMFilter()
{
    // The filter made both collections in its constructor, so it frees them itself, the last made
    // first.
    Free(FFilterRelations);
    Free(FFilterItems);
}

// The contents are copied into the filter's own collection, so FilterItems() answers the same
// object for the filter's whole life and Value stays with the caller.
void TOMFilter::SetFilterItems(TOMFilterItems* Value) { FFilterItems->Assign(Value); }
void TOMFilter::SetFilterRelations(TOMFilterRelations* Value) { FFilterRelations->Assign(Value); }

void TOMFilter::Clear()
{
    FFilterItems->Clear();
    FFilterRelations->Clear();
}

// An earlier condition on the same property is not looked for or replaced. Since a match needs
// every condition, two on one property with the values 1 and 2 let no item through.
TOMFilterItem* TOMFilter::AddFilter(const QString& PropertyName, TFilterCondition Condition, const Variant& Value)
{
    auto* item = static_cast<TOMFilterItem*>(FFilterItems->Add());
    item->PropertyName = PropertyName;
    item->Condition = Condition;
    item->Value = Value;
    return item;
}

namespace {

// One condition: the property exists for the item's class and its value equals the condition's.
bool Holds(TXOMObject* Item, const TOMFilterItem* Condition, bool CaseSensitive)
{
    const TOMProp* d = Item->GetProperty(Condition->PropertyName);
    if (!d) return false;
    try {
        Variant v = d->GetValue(Item);
        Variant w = Condition->Value;
        // Only the local copies are upper-cased, so the condition keeps its text. GetValue gives
        // the display form, so a condition has to name what the property reads as, not what is
        // stored beneath it.
        if (!CaseSensitive && IsTextKind(d->GetKind())) {
            v = UpperCase(VarToStr(v));
            w = UpperCase(VarToStr(w));
        }
        return v == w;
    } catch (const Exception& e) {
        // A definition the item cannot be read through is a condition it does not hold.
        qCWarning(lcFoundation) << "Filter on" << Condition->PropertyName << "failed:" << e.Message();
        return false;
    }
}

}  // namespace

bool TOMFilter::Matches(TXOMObject* Item, bool CaseSensitive) const
{
    // A null item fails even a filter without conditions, which otherwise lets everything through.
    if (!Item) return false;
    for (int i = 0; i < FFilterItems->Count(); ++i)
        if (!Holds(Item, FFilterItems->Items(i), CaseSensitive)) return false;
    return true;
}

// ---- Search of a collection --------------------------------------------------------------------------

TXOMObject* TXOMClass::Find(TOMFilter* Filter, int Start, bool Backwards, bool CaseSensitive)
{
    const auto matches = [&](TXOMObject* item) { return !Filter || Filter->Matches(item, CaseSensitive); };
    // Start counts from the end here: with 10 items, a Start of 2 begins at index 7 and walks
    // down. A negative Start counts as 0 in both directions.
    if (Backwards) return FindMatching(Count() - 1 - std::max(Start, 0), -1, matches);
    return FindMatching(std::max(Start, 0), 1, matches);
}

// The cursor's test ignores case in every call, and without a filter object it lets every item
// through.
bool TXOMClass::FilterMatches(TXOMObject* Item) const { return !FilterObject || FilterObject->Matches(Item, false); }

}  // namespace brs
