// What Selvora tells a VST 2 host about itself: names, version, category,
// flags, channels, parameters and capabilities.

#include "SelvoraVst2Fixture.h"

#include "params/ParameterTable.h"

#include <cctype>

namespace Quenwick::HostTest
{
namespace
{
using namespace Vst2;

// Queries a freshly opened effect without starting audio, partly through the fields of the raw
// effect structure and partly through dispatcher calls. The expected values are written out here,
// except for the parameter names, which come from the plugin's own parameter table. Hosts see 130
// parameters: the table's 122 rows followed by 8 placeholders.
TEST_F (SelvoraVst2, IdentifiesItselfAsQuenwickSelvora)
{
    auto& aeffect = effect->raw();
    EXPECT_EQ (aeffect.magic, kEffectMagic);
    EXPECT_EQ (effect->text (effGetEffectName), "Selvora");
    EXPECT_EQ (effect->text (effGetProductString), "Selvora");
    EXPECT_EQ (effect->text (effGetVendorString), "Quenwick");
    EXPECT_EQ (effect->dispatch (effGetVendorVersion), 124);
    EXPECT_EQ (effect->dispatch (effGetVstVersion), 2400);
    EXPECT_EQ (effect->dispatch (effGetPlugCategory), kPlugCategSynth);

    // Takes the id apart from its highest byte to its lowest. The mask keeps each value within 0
    // to 255, which std::isprint requires, even if the id is negative.
    for (int shift : { 24, 16, 8, 0 })
        EXPECT_TRUE (std::isprint ((aeffect.uniqueID >> shift) & 0xff))
            << "the unique id is a four-character code, got " << aeffect.uniqueID;
}

TEST_F (SelvoraVst2, AnnouncesASynthWithChunksEditorAndStereoOutput)
{
    const auto& aeffect = effect->raw();
    // Flags are tested one at a time, so a failure names the missing one and additional flags do
    // no harm.
    for (const auto flag : { effFlagsIsSynth, effFlagsProgramChunks, effFlagsNoSoundInStop,
                             effFlagsCanReplacing, effFlagsHasEditor })
        EXPECT_NE (aeffect.flags & flag, 0) << "flag " << flag << " missing from " << aeffect.flags;

    EXPECT_EQ (aeffect.numInputs, 0);
    EXPECT_EQ (aeffect.numOutputs, 2);
    EXPECT_EQ (aeffect.numParams, 130);
    EXPECT_EQ (aeffect.numPrograms, 1) << "a host that is not Live, Logic or Reaper sees one program";
    EXPECT_EQ (aeffect.initialDelay, 0);
    EXPECT_NE (aeffect.processReplacing, nullptr);
}

TEST_F (SelvoraVst2, AnswersCapabilityQueries)
{
    // In VST 2, 1 means yes, -1 means no and 0 means don't know. An unknown or empty query must
    // therefore give 0, not -1.
    struct Answer { const char* capability; Vst2::VstIntPtr expected; };
    const Answer answers[] = {
        { "receiveVstEvents", 1 },      { "receiveVstMidiEvent", 1 }, { "receiveVstMidiEvents", 1 },
        { "receiveVstTimeInfo", 1 },    { "conformsToWindowRules", 1 }, { "bypass", 1 },
        { "sendVstEvents", -1 },        { "sendVstMidiEvent", -1 },   { "sendVstMidiEvents", -1 },
        { "openCloseAnyThread", -1 },   { "offline", 0 },             { "noSuchCapability", 0 },
        { "", 0 },
    };

    // The quotes make the empty query visible in a failure message.
    for (const auto& answer : answers)
        EXPECT_EQ (effect->canDo (answer.capability), answer.expected) << '"' << answer.capability << '"';
}

TEST_F (SelvoraVst2, NamesEveryHostParameterAfterTheTable)
{
    // Each table row expands to its host name and a comma, so the list follows the table's order
    // and the index is the parameter number.
    std::vector<std::string> expected {
#define SELVORA_HOST_NAME(identifier, hostName, converter, displayRule, syncSwitch, defaultValue) hostName,
        SELVORA_PARAMETER_TABLE (SELVORA_HOST_NAME)
#undef SELVORA_HOST_NAME
    };
    // The size is checked before resize, which would otherwise hide a missing or surplus row by
    // padding or cutting the list to 130. Indices 122 to 129 become "Unused".
    ASSERT_EQ (expected.size(), 122u);
    expected.resize (130, "Unused");

    for (int i = 0; i < 130; ++i)
    {
        // The placeholders go through the same checks, so they too must show a value and report
        // that they can be automated.
        EXPECT_EQ (effect->text (effGetParamName, i), expected[(size_t) i]) << "parameter " << i;
        EXPECT_EQ (effect->text (effGetParamLabel, i), "") << "parameter " << i << " has no unit label";
        EXPECT_FALSE (effect->text (effGetParamDisplay, i).empty()) << "parameter " << i << " shows a value";
        EXPECT_EQ (effect->dispatch (effCanBeAutomated, i), 1) << "parameter " << i;
    }
}

} // namespace
} // namespace Quenwick::HostTest
