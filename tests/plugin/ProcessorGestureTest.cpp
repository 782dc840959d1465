/*
 * A whole processor is played while an editor drag and a mapped MIDI controller act on the same
 * parameter, and the gesture messages sent to its listener are compared. GestureRecorder turns
 * them into strings such as "begin 20". Time advances in blocks of 441 samples, 10 ms each, so
 * half a second is 50 blocks.
 */
#include "plugin/SelvoraAudioProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quenwick
{
namespace
{

/** Hears what JUCE's plug-in wrappers hear from the processor. */
struct GestureRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + std::to_string (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + std::to_string (index));
    }

    std::vector<std::string> events;
};

TEST (ProcessorGestureTest, AMappedControllerOpensAGestureThatEndsHalfASecondAfterItsLastMove)
{
    SelvoraAudioProcessor processor;
    GestureRecorder recorder;
    processor.addListener (&recorder);
    processor.setRateAndBufferSizeDetails (44100.0, 441); // as a plug-in wrapper does
    processor.prepareToPlay (44100.0, 441);

    processor.getPluginState().getMidiControl().setMapping (1, kLpfResonance, 0.0f, 1.0f);
    processor.getAutomationManager().beginGesture (processor, kLpfResonance, false); // an editor drag

    juce::AudioBuffer<float> buffer (2, 441);
    juce::MidiBuffer controller;
    controller.addEvent (juce::MidiMessage::controllerEvent (5, 1, 127), 100);
    const juce::MidiBuffer nothing;

    auto play = [&] (const juce::MidiBuffer& midi, int blocks) {
        for (int i = 0; i < blocks; ++i)
        {
            // processBlock takes a buffer it may change, so each block gets its own copy of the
            // events.
            auto events = midi;
            processor.processBlock (buffer, events);
        }
    };

    play (controller, 1);
    EXPECT_EQ (recorder.events, std::vector<std::string> { "begin 20" });
    EXPECT_FLOAT_EQ (processor.getPluginState().getParameter (kLpfResonance).getValue(), 1.0f);

    processor.getAutomationManager().endGesture (processor, kLpfResonance); // the drag ends
    // After 48 blocks, 21168 of the 22050 samples have passed; two more blocks complete them. The
    // checks hold whether or not the controller's own block is counted.
    play (nothing, 48);
    EXPECT_EQ (recorder.events, std::vector<std::string> { "begin 20" }) << "the controller's gesture is still open";
    play (nothing, 2);
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "begin 20", "end 20" }));

    processor.releaseResources();
    // The recorder is declared after the processor and so destroyed first; it has to be removed
    // before that.
    processor.removeListener (&recorder);
}

} // namespace
} // namespace Quenwick
