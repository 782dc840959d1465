/*
 * Checks when a preset counts as designed: the absolute differences between its parameter values
 * and the "Init" values, added up, must exceed 1.0. Each test starts from a tree built with the
 * "Init" values, changes some of it and asks isDesignedPreset. The table of cases covers the
 * threshold and which positions count, and the separate tests cover absent values and the preset's
 * name.
 */
#include "state/DesignedPreset.h"

#include "params/ParameterTable.h"

#include <gtest/gtest.h>

namespace Quenwick
{
namespace
{

/** A preset tree whose "parameters" hold the "Init" values, plus 0.0 at position 121. */
juce::ValueTree initPreset (int numParameters = kNumProgramParameters + 1)
{
    juce::ValueTree preset ("preset");
    preset.setProperty ("name", "Init", nullptr);
    juce::ValueTree parameters ("parameters");
    for (int i = 0; i < numParameters; ++i)
    {
        juce::ValueTree parameter ("parameter");
        parameter.setProperty ("tag", i, nullptr);
        // Defaults exist only below kNumProgramParameters; the extra position at the end gets 0.0,
        // so an unchanged tree has a distance of zero.
        parameter.setProperty ("value", i < kNumProgramParameters ? (double) getDefaultParameterValue (i) : 0.0, nullptr);
        parameters.appendChild (parameter, nullptr);
    }
    preset.appendChild (parameters, nullptr);
    return preset;
}

void setValue (juce::ValueTree& preset, int position, double value)
{
    // The JUCE tree objects are handles to shared nodes, so writing through the temporary child
    // changes the preset itself. The child is found by its position in the list, not by its tag.
    preset.getChildWithName ("parameters").getChild (position).setProperty ("value", value, nullptr);
}

struct DistanceCase
{
    const char* description;
    // These are absolute values that replace the defaults, not offsets, so the resulting distance
    // depends on each parameter's "Init" value.
    std::vector<std::pair<int, double>> changes;   // position, new value
    bool designed;
};

class DesignedPresetTest : public ::testing::TestWithParam<DistanceCase>
{
};

TEST_P (DesignedPresetTest, SumOfDifferencesFromInitMustExceedOne)
{
    auto preset = initPreset();
    for (const auto& [position, value] : GetParam().changes)
        setValue (preset, position, value);
    EXPECT_EQ (isDesignedPreset (preset), GetParam().designed);
}

// Tests are named by row index because GoogleTest names can't hold the spaces and dots of the
// descriptions. Inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P (
    Distances, DesignedPresetTest,
    ::testing::Values (
        DistanceCase { "init", {}, false },
        DistanceCase { "exactly 1.0 apart", { { kOscRetrigMode, 1.0 } }, false },
        DistanceCase { "1.01 apart", { { kOscRetrigMode, 1.0 }, { kOscMultiSpread, 0.01 } }, true },
        DistanceCase { "differences add up in both directions", { { kOscMultiLevel, 0.5 }, { kOscMod, 0.25 }, { kEq2Frq, 0.7 } }, true },
        DistanceCase { "position 121 counts against 0.0", { { kMasterLevel, 0.6 }, { kOscMod, 0.5 } }, true },
        DistanceCase { "the last preset parameter counts", { { kEq2Gain, 0.0 }, { kEq1Gain, 0.0 }, { kEq2Q, 0.1 } }, true }),
    [] (const ::testing::TestParamInfo<DistanceCase>& info) { return "Case" + std::to_string (info.index); });

TEST (DesignedPreset, MissingValuesReadAsZero)
{
    // Without position 121 nothing changes; without the whole list every
    // non-zero "Init" value counts as a difference.
    EXPECT_FALSE (isDesignedPreset (initPreset (kNumProgramParameters)));
    EXPECT_TRUE (isDesignedPreset (juce::ValueTree ("preset")));
}

TEST (DesignedPreset, NameDoesNotMatter)
{
    auto preset = initPreset();
    preset.setProperty ("name", "Something designed", nullptr);
    EXPECT_FALSE (isDesignedPreset (preset));
}

} // namespace
} // namespace Quenwick
