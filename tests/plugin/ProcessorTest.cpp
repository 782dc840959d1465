/*
 * The processor is exercised through the calls a host makes: its fixed answers, parameter access,
 * tempo, rendering and saved state. The fixture supplies a fresh processor that is not yet
 * prepared, and process() renders one block of 256 samples. Parameter writes wait for the next
 * block until the calling thread has itself run one; from then on its writes apply at once, while
 * those of other threads still wait. That is why tests write, process a block and then read.
 */
#include "plugin/SelvoraAudioProcessor.h"
#include "state/SelvoraPresetProvider.h"
#include "synth/SelvoraVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using Quenwick::SelvoraAudioProcessor;
using Quenwick::kOscMass;

// JUCE marks the index-based parameter calls, such as getParameter and setParameter, as
// deprecated, and these tests use them on purpose.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{

struct ProcessorTest : ::testing::Test
{
    SelvoraAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, 256 };
    juce::MidiBuffer midi;

    void prepare (double rate = 44100.0) { processor.prepareToPlay (rate, 256); }
    void process() { processor.processBlock (buffer, midi); }
};

// A play head whose tempo the test sets; no tempo at all when told so.
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<double> bpm;
    bool hasPosition = true;

    // Tempo can be missing in two ways: there is no position at all, or there is a position whose
    // tempo is empty.
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
};

} // namespace

TEST_F (ProcessorTest, ReportsTheFixedCharacteristics)
{
    EXPECT_EQ (processor.getName(), "Selvora");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_TRUE (processor.hasEditor());
    // Indices 0 to 121 are real parameters and 122 to 129 are placeholders, which makes 130.
    EXPECT_EQ (processor.getNumParameters(), 130);
    EXPECT_EQ (processor.getNumPrograms(), 1); // the test program is neither Live, Logic nor Reaper
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Selvora");
    EXPECT_EQ (processor.getProgramName (7), "Selvora");
    EXPECT_EQ (processor.getOutputChannelName (0), "1");
    EXPECT_EQ (processor.getOutputChannelName (1), "2");
    EXPECT_EQ (processor.getInputChannelName (0), "1");
    EXPECT_TRUE (processor.isOutputChannelStereoPair (0));
    // There are no input channels, yet the answer is true for any index asked here.
    EXPECT_TRUE (processor.isInputChannelStereoPair (3));
}

TEST_F (ProcessorTest, NamesHostParametersAndPlaceholders)
{
    EXPECT_EQ (processor.getParameterName (0), "Osc: TRIG");
    EXPECT_EQ (processor.getParameterName (93), "HPF : REL (synced)");
    EXPECT_EQ (processor.getParameterName (121), "Master: GAIN");
    // The list mixes placeholders (122 to 129) with indices outside the table; both give the same
    // name.
    for (int index : { 122, 125, 129, 130, -1, 1000 })
        EXPECT_EQ (processor.getParameterName (index), "Unused") << index;
}

TEST_F (ProcessorTest, DefaultValuesFollowTheTable)
{
    EXPECT_FLOAT_EQ (processor.getDefaultValue (3), 1.0f);
    EXPECT_FLOAT_EQ (processor.getDefaultValue (61), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (processor.getDefaultValue (121), 0.5f);
    EXPECT_FLOAT_EQ (processor.getParameter (121), 0.5f);
}

TEST_F (ProcessorTest, ForeignThreadWritesTakeEffectAtTheNextBlock)
{
    prepare();
    const float before = processor.getParameter (5);

    // The thread is joined before the value is read, so an unchanged value shows that the write is
    // waiting, not that it has yet to be made.
    std::thread hostGui ([this] { processor.setParameter (5, 0.3f); });
    hostGui.join();

    EXPECT_EQ (processor.getParameter (5), before);
    process();
    EXPECT_FLOAT_EQ (processor.getParameter (5), 0.3f);
}

TEST_F (ProcessorTest, WritesBeforeTheFirstBlockWaitEvenOnTheConstructingThread)
{
    const float before = processor.getParameter (20);
    processor.setParameter (20, 0.75f);
    EXPECT_EQ (processor.getParameter (20), before);
    prepare();
    process();
    EXPECT_FLOAT_EQ (processor.getParameter (20), 0.75f);

    // From now on the audio thread (here: this thread) writes at once.
    processor.setParameter (20, 0.25f);
    // No block lies between the write and this read, so the write must have been applied directly.
    EXPECT_FLOAT_EQ (processor.getParameter (20), 0.25f);
}

TEST_F (ProcessorTest, PreparingTwiceKeepsOneVoiceListener)
{
    prepare();
    // The second prepare comes without a release in between. If it added the voice as a listener
    // again, the single release below would leave one registration and the voice would still hear
    // the write.
    prepare (48000.0);
    auto* voice = processor.getSynthesizer().getVoice();
    ASSERT_NE (voice, nullptr);

    processor.releaseResources();
    processor.setParameter (kOscMass, 0.875f);
    // This is the first block of the test, so the write above has waited for it. The processor's
    // own value changes although the voice is no longer informed.
    process();
    EXPECT_FLOAT_EQ (processor.getParameter (kOscMass), 0.875f);
    EXPECT_NE (voice->getParameterValue (kOscMass), 0.875f); // released: no longer told
}

TEST_F (ProcessorTest, PlaceholderIndicesAreIgnored)
{
    prepare();
    for (int index : { 122, 125, 129, 130, -3 })
    {
        processor.setParameter (index, 1.0f);
        process();
        // Reading an unused index gives 0.0 even after 1.0 has been written to it.
        EXPECT_EQ (processor.getParameter (index), 0.0f) << index;
    }
    EXPECT_EQ (processor.getParameterText (130), "");
}

TEST_F (ProcessorTest, HostTempoIsClampedAndDefaultsTo120)
{
    TestPlayHead head;
    processor.setPlayHead (&head);
    prepare();

    struct Case { juce::Optional<double> reported; bool hasPosition; double expected; };
    // The range is 10 to 1000 BPM: 5 is raised to 10 and 2000 is cut to 1000. A tempo that is not
    // a number ends at the lower limit, not at the default of 120.
    const Case cases[] = {
        { 5.0, true, 10.0 },
        { 2000.0, true, 1000.0 },
        { 133.0, true, 133.0 },
        { std::numeric_limits<double>::quiet_NaN(), true, 10.0 },
        { 90.0, false, 120.0 },       // no position: defaults
        { juce::nullopt, true, 120.0 }, // position without tempo: defaults
    };

    for (const auto& c : cases)
    {
        head.bpm = c.reported;
        head.hasPosition = c.hasPosition;
        process();
        EXPECT_EQ (processor.getCurrentTempo(), c.expected);
    }

    // The fixture's processor outlives the local play head, so the pointer is cleared before the
    // test returns. The 77 BPM set afterwards must no longer be seen.
    processor.setPlayHead (nullptr);
    head.bpm = 77.0;
    process();
    EXPECT_EQ (processor.getCurrentTempo(), 120.0);
}

// Every sample of both channels is written (the buffer starts as NaN), finite
// and never denormal, at the common rates and at odd and extreme block sizes.
TEST (ProcessorRenderTest, WritesFiniteNormalStereoAtEveryRateAndBlockSize)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
        for (int size : { 1, 31, 256, 4096 })
        {
            SelvoraAudioProcessor processor;
            processor.prepareToPlay (rate, size);
            juce::AudioBuffer<float> block (2, size);
            juce::MidiBuffer midi;
            bool heard = false;
            // This covers at least 0.6 seconds. At 44100 Hz with 4096 samples, 26460 / 4096 gives
            // 6, plus 1 makes 7 blocks, with the note-off in block 3, so both the held note and
            // its release are rendered.
            const int blocks = (int) (0.6 * rate) / size + 1;

            for (int b = 0; b < blocks; ++b)
            {
                midi.clear();
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
                if (b == blocks / 2)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 57), 0);
                // The buffer is refilled before every block, so a sample left unwritten stays NaN
                // and fails the check instead of repeating the previous block's value.
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (block.getWritePointer (ch), std::nanf (""), size);

                processor.processBlock (block, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < size; ++i)
                    {
                        const float x = block.getSample (ch, i);
                        ASSERT_TRUE (std::isfinite (x)) << rate << " Hz, block " << size;
                        ASSERT_NE (std::fpclassify (x), FP_SUBNORMAL) << rate << " Hz, block " << size;
                        // Silence would pass both checks above; this makes sure that the note
                        // actually sounded.
                        heard = heard || std::abs (x) > 1.0e-3f;
                    }
            }
            EXPECT_TRUE (heard) << rate << " Hz, block " << size;
            processor.releaseResources();
        }
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

TEST_F (ProcessorTest, HostChunksRoundTripAndBadChunksChangeNothing)
{
    prepare();
    processor.setParameter (7, 0.625f);
    processor.setParameter (121, 0.25f);
    process();

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    ASSERT_GT (chunk.getSize(), 0u);
    const auto state = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    EXPECT_TRUE (state.hasType ("state"));
    // The real parameters are split in the chunk: 121 belong to the preset and one is stored
    // directly under the state.
    EXPECT_EQ (state.getChildWithName ("presets").getChild (0).getChildWithName ("parameters").getNumChildren(), 121);
    EXPECT_EQ (state.getChildWithName ("parameters").getNumChildren(), 1);

    SelvoraAudioProcessor other;
    other.prepareToPlay (44100.0, 256);
    const std::string garbage = "not a state tree";
    juce::MemoryBlock wrongRoot;
    {
        // The inner scope destroys the stream before the block is read, because a
        // MemoryOutputStream trims its block to the written size only when it is flushed or
        // destroyed.
        juce::MemoryOutputStream stream (wrongRoot, false);
        // This is a well-formed tree, so it has to be rejected for its root type and not because
        // it cannot be read.
        juce::ValueTree ("preset").writeToStream (stream);
    }
    other.setStateInformation (garbage.data(), (int) garbage.size());
    other.setStateInformation (wrongRoot.getData(), (int) wrongRoot.getSize());
    other.setStateInformation (nullptr, 0);
    // A change wrongly queued by one of the three bad chunks would be applied in this block and
    // show in the check below.
    other.processBlock (buffer, midi);
    EXPECT_EQ (other.getParameter (7), Quenwick::SelvoraPresetProvider().getPreset (0).getParameterValue (7))
        << "still the first factory program";

    other.setStateInformation (chunk.getData(), (int) chunk.getSize());
    other.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (other.getParameter (7), 0.625f);
    EXPECT_FLOAT_EQ (other.getParameter (121), 0.25f);

    juce::MemoryBlock again;
    other.getStateInformation (again);
    // The comparison covers every byte, so the restored processor must also write its tree in the
    // same order as the first one.
    EXPECT_EQ (again, chunk);
}

TEST_F (ProcessorTest, ParameterTextsFollowTheDisplayRules)
{
    prepare();
    processor.setParameter (2, 0.5f);
    processor.setParameter (28, 1.0f);
    // Both writes need this block before their texts can show the new values.
    process();

    EXPECT_EQ (processor.getParameterText (28), "On");    // switch
    EXPECT_EQ (processor.getParameterText (0), "Off");
    EXPECT_EQ (processor.getParameterText (2), "50%");    // percent
    EXPECT_EQ (processor.getParameterText (1), "0.000");  // plain
    EXPECT_EQ (processor.getParameterText (125), "0.000"); // placeholders read 0.0, shown plain
    // Index 130 is the first one past the parameter count and gives an empty text, whereas a
    // placeholder still shows a number.
    EXPECT_EQ (processor.getParameterText (130), "");
}
