#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace Quenwick::PresetDesign
{

constexpr int kNumPresetValues = 121;

using PresetValues = std::array<float, kNumPresetValues>;

/** One preset of the bank being designed. */
struct PresetRecord
{
    juce::String name;
    juce::String category;
    PresetValues values {};
};

} // namespace Quenwick::PresetDesign
