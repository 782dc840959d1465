// Block rendering of the synthesizer: the block is split at the sample
// positions of the MIDI events, and the audio thread never grows the
// held-note stack.

#include "RecordingVoice.h"
#include "synth/Synthesizer.h"

#include <gtest/gtest.h>

namespace
{

struct TimedEvent
{
    // Counted from the start of the block; the cases also use negative positions and positions at
    // or past its end.
    int samplePosition;
    juce::MidiMessage message;
};

struct RenderCase
{
    const char* name;
    int numSamples;
    std::vector<TimedEvent> events;
    std::vector<std::string> expectedCalls;
};

class RenderScenario : public ::testing::TestWithParam<RenderCase>
{
};

TEST_P (RenderScenario, VoicesRenderUpToEachEvent)
{
    const auto& scenario = GetParam();
    // Declared before the synthesizer so that it outlives the voices, which hold a reference to
    // it.
    std::vector<std::string> log;
    Synthesizer synth;
    synth.addVoice (new RecordingVoice ("A", log));
    synth.addVoice (new RecordingVoice ("B", log));
    synth.addSound (new AnySound());

    juce::MidiBuffer midi;
    // MidiBuffer sorts by position and keeps events at the same position in the order they were
    // added, so at sample 10 the wheel comes before the note.
    for (const auto& event : scenario.events)
        midi.addEvent (event.message, event.samplePosition);

    // The buffer has at least one sample even in the empty-block case, while the render call below
    // still receives 0.
    juce::AudioBuffer<float> output (2, juce::jmax (1, scenario.numSamples));
    synth.renderNextBlock (output, midi, scenario.numSamples);

    EXPECT_EQ (log, scenario.expectedCalls);
}

// These messages have to stand above renderCases, which copies them while the file's globals are
// initialised from top to bottom.
const auto noteOn60 = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127);
const auto noteOn64 = juce::MidiMessage::noteOn (1, 64, (juce::uint8) 127);
const auto noteOff60 = juce::MidiMessage::noteOff (1, 60);
const auto noteOff64 = juce::MidiMessage::noteOff (1, 64);
// Nine data bytes plus the two framing bytes that JUCE adds make 11 bytes.
const auto sysex = juce::MidiMessage::createSysExMessage ("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9);

// Voices render from last to first, B before A. In "EventsSplitTheBlock" the events at 0, 10, 10
// and 30 cut 64 samples into pieces of 10, 20 and 34; the event at 0 causes no empty render.
// Position 63 is the last one handled and leaves a piece of one sample.
const RenderCase renderCases[] = {
    { "NoEventsRendersWholeBlock", 64, {},
      { "B render 0 64", "A render 0 64" } },

    { "EventsSplitTheBlock", 64,
      { { 0, noteOn60 }, { 10, juce::MidiMessage::pitchWheel (1, 5000) }, { 10, noteOn64 }, { 30, noteOff64 } },
      { "B start 60 v1 w8192",
        "B render 0 10", "A render 0 10",
        "B wheel 5000", "B change 64 v1 w5000", "A change 64 v1 w5000",
        "B render 10 20", "A render 10 20",
        "B change 60 v100 w5000", "A change 60 v100 w5000",
        "B render 30 34", "A render 30 34" } },

    { "EventsAtOrAfterBlockEndAreNotHandled", 64,
      { { 63, noteOn60 }, { 64, noteOff60 }, { 100, noteOn64 } },
      { "B render 0 63", "A render 0 63", "B start 60 v1 w8192", "B render 63 1", "A render 63 1" } },

    { "NegativePositionsAreSkipped", 32,
      { { -5, noteOn64 }, { 8, noteOn60 } },
      { "B render 0 8", "A render 0 8", "B start 60 v1 w8192", "B render 8 24", "A render 8 24" } },

    { "LongMessagesOnlySplitTheBlock", 32,
      { { 16, sysex } },
      { "B render 0 16", "A render 0 16", "B render 16 16", "A render 16 16" } },

    { "EmptyBlockHandlesNothing", 0,
      { { 0, noteOn60 } },
      {} },
};

INSTANTIATE_TEST_SUITE_P (Synthesizer, RenderScenario, ::testing::ValuesIn (renderCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// The note-off at 64 lies just past the first block. The second block brings no events, so a key
// still down proves that the note-off was dropped and not carried over.
TEST (SynthesizerRender, EventsLeftOutOfABlockAreNotHandledLater)
{
    std::vector<std::string> log;
    Synthesizer synth;
    auto* voice = synth.addVoice (new RecordingVoice ("A", log));
    synth.addSound (new AnySound());
    juce::AudioBuffer<float> output (2, 64);

    juce::MidiBuffer first;
    first.addEvent (noteOn60, 0);
    first.addEvent (noteOff60, 64);
    synth.renderNextBlock (output, first, 64);
    synth.renderNextBlock (output, juce::MidiBuffer(), 64);

    EXPECT_EQ (voice->getCurrentlyPlayingNote(), 60);
    EXPECT_TRUE (voice->isKeyDown());
}

// Exposes the held-note stack of the synthesizer.
struct InspectableSynthesizer : public Synthesizer
{
    // Returns a reference because the test compares data() pointers; a copy would have storage of
    // its own.
    const std::vector<int>& getHeldNotes() const { return heldNotes; }
};

TEST (SynthesizerRender, HeldNoteStackNeverReallocatesFor256Keys)
{
    std::vector<std::string> log;
    InspectableSynthesizer synth;
    synth.addVoice (new RecordingVoice ("A", log));
    synth.addSound (new AnySound());
    juce::AudioBuffer<float> output (2, 512);

    // A vector that grows beyond its capacity moves to new storage, so an unchanged pointer after
    // each step shows that no reallocation took place.
    const auto* storage = synth.getHeldNotes().data();
    ASSERT_GE (synth.getHeldNotes().capacity(), 256u);

    juce::MidiBuffer keysDown;
    // Each of the 128 notes is pressed twice, and the size of 256 checked below means that
    // repeated presses are stacked separately.
    for (int i = 0; i < 256; ++i)
        keysDown.addEvent (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100), i);

    synth.renderNextBlock (output, keysDown, 512);
    EXPECT_EQ (synth.getHeldNotes().size(), 256u);
    EXPECT_EQ (synth.getHeldNotes().data(), storage);

    juce::MidiBuffer keysUp;
    for (int i = 0; i < 256; ++i)
        keysUp.addEvent (juce::MidiMessage::noteOff (1, i % 128), i);

    synth.renderNextBlock (output, keysUp, 512);
    // Emptying the stack must keep its capacity too, or the next notes would allocate during
    // rendering.
    synth.allNotesOff (0, true);
    EXPECT_TRUE (synth.getHeldNotes().empty());
    EXPECT_EQ (synth.getHeldNotes().data(), storage);
    EXPECT_GE (synth.getHeldNotes().capacity(), 256u);
}

} // namespace
