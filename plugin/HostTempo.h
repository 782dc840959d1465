#pragma once

#include <cmath>

namespace Quenwick
{

// Tempo-synced times are computed for 10..1000 BPM; a tempo that is not a
// number counts as the slowest.
inline double clampHostTempo (double bpm) noexcept
{
    if (std::isnan (bpm))
        return 10.0;
    return bpm < 10.0 ? 10.0 : (bpm > 1000.0 ? 1000.0 : bpm);
}

// True when a newly reported tempo must be handed to the voice: it differs
// from the last one, also when either of them is not a number.
inline bool tempoHasChanged (double reported, double current) noexcept
{
    return ! (reported == current);
}

} // namespace Quenwick
