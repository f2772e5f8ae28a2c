// The steps by which the object model's global objects start and stop. StartObjectModel (OM.h) runs the
// start steps once, in this order, and the stop steps at exit in the reverse order; each unit keeps its own
// objects and answers none for them before its step ran and after its stop.
#pragma once

namespace brs::omglobals {

// The object service's unit: the debug collections and the Trashbin (the service itself is static).
void StartObjectService();
void StopObjectService();
// The property engine: its registries, the engine, TXOMObject's own properties (the lock is never freed).
void StartPropEngine();
void StopPropEngine();
// The notification thread: started, then told to terminate, waited for, and its queue freed.
void StartNotifyThread();
void StopNotifyThread();

}  // namespace brs::omglobals
