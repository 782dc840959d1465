#include "state/StateTree.h"

namespace Quenwick
{

namespace
{
juce::ValueTree createParameter (int tag, float value)
{
    juce::ValueTree parameter (StateIds::parameter);
    parameter.setProperty (StateIds::tag, tag, nullptr);
    parameter.setProperty (StateIds::value, (double) value, nullptr);
    return parameter;
}

bool everyChildHas (const juce::ValueTree& parent, std::initializer_list<juce::Identifier> properties)
{
    for (const auto& child : parent)
        for (const auto& property : properties)
            if (! child.hasProperty (property))
                return false;
    return true;
}

bool isValidParameterList (const juce::ValueTree& parameters)
{
    return parameters.isValid() && everyChildHas (parameters, { StateIds::tag, StateIds::value });
}
} // namespace

juce::ValueTree createDefaultState (const PresetProvider& provider)
{
    juce::ValueTree state (StateIds::state);
    state.setProperty (StateIds::version, 0, nullptr);
    state.setProperty (StateIds::currentProgramIndex, 0, nullptr);

    auto presets = state.getOrCreateChildWithName (StateIds::presets, nullptr);
    for (int i = 0; i < provider.getNumPresets(); ++i)
        presets.appendChild (createPreset (provider.getPreset (i)), nullptr);

    auto parameters = state.getOrCreateChildWithName (StateIds::parameters, nullptr);
    for (int i = 0; i < provider.getNumStateParameters(); ++i)
        parameters.appendChild (createParameter (i + provider.getNumPresetParameters(),
                                                 provider.getStateParameterDefault (i)),
                                nullptr);
    return state;
}

juce::ValueTree createPreset (const PresetProvider::Preset& source)
{
    juce::ValueTree preset (StateIds::preset);
    preset.setProperty (StateIds::name, source.getName(), nullptr);
    preset.setProperty (StateIds::category, source.getCategory(), nullptr);
    preset.setProperty (StateIds::author, source.getAuthor(), nullptr);
    preset.setProperty (StateIds::url, source.getUrl(), nullptr);
    preset.setProperty (StateIds::info, source.getInfo(), nullptr);
    preset.setProperty (StateIds::version, source.getVersion(), nullptr);

    preset.getOrCreateChildWithName (StateIds::midi, nullptr)
        .appendChild (juce::ValueTree (StateIds::controllers), nullptr);

    auto parameters = preset.getOrCreateChildWithName (StateIds::parameters, nullptr);
    for (int i = 0; i < source.getNumParameters(); ++i)
        parameters.appendChild (createParameter (i, source.getParameterValue (i)), nullptr);
    return preset;
}

bool isValidPreset (const juce::ValueTree& preset)
{
    if (! preset.isValid())
        return false;

    for (const auto& property : { StateIds::name, StateIds::category, StateIds::author, StateIds::url, StateIds::info })
        if (! preset.hasProperty (property))
            return false;

    if (! isValidParameterList (preset.getChildWithName (StateIds::parameters)))
        return false;

    const auto controllers = preset.getChildWithName (StateIds::midi).getChildWithName (StateIds::controllers);
    if (! controllers.isValid() || ! everyChildHas (controllers, { StateIds::tag }))
        return false;

    for (const auto& controller : controllers)
        if (! everyChildHas (controller, { StateIds::tag, StateIds::min, StateIds::max }))
            return false;

    return true;
}

bool isValidBank (const juce::ValueTree& presets)
{
    if (! presets.isValid())
        return false;

    for (const auto& preset : presets)
        if (! isValidPreset (preset))
            return false;
    return true;
}

bool isValidState (const juce::ValueTree& state)
{
    return state.hasProperty (StateIds::currentProgramIndex)
        && state.hasProperty (StateIds::version)
        && isValidBank (state.getChildWithName (StateIds::presets))
        && isValidParameterList (state.getChildWithName (StateIds::parameters));
}

float readPresetParameterValue (const juce::ValueTree& preset, int i)
{
    return (float) (double) preset.getChildWithName (StateIds::parameters).getChild (i)
        .getProperty (StateIds::value, 0.0);
}

bool hasMidiMappings (const juce::ValueTree& preset)
{
    return preset.getChildWithName (StateIds::midi).getChildWithName (StateIds::controllers).getNumChildren() > 0;
}

juce::ValueTree findChildWithTag (const juce::ValueTree& parent, int tag)
{
    for (const auto& child : parent)
        if ((int) child[StateIds::tag] == tag)
            return child;
    return {};
}

} // namespace Quenwick
