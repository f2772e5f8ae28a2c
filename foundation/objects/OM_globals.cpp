// The object model's global objects in one sequence: made together on first use of any of them, freed at
// exit in the reverse order, so no global is freed while one made after it may still use it.
#include "OM.h"
#include "OMGlobals.h"

#include <atomic>

namespace brs {

namespace {

struct TServiceGlobals {
    TOMClass* Triggers;
    TOMClass* DebugStack;
    TOMClass* DebugInfo;
    TOMClass* Trashbin;
};

std::atomic<TServiceGlobals*> gServiceGlobals{nullptr};

TOMClass* NewPlainCollection(const char* Name)
{
    return NewObject<TOMClass>(&TOMObject::StaticClass(), QString::fromLatin1(Name));
}

// The sequence itself: start steps in its constructor, stop steps in its destructor.
struct TObjectModelGlobals {
    TObjectModelGlobals()
    {
        omglobals::StartObjectService();
        omglobals::StartPropEngine();
        omglobals::StartNotifyThread();
    }
    ~TObjectModelGlobals()
    {
        omglobals::StopNotifyThread();
        omglobals::StopPropEngine();
        omglobals::StopObjectService();
    }
};

// One of the service's collections; none after shut-down.
TOMClass* ServiceGlobal(TOMClass* TServiceGlobals::*Which)
{
    TServiceGlobals* g = gServiceGlobals.load();
    if (!g) {
        StartObjectModel();
        g = gServiceGlobals.load();
    }
    return g ? g->*Which : nullptr;
}

}  // namespace

void StartObjectModel() { static TObjectModelGlobals globals; }

void omglobals::StartObjectService()
{
    OMService();  // made first, so that it is freed after everything of the sequence
    gServiceGlobals = new TServiceGlobals{NewPlainCollection("Triggers"), NewPlainCollection("Debug stack"),
                                          NewPlainCollection("Debug Info"), NewPlainCollection("Trashbin")};
}

void omglobals::StopObjectService()
{
    TServiceGlobals* g = gServiceGlobals.exchange(nullptr);
    if (!g) return;
    for (TOMClass* c : {g->Trashbin, g->DebugInfo, g->DebugStack, g->Triggers}) Free(c);
    delete g;
}

TOMService& OMService()
{
    static TOMService service;
    return service;
}

TOMClass* Trashbin() { return ServiceGlobal(&TServiceGlobals::Trashbin); }
TOMClass* Triggers() { return ServiceGlobal(&TServiceGlobals::Triggers); }
TOMClass* DebugStack() { return ServiceGlobal(&TServiceGlobals::DebugStack); }
TOMClass* DebugInfo() { return ServiceGlobal(&TServiceGlobals::DebugInfo); }

}  // namespace brs
