// Change gestures of Selvora as a VST 2 host sees them: a learned MIDI
// controller opens begin-edit and, half a second after its last move,
// end-edit.

#include "SelvoraVst2Fixture.h"
#include "StateTreeBytes.h"

namespace Quenwick::HostTest
{
namespace
{
using namespace Vst2;

// Loads a handmade bank in which controller 1 drives one parameter, moves that controller once and
// counts blocks until the gesture closes. The bank is built as a node tree and turned into chunk
// bytes, so the test needs no learning step. Preset parameters have tags 0 to 120 and sit in the
// preset; tag 121 sits in the state's own parameter list.
constexpr int lpfResonance = 20;
constexpr int numPresetParameters = 121;
constexpr int masterLevel = 121;

/** A bank of one program whose mod wheel drives the low-pass resonance. */
std::vector<char> bankWithModWheelOnResonance()
{
    TreeNode entry { "entry", { { "tag", lpfResonance }, { "min", 0.0 }, { "max", 1.0 } }, {} };
    TreeNode controller { "controller", { { "tag", 1 } }, { entry } };
    TreeNode midi { "midi", {}, { TreeNode { "controllers", {}, { controller } } } };

    TreeNode parameters { "parameters", {}, {} };
    // Everything starts at 0.5, so the resonance visibly moves when the controller takes it to 1.
    for (int i = 0; i < numPresetParameters; ++i)
        parameters.children.push_back ({ "parameter", { { "tag", i }, { "value", 0.5 } }, {} });

    TreeNode preset { "preset",
                      { { "name", std::string ("Wheel") }, { "category", std::string ("Lead") },
                        { "author", std::string() }, { "url", std::string() }, { "info", std::string() } },
                      { midi, parameters } };

    TreeNode state { "state",
                     { { "version", 0 }, { "currentProgramIndex", 0 } },
                     { TreeNode { "presets", {}, { preset } },
                       TreeNode { "parameters", {}, { TreeNode { "parameter", { { "tag", masterLevel }, { "value", 0.5 } }, {} } } } } };
    return TreeBytes::of (state);
}

TEST_F (SelvoraVst2, AMappedControllerReachesTheHostAsBeginAndEndEdit)
{
    // At 44100 Hz, 100 of these blocks make one second.
    constexpr int blockSize = 441; // a hundredth of a second
    effect->setChunk (bankWithModWheelOnResonance(), false);
    effect->start (44100.0, blockSize);

    std::vector<std::vector<float>> outputs (2, std::vector<float> (blockSize));
    effect->process (outputs, blockSize);
    // Drops the edits recorded while the bank was loaded, so that later comparisons see only the
    // controller's.
    takeHostEdits();

    // 0xB3 is a control change on the fourth MIDI channel; controller 1 at 127 maps to the top of
    // the entry's range, 1.0.
    effect->sendMidi ({ { 10, 0xB3, 1, 127 } });
    effect->process (outputs, blockSize);
    const std::vector<HostEdit> begin { { audioMasterBeginEdit, lpfResonance } };
    EXPECT_EQ (takeHostEdits(), begin);
    EXPECT_FLOAT_EQ (effect->getParameter (lpfResonance), 1.0f);

    // With the block that held the move, 49 blocks have now run: 21609 samples, short of the 22050
    // in half a second. The two blocks after the check bring it to 22491, just past it.
    for (int block = 0; block < 48; ++block)
        effect->process (outputs, blockSize);
    EXPECT_TRUE (takeHostEdits().empty()) << "still within half a second of the last move";

    for (int block = 0; block < 2; ++block)
        effect->process (outputs, blockSize);
    const std::vector<HostEdit> end { { audioMasterEndEdit, lpfResonance } };
    EXPECT_EQ (takeHostEdits(), end);

    effect->stop();
}

} // namespace
} // namespace Quenwick::HostTest
