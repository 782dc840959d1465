/*
 * Checks that the editor's mirror of the processor state catches up with changes made on the
 * processor side while remaining a separate copy. The tests change the processor state, then pump
 * messages until the mirror shows the result, because updates reach it through a GUI queue and not
 * within the call. MirrorRig runs both sides on the test thread.
 */
#include "StateRig.h"
#include "parlo/GuiCallQueue.h"
#include "state/PluginEditorState.h"
#include "tests/parlo/MessagePump.h"

#include <gtest/gtest.h>

namespace Quenwick
{
namespace
{

using test::ProcessorStateRig;

/** A processor state played by the test thread as its audio thread, and the
    editor's mirror on the GUI queue of the same (message) thread. */
struct MirrorRig : ProcessorStateRig
{
    MirrorRig() : ProcessorStateRig (6, 5) {}

    // The body runs before the members are destroyed, so the queue is closed while the mirror
    // still exists.
    ~MirrorRig() { guiQueue.close(); }

    // Settles the processor side before each look at the condition, since changes have to get
    // through there before the mirror can receive them. Returns false if the condition is not met
    // within the limit.
    template <class Condition>
    bool runUntil (Condition condition)
    {
        return parlo::test::pumpMessagesUntil ([&] { settle(); return condition(); }, 10000);
    }

    bool mirrorMatches()
    {
        return mirror.getState().isEquivalentTo (state.getState());
    }

    // Must stay declared before the mirror, which is constructed with it and has to be destroyed
    // first.
    parlo::GuiCallQueue guiQueue;
    PluginEditorState mirror { state, guiQueue };
};

TEST (PluginEditorStateTest, FollowsEveryKindOfChange)
{
    MirrorRig rig;
    test::StateRecorder editor;
    rig.mirror.addListener (&editor, rig.guiQueue);
    // Waits for the initial state event and clears it, so that the "state" found at the end stems
    // from setPresets.
    ASSERT_TRUE (rig.runUntil ([&] { return rig.mirrorMatches() && ! editor.events.empty(); }));
    editor.events.clear();

    rig.state.getParameter (2).setValue (0.625f);
    ASSERT_TRUE (rig.runUntil ([&] { return readPresetParameterValue (rig.mirror.getPreset (0), 2) == 0.625f; }));

    rig.state.setCurrentProgram (3);
    ASSERT_TRUE (rig.runUntil ([&] { return rig.mirror.getCurrentProgramIndex() == 3; }));

    rig.state.setPresetProperty (3, "name", "Glass Harp");
    ASSERT_TRUE (rig.runUntil ([&] { return rig.mirror.getPresetProperty (3, "name") == "Glass Harp"; }));

    auto replacement = rig.state.getPreset (0).createCopy();
    replacement.setProperty ("name", "Replacement", nullptr);
    rig.state.replacePreset (1, replacement);
    ASSERT_TRUE (rig.runUntil ([&] { return rig.mirror.getPresetProperty (1, "name") == "Replacement"; }));

    rig.state.getMidiControl().setMapping (74, 4, 0.5f, 1.0f);
    ASSERT_TRUE (rig.runUntil ([&] { return rig.mirror.getMidiControl().getMappings (74).size() == 1; }));
    EXPECT_TRUE (hasMidiMappings (rig.mirror.getPreset (3)));

    // The insertion at 0 moves the selection from 3 to 4 and makes seven presets. Removing index 5
    // behind it leaves the selection alone and brings the count back to six.
    rig.state.insertPreset (0, replacement);
    rig.state.removePreset (5, 4);
    ASSERT_TRUE (rig.runUntil ([&] { return rig.mirror.getNumPresets() == 6 && rig.mirrorMatches(); }));
    EXPECT_EQ (rig.mirror.getCurrentProgramIndex(), 4) << "the selection moved with the insertion";

    rig.state.setPresets (rig.state.getPresets());
    ASSERT_TRUE (rig.runUntil ([&] { return rig.mirror.getCurrentProgramIndex() == 0 && rig.mirrorMatches(); }));

    const std::vector<std::string> kinds { "program 3", "property 3 name=Glass Harp", "preset 1", "state" };
    // Looks for each kind of event anywhere in the list, so extra events and their order do not
    // matter.
    for (const auto& kind : kinds)
        EXPECT_NE (std::find (editor.events.begin(), editor.events.end(), kind), editor.events.end()) << kind;

    // Comparing two ValueTrees with != tests whether they share the same data, not whether their
    // contents differ.
    EXPECT_NE (rig.mirror.getState(), rig.state.getState()) << "the mirror holds its own copy";
    rig.mirror.removeListener (&editor);
}

TEST (PluginEditorStateTest, StartsAsACopyWithTheAssignmentsOfTheProcessor)
{
    ProcessorStateRig rig (3, 2);
    rig.state.getMidiControl().setMapping (1, 0, 0.0f, 1.0f);
    rig.state.getMidiControl().setMapping (128, 1, 1.0f, 0.0f);
    rig.settle();

    parlo::GuiCallQueue guiQueue;
    {
        PluginEditorState mirror (rig.state, guiQueue);
        EXPECT_TRUE (mirror.getState().isEquivalentTo (rig.state.getState()));
        // The state is a full copy right after construction, but the MIDI assignments arrive
        // through messages and have to be waited for.
        ASSERT_TRUE (parlo::test::pumpMessagesUntil ([&] { return mirror.getMidiControl().getMappings (128).size() == 1; }));
        EXPECT_EQ (mirror.getMidiControl().getControllersForParameter (0), std::vector<int> { 1 });
        EXPECT_TRUE (mirror.getState().isEquivalentTo (rig.state.getState()));
    }
    guiQueue.close();
}

} // namespace
} // namespace Quenwick
