/*
 * Requests to begin and end parameter gestures, some closed by the caller and some by a countdown
 * of half a second in samples, are checked to reach the host as one begin and one end per open
 * stretch. The Automation rig joins a call queue that the test drives by hand, a processor that
 * records the host messages, and the manager under test. Each block synchronizes the queue before
 * the manager counts its samples down. Requests from the test thread show in the record at once,
 * those from another thread after the next block.
 */
#include "plugin/AutomationManager.h"
#include "parlo/ManualCallQueue.h"
#include "tests/plugin/RecordingProcessor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

using Quenwick::AutomationManager;
using Quenwick::test::HostMessage;
using Quenwick::test::RecordingProcessor;

constexpr bool knob = false;          // a gesture the caller ends
constexpr bool controller = true;     // a gesture that ends by itself

// The test thread plays the audio thread: it synchronizes the "Audio" queue
// at the start of every block, as the processor does.
struct Automation
{
    explicit Automation (double sampleRate = 44100.0) : processor (sampleRate)
    {
        // Synchronizing here, before any request, lets the test thread count as the audio thread.
        // Tests that begin a gesture and look for its message without a block in between depend on
        // it.
        audio.synchronize();
    }

    ~Automation()
    {
        audio.close();
    }

    void block (int numSamples)
    {
        audio.synchronize();
        manager.processBlock (processor, numSamples);
    }

    // The queue is declared before the manager, which is built from a reference to it, and so it
    // is also destroyed after the manager.
    parlo::ManualCallQueue audio { "Audio" };
    RecordingProcessor processor;
    AutomationManager manager { audio };
};

struct AutomationTest : ::testing::Test, Automation {};

TEST_F (AutomationTest, KnobAndControllerOnOneParameterGiveOneBeginAndOneEnd)
{
    // Knob grabbed first, controller moves, knob released while the
    // controller's half second still runs: end-edit when that has passed.
    manager.beginGesture (processor, 121, knob);
    // The second controller message restarts the countdown at 22050 samples. The four blocks of
    // the loop use up 17640 and leave 4410, so the block after them closes the gesture.
    block (4410);
    manager.beginGesture (processor, 121, controller);
    block (4410);
    manager.beginGesture (processor, 121, controller);
    manager.endGesture (processor, 121);

    for (int i = 0; i < 4; ++i)
        block (4410);

    EXPECT_EQ (processor.messages, (std::vector<HostMessage> { { HostMessage::begin, 121 } }));
    block (4410);
    EXPECT_EQ (processor.messages, (std::vector<HostMessage> { { HostMessage::begin, 121 }, { HostMessage::end, 121 } }));

    // Controller first; its time runs out while the knob is held: end-edit
    // when the knob is released.
    processor.clear();
    manager.beginGesture (processor, 4, controller);
    manager.beginGesture (processor, 4, knob);
    // One second is twice the controller's time, yet the end-edit is held back because the knob
    // still holds the parameter. Releasing the knob then sends it at once, without another block.
    block (44100);
    EXPECT_EQ (processor.messages, (std::vector<HostMessage> { { HostMessage::begin, 4 } }));
    manager.endGesture (processor, 4);
    EXPECT_EQ (processor.messages, (std::vector<HostMessage> { { HostMessage::begin, 4 }, { HostMessage::end, 4 } }));
}

TEST_F (AutomationTest, AControllerEveryHundredMillisecondsKeepsOneGestureOpen)
{
    // The loop spans two seconds, four times the countdown. Each message comes after its block, so
    // the last one leaves a full 22050 samples to run.
    for (int i = 0; i < 20; ++i)
    {
        block (4410);
        manager.beginGesture (processor, 9, controller);
    }

    // 22050 samples after the last message: four blocks leave 4410, which
    // the fifth block does not exceed.
    for (int i = 0; i < 4; ++i)
        block (4410);

    EXPECT_EQ (processor.messages, (std::vector<HostMessage> { { HostMessage::begin, 9 } }));
    block (4410);
    EXPECT_EQ (processor.messages, (std::vector<HostMessage> { { HostMessage::begin, 9 }, { HostMessage::end, 9 } }));
}

TEST (AutomaticGesture, EndsInTheBlockWhoseSizeReachesTheRemainingHalfSecond)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
        // This is half a second in samples divided by the block size, rounded up: 22050 / 512
        // gives 43.07, so the end comes in block 44.
        int blocksUntilEnd;
    };

    // In the last case a countdown of 22051 would leave one sample after the first block and take
    // two blocks, so the expected 1 pins down the truncation.
    const Case cases[] {
        { 44100.0, 4410, 5 },    // 22050 = 5 * 4410
        { 44100.0, 512, 44 },    // 43 blocks leave 34
        { 44100.0, 22050, 1 },
        { 44100.0, 22049, 2 },   // one sample left after the first block
        { 48000.0, 1000, 24 },   // 24000 samples
        { 44101.9, 22050, 1 },   // trunc (44101.9) * 500 / 1000 = 22050, not 22051
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, blocks of " << c.blockSize);
        Automation rig (c.sampleRate);
        rig.manager.beginGesture (rig.processor, 0, controller);

        int blocks = 0;

        // The limit turns a gesture that fails to end into a failed expectation instead of an
        // endless loop.
        while (rig.processor.count (HostMessage::end, 0) == 0 && blocks < 100000)
        {
            rig.block (c.blockSize);
            ++blocks;
        }

        EXPECT_EQ (blocks, c.blocksUntilEnd);
        EXPECT_EQ (rig.processor.count (HostMessage::begin, 0), 1);
    }
}

TEST_F (AutomationTest, EndAllGesturesClosesEveryOpenGestureOnce)
{
    manager.beginGesture (processor, 0, knob);
    manager.beginGesture (processor, 121, knob);
    manager.beginGesture (processor, 121, knob);
    manager.beginGesture (processor, 5, controller);
    processor.clear();

    // The gestures were opened in the order 0, 121, 5, but the ends are expected by rising index.
    // Parameter 121 was begun twice and still gets a single end.
    manager.endAllGestures (processor);
    EXPECT_EQ (processor.messages, (std::vector<HostMessage> { { HostMessage::end, 0 },
                                                               { HostMessage::end, 5 },
                                                               { HostMessage::end, 121 } }));

    // The countdown went with the gesture, and nesting starts afresh.
    block (44100);
    // If the earlier nesting count of two had survived, this begin would send no message.
    manager.beginGesture (processor, 121, knob);
    manager.endGesture (processor, 121);
    EXPECT_EQ (processor.messages, (std::vector<HostMessage> { { HostMessage::end, 0 },
                                                               { HostMessage::end, 5 },
                                                               { HostMessage::end, 121 },
                                                               { HostMessage::begin, 121 },
                                                               { HostMessage::end, 121 } }));
}

TEST_F (AutomationTest, RequestsFromAnotherThreadTakeEffectAtTheNextBlock)
{
    std::thread editor ([this]
    {
        manager.beginGesture (processor, 7, knob);
        manager.beginGesture (processor, 8, controller);
    });
    editor.join();
    EXPECT_TRUE (processor.messages.empty());

    block (512);
    EXPECT_EQ (processor.messages, (std::vector<HostMessage> { { HostMessage::begin, 7 }, { HostMessage::begin, 8 } }));

    std::thread release ([this] { manager.endGesture (processor, 7); });
    release.join();
    EXPECT_EQ (processor.count (HostMessage::end, 7), 0);

    block (512);
    EXPECT_EQ (processor.count (HostMessage::end, 7), 1);

    // Messages are delivered on the thread that runs the blocks, even when an editor thread made
    // the request.
    for (const auto& thread : processor.threads)
        EXPECT_EQ (thread, std::this_thread::get_id());
}

TEST_F (AutomationTest, UnmatchedEndsAndIndicesOutsideTheTableAreIgnored)
{
    manager.endGesture (processor, 3);
    manager.beginGesture (processor, 122, knob);
    manager.beginGesture (processor, -1, controller);
    manager.endGesture (processor, 122);
    EXPECT_TRUE (processor.messages.empty());

    // The unmatched end above must not leave a count below zero behind, or this pair would no
    // longer give one begin and one end.
    manager.beginGesture (processor, 3, knob);
    manager.endGesture (processor, 3);
    EXPECT_EQ (processor.messages, (std::vector<HostMessage> { { HostMessage::begin, 3 }, { HostMessage::end, 3 } }));
}

} // namespace
