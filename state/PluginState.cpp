/*
 * Holds the value tree with the preset bank, the global parameters and the current program index,
 * edits it and reports to listeners. currentPreset is a handle to a node inside that tree, so an
 * operation that swaps the tree, the bank or the selected node must point it at the new node.
 * selectProgram does so and reloads the MIDI mappings from that preset, while the mapping
 * callbacks write later edits back into it. Listeners are notified after the edit, and
 * stateChanged carries a deep copy.
 */
#include "state/PluginState.h"

#include "state/StateTree.h"

namespace Quenwick
{

// The counts read stateTree, so it must stay declared before them in the class. The preset
// parameter count comes from the first preset and is 0 for an empty bank. setState does not count
// again, so a later tree needs the same layout.
PluginState::PluginState (juce::ValueTree state, parlo::CallQueue& queue)
    : stateTree (std::move (state)),
      numStateParameters (stateTree.getChildWithName (StateIds::parameters).getNumChildren()),
      numPresetParameters (presetList().getChild (0).getChildWithName (StateIds::parameters).getNumChildren()),
      callQueue (queue),
      midiControl (queue)
{
    currentPreset = presetList().getChild (getCurrentProgramIndex());
    midiControl.addListener (this, callQueue);
}

PluginState::~PluginState()
{
    midiControl.removeListener (this);
}

juce::ValueTree PluginState::presetList() const
{
    return stateTree.getChildWithName (StateIds::presets);
}

juce::ValueTree PluginState::controllerList() const
{
    return currentPreset.getChildWithName (StateIds::midi).getChildWithName (StateIds::controllers);
}

void PluginState::parameterChanged (int index, float value)
{
    // Tags run on across both lists: with 100 preset parameters, index 99 is looked up in the
    // selected preset and index 100 in the global list, still as tag 100.
    const auto list = index < numPresetParameters ? currentPreset.getChildWithName (StateIds::parameters)
                                                  : stateTree.getChildWithName (StateIds::parameters);
    auto parameter = findChildWithTag (list, index);
    if (parameter.isValid())
        parameter.setProperty (StateIds::value, (double) value, nullptr);
}

int PluginState::getNumParameters() const       { return numPresetParameters + numStateParameters; }
int PluginState::getNumStateParameters() const  { return numStateParameters; }
int PluginState::getNumPresetParameters() const { return numPresetParameters; }
int PluginState::getNumPresets() const          { return presetList().getNumChildren(); }
juce::ValueTree PluginState::getState() const   { return stateTree; }
MidiControl& PluginState::getMidiControl()      { return midiControl; }

int PluginState::getCurrentProgramIndex() const
{
    return (int) stateTree.getProperty (StateIds::currentProgramIndex, 0);
}

juce::ValueTree PluginState::getPreset (int index) const
{
    return presetList().getChild (index);
}

juce::ValueTree PluginState::getPresets() const
{
    return presetList().createCopy();
}

juce::String PluginState::getPresetProperty (int index, const juce::String& name) const
{
    if (name.isEmpty())
        return {};
    return getPreset (index).getProperty (juce::Identifier (name)).toString();
}

void PluginState::setState (juce::ValueTree state)
{
    stateTree = std::move (state);
    // currentPreset still points into the old tree here, so the program is selected again from the
    // index in the new one.
    selectProgram (getCurrentProgramIndex(), true);
    listeners.queue (&Listener::stateChanged, stateTree.createCopy());
}

void PluginState::setCurrentProgram (int index)
{
    if (callQueue.isAssociatedWithCurrentThread())
        selectProgram (index, true);
    else
        callQueue.call (&PluginState::selectProgram, this, index, true);
}

void PluginState::setPresetProperty (int index, const juce::String& name, const juce::String& value)
{
    if (callQueue.isAssociatedWithCurrentThread())
        applyPresetProperty (index, name, value);
    else
        callQueue.call (&PluginState::applyPresetProperty, this, index, name, value);
}

// The index is stored first, and currentPreset must be set before loadMidiControllers reads it. An
// index outside the bank gives an invalid currentPreset and no mappings.
void PluginState::selectProgram (int index, bool notify)
{
    stateTree.setProperty (StateIds::currentProgramIndex, index, nullptr);
    currentPreset = presetList().getChild (index);
    loadMidiControllers();

    if (notify)
        listeners.queue (&Listener::programChanged, index);
}

void PluginState::replacePreset (int index, juce::ValueTree preset)
{
    auto presets = presetList();
    if (! juce::isPositiveAndBelow (index, presets.getNumChildren()))
        return;

    presets.removeChild (index, nullptr);
    // The copy goes to the position just vacated, so the other indices stay valid. It is needed
    // because a node can have only one parent.
    presets.addChild (preset.createCopy(), index, nullptr);

    if (index == getCurrentProgramIndex())
    {
        // The old handle would keep the removed node alive, and parameter changes would go there
        // instead of into the bank.
        currentPreset = presets.getChild (index);
        loadMidiControllers();
    }

    listeners.queue (&Listener::presetChanged, index, preset);
}

void PluginState::insertPreset (int index, juce::ValueTree preset)
{
    auto presets = presetList();
    index = juce::jlimit (0, presets.getNumChildren(), index);
    presets.addChild (preset.createCopy(), index, nullptr);

    const int current = getCurrentProgramIndex();
    // Presets from index on have moved up by one. With program 2 current, an insert at 1 selects
    // 3, which is the same preset.
    if (current >= index)
        selectProgram (current + 1, true);

    listeners.queue (&Listener::stateChanged, stateTree.createCopy());
}

void PluginState::removePreset (int index, int programToSelect)
{
    auto presets = presetList();
    if (! juce::isPositiveAndBelow (index, presets.getNumChildren()))
        return;

    presets.removeChild (index, nullptr);

    // programToSelect counts positions as they were before the removal: removing 1 with 3
    // requested selects 2, the same preset. Removing a preset behind the current one leaves the
    // selection alone and ignores programToSelect.
    if (index <= getCurrentProgramIndex())
        selectProgram (programToSelect > index ? programToSelect - 1 : programToSelect, true);

    listeners.queue (&Listener::stateChanged, stateTree.createCopy());
}

void PluginState::setPresets (juce::ValueTree presets)
{
    stateTree.removeChild (presetList(), nullptr);
    // The bank is attached without a copy, so the caller's handle now refers to live state. It
    // must not have a parent already.
    stateTree.addChild (presets, 0, nullptr);
    selectProgram (0, false);
    listeners.queue (&Listener::stateChanged, stateTree.createCopy());
}

void PluginState::appendPresets (juce::ValueTree presets)
{
    auto bank = presetList();
    // Each preset still belongs to the source bank, hence the copy. Appending leaves the current
    // index valid.
    for (const auto& preset : presets)
        bank.appendChild (preset.createCopy(), nullptr);
    listeners.queue (&Listener::stateChanged, stateTree.createCopy());
}

void PluginState::applyPresetProperty (int index, const juce::String& name, const juce::String& value)
{
    auto preset = getPreset (index);
    if (name.isEmpty() || ! preset.isValid())
        return;

    preset.setProperty (juce::Identifier (name), value, nullptr);
    listeners.queue (&Listener::presetPropertyChanged, index, name, value);
}

void PluginState::loadMidiControllers()
{
    midiControl.clearMappings();

    for (const auto& controller : controllerList())
        for (const auto& entry : controller)
            midiControl.setMapping ((int) controller[StateIds::tag], (int) entry[StateIds::tag],
                                    (float) (double) entry[StateIds::min], (float) (double) entry[StateIds::max]);
}

// Finds or creates the controller node, then its entry for the parameter, so a repeated pair
// overwrites the range. Controller 7 on parameter 12 from 0.2 to 0.8 becomes a node tagged 7
// holding an entry tagged 12 with that min and max.
void PluginState::mappingChanged (int controller, int parameter, float minimum, float maximum)
{
    auto controllers = controllerList();
    if (! controllers.isValid())
        return;

    auto controllerTree = findChildWithTag (controllers, controller);
    if (! controllerTree.isValid())
    {
        controllerTree = juce::ValueTree (StateIds::controller);
        controllerTree.setProperty (StateIds::tag, controller, nullptr);
        controllers.appendChild (controllerTree, nullptr);
    }

    auto entry = findChildWithTag (controllerTree, parameter);
    if (! entry.isValid())
    {
        entry = juce::ValueTree (StateIds::entry);
        entry.setProperty (StateIds::tag, parameter, nullptr);
        controllerTree.appendChild (entry, nullptr);
    }

    entry.setProperty (StateIds::min, (double) minimum, nullptr);
    entry.setProperty (StateIds::max, (double) maximum, nullptr);
}

void PluginState::mappingRemoved (int controller, int parameter)
{
    auto controllerTree = findChildWithTag (controllerList(), controller);
    // An unknown controller or parameter gives an invalid tree, and removing that does nothing.
    // The controller node stays when its last entry goes, and mappingChanged uses it again.
    controllerTree.removeChild (findChildWithTag (controllerTree, parameter), nullptr);
}

void PluginState::mappingsCleared()
{
    controllerList().removeAllChildren (nullptr);
}

void PluginState::mappingRejected (int, int)
{
}

void PluginState::addListener (Listener* listener, parlo::CallQueue& queue)
{
    listeners.add (listener, queue);

    // The direct call relies on the caller being on that queue's thread.
    if (&queue == &callQueue)
        listener->stateChanged (stateTree.createCopy());
    else
        listeners.queue1 (listener, &Listener::stateChanged, stateTree.createCopy());
}

void PluginState::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

} // namespace Quenwick
