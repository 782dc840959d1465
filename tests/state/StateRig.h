#pragma once

#include "SmallPresetProvider.h"
#include "parlo/ManualCallQueue.h"
#include "state/PluginProcessorState.h"
#include "state/StateTree.h"

#include <string>
#include <vector>

namespace Quenwick::test
{

/** Records what a PluginState tells its listeners, in order. */
class StateRecorder : public PluginState::Listener
{
public:
    void programChanged (int index) override { events.push_back ("program " + std::to_string (index)); }
    void stateChanged (juce::ValueTree state) override
    {
        lastState = state;
        events.push_back ("state");
    }
    void presetChanged (int index, juce::ValueTree) override { events.push_back ("preset " + std::to_string (index)); }
    void presetPropertyChanged (int index, juce::String name, juce::String value) override
    {
        events.push_back ("property " + std::to_string (index) + " " + name.toStdString() + "=" + value.toStdString());
    }

    std::vector<std::string> events;
    juce::ValueTree lastState;
};

/** A processor state on a queue that the test thread runs, so the test
    thread plays the audio thread: operations run at once and settle() runs
    what they queued. */
struct ProcessorStateRig
{
    explicit ProcessorStateRig (int numPresets = 8, int numParameters = 4)
        : provider (numPresets, numParameters), state (provider, audioQueue)
    {
        settle();
    }

    ~ProcessorStateRig()
    {
        audioQueue.close();
        listenerQueue.close();
    }

    void settle()
    {
        while (audioQueue.synchronize() || listenerQueue.synchronize())
        {
        }
    }

    juce::String currentName() const
    {
        return state.getPresetProperty (state.getCurrentProgramIndex(), "name");
    }

    SmallPresetProvider provider;
    parlo::ManualCallQueue audioQueue { "Audio" };
    parlo::ManualCallQueue listenerQueue { "Listener" };
    PluginProcessorState state;
};

} // namespace Quenwick::test
