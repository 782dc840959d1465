#pragma once

#include "parlo/RefCountedObject.h"

namespace parlo
{

/** Base of objects that want doOncePerSecond() called about once a second.
    Registered objects share the process-wide TimerSingleton and its thread
    "Once Per Second"; the thread exists only while at least one object is
    registered, and is joined when the last one ends its registration. */
class OncePerSecond
{
public:
    OncePerSecond (const OncePerSecond&) = delete;
    OncePerSecond& operator= (const OncePerSecond&) = delete;

    /** Number of "Once Per Second" threads started and not yet joined. */
    static int getTimerThreadCount() noexcept;

protected:
    OncePerSecond();
    virtual ~OncePerSecond();

    /** Registers this object; it must not be registered already. The timer
        thread may call doOncePerSecond() right away, so only a fully
        constructed object (of a final class) registers itself. */
    void startOncePerSecond();

    /** Unregisters this object and waits for a doOncePerSecond() call in
        progress. Derived classes call it in their destructor, before their
        members go. Not to be called from doOncePerSecond(). */
    void endOncePerSecond();

    /** Runs on the "Once Per Second" thread, in registration order with the
        other objects. */
    virtual void doOncePerSecond() = 0;

private:
    class TimerSingleton;
    SharedObjectPtr<TimerSingleton> timer;
};

} // namespace parlo
