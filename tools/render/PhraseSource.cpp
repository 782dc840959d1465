#include "PhraseSource.h"

namespace Quenwick::Render
{
namespace
{
constexpr int channel = 1;
constexpr int bendCentre = 8192;

struct PhraseNote
{
    int note;
    float velocity;
    double start;
    double end;
};

// At 120 BPM one beat lasts 0.5 s. G3 starts before E-flat 3 ends (legato);
// B-flat 3 is held for four beats.
constexpr PhraseNote phraseNotes[] = {
    { 48, 0.80f, 0.00, 0.45 },
    { 51, 0.70f, 0.50, 1.10 },
    { 55, 0.85f, 1.00, 1.45 },
    { 60, 0.80f, 1.50, 2.45 },
    { 58, 0.65f, 2.50, 4.50 },
};

// Bend of the C4 note: up to half the positive range over 0.4 s, held, then
// back to the centre over 0.2 s, in 20 ms steps.
void addBend (juce::MidiMessageSequence& phrase)
{
    constexpr double step = 0.02;
    constexpr int bendTop = bendCentre + 4096;

    for (int i = 0; i <= 20; ++i)
        phrase.addEvent (juce::MidiMessage::pitchWheel (channel, bendCentre + (bendTop - bendCentre) * i / 20),
                         1.60 + step * i);

    for (int i = 1; i <= 10; ++i)
        phrase.addEvent (juce::MidiMessage::pitchWheel (channel, bendTop - (bendTop - bendCentre) * i / 10),
                         2.20 + step * i);
}
} // namespace

juce::MidiMessageSequence makeDemoPhrase()
{
    juce::MidiMessageSequence phrase;

    for (const auto& note : phraseNotes)
    {
        phrase.addEvent (juce::MidiMessage::noteOn (channel, note.note, note.velocity), note.start);
        phrase.addEvent (juce::MidiMessage::noteOff (channel, note.note), note.end);
    }

    addBend (phrase);
    phrase.sort();
    phrase.updateMatchedPairs();
    return phrase;
}

std::optional<juce::MidiMessageSequence> readMidiFile (const juce::File& file)
{
    juce::FileInputStream stream (file);
    juce::MidiFile midiFile;

    if (! stream.openedOk() || ! midiFile.readFrom (stream))
        return std::nullopt;

    midiFile.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence phrase;
    for (int track = 0; track < midiFile.getNumTracks(); ++track)
        for (const auto* event : *midiFile.getTrack (track))
            if (! event->message.isMetaEvent())
                phrase.addEvent (event->message);

    phrase.sort();
    phrase.updateMatchedPairs();
    return phrase;
}

double phraseEndSeconds (const juce::MidiMessageSequence& phrase)
{
    return phrase.getNumEvents() > 0 ? phrase.getEndTime() : 0.0;
}

} // namespace Quenwick::Render
