/*
 * Checks the processor state as a bank of presets with one selected program, a global parameter
 * and MIDI assignments. The tests change the state, call settle on the rig, and then compare the
 * stored tree with the live parameters and assignments. Presets are named P0, P1 and so on after
 * their original position, so a name reveals which preset is selected even after indices have
 * shifted. Several tests switch programs and return, to show that edits were stored in the preset
 * that was selected when they were made.
 */
#include "StateRig.h"

#include <gtest/gtest.h>

namespace Quenwick
{
namespace
{

using test::ProcessorStateRig;
using test::SmallPresetProvider;

// The expected index alone would not tell whether the right preset was kept, since presets move up
// after a removal; the name settles it.
struct RemoveCase
{
    int index, programToSelect, expectedProgram;
    const char* expectedName;
};

class RemovePreset : public ::testing::TestWithParam<RemoveCase> {};

TEST_P (RemovePreset, SelectsTheGivenNeighbourOrKeepsTheSelection)
{
    ProcessorStateRig rig;
    rig.state.setCurrentProgram (4);
    ASSERT_EQ (rig.currentName(), "P4");

    rig.state.removePreset (GetParam().index, GetParam().programToSelect);
    rig.settle();

    EXPECT_EQ (rig.state.getNumPresets(), 7);
    EXPECT_EQ (rig.state.getCurrentProgramIndex(), GetParam().expectedProgram);
    EXPECT_EQ (rig.currentName(), GetParam().expectedName);
}

// The second number counts positions before the removal. Removing 2 and choosing 5 ends at index
// 4, because P5 has moved down by one. When the removed preset lies behind the selection, the
// choice is ignored. Removing 0 and choosing 0 gives P1, which has taken that place.
INSTANTIATE_TEST_SUITE_P (PluginStateTest, RemovePreset, ::testing::Values (
    RemoveCase { 2, 5, 4, "P5" },   // before the selection: the preset that was at 5
    RemoveCase { 6, 5, 4, "P4" },   // after it: nothing moves
    RemoveCase { 4, 5, 4, "P5" },   // the selected one, next neighbour
    RemoveCase { 4, 3, 3, "P3" },   // the selected one, previous neighbour
    RemoveCase { 0, 0, 0, "P1" })); // the first one

struct InsertCase
{
    int index, expectedProgram;
};

class InsertPreset : public ::testing::TestWithParam<InsertCase> {};

TEST_P (InsertPreset, KeepsTheSamePresetSelected)
{
    ProcessorStateRig rig;
    rig.state.setCurrentProgram (4);

    SmallPresetProvider other (1);
    // The provider's default preset is named "Init", so it cannot be mistaken for one of the
    // numbered presets in the bank.
    auto inserted = createPreset (other.getDefaultPreset());
    rig.state.insertPreset (GetParam().index, inserted);
    rig.settle();

    EXPECT_EQ (rig.state.getNumPresets(), 9);
    EXPECT_EQ (rig.state.getCurrentProgramIndex(), GetParam().expectedProgram);
    EXPECT_EQ (rig.currentName(), "P4");
    // Eight is the last position in the bank of nine, the place of a preset that was appended.
    const int at = juce::jmin (GetParam().index, 8);
    EXPECT_EQ (rig.state.getPresetProperty (at, "name"), "Init");
    EXPECT_NE (rig.state.getPreset (at), inserted) << "the bank keeps its own copy";
}

// Inserting at or before the selected index 4 pushes the selection to 5. Inserting at 5, or at the
// end with 8, leaves it at 4.
INSTANTIATE_TEST_SUITE_P (PluginStateTest, InsertPreset, ::testing::Values (
    InsertCase { 4, 5 }, InsertCase { 0, 5 }, InsertCase { 5, 4 }, InsertCase { 8, 4 }));

TEST (PluginStateTest, TheLastPresetIsNeverRemoved)
{
    ProcessorStateRig rig (1);
    rig.state.removePreset (0, 0);
    rig.settle();
    EXPECT_EQ (rig.state.getNumPresets(), 1);
    EXPECT_EQ (rig.currentName(), "P0");
}

TEST (PluginStateTest, AKnobTurnIsStoredInTheSelectedPresetAndComesBack)
{
    ProcessorStateRig rig;
    rig.state.setCurrentProgram (3);
    rig.settle();
    for (int i = 0; i < rig.provider.getNumPresetParameters(); ++i)
        EXPECT_FLOAT_EQ (rig.state.getParameter (i).getValue(), SmallPresetProvider::valueOf (3, i));

    // The value differs from what the provider assigns to program 3, so finding it again after the
    // detour over program 5 proves that it was stored and not restored from the defaults.
    rig.state.getParameter (2).setValue (0.875f);
    rig.state.getParameter (4).setValue (0.25f); // the global level
    rig.settle();
    EXPECT_FLOAT_EQ (readPresetParameterValue (rig.state.getPreset (3), 2), 0.875f);
    EXPECT_DOUBLE_EQ ((double) rig.state.getState().getChildWithName ("parameters").getChild (0)["value"], 0.25);

    rig.state.setCurrentProgram (5);
    rig.settle();
    EXPECT_FLOAT_EQ (rig.state.getParameter (2).getValue(), SmallPresetProvider::valueOf (5, 2));
    EXPECT_FLOAT_EQ (rig.state.getParameter (4).getValue(), 0.25f) << "programs leave the global level alone";

    rig.state.setCurrentProgram (3);
    rig.settle();
    EXPECT_FLOAT_EQ (rig.state.getParameter (2).getValue(), 0.875f);
}

TEST (PluginStateTest, MidiAssignmentsLiveInTheSelectedPreset)
{
    ProcessorStateRig rig;
    auto& midi = rig.state.getMidiControl();

    midi.setMapping (1, 2, 0.0f, 1.0f);
    // The range runs backwards from 0.5 to 0.0 and has to be stored that way, without swapping the
    // ends.
    midi.setMapping (1, 3, 0.5f, 0.0f);
    midi.setMapping (128, 0, 0.25f, 0.75f);
    rig.settle();
    EXPECT_TRUE (hasMidiMappings (rig.state.getPreset (0)));
    EXPECT_FALSE (hasMidiMappings (rig.state.getPreset (1)));

    // This is a handle to the stored tree and not a snapshot, so it shows the removal further down
    // without being fetched again.
    const auto controllers = rig.state.getPreset (0).getChildWithName ("midi").getChildWithName ("controllers");
    ASSERT_EQ (controllers.getNumChildren(), 2);
    EXPECT_EQ ((int) controllers.getChild (0)["tag"], 1);
    ASSERT_EQ (controllers.getChild (0).getNumChildren(), 2);
    EXPECT_EQ ((int) controllers.getChild (0).getChild (1)["tag"], 3);
    EXPECT_DOUBLE_EQ ((double) controllers.getChild (0).getChild (1)["min"], 0.5);
    EXPECT_DOUBLE_EQ ((double) controllers.getChild (0).getChild (1)["max"], 0.0);

    midi.removeMapping (1, 2);
    rig.settle();
    EXPECT_EQ (controllers.getChild (0).getNumChildren(), 1);

    rig.state.setCurrentProgram (1);
    rig.settle();
    EXPECT_EQ (midi.getMappings (128).size(), 0) << "the new program has no assignments";

    rig.state.setCurrentProgram (0);
    rig.settle();
    ASSERT_EQ (midi.getMappings (128).size(), 1);
    EXPECT_EQ (midi.getMappings (128)[0].parameter, 0);
    // Of the two assignments of controller 1, the removed one must not return together with the
    // program.
    EXPECT_EQ (midi.getMappings (1).size(), 1);
}

TEST (PluginStateTest, AStoredSixthEntryOfOneControllerIsDroppedOnLoad)
{
    ProcessorStateRig rig;
    auto preset = rig.state.getPreset (2).createCopy();
    juce::ValueTree controller ("controller");
    controller.setProperty ("tag", 7, nullptr);
    // Builds six entries for controller 7, one more than a controller may have. The tree is
    // assembled by hand because the limit is to be tested on loading stored data.
    for (int parameter = 0; parameter < 6; ++parameter)
        controller.appendChild (juce::ValueTree ("entry").setProperty ("tag", parameter, nullptr)
                                    .setProperty ("min", 0.0, nullptr).setProperty ("max", 1.0, nullptr),
                                nullptr);
    preset.getChildWithName ("midi").getChildWithName ("controllers").appendChild (controller, nullptr);

    rig.state.replacePreset (2, preset);
    rig.state.setCurrentProgram (2);
    rig.settle();

    EXPECT_EQ (rig.state.getMidiControl().getMappings (7).size(), 5);
    const auto stored = rig.state.getPreset (2).getChildWithName ("midi").getChildWithName ("controllers");
    ASSERT_EQ (stored.getNumChildren(), 1);
    // The stored preset has to shrink as well, so that the tree and the live assignments agree on
    // five entries.
    EXPECT_EQ (stored.getChild (0).getNumChildren(), 5);
}

TEST (PluginStateTest, ListenersHearOfEveryKindOfChange)
{
    ProcessorStateRig rig;
    test::StateRecorder recorder;
    rig.state.addListener (&recorder, rig.listenerQueue);
    rig.settle();
    // A new listener is first sent the complete state, so it needs no separate query to get
    // started.
    ASSERT_EQ (recorder.events, std::vector<std::string> { "state" });
    EXPECT_TRUE (recorder.lastState.isEquivalentTo (rig.state.getState()));
    EXPECT_NE (recorder.lastState, rig.state.getState()) << "listeners get a copy";

    recorder.events.clear();
    // The four changes are made without settling in between, so the exact comparison below also
    // checks that their events arrive in the order of the calls.
    rig.state.setCurrentProgram (2);
    rig.state.setPresetProperty (2, "name", "Renamed");
    rig.state.replacePreset (3, rig.state.getPreset (0).createCopy());
    rig.state.setPresets (rig.state.getPresets());
    rig.settle();

    EXPECT_EQ (recorder.events, (std::vector<std::string> { "program 2", "property 2 name=Renamed", "preset 3", "state" }))
        << "setPresets selects program 0 without a program notification";
    EXPECT_EQ (rig.state.getCurrentProgramIndex(), 0);
    EXPECT_EQ (rig.state.getPresetProperty (2, "name"), "Renamed");
    // The recorder is declared after the rig and is destroyed before it, so it has to be taken off
    // the list while it still exists.
    rig.state.removeListener (&recorder);
}

TEST (PluginStateTest, SetStateAppliesTheProgramAndTheGlobalParameters)
{
    ProcessorStateRig rig;
    auto loaded = createDefaultState (rig.provider);
    // The selected program and the global value are both changed from the defaults, so the checks
    // fail if setState merely replaces the bank.
    loaded.setProperty ("currentProgramIndex", 6, nullptr);
    loaded.getChildWithName ("parameters").getChild (0).setProperty ("value", 0.125, nullptr);

    rig.state.setState (loaded);
    rig.settle();

    EXPECT_EQ (rig.state.getCurrentProgramIndex(), 6);
    EXPECT_FLOAT_EQ (rig.state.getParameter (1).getValue(), SmallPresetProvider::valueOf (6, 1));
    EXPECT_FLOAT_EQ (rig.state.getParameter (4).getValue(), 0.125f);
}

TEST (PluginStateTest, AppendingTakesCopiesAndKeepsTheSelection)
{
    ProcessorStateRig rig;
    rig.state.setCurrentProgram (1);
    // This provider supplies P0 and P1. Appended to the eight presets of the rig, they take
    // positions 8 and 9, so index 9 must be named "P1".
    auto extra = SmallPresetProvider (2);
    auto bank = createDefaultState (extra).getChildWithName ("presets");
    // The appended bank's own properties must not reach the existing bank; just its presets are
    // taken over.
    bank.setProperty ("name", "Other bank", nullptr);

    rig.state.appendPresets (bank);
    rig.settle();

    EXPECT_EQ (rig.state.getNumPresets(), 10);
    EXPECT_EQ (rig.state.getCurrentProgramIndex(), 1);
    EXPECT_EQ (rig.state.getPresetProperty (9, "name"), "P1");
    EXPECT_FALSE (rig.state.getState().getChildWithName ("presets").hasProperty ("name"));
}

} // namespace
} // namespace Quenwick
