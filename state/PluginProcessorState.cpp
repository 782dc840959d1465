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

namespace
{
juce::ValueTree createParameterList (const PluginProcessorState& state, int first, int end)
{
    juce::ValueTree list ("parameters");
    for (int i = first; i < end; ++i)
    {
        juce::ValueTree parameter ("parameter");
        parameter.setProperty ("tag", i, nullptr);
        parameter.setProperty ("value", (double) state.getParameter (i).getValue(), nullptr);
        list.appendChild (parameter, nullptr);
    }
    return list;
}

bool isValidParameterList (const juce::ValueTree& list)
{
    if (! list.isValid())
        return false;
    for (const auto& parameter : list)
        if (! parameter.hasProperty ("tag") || ! parameter.hasProperty ("value"))
            return false;
    return true;
}
} // namespace

juce::ValueTree PluginProcessorState::createStateTree() const
{
    juce::ValueTree preset ("preset");
    for (const char* property : { "name", "category", "author", "url", "info" })
        preset.setProperty (property, juce::String(), nullptr);
    juce::ValueTree midi ("midi");
    midi.appendChild (juce::ValueTree ("controllers"), nullptr);
    preset.appendChild (midi, nullptr);
    preset.appendChild (createParameterList (*this, 0, kNumProgramParameters), nullptr);

    juce::ValueTree presets ("presets");
    presets.appendChild (preset, nullptr);

    juce::ValueTree state ("state");
    state.setProperty ("version", 0, nullptr);
    state.setProperty ("currentProgramIndex", 0, nullptr);
    state.appendChild (presets, nullptr);
    state.appendChild (createParameterList (*this, kNumProgramParameters, kNumParameters), nullptr);
    return state;
}

void PluginProcessorState::writeState (juce::MemoryBlock& destination) const
{
    destination.reset();
    juce::MemoryOutputStream stream (destination, false);
    createStateTree().writeToStream (stream);
}

void PluginProcessorState::readState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto state = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);
    if (! state.hasType ("state") || ! state.hasProperty ("version") || ! state.hasProperty ("currentProgramIndex"))
        return;

    const auto current = state.getChildWithName ("presets").getChild ((int) state["currentProgramIndex"]);
    const auto programParameters = current.getChildWithName ("parameters");
    const auto stateParameters = state.getChildWithName ("parameters");
    if (! isValidParameterList (programParameters) || ! isValidParameterList (stateParameters))
        return;

    applyParameters (programParameters, 0, kNumProgramParameters);
    applyParameters (stateParameters, kNumProgramParameters, kNumParameters);
}

void PluginProcessorState::applyParameters (const juce::ValueTree& parameterList, int first, int end)
{
    for (const auto& parameter : parameterList)
    {
        const int tag = parameter["tag"];
        if (tag >= first && tag < end)
            getParameter (tag).setValue ((float) (double) parameter["value"]);
    }
}

} // namespace Quenwick
