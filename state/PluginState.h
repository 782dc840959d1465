#pragma once

#include "midi/MidiControl.h"
#include "params/ParameterListener.h"
#include "parlo/CallQueue.h"
#include "parlo/Listeners.h"
#include "state/ProgramChangeListener.h"

#include <juce_data_structures/juce_data_structures.h>

namespace Quenwick
{

/** The state tree ("state" with its "presets" and global "parameters") and
    the only code that changes it. The selected preset is edited in place:
    a parameter change is a change of that preset in the bank.

    An instance belongs to one call queue. Queries and the owner-thread
    operations run on that queue's thread; setCurrentProgram and
    setPresetProperty may be called from any thread and are posted there.
    Listeners hear of changes later, on their own queues. */
class PluginState : public ParameterListener,
                    public MidiControl::Listener
{
public:
    class Listener : public ProgramChangeListener
    {
    public:
        virtual void stateChanged (juce::ValueTree state) = 0;
        virtual void presetChanged (int index, juce::ValueTree preset) = 0;
        virtual void presetPropertyChanged (int index, juce::String name, juce::String value) = 0;
    };

    /** Takes over state (shared) and selects nothing: the subclass finishes
        construction. */
    PluginState (juce::ValueTree state, parlo::CallQueue& queue);

    // ParameterListener: stores the value into the selected preset, or into
    // the global "parameters" for state parameters.
    void parameterChanged (int index, float value) override;

    ~PluginState() override;

    virtual int getNumParameters() const;
    virtual int getNumStateParameters() const;
    virtual int getNumPresetParameters() const;
    virtual int getNumPresets() const;
    /** The live tree (shared, not copied). */
    virtual juce::ValueTree getState() const;
    virtual void setState (juce::ValueTree state);
    virtual int getCurrentProgramIndex() const;
    virtual void setCurrentProgram (int index);
    virtual juce::String getPresetProperty (int index, const juce::String& name) const;
    virtual void setPresetProperty (int index, const juce::String& name, const juce::String& value);
    /** The stored preset (shared), or an invalid tree outside the bank. */
    virtual juce::ValueTree getPreset (int index) const;
    virtual void replacePreset (int index, juce::ValueTree preset);
    virtual void insertPreset (int index, juce::ValueTree preset);
    virtual void removePreset (int index, int programToSelect);
    /** A deep copy of the bank. */
    virtual juce::ValueTree getPresets() const;
    virtual void setPresets (juce::ValueTree presets);
    virtual void appendPresets (juce::ValueTree presets);
    virtual MidiControl& getMidiControl();
    virtual void selectProgram (int index, bool notify);
    virtual void applyPresetProperty (int index, const juce::String& name, const juce::String& value);
    virtual void loadMidiControllers();

    // MidiControl::Listener: keeps the selected preset's "controllers" in
    // step with the assignment table.
    void mappingChanged (int controller, int parameter, float minimum, float maximum) override;
    void mappingRemoved (int controller, int parameter) override;
    void mappingsCleared() override;
    void mappingRejected (int controller, int parameter) override;

    /** Registers listener and sends it a deep copy of the tree at once
        (directly when queue is this state's queue, else posted there). */
    virtual void addListener (Listener* listener, parlo::CallQueue& queue);
    void removeListener (Listener* listener);

    parlo::CallQueue& getCallQueue() const noexcept { return callQueue; }

protected:
    juce::ValueTree presetList() const;
    juce::ValueTree controllerList() const;

    juce::ValueTree stateTree;
    juce::ValueTree currentPreset;
    int numStateParameters = 0;
    int numPresetParameters = 0;
    parlo::CallQueue& callQueue;
    parlo::Listeners<Listener> listeners;
    MidiControl midiControl;

private:
    JUCE_DECLARE_NON_COPYABLE (PluginState)
};

} // namespace Quenwick
