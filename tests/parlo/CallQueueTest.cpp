/*
 * Exercises a queue of deferred calls, mostly through ManualCallQueue, which the tests drain by
 * hand. call() stores a function with its arguments, and a successful synchronize() runs what is
 * pending and associates the thread with the queue. From then on a call() from that thread runs
 * before it returns, unless it is made inside a running call. The tests also cover signalling,
 * argument copies, oversized calls, closing and several producers. They end with close(), which
 * runs whatever is still pending.
 */
#include "parlo/CallQueue.h"
#include "parlo/Error.h"
#include "parlo/ManualCallQueue.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{

using parlo::ManualCallQueue;

// Counts the protected notifications of the queue.
class CountingQueue final : public parlo::CallQueue
{
public:
    CountingQueue() : CallQueue ("Counting") {}

    std::atomic<int> signals { 0 };
    std::atomic<int> resets { 0 };

private:
    // The base class reaches these overrides through virtual dispatch, so they can stay private
    // here.
    void signal() override { signals.fetch_add (1); }
    void reset() override  { resets.fetch_add (1); }
};

TEST (CallQueue, DefersCallsUntilSomeThreadSynchronizes)
{
    ManualCallQueue queue ("Audio");
    int runs = 0;

    // Not even the creating thread is associated before it synchronizes.
    queue.call ([&] { ++runs; });
    EXPECT_EQ (runs, 0);
    EXPECT_FALSE (queue.isAssociatedWithCurrentThread());

    // The result tells whether this pass ran anything: true here for the one pending call, false
    // further down, where the second call has already run by itself.
    EXPECT_TRUE (queue.synchronize());
    EXPECT_EQ (runs, 1);
    EXPECT_TRUE (queue.isAssociatedWithCurrentThread());

    // Associated now: the call has run when call() returns.
    queue.call ([&] { ++runs; });
    EXPECT_EQ (runs, 2);

    EXPECT_FALSE (queue.synchronize());
    // runs is declared after queue and so is destroyed before it. Closing here leaves no pending
    // call that could still refer to it.
    queue.close();
}

TEST (CallQueue, CallFromARunningCallRunsAfterItInTheSamePass)
{
    ManualCallQueue queue ("Audio");
    // Associates this thread first, so that the outer call below runs inside call() and the log is
    // complete when it returns.
    queue.synchronize();

    std::vector<std::string> log;
    // Starts as true, so the false expected below can only come from the nested synchronize().
    bool nestedSynchronize = true;

    queue.call ([&]
    {
        log.push_back ("outer begins");
        // The outer call is still running, so this one is queued behind it. The nested
        // synchronize() does not run it either; the pass already under way picks it up once the
        // outer call has returned.
        queue.call ([&] { log.push_back ("inner"); });
        nestedSynchronize = queue.synchronize();
        log.push_back ("outer ends");
    });

    EXPECT_EQ (log, (std::vector<std::string> { "outer begins", "outer ends", "inner" }));
    EXPECT_FALSE (nestedSynchronize);
    queue.close();
}

TEST (CallQueue, SynchronizeFailsWhileAnotherThreadRunsTheQueue)
{
    ManualCallQueue queue ("Shared");
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();

    // This thread is not associated, so the call waits for the consumer. It then reports that it
    // has begun and blocks, which holds the consumer's pass open while the checks below run.
    queue.call ([&] { entered.set_value(); released.wait(); });

    std::thread consumer ([&] { queue.synchronize(); });
    entered.get_future().wait();

    EXPECT_TRUE (queue.isBeingSynchronized());
    // Has to return at once: the release comes only after this line, so waiting for the consumer
    // here would deadlock.
    EXPECT_FALSE (queue.synchronize());

    release.set_value();
    consumer.join();
    EXPECT_FALSE (queue.isAssociatedWithCurrentThread());
    queue.close();
}

TEST (CallQueue, SignalsOncePerTransitionFromEmpty)
{
    CountingQueue queue;

    for (int i = 0; i < 3; ++i)
        queue.call ([] {});

    // Only the first of the three calls finds the queue empty, so there is one signal; the pass
    // that drains all three resets once.
    EXPECT_EQ (queue.signals.load(), 1);
    EXPECT_TRUE (queue.synchronize());
    EXPECT_EQ (queue.resets.load(), 1);

    // Associated now, but the call still makes the queue non-empty first.
    queue.call ([] {});
    EXPECT_EQ (queue.signals.load(), 2);
    EXPECT_EQ (queue.resets.load(), 2);
    queue.close();
}

struct Recorder
{
    juce::String text;
    juce::ValueTree tree;
    int number = 0;

    void take (const juce::String& s, juce::ValueTree t, int n)
    {
        text = s;
        tree = t;
        number = n;
    }
};

struct Summary
{
    int integer = 0;
    float real = 0;
    bool flag = false;
    int* pointer = nullptr;
};

// Global because record() is a free function and has no object to write its arguments to.
Summary summary;

void record (int integer, float real, bool flag, int* pointer)
{
    summary = { integer, real, flag, pointer };
}

struct Doubler
{
    int* target;
    void operator() (int value) const { *target = 2 * value; }
};

TEST (CallQueue, BindsFunctionsWithCopiesOfTheirArguments)
{
    ManualCallQueue queue ("Binding");
    Recorder recorder;

    int integer = 7;
    float real = 0.25f;
    bool flag = true;
    int target = 0;
    juce::String text ("before");
    juce::ValueTree tree ("first");

    // Only the address of target is copied, not the integer behind it, so the last check on
    // summary compares pointers.
    queue.call (record, integer, real, flag, &target);
    queue.call (&Recorder::take, &recorder, text, tree, integer);
    queue.call (Doubler { &target }, integer);
    // Appends to the text that take() stores, so "before!" also proves that the calls ran in the
    // order they were queued.
    queue.call ([&recorder] (juce::String suffix) { recorder.text += suffix; }, juce::String ("!"));

    // The queue holds copies: later changes to the originals do not reach it.
    integer = 0;
    real = 0;
    flag = false;
    text = "after";
    // Assignment makes this variable refer to another tree; the queued copy keeps referring to
    // "first". A ValueTree shares its data between copies, so a property changed through the
    // original would have been visible in the queue.
    tree = juce::ValueTree ("second");

    queue.synchronize();

    EXPECT_EQ (summary.integer, 7);
    EXPECT_EQ (summary.real, 0.25f);
    EXPECT_TRUE (summary.flag);
    EXPECT_EQ (summary.pointer, &target);
    EXPECT_EQ (recorder.text, "before!");
    EXPECT_EQ (recorder.tree.getType().toString(), "first");
    EXPECT_EQ (recorder.number, 7);
    EXPECT_EQ (target, 14);
    queue.close();
}

TEST (CallQueue, OversizedCallFailsAndLeavesTheQueueUsable)
{
    ManualCallQueue queue ("Oversized");
    std::array<char, 8200> payload {};
    int runs = 0;

    try
    {
        // The payload is captured by value, which makes the call itself larger than 8200 bytes.
        // Had it run, it would have added 1, and the final count would be 2 instead of 1.
        queue.call ([payload, &runs] { runs += payload[0] + 1; });
        ADD_FAILURE() << "an 8200-byte call was queued";
    }
    catch (const parlo::Error& error)
    {
        EXPECT_STREQ (error.getReason().c_str(), "the memory request was too large");
    }

    queue.call ([&runs] { ++runs; });
    EXPECT_TRUE (queue.synchronize());
    EXPECT_EQ (runs, 1);
    queue.close();
}

TEST (CallQueue, CloseRunsPendingCallsAndMarksTheQueueClosed)
{
    ManualCallQueue queue ("Closing");
    int runs = 0;

    queue.call ([&] { ++runs; });
    queue.call ([&] { ++runs; });
    EXPECT_FALSE (queue.isClosed());

    // No thread has synchronized, so both calls run inside close() itself.
    queue.close();
    EXPECT_TRUE (queue.isClosed());
    EXPECT_EQ (runs, 2);
}

// Several producers append thousands of calls while one thread synchronizes:
// every call runs exactly once, and each producer's calls in its order.
TEST (CallQueue, ManyProducersOneConsumer)
{
    constexpr int producers = 4;
    constexpr int callsPerProducer = 20000;

    ManualCallQueue queue ("Stress");
    // Sized before the threads start and filled only by calls that this thread runs, so the inner
    // vectors need no lock.
    std::vector<std::vector<int>> received (producers);
    std::atomic<int> total { 0 };

    std::vector<std::thread> threads;

    for (int p = 0; p < producers; ++p)
    {
        // p is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back ([&, p]
        {
            for (int i = 0; i < callsPerProducer; ++i)
                queue.call ([&received, &total] (int producer, int sequence)
                            {
                                received[static_cast<std::size_t> (producer)].push_back (sequence);
                                total.fetch_add (1, std::memory_order_relaxed);
                            },
                            p, i);
        });
    }

    // Drains until all 4 * 20000 = 80000 calls have run, and yields when a pass found nothing to
    // do.
    while (total.load() < producers * callsPerProducer)
        if (! queue.synchronize())
            std::this_thread::yield();

    for (auto& thread : threads)
        thread.join();

    EXPECT_FALSE (queue.synchronize());

    for (int p = 0; p < producers; ++p)
    {
        const auto& sequence = received[static_cast<std::size_t> (p)];
        // Checked first, and fatally, so that the loop below cannot index past the end. Entry i
        // being equal to i then rules out lost, repeated and swapped calls.
        ASSERT_EQ (sequence.size(), static_cast<std::size_t> (callsPerProducer)) << "producer " << p;

        for (int i = 0; i < callsPerProducer; ++i)
            ASSERT_EQ (sequence[static_cast<std::size_t> (i)], i) << "producer " << p;
    }

    queue.close();
}

} // namespace
