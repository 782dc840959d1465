/*
 * Accumulates peak and sum of squares block by block, so a render of any length needs no stored
 * audio.
 */
#include "SignalStats.h"

#include <algorithm>
#include <cmath>

namespace Quenwick::Render
{

void SignalStats::add (const float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto sample = (double) channels[channel][i];

            // Tested first, because a single NaN added to sumOfSquares would spoil it for good.
            if (! std::isfinite (sample))
            {
                ++nonFinite;
                continue;
            }

            peakLevel = std::max (peakLevel, std::abs (sample));
            sumOfSquares += sample * sample;
            ++finite;
        }
    }

    samples += (std::int64_t) numChannels * numSamples;
}

double SignalStats::rms() const noexcept
{
    // Divides by the finite count, matching what was summed, and gives 0 before any finite sample.
    return finite > 0 ? std::sqrt (sumOfSquares / (double) finite) : 0.0;
}

} // namespace Quenwick::Render
