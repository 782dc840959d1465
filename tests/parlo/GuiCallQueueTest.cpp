/*
 * Checks a queue that delivers calls on the JUCE message thread. Calls made on that thread run at
 * once, while calls from other threads arrive only as the test pumps messages, so each wait goes
 * through pumpMessagesUntil. Thread counts by name show whether the queue's wake-up thread has
 * ended.
 */
#include "parlo/GuiCallQueue.h"
#include "tests/parlo/MessagePump.h"
#include "tests/parlo/ThreadCensus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

TEST (GuiCallQueue, TheConstructingThreadIsAssociated)
{
    parlo::GuiCallQueue queue;
    EXPECT_TRUE (queue.isAssociatedWithCurrentThread());
    EXPECT_EQ (queue.getName(), "GuiCallQueue");

    int runs = 0;
    queue.call ([&] { ++runs; });
    EXPECT_EQ (runs, 1);
    queue.close();
}

TEST (GuiCallQueue, CallsFromOtherThreadsRunOnTheMessageThread)
{
    constexpr int callsPerProducer = 500;
    parlo::GuiCallQueue queue;

    // Needs no lock, because the calls that append to it and the condition that reads it all run
    // on the message thread.
    std::vector<int> sequence;
    std::atomic<int> offMessageThread { 0 };

    std::vector<std::thread> producers;

    for (int p = 0; p < 2; ++p)
    {
        producers.emplace_back ([&, p]
        {
            for (int i = 0; i < callsPerProducer; ++i)
            {
                queue.call ([&] (int producer, int value)
                {
                    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                        offMessageThread.fetch_add (1);

                    if (producer == 0)
                        sequence.push_back (value);
                    else
                        sequence.push_back (-1);
                }, p, i);
            }
        });
    }

    for (auto& producer : producers)
        producer.join();

    ASSERT_TRUE (parlo::test::pumpMessagesUntil ([&] { return sequence.size() == 2 * callsPerProducer; }));
    EXPECT_EQ (offMessageThread.load(), 0);

    int expected = 0;

    // The other producer's entries are -1 and are skipped. The rest must read 0, 1, 2 and so on,
    // however the two producers interleaved.
    for (const int value : sequence)
        if (value >= 0)
            EXPECT_EQ (value, expected++);

    EXPECT_EQ (expected, callsPerProducer);
    queue.close();
}

TEST (GuiCallQueue, CloseEndsTheWakeUpThread)
{
    {
        parlo::GuiCallQueue queue;

        // A call from another thread goes through the wake-up thread, which
        // has named itself by the time the call arrives.
        bool ran = false;
        // Joining first means the call has been issued before pumping starts.
        std::thread ([&] { queue.call ([&] { ran = true; }); }).join();
        ASSERT_TRUE (parlo::test::pumpMessagesUntil ([&] { return ran; }));
        EXPECT_THREADS_NAMED ("GuiCallQueue", 1);

        queue.close();
        EXPECT_THREADS_NAMED ("GuiCallQueue", 0);
    }

    {
        // The destructor alone has to end the wake-up thread here.
        parlo::GuiCallQueue destroyedWithoutClose;
    }

    EXPECT_THREADS_NAMED ("GuiCallQueue", 0);
}

} // namespace
