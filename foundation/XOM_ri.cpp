// A collection's side of relations and referential integrity. A collection without relation support (no
// relation list) allows every deletion and update and removes no links; the relation unit attaches the
// list (coUseRelationships) and answers these checks from the relations registered with the owner model.
#include "XOM.h"

namespace brs {

TModelRelations* TXOMClass::GetRelations() { return FRelations; }

int TXOMClass::RelationCount() { return 0; }

bool TXOMClass::RICheck(TXOMObject* Item, TRIRules Rules, QString& Comment)
{
    Comment.clear();
    return true;
}

void TXOMClass::RICascade(TXOMObject* Item) {}

}  // namespace brs
