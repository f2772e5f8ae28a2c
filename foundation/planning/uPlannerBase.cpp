/*
 * Lets a planning item find the model it belongs to, and gives DefineProps overrides a
 * table-driven way to set up property definitions. The lookup climbs from the item to its
 * collection and from there to the collection's owner. Each step keeps a model it has found, and
 * looks again on the next call while there is none.
 */
#include "uPlannerBase.h"

#include "foundation/objects/OMPropEngine.h"

namespace brs {

BRS_PUBLISHED(TPlanObject)

TPlanModel* TPlanObject::PlanModel()
{
    if (!FPlanModel) {
        // A collection of neither type leaves the cache null, so a later call tries again.
        if (auto* c = dynamic_cast<TPlanClass*>(Collection())) FPlanModel = c->PlanModel();
        else if (auto* r = dynamic_cast<TPlanRelation*>(Collection())) FPlanModel = r->PlanModel();
    }
    return FPlanModel;
}

namespace {
template <class T>
void SetUp(T* Owner, std::initializer_list<TPropSetup> Props)
{
    for (const TPropSetup& s : Props) {
        TOMProp* p = Owner->AddPropDefinition(QString::fromLatin1(s.Name), s.DataType);
        if (!p) continue;
        // Set up again with every list made: a definition already set up is only read, so that threads
        // reading it meanwhile see no write.
        if (s.Caption && p->Caption != QLatin1String(s.Caption)) p->Caption = QString::fromLatin1(s.Caption);
        // The flags move one way only: EntryField is switched on and Visible off, so an entry with
        // the default values leaves both as they are.
        if (s.EntryField && !p->EntryField) p->EntryField = true;
        if (!s.Visible && p->Visible) p->Visible = false;
    }
}
const TPropSetup CClearClassCommand{"ClearClass", dtMethod, "Clear Class"};
}  // namespace

void SetUpProps(TXOMObject* Object, std::initializer_list<TPropSetup> Props) { SetUp(Object, Props); }
void SetUpProps(TXOMClass* Collection, std::initializer_list<TPropSetup> Props) { SetUp(Collection, Props); }

BRS_PUBLISHED(TPlanClass,
    prop("ClearClass", &Self::GetClearClass))

void TPlanClass::DefineProps() { SetUpProps(this, {CClearClassCommand}); }

TPlanModel* TPlanClass::PlanModel()
{
    if (!FPlanModel) FPlanModel = dynamic_cast<TPlanModel*>(Owner());
    return FPlanModel;
}

BRS_PUBLISHED(TPlanRelation,
    prop("ClearClass", &Self::GetClearClass))

void TPlanRelation::DefineProps() { SetUpProps(this, {CClearClassCommand}); }

TPlanModel* TPlanRelation::PlanModel()
{
    if (!FPlanModel) FPlanModel = dynamic_cast<TPlanModel*>(Owner());
    return FPlanModel;
}

BRS_PUBLISHED(TPlanModel)

}  // namespace brs
