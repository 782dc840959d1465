// Value converters: the class chosen per parameter and the snapping rule of
// each class, including the vibrato depth's cubic curve.

#include "params/ParamConvert.h"
#include "params/ParameterTable.h"
#include "params/VibratoDepthCurve.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <typeindex>
#include <typeinfo>

namespace Quenwick
{
namespace
{

struct FakeParameterValues : public StringConvert::Parameters
{
    float getValue (int index) override
    {
        return isParameterIndex (index) ? values[(size_t) index] : 0.0f;
    }

    float getSampleRate() override { return 44100.0f; }

    std::array<float, kNumParameters> values {};
};

// Converter class per index, as listed for each class; everything else
// (including the host placeholders) leaves values unchanged.
std::type_index expectedConverterType (int index)
{
    const auto in = [index] (std::initializer_list<int> indices)
    {
        return std::find (indices.begin(), indices.end(), index) != indices.end();
    };

    if (in ({ 113, 117 }))
        return typeid (EqQuantizeParamConvert);
    if (in ({ 13 }))
        return typeid (BendQuantizeParamConvert);
    if (in ({ 34, 45, 56, 104, 105 }))
        return typeid (NoteQuantizeParamConvert);
    if (in ({ 15, 121 }))
        return typeid (CenterQuantizeParamConvert);
    if (in ({ 35, 36, 37, 46, 47, 48, 57, 58, 59, 69, 70, 71, 72, 80, 81, 82, 83, 90, 91, 92, 93 }))
        return typeid (BeatSyncQuantizeParamConvert);
    if (in ({ 12, 16, 17, 18, 19, 22, 23, 24, 40, 51, 108, 111 }))
        return typeid (TuneQuantizeParamConvert);

    return typeid (QuantizeParamConvert);
}

TEST (ParamConvert, FactoryChoosesTheClassOfEachParameter)
{
    FakeParameterValues values;

    for (int index = -2; index < kNumHostParameters + 10; ++index)
    {
        const auto converter = makeParamConvert (values, index);
        ASSERT_NE (converter, nullptr);
        EXPECT_EQ (std::type_index (typeid (*converter)), expectedConverterType (index)) << "index " << index;
        EXPECT_EQ (converter->getParameterIndex(), index);
    }
}

struct ConvertCase
{
    int index;
    float value;
    bool fine;
    int switchIndex;      // -1: all other parameters at 0
    float switchValue;
    float expected;
};

class ConvertRule : public ::testing::TestWithParam<ConvertCase>
{
};

TEST_P (ConvertRule, SnapsAsSpecifiedForTheParameter)
{
    const auto& c = GetParam();
    FakeParameterValues values;

    if (c.switchIndex >= 0)
        values.values[(size_t) c.switchIndex] = c.switchValue;

    const auto converter = makeParamConvert (values, c.index);
    EXPECT_NEAR (converter->convert (c.value, c.fine), c.expected, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (ParamConvert, ConvertRule, ::testing::Values (
    // Unchanged values: plain parameters, unsynced-time parameters whose switch is on, placeholders.
    ConvertCase { 0, 0.37f, false, -1, 0.0f, 0.37f },
    ConvertCase { 31, 0.33f, false, 28, 1.0f, 0.33f },
    ConvertCase { 125, 0.37f, false, -1, 0.0f, 0.37f },

    // Centre snap within 0.0025 of 0.5, not in fine mode.
    ConvertCase { 121, 0.501f, false, -1, 0.0f, 0.5f },
    ConvertCase { 121, 0.501f, true, -1, 0.0f, 0.501f },
    ConvertCase { 121, 0.4976f, false, -1, 0.0f, 0.5f },
    ConvertCase { 121, 0.497f, false, -1, 0.0f, 0.497f },
    ConvertCase { 15, 0.502f, false, -1, 0.0f, 0.5f },

    // Filter types: 8 positions.
    ConvertCase { 113, 0.04f, false, -1, 0.0f, 0.0f },
    ConvertCase { 113, 0.08f, false, -1, 0.0f, 1.0f / 7.0f },
    ConvertCase { 117, 0.95f, true, -1, 0.0f, 1.0f },

    // Bend range: 25 positions.
    ConvertCase { 13, 0.52f, false, -1, 0.0f, 12.0f / 24.0f },
    ConvertCase { 13, 0.53f, true, -1, 0.0f, 13.0f / 24.0f },

    // Beat divisions: 22 positions.
    ConvertCase { 34, 0.97f, false, -1, 0.0f, 20.0f / 21.0f },
    ConvertCase { 105, 0.01f, false, -1, 0.0f, 0.0f },

    // Synced times: 32 steps (fine 1024) only while the group's switch reads exactly 1.0.
    ConvertCase { 35, 0.33f, false, 28, 0.0f, 0.33f },
    ConvertCase { 35, 0.33f, false, 28, 1.0f, 11.0f / 32.0f },
    ConvertCase { 35, 0.33f, true, 28, 1.0f, 338.0f / 1024.0f },
    ConvertCase { 35, 0.33f, false, 28, 0.999f, 0.33f },
    ConvertCase { 69, 0.1f, false, 63, 1.0f, 3.0f / 32.0f },
    ConvertCase { 93, 0.33f, false, 84, 1.0f, 11.0f / 32.0f },
    ConvertCase { 93, 0.33f, false, 28, 1.0f, 0.33f },

    // Tune: octaves (fine: semitones).
    ConvertCase { 12, 0.52f, false, -1, 0.0f, 0.5f },
    ConvertCase { 12, 0.53f, false, -1, 0.0f, 11.0f / 20.0f },
    ConvertCase { 12, 0.525f, true, -1, 0.0f, 126.0f / 240.0f },
    ConvertCase { 108, 0.97f, false, -1, 0.0f, 19.0f / 20.0f },
    ConvertCase { 111, 0.5021f, true, -1, 0.0f, 121.0f / 240.0f },

    // Tune: semitones (fine: cents).
    ConvertCase { 16, 0.5021f, false, -1, 0.0f, 121.0f / 240.0f },
    ConvertCase { 51, 0.50213f, true, -1, 0.0f, 12051.0f / 24000.0f },

    // Tune: semitones, with fine mode snapping to octaves.
    ConvertCase { 17, 0.7021f, false, -1, 0.0f, 169.0f / 240.0f },
    ConvertCase { 17, 0.7021f, true, -1, 0.0f, 14.0f / 20.0f },
    ConvertCase { 24, 0.2f, false, -1, 0.0f, 48.0f / 240.0f },

    // Vibrato depth: centre snap, free middle region, whole steps on the cubic curve.
    ConvertCase { 40, 0.501f, false, -1, 0.0f, 0.5f },
    ConvertCase { 40, 0.501f, true, -1, 0.0f, 0.501f },
    ConvertCase { 40, 0.65f, false, -1, 0.0f, 0.65f },
    ConvertCase { 40, 0.3f, false, -1, 0.0f, 0.3f },
    ConvertCase { 40, 0.8f, false, -1, 0.0f, 0.79881263f },
    ConvertCase { 40, 0.8f, true, -1, 0.0f, 0.79998261f },
    ConvertCase { 40, 0.2f, false, -1, 0.0f, 0.20118739f },
    ConvertCase { 40, 0.75f, false, -1, 0.0f, 0.75127637f },
    ConvertCase { 40, 1.0f, false, -1, 0.0f, 1.0f },
    ConvertCase { 40, 0.0f, false, -1, 0.0f, 0.0f }));

// Outside the linear middle region, the vibrato converter lands on a whole
// number of steps (semitones, or cents in fine mode) of the depth curve, the
// nearest one to the dragged value, symmetrically around 0.5.
TEST (ParamConvert, VibratoDepthLandsOnNearestCurveStep)
{
    FakeParameterValues values;
    const auto converter = makeParamConvert (values, kVibraTune);

    for (const bool fine : { false, true })
    {
        const double stepsPerUnit = fine ? 24000.0 : 240.0;

        for (int i = 0; i <= 290; ++i)
        {
            const float value = 0.705f + (float) i * 0.001f;
            const float converted = converter->convert (value, fine);

            const double dragged = VibratoDepthCurve::cubicDepth ((double) value - 0.5) * stepsPerUnit;
            const double landed = VibratoDepthCurve::cubicDepth ((double) converted - 0.5) * stepsPerUnit;

            EXPECT_NEAR (landed, std::round (landed), 0.01) << "value " << value << (fine ? " fine" : "");
            EXPECT_LE (std::abs (landed - dragged), 0.5 + 0.01) << "value " << value << (fine ? " fine" : "");
            EXPECT_NEAR (converter->convert (1.0f - value, fine), 1.0f - converted, 2.0e-6f) << "value " << value;
        }
    }
}

} // namespace
} // namespace Quenwick
