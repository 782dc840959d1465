#pragma once

#include "state/FactoryPresetTables.h"
#include "state/PresetProvider.h"

#include <array>

namespace Quenwick
{

/** The factory bank: 254 presets and "Init", served from the constant
    tables of FactoryPresetTables. Every answer is a table look-up. */
class SelvoraPresetProvider : public PresetProvider
{
public:
    /** One row of the factory tables; it holds only its row index. */
    class SelvoraPreset : public PresetProvider::Preset
    {
    public:
        explicit SelvoraPreset (int rowIndex) noexcept : index (rowIndex) {}

        float getParameterValue (int i) const override;
        int getNumParameters() const override;
        juce::String getName() const override;
        juce::String getCategory() const override;
        juce::String getAuthor() const override;
        juce::String getUrl() const override;
        juce::String getInfo() const override;
        juce::String getVersion() const override;

    private:
        int index;
    };

    SelvoraPresetProvider();

    int getNumPresets() const override;
    int getNumParameters() const override;
    int getNumPresetParameters() const override;
    juce::String getPresetParameterName (int i) const override;
    /** Record i, without a range check; callers use 0..getNumPresets() - 1. */
    const Preset& getPreset (int i) const override;
    const Preset& getDefaultPreset() const override;
    int getNumStateParameters() const override;
    juce::String getStateParameterName (int i) const override;
    float getStateParameterDefault (int i) const override;

    /** The version string of every factory record. */
    static constexpr const char* factoryVersion = "1.2.4";
    /** Initial value of the state parameter kMasterLevel. */
    static constexpr float masterLevelDefault = 0.5f;

private:
    std::array<SelvoraPreset, FactoryPresetTables::kNumRows> presets;
};

} // namespace Quenwick
