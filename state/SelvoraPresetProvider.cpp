/*
 * Serves factory presets as thin records over constant tables: a record stores its row number, and
 * its getters look up that row when asked. The constructor builds the whole array, so references
 * from getPreset and getDefaultPreset stay valid as long as the provider lives. Preset parameters
 * and state parameters have separate name tables, each indexed from 0.
 */
#include "state/SelvoraPresetProvider.h"

#include <utility>

namespace Quenwick
{

namespace Tables = FactoryPresetTables;

namespace
{
// Expands the sequence 0, 1, 2, ... into one record per row, so that record i holds row i.
// SelvoraPreset has no default constructor, so the array must be filled as it is created.
template <size_t... rows>
std::array<SelvoraPresetProvider::SelvoraPreset, sizeof...(rows)> makeRecords (std::index_sequence<rows...>)
{
    return { SelvoraPresetProvider::SelvoraPreset ((int) rows)... };
}
} // namespace

float SelvoraPresetProvider::SelvoraPreset::getParameterValue (int i) const
{
    // The table is flat, row after row: with 10 columns, parameter 3 of row 2 would be at 2 * 10 +
    // 3 = 23. i is not checked here.
    return Tables::parameterValues[index * Tables::kNumColumns + i];
}

int SelvoraPresetProvider::SelvoraPreset::getNumParameters() const { return Tables::kNumPresetParameters; }
juce::String SelvoraPresetProvider::SelvoraPreset::getName() const { return Tables::names[index]; }
juce::String SelvoraPresetProvider::SelvoraPreset::getCategory() const { return Tables::categories[index]; }
juce::String SelvoraPresetProvider::SelvoraPreset::getAuthor() const { return Tables::authors[index]; }
juce::String SelvoraPresetProvider::SelvoraPreset::getUrl() const { return Tables::urls[index]; }
juce::String SelvoraPresetProvider::SelvoraPreset::getInfo() const { return Tables::infos[index]; }
juce::String SelvoraPresetProvider::SelvoraPreset::getVersion() const { return factoryVersion; }

SelvoraPresetProvider::SelvoraPresetProvider()
    : presets (makeRecords (std::make_index_sequence<Tables::kNumRows>()))
{
}

int SelvoraPresetProvider::getNumPresets() const { return Tables::kNumFactoryPresets; }
int SelvoraPresetProvider::getNumParameters() const { return Tables::kNumPresetParameters + Tables::kNumStateParameters; }
int SelvoraPresetProvider::getNumPresetParameters() const { return Tables::kNumPresetParameters; }

juce::String SelvoraPresetProvider::getPresetParameterName (int i) const
{
    return Tables::presetParameterIdentifiers[i];
}

const PresetProvider::Preset& SelvoraPresetProvider::getPreset (int i) const { return presets[(size_t) i]; }
const PresetProvider::Preset& SelvoraPresetProvider::getDefaultPreset() const { return presets[Tables::kInitRow]; }
int SelvoraPresetProvider::getNumStateParameters() const { return Tables::kNumStateParameters; }

juce::String SelvoraPresetProvider::getStateParameterName (int i) const
{
    return Tables::stateParameterIdentifiers[i];
}

// Only state parameter 0 has a default other than zero.
float SelvoraPresetProvider::getStateParameterDefault (int i) const
{
    return i == 0 ? masterLevelDefault : 0.0f;
}

} // namespace Quenwick
