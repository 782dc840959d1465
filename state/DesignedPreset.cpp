/*
 * Judges whether a preset departs from the defaults by summing absolute value differences,
 * matching parameters by child position, not by identifier.
 */
#include "state/DesignedPreset.h"

#include "params/ParameterTable.h"
#include "state/StateTree.h"

#include <cmath>

namespace Quenwick
{

namespace
{
constexpr int numComparedPositions = kNumProgramParameters + 1;
constexpr float designedDistance = 1.0f;

/** The "Init" value of a preset parameter; 0.0 for the position after them. */
float referenceValue (int position) noexcept
{
    return position < kNumProgramParameters ? getDefaultParameterValue (position) : 0.0f;
}
} // namespace

bool isDesignedPreset (const juce::ValueTree& preset)
{
    const auto parameters = preset.getChildWithName (StateIds::parameters);

    float distance = 0.0f;
    for (int i = 0; i < numComparedPositions; ++i)
    {
        // A missing child reads as 0.0, so it adds the magnitude of its default to the distance.
        const auto value = (float) parameters.getChild (i).getProperty (StateIds::value, 0.0);
        const auto reference = referenceValue (i);
        if (value != reference)
            distance += std::abs (value - reference);
    }

    // Strict comparison: two values each 0.5 off total 1.0 and give false.
    return distance > designedDistance;
}

} // namespace Quenwick
