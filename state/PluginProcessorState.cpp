/*
 * Holds the tree and the parameters and keeps them in step. setState swaps the tree and
 * selectProgram carries a preset's values into the parameters. The program change manager reports
 * a faded change through programChanged, which moves the selection on the audio queue. setState
 * does not take the tree lock itself, so callers on other threads have to hold it, as the host
 * chunk functions do.
 */
#include "state/PluginProcessorState.h"

#include "state/StateTree.h"

namespace Quenwick
{

// The manager receives this object while the parameter list is still empty, so its constructor
// must not ask for a parameter.
PluginProcessorState::PluginProcessorState (const PresetProvider& provider, parlo::CallQueue& audioQueue)
    : PluginState (createDefaultState (provider).createCopy(), audioQueue),
      programChangeManager (*this, audioQueue)
{
    // Preset parameters come first and state parameters follow, so that a parameter's number
    // equals its position in the list. With 100 preset parameters, state parameter 0 would be
    // number 100. Both sources of the preset count have to agree for this.
    const auto& firstPreset = provider.getPreset (0);
    for (int i = 0; i < numPresetParameters; ++i)
        parameters.push_back (std::make_unique<Parameter> (i, provider.getPresetParameterName (i), audioQueue,
                                                           firstPreset.getParameterValue (i)));

    for (int i = 0; i < numStateParameters; ++i)
        parameters.push_back (std::make_unique<Parameter> (provider.getNumPresetParameters() + i,
                                                           provider.getStateParameterName (i), audioQueue,
                                                           provider.getStateParameterDefault (i)));

    for (auto& parameter : parameters)
        parameter->addListener (this, audioQueue);

    programChangeManager.addListener (this, audioQueue);
}

PluginProcessorState::~PluginProcessorState()
{
    programChangeManager.removeListener (this);
    for (auto& parameter : parameters)
        parameter->removeListener (this);
}

Parameter& PluginProcessorState::getParameter (int index)
{
    // The range is checked in debug builds only; callers have to pass a valid index.
    jassert (juce::isPositiveAndBelow (index, (int) parameters.size()));
    return *parameters[(size_t) index];
}

const Parameter& PluginProcessorState::getParameter (int index) const
{
    jassert (juce::isPositiveAndBelow (index, (int) parameters.size()));
    return *parameters[(size_t) index];
}

juce::ValueTree PluginProcessorState::copyState() const
{
    // The lock is needed only while copying; the caller can then use the result without it.
    const juce::ScopedLock lock (treeLock);
    return stateTree.createCopy();
}

// Takes over the given tree without copying it, so the caller should not go on changing it.
void PluginProcessorState::setState (juce::ValueTree state)
{
    stateTree = std::move (state);
    // Until the program is selected on the audio thread, later writes land
    // in the new tree rather than in the one just replaced.
    currentPreset = presetList().getChild (getCurrentProgramIndex());
    setCurrentProgram (getCurrentProgramIndex());

    // A missing child or value reads as 0.0, so a state with too few entries still sets each state
    // parameter.
    const auto stateParameters = stateTree.getChildWithName (StateIds::parameters);
    for (int i = 0; i < numStateParameters; ++i)
        parameters[(size_t) (numPresetParameters + i)]->setValue (
            (float) (double) stateParameters.getChild (i).getProperty (StateIds::value, 0.0));

    // Listeners run later and perhaps on another thread, so they get a copy rather than the live
    // tree.
    listeners.queue (&Listener::stateChanged, stateTree.createCopy());
}

void PluginProcessorState::removePreset (int index, int programToSelect)
{
    // The last preset cannot be removed, so there is always a program to select.
    if (getNumPresets() > 1)
        PluginState::removePreset (index, programToSelect);
}

void PluginProcessorState::selectProgram (int index, bool notify)
{
    // The base class goes first because the loop below reads the values from currentPreset.
    PluginState::selectProgram (index, notify);

    for (int i = 0; i < numPresetParameters; ++i)
        parameters[(size_t) i]->setValue (readPresetParameterValue (currentPreset, i));

    programChangeManager.setProgram (index);
}

void PluginProcessorState::addListener (Listener* listener, parlo::CallQueue& queue)
{
    // Listeners may be added from other threads, such as by the editor when it opens.
    const juce::ScopedLock lock (treeLock);
    PluginState::addListener (listener, queue);
}

void PluginProcessorState::programChanged (int index)
{
    // The selection changes the tree, which belongs to the audio queue, so a call from another
    // thread is queued and takes effect later.
    if (! callQueue.isAssociatedWithCurrentThread())
        callQueue.call (&PluginProcessorState::selectProgramAtSilence, this, index);
    else
        selectProgramAtSilence (index);
}

// Names the base class version on purpose: the override would set each preset parameter again and
// hand the index back to the manager. An index that is already current is skipped, so listeners
// hear of no change.
void PluginProcessorState::selectProgramAtSilence (int index)
{
    // The program change manager applies the values itself.
    if (index != getCurrentProgramIndex())
        PluginState::selectProgram (index, true);
}

} // namespace Quenwick
