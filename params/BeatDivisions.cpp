/*
 * Maps a normalised control value to one of a fixed list of note lengths, in two steps.
 * getBeatDivisionPosition turns the value into a list position, and the name and length getters
 * look that position up through division, which clamps it.
 */
#include "params/BeatDivisions.h"

#include <algorithm>
#include <array>

namespace Quenwick
{
namespace
{
    struct BeatDivision
    {
        const char* name;
        float beats;
    };

    // Each note value as triplet (2/3), straight and dotted (3/2); a quarter note is one beat.
    constexpr std::array<BeatDivision, kNumBeatDivisions> beatDivisions { {
        { "1/64 t", 1.0f / 24.0f }, { "1/64", 1.0f / 16.0f }, { "1/64 d", 3.0f / 32.0f },
        { "1/32 t", 1.0f / 12.0f }, { "1/32", 1.0f / 8.0f },  { "1/32 d", 3.0f / 16.0f },
        { "1/16 t", 1.0f / 6.0f },  { "1/16", 1.0f / 4.0f },  { "1/16 d", 3.0f / 8.0f },
        { "1/8 t", 1.0f / 3.0f },   { "1/8", 1.0f / 2.0f },   { "1/8 d", 3.0f / 4.0f },
        { "1/4 t", 2.0f / 3.0f },   { "1/4", 1.0f },          { "1/4 d", 3.0f / 2.0f },
        { "1/2 t", 4.0f / 3.0f },   { "1/2", 2.0f },          { "1/2 d", 3.0f },
        { "1 t", 8.0f / 3.0f },     { "1", 4.0f },            { "1 d", 6.0f },
    } };

    const BeatDivision& division (int position) noexcept
    {
        return beatDivisions[(size_t) std::clamp (position, 0, kNumBeatDivisions - 1)];
    }
}

int getBeatDivisionPosition (float value) noexcept
{
    // Turns the scale round, so larger values give shorter notes: 0.625 gives 0.375 * 20 = 7.5,
    // cut to position 7, "1/16".
    constexpr float last = (float) (kNumBeatDivisions - 1);
    const float position = (1.0f - value) * last;
    // Written as a negated test so that NaN, which fails every comparison, also returns here and
    // never reaches the int cast.
    if (! (position > 0.0f))
        return 0;
    return position >= last ? kNumBeatDivisions - 1 : (int) position;
}

const char* getBeatDivisionName (int position) noexcept
{
    return division (position).name;
}

float getBeatDivisionLength (int position) noexcept
{
    return division (position).beats;
}

} // namespace Quenwick
