/*
 * Runs the offline renderer on a processor that logs its callbacks and writes constant levels,
 * then checks the log against hand-worked block arithmetic. The phrase and settings helpers feed
 * renderOffline, which prepares the processor, hands it blocks with MIDI and a moving transport,
 * and releases it. What the processor wrote comes back through the outcome's statistics or through
 * the sink callback. The last test sets up the play head alone and checks the musical position it
 * derives from a sample position.
 */
#include "OfflineRenderer.h"
#include "RenderPlayHead.h"
#include "../support/MinimalAudioProcessor.h"

#include <gtest/gtest.h>

namespace Quenwick::Render
{
namespace
{
/** Instrument stand-in that records how the renderer drives it and writes
    a fixed level on each output channel. */
class RecordingProcessor final : public Quenwick::test::MinimalAudioProcessor
{
public:
    static constexpr float leftLevel = 0.25f;
    static constexpr float rightLevel = -0.5f;

    // The only bus is a stereo output, so processBlock can write channels 0 and 1 without checking
    // the channel count.
    RecordingProcessor()
        : MinimalAudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
    }

    struct Block
    {
        int numSamples;
        juce::int64 transportSample;
        bool playing;
        double bpm;
    };

    std::vector<Block> blocks;
    std::vector<std::pair<int, juce::int64>> notes;    // note number, absolute sample
    std::vector<std::pair<double, int>> prepared;
    int releases = 0;

    void prepareToPlay (double rate, int block) override { prepared.emplace_back (rate, block); }
    void releaseResources() override { ++releases; }

    // Dereferences the play head and its position unchecked, so a play head must be attached
    // before the first block and must return a position.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const auto position = getPlayHead()->getPosition();
        // A transport without a sample time is logged as -1, which matches no expected block
        // start.
        const auto transportSample = position->getTimeInSamples().orFallback (-1);
        blocks.push_back ({ buffer.getNumSamples(), transportSample, position->getIsPlaying(),
                            position->getBpm().orFallback (0.0) });

        // MIDI offsets count from the start of the block. Adding the transport position makes them
        // absolute, so an event at offset 800 in the block starting at 4000 is logged as 4800.
        for (const auto metadata : midi)
            if (metadata.getMessage().isNoteOn())
                notes.emplace_back (metadata.getMessage().getNoteNumber(), transportSample + metadata.samplePosition);

        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), leftLevel, buffer.getNumSamples());
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), rightLevel, buffer.getNumSamples());
    }

    const juce::String getName() const override { return "Recorder"; }
};

juce::MidiMessageSequence twoNotes()
{
    juce::MidiMessageSequence phrase;
    phrase.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0.0);
    phrase.addEvent (juce::MidiMessage::noteOn (1, 62, 0.5f), 0.1);
    return phrase;
}

// Fills in just the three settings these tests vary; the others keep their defaults.
RenderSettings settingsFor (double rate, int block, juce::int64 total)
{
    RenderSettings settings;
    settings.sampleRate = rate;
    settings.blockSize = block;
    settings.totalSamples = total;
    return settings;
}

TEST (OfflineRenderer, PlaysWholeBlocksThenTheRemainderWithAMovingTransport)
{
    RecordingProcessor processor;
    // 4500 samples in blocks of 1000 make four full blocks and one of 500. The empty last argument
    // means that no sink is given.
    const auto outcome = renderOffline (processor, twoNotes(), settingsFor (48000.0, 1000, 4500), {});

    ASSERT_EQ (processor.prepared.size(), 1u);
    EXPECT_EQ (processor.prepared[0], std::make_pair (48000.0, 1000));
    EXPECT_EQ (processor.releases, 1);
    // The play head must be detached by the end of the render, so that the processor is not left
    // pointing at it.
    EXPECT_EQ (processor.getPlayHead(), nullptr);

    ASSERT_EQ (processor.blocks.size(), 5u);
    for (size_t i = 0; i < processor.blocks.size(); ++i)
    {
        EXPECT_EQ (processor.blocks[i].numSamples, i < 4 ? 1000 : 500);
        EXPECT_EQ (processor.blocks[i].transportSample, (juce::int64) i * 1000);
        EXPECT_TRUE (processor.blocks[i].playing);
        EXPECT_EQ (processor.blocks[i].bpm, 120.0);
    }

    const std::vector<std::pair<int, juce::int64>> expectedNotes { { 60, 0 }, { 62, 4800 } };
    const std::vector<std::pair<int, juce::int64>> firstNoteOnly { { 60, 0 } };
    EXPECT_EQ (processor.notes, firstNoteOnly) << "the note at 0.1 s lies beyond the 4500 samples rendered";
    EXPECT_EQ (outcome.samplesRendered, 4500);

    RecordingProcessor longer;
    // With 9600 samples, the second note at 0.1 s * 48000 = 4800 falls inside the fifth block,
    // which shows that its absence above came from the length alone.
    renderOffline (longer, twoNotes(), settingsFor (48000.0, 1000, 9600), {});
    EXPECT_EQ (longer.notes, expectedNotes);
}

TEST (OfflineRenderer, MeasuresTheOutputChannels)
{
    RecordingProcessor processor;
    const auto outcome = renderOffline (processor, twoNotes(), settingsFor (44100.0, 64, 1000), {});

    // The count covers samples on both channels: 1000 frames * 2 = 2000.
    EXPECT_EQ (outcome.stats.sampleCount(), 2000);
    EXPECT_FLOAT_EQ ((float) outcome.stats.peak(), 0.5f);
    // The channels hold constant levels, so the mean square is (0.0625 + 0.25) / 2 = 0.15625 and
    // the RMS about 0.395. The sign of the right channel drops out.
    EXPECT_NEAR (outcome.stats.rms(), std::sqrt ((0.25 * 0.25 + 0.5 * 0.5) / 2.0), 1.0e-6);
    EXPECT_GE (outcome.cpuSeconds, 0.0);
    EXPECT_FALSE (outcome.sinkFailed);
}

TEST (OfflineRenderer, SinkReceivesEveryOutputSampleAndCanStopTheRender)
{
    RecordingProcessor processor;
    std::vector<float> left, right;
    // Returning true asks the renderer to go on. The samples are copied out during the call, so
    // nothing depends on the block outliving it.
    const auto collect = [&] (const juce::AudioBuffer<float>& block)
    {
        EXPECT_EQ (block.getNumChannels(), 2);
        left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples());
        right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + block.getNumSamples());
        return true;
    };
    // 1000 is not a multiple of 300, so the sink gets blocks of 300, 300, 300 and 100; a padded
    // last block would make the collected vectors too long.
    renderOffline (processor, twoNotes(), settingsFor (44100.0, 300, 1000), collect);

    EXPECT_EQ (left, std::vector<float> (1000, RecordingProcessor::leftLevel));
    EXPECT_EQ (right, std::vector<float> (1000, RecordingProcessor::rightLevel));

    RecordingProcessor stopped;
    int calls = 0;
    // The first call returns true (1 < 2) and the second false, so the render ends after two
    // blocks. The refused block still counts as rendered, giving 600 samples, and the processor is
    // released all the same.
    const auto outcome = renderOffline (stopped, twoNotes(), settingsFor (44100.0, 300, 1000),
                                        [&calls] (const juce::AudioBuffer<float>&) { return ++calls < 2; });
    EXPECT_TRUE (outcome.sinkFailed);
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (outcome.samplesRendered, 600);
    EXPECT_EQ (stopped.releases, 1);
}

TEST (RenderPlayHead, ReportsTimeBeatsAndBarsOfItsFixedTempo)
{
    RenderPlayHead playHead (44100.0, 120.0);
    // The product is taken first, so integer division stays exact: 220500 / 2 = 110250. Writing 5
    // / 2 first would give 2.
    playHead.setBlockStart (44100 * 5 / 2);     // 2.5 s at 120 BPM: 5 quarter notes, in bar 2

    const auto position = playHead.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (*position->getTimeInSamples(), 110250);
    EXPECT_DOUBLE_EQ (*position->getTimeInSeconds(), 2.5);
    EXPECT_DOUBLE_EQ (*position->getPpqPosition(), 5.0);
    // In 4/4 the bars start at quarter notes 0, 4 and 8, so position 5 lies in the bar starting at
    // 4. The bar count is zero-based, hence 1 for the second bar.
    EXPECT_DOUBLE_EQ (*position->getPpqPositionOfLastBarStart(), 4.0);
    EXPECT_EQ (*position->getBarCount(), 1);
    EXPECT_EQ (position->getTimeSignature()->numerator, 4);
    EXPECT_EQ (position->getTimeSignature()->denominator, 4);
    EXPECT_TRUE (position->getIsPlaying());
}

} // namespace
} // namespace Quenwick::Render
