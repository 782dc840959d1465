/*
 * Pins the layout of the state tree and the line between trees the validators accept and those
 * they refuse. One test walks a default state from the root down to single parameters. The others
 * start from a valid preset or state, damage one thing and validate again. Copies of a ValueTree
 * share the same node, so edits are made in place through handles, and each case has to build its
 * own tree.
 */
#include "SmallPresetProvider.h"
#include "state/StateTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace Quenwick
{
namespace
{

// Lists the types of the direct children in order with repeats kept, so one comparison pins order
// and count.
juce::StringArray childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& child : tree)
        types.add (child.getType().toString());
    return types;
}

juce::StringArray propertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());
    return names;
}

TEST (StateTreeTest, DefaultStateHasTheSchemaInOrder)
{
    // Three presets with the default four parameters. Preset 2 is inspected below, where its
    // values run from 0.020 to 0.023 and differ from those of the other rows.
    const test::SmallPresetProvider provider (3);
    const auto state = createDefaultState (provider);

    EXPECT_EQ (state.getType().toString(), "state");
    EXPECT_EQ (propertyNames (state), juce::StringArray ({ "version", "currentProgramIndex" }));
    // The cast to int would also convert text or a double, so the stored type is checked
    // separately.
    EXPECT_TRUE (state["version"].isInt());
    EXPECT_EQ ((int) state["version"], 0);
    EXPECT_EQ ((int) state["currentProgramIndex"], 0);
    EXPECT_EQ (childTypes (state), juce::StringArray ({ "presets", "parameters" }));

    const auto presets = state.getChild (0);
    ASSERT_EQ (presets.getNumChildren(), 3);
    const auto preset = presets.getChild (2);
    EXPECT_EQ (propertyNames (preset), juce::StringArray ({ "name", "category", "author", "url", "info", "version" }));
    EXPECT_EQ (preset["name"].toString(), "P2");
    EXPECT_EQ (preset["version"].toString(), "1.2.4");
    EXPECT_EQ (childTypes (preset), juce::StringArray ({ "midi", "parameters" }));
    EXPECT_EQ (childTypes (preset.getChild (0)), juce::StringArray ({ "controllers" }));
    EXPECT_FALSE (hasMidiMappings (preset));

    const auto parameters = preset.getChild (1);
    ASSERT_EQ (parameters.getNumChildren(), provider.getNumPresetParameters());
    for (int i = 0; i < parameters.getNumChildren(); ++i)
    {
        const auto parameter = parameters.getChild (i);
        EXPECT_EQ (parameter.getType().toString(), "parameter");
        EXPECT_TRUE (parameter["tag"].isInt());
        EXPECT_EQ ((int) parameter["tag"], i);
        EXPECT_TRUE (parameter["value"].isDouble());
        // The tree holds a double and the provider computes a float, hence the comparison with a
        // small tolerance.
        EXPECT_FLOAT_EQ (readPresetParameterValue (preset, i), test::SmallPresetProvider::valueOf (2, i));
    }
    // No parameter has the tag 99, and the lookup answers 0 for it.
    EXPECT_EQ (readPresetParameterValue (preset, 99), 0.0f);

    const auto global = state.getChild (1);
    ASSERT_EQ (global.getNumChildren(), 1);
    // The preset parameters use tags 0 to 3, so the state parameter gets 4.
    EXPECT_EQ ((int) global.getChild (0)["tag"], provider.getNumPresetParameters());
    EXPECT_DOUBLE_EQ ((double) global.getChild (0)["value"], 0.5);

    EXPECT_TRUE (isValidState (state));
}

// One way to damage a valid preset, and whether the result must still pass. The function edits the
// preset's node in place, so the test sees the change through its own handle.
struct Breakage
{
    const char* name;
    std::function<void (juce::ValueTree& preset)> apply;
    bool stillValid;
};

class PresetValidation : public ::testing::TestWithParam<Breakage> {};

TEST_P (PresetValidation, ChecksWhatThePluginReads)
{
    const test::SmallPresetProvider provider (1);
    auto preset = createPreset (provider.getPreset (0));
    // Presets from the provider have no mappings, so one controller with one entry is added by
    // hand. Without it the controller and entry cases would have nothing to damage.
    auto controller = juce::ValueTree ("controller").setProperty ("tag", 7, nullptr);
    controller.appendChild (juce::ValueTree ("entry").setProperty ("tag", 1, nullptr)
                                .setProperty ("min", 0.0, nullptr).setProperty ("max", 1.0, nullptr),
                            nullptr);
    preset.getChildWithName ("midi").getChildWithName ("controllers").appendChild (controller, nullptr);
    // If the starting preset were already invalid, the cases that expect a refusal would pass for
    // the wrong reason.
    ASSERT_TRUE (isValidPreset (preset));

    GetParam().apply (preset);
    EXPECT_EQ (isValidPreset (preset), GetParam().stillValid);

    juce::ValueTree bank ("presets");
    // The intact preset goes first and the damaged one second, so a bank check that looked only at
    // the first child would be caught.
    bank.appendChild (createPreset (provider.getPreset (0)), nullptr);
    bank.appendChild (preset, nullptr);
    EXPECT_EQ (isValidBank (bank), GetParam().stillValid);
}

// Returns a handle to the node inside the preset, not a detached copy, so edits made through it
// change the preset.
juce::ValueTree controllersOf (juce::ValueTree& preset)
{
    return preset.getChildWithName ("midi").getChildWithName ("controllers");
}

// The cases expected to stay valid mark where the check is lenient: no version, a number as the
// name, the value 0.25 stored as text, and a list one parameter short. Non-finite numbers, values
// outside 0 to 1 and the tag 1e12, which does not fit an int, are refused. The last lambda turns
// each case name into part of the test name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P (StateTreeTest, PresetValidation, ::testing::Values (
    Breakage { "Untouched", [] (juce::ValueTree&) {}, true },
    Breakage { "NameMissing", [] (juce::ValueTree& p) { p.removeProperty ("name", nullptr); }, false },
    Breakage { "InfoMissing", [] (juce::ValueTree& p) { p.removeProperty ("info", nullptr); }, false },
    Breakage { "VersionMissing", [] (juce::ValueTree& p) { p.removeProperty ("version", nullptr); }, true },
    Breakage { "NameIsANumber", [] (juce::ValueTree& p) { p.setProperty ("name", 3, nullptr); }, true },
    Breakage { "NameIsNotANumber", [] (juce::ValueTree& p) { p.setProperty ("name", std::nan (""), nullptr); }, false },
    Breakage { "VersionIsInfinite", [] (juce::ValueTree& p) { p.setProperty ("version", HUGE_VAL, nullptr); }, false },
    Breakage { "ValueIsNotANumber", [] (juce::ValueTree& p) { p.getChildWithName ("parameters").getChild (1).setProperty ("value", std::nan (""), nullptr); }, false },
    Breakage { "ValueAboveOne", [] (juce::ValueTree& p) { p.getChildWithName ("parameters").getChild (1).setProperty ("value", 1.5, nullptr); }, false },
    Breakage { "ValueAsText", [] (juce::ValueTree& p) { p.getChildWithName ("parameters").getChild (1).setProperty ("value", "0.25", nullptr); }, true },
    Breakage { "TagBeyondAnInt", [] (juce::ValueTree& p) { p.getChildWithName ("parameters").getChild (1).setProperty ("tag", 1.0e12, nullptr); }, false },
    Breakage { "EntryBelowZero", [] (juce::ValueTree& p) { controllersOf (p).getChild (0).getChild (0).setProperty ("min", -0.5, nullptr); }, false },
    Breakage { "NoMidi", [] (juce::ValueTree& p) { p.removeChild (p.getChildWithName ("midi"), nullptr); }, false },
    Breakage { "NoControllers", [] (juce::ValueTree& p) { p.getChildWithName ("midi").removeAllChildren (nullptr); }, false },
    Breakage { "NoParameters", [] (juce::ValueTree& p) { p.removeChild (p.getChildWithName ("parameters"), nullptr); }, false },
    Breakage { "ParameterWithoutValue", [] (juce::ValueTree& p) { p.getChildWithName ("parameters").getChild (2).removeProperty ("value", nullptr); }, false },
    Breakage { "ParameterWithoutTag", [] (juce::ValueTree& p) { p.getChildWithName ("parameters").getChild (0).removeProperty ("tag", nullptr); }, false },
    Breakage { "FewerParameters", [] (juce::ValueTree& p) { p.getChildWithName ("parameters").removeChild (0, nullptr); }, true },
    Breakage { "ControllerWithoutTag", [] (juce::ValueTree& p) { controllersOf (p).getChild (0).removeProperty ("tag", nullptr); }, false },
    Breakage { "EntryWithoutMax", [] (juce::ValueTree& p) { controllersOf (p).getChild (0).getChild (0).removeProperty ("max", nullptr); }, false },
    Breakage { "EntryWithoutTag", [] (juce::ValueTree& p) { controllersOf (p).getChild (0).getChild (0).removeProperty ("tag", nullptr); }, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (StateTreeTest, StateValidationNeedsItsRootPropertiesAndLists)
{
    // At least two presets are needed, since the last case damages the one at index 1.
    const test::SmallPresetProvider provider (2);
    const std::pair<const char*, std::function<void (juce::ValueTree&)>> cases[] = {
        { "no version", [] (juce::ValueTree& s) { s.removeProperty ("version", nullptr); } },
        { "no current program", [] (juce::ValueTree& s) { s.removeProperty ("currentProgramIndex", nullptr); } },
        { "no presets", [] (juce::ValueTree& s) { s.removeChild (s.getChildWithName ("presets"), nullptr); } },
        { "no parameters", [] (juce::ValueTree& s) { s.removeChild (s.getChildWithName ("parameters"), nullptr); } },
        { "global parameter without value", [] (juce::ValueTree& s) { s.getChildWithName ("parameters").getChild (0).removeProperty ("value", nullptr); } },
        { "preset without midi", [] (juce::ValueTree& s) { auto p = s.getChildWithName ("presets").getChild (1); p.removeChild (p.getChildWithName ("midi"), nullptr); } },
    };

    for (const auto& [name, breakIt] : cases)
    {
        // Built again for each case because breakIt changes the tree in place, and damage from an
        // earlier case would hide what the next one does.
        auto state = createDefaultState (provider);
        breakIt (state);
        EXPECT_FALSE (isValidState (state)) << name;
    }

    // A bank with no presets is valid as long as the list itself exists; the "no presets" case
    // above removes the list and must fail.
    auto emptyBank = createDefaultState (provider);
    emptyBank.getChildWithName ("presets").removeAllChildren (nullptr);
    EXPECT_TRUE (isValidState (emptyBank));
    // An empty pair of braces makes a ValueTree without a node. The validators have to answer
    // false for it.
    EXPECT_FALSE (isValidState ({}));
    EXPECT_FALSE (isValidBank ({}));
    EXPECT_FALSE (isValidPreset ({}));
}

} // namespace
} // namespace Quenwick
