// The filter model: a list of conditions (a property name, a condition word and a value) that an item of a
// collection matches when each named property holds the given value. TXOMClass::Find and the filtered cursor
// search with it.
#pragma once

#include "OM.h"

namespace brs {

// One condition. Condition is kept with the filter; the search tests every condition as equality.
class TOMFilterItem : public TOMObject {
    BRS_CLASS(TOMFilterItem, TOMObject)
public:
    explicit TOMFilterItem(TCollection* Collection) : TOMObject(Collection) {}
    QString PropertyName;
    TFilterCondition Condition = fcEquals;
    Variant Value;
};

class TOMFilterItems : public TOMClass {
    BRS_CLASS(TOMFilterItems, TOMClass)
public:
    explicit TOMFilterItems(TPersistent* Owner = nullptr);
    TOMFilterItem* Items(int Index) const { return static_cast<TOMFilterItem*>(GetItem(Index)); }
};

// Relations between conditions: kept with a filter model, not used by the search.
class TOMFilterRelationItem : public TOMObject {
    BRS_CLASS(TOMFilterRelationItem, TOMObject)
public:
    explicit TOMFilterRelationItem(TCollection* Collection) : TOMObject(Collection) {}
};

class TOMFilterRelations : public TOMClass {
    BRS_CLASS(TOMFilterRelations, TOMClass)
public:
    explicit TOMFilterRelations(TPersistent* Owner = nullptr);
};

class TOMFilter : public TOMModel {
    BRS_CLASS(TOMFilter, TOMModel)
public:
    explicit TOMFilter(TComponent* AOwner = nullptr);
    ~TOMFilter() override;

    TOMFilterItems* FilterItems() const { return FFilterItems; }
    TOMFilterRelations* FilterRelations() const { return FFilterRelations; }
    // Empties both collections.
    virtual void Clear();
    // Adds a condition (a plain add) and returns it.
    virtual TOMFilterItem* AddFilter(const QString& PropertyName, TFilterCondition Condition, const Variant& Value);

    // Whether Item holds every condition: each named property exists for its class and equals the value
    // (texts compared without regard to the case of a to z unless CaseSensitive). No conditions match all.
    bool Matches(TXOMObject* Item, bool CaseSensitive) const;

private:
    void SetFilterItems(TOMFilterItems* Value);
    void SetFilterRelations(TOMFilterRelations* Value);
    TOMFilterItems* FFilterItems;
    TOMFilterRelations* FFilterRelations;
};

}  // namespace brs
