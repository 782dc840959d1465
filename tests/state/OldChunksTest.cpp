/*
 * Checks how chunks of the earlier plug-in format are recognised and converted into today's preset
 * trees. Small wrappers pass a memory block to the detection and conversion functions, and the
 * tests read the resulting trees by tag. Old data comes in two forms, raw records of fixed layout
 * and tagged records protected by a length and a checksum, and either may hold one program or a
 * bank. The tests also pin down the map from old to new parameter indices, the repair of damaged
 * values, and the fallback that reads other data as a serialized tree.
 */
#include "tests/support/VstChunkWriter.h"

#include "params/ParameterTable.h"
#include "state/Crc16.h"
#include "state/DesignedPreset.h"
#include "state/OldChunks.h"
#include "state/SelvoraPresetProvider.h"
#include "state/StateTree.h"
#include "state/VstProgram.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Quenwick;
using namespace Quenwick::TestFixtures;

namespace
{

bool isOldProgram (const juce::MemoryBlock& chunk) { return isOldProgramChunk (chunk.getData(), chunk.getSize()); }
bool isOldBank (const juce::MemoryBlock& chunk) { return isOldBankChunk (chunk.getData(), chunk.getSize()); }
juce::ValueTree program (const juce::MemoryBlock& chunk) { return convertProgramChunk (chunk.getData(), chunk.getSize()); }
juce::ValueTree bank (const juce::MemoryBlock& chunk) { return convertBankChunk (chunk.getData(), chunk.getSize()); }

// Looks the parameter up by tag, not by position. A tag that is missing reads as 0.0, so an
// expected zero means something only once the preset is known to be valid.
double valueAt (const juce::ValueTree& preset, int tag)
{
    return (double) findChildWithTag (preset.getChildWithName (StateIds::parameters), tag)[StateIds::value];
}

juce::ValueTree controllersOf (const juce::ValueTree& preset)
{
    return preset.getChildWithName (StateIds::midi).getChildWithName (StateIds::controllers);
}

/** Old values that convert to today's "Init" values. */
OldValues initValues()
{
    // Starting from zeros matters, because old parameters without a successor map to a negative
    // index and are skipped by the loop.
    OldValues values {};
    for (int old = 0; old < oldParameterCount; ++old)
        if (const int mapped = Vst::mapOldParameter (old); mapped >= 0)
            values[(size_t) old] = getDefaultParameterValue (mapped);
    return values;
}

// The banks below show what does not count: presets with initial values stay uncounted even when
// they have a name or a MIDI assignment.
int countDesigned (const juce::ValueTree& presets)
{
    int designed = 0;
    for (const auto& preset : presets)
        designed += isDesignedPreset (preset) ? 1 : 0;
    return designed;
}

} // namespace

TEST (OldChunksTest, TheChecksumIsCrc16CcittFalse)
{
    // 0x29B1 is the published check value of this CRC variant for the digits 1 to 9. Empty input
    // returns the start value 0xFFFF unchanged, while a single zero byte still alters it, so
    // leading zeros are not lost.
    EXPECT_EQ (crc16CcittFalse ("123456789", 9), 0x29B1);
    EXPECT_EQ (crc16CcittFalse ("", 0), 0xFFFF);
    EXPECT_EQ (crc16CcittFalse ("\x00", 1), 0xE1F0);
}

TEST (OldChunksTest, OneHundredAndTwentyOneOldParametersSurviveInOrder)
{
    int kept = 0, previous = -1;
    for (int old = 0; old < Vst::Program::numParameters; ++old)
    {
        const int mapped = Vst::mapOldParameter (old);
        if (mapped < 0)
            continue;
        // Each surviving parameter must map to exactly one more than the survivor before it. That
        // rules out gaps, duplicates and reordering in one check.
        EXPECT_EQ (mapped, previous + 1) << "old " << old;
        previous = mapped;
        ++kept;
    }
    // The parameter left over is the global one, which is not part of a program.
    EXPECT_EQ (kept, kNumParameters - 1);

    // Old 10 stays 10 and old 15 becomes 11, so with the gapless order checked above, old 11 to 14
    // are all dropped. Indices outside the old range, such as -1 and 181, give -1 like a dropped
    // parameter.
    const std::pair<int, int> samples[] = { { 0, 0 }, { 10, 10 }, { 11, -1 }, { 15, 11 }, { 17, 13 }, { 92, kAmpVeloSens },
                                            { 170, 120 }, { 171, -1 }, { 180, -1 }, { -1, -1 }, { 181, -1 } };
    for (auto [old, mapped] : samples)
        EXPECT_EQ (Vst::mapOldParameter (old), mapped) << "old " << old;
}

TEST (OldChunksTest, ARawProgramBecomesAnImportedPreset)
{
    const auto chunk = rawProgramChunk ({ "Warm Pad", uniformValues (0.5f) });
    EXPECT_TRUE (isOldProgram (chunk));
    EXPECT_FALSE (isOldBank (chunk));

    const auto preset = program (chunk);
    ASSERT_TRUE (isValidPreset (preset));
    EXPECT_EQ (preset[StateIds::name].toString(), "Warm Pad");
    EXPECT_EQ (preset[StateIds::category].toString(), "Imported");
    for (const auto& property : { StateIds::author, StateIds::url, StateIds::info })
        EXPECT_EQ (preset[property].toString(), "");
    // The version belongs to a whole state, so a single converted preset must not carry one.
    EXPECT_FALSE (preset.hasProperty (StateIds::version));
    EXPECT_EQ (controllersOf (preset).getNumChildren(), 0);

    const auto parameters = preset.getChildWithName (StateIds::parameters);
    ASSERT_EQ (parameters.getNumChildren(), 121);
    for (int k = 0; k < 121; ++k)
    {
        EXPECT_EQ ((int) parameters.getChild (k)[StateIds::tag], k);
        // Raw records get a velocity sensitivity of one third whatever they contain, here instead
        // of 0.5. The division is done in float and then widened, because the exact comparison
        // would fail against a third computed in double.
        EXPECT_EQ ((double) parameters.getChild (k)[StateIds::value], k == kAmpVeloSens ? (double) (1.0f / 3.0f) : 0.5);
    }
}

TEST (OldChunksTest, ARawBankHoldsOneHundredPrograms)
{
    std::vector<OldProgramData> programs (100, OldProgramData { "", initValues() });
    programs[0].name = "First";
    programs[99].name = "Last";
    // Program 42 is the one program whose values differ from the initial ones, which is why
    // countDesigned expects 1 below.
    programs[42].values = uniformValues (0.9f);
    const auto chunk = rawBankChunk (programs);
    ASSERT_EQ (chunk.getSize(), (size_t) Vst::OldBank::totalSize);
    EXPECT_TRUE (isOldBank (chunk));
    EXPECT_FALSE (isOldProgram (chunk));

    const auto presets = bank (chunk);
    ASSERT_TRUE (isValidBank (presets));
    ASSERT_EQ (presets.getNumChildren(), 100);
    EXPECT_EQ (presets.getChild (0)[StateIds::name].toString(), "First");
    EXPECT_EQ (presets.getChild (99)[StateIds::name].toString(), "Last");
    EXPECT_DOUBLE_EQ (valueAt (presets.getChild (42), 0), (double) 0.9f);
    EXPECT_DOUBLE_EQ (valueAt (presets.getChild (42), kAmpVeloSens), (double) (1.0f / 3.0f));
    EXPECT_EQ (countDesigned (presets), 1);

    // A raw record with another version or count is not one.
    auto wrongVersion = rawProgramChunk ({ "x", initValues() });
    // One changed byte must be enough for refusal, although the size and the rest of the record
    // are still right.
    static_cast<char*> (wrongVersion.getData())[28] = 0x01;
    EXPECT_FALSE (isOldProgram (wrongVersion));
}

TEST (OldChunksTest, TaggedControllersFollowTheParameterMap)
{
    // Eight controller records shrink to four controllers. Controller 5 disappears with its
    // dropped parameter, 130 is out of range, the two records for 74 merge into one with the later
    // range of 0.3 to 0.7, and 6 keeps just the entry for old 96.
    const auto chunk = TaggedChunkBuilder()
                           .program (0, { "Tagged", uniformValues (0.25f) })
                           .controller (0, 74, 17, 0.2f, 0.8f)
                           .controller (0, 9, 50, 0.0f, 1.0f)   // new 31
                           .controller (0, 20, 28, 0.1f, 0.3f)  // new 20, lower old index than 50
                           .controller (0, 5, 11, 0.0f, 1.0f)   // dropped parameter only
                           .controller (0, 6, 12, 0.0f, 1.0f)   // dropped, but the controller also drives 96
                           .controller (0, 6, 96, 0.4f, 0.6f)   // new 62
                           .controller (0, 74, 17, 0.3f, 0.7f)  // an update keeps its place
                           .controller (0, 130, 17, 0.0f, 1.0f) // no such controller
                           .volume (0)
                           .chunk();
    ASSERT_TRUE (isOldProgram (chunk));

    const auto preset = program (chunk);
    ASSERT_TRUE (isValidPreset (preset));
    EXPECT_EQ (preset[StateIds::name].toString(), "Tagged");
    EXPECT_DOUBLE_EQ (valueAt (preset, 0), 0.25);
    EXPECT_DOUBLE_EQ (valueAt (preset, kAmpVeloSens), 0.25) << "only raw chunks force the velocity sensitivity";

    // Controllers in the order of the lowest old parameter they drive:
    // 6 (old 12), 74 (old 17), 20 (old 28), 9 (old 50).
    const auto controllers = controllersOf (preset);
    ASSERT_EQ (controllers.getNumChildren(), 4);
    // Controller 6 comes first because of old parameter 12, even though that parameter is dropped.
    // Sorted by its surviving old 96, it would come last.
    const int expectedControllers[] = { 6, 74, 20, 9 };
    const int expectedEntries[] = { 62, 13, 20, 31 };
    // The float literals widen to the same doubles as the stored floats. Double literals such as
    // 0.4 would be slightly different numbers and fail the comparison.
    const double expectedRanges[][2] = { { 0.4f, 0.6f }, { 0.3f, 0.7f }, { 0.1f, 0.3f }, { 0.0, 1.0 } };
    for (int i = 0; i < 4; ++i)
    {
        const auto controller = controllers.getChild (i);
        EXPECT_EQ ((int) controller[StateIds::tag], expectedControllers[i]);
        ASSERT_EQ (controller.getNumChildren(), 1);
        const auto entry = controller.getChild (0);
        EXPECT_EQ ((int) entry[StateIds::tag], expectedEntries[i]);
        EXPECT_DOUBLE_EQ ((double) entry[StateIds::min], expectedRanges[i][0]);
        EXPECT_DOUBLE_EQ ((double) entry[StateIds::max], expectedRanges[i][1]);
    }
}

TEST (OldChunksTest, DamagedValuesAreBroughtIntoRange)
{
    auto values = uniformValues (0.5f);
    // NaN fails every ordered comparison, so an ordinary clamp would let it through. The converter
    // has to turn it into 0 explicitly.
    values[0] = std::numeric_limits<float>::quiet_NaN();
    values[1] = 7.0f;
    values[2] = -std::numeric_limits<float>::infinity();
    const auto preset = program (TaggedChunkBuilder()
                                     .program (0, { "Damaged", values })
                                     .controller (0, 1, 3, -2.0f, std::numeric_limits<float>::infinity())
                                     .chunk());

    ASSERT_TRUE (isValidPreset (preset));
    EXPECT_EQ (valueAt (preset, 0), 0.0);
    EXPECT_EQ (valueAt (preset, 1), 1.0);
    EXPECT_EQ (valueAt (preset, 2), 0.0);
    // The intact value beside the damaged ones stays as it was; the repair works on single values
    // and does not reject the preset.
    EXPECT_EQ (valueAt (preset, 3), 0.5);
    const auto entry = controllersOf (preset).getChild (0).getChild (0);
    EXPECT_EQ ((double) entry[StateIds::min], 0.0);
    EXPECT_EQ ((double) entry[StateIds::max], 1.0);
}

TEST (OldChunksTest, BrokenTaggedChunksAreNotOldChunks)
{
    // Spelled out as single characters because a string literal would add the terminating zero
    // that this case has to lack.
    const char noTerminator[] = { 'a', 'b', 'c' };
    // One hundred bytes hold 25 floats, far fewer than a full set of old values.
    const char shortValues[100] = {};
    struct Case
    {
        const char* name;
        juce::MemoryBlock chunk;
    };
    // Each case departs from a proper tagged chunk in one respect, so a failure points to the
    // check that is missing. The length is tried in both directions, as data that is too long and
    // too short can be handled by different code.
    const Case cases[] = {
        { "one CRC bit off", TaggedChunkBuilder().program (0, { "x", {} }).withCrcXor (0x0001).chunk() },
        { "length one too long", TaggedChunkBuilder().program (0, { "x", {} }).withLengthOffset (1).chunk() },
        { "length one too short", TaggedChunkBuilder().program (0, { "x", {} }).withLengthOffset (-1).chunk() },
        { "an unknown tag", TaggedChunkBuilder().program (0, { "x", {} }).record ("XYZ_", 0).chunk() },
        { "version 1000", TaggedChunkBuilder().version (0, 1000).chunk() },
        { "a name without its end", TaggedChunkBuilder().record ("NAM_", 0, noTerminator, sizeof (noTerminator)).chunk() },
        { "values cut short", TaggedChunkBuilder().record ("PAR_", 0, shortValues, sizeof (shortValues)).chunk() },
        { "a record head cut short", TaggedChunkBuilder().record ("VOL_", 0, "\x01\x02", 2).chunk() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (isOldProgram (c.chunk));
        EXPECT_FALSE (isOldBank (c.chunk));
        // Conversion is called although detection has refused the chunk. It then tries to read the
        // bytes as a tree, and that attempt must not produce a valid preset or bank either.
        EXPECT_FALSE (isValidPreset (program (c.chunk)));
        EXPECT_FALSE (isValidBank (bank (c.chunk)));
    }
}

TEST (OldChunksTest, ATaggedBankFillsTheProgramsItNames)
{
    TaggedChunkBuilder builder;
    // Gives all 100 programs the initial values first, because a program without a value record
    // would stay at zero. After that, program 5 is the one that differs.
    for (int i = 0; i < 100; ++i)
        builder.values (i, initValues());
    // The later record for program 5 replaces its initial values. Programs 100 and -1 lie outside
    // 0 to 99 and must be skipped without spoiling the rest of the chunk, and program 99 receives
    // a name but no new values.
    builder.program (5, { "Five", uniformValues (0.7f) })
        .name (99, "Ninety-nine")
        .program (100, { "Outside", uniformValues (0.1f) })
        .program (-1, { "Before", uniformValues (0.1f) })
        .controller (7, 1, 0, 0.0f, 1.0f);
    const auto chunk = builder.chunk();
    ASSERT_TRUE (isOldBank (chunk));

    const auto presets = bank (chunk);
    ASSERT_TRUE (isValidBank (presets));
    ASSERT_EQ (presets.getNumChildren(), 100);
    EXPECT_EQ (presets.getChild (5)[StateIds::name].toString(), "Five");
    EXPECT_EQ (presets.getChild (99)[StateIds::name].toString(), "Ninety-nine");
    EXPECT_EQ (presets.getChild (0)[StateIds::name].toString(), "");
    EXPECT_EQ (controllersOf (presets.getChild (7)).getNumChildren(), 1);
    EXPECT_EQ (countDesigned (presets), 1);

    // Programs a bank never mentions stay at zero.
    const auto sparse = bank (TaggedChunkBuilder().name (3, "Only").chunk());
    // A single name record is enough to produce a bank of full size.
    ASSERT_EQ (sparse.getNumChildren(), 100);
    EXPECT_DOUBLE_EQ (valueAt (sparse.getChild (50), 3), 0.0);
}

TEST (OldChunksTest, OtherChunksAreReadAsTrees)
{
    const auto preset = createPreset (SelvoraPresetProvider().getPreset (2));
    EXPECT_FALSE (isOldProgram (treeBytes (preset)));
    // Data that is not an old chunk goes through the same conversion call and must come back with
    // its content unchanged.
    EXPECT_TRUE (program (treeBytes (preset)).isEquivalentTo (preset));

    auto state = createDefaultState (SelvoraPresetProvider());
    const auto presets = state.getChildWithName (StateIds::presets);
    EXPECT_FALSE (isOldBank (treeBytes (presets)));
    EXPECT_TRUE (bank (treeBytes (presets)).isEquivalentTo (presets));

    // A whole state stands for its bank.
    EXPECT_TRUE (bank (treeBytes (state)).isEquivalentTo (presets));

    // A state that keeps several banks stands for the current one.
    juce::ValueTree banks ("banks");
    juce::ValueTree second (StateIds::presets);
    second.appendChild (preset.createCopy(), nullptr);
    // A ValueTree node can have one parent, and this bank already belongs to the state. Appending
    // it directly would take it out of there, so a copy goes in.
    banks.appendChild (presets.createCopy(), nullptr);
    banks.appendChild (second, nullptr);
    state.appendChild (banks, nullptr);
    // The state still has its own "presets" child, so this also shows that the list of banks takes
    // precedence over it. Index 1 selects the bank that holds a single preset.
    state.setProperty ("currentBankIndex", 1, nullptr);
    EXPECT_TRUE (bank (treeBytes (state)).isEquivalentTo (second));

    // A preset is a readable tree but not a bank, so the type of the tree decides here; junk and
    // empty data fail at reading already.
    EXPECT_FALSE (bank (treeBytes (preset)).isValid());
    EXPECT_FALSE (bank (juce::MemoryBlock ("junk", 4)).isValid());
    EXPECT_FALSE (program (juce::MemoryBlock()).isValid());
}
