/*
 * Gives bodies to the functions juce::AudioProcessor leaves pure virtual, so a test can create a
 * processor directly or derive from it. The inherited constructors leave the bus layout to the
 * test. The overrides store nothing: loading state or switching programs has no later effect, and
 * saving leaves the caller's memory block as it was.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Quenwick::test
{

/** A juce::AudioProcessor that answers every question with the plainest
    value and does nothing, for tests that override only what they watch. */
class MinimalAudioProcessor : public juce::AudioProcessor
{
public:
    using juce::AudioProcessor::AudioProcessor;

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // The using-declaration below keeps the double-precision overload visible, which this override
    // would otherwise hide.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

} // namespace Quenwick::test
