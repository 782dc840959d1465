#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace Quenwick::PresetDesign
{

/** One note of the measurement phrase; times in seconds from the start. */
struct PhraseNote
{
    int noteNumber;
    float velocity;
    double onTime;
    double offTime;
};

/** The phrase every preset is measured with, 7.5 s at 120 BPM:
    a held C2 followed by 1.6 s of silence (attack, centroid, release tail and
    decay are read on it), a held C3 and C4, a legato pair E3 -> B3 (the B3
    starts before the E3 ends, so a glide shows there), and a quiet C3. */
struct MeasurementPhrase
{
    static constexpr int c2 = 0, c3 = 1, c4 = 2, legatoFirst = 3, legatoSecond = 4, quietC3 = 5;
    static constexpr std::array<PhraseNote, 6> notes {{
        { 36, 1.0f, 0.10, 1.10 },
        { 48, 1.0f, 2.70, 3.50 },
        { 60, 1.0f, 4.00, 4.60 },
        { 52, 1.0f, 5.00, 5.55 },
        { 59, 1.0f, 5.50, 6.10 },
        { 48, 0.4f, 6.50, 7.10 },
    }};
    static constexpr double lengthSeconds = 7.5;
    static constexpr double tempo = 120.0;

    /** Note-on and note-off events on MIDI channel 1, time stamps in seconds. */
    static juce::MidiMessageSequence toSequence();

    /** The phrase as a standard MIDI file (format 1, 960 ticks per quarter note at 120 BPM). */
    static bool writeMidiFile (const juce::File& file);
};

} // namespace Quenwick::PresetDesign
