/*
 * Builds the plug-in's state as a tree and checks trees that come from elsewhere before their
 * values are used. createDefaultState assembles a bank from createPreset and adds the state
 * parameters; the isValid functions mirror that layout, from state to bank to preset, and stop at
 * the first failure. They combine small property checks through every and everyChild. The readers
 * at the end do not validate, so they suit trees that were built here or have passed a check.
 */
#include "state/StateTree.h"

#include <cmath>
#include <limits>

namespace Quenwick
{

namespace
{
juce::ValueTree createParameter (int tag, float value)
{
    juce::ValueTree parameter (StateIds::parameter);
    parameter.setProperty (StateIds::tag, tag, nullptr);
    // A var has no float type, so the value is widened to double, which loses nothing when it is
    // narrowed again on reading.
    parameter.setProperty (StateIds::value, (double) value, nullptr);
    return parameter;
}

// What the plug-in reads from a tree must be readable as it reads it. A
// non-finite double cannot be turned into text or an integer, and a
// parameter value or MIDI range outside 0..1 would reach the sound.
bool isText (const juce::var& v)
{
    return ! v.isDouble() || std::isfinite ((double) v);
}

// Converting a double outside the int range to int is undefined, so such a tag is refused. NaN and
// infinity fail the comparisons as well.
bool isTag (const juce::var& v)
{
    if (! v.isDouble())
        return true;
    const auto value = (double) v;
    return value >= (double) std::numeric_limits<int>::min() && value <= (double) std::numeric_limits<int>::max();
}

bool isNormalised (const juce::var& v)
{
    const auto value = (double) v;
    return value >= 0.0 && value <= 1.0; // false for NaN too
}

using PropertyCheck = bool (*) (const juce::var&);

struct PropertyRule
{
    // Held by reference: the rule lists name the global StateIds identifiers, which outlive them.
    const juce::Identifier& name;
    PropertyCheck check;
};

bool every (const juce::ValueTree& tree, std::initializer_list<PropertyRule> rules)
{
    // Presence is tested first because a missing property reads as a void var, which converts to 0
    // and would pass isNormalised.
    for (const auto& rule : rules)
        if (! tree.hasProperty (rule.name) || ! rule.check (tree[rule.name]))
            return false;
    return true;
}

// A parent without children passes, so callers that need the parent itself must test isValid
// separately.
bool everyChild (const juce::ValueTree& parent, std::initializer_list<PropertyRule> rules)
{
    for (const auto& child : parent)
        if (! every (child, rules))
            return false;
    return true;
}

bool isTextWhenPresent (const juce::ValueTree& tree, const juce::Identifier& name)
{
    return ! tree.hasProperty (name) || isText (tree[name]);
}

bool isValidParameterList (const juce::ValueTree& parameters)
{
    return parameters.isValid()
        && everyChild (parameters, { { StateIds::tag, isTag }, { StateIds::value, isNormalised } });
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
    // State parameter tags continue after the preset parameters: with 181 of those, the first
    // state parameter gets tag 181. Tags thus stay distinct across both groups.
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

    // The empty controllers element is written even without assignments, because isValidPreset
    // requires it.
    preset.getOrCreateChildWithName (StateIds::midi, nullptr)
        .appendChild (juce::ValueTree (StateIds::controllers), nullptr);

    auto parameters = preset.getOrCreateChildWithName (StateIds::parameters, nullptr);
    for (int i = 0; i < source.getNumParameters(); ++i)
        parameters.appendChild (createParameter (i, source.getParameterValue (i)), nullptr);
    return preset;
}

bool isValidPreset (const juce::ValueTree& preset)
{
    // The five texts are mandatory, while version may be absent but must be readable if it is
    // there.
    if (! preset.isValid()
        || ! every (preset, { { StateIds::name, isText }, { StateIds::category, isText }, { StateIds::author, isText },
                              { StateIds::url, isText }, { StateIds::info, isText } })
        || ! isTextWhenPresent (preset, StateIds::version))
        return false;

    if (! isValidParameterList (preset.getChildWithName (StateIds::parameters)))
        return false;

    // Looking up a child of an invalid tree gives another invalid tree, so the one isValid test
    // below covers a missing midi element too.
    const auto controllers = preset.getChildWithName (StateIds::midi).getChildWithName (StateIds::controllers);
    if (! controllers.isValid() || ! everyChild (controllers, { { StateIds::tag, isTag } }))
        return false;

    // Second level: the children of a controller each carry their own tag and range.
    for (const auto& controller : controllers)
        if (! everyChild (controller, { { StateIds::tag, isTag }, { StateIds::min, isNormalised },
                                        { StateIds::max, isNormalised } }))
            return false;
    return true;
}

// One bad preset rejects the whole bank; a bank with no presets passes.
bool isValidBank (const juce::ValueTree& presets)
{
    if (! presets.isValid() || ! isTextWhenPresent (presets, StateIds::name))
        return false;
    for (const auto& preset : presets)
        if (! isValidPreset (preset))
            return false;
    return true;
}

bool isValidState (const juce::ValueTree& state)
{
    // The program index is only checked to be readable as an int, not compared with the number of
    // presets. The version need only be present.
    return state.hasProperty (StateIds::currentProgramIndex) && isTag (state[StateIds::currentProgramIndex])
        && state.hasProperty (StateIds::version)
        && isValidBank (state.getChildWithName (StateIds::presets))
        && isValidParameterList (state.getChildWithName (StateIds::parameters));
}

// Finds the parameter by position, not by tag, so it relies on the order in which createPreset
// appends them. An i outside the list gives an invalid child and therefore 0.
float readPresetParameterValue (const juce::ValueTree& preset, int i)
{
    return (float) (double) preset.getChildWithName (StateIds::parameters).getChild (i)
        .getProperty (StateIds::value, 0.0);
}

bool hasMidiMappings (const juce::ValueTree& preset)
{
    return preset.getChildWithName (StateIds::midi).getChildWithName (StateIds::controllers).getNumChildren() > 0;
}

// With duplicate tags the first child wins. A child lacking the property reads as tag 0, so it
// would match a search for 0.
juce::ValueTree findChildWithTag (const juce::ValueTree& parent, int tag)
{
    for (const auto& child : parent)
        if ((int) child[StateIds::tag] == tag)
            return child;
    return {};
}

} // namespace Quenwick
