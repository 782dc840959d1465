/*
 * Converts normalised values into times, rates, ratios, gains and frequencies with functions that
 * keep no state.
 */
#include "params/ValueCurves.h"

#include "params/BeatDivisions.h"
#include "params/VibratoDepthCurve.h"

#include <cmath>

namespace Quenwick
{
namespace ValueCurves
{

float beatDivision (float x) noexcept
{
    return getBeatDivisionLength (getBeatDivisionPosition (x));
}

float timeCurve (float x) noexcept
{
    return 10000.0f * std::pow (x, 3.0f);
}

float syncedTime (float x, float bpm) noexcept
{
    // 60000 / bpm is one beat in milliseconds: x = 0.5 at 120 bpm is 4 beats, 2000 ms.
    return x * 60000.0f * 8.0f / bpm;
}

float rateCurve (float x) noexcept
{
    return std::exp ((x - 0.5f) * 10.0f);
}

float syncedRate (float x, float bpm) noexcept
{
    // Beats per second over beats per cycle: 6 beats at 120 bpm give 2 / 6 = 0.33 Hz.
    return (bpm / 60.0f) / beatDivision (x);
}

float ratioCurve (float x) noexcept
{
    return std::pow (2.0f, (x - 0.5f) * 20.0f);
}

float levelCurve (float x) noexcept
{
    return 15.84893f * std::pow (x, 3.986314f);
}

float frequencyCurve (float x) noexcept
{
    return 8.17742f * std::exp ((120.103f * x + 16.0f) * 0.05732507f);
}

float vibratoDepthCurve (float x) noexcept
{
    return VibratoDepthCurve::depth (x - 0.5f);
}

} // namespace ValueCurves
} // namespace Quenwick
