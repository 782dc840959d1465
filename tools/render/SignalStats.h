#pragma once

#include <cstdint>

namespace Quenwick::Render
{

/** Running level statistics over every sample of every channel rendered.

    Non-finite samples (NaN, +-Inf) are counted apart and left out of the
    peak and the RMS, so that one bad sample does not hide the level of the
    rest. */
class SignalStats
{
public:
    /** Level below which an output counts as silent: -100 dBFS. */
    static constexpr double silenceThreshold = 1.0e-5;

    void add (const float* const* channels, int numChannels, int numSamples) noexcept;

    double peak() const noexcept { return peakLevel; }
    double rms() const noexcept;
    std::int64_t nonFiniteCount() const noexcept { return nonFinite; }
    std::int64_t sampleCount() const noexcept { return samples; }

    /** True when no finite sample reaches silenceThreshold. */
    bool isSilent() const noexcept { return peakLevel < silenceThreshold; }

private:
    double peakLevel = 0.0;
    double sumOfSquares = 0.0;
    std::int64_t finite = 0;
    std::int64_t nonFinite = 0;
    std::int64_t samples = 0;
};

} // namespace Quenwick::Render
