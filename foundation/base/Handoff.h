// Hand-offs from a worker thread to the application's main thread through Qt's posted events, made visible to
// ThreadSanitizer. Qt's event queue is not instrumented, so its own locking orders nothing in a
// ThreadSanitizer build: the sender marks a release on a channel (any address both sides know) after it has
// written everything the receiver reads (the posted event included), and the receiver marks the acquire on the
// same channel before it reads. Nothing in other builds.
#pragma once

#include <QObject>
#include <functional>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* Address);
extern "C" void __tsan_release(void* Address);
#endif

namespace brs {

inline void HandoffRelease(const void* Channel)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(Channel));
#else
    (void)Channel;
#endif
}

inline void HandoffAcquire(const void* Channel)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(Channel));
#else
    (void)Channel;
#endif
}

// Every hand-off posted through Qt's event queue also marks its release here, for code that reads the posted
// events before their receivers do (an event filter of the whole application marks the acquire).
inline const void* PostedEventsChannel()
{
    static const char channel = 0;
    return &channel;
}

// An object whose posted calls run on its own thread (the one it lives in, see QObject::moveToThread), from
// that thread's event loop. Post may be called from any thread; calls posted from one thread run in the order
// they were posted, and calls still waiting when the object is destroyed are dropped.
class THandoffReceiver : public QObject {
public:
    void Post(std::function<void()> Call);

protected:
    bool event(QEvent* Event) override;
};

// Runs Call later on the application object's thread, from its event loop, and returns true; false (Call not
// run) when there is no application object. Callable from any thread. Calls posted from one thread run in
// the order they were posted; a call still waiting when the program ends is dropped.
bool PostToMainThread(std::function<void()> Call);

}  // namespace brs
