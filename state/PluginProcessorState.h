#pragma once

#include "params/Parameter.h"
#include "state/PluginState.h"
#include "state/PresetProvider.h"
#include "state/ProgramChangeManager.h"

#include <memory>
#include <vector>

namespace Quenwick
{

/** The authoritative state, owned by the processor and living on the
    "Audio" queue: the bank, the parameters, the MIDI assignments that act
    on sound and the program change manager.

    The tree lock keeps threads other than the audio thread (the host's
    chunk calls, the editor taking its copy) from touching the tree while
    the audio thread works on it. The audio thread only ever try-locks it
    (see SelvoraAudioProcessor::processBlock), so it never waits. */
class PluginProcessorState : public PluginState,
                             public ProgramChangeListener
{
public:
    PluginProcessorState (const PresetProvider& provider, parlo::CallQueue& audioQueue);
    ~PluginProcessorState() override;

    Parameter& getParameter (int index);
    const Parameter& getParameter (int index) const;
    ProgramChangeManager& getProgramChangeManager() noexcept { return programChangeManager; }

    juce::CriticalSection& getTreeLock() const noexcept { return treeLock; }

    /** Any thread: a deep copy of the whole tree. */
    juce::ValueTree copyState() const;

    // PluginState
    void setState (juce::ValueTree state) override;
    void removePreset (int index, int programToSelect) override;
    void selectProgram (int index, bool notify) override;
    void addListener (Listener* listener, parlo::CallQueue& queue) override;

    // ProgramChangeListener: the silent point of a faded change.
    void programChanged (int index) override;

private:
    void selectProgramAtSilence (int index);

    mutable juce::CriticalSection treeLock;
    ProgramChangeManager programChangeManager;
    std::vector<std::unique_ptr<Parameter>> parameters;

    JUCE_DECLARE_NON_COPYABLE (PluginProcessorState)
};

} // namespace Quenwick
