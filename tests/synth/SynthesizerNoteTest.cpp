// Note handling of the synthesizer: held-note stack, legato, pedals,
// pitch-wheel memory, all-notes-off and voice allocation, as the sequence of
// calls the voices receive.

#include "RecordingVoice.h"
#include "synth/Synthesizer.h"

#include <gtest/gtest.h>

namespace
{

// The default velocity 127 appears in the log as v1. Velocity 0 makes a message that JUCE counts
// as a note-off by default.
juce::MidiMessage on (int note, int velocity = 127, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

juce::MidiMessage off (int note, int channel = 1)
{
    return juce::MidiMessage::noteOff (channel, note);
}

juce::MidiMessage cc (int controller, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, controller, value);
}

// The value is the 14-bit wheel position, 0 to 16383, with the centre at 8192; a channel that has
// had no bend therefore logs w8192.
juce::MidiMessage bend (int value, int channel = 1)
{
    return juce::MidiMessage::pitchWheel (channel, value);
}

// A synthesizer with one sound and numVoices recording voices named A, B, ...
struct RecordingSynth
{
    explicit RecordingSynth (int numVoices)
    {
        for (int i = 0; i < numVoices; ++i)
            synth.addVoice (new RecordingVoice (std::string (1, (char) ('A' + i)), log));

        synth.addSound (new AnySound());
    }

    // Declared before synth because members are destroyed in reverse order: the voices hold a
    // reference to the log, so it has to outlive the synthesizer.
    std::vector<std::string> log;
    Synthesizer synth;
};

struct Scenario
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    int numVoices;
    std::vector<juce::MidiMessage> input;
    // The complete log in order. "A start 60 v1 w8192" reads as voice A, startNote, note 60,
    // velocity 1, wheel 8192.
    std::vector<std::string> expectedCalls;
};

class NoteScenario : public ::testing::TestWithParam<Scenario>
{
};

TEST_P (NoteScenario, VoicesReceiveExpectedCalls)
{
    const auto& scenario = GetParam();
    RecordingSynth s (scenario.numVoices);

    // Nothing is rendered between messages, and a RecordingVoice frees itself only on stopNote
    // (false). A voice that has logged "stop tail" is therefore still occupied when the next
    // message comes, which is why later notes log "stop now" before "start".
    for (const auto& message : scenario.input)
        s.synth.handleMidiEvent (message);

    // Compares the whole log, so an extra, missing or reordered call fails; an empty list demands
    // that no voice was called.
    EXPECT_EQ (s.log, scenario.expectedCalls);
}

// A key pressed while another is held gives "change" instead of "start", and a release with keys
// still held gives "change" to the newest of them, logged with v100; note-ons log velocity / 127,
// so 64 gives 0.503937. Channel messages reach only voices playing on that channel: in the sustain
// case the pedal-down precedes the note and leaves no line, the key release is held back, and the
// pedal-up logs the stop before the controller. In the repeated-note case the second note-on first
// releases the voice still on note 60, then steals it with "stop now".
const Scenario noteScenarios[] = {
    { "LegatoGlidesToNewKeyAndBack", 1,
      { on (60), on (64), off (64), off (60) },
      { "A start 60 v1 w8192", "A change 64 v1 w8192", "A change 60 v100 w8192", "A stop tail" } },

    { "ReleasingOlderKeyRetargetsToNewestHeld", 1,
      { on (60), on (64), off (60), off (64) },
      { "A start 60 v1 w8192", "A change 64 v1 w8192", "A change 64 v100 w8192", "A stop tail" } },

    { "ThreeKeysReturnToMostRecentStillHeld", 1,
      { on (60), on (62), on (64), off (64), off (62), off (60) },
      { "A start 60 v1 w8192", "A change 62 v1 w8192", "A change 64 v1 w8192",
        "A change 62 v100 w8192", "A change 60 v100 w8192", "A stop tail" } },

    { "VelocityIsScaledTo0To1", 1,
      { on (60, 64) },
      { "A start 60 v0.503937 w8192" } },

    { "NoteOnWithVelocityZeroReleases", 1,
      { on (60), on (60, 0) },
      { "A start 60 v1 w8192", "A stop tail" } },

    { "SustainPedalDefersStopUntilPedalUp", 1,
      { cc (64, 127), on (60), off (60), cc (64, 0) },
      { "A start 60 v1 w8192", "A stop tail", "A controller 64 0" } },

    { "SustainPedalOfAnotherChannelDoesNotHold", 1,
      { cc (64, 127, 2), on (60), off (60) },
      { "A start 60 v1 w8192", "A stop tail" } },

    { "SostenutoHoldsNoteReleasedWhileDown", 1,
      { on (60), cc (66, 127), off (60), cc (66, 0) },
      { "A start 60 v1 w8192", "A controller 66 127", "A stop tail", "A controller 66 0" } },

    { "SoftPedalOnlyReachesVoiceAsController", 1,
      { on (60), cc (67, 127), off (60) },
      { "A start 60 v1 w8192", "A controller 67 127", "A stop tail" } },

    { "PitchBendBeforeAnyNoteIsRememberedNotSent", 1,
      { bend (10000), on (60) },
      { "A start 60 v1 w10000" } },

    { "PitchWheelIsRememberedPerChannel", 1,
      { bend (10000, 2), on (60, 127, 1), on (64, 127, 2) },
      { "A start 60 v1 w8192", "A change 64 v1 w10000" } },

    { "PitchBendReachesSoundingVoice", 1,
      { on (60), bend (0) },
      { "A start 60 v1 w8192", "A wheel 0" } },

    { "NoteOffWithoutNoteOnDoesNothingWhenIdle", 1,
      { off (60) },
      {} },

    { "NoteOffWithoutNoteOnRetargetsToNewestHeld", 1,
      { on (62), off (60), off (62) },
      { "A start 62 v1 w8192", "A change 62 v100 w8192", "A stop tail" } },

    { "StrayNoteOffStopsReleasedVoiceAgain", 1,
      { on (60), off (60), off (60) },
      { "A start 60 v1 w8192", "A stop tail", "A stop tail" } },

    { "RepeatedNoteReleasesThenRestartsVoice", 1,
      { on (60), off (60), on (60) },
      { "A start 60 v1 w8192", "A stop tail", "A stop tail", "A stop now", "A start 60 v1 w8192" } },

    { "AllNotesOffClearsHeldKeys", 1,
      { on (60), on (64), cc (123, 0), on (67) },
      { "A start 60 v1 w8192", "A change 64 v1 w8192", "A stop tail", "A stop now", "A start 67 v1 w8192" } },

    { "AllSoundOffClearsHeldKeys", 1,
      { on (60), cc (120, 0), on (67) },
      { "A start 60 v1 w8192", "A stop tail", "A stop now", "A start 67 v1 w8192" } },

    { "AllNotesOffReleasesSustainPedal", 1,
      { cc (64, 127), cc (123, 0), on (60), off (60) },
      { "A start 60 v1 w8192", "A stop tail" } },

    { "PressureAndProgramChangesAreIgnored", 1,
      { on (60), juce::MidiMessage::channelPressureChange (1, 100),
        juce::MidiMessage::aftertouchChange (1, 60, 100), juce::MidiMessage::programChange (1, 5) },
      { "A start 60 v1 w8192" } },

    { "FreeVoiceIsTakenFromLastToFirst", 2,
      { on (60), off (60), on (62) },
      { "B start 60 v1 w8192", "B stop tail", "A start 62 v1 w8192" } },

    { "OldestVoiceIsStolenWhenNoneIsFree", 2,
      { on (60), off (60), on (62), off (62), on (64) },
      { "B start 60 v1 w8192", "B stop tail", "A start 62 v1 w8192", "A stop tail",
        "B stop now", "B start 64 v1 w8192" } },

    { "LegatoMovesEveryVoiceLastToFirst", 2,
      { on (60), on (64) },
      { "B start 60 v1 w8192", "B change 64 v1 w8192", "A change 64 v1 w8192" } },
};

// The generator replaces the default numeric suffix with the scenario's name, so a failure shows
// which case broke.
INSTANTIATE_TEST_SUITE_P (Synthesizer, NoteScenario, ::testing::ValuesIn (noteScenarios),
                          [] (const auto& info) { return std::string (info.param.name); });

// The only voice is still tailing off when note 62 arrives. With stealing disabled the note finds
// no voice and is dropped, so neither "stop now" nor a second "start" is logged.
TEST (Synthesizer, NoteStealingCanBeDisabled)
{
    RecordingSynth s (1);
    s.synth.setNoteStealingEnabled (false);

    s.synth.handleMidiEvent (on (60));
    s.synth.handleMidiEvent (off (60));
    s.synth.handleMidiEvent (on (62));

    EXPECT_EQ (s.log, (std::vector<std::string> { "A start 60 v1 w8192", "A stop tail" }));
}

TEST (Synthesizer, VoiceBookkeepingFollowsNotes)
{
    RecordingSynth s (1);
    auto* voice = s.synth.getVoice (0);

    s.synth.handleMidiEvent (on (60));
    EXPECT_EQ (voice->getCurrentlyPlayingNote(), 60);
    EXPECT_TRUE (voice->isKeyDown());
    // The first note-on is stamped 1. The number gives the order of starts, not a time in samples
    // or seconds.
    EXPECT_EQ (voice->getNoteOnTime(), 1u);

    s.synth.handleMidiEvent (on (64));
    EXPECT_EQ (voice->getCurrentlyPlayingNote(), 64);
    EXPECT_EQ (voice->getNoteOnTime(), 1u) << "legato keeps the start time";

    // Releasing 60 leaves 64 held, so the voice stays on 64; only the second release empties the
    // held keys and starts the tail-off.
    s.synth.handleMidiEvent (off (60));
    s.synth.handleMidiEvent (off (64));
    EXPECT_EQ (voice->getCurrentlyPlayingNote(), 64) << "a tail-off keeps the note";
    EXPECT_FALSE (voice->isKeyDown());
    EXPECT_NE (voice->getCurrentlyPlayingSound(), nullptr);

    // Without a tail-off the voice clears its note and sound itself, through clearCurrentNote in
    // RecordingVoice::stopNote; a voice that skipped this would fail the two checks below.
    s.synth.allNotesOff (0, false);
    EXPECT_EQ (voice->getCurrentlyPlayingNote(), -1);
    EXPECT_EQ (voice->getCurrentlyPlayingSound(), nullptr);
}

TEST (Synthesizer, SampleRateChangeStopsNotesAtOnce)
{
    RecordingSynth s (1);
    // Before any rate is set the synthesizer reports 0, while a voice already starts out with
    // 44100.
    EXPECT_EQ (s.synth.getSampleRate(), 0.0);
    EXPECT_EQ (s.synth.getVoice (0)->getSampleRate(), 44100.0);

    s.synth.handleMidiEvent (on (60));
    s.synth.setCurrentPlaybackSampleRate (48000.0);
    // Setting the same rate again must add nothing: the log below holds a single "stop now".
    s.synth.setCurrentPlaybackSampleRate (48000.0);

    EXPECT_EQ (s.log, (std::vector<std::string> { "A start 60 v1 w8192", "A stop now" }));
    EXPECT_EQ (s.synth.getSampleRate(), 48000.0);
    EXPECT_EQ (s.synth.getVoice (0)->getSampleRate(), 48000.0);

    s.log.clear();
    // "start" instead of "change" shows that key 60, never released here, no longer counts as
    // held.
    s.synth.handleMidiEvent (on (62));
    EXPECT_EQ (s.log, (std::vector<std::string> { "A start 62 v1 w8192" })) << "held keys were cleared";
}

TEST (Synthesizer, ChannelZeroAddressesEveryVoice)
{
    RecordingSynth s (2);

    // Channel 0 stands for all channels. The calls go out in the order the voices were added, A
    // then B, unlike notes, which go from the last voice to the first.
    s.synth.handlePitchWheel (0, 100);
    s.synth.handleController (0, 1, 5);

    EXPECT_EQ (s.log, (std::vector<std::string> { "A wheel 100", "B wheel 100", "A controller 1 5", "B controller 1 5" }))
        << "idle voices included";
}

} // namespace
