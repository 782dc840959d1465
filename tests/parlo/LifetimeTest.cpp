#include "parlo/GlobalFifoFreeStore.h"
#include "parlo/GlobalPagedFreeStore.h"
#include "parlo/GuiCallQueue.h"
#include "parlo/Listeners.h"
#include "parlo/ManualCallQueue.h"
#include "parlo/OncePerSecond.h"
#include "parlo/PerformedAtExit.h"
#include "parlo/ThreadWithCallQueue.h"
#include "tests/parlo/MessagePump.h"
#include "tests/parlo/ThreadCensus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{

using namespace parlo;

struct Recorder
{
    std::vector<int> values;
    void changed (int value) { values.push_back (value); }
};

void expectNothingOfTheLibraryLeft()
{
    EXPECT_EQ (OncePerSecond::getTimerThreadCount(), 0);
    EXPECT_THREADS_NAMED ("Once Per Second", 0);
    EXPECT_THREADS_NAMED ("GuiCallQueue", 0);
    EXPECT_THREADS_NAMED ("Worker", 0);
    EXPECT_FALSE (GlobalPagedFreeStore::hasInstance());
    EXPECT_FALSE (GlobalFifoFreeStore<ListenersBase>::hasInstance());
    EXPECT_FALSE (GlobalFifoFreeStore<ListenersBase::ListenersStructureTag>::hasInstance());
    EXPECT_EQ (PagedFreeStore::getProcessSystemPageCount(), 0);
}

// What a plug-in instance holds, used the way it uses it, then torn down in
// its order: afterwards no library thread may run and no page remain, so
// that the host can unload the library. And the next instance works again.
TEST (LibraryLifetime, TheLastUserEndsTheTimerThreadAndFreesThePools)
{
    expectNothingOfTheLibraryLeft();

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        {
            ManualCallQueue audio ("Audio");
            GuiCallQueue gui;
            ThreadWithCallQueue worker ("Worker");
            worker.start();

            Recorder onAudio, onGui;
            auto listeners = std::make_unique<Listeners<Recorder>>();
            listeners->add (&onAudio, audio);
            listeners->add (&onGui, gui);

            std::thread producer ([&]
            {
                for (int i = 0; i < 2000; ++i)
                    listeners->queue (&Recorder::changed, i);

                worker.call ([&] { listeners->queue (&Recorder::changed, -1); });
            });
            producer.join();

            ASSERT_TRUE (test::pumpMessagesUntil ([&] { return onGui.values.size() == 2001; }));
            audio.synchronize();
            EXPECT_EQ (onAudio.values.size(), 2001u);

            EXPECT_EQ (OncePerSecond::getTimerThreadCount(), 1);
            EXPECT_TRUE (GlobalPagedFreeStore::hasInstance());
            EXPECT_GT (PagedFreeStore::getProcessSystemPageCount(), 0);

            // A notification still queued when the list goes keeps its
            // memory until the queue releases it.
            listeners->queue (&Recorder::changed, 7);
            listeners.reset();

            worker.stop();
            gui.close();
            audio.close();
        }

        expectNothingOfTheLibraryLeft();
    }
}

// Queues come and go on several threads at once, so the shared instances
// are created and destroyed concurrently.
TEST (LibraryLifetime, SingletonsSurviveConcurrentCreationAndRelease)
{
    std::vector<std::thread> threads;
    std::atomic<int> lost { 0 };

    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back ([&lost]
        {
            for (int i = 0; i < 100; ++i)
            {
                ManualCallQueue queue ("Churn");
                Listeners<Recorder> listeners;
                Recorder recorder;
                listeners.add (&recorder, queue);
                listeners.queue (&Recorder::changed, i);
                queue.synchronize();

                if (recorder.values != std::vector<int> { i })
                    lost.fetch_add (1);

                listeners.remove (&recorder);
                queue.close();
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (lost.load(), 0);
    expectNothingOfTheLibraryLeft();
}

class ExitProbe final : public PerformedAtExit
{
    void performAtExit() override
    {
        std::fprintf (stderr, "performed at exit, timer threads: %d\n", OncePerSecond::getTimerThreadCount());
    }
};

// Objects still alive at exit get their exit call, newest first: the probe,
// registered before the timer, reports after the timer thread was stopped.
TEST (PerformedAtExitDeathTest, StopsTheTimerThreadOfObjectsLeftAtExit)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            new ExitProbe();
            new ManualCallQueue ("Left behind");
            std::exit (0);
        },
        ::testing::ExitedWithCode (0), "performed at exit, timer threads: 0");
}

} // namespace
