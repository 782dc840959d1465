#pragma once

#include "parlo/RefCountedObject.h"

#include <mutex>

namespace parlo
{

/** A process-wide instance of Object, created on the first getInstance()
    and destroyed as soon as the last reference to it is released, so that
    nothing of it (memory, threads) outlives its last user. A later
    getInstance() creates a fresh instance.

    Object derives from RefCountedSingleton<Object, Base>, where Base is
    RefCountedObject or a class derived from it, and befriends it so that
    only the singleton constructs it. */
template <class Object, class Base = RefCountedObject>
class RefCountedSingleton : public Base
{
public:
    using Ptr = SharedObjectPtr<Object>;

    static Ptr getInstance()
    {
        const std::lock_guard<std::mutex> lock (instanceMutex);

        // An instance whose count already fell to zero is being destroyed
        // on another thread: it is replaced, never revived.
        if (instance != nullptr && instance->incReferenceCountIfAlive())
            return Ptr::adopt (instance);

        instance = new Object();
        return Ptr (instance);
    }

    /** Whether an instance currently exists. */
    static bool hasInstance()
    {
        const std::lock_guard<std::mutex> lock (instanceMutex);
        return instance != nullptr;
    }

protected:
    using Base::Base;

private:
    void lastReferenceReleased() override
    {
        {
            const std::lock_guard<std::mutex> lock (instanceMutex);

            if (instance == this)
                instance = nullptr;
        }

        delete this;
    }

    static inline std::mutex instanceMutex;
    static inline Object* instance = nullptr;
};

} // namespace parlo
