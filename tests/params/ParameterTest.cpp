/*
 * Checks how a Parameter passes writes and notifications between threads by means of call queues.
 * A write made off the audio queue's thread waits for the next synchronize, while one made on that
 * thread applies at once. Each listener is called through the queue it was added with and first
 * receives the current value. The first synchronize gives a manual queue its thread, so its place
 * in a test decides which of the two paths a write takes.
 */
#include "params/Parameter.h"
#include "parlo/GuiCallQueue.h"
#include "parlo/ManualCallQueue.h"
#include "tests/parlo/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

using Quenwick::Parameter;

struct Change
{
    int index;
    float value;
    // Recorded during the callback, so that a test can prove which thread delivered the change.
    bool onMessageThread;

    bool operator== (const Change& other) const
    {
        return index == other.index && value == other.value && onMessageThread == other.onMessageThread;
    }
};

struct RecordingListener final : Quenwick::ParameterListener
{
    std::vector<Change> changes;

    void parameterChanged (int index, float value) override
    {
        changes.push_back ({ index, value, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }
};

struct ParameterOnAudioQueue : ::testing::Test
{
    // Must be declared before the parameter, which is constructed with it and therefore has to be
    // destroyed first.
    parlo::ManualCallQueue audio { "Audio" };
    Parameter parameter { 3, "kOscWave", audio, 0.1f };

    ~ParameterOnAudioQueue() override
    {
        audio.close();
    }
};

TEST_F (ParameterOnAudioQueue, WriteFromAnotherThreadWaitsForTheAudioQueue)
{
    EXPECT_EQ (parameter.getIndex(), 3);
    EXPECT_EQ (parameter.getName(), "kOscWave");

    // No audio block has run: the queue has no thread yet.
    parameter.setValue (0.3f);
    EXPECT_EQ (parameter.getValue(), 0.1f);

    // This pass both makes the test thread the queue's thread and applies the waiting write.
    audio.synchronize();
    EXPECT_EQ (parameter.getValue(), 0.3f);
}

TEST_F (ParameterOnAudioQueue, WriteOnTheAudioThreadIsImmediateAndNotifiesLater)
{
    audio.synchronize();
    RecordingListener listener;
    parameter.addListener (&listener, audio);
    // Drops the current value that addListener delivered, so that only the coming write is
    // counted.
    listener.changes.clear();

    parameter.setValue (0.7f);
    EXPECT_EQ (parameter.getValue(), 0.7f);
    // The new value is readable at once, but the listener hears of it only in the next pass, not
    // from inside setValue.
    EXPECT_TRUE (listener.changes.empty());

    audio.synchronize();
    ASSERT_EQ (listener.changes.size(), 1u);
    EXPECT_EQ (listener.changes[0].value, 0.7f);
    parameter.removeListener (&listener);
}

TEST_F (ParameterOnAudioQueue, ListenerOnTheAudioQueueGetsTheValueAndLaterWritesInOnePass)
{
    RecordingListener listener;
    parameter.addListener (&listener, audio);
    // The listener's queue is the parameter's own, so the current value arrives during
    // addListener, even before the first synchronize.
    ASSERT_EQ (listener.changes.size(), 1u);
    EXPECT_EQ (listener.changes[0].value, 0.1f);

    parameter.setValue (0.2f);
    parameter.setValue (0.4f);
    // A single pass applies both queued writes and delivers both notifications, which together
    // with the initial value makes three.
    audio.synchronize();

    ASSERT_EQ (listener.changes.size(), 3u);
    EXPECT_EQ (listener.changes[1].value, 0.2f);
    EXPECT_EQ (listener.changes[2].value, 0.4f);

    parameter.removeListener (&listener);
    parameter.setValue (0.5f);
    audio.synchronize();
    EXPECT_EQ (listener.changes.size(), 3u);
}

TEST_F (ParameterOnAudioQueue, ListenerOnTheGuiQueueHearsOnTheMessageThread)
{
    parlo::GuiCallQueue gui;
    RecordingListener listener;

    // The current value arrives although it did not change, and only
    // through the message loop.
    parameter.addListener (&listener, gui);
    EXPECT_TRUE (listener.changes.empty());
    ASSERT_TRUE (parlo::test::pumpMessagesUntil ([&] { return listener.changes.size() == 1; }));
    EXPECT_EQ (listener.changes[0], (Change { 3, 0.1f, true }));

    // The synchronize binds the audio queue to this new thread, so both writes apply directly and
    // their notifications cross to the message thread.
    std::thread audioThread ([&]
    {
        audio.synchronize();
        parameter.setValue (0.6f);
        parameter.setValue (0.8f);
    });
    audioThread.join();

    // Both values must arrive in order; the later write does not replace the earlier one.
    ASSERT_TRUE (parlo::test::pumpMessagesUntil ([&] { return listener.changes.size() == 3; }));
    EXPECT_EQ (listener.changes[1], (Change { 3, 0.6f, true }));
    EXPECT_EQ (listener.changes[2], (Change { 3, 0.8f, true }));

    parameter.removeListener (&listener);
    gui.close();
}

TEST (Parameter, DestroyingAParameterDropsItsPendingNotifications)
{
    parlo::ManualCallQueue audio ("Audio");
    parlo::ManualCallQueue listenerQueue ("Listener");
    RecordingListener listener;

    {
        Parameter parameter (0, "kMasterLevel", audio, 0.5f);
        parameter.addListener (&listener, listenerQueue);
        parameter.setValue (0.9f);
        // Applies the write, yet the listener's queue has not run, so nothing has been delivered
        // when the parameter is destroyed at the end of this scope.
        audio.synchronize();
    }

    listenerQueue.synchronize();
    EXPECT_TRUE (listener.changes.empty());
    audio.close();
    listenerQueue.close();
}

// The audio thread applies queued writes block by block while other threads
// write and read; a listener on its own thread sees the writes in order.
TEST (Parameter, ConcurrentWritersReadersAndListener)
{
    constexpr int writes = 5000;

    parlo::ManualCallQueue audio ("Audio");
    parlo::ManualCallQueue listenerQueue ("Listener");
    Parameter parameter (7, "kFilterCutoff", audio, 0.0f);

    RecordingListener listener;
    // Added before the other threads start, so that entry 0 is the initial value and write i
    // becomes entry i.
    parameter.addListener (&listener, listenerQueue);

    std::atomic<bool> running { true };
    std::atomic<int> outOfRange { 0 };

    std::thread audioThread ([&]
    {
        while (running.load())
            audio.synchronize();
    });

    std::thread reader ([&]
    {
        while (running.load())
        {
            // Reads while the audio thread is writing. All written values lie between 0 and 1, so
            // anything else would be a corrupted read.
            const auto value = parameter.getValue();

            if (value < 0.0f || value > 1.0f)
                outOfRange.fetch_add (1);
        }
    });

    std::thread writer ([&]
    {
        for (int i = 1; i <= writes; ++i)
            parameter.setValue (static_cast<float> (i) / writes);
    });

    writer.join();

    // Waits for 5001 entries, the initial value and 5000 writes. This thread alone runs the
    // listener's queue, so it can read the vector without a lock.
    while (listener.changes.size() < writes + 1u)
        if (! listenerQueue.synchronize())
            std::this_thread::yield();

    // The audio thread may stop only now, because the writes reach the parameter through its
    // passes.
    running.store (false);
    audioThread.join();
    reader.join();

    EXPECT_EQ (outOfRange.load(), 0);
    EXPECT_EQ (parameter.getValue(), 1.0f);

    // Repeats the writer's calculation, so the floats can be compared exactly. The assertion stops
    // at the first mismatch instead of reporting thousands.
    for (int i = 1; i <= writes; ++i)
        ASSERT_EQ (listener.changes[static_cast<std::size_t> (i)].value, static_cast<float> (i) / writes);

    parameter.removeListener (&listener);
    audio.close();
    listenerQueue.close();
}

} // namespace
