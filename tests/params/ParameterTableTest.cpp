// The parameter table: host names, identifiers, defaults, display rules and
// tempo-sync groups, checked against the instrument's published lists.

#include "params/ParameterTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Quenwick
{
namespace
{

// Pins the counts and a few index constants that the literal tables below depend on. Indices 122
// to 129, the 8 between the parameter count and the host count, are placeholders.
TEST (ParameterTable, Sizes)
{
    EXPECT_EQ (kNumParameters, 122);
    EXPECT_EQ (kNumProgramParameters, 121);
    EXPECT_EQ (kNumHostParameters, 130);
    EXPECT_EQ (kOscRetrigMode, 0);
    EXPECT_EQ (kHpfEnvSyncRelease, 93);
    EXPECT_EQ (kMasterLevel, 121);
}

struct NameCase
{
    // May lie outside the host range, since the lookups must also answer for such indices.
    int hostIndex;
    const char* hostName;
    const char* identifier;
};

TEST (ParameterTable, HostNamesAndIdentifiers)
{
    // Samples real parameters up to the last one, 121, then placeholders from 122 to 129, and
    // finally indices beyond both ends (-1, 130 and 100000), which get the same host name as a
    // placeholder.
    const NameCase cases[] = {
        { 0, "Osc: TRIG", "kOscRetrigMode" },
        { 6, "Osc: WAVEFORM", "kOscWave" },
        { 34, "LFO: RATE (synced)", "kLfo1SyncRate" },
        { 56, "Trill: RATE (synced)", "kBleepSyncRate" },
        { 61, "Master: VELOCITY", "kAmpVeloSens" },
        { 92, "HPF: DCY (synced)", "kHpfEnvSyncDecay" },
        { 93, "HPF : REL (synced)", "kHpfEnvSyncRelease" },
        { 117, "Eq 2: TYPE", "kEq2Type" },
        { 120, "Eq 2: GAIN", "kEq2Gain" },
        { 121, "Master: GAIN", "kMasterLevel" },
        { 122, "Unused", "" },
        { 125, "Unused", "" },
        { 129, "Unused", "" },
        { 130, "Unused", "" },
        { -1, "Unused", "" },
        { 100000, "Unused", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_STREQ (getHostParameterName (c.hostIndex), c.hostName) << "host index " << c.hostIndex;
        EXPECT_STREQ (getParameterIdentifier (c.hostIndex), c.identifier) << "host index " << c.hostIndex;
    }
}

// Comparing the search result with i == 93 checks both directions at once: name 93 must contain a
// space before a colon, and no other parameter name may.
TEST (ParameterTable, OnlyHostName93HasASpaceBeforeItsColon)
{
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (std::string (getHostParameterName (i)).find (" :") != std::string::npos, i == 93) << "index " << i;
}

TEST (ParameterTable, IdentifiersAreUniqueAndFindTheirIndex)
{
    std::set<std::string> seen;

    for (int i = 0; i < kNumParameters; ++i)
    {
        const std::string identifier = getParameterIdentifier (i);
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // the prefix "k".
        EXPECT_EQ (identifier.rfind ("k", 0), 0u) << identifier;
        // The second member of the insert result is false when the identifier was already in the
        // set, which reveals a duplicate.
        EXPECT_TRUE (seen.insert (identifier).second) << identifier;
        // Closes the round trip: the identifier obtained from index i must lead back to i.
        EXPECT_EQ (findParameterIndex (identifier.c_str()), i);
    }

    // An unknown identifier gives -1, which is not a valid index, so callers can tell it from
    // parameter 0.
    EXPECT_EQ (findParameterIndex ("kNoSuchParameter"), -1);
    EXPECT_EQ (findParameterIndex (""), -1);
}

TEST (ParameterTable, DefaultsMatchTheInitProgram)
{
    // Row comments give the index of the first value in each row, so 1.0f / 3.0f in the row from
    // 60 belongs to index 61. A list with too many values would not compile, but one with too few
    // would be filled up with zeros.
    const float expected[kNumParameters] = {
        0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.25f, 0.25f,     // 0..
        0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f,       // 10..
        0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f,       // 20..
        0.5f, 0.0f, 0.0f, 1.0f, 0.125f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,     // 30..
        0.5f, 0.66f, 0.0f, 0.0f, 1.0f, 0.625f, 0.0f, 0.0f, 1.0f, 1.0f,    // 40..
        1.0f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0.625f, 0.0f, 0.0f, 1.0f,     // 50..
        0.5f, 1.0f / 3.0f, 0.0f, 0.0f, 0.05f, 0.0f, 0.2152f, 1.0f, 0.1f, 0.0f,       // 60..
        0.0f, 0.0625f, 0.0625f, 0.0f, 1.0f, 0.05f, 0.0f, 0.2152f, 1.0f, 0.1f,        // 70..
        0.0f, 0.0f, 0.0625f, 0.0625f, 1.0f, 0.05f, 0.0f, 0.2152f, 1.0f, 0.1f,        // 80..
        0.0f, 0.0f, 0.0625f, 0.0625f, 0.0f, 0.0f, 0.5f, 0.5f, 0.75f, 0.0f,           // 90..
        0.0f, 1.0f, 0.125f, 0.1876f, 0.325f, 0.275f, 0.0f, 0.0f, 0.0f, 0.0f,         // 100..
        0.0f, 0.0f, 0.0f, 0.9f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f,                  // 110..
        0.5f, 0.5f,                                                                  // 120..
    };

    // The comparison is exact, without tolerance, so the table must hold the same float that each
    // literal here yields.
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (getDefaultParameterValue (i), expected[i]) << getParameterIdentifier (i);

    // One step beyond either end must give 0.0f instead of reading outside the table.
    EXPECT_EQ (getDefaultParameterValue (kNumParameters), 0.0f);
    EXPECT_EQ (getDefaultParameterValue (-1), 0.0f);
}

// Every parameter index, grouped by display rule as the value display lists them.
struct RuleGroup
{
    // The rule that each index in the list below must report.
    DisplayRule rule;
    std::vector<int> indices;
};

TEST (ParameterTable, DisplayRulesCoverEveryParameterOnce)
{
    using R = DisplayRule;
    const RuleGroup groups[] = {
        { R::OnOff, { 0, 28, 29, 38, 39, 49, 50, 63, 74, 84, 101 } },
        { R::Plain, { 1, 94, 100, 112 } },
        { R::Percent, { 2, 3, 4, 7, 8, 9, 20, 21, 25, 27, 62, 67, 73, 78, 88, 95, 99, 106, 107, 109, 110, 115, 119 } },
        { R::Level, { 5 } },
        { R::Mix, { 6 } },
        { R::Gain, { 10, 60, 121 } },
        { R::Time, { 11, 14 } },
        { R::Octave, { 12 } },
        { R::Bend, { 13 } },
        { R::BipolarPercent, { 15 } },
        { R::Semitones, { 16, 51 } },
        { R::Transpose, { 17, 22 } },
        { R::Amount, { 18, 19, 23, 24 } },
        { R::Rate, { 26, 30, 41, 52 } },
        { R::SyncedTime, { 31, 32, 35, 36, 42, 43, 46, 47, 53, 54, 57, 58, 64, 65, 66, 68, 69, 70, 71, 72,
                           75, 76, 77, 79, 80, 81, 82, 83, 85, 86, 87, 89, 90, 91, 92, 93 } },
        { R::SyncedHold, { 33, 37, 44, 48, 55, 59 } },
        { R::Division, { 34, 45, 56, 104, 105 } },
        { R::Vibrato, { 40 } },
        { R::Velocity, { 61 } },
        { R::Hz, { 96 } },
        { R::Range, { 97, 98 } },
        { R::DelayTime, { 102, 103 } },
        { R::DelayTune, { 108, 111 } },
        { R::FilterType, { 113, 117 } },
        { R::EqFrequency, { 114, 118 } },
        { R::EqGain, { 116, 120 } },
    };

    // Collects each listed index, so that a repeated one fails on insertion and a forgotten one
    // shows up in the final count.
    std::set<int> covered;

    for (const auto& group : groups)
    {
        for (int index : group.indices)
        {
            EXPECT_EQ (getDisplayRule (index), group.rule) << "index " << index;
            EXPECT_TRUE (covered.insert (index).second) << "index " << index << " listed twice";
        }
    }

    // The lists hold only indices from 0 to 121. With 122 distinct ones among them, none can be
    // missing, and a parameter added to the table fails here until it is given a group.
    EXPECT_EQ ((int) covered.size(), kNumParameters);

    // Placeholders have no entry in the groups and must fall back to the plain rule.
    for (int placeholder = kNumParameters; placeholder < kNumHostParameters; ++placeholder)
        EXPECT_EQ (getDisplayRule (placeholder), DisplayRule::Plain);
}

// The tempo-synchronised groups: the switch and every time that follows it.
struct SyncGroup
{
    // Index of the on/off parameter that getSyncSwitch must return for each of the times.
    int syncSwitch;
    std::vector<int> times;
};

TEST (ParameterTable, SyncedTimesNameTheirGroupSwitch)
{
    // The gaps are deliberate: 34, for example, lies between the times of switch 28 but has the
    // Division rule, so it follows no switch. The 42 times listed are the parameters with the
    // SyncedTime or SyncedHold rule.
    const SyncGroup groups[] = {
        { 28, { 31, 32, 33, 35, 36, 37 } },
        { 38, { 42, 43, 44, 46, 47, 48 } },
        { 49, { 53, 54, 55, 57, 58, 59 } },
        { 63, { 64, 65, 66, 68, 69, 70, 71, 72 } },
        { 74, { 75, 76, 77, 79, 80, 81, 82, 83 } },
        { 84, { 85, 86, 87, 89, 90, 91, 92, 93 } },
    };

    // Remembers the indices that follow a switch, so the last loop can check the rest of the host
    // range.
    std::set<int> synced;

    for (const auto& group : groups)
    {
        // A group's switch must itself be an on/off parameter, or its times would hang on a value
        // of another kind.
        EXPECT_EQ (getDisplayRule (group.syncSwitch), DisplayRule::OnOff);

        for (int index : group.times)
        {
            EXPECT_EQ (getSyncSwitch (index), group.syncSwitch) << "index " << index;
            synced.insert (index);
        }
    }

    // Starts at -1 and runs through the placeholders to 129. The switches are checked here too: 28
    // controls a group but must not name a switch of its own.
    for (int i = -1; i < kNumHostParameters; ++i)
        if (synced.count (i) == 0)
            EXPECT_EQ (getSyncSwitch (i), kNoSyncSwitch) << "index " << i;
}

} // namespace
} // namespace Quenwick
