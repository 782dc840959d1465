#pragma once

#include <cmath>

namespace Quenwick
{

/*  The vibrato depth curve of "Vibra: DEPTH". With x = value - 0.5 the depth
    d (in units of 240 semitones) is

        |x| < 0.2 :  d = x * 5 / 240                      (up to +-1 semitone, linear)
        x >= 0.2  :  d = x^3 / 0.2359664 - 0.02973647     (up to +120 semitones)
        x <= -0.2 :  d = x^3 / 0.2359664 + 0.02973647

    The two pieces meet at |x| = 0.2, where d = +-1/240. */
namespace VibratoDepthCurve
{
    constexpr double cubeScale = 0.2359664;
    constexpr double cubeOffset = 0.02973647;
    constexpr double linearRange = 0.2;

    /** Depth of the cubic piece for an offset x with |x| >= linearRange. */
    template <typename T>
    T cubicDepth (T x) noexcept
    {
        const T cube = x * x * x / (T) cubeScale;
        return x > 0 ? cube - (T) cubeOffset : cube + (T) cubeOffset;
    }

    /** The offset x whose cubic depth is d (inverse of cubicDepth). */
    template <typename T>
    T offsetForCubicDepth (T d) noexcept
    {
        return d > 0 ? std::cbrt ((d + (T) cubeOffset) * (T) cubeScale)
                     : -std::cbrt (-(d - (T) cubeOffset) * (T) cubeScale);
    }

    /** Depth for an offset x = value - 0.5, both pieces. */
    template <typename T>
    T depth (T x) noexcept
    {
        return std::abs (x) < (T) linearRange ? x * (T) 5 / (T) 240 : cubicDepth (x);
    }
}

} // namespace Quenwick
