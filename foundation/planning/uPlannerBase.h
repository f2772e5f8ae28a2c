// The planning framework's base classes: items, collections and relations that know the planning model they
// belong to, and that model. Collections publish "ClearClass", a command property that empties them.
#pragma once

#include "foundation/objects/XOM.h"

#include <initializer_list>

namespace brs {

class TPlanModel;

// A planning item: the model it belongs to, found through its collection and then kept.
class TPlanObject : public TXOMObject {
    BRS_CLASS(TPlanObject, TXOMObject)
public:
    explicit TPlanObject(TCollection* Collection) : TXOMObject(Collection) {}
    // The cached model; when there is none, that of a TPlanClass or TPlanRelation holding the item.
    virtual TPlanModel* PlanModel();

private:
    TPlanModel* FPlanModel = nullptr;
};

// A collection of planning items.
class TPlanClass : public TXOMClass {
    BRS_CLASS(TPlanClass, TXOMClass)
public:
    TPlanClass(TClass ItemClass, const QString& Name, TClassOptions Options = {}, TPersistent* Owner = nullptr)
        : TXOMClass(ItemClass, Name, Options, Owner)
    {
    }
    void DefineProps() override;
    virtual void SetPlanModel(TPlanModel* Value) { FPlanModel = Value; }
    // The cached model; when there is none and the owner is a TPlanModel, that model (kept from then on).
    virtual TPlanModel* PlanModel();
    virtual void ClearClass() { Clear(); }
    // The published command: the collection's ClearClass.
    TPublishedMethod GetClearClass() { return TPublishedMethod(this, &TPlanClass::ClearClass); }

private:
    TPlanModel* FPlanModel = nullptr;
};

// A relation between planning items.
class TPlanRelation : public TXOMRelation {
    BRS_CLASS(TPlanRelation, TXOMRelation)
public:
    TPlanRelation(TClass ItemClass, const QString& Name, const QString& SourceToTargetName = QString(),
                  const QString& TargetToSourceName = QString(), TPersistent* Owner = nullptr)
        : TXOMRelation(ItemClass, Name, SourceToTargetName, TargetToSourceName, Owner)
    {
    }
    void DefineProps() override;
    virtual void SetPlanModel(TPlanModel* Value) { FPlanModel = Value; }
    virtual TPlanModel* PlanModel();
    virtual void ClearClass() { Clear(); }
    TPublishedMethod GetClearClass() { return TPublishedMethod(this, &TPlanRelation::ClearClass); }

private:
    TPlanModel* FPlanModel = nullptr;
};

// A model of planning collections.
class TPlanModel : public TXOMModel {
    BRS_CLASS(TPlanModel, TXOMModel)
public:
    explicit TPlanModel(TComponent* AOwner = nullptr) : TXOMModel(AOwner) {}
};

// How a class's DefineProps sets up one property definition: its data type (dtUnknown keeps it), caption
// (none keeps it), membership of the entry string and visibility.
struct TPropSetup {
    const char* Name;
    TPropDataType DataType = dtUnknown;
    const char* Caption = nullptr;
    bool EntryField = false;
    bool Visible = true;
};
void SetUpProps(TXOMObject* Object, std::initializer_list<TPropSetup> Props);
void SetUpProps(TXOMClass* Collection, std::initializer_list<TPropSetup> Props);

}  // namespace brs
