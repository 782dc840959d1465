/*
 * Starts from a copy of the processor's tree and then repeats each reported change on it.
 * Parameters, state and MIDI assignments are registered separately, all on the GUI queue, so the
 * callbacks run there and touch only the mirror.
 */
#include "state/PluginEditorState.h"

#include "state/PluginProcessorState.h"

namespace Quenwick
{

PluginEditorState::PluginEditorState (PluginProcessorState& processorState, parlo::CallQueue& guiQueue)
    : PluginState (processorState.copyState(), guiQueue),
      source (processorState)
{
    for (int i = 0; i < source.getNumParameters(); ++i)
        source.getParameter (i).addListener (this, guiQueue);
    source.addListener (this, guiQueue);
    source.getMidiControl().addListener (&midiForwarder, guiQueue);
}

// Removes each registration made in the constructor, since the source would otherwise keep
// pointers to a destroyed listener. The source must therefore outlive this object.
PluginEditorState::~PluginEditorState()
{
    source.getMidiControl().removeListener (&midiForwarder);
    source.removeListener (this);
    for (int i = 0; i < source.getNumParameters(); ++i)
        source.getParameter (i).removeListener (this);
}

void PluginEditorState::programChanged (int index)
{
    setCurrentProgram (index);
}

void PluginEditorState::stateChanged (juce::ValueTree state)
{
    // A ValueTree is a handle to shared data, and the same tree may be queued to several
    // listeners. The copy gives the mirror a tree of its own.
    setState (state.createCopy());
}

void PluginEditorState::presetChanged (int index, juce::ValueTree preset)
{
    replacePreset (index, preset.createCopy());
}

void PluginEditorState::presetPropertyChanged (int index, juce::String name, juce::String value)
{
    setPresetProperty (index, name, value);
}

void PluginEditorState::MidiForwarder::mappingChanged (int controller, int parameter, float minimum, float maximum)
{
    mirror.setMapping (controller, parameter, minimum, maximum);
}

void PluginEditorState::MidiForwarder::mappingRemoved (int controller, int parameter)
{
    mirror.removeMapping (controller, parameter);
}

void PluginEditorState::MidiForwarder::mappingsCleared()
{
    mirror.clearMappings();
}

} // namespace Quenwick
