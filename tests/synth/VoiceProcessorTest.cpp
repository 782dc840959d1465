// The voice inside the processor: prepared by prepareToPlay, given its
// parameter values through the audio queue, played from the MIDI buffer.

#include "VoiceRig.h"
#include "plugin/SelvoraAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{

class ProcessorNote : public ::testing::TestWithParam<double> {};

TEST_P (ProcessorNote, NoteInTheMidiBufferIsHeard)
{
    VoiceTest::keepWavetables();
    Quenwick::SelvoraAudioProcessor processor;
    processor.prepareToPlay (GetParam(), 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);

    std::vector<float> left;
    for (int block = 0; block < 40; ++block)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    processor.releaseResources();

    EXPECT_TRUE (VoiceTest::allFinite (left));
    EXPECT_GT (VoiceTest::rms (left, left.size() / 2), 0.05f);
}

INSTANTIATE_TEST_SUITE_P (SelvoraVoice, ProcessorNote, ::testing::Values (44100.0, 48000.0));

} // namespace
