#include "CompiledBank.h"

#include "state/SelvoraPresetProvider.h"

namespace Quenwick::PresetDesign
{

std::vector<PresetRecord> readCompiledBank()
{
    const SelvoraPresetProvider provider;
    std::vector<PresetRecord> presets;
    for (int p = 0; p < provider.getNumPresets(); ++p)
    {
        const auto& preset = provider.getPreset (p);
        PresetRecord record { preset.getName(), preset.getCategory(), {} };
        for (int i = 0; i < kNumPresetValues; ++i)
            record.values[(size_t) i] = preset.getParameterValue (i);
        presets.push_back (record);
    }
    return presets;
}

} // namespace Quenwick::PresetDesign
