/*
 * Keeps a list of named references to objects, where AddCustom and FindCustom match names without
 * regard to case, so adding a known name replaces its object.
 */
#include "uWallSched_ScriptObjects.h"

namespace brs {

BRS_PUBLISHED(TCustomScriptObject,
    prop("ObjectName", &Self::ObjectName),
    prop("ObjectRef", &Self::ObjectRef).Stored(false))

TCustomScriptObject::TCustomScriptObject(TCollection* Collection) : TXOMObject(Collection) {}

void TCustomScriptObject::Assign(TPersistent* Source)
{
    TXOMObject::Assign(Source);
    // A source of another class, or null, leaves the reference as it was.
    if (auto* src = dynamic_cast<TCustomScriptObject*>(Source)) ObjectRef = src->ObjectRef;
}

BRS_PUBLISHED(TCustomScriptObjects)

TCustomScriptObjects::TCustomScriptObjects(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TCustomScriptObject::StaticClass(), Name, {}, Owner)
{
}

TCustomScriptObject* TCustomScriptObjects::AddCustom(const QString& Name, TPersistent* Object)
{
    TCustomScriptObject* entry = FindCustom(Name);
    // Adding "Doc" and then "doc" keeps one entry, still spelled "Doc", with the second object.
    if (!entry) {
        entry = Add();
        entry->ObjectName = Name;
    }
    entry->ObjectRef = Object;
    return entry;
}

TCustomScriptObject* TCustomScriptObjects::FindCustom(const QString& Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ObjectName.compare(Name, Qt::CaseInsensitive) == 0) return Items(i);
    return nullptr;
}

}  // namespace brs
