/*
 * Converts programs of the plug-in's earlier generation into preset trees. One table gives every
 * old parameter its new index or -1, and both the parameter values and the controller assignments
 * go through it, so the two cannot disagree. Values are limited to 0..1 on their way into the
 * tree, while a Program keeps them as they came in. convertPrograms runs convertProgram on each
 * program, which writes the properties first, then the parameters, then the controllers.
 */
#include "state/VstProgram.h"

#include "state/StateTree.h"

#include <algorithm>
#include <cmath>

namespace Quenwick::Vst
{

namespace
{
/** The old parameters that survive, as inclusive ranges; in this order they
    become the preset parameters 0..120. */
struct OldRange
{
    int first;
    int last;
};

// Order and bounds decide the new indices: 0..10 keep theirs, 15 becomes 11, 25 becomes 17 and 170
// becomes 120. Widening or removing a range shifts every index after it, and a bound above 180
// would write past the end of newIndex.
constexpr OldRange survivingOldParameters[] = {
    { 0, 10 }, { 15, 20 }, { 25, 29 }, { 34, 37 }, { 42, 43 }, { 47, 56 }, { 61, 71 }, { 76, 86 },
    { 91, 92 }, { 96, 106 }, { 109, 109 }, { 112, 121 }, { 124, 133 }, { 136, 141 }, { 146, 157 },
    { 162, 170 },
};

struct ParameterMap
{
    std::array<int, Program::numParameters> newIndex {};

    ParameterMap()
    {
        // Whatever the ranges leave out, such as 11 to 14, keeps this -1 and counts as dropped.
        newIndex.fill (-1);
        int next = 0;
        for (const auto& range : survivingOldParameters)
            for (int old = range.first; old <= range.last; ++old)
                newIndex[(size_t) old] = next++;
    }
};

const ParameterMap& parameterMap()
{
    // Built on the first call; the language makes other threads wait until it is complete.
    static const ParameterMap map;
    return map;
}

/** Old values are normalised like today's; a damaged one (out of range or
    not a number) is brought into 0..1 rather than passed on to the sound. */
double normalised (float value)
{
    // jlimit alone would let a NaN through, because its comparisons with both bounds are false;
    // hence the separate test.
    return std::isnan (value) ? 0.0 : (double) juce::jlimit (0.0f, 1.0f, value);
}

// A ValueTree is a handle to shared data, so a child appended through this copy of parent shows up
// in the caller's tree. A child that already has the tag is returned as it is, which keeps
// repeated calls from adding duplicates.
juce::ValueTree findOrAppendWithTag (juce::ValueTree parent, const juce::Identifier& type, int tag)
{
    auto child = findChildWithTag (parent, tag);
    if (! child.isValid())
    {
        child = juce::ValueTree (type);
        child.setProperty (StateIds::tag, tag, nullptr);
        parent.appendChild (child, nullptr);
    }
    return child;
}

bool drives (const std::vector<Program::ControllerEntry>& entries, int oldParameter)
{
    return std::any_of (entries.begin(), entries.end(),
                        [oldParameter] (const auto& entry) { return entry.parameter == oldParameter; });
}

void convertControllers (const Program& program, juce::ValueTree controllers)
{
    // Controllers appear in the order of the lowest old parameter they
    // drive; a controller that drives only dropped parameters disappears.
    for (int old = 0; old < Program::numParameters; ++old)
    {
        for (int c = 0; c < Program::numControllers; ++c)
        {
            const auto& entries = program.controllers[(size_t) c];
            if (! drives (entries, old))
                continue;

            // The whole list is written again for each old parameter it drives, and the lookup by
            // tag makes the repeats harmless. With entries for 20 and 3, the pass for old 3
            // creates targets 16 and 3, and the pass for old 20 sets the same two again.
            for (const auto& entry : entries)
            {
                const int mapped = mapOldParameter (entry.parameter);
                if (mapped < 0)
                    continue;

                // Looked up only once a surviving entry is at hand, so a controller without one
                // leaves no empty child.
                auto controller = findOrAppendWithTag (controllers, StateIds::controller, c);
                auto target = findOrAppendWithTag (controller, StateIds::entry, mapped);
                target.setProperty (StateIds::min, normalised (entry.minimum), nullptr);
                target.setProperty (StateIds::max, normalised (entry.maximum), nullptr);
            }
        }
    }
}
} // namespace

// The range is stored as given; convertControllers limits it to 0..1 later.
void Program::setController (int controller, int parameter, float minimum, float maximum)
{
    if (controller < 0 || controller >= numControllers || parameter < 0 || parameter >= numParameters)
        return;

    auto& entries = controllers[(size_t) controller];
    auto existing = std::find_if (entries.begin(), entries.end(),
                                  [parameter] (const auto& entry) { return entry.parameter == parameter; });
    if (existing != entries.end())
    {
        existing->minimum = minimum;
        existing->maximum = maximum;
    }
    else
    {
        entries.push_back ({ parameter, minimum, maximum });
    }
}

int mapOldParameter (int oldIndex)
{
    if (oldIndex < 0 || oldIndex >= Program::numParameters)
        return -1;
    return parameterMap().newIndex[(size_t) oldIndex];
}

juce::ValueTree convertProgram (const Program& program)
{
    juce::ValueTree preset (StateIds::preset);
    preset.setProperty (StateIds::name, program.name, nullptr);
    preset.setProperty (StateIds::category, "Imported", nullptr);
    preset.setProperty (StateIds::author, juce::String(), nullptr);
    preset.setProperty (StateIds::url, juce::String(), nullptr);
    preset.setProperty (StateIds::info, juce::String(), nullptr);

    auto controllers = preset.getOrCreateChildWithName (StateIds::midi, nullptr)
                           .getOrCreateChildWithName (StateIds::controllers, nullptr);

    auto parameters = preset.getOrCreateChildWithName (StateIds::parameters, nullptr);
    for (int old = 0; old < Program::numParameters; ++old)
    {
        // New indices rise with the old ones, so the children end up in tag order.
        const int mapped = mapOldParameter (old);
        if (mapped < 0)
            continue;

        juce::ValueTree parameter (StateIds::parameter);
        parameter.setProperty (StateIds::tag, mapped, nullptr);
        parameter.setProperty (StateIds::value, normalised (program.parameters[(size_t) old]), nullptr);
        parameters.appendChild (parameter, nullptr);
    }

    convertControllers (program, controllers);
    return preset;
}

juce::ValueTree convertPrograms (const std::vector<Program>& programs)
{
    juce::ValueTree presets (StateIds::presets);
    for (const auto& program : programs)
        presets.appendChild (convertProgram (program), nullptr);
    return presets;
}

} // namespace Quenwick::Vst
