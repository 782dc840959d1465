#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Quenwick
{

/** What loading presets changes: the processor's state, through operations
    posted to the audio thread, and the editor, which stops taking input
    until the new state arrives. Called on the message thread. */
class PresetLoadTarget
{
public:
    virtual ~PresetLoadTarget() = default;

    virtual int getNumPresets() = 0;
    virtual void postInsertPreset (int index, juce::ValueTree preset) = 0;
    /** Selects index with the program change fade. */
    virtual void startProgramChange (int index) = 0;
    /** importing appends the presets; otherwise they replace the bank. */
    virtual void postLoadPresets (juce::ValueTree presets, bool importing) = 0;
    virtual void postSetState (juce::ValueTree state) = 0;
    virtual void setInteractive (bool interactive) = 0;
};

} // namespace Quenwick
