/*
 * Checks the two sources of notes for a render: the built-in demo phrase and a MIDI file read from
 * disk. The demo tests reduce the phrase to notes with a start and an end, then look for musical
 * features without fixing the exact notes. The file tests write a small file to a temporary path
 * and read it back, which pins down the conversion from ticks to seconds and the refusal of
 * unusable files.
 */
#include "PhraseSource.h"

#include <gtest/gtest.h>

namespace Quenwick::Render
{
namespace
{
// A note-on joined with its note-off, both times in seconds.
struct HeldNote
{
    int note;
    double start;
    double end;
};

// Relies on the links between note-on and note-off already being set in the phrase. The notes come
// out in event order, so in a sorted phrase neighbours in the result are neighbours in start time.
std::vector<HeldNote> notesOf (const juce::MidiMessageSequence& phrase)
{
    std::vector<HeldNote> notes;
    for (const auto* event : phrase)
        if (event->message.isNoteOn())
        {
            EXPECT_NE (event->noteOffObject, nullptr) << "unmatched note " << event->message.getNoteNumber();
            // EXPECT_NE does not end the function, so a note without an end is reported above and
            // must be skipped here to avoid a null dereference.
            if (event->noteOffObject != nullptr)
                notes.push_back ({ event->message.getNoteNumber(), event->message.getTimeStamp(),
                                   event->noteOffObject->message.getTimeStamp() });
        }
    return notes;
}

TEST (DemoPhrase, IsSortedAndEveryNoteEnds)
{
    const auto phrase = makeDemoPhrase();
    ASSERT_GT (phrase.getNumEvents(), 0);

    for (int i = 1; i < phrase.getNumEvents(); ++i)
        EXPECT_LE (phrase.getEventTime (i - 1), phrase.getEventTime (i));

    const auto notes = notesOf (phrase);
    EXPECT_GE (notes.size(), 4u);
    for (const auto& note : notes)
        EXPECT_LT (note.start, note.end);
}

TEST (DemoPhrase, HasALegatoOverlapASustainedNoteAndABendThatReturns)
{
    const auto phrase = makeDemoPhrase();
    const auto notes = notesOf (phrase);

    bool overlap = false;
    // Compares each note with the one before it. The strict comparison of starts keeps two notes
    // struck together, as in a chord, from passing as legato.
    for (size_t i = 1; i < notes.size(); ++i)
        overlap = overlap || (notes[i].start > notes[i - 1].start && notes[i].start < notes[i - 1].end);
    EXPECT_TRUE (overlap);

    bool sustained = false;
    for (const auto& note : notes)
        sustained = sustained || note.end - note.start >= 1.5;
    EXPECT_TRUE (sustained);

    int bentUp = 0;
    // Starts at a value no pitch wheel can have, so a phrase without bends fails the check for the
    // centre position.
    int lastBend = -1;
    double lastBendTime = 0.0;
    for (const auto* event : phrase)
        if (event->message.isPitchWheel())
        {
            lastBend = event->message.getPitchWheelValue();
            lastBendTime = event->message.getTimeStamp();
            // Pitch wheel values run from 0 to 16383 with the centre at 8192, so a larger value
            // bends upwards.
            bentUp += lastBend > 8192 ? 1 : 0;
        }
    EXPECT_GT (bentUp, 0);
    EXPECT_EQ (lastBend, 8192);

    // After the loop, lastBendTime is the moment of the final wheel event, the return to centre.
    // Some note must have started before it and end after it.
    const auto bentNote = std::find_if (notes.begin(), notes.end(),
                                        [&] (const HeldNote& n) { return n.start < lastBendTime && lastBendTime < n.end; });
    EXPECT_NE (bentNote, notes.end()) << "the bend happens while a note sounds";
}

TEST (PhraseEnd, IsTheLastEventTime)
{
    EXPECT_DOUBLE_EQ (phraseEndSeconds (juce::MidiMessageSequence()), 0.0);
    EXPECT_DOUBLE_EQ (phraseEndSeconds (makeDemoPhrase()), 4.5);
}

class MidiFileReading : public ::testing::Test
{
protected:
    // Each test gets its own fixture and so its own temporary file, which is deleted when the
    // fixture is destroyed.
    juce::TemporaryFile file { ".mid" };
};

TEST_F (MidiFileReading, MergesTracksAndTimesEventsInSeconds)
{
    constexpr int ticksPerQuarter = 480;
    juce::MidiMessageSequence tempoTrack;
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (250000), 0.0);   // 240 BPM: a quarter lasts 0.25 s
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0.0);
    // At 480 ticks per quarter, two quarters are 960 ticks, or 0.5 s at this tempo. The controller
    // at four quarters falls on 1.0 s.
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 2.0 * ticksPerQuarter);
    notes.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 4.0 * ticksPerQuarter);

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (ticksPerQuarter);
    midiFile.addTrack (tempoTrack);
    midiFile.addTrack (notes);
    {
        // The enclosing scope destroys the stream, which flushes and closes the file before it is
        // read back.
        juce::FileOutputStream stream (file.getFile());
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (midiFile.writeTo (stream));
    }

    const auto phrase = readMidiFile (file.getFile());
    ASSERT_TRUE (phrase.has_value());
    ASSERT_EQ (phrase->getNumEvents(), 3) << "the tempo and end-of-track meta events are dropped";
    EXPECT_TRUE (phrase->getEventPointer (0)->message.isNoteOn());
    // The tempo sits on another track than the notes. If it were ignored, MIDI's default of 120
    // BPM would put this event at 1.0 s.
    EXPECT_NEAR (phrase->getEventTime (1), 0.5, 1.0e-9);
    EXPECT_TRUE (phrase->getEventPointer (2)->message.isController());
    EXPECT_NEAR (phrase->getEventTime (2), 1.0, 1.0e-9);
}

TEST_F (MidiFileReading, RejectsAFileThatIsNotMidi)
{
    ASSERT_TRUE (file.getFile().replaceWithText ("not a MIDI file"));
    EXPECT_FALSE (readMidiFile (file.getFile()).has_value());
    EXPECT_FALSE (readMidiFile (file.getFile().getSiblingFile ("missing.mid")).has_value());
}

} // namespace
} // namespace Quenwick::Render
