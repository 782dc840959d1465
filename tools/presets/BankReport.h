#pragma once

#include "PresetRecord.h"
#include "SoundFeatures.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace Quenwick::PresetDesign
{

/** One line per preset: row, name, category, trim, loudness, peaks, centroid,
    attack, release tail, glide and the rules it fails. */
juce::String formatReportCsv (const std::vector<PresetRecord>& presets, const std::vector<SoundFeatures>& features,
                              const std::vector<juce::StringArray>& failures);

/** Bank-wide figures: loudness spread, peak range, and per category the
    centroid, attack and tail ranges; then every failure. */
juce::String formatReportSummary (const std::vector<PresetRecord>& presets, const std::vector<SoundFeatures>& features,
                                  const std::vector<juce::StringArray>& failures);

/** A PNG with one row per preset: loudness, peak, centroid, attack and tail
    as bars in the colour of the preset's category; failing rows are marked. */
bool writeOverviewPng (const juce::File& file, const std::vector<PresetRecord>& presets,
                       const std::vector<SoundFeatures>& features, const std::vector<juce::StringArray>& failures);

} // namespace Quenwick::PresetDesign

namespace Quenwick::PresetDesign
{

/** Checks the bank (checkBank) and writes bank-report.csv, bank-report.txt
    and bank-overview.png into `directory`; returns the failures per preset. */
std::vector<juce::StringArray> writeBankReport (const juce::File& directory, const std::vector<PresetRecord>& presets,
                                                const std::vector<SoundFeatures>& features);

} // namespace Quenwick::PresetDesign
