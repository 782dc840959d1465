/*
 * Serves registered objects from one shared thread that calls them after each wait of 1000 ms.
 * Every registered object holds a reference to the TimerSingleton, whose constructor starts the
 * thread and whose destructor joins it. registryMutex is held for a whole round of callbacks, so a
 * callback must not register or unregister an object.
 */
#include "parlo/OncePerSecond.h"

#include "parlo/PerformedAtExit.h"
#include "parlo/RefCountedSingleton.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace parlo
{

namespace
{
    std::atomic<int> liveTimerThreads { 0 };
}

/** The registry of OncePerSecond objects and the thread that serves them. */
class OncePerSecond::TimerSingleton final : public RefCountedSingleton<TimerSingleton>,
                                            private PerformedAtExit
{
public:
    ~TimerSingleton() override
    {
        stopThread();
    }

    void add (OncePerSecond* client)
    {
        const std::lock_guard<std::mutex> lock (registryMutex);
        jassert (std::find (clients.begin(), clients.end(), client) == clients.end());
        clients.push_back (client);
    }

    void remove (OncePerSecond* client)
    {
        const std::lock_guard<std::mutex> lock (registryMutex);
        clients.erase (std::remove (clients.begin(), clients.end(), client), clients.end());
    }

private:
    friend class RefCountedSingleton<TimerSingleton>;

    TimerSingleton()
    {
        liveTimerThreads.fetch_add (1);
        thread = std::thread ([this] { run(); });
    }

    void run()
    {
        juce::Thread::setCurrentThreadName ("Once Per Second");

        // A timeout returns false and starts a round, a signal returns true and ends the loop, so
        // stopping does not sit out the rest of the second.
        while (! stopEvent.wait (1000))
        {
            // Makes remove() wait for the round in progress, after which the removed object is not
            // called again.
            const std::lock_guard<std::mutex> lock (registryMutex);

            for (auto* client : clients)
                client->doOncePerSecond();
        }
    }

    void stopThread()
    {
        const std::lock_guard<std::mutex> lock (threadMutex);

        // Both performAtExit() and the destructor come here; the later call finds the thread
        // joined and leaves the count alone.
        if (thread.joinable())
        {
            jassert (thread.get_id() != std::this_thread::get_id());
            stopEvent.signal();
            thread.join();
            liveTimerThreads.fetch_sub (1);
        }
    }

    // At process exit (or unload) the thread must not outlive the code it runs.
    void performAtExit() override
    {
        stopThread();
    }

    std::mutex registryMutex;
    std::vector<OncePerSecond*> clients;

    std::mutex threadMutex;
    juce::WaitableEvent stopEvent;
    std::thread thread;
};

OncePerSecond::OncePerSecond() = default;

OncePerSecond::~OncePerSecond()
{
    // Registered objects end their registration in their own destructor.
    jassert (timer.get() == nullptr);
    endOncePerSecond();
}

void OncePerSecond::startOncePerSecond()
{
    jassert (timer.get() == nullptr);
    timer = TimerSingleton::getInstance();
    timer->add (this);
}

void OncePerSecond::endOncePerSecond()
{
    if (timer)
    {
        // Unregister before releasing: dropping the last reference joins the thread, and remove()
        // has let go of registryMutex by then, so the thread can finish its round.
        timer->remove (this);
        timer.reset();
    }
}

int OncePerSecond::getTimerThreadCount() noexcept
{
    return liveTimerThreads.load();
}

} // namespace parlo
