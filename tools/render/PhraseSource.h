#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace Quenwick::Render
{

/** The MIDI to render: a sequence of messages with time stamps in seconds. */

/** A short monophonic phrase on channel 1 at 120 BPM: staccato notes, a
    legato overlap (the next note starts before the previous one ends), a
    pitch bend up and back to the centre during a note, and a note held for
    two seconds. */
juce::MidiMessageSequence makeDemoPhrase();

/** Every channel event of every track of a standard MIDI file, merged and
    timed in seconds; meta events are dropped. Empty when the file cannot be
    read as a MIDI file. */
std::optional<juce::MidiMessageSequence> readMidiFile (const juce::File& file);

/** Time stamp of the last event, 0 for an empty sequence. */
double phraseEndSeconds (const juce::MidiMessageSequence& phrase);

/** How long to render after the last event so that releases and echoes ring out. */
constexpr double releaseTailSeconds = 2.0;

} // namespace Quenwick::Render
