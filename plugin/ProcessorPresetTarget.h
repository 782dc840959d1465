#pragma once

#include "state/PresetLoadTarget.h"

#include <functional>

namespace Quenwick
{

class SelvoraAudioProcessor;

/** The preset jobs' target in the plug-in: state changes go to the
    processor's audio queue; setInteractive goes to the editor that runs
    the job. */
class ProcessorPresetTarget : public PresetLoadTarget
{
public:
    using InteractiveSetter = std::function<void (bool)>;

    ProcessorPresetTarget (SelvoraAudioProcessor& processor, InteractiveSetter setInteractive);

    int getNumPresets() override;
    void postInsertPreset (int index, juce::ValueTree preset) override;
    void startProgramChange (int index) override;
    void postLoadPresets (juce::ValueTree presets, bool importing) override;
    void postSetState (juce::ValueTree state) override;
    void setInteractive (bool interactive) override;

private:
    SelvoraAudioProcessor& processor;
    InteractiveSetter interactiveSetter;
};

} // namespace Quenwick
