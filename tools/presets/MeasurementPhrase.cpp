#include "MeasurementPhrase.h"

namespace Quenwick::PresetDesign
{

juce::MidiMessageSequence MeasurementPhrase::toSequence()
{
    constexpr int channel = 1;
    juce::MidiMessageSequence sequence;
    for (const auto& note : notes)
    {
        sequence.addEvent (juce::MidiMessage::noteOn (channel, note.noteNumber, note.velocity).withTimeStamp (note.onTime));
        sequence.addEvent (juce::MidiMessage::noteOff (channel, note.noteNumber).withTimeStamp (note.offTime));
    }
    sequence.sort();
    sequence.updateMatchedPairs();
    return sequence;
}

bool MeasurementPhrase::writeMidiFile (const juce::File& file)
{
    constexpr int ticksPerQuarterNote = 960;
    const double ticksPerSecond = ticksPerQuarterNote * tempo / 60.0;

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60000000.0 / tempo)));
    const auto events = toSequence();
    for (const auto* holder : events)
    {
        auto message = holder->message;
        message.setTimeStamp (std::round (message.getTimeStamp() * ticksPerSecond));
        track.addEvent (message);
    }
    track.updateMatchedPairs();

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (ticksPerQuarterNote);
    midiFile.addTrack (track);

    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && midiFile.writeTo (stream) && (stream.flush(), stream.getStatus().wasOk());
}

} // namespace Quenwick::PresetDesign
