// Stand-ins for what the binding libraries will register: a few routines (IntToStr, Say, a failing
// conversion, date helpers), constants, and small classes with plain, indexed and default properties,
// class-method constructors and a subclass, so that the engine tests exercise every registration path.
#pragma once

#include "scripting/engine/PascalScripter.h"

#include <QStringList>

namespace brs::script::test {

class TStubItem : public TPersistent {
    BRS_CLASS(TStubItem, TPersistent)
public:
    TStubItem() { ++Alive; }
    ~TStubItem() override { --Alive; }
    static inline int Alive = 0;   // items in existence, to see what a run leaves behind
    QString FName;
    QString FFileName;
    int FCount = 0;
};

class TStubSpecial : public TStubItem {
    BRS_CLASS(TStubSpecial, TStubItem)
};

// A list of items owned by the test, with Count, Items[i] (the default property) and a 2-index Cells.
class TStubList : public TPersistent {
    BRS_CLASS(TStubList, TPersistent)
public:
    std::vector<TStubItem*> Items;
    QHash<QString, Variant> Cells;
};

// A metadata document stand-in: HasExif and TagValueByName(name, set of IFD kinds).
class TStubTif : public TPersistent {
    BRS_CLASS(TStubTif, TPersistent)
public:
    bool FHasExif = true;
    QHash<QString, QString> Tags;   // "Make" -> "Canon"
    uint64_t LastKinds = 0;         // the IFD kinds of the last TagValueByName, as a bit mask
};

struct TTestHost {
    QStringList Said;   // texts given to Say
    std::shared_ptr<TatLibrary> Library;
};

// Registers the stand-in library "TestLib" on the scripter; Say appends to host.Said.
void InstallTestLibrary(TatPascalScripter& scripter, TTestHost& host);

// The bit mask of a set passed as an array of ordinals.
uint64_t SetMask(const Variant& set);

}  // namespace brs::script::test
