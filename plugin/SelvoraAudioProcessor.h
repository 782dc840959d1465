#pragma once

#include "midi/MidiProcessor.h"
#include "params/ParameterListener.h"
#include "params/ParameterTable.h"
#include "params/StringConvert.h"
#include "parlo/GuiCallQueue.h"
#include "parlo/ManualCallQueue.h"
#include "parlo/ThreadWithCallQueue.h"
#include "plugin/AutomationManager.h"
#include "state/PluginProcessorState.h"
#include "synth/SelvoraSynthesizer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace Quenwick
{

class SelvoraVoice;

// The object the host talks to. Everything that changes the sound runs on
// the audio thread: writes from other threads are queued on the "Audio"
// queue, which processBlock runs before it renders.
class SelvoraAudioProcessor : public juce::AudioProcessor,
                              public ParameterListener,
                              public StringConvert::Parameters
{
public:
    SelvoraAudioProcessor();
    ~SelvoraAudioProcessor() override;

    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    void reset() override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    // Host chunks: the whole state, or the current program alone (the whole
    // state under VST 3, whose program chunks are project state).
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destData) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    // The host's parameters: JUCE's index-based parameter interface.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    int getNumParameters() override;
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    void setParameter (int index, float newValue) override;
    const juce::String getParameterText (int index) override;
    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    // ParameterListener: the processor is told of changes but needs nothing.
    void parameterChanged (int index, float value) override;

    // State changes for the editor and the file jobs: each runs the named
    // state operation on the audio thread, at the start of the next block.
    void postInsertPreset (int index, juce::ValueTree preset);
    void postRemovePreset (int index, int programToSelect);
    void postLoadPresets (juce::ValueTree presets, bool append);
    void postReplacePreset (int index, juce::ValueTree preset);
    void postSetState (juce::ValueTree state);

    // StringConvert::Parameters: what value texts and converters read.
    // getValue is getParameter (0.0 outside 0..121); getSampleRate
    // is the current rate as a float (0 before the first prepareToPlay);
    // inside the processor JUCE's double rate is juce::AudioProcessor's.
    float getValue (int index) override;
    float getSampleRate() override;

    // Access for the editor, file jobs and tests.
    const juce::String& getDataDirectory() const noexcept { return dataDirectory; }
    float getDefaultValue (int index) const;
    PluginProcessorState& getPluginState() noexcept { return pluginState; }
    AutomationManager& getAutomationManager() noexcept { return automationManager; }
    MidiProcessor& getMidiProcessor() noexcept { return midiProcessor; }
    parlo::GuiCallQueue& getGuiQueue() noexcept { return guiQueue; }
    parlo::ThreadWithCallQueue& getWorkerThread() noexcept { return workerThread; }
    parlo::CallQueue& getAudioQueue() noexcept { return audioQueue; }
    SelvoraSynthesizer& getSynthesizer() noexcept { return synthesizer; }
    double getCurrentTempo() const noexcept { return currentTempo; }

private:
    float readParameter (int index) const;
    void prepareDataDirectory();
    void loadDefaultBank();
    void removeVoiceListeners();
    bool wrapsVst3() const noexcept;
    void updateTempoFromHost();

    SelvoraSynthesizer synthesizer;
    double currentTempo = 120.0;
    juce::AudioPlayHead::CurrentPositionInfo positionInfo;
    parlo::ManualCallQueue audioQueue { "Audio" };
    parlo::GuiCallQueue guiQueue;
    parlo::ThreadWithCallQueue workerThread { "Worker" };
    MidiProcessor midiProcessor { audioQueue };
    AutomationManager automationManager { audioQueue };
    PluginProcessorState pluginState;
    std::array<float, kNumParameters> defaultValues {};
    std::array<juce::String, kNumHostParameters> parameterNames;
    juce::String dataDirectory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelvoraAudioProcessor)
};

} // namespace Quenwick
