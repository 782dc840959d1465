#include "parlo/PerformedAtExit.h"

#include <mutex>

namespace parlo
{

namespace
{
    // Never destroyed, so that objects may still unregister while static
    // destructors of other translation units run.
    struct Registry
    {
        std::mutex mutex;
        PerformedAtExit* newest = nullptr;
    };

    Registry& registry()
    {
        static auto* const instance = new Registry();
        return *instance;
    }

    // Its destructor runs at process exit, or when the library is unloaded.
    struct ExitHook
    {
        ExitHook()  { registry(); }
        ~ExitHook() { PerformedAtExit::performAllAtExit(); }
    };

    ExitHook exitHook;
}

PerformedAtExit::PerformedAtExit()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> lock (r.mutex);

    next = r.newest;

    if (next != nullptr)
        next->previous = this;

    r.newest = this;
}

PerformedAtExit::~PerformedAtExit()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> lock (r.mutex);

    if (previous != nullptr)
        previous->next = next;
    else
        r.newest = next;

    if (next != nullptr)
        next->previous = previous;
}

void PerformedAtExit::performAllAtExit()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> lock (r.mutex);

    for (auto* object = r.newest; object != nullptr; object = object->next)
    {
        if (! object->performed)
        {
            object->performed = true;
            object->performAtExit();
        }
    }
}

} // namespace parlo
