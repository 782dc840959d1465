#pragma once

#include "state/PluginState.h"

namespace Quenwick
{

class PluginProcessorState;

/** The message thread's mirror of the processor state, for the editor. It
    starts as a deep copy of the processor's tree and follows it: it listens
    to the processor state, to every processor parameter and to the
    processor's MIDI assignments, all on the GUI queue. The editor reads
    only the mirror and sends every change to the processor side. */
class PluginEditorState : public PluginState,
                          public PluginState::Listener
{
public:
    PluginEditorState (PluginProcessorState& processorState, parlo::CallQueue& guiQueue);
    ~PluginEditorState() override;

    // PluginState::Listener, on the GUI queue.
    void programChanged (int index) override;
    void stateChanged (juce::ValueTree state) override;
    void presetChanged (int index, juce::ValueTree preset) override;
    void presetPropertyChanged (int index, juce::String name, juce::String value) override;

private:
    /** Repeats the processor table's changes on the mirror's table. */
    class MidiForwarder : public MidiControl::Listener
    {
    public:
        explicit MidiForwarder (MidiControl& mirrorTable) : mirror (mirrorTable) {}
        void mappingChanged (int controller, int parameter, float minimum, float maximum) override;
        void mappingRemoved (int controller, int parameter) override;
        void mappingsCleared() override;

    private:
        MidiControl& mirror;
    };

    PluginProcessorState& source;
    MidiForwarder midiForwarder { midiControl };

    JUCE_DECLARE_NON_COPYABLE (PluginEditorState)
};

} // namespace Quenwick
