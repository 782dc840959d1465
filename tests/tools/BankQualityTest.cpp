// The factory bank through the real plug-in: every preset is rendered with
// selvora-render and must meet the quality rules; the report and its PNG
// overview are written next to the test program. Also checks that the
// generated tables are what the design tool writes for the compiled bank.

#include "Archetypes.h"
#include "BankDesigner.h"
#include "BankReport.h"
#include "CompiledBank.h"
#include "PresetRenderer.h"
#include "QualityRules.h"
#include "TableWriter.h"

#include "params/ParameterTable.h"

#include <gtest/gtest.h>

namespace Quenwick::PresetDesign
{
namespace
{

/** A work folder of the test's own: CTest runs the tests of this file side
    by side, and each renderer writes its phrase and numbered renders there. */
RenderSetup testRenderSetup (const char* testName)
{
    RenderSetup setup;
    setup.renderExecutable = juce::File (SELVORA_RENDER_PATH);
    setup.plugin = SELVORA_VST2_PATH;
    setup.workDirectory = juce::File (SELVORA_BANK_REPORT_DIR).getChildFile (juce::String ("work-") + testName);
    return setup;
}

TEST (FactoryBankTables, AreWhatTheDesignToolWritesForTheCompiledBank)
{
    const auto written = writeFactoryTables (readCompiledBank(), designCommand (DesignSettings::defaultSeed));
    const auto source = juce::File (SELVORA_FACTORY_TABLES_SOURCE).loadFileAsString();
    ASSERT_FALSE (source.isEmpty());
    juce::StringArray writtenLines, sourceLines;
    writtenLines.addLines (written);
    sourceLines.addLines (source);
    for (int i = 0; i < std::min (writtenLines.size(), sourceLines.size()); ++i)
        if (writtenLines[i] != sourceLines[i])
        {
            ADD_FAILURE() << "line " << i + 1 << ": tool writes \"" << writtenLines[i] << "\", file has \"" << sourceLines[i] << "\"";
            break;
        }
    EXPECT_EQ (writtenLines.size(), sourceLines.size());
    EXPECT_TRUE (written == source) << "state/FactoryPresetTables.cpp differs from the tool's output ("
                                    << written.length() << " and " << source.length() << " characters)";
}

TEST (FactoryBankQuality, ALoudPresetBreaksThePeakRule)
{
    // The measurement chain must notice a broken preset: "Init" at full trim (+24 dB).
    auto values = initValues();
    values[kAmp] = 1.0f;
    const auto measurement = PresetRenderer (testRenderSetup ("loud-preset")).measure (values);
    ASSERT_TRUE (measurement.features.has_value()) << measurement.error;
    EXPECT_GT (measurement.features->loudestNotePeakDb, QualityLimits::maxNotePeakDb);
    EXPECT_FALSE (checkPresetRules ("Keys", *measurement.features).isEmpty());
}

TEST (FactoryBankQuality, EveryPresetMeetsTheRules)
{
    const auto presets = readCompiledBank();
    std::vector<PresetValues> values;
    for (const auto& preset : presets)
        values.push_back (preset.values);

    const auto measurements = PresetRenderer (testRenderSetup ("bank")).measureAll (values);
    std::vector<SoundFeatures> features;
    for (size_t p = 0; p < measurements.size(); ++p)
    {
        ASSERT_TRUE (measurements[p].features.has_value()) << presets[p].name << ": " << measurements[p].error;
        features.push_back (*measurements[p].features);
    }

    const juce::File reportDirectory (SELVORA_BANK_REPORT_DIR);
    const auto failures = writeBankReport (reportDirectory, presets, features);
    for (size_t p = 0; p < presets.size(); ++p)
        EXPECT_TRUE (failures[p].isEmpty()) << p << " " << presets[p].name << " (" << presets[p].category
                                            << "): " << failures[p].joinIntoString ("; ");

    EXPECT_GT (reportDirectory.getChildFile ("bank-overview.png").getSize(), 1000);
    std::cout << reportDirectory.getChildFile ("bank-report.txt").loadFileAsString() << std::endl;
}

} // namespace
} // namespace Quenwick::PresetDesign
