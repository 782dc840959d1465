#pragma once

#include "params/Parameter.h"
#include "params/ParameterTable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace parlo { class CallQueue; }

namespace Quenwick
{

// The authoritative state of the plug-in on the audio queue: the 122
// parameters, created in index order with their identifiers and initial
// values. The bank of programs and the host chunk format live here as well.
class PluginProcessorState
{
public:
    explicit PluginProcessorState (parlo::CallQueue& audioQueue);
    ~PluginProcessorState();

    int getNumParameters() const noexcept { return kNumParameters; }
    Parameter& getParameter (int index);
    const Parameter& getParameter (int index) const;

    // Host chunks. Nothing is written until the program model exists, and
    // chunks given to the plug-in change nothing.
    void writeState (juce::MemoryBlock& destination) const;
    void readState (const void* data, int sizeInBytes);

private:
    std::array<std::unique_ptr<Parameter>, kNumParameters> parameters;

    JUCE_DECLARE_NON_COPYABLE (PluginProcessorState)
};

} // namespace Quenwick
