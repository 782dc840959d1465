#pragma once

#include "params/Parameter.h"
#include "params/ParameterTable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <memory>

namespace parlo { class CallQueue; }

namespace Quenwick
{

// The authoritative state of the plug-in on the audio queue: the 122
// parameters, created in index order with their identifiers and initial
// values, and the host chunk: the state tree ("state" with "presets" and
// "parameters") in JUCE's binary value-tree format, holding one program.
class PluginProcessorState
{
public:
    explicit PluginProcessorState (parlo::CallQueue& audioQueue);
    ~PluginProcessorState();

    int getNumParameters() const noexcept { return kNumParameters; }
    Parameter& getParameter (int index);
    const Parameter& getParameter (int index) const;

    // Host chunks. A chunk that is not a state tree with a valid current
    // program is ignored; a valid one sets the parameters it holds (queued
    // on the audio queue like every parameter write).
    void writeState (juce::MemoryBlock& destination) const;
    void readState (const void* data, int sizeInBytes);

private:
    juce::ValueTree createStateTree() const;
    // Sets the parameters of the list whose tags lie in [first, end).
    void applyParameters (const juce::ValueTree& parameterList, int first, int end);

    std::array<std::unique_ptr<Parameter>, kNumParameters> parameters;

    JUCE_DECLARE_NON_COPYABLE (PluginProcessorState)
};

} // namespace Quenwick
