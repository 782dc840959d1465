#include "state/PluginProcessorState.h"

namespace Quenwick
{

PluginProcessorState::PluginProcessorState (parlo::CallQueue& audioQueue)
{
    for (int i = 0; i < kNumParameters; ++i)
        parameters[(size_t) i] = std::make_unique<Parameter> (i, getParameterIdentifier (i), audioQueue,
                                                             getDefaultParameterValue (i));
}

PluginProcessorState::~PluginProcessorState() = default;

const Parameter& PluginProcessorState::getParameter (int index) const
{
    jassert (index >= 0 && index < kNumParameters);
    return *parameters[(size_t) index];
}

Parameter& PluginProcessorState::getParameter (int index)
{
    jassert (index >= 0 && index < kNumParameters);
    return *parameters[(size_t) index];
}

void PluginProcessorState::writeState (juce::MemoryBlock& destination) const
{
    destination.reset();
}

void PluginProcessorState::readState (const void*, int) {}

} // namespace Quenwick
