#pragma once

#include "state/AlertPopup.h"
#include "state/PresetLoadTarget.h"

#include <vector>

namespace Quenwick
{

/** The answer to "Load all presets?" / "Import all presets?" for a VST bank
    in which some presets only sound like "Init": "Designed" (0) loads the
    designed ones, in order; "All" (1) loads the whole bank. */
class FilterAndLoadPresets : public AlertPopup::Callback
{
public:
    FilterAndLoadPresets (PresetLoadTarget& target, juce::ValueTree presets,
                          std::vector<int> designedIndices, bool importing);

    void buttonPressed (int result) override;

    static constexpr int designedButton = 0;
    static constexpr int allButton = 1;

private:
    PresetLoadTarget& target;
    juce::ValueTree presets;
    std::vector<int> designedIndices;
    bool importing;
};

} // namespace Quenwick
