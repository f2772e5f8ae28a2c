// Named script objects: a small list of name-to-object pairs that a caller fills before it hands the list
// to the macro expander, which offers each object to the script under its name.
#pragma once

#include "foundation/objects/XOM.h"

namespace brs {

// One name and the object offered under it; the object is neither owned nor streamed.
class TCustomScriptObject : public TXOMObject {
    BRS_CLASS(TCustomScriptObject, TXOMObject)
public:
    explicit TCustomScriptObject(TCollection* Collection);
    // The published properties, and the reference to the same object.
    void Assign(TPersistent* Source) override;

    QString ObjectName;
    TPersistent* ObjectRef = nullptr;
};

// Normally made without an owner model and freed by its maker after use; freeing it leaves the referenced
// objects alone.
class TCustomScriptObjects : public TXOMClass {
    BRS_CLASS(TCustomScriptObjects, TXOMClass)
public:
    explicit TCustomScriptObjects(const QString& Name = QStringLiteral("CustomScriptObjects"),
                                  TPersistent* Owner = nullptr);
    TCustomScriptObject* GetItems(int Index) const override
    {
        return static_cast<TCustomScriptObject*>(GetItem(Index));
    }
    TCustomScriptObject* Items(int Index) const { return GetItems(Index); }
    TCustomScriptObject* Add() override { return static_cast<TCustomScriptObject*>(TXOMClass::Add()); }
    // The entry named Name (ignoring case), made when there is none; its object becomes Object.
    TCustomScriptObject* AddCustom(const QString& Name, TPersistent* Object);
    // The first entry named Name (ignoring case), or none.
    TCustomScriptObject* FindCustom(const QString& Name) const;
};

}  // namespace brs
