/*
 * Runs queued calls on a dedicated thread, which sleeps between them and is woken by signal().
 * Stopping is itself a queued call, so calls queued earlier are not skipped.
 */
#include "parlo/ThreadWithCallQueue.h"

namespace parlo
{

ThreadWithCallQueue::ThreadWithCallQueue (std::string threadName)
    : CallQueue (threadName),
      thread (threadName)
{
}

ThreadWithCallQueue::~ThreadWithCallQueue()
{
    stop();
}

void ThreadWithCallQueue::start (const Function<void()>& init,
                                 const Function<void()>& exit,
                                 const Function<bool()>& idle)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    jassert (! started && ! stopCalled);

    // Stored before the thread starts, because run() reads them without the mutex.
    threadInit = init;
    threadExit = exit;
    threadIdle = idle;
    started = true;
    thread.start ([this] { run(); });
}

void ThreadWithCallQueue::run()
{
    threadInit();

    for (;;)
    {
        // Runs before the stop check, so a stop request performed here ends the loop without
        // another sleep.
        synchronize();

        if (shouldStop.load())
            break;

        if (threadIdle() || thread.interruptionPoint())
            continue;

        thread.wait();
    }

    threadExit();
}

void ThreadWithCallQueue::requestStop()
{
    shouldStop.store (true);

    // The request may run on the thread that closes the queue, after this
    // thread found the queue busy and went to sleep.
    thread.interrupt();
}

void ThreadWithCallQueue::stop()
{
    jassert (! thread.isTheCurrentThread());

    std::unique_lock<std::mutex> lock (stateMutex);

    if (! stopCalled)
    {
        stopCalled = true;
        // Released because close() may run pending calls on this thread; stopCalled already keeps
        // a second caller from queuing another request.
        lock.unlock();

        call (&ThreadWithCallQueue::requestStop, this);
        close();

        lock.lock();
    }

    lock.unlock();
    thread.join();
}

void ThreadWithCallQueue::signal()
{
    thread.interrupt();
}

void ThreadWithCallQueue::reset() {}

} // namespace parlo
