#pragma once

#include "parlo/CallQueue.h"
#include "parlo/Function.h"
#include "parlo/InterruptibleThread.h"

#include <atomic>
#include <mutex>
#include <string>

namespace parlo
{

/** A thread of its own that sleeps until calls arrive on its queue and runs
    them.

    Thread body: threadInit(); then loop: synchronize the queue; leave when a
    stop was requested; go round again at once when threadIdle() returns
    true or an interrupt is pending (consuming it); otherwise sleep until
    interrupted. Finally threadExit(). */
class ThreadWithCallQueue final : public CallQueue
{
public:
    explicit ThreadWithCallQueue (std::string name);

    /** Performs stop(). */
    ~ThreadWithCallQueue() override;

    /** Copies the three functions and starts the thread; once only. */
    void start (const Function<void()>& threadInit = Function<void()>::None(),
                const Function<void()>& threadExit = Function<void()>::None(),
                const Function<bool()>& threadIdle = Function<bool()>::None());

    /** The first call queues the stop request and closes the queue (running
        what is pending, on this thread unless the queue's own thread is
        running it at that moment); every call then joins the thread. Not
        to be called from the queue's own thread. */
    void stop();

private:
    void signal() override;
    void reset() override;
    void run();
    void requestStop();

    InterruptibleThread thread;
    std::mutex stateMutex;
    bool started = false;
    bool stopCalled = false;
    std::atomic<bool> shouldStop { false };

    Function<void()> threadInit;
    Function<void()> threadExit;
    Function<bool()> threadIdle;
};

} // namespace parlo
