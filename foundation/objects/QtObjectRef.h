// Qt objects as scripts and other holders of object handles see them: a stand-in object per Qt object
// (a TPersistent, so it has a lifetime anchor) that holds the Qt object by QPointer and is destroyed with
// it, whoever destroys it (its parent, Qt, the program). A handle of the stand-in then resolves to null,
// as a handle of any destroyed object does: a widget deleted with its parent reads as freed, never as a
// dangling address. The handle of a Qt object is its stand-in's: HandleOf(TQtObjectRef::Of(obj)).
#pragma once

#include "TypInfo.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace brs {

class TQtObjectRef : public TPersistent {
    BRS_CLASS(TQtObjectRef, TPersistent)
public:
    // A stand-in made for obj; it is destroyed with obj. Of() makes and finds them.
    explicit TQtObjectRef(QObject* obj);
    // Destroying the stand-in while its Qt object lives detaches it (and destroys the Qt object when the
    // stand-in owns it).
    ~TQtObjectRef() override;

    // The Qt object; null once it was destroyed (its stand-in goes at the same moment).
    QObject* Object() const { return FObject.data(); }
    // Whether destroying the stand-in destroys the Qt object (a Qt object a script made and never gave a
    // parent).
    bool OwnsObject() const { return FOwnsObject; }
    void SetOwnsObject(bool value) { FOwnsObject = value; }

    // The stand-in of obj, made on first use (by make when given, a TQtObjectRef otherwise); the same one
    // on every later call while obj lives. Null for null. Call it on obj's thread.
    using TMaker = TQtObjectRef* (*)(QObject* obj);
    static TQtObjectRef* Of(QObject* obj, TMaker make = nullptr);

private:
    QPointer<QObject> FObject;
    QMetaObject::Connection FWatch;
    bool FOwnsObject = false;
};

}  // namespace brs
