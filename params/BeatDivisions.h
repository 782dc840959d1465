#pragma once

// The 21 note divisions that tempo-synced rates and delay lengths step
// through, shortest first: a 1/64 triplet (1/24 beat) up to a dotted whole
// note (6 beats). The voice reads the lengths, the value display the names.

namespace Quenwick
{

constexpr int kNumBeatDivisions = 21;

/** The division a tempo-synced value selects: (int) ((1 - value) * 20) in
    single precision, clamped to 0..kNumBeatDivisions - 1 (NaN selects 0).
    Value 1.0 is the shortest division, 0.0 the longest. */
int getBeatDivisionPosition (float value) noexcept;

/** Name of a division ("1/64 t", "1/4", "1 d"); positions outside the list are clamped. */
const char* getBeatDivisionName (int position) noexcept;

/** Length of a division in beats (1/24 .. 6); positions outside the list are clamped. */
float getBeatDivisionLength (int position) noexcept;

} // namespace Quenwick
