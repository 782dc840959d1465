// The note divisions of tempo-synced values: position from a value, names
// and lengths in beats, and clamping at both ends.

#include "params/BeatDivisions.h"

#include <gtest/gtest.h>

#include <limits>

namespace Quenwick
{
namespace
{

TEST (BeatDivisions, PositionFromValue)
{
    struct Case
    {
        float value;
        int position;
    };

    const Case cases[] = {
        { 1.0f, 0 }, { 20.0f / 21.0f, 0 }, { 19.0f / 21.0f, 1 }, { 0.761905f, 4 }, { 0.5f, 10 },
        { 0.05f, 19 },        // (1 - 0.05f) * 20 is exactly 19 in single precision
        { 1.0f / 21.0f, 19 }, { 0.0f, 20 }, { 1.5f, 0 }, { -0.5f, 20 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getBeatDivisionPosition (c.value), c.position) << "value " << c.value;
}

TEST (BeatDivisions, NamesAndLengths)
{
    struct Case
    {
        int position;
        const char* name;
        float beats;
    };

    const Case cases[] = {
        { 0, "1/64 t", 1.0f / 24.0f }, { 1, "1/64", 1.0f / 16.0f }, { 2, "1/64 d", 3.0f / 32.0f },
        { 4, "1/32", 1.0f / 8.0f },    { 9, "1/8 t", 1.0f / 3.0f }, { 13, "1/4", 1.0f },
        { 15, "1/2 t", 4.0f / 3.0f },  { 18, "1 t", 8.0f / 3.0f },  { 19, "1", 4.0f }, { 20, "1 d", 6.0f },
        { -3, "1/64 t", 1.0f / 24.0f }, { 21, "1 d", 6.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_STREQ (getBeatDivisionName (c.position), c.name) << "position " << c.position;
        EXPECT_FLOAT_EQ (getBeatDivisionLength (c.position), c.beats) << "position " << c.position;
    }
}

// Each note value comes as triplet, straight and dotted; the next note value is twice as long.
TEST (BeatDivisions, TripletStraightDottedPattern)
{
    for (int straight = 1; straight < kNumBeatDivisions; straight += 3)
    {
        const float length = getBeatDivisionLength (straight);
        EXPECT_FLOAT_EQ (getBeatDivisionLength (straight - 1), length * 2.0f / 3.0f) << straight;
        EXPECT_FLOAT_EQ (getBeatDivisionLength (straight + 1), length * 1.5f) << straight;
        if (straight + 3 < kNumBeatDivisions)
            EXPECT_FLOAT_EQ (getBeatDivisionLength (straight + 3), length * 2.0f) << straight;
    }
}

} // namespace
} // namespace Quenwick
