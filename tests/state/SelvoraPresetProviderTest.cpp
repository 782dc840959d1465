/*
 * Checks the built-in preset bank, first through the provider's own getters and then through the
 * value trees that createPreset and createDefaultState build from it. googletest constructs the
 * fixture anew for each test, so no test depends on another. The literal counts, such as 254
 * presets and 121 parameters, recur in several tests and have to change together when the bank or
 * the parameter table grows.
 */
#include "state/DesignedPreset.h"
#include "state/SelvoraPresetProvider.h"
#include "state/StateTree.h"

#include "params/ParameterTable.h"

#include <gtest/gtest.h>

#include <map>

namespace Quenwick
{
namespace
{

class SelvoraPresetProviderTest : public ::testing::Test
{
protected:
    SelvoraPresetProvider provider;
};

TEST_F (SelvoraPresetProviderTest, AnswersWithTheShapeOfTheFactoryBank)
{
    EXPECT_EQ (provider.getNumPresets(), 254);
    // The total of 122 is the 121 parameters stored in each preset plus the single one held by the
    // state.
    EXPECT_EQ (provider.getNumParameters(), 122);
    EXPECT_EQ (provider.getNumPresetParameters(), 121);
    EXPECT_EQ (provider.getNumStateParameters(), 1);
    EXPECT_EQ (provider.getStateParameterName (0), "kMasterLevel");
    EXPECT_EQ (provider.getStateParameterDefault (0), 0.5f);
    // Index 1 is past the only state parameter, and the getter answers 0 there instead of failing.
    EXPECT_EQ (provider.getStateParameterDefault (1), 0.0f);

    // Index i must mean the same parameter in the provider and in the parameter table. The two
    // literal names after the loop pin both ends, so reordering both sides alike is still noticed
    // there.
    for (int i = 0; i < provider.getNumPresetParameters(); ++i)
        EXPECT_EQ (provider.getPresetParameterName (i), juce::String (getParameterIdentifier (i))) << i;
    EXPECT_EQ (provider.getPresetParameterName (0), "kOscRetrigMode");
    EXPECT_EQ (provider.getPresetParameterName (120), "kEq2Gain");
}

TEST_F (SelvoraPresetProviderTest, InitIsTheParameterTableDefaults)
{
    const auto& init = provider.getDefaultPreset();
    EXPECT_EQ (init.getName(), "Init");
    EXPECT_EQ (init.getCategory(), "Init");
    EXPECT_TRUE (init.getAuthor().isEmpty());
    EXPECT_TRUE (init.getUrl().isEmpty());
    EXPECT_TRUE (init.getInfo().isEmpty());
    EXPECT_EQ (init.getVersion(), "1.2.4");
    // This has to stop the test on a mismatch, because the loop below uses the preset's own count
    // to index the parameter table.
    ASSERT_EQ (init.getNumParameters(), 121);
    for (int i = 0; i < init.getNumParameters(); ++i)
        EXPECT_EQ (init.getParameterValue (i), getDefaultParameterValue (i)) << getParameterIdentifier (i);

    // "Init" is the row after the bank, not one of its presets.
    for (int p = 0; p < provider.getNumPresets(); ++p)
        EXPECT_NE (&provider.getPreset (p), &init);
}

TEST_F (SelvoraPresetProviderTest, CategoriesHaveTheirCounts)
{
    std::map<juce::String, int> counts;
    // A category seen for the first time starts at zero, so a misspelt one becomes an extra key
    // and breaks the comparison.
    for (int p = 0; p < provider.getNumPresets(); ++p)
        ++counts[provider.getPreset (p).getCategory()];

    // These add up to 254, the whole bank, so moving one preset to another category changes two
    // entries.
    const std::map<juce::String, int> expected { { "SFX", 62 }, { "Keys", 43 }, { "Lead", 40 }, { "Pad", 34 },
                                                 { "Arp", 23 }, { "Buzz", 21 }, { "Bass", 21 }, { "Bleep", 10 } };
    EXPECT_EQ (counts, expected);
}

TEST_F (SelvoraPresetProviderTest, EveryFactoryPresetIsWellFormed)
{
    juce::StringArray names;
    for (int p = 0; p < provider.getNumPresets(); ++p)
    {
        const auto& preset = provider.getPreset (p);
        const auto name = preset.getName();
        SCOPED_TRACE (name);

        EXPECT_FALSE (name.isEmpty());
        EXPECT_LE (name.length(), 24);
        EXPECT_EQ (name.trim(), name);
        for (auto character : name)
            EXPECT_TRUE (character >= 0x20 && character <= 0x7e);
        // The check comes before the add, otherwise each preset would clash with itself.
        EXPECT_FALSE (names.contains (name, true)) << "names must differ ignoring case";
        names.add (name);

        EXPECT_EQ (preset.getAuthor(), "Quenwick Sound Team");
        EXPECT_TRUE (preset.getUrl().startsWith ("https://") && preset.getUrl().contains (".example/"));
        EXPECT_TRUE (preset.getInfo().isEmpty());
        EXPECT_EQ (preset.getVersion(), "1.2.4");

        ASSERT_EQ (preset.getNumParameters(), 121);
        for (int i = 0; i < preset.getNumParameters(); ++i)
        {
            const auto value = preset.getParameterValue (i);
            // NaN fails both comparisons, so it is reported here as well.
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << getParameterIdentifier (i) << " = " << value;
        }
    }
    EXPECT_FALSE (names.contains ("Init", true));
}

TEST_F (SelvoraPresetProviderTest, FactoryTreesAreValidAndDesignedButInitIsNot)
{
    for (int p = 0; p < provider.getNumPresets(); ++p)
    {
        const auto tree = createPreset (provider.getPreset (p));
        SCOPED_TRACE (provider.getPreset (p).getName());
        EXPECT_TRUE (isValidPreset (tree));
        // A missing list would also count zero children; the validity check above is what proves
        // that the list is there.
        EXPECT_EQ (tree.getChildWithName ("midi").getChildWithName ("controllers").getNumChildren(), 0);
        EXPECT_EQ (tree["version"].toString(), "1.2.4");
        EXPECT_TRUE (isDesignedPreset (tree));
    }

    const auto init = createPreset (provider.getDefaultPreset());
    EXPECT_TRUE (isValidPreset (init));
    EXPECT_FALSE (isDesignedPreset (init));
}

TEST_F (SelvoraPresetProviderTest, DefaultStateHoldsTheBankInRowOrder)
{
    const auto state = createDefaultState (provider);
    const auto presets = state.getChildWithName ("presets");
    ASSERT_EQ (presets.getNumChildren(), 254);
    // The first row, one in the middle and the last stand for the order of the whole bank.
    for (int p : { 0, 100, 253 })
        EXPECT_EQ (presets.getChild (p)["name"].toString(), provider.getPreset (p).getName());

    const auto stateParameters = state.getChildWithName ("parameters");
    ASSERT_EQ (stateParameters.getNumChildren(), 1);
    // Tags of state parameters continue after those of the preset parameters, which run from 0 to
    // 120.
    EXPECT_EQ ((int) stateParameters.getChild (0)["tag"], 121);
    EXPECT_EQ ((double) stateParameters.getChild (0)["value"], 0.5);
}

} // namespace
} // namespace Quenwick
