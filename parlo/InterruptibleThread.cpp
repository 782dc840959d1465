/*
 * Runs one stored function on a std::thread and lets other threads wake it through an atomic state
 * paired with an event. Whoever moves the state out of waiting sends the signal, and wait() sleeps
 * only after it has published waiting itself. A mutex serializes start() and join(); run() does
 * not take it, so join() can hold it while the thread finishes.
 */
#include "parlo/InterruptibleThread.h"

#include "parlo/CatchAny.h"
#include "parlo/Error.h"

#include <utility>

namespace parlo
{

namespace
{
    thread_local InterruptibleThread* currentThread = nullptr;
}

InterruptibleThread::InterruptibleThread (std::string threadName)
    : name (std::move (threadName))
{
}

InterruptibleThread::~InterruptibleThread()
{
    join();
}

void InterruptibleThread::start (const Function<void()>& function)
{
    const std::lock_guard<std::mutex> lock (threadMutex);
    jassert (! thread.joinable());

    entryPoint = function;
    thread = std::thread ([this] { run(); });
}

void InterruptibleThread::run()
{
    currentThread = this;
    juce::Thread::setCurrentThreadName (name);
    CatchAny (entryPoint);
    currentThread = nullptr;
}

void InterruptibleThread::join()
{
    const std::lock_guard<std::mutex> lock (threadMutex);

    if (thread.joinable())
    {
        jassert (! isTheCurrentThread());
        thread.join();
    }
}

void InterruptibleThread::interrupt() noexcept
{
    // A compare-exchange that fails, spuriously or because wait() changed the state in between,
    // leads to a fresh read and a new decision.
    for (;;)
    {
        auto current = state.load();

        // Interrupts do not add up: two of them before a wait() let that one return at once, and
        // the next wait() sleeps.
        if (current == interruptPending || current == returning)
            return;

        if (current == running)
        {
            if (state.compare_exchange_weak (current, interruptPending))
                return;
        }
        else if (current == waiting)
        {
            if (state.compare_exchange_weak (current, running))
            {
                // The event keeps the signal if the thread has published waiting but not yet gone
                // to sleep, so the wake-up is not lost.
                wakeUp.signal();
                return;
            }
        }
    }
}

void InterruptibleThread::wait()
{
    jassert (isTheCurrentThread());

    for (;;)
    {
        auto current = state.load();

        if (current == interruptPending)
        {
            if (state.compare_exchange_weak (current, running))
                return;
        }
        else if (current == running || current == returning)
        {
            if (state.compare_exchange_weak (current, waiting))
                break;
        }
        else
        {
            jassertfalse;
            return;
        }
    }

    // The interrupter moves the state from 3 back to 0 before it signals.
    if (! wakeUp.wait (-1))
    {
        auto expected = static_cast<int> (waiting);
        state.compare_exchange_strong (expected, running);
    }
}

bool InterruptibleThread::interruptionPoint()
{
    auto current = state.load();

    if (current == waiting || current == returning)
        fail (__FILE__, __LINE__);

    // The strong form matters as there is no retry: a spurious failure would report a pending
    // interrupt as absent.
    return current == interruptPending && state.compare_exchange_strong (current, running);
}

bool InterruptibleThread::isTheCurrentThread() const noexcept
{
    return currentThread == this;
}

InterruptibleThread* InterruptibleThread::getCurrentThread() noexcept
{
    return currentThread;
}

} // namespace parlo
