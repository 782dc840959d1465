/*
 * Passes the preset jobs' requests on to the processor, its program change manager or the editor's
 * callback. It holds only a reference to the processor, which must outlive it.
 */
#include "plugin/ProcessorPresetTarget.h"

#include "plugin/SelvoraAudioProcessor.h"

namespace Quenwick
{

ProcessorPresetTarget::ProcessorPresetTarget (SelvoraAudioProcessor& processorToChange, InteractiveSetter setter)
    : processor (processorToChange), interactiveSetter (std::move (setter))
{
}

int ProcessorPresetTarget::getNumPresets()
{
    auto& state = processor.getPluginState();
    // Held until the return, so the count is not read while a block is changing the tree.
    const juce::ScopedLock lock (state.getTreeLock());
    return state.getNumPresets();
}

void ProcessorPresetTarget::postInsertPreset (int index, juce::ValueTree preset)
{
    processor.postInsertPreset (index, std::move (preset));
}

void ProcessorPresetTarget::startProgramChange (int index)
{
    processor.getPluginState().getProgramChangeManager().startProgramChange (index);
}

void ProcessorPresetTarget::postLoadPresets (juce::ValueTree presets, bool importing)
{
    // Importing adds to the present presets; otherwise the new ones replace them.
    processor.postLoadPresets (std::move (presets), importing);
}

void ProcessorPresetTarget::postSetState (juce::ValueTree state)
{
    processor.postSetState (std::move (state));
}

void ProcessorPresetTarget::setInteractive (bool interactive)
{
    // Calling an empty std::function would throw.
    if (interactiveSetter)
        interactiveSetter (interactive);
}

} // namespace Quenwick
