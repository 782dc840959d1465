#include "PitchEstimate.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Quenwick::PresetDesign
{

double estimatePitch (const float* samples, int numSamples, double sampleRate, double minHz, double maxHz)
{
    constexpr double threshold = 0.15;
    const auto minLag = std::max (2, (int) (sampleRate / maxHz));
    const auto maxLag = (int) (sampleRate / minHz);
    const auto width = numSamples - maxLag - 1;
    if (width < maxLag)
        return 0.0;

    // d(tau) = sum (x[j] - x[j + tau])^2;  d'(tau) = d(tau) * tau / sum_{k <= tau} d(k)
    std::vector<double> normalised ((size_t) maxLag + 2, 1.0);
    double runningSum = 0.0;
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        double difference = 0.0;
        for (int j = 0; j < width; ++j)
        {
            const double delta = (double) samples[j] - (double) samples[j + lag];
            difference += delta * delta;
        }
        runningSum += difference;
        normalised[(size_t) lag] = runningSum > 0.0 ? difference * lag / runningSum : 1.0;
    }
    if (runningSum <= 0.0)
        return 0.0;

    int best = -1;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (normalised[(size_t) lag] < threshold)
        {
            while (lag + 1 <= maxLag && normalised[(size_t) lag + 1] < normalised[(size_t) lag])
                ++lag;
            best = lag;
            break;
        }

    if (best < 0)
    {
        best = minLag;
        for (int lag = minLag; lag <= maxLag; ++lag)
            if (normalised[(size_t) lag] < normalised[(size_t) best])
                best = lag;
    }

    // Parabolic interpolation around the chosen lag.
    const double a = normalised[(size_t) best - 1], b = normalised[(size_t) best], c = normalised[(size_t) best + 1];
    const double denominator = a - 2.0 * b + c;
    const double shift = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return sampleRate / (best + std::clamp (shift, -0.5, 0.5));
}

} // namespace Quenwick::PresetDesign
