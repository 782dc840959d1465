/*
 * Feeds a timed phrase through the scheduler block by block and compares what comes out with the
 * phrase itself. Each event has its own note number, so a delivered event can be matched to its
 * source. Blocks are asked for in rising order without gaps, into one reused buffer, and offsets
 * within a block are turned back into absolute samples before they are compared.
 */
#include "MidiBlockScheduler.h"

#include <gtest/gtest.h>

namespace Quenwick::Render
{
namespace
{
constexpr double sampleRate = 44100.0;

juce::MidiMessageSequence phraseAt (std::initializer_list<double> seconds)
{
    juce::MidiMessageSequence phrase;
    int note = 40;
    for (const auto time : seconds)
        phrase.addEvent (juce::MidiMessage::noteOn (1, note++, 0.5f), time);
    return phrase;
}

class SchedulerBlockSize : public ::testing::TestWithParam<int> {};

// Every event arrives once, at sample round (t * rate), whatever the block size.
TEST_P (SchedulerBlockSize, DeliversEveryEventOnceAtItsSample)
{
    // With blocks of 441, the event at 0.01 s falls on the first sample of the second block. With
    // blocks of 64, the last event, at 44095.59, rounds to 44096, where the final short block
    // starts, so rounding must come before the choice of block.
    const auto phrase = phraseAt ({ 0.0, 1.0 / sampleRate, 0.01, 0.02, 0.02, 0.1, 0.5, 0.9999 });
    const int blockSize = GetParam();
    const juce::int64 total = (juce::int64) sampleRate;

    MidiBlockScheduler scheduler (phrase, sampleRate);
    juce::MidiBuffer block;
    std::vector<std::pair<int, juce::int64>> delivered;   // note, absolute sample

    for (juce::int64 start = 0; start < total; start += blockSize)
    {
        const auto numSamples = (int) std::min ((juce::int64) blockSize, total - start);
        scheduler.fillBlock (start, numSamples, block);
        for (const auto metadata : block)
        {
            ASSERT_GE (metadata.samplePosition, 0);
            ASSERT_LT (metadata.samplePosition, numSamples);
            delivered.emplace_back (metadata.getMessage().getNoteNumber(), start + metadata.samplePosition);
        }
    }

    // A wrong count must stop the test here, since the loop below indexes delivered by the
    // phrase's count.
    ASSERT_EQ (delivered.size(), (size_t) phrase.getNumEvents());
    for (int i = 0; i < phrase.getNumEvents(); ++i)
    {
        const auto& message = phrase.getEventPointer (i)->message;
        EXPECT_EQ (delivered[(size_t) i].first, message.getNoteNumber());
        EXPECT_EQ (delivered[(size_t) i].second, std::llround (message.getTimeStamp() * sampleRate));
    }
}

INSTANTIATE_TEST_SUITE_P (MidiBlockScheduler, SchedulerBlockSize, ::testing::Values (1, 2, 64, 441, 1000, 4096));

TEST (MidiBlockScheduler, EventsAfterTheLastBlockAreNotDelivered)
{
    const auto phrase = phraseAt ({ 0.5, 2.0 });
    MidiBlockScheduler scheduler (phrase, sampleRate);
    juce::MidiBuffer block;

    scheduler.fillBlock (0, (int) sampleRate, block);
    EXPECT_EQ (block.getNumEvents(), 1);
    EXPECT_EQ (block.getFirstEventTime(), 22050);

    block.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    scheduler.fillBlock ((juce::int64) sampleRate, 100, block);
    EXPECT_TRUE (block.isEmpty()) << "the buffer is cleared before filling";
}

} // namespace
} // namespace Quenwick::Render
