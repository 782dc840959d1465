#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Quenwick
{

/** True when the preset sounds different from "Init": the sum of
    |value - init value| over positions 0..121 of its "parameters" exceeds
    1.0. Position 121 is compared with 0.0, and a missing value reads as 0.0.
    The name and the other properties do not matter. */
bool isDesignedPreset (const juce::ValueTree& preset);

} // namespace Quenwick
