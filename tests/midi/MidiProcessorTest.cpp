/*
 * Feeds hand-built MIDI blocks to a MidiProcessor and checks which parameter moves reach the
 * recording processor and which mappings a learn leaves in the table. The mapping table, the
 * automation manager and the MIDI processor share one "Audio" queue, which the test thread
 * synchronizes at the start of each block. A mapped message travels through the table's entries
 * and comes out as begin and set messages, with the end following by itself later. While a learn
 * is pending, messages are counted instead, until six of one controller arrive or 5000 ms of
 * blocks are used up.
 */
#include "midi/MidiProcessor.h"
#include "parlo/ManualCallQueue.h"
#include "plugin/AutomationManager.h"
#include "tests/midi/MidiTestSupport.h"
#include "tests/plugin/RecordingProcessor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <thread>
#include <vector>

namespace
{

using juce::MidiMessage;
using Quenwick::MidiMapping;
using Quenwick::MidiProcessor;
using Quenwick::test::HostMessage;
using Quenwick::test::MidiNotification;
using Quenwick::test::RecordingMidiListener;
using Quenwick::test::RecordingProcessor;

using Entries = Quenwick::test::MappingEntries;
using Quenwick::test::entriesOf;

constexpr int learned = 42;          // the parameter every learn here is for
constexpr int tenthOfASecond = 4410; // block size at 44.1 kHz

juce::MidiBuffer block (std::initializer_list<MidiMessage> messages)
{
    juce::MidiBuffer buffer;
    int position = 0;

    // Each message gets the next sample position, so the buffer keeps the order of the list.
    for (const auto& message : messages)
        buffer.addEvent (message, position++);

    return buffer;
}

// Fills positions 0 to times - 1, so a caller can append further events from position times
// onwards without disturbing the order.
juce::MidiBuffer repeated (const MidiMessage& message, int times)
{
    juce::MidiBuffer buffer;

    for (int i = 0; i < times; ++i)
        buffer.addEvent (message, i);

    return buffer;
}

MidiMessage cc (int controller, int value = 64, int channel = 1)
{
    return MidiMessage::controllerEvent (channel, controller, value);
}

// The test thread plays the audio thread: every block synchronizes the
// "Audio" queue, counts down gestures, then lets the MIDI processor run.
struct Rig
{
    Rig()
    {
        // The first synchronize makes the test thread the queue's thread. Without it,
        // startLearning would only be queued and isLearning would stay false until the next block.
        audio.synchronize();
    }

    ~Rig()
    {
        // The body of the destructor runs before the members are destroyed, so the queue is closed
        // while its users still exist.
        audio.close();
    }

    void run (const juce::MidiBuffer& buffer, int numSamples = tenthOfASecond)
    {
        // Synchronizing first lets a learn queued by another thread take effect before this
        // block's messages. The gesture countdown precedes the MIDI step, so a gesture begun in
        // this block loses no time until the next one.
        audio.synchronize();
        automation.processBlock (processor, numSamples);
        midi.process (buffer, processor, table, automation, numSamples);
    }

    void runEmptyBlocks (int count, int numSamples = tenthOfASecond)
    {
        for (int i = 0; i < count; ++i)
            run ({}, numSamples);
    }

    // Declared first because the table, the automation manager and the MIDI processor are
    // constructed with it. Reverse destruction order then keeps it alive until they are gone.
    parlo::ManualCallQueue audio { "Audio" };
    RecordingProcessor processor;
    Quenwick::MidiControl table { audio };
    Quenwick::AutomationManager automation { audio };
    MidiProcessor midi { audio };
};

struct MidiProcessorTest : ::testing::Test, Rig {};

// The expected value is minimum + (maximum - minimum) * position. For CC 64 in the range 0.5 to
// 0.0 this is 0.5 - 0.5 * 64 / 127, about 0.248. Sources without a controller number of their own
// follow the 128 controllers: pitch bend is 128, aftertouch 129, channel pressure 130.
TEST (MidiDispatch, PositionsFollowTheSourceTable)
{
    struct Case
    {
        const char* name;
        MidiMessage message;
        int controller;
        float minimum, maximum;
        float expected;
    };

    const Case cases[] {
        { "mod wheel 64, whole range",      cc (1, 64),                                   1,   0.0f, 1.0f, 64.0f / 127.0f },
        { "mod wheel 64, lower half",       cc (1, 64),                                   1,   0.5f, 0.0f, 0.5f - 0.5f * 64.0f / 127.0f },
        { "CC 7 on channel 16",             cc (7, 127, 16),                              7,   0.2f, 0.8f, 0.8f },
        { "CC 0 at zero, inverted",         cc (0, 0, 9),                                 0,   1.0f, 0.0f, 1.0f },
        { "pitch bend centre",              MidiMessage::pitchWheel (3, 8192),            128, 0.0f, 1.0f, 8192.0f / 16383.0f },
        { "pitch bend top, upper half",     MidiMessage::pitchWheel (1, 16383),           128, 0.5f, 1.0f, 1.0f },
        { "pitch bend, low byte counts",    MidiMessage::pitchWheel (1, 1),               128, 0.0f, 1.0f, 1.0f / 16383.0f },
        { "aftertouch on channel 10",       MidiMessage::aftertouchChange (10, 60, 100),  129, 0.0f, 1.0f, 100.0f / 127.0f },
        { "channel pressure, inverted",     MidiMessage::channelPressureChange (16, 32),  130, 1.0f, 0.0f, 1.0f - 32.0f / 127.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new rig for each case leaves no gesture open from the previous one, so every case must
        // start with its own begin message.
        Rig rig;
        rig.table.setMapping (c.controller, 17, c.minimum, c.maximum);
        rig.run (block ({ c.message }));

        // An assertion rather than an expectation, because the lines below index both elements.
        ASSERT_EQ (rig.processor.messages.size(), 2u);
        EXPECT_EQ (rig.processor.messages[0], (HostMessage { HostMessage::begin, 17 }));
        EXPECT_EQ (rig.processor.messages[1].kind, HostMessage::set);
        EXPECT_EQ (rig.processor.messages[1].index, 17);
        EXPECT_FLOAT_EQ (rig.processor.messages[1].value, c.expected);
    }
}

TEST_F (MidiProcessorTest, EveryEntryMovesInListOrderInsideAutomaticGestures)
{
    table.setMapping (74, 3, 0.0f, 1.0f);
    table.setMapping (74, 200, 0.0f, 1.0f);   // outside the parameter table
    table.setMapping (74, 121, 1.0f, 0.0f);
    table.setMapping (74, -1, 0.0f, 1.0f);
    table.setMapping (75, 5, 0.0f, 1.0f);

    // Both CC 74 messages run through the whole entry list. Entries 200 and -1 yield nothing, CC
    // 75 is never sent, and the notes and the program change have no mapping to follow.
    run (block ({ MidiMessage::noteOn (1, 60, 0.5f), cc (74, 127), MidiMessage::programChange (1, 3),
                  cc (74, 0), MidiMessage::noteOff (1, 60), MidiMessage::allNotesOff (1) }));

    // The second CC 74 message finds both gestures still open, so it adds two sets and no further
    // begin. Parameter 121 has an inverted range: 127 gives 0.0 and 0 gives 1.0.
    EXPECT_EQ (processor.messages, (std::vector<HostMessage> {
                                       { HostMessage::begin, 3 }, { HostMessage::set, 3, 1.0f },
                                       { HostMessage::begin, 121 }, { HostMessage::set, 121, 0.0f },
                                       { HostMessage::set, 3, 0.0f }, { HostMessage::set, 121, 1.0f } }));

    // Half a second later both gestures end by themselves.
    processor.clear();
    // Five blocks of 100 ms make up the 500 ms after which a gesture ends.
    runEmptyBlocks (5);
    EXPECT_EQ (processor.messages, (std::vector<HostMessage> { { HostMessage::end, 3 }, { HostMessage::end, 121 } }));
}

TEST_F (MidiProcessorTest, SixMessagesOfOneControllerWinAtOnce)
{
    midi.startLearning (learned, 0.5f, 0.0f);
    EXPECT_EQ (midi.getLearnParameter(), learned);

    // Five CC 7 messages on channel 2 take positions 0 to 4. The sixth comes on channel 16 at
    // position 6, so the win shows that counts are kept per controller, not per channel.
    juce::MidiBuffer buffer = repeated (cc (7, 10, 2), 5);
    buffer.addEvent (cc (10), 5);
    buffer.addEvent (cc (7, 99, 16), 6);      // the sixth, on another channel
    buffer.addEvent (cc (10), 7);
    run (buffer);

    EXPECT_FALSE (midi.isLearning());
    EXPECT_EQ (entriesOf (table.getMappings (7)), (Entries { { learned, 0.5f, 0.0f } }));
    EXPECT_TRUE (table.getMappings (10).isEmpty());
    EXPECT_TRUE (processor.messages.empty());  // no message moved a parameter while learning

    // The learned range runs from 0.5 down to 0.0, so the top value 127 lands on the maximum, 0.0.
    run (block ({ cc (7, 127) }));
    EXPECT_EQ (processor.messages.back(), (HostMessage { HostMessage::set, learned, 0.0f }));
}

TEST_F (MidiProcessorTest, AtExpiryTheLeaderWinsIfAMessageArrivesInTheLastBlock)
{
    midi.startLearning (learned, 0.0f, 1.0f);
    // CC 10 comes first and reaches three messages before CC 7 does, so arrival order cannot
    // explain the later win of CC 7.
    run (block ({ cc (10), cc (10), cc (10), cc (7), cc (7), cc (7) }));

    // 49 blocks of 100 ms leave 100 ms: still learning.
    runEmptyBlocks (48);
    EXPECT_TRUE (midi.isLearning());
    EXPECT_TRUE (table.getControllersForParameter (learned).empty());

    // The block that uses up the time: its one message (another controller)
    // ends the learn; of the two equal leaders the lower number wins.
    run (block ({ MidiMessage::noteOn (1, 64, 1.0f), cc (20) }));
    EXPECT_FALSE (midi.isLearning());
    EXPECT_EQ (table.getControllersForParameter (learned), (std::vector<int> { 7 }));
    EXPECT_TRUE (processor.messages.empty());
}

TEST_F (MidiProcessorTest, ExpiryWithoutAControllerMessageAssignsNothing)
{
    midi.startLearning (learned, 0.0f, 1.0f);
    // This block and the 48 empty ones use 4900 ms. The block of notes below uses the last 100 ms,
    // but only a controller message could end the learn there.
    run (block ({ cc (7), cc (7), cc (7), cc (10), cc (10), cc (10) }));
    runEmptyBlocks (48);

    // Notes, note-offs and program changes are no controller messages.
    run (block ({ MidiMessage::noteOn (1, 60, 1.0f), MidiMessage::noteOff (1, 60),
                  MidiMessage::programChange (1, 7) }));
    EXPECT_TRUE (midi.isLearning());

    // The next block finds the time used up: the learn ends before looking
    // at its messages, and they move nothing.
    table.setMapping (7, 3, 0.0f, 1.0f);
    // With three CC 7 messages already counted, these six would win if they were still counted.
    // Parameter 3 is mapped to CC 7 by now, yet it stays still for this whole block.
    run (repeated (cc (7), 6));
    EXPECT_FALSE (midi.isLearning());
    EXPECT_TRUE (table.getControllersForParameter (learned).empty());
    EXPECT_TRUE (processor.messages.empty());

    run (block ({ cc (7, 127) }));
    EXPECT_EQ (processor.messages.back(), (HostMessage { HostMessage::set, 3, 1.0f }));
}

TEST (MidiLearn, TheTimeRunsInWholeMillisecondsPerBlock)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
        int blocksUntilExpiry;   // the block that brings the time to zero or below
    };

    // 455 blocks of 11 ms make 5005 ms, while 454 make only 4994; with the exact 11.61 ms the
    // learn would expire after 431. An untruncated rate of 96000.9 would give 9 ms and 556 blocks
    // instead of 500.
    const Case cases[] {
        { 44100.0, 4410, 50 },   // 100 ms per block
        { 44100.0, 512, 455 },   // 11.6 ms count as 11
        { 48000.0, 64, 5000 },   // 1.33 ms count as 1
        { 96000.9, 960, 500 },   // the rate is truncated to 96000: 10 ms
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, blocks of " << c.blockSize);
        Rig rig;
        rig.processor.setRateAndBufferSizeDetails (c.sampleRate, c.blockSize);
        rig.midi.startLearning (learned, 0.0f, 1.0f);

        // The CC 5 block is the last but one before expiry and must leave the learn pending. The
        // CC 6 block is the one that uses up the time.
        rig.runEmptyBlocks (c.blocksUntilExpiry - 2, c.blockSize);
        rig.run (block ({ cc (5) }), c.blockSize);
        EXPECT_TRUE (rig.midi.isLearning());

        rig.run (block ({ cc (6) }), c.blockSize);
        EXPECT_FALSE (rig.midi.isLearning());
        EXPECT_EQ (rig.table.getControllersForParameter (learned), (std::vector<int> { 5 }));
    }
}

TEST_F (MidiProcessorTest, ANewLearnReplacesThePendingOneAndItsCounts)
{
    midi.startLearning (1, 0.0f, 1.0f);
    run (repeated (cc (7), 5));

    midi.startLearning (learned, 0.0f, 1.0f);
    // If the five earlier messages still counted, this one would be the sixth and end the learn.
    // Five more are needed below to reach six from zero.
    run (block ({ cc (7) }));
    EXPECT_EQ (midi.getLearnParameter(), learned);

    run (repeated (cc (7), 5));
    EXPECT_FALSE (midi.isLearning());
    EXPECT_EQ (entriesOf (table.getMappings (7)), (Entries { { learned, 0.0f, 1.0f } }));
}

TEST_F (MidiProcessorTest, LearnFromAnotherThreadStartsAtTheNextBlock)
{
    std::thread editor ([this] { midi.startLearning (learned, 0.0f, 1.0f); });
    // After the join the call has surely returned, so a false isLearning means it is waiting in
    // the queue, not that the thread has yet to run.
    editor.join();
    EXPECT_FALSE (midi.isLearning());

    table.setMapping (7, 3, 0.0f, 1.0f);
    // The learn starts in this block's synchronize, so all six messages count towards it and none
    // moves parameter 3, though that is already mapped. The learned entry is appended behind the
    // existing one.
    run (repeated (cc (7), 6));
    EXPECT_EQ (entriesOf (table.getMappings (7)), (Entries { { 3, 0.0f, 1.0f }, { learned, 0.0f, 1.0f } }));
    EXPECT_TRUE (processor.messages.empty());
}

TEST_F (MidiProcessorTest, ALearnOnAFullControllerHasNoEffectUntilAnEntryIsRemoved)
{
    RecordingMidiListener listener;
    table.addListener (&listener, audio);

    // Five entries fill a controller, so the learn that follows ends without a new mapping and is
    // reported as rejected.
    for (int parameter = 0; parameter < 5; ++parameter)
        table.setMapping (1, parameter, 0.0f, 1.0f);

    midi.startLearning (learned, 0.0f, 1.0f);
    run (repeated (cc (1), 6));
    EXPECT_FALSE (midi.isLearning());
    EXPECT_TRUE (table.getControllersForParameter (learned).empty());
    // The block synchronized before its messages ended the learn, so the rejection is still queued
    // and needs another pass to arrive.
    audio.synchronize();
    EXPECT_EQ (listener.notifications.back(), (MidiNotification { MidiNotification::rejected, 1, learned }));

    table.removeMapping (1, 2);
    midi.startLearning (learned, 0.0f, 1.0f);
    run (repeated (cc (1), 6));
    EXPECT_EQ (table.getControllersForParameter (learned), (std::vector<int> { 1 }));
    // Removing parameter 2 leaves 0, 1, 3 and 4 at indices 0 to 3, so the new entry lands at index
    // 4.
    EXPECT_EQ (table.getMappings (1)[4], (MidiMapping { learned, 0.0f, 1.0f }));

    table.removeListener (&listener);
}

} // namespace
