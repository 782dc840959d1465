#pragma once

#include "parlo/Function.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace parlo
{

/** A named thread that runs one stored function (inside CatchAny) and can
    be put to sleep until another thread interrupts it.

    Its 32-bit state: 0 running, 1 interrupt pending, 3 waiting (2 is kept
    for a returning thread and never entered here).
    interrupt(): 1 or 2 stays; 0 becomes 1; 3 becomes 0 and wakes the thread.
    wait(): a pending interrupt (1) is consumed at once; otherwise 0 (or 2)
    becomes 3 and the thread sleeps on its auto-reset event.

    The thread is joined for real (stop() or destruction), so none of its
    code runs once join() has returned. */
class InterruptibleThread
{
public:
    explicit InterruptibleThread (std::string name);

    /** Joins the thread if it was started. */
    ~InterruptibleThread();

    InterruptibleThread (const InterruptibleThread&) = delete;
    InterruptibleThread& operator= (const InterruptibleThread&) = delete;

    /** Starts the thread running entryPoint; once only. */
    void start (const Function<void()>& entryPoint);

    /** Waits without time limit until the thread has ended; returns at once
        if it was never started or is already joined. Not from the thread itself. */
    void join();

    /** Any thread: wakes the thread, or leaves an interrupt pending. */
    void interrupt() noexcept;

    /** On this thread: sleeps until interrupted; a pending interrupt is
        consumed without sleeping. */
    void wait();

    /** On this thread: consumes a pending interrupt and reports whether
        there was one. Fails with "a general error occurred" when the thread
        is waiting or returning, which is a programming error. */
    bool interruptionPoint();

    bool isTheCurrentThread() const noexcept;

    /** The InterruptibleThread running the calling code, or nullptr. */
    static InterruptibleThread* getCurrentThread() noexcept;

    const std::string& getName() const noexcept { return name; }

private:
    enum State : int
    {
        running = 0,
        interruptPending = 1,
        returning = 2,
        waiting = 3
    };

    void run();

    const std::string name;
    std::atomic<int> state { running };
    juce::WaitableEvent wakeUp;
    Function<void()> entryPoint;

    std::mutex threadMutex;
    std::thread thread;
};

} // namespace parlo
