#pragma once

// Test sources, rendering and signal checks shared by the SPKit tests.

#include "spkit/Framework.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace SPKitTest
{

/** A source that outputs value on every sample. */
class ConstantSource : public SPKit::Base
{
public:
    explicit ConstantSource (float v = 0.0f) : value (v) {}

    void process (float* buffer, int numSamples) override
    {
        std::fill (buffer, buffer + numSamples, value);
    }

    float value;
};

/** first, first + increment, first + 2·increment, … continued across blocks
    (computed from the sample count, so it does not drift). */
class RampSource : public SPKit::Base
{
public:
    explicit RampSource (float first = 0.0f, float increment = 1.0f)
        : start (first), slope (increment) {}

    void process (float* buffer, int numSamples) override
    {
        for (int i = 0; i < numSamples; ++i)
            buffer[i] = start + slope * (float) (position + i);
        position += numSamples;
    }

    float start, slope;
    std::int64_t position = 0;
};

/** Uniform noise in [−amplitude, amplitude] from a fixed seed. */
class NoiseSource : public SPKit::Base
{
public:
    explicit NoiseSource (float amplitude = 1.0f, unsigned seed = 1)
        : random (seed), distribution (-amplitude, amplitude) {}

    void process (float* buffer, int numSamples) override
    {
        for (int i = 0; i < numSamples; ++i)
            buffer[i] = distribution (random);
    }

    std::mt19937 random;
    std::uniform_real_distribution<float> distribution;
};

/** A ramp source (1, 2, 3, … by default) that records every request: the
    block length of each process call, the consumers announced with
    setOutput, the rates it was given and how often it was reset. */
class CountingSource : public RampSource
{
public:
    explicit CountingSource (float first = 1.0f, float increment = 1.0f)
        : RampSource (first, increment) {}

    void process (float* buffer, int numSamples) override
    {
        requests.push_back (numSamples);
        RampSource::process (buffer, numSamples);
    }

    void setOutput (SPKit::Processor* consumer) override { consumers.push_back (consumer); }

    void setSampleRate (float hz) override
    {
        rates.push_back (hz);
        RampSource::setSampleRate (hz);
    }

    void reset() override { ++resets; }

    int totalRequested() const
    {
        int total = 0;
        for (int n : requests)
            total += n;
        return total;
    }

    std::vector<int> requests;
    std::vector<SPKit::Processor*> consumers;
    std::vector<float> rates;
    int resets = 0;
};

/** Owns the units of a small test graph; sink is the unit that is pulled. */
struct Rig
{
    template <class U, class... Args>
    U& add (Args&&... args)
    {
        auto owned = std::make_unique<U> (std::forward<Args> (args)...);
        U& unit = *owned;
        parts.push_back (std::move (owned));
        return unit;
    }

    std::vector<std::unique_ptr<SPKit::Processor>> parts;
    SPKit::Processor* sink = nullptr;
};

/** Renders numSamples of unit in consecutive blocks of blockSize (the last
    one shorter if needed). */
inline std::vector<float> render (SPKit::Processor& unit, int numSamples, int blockSize = 256)
{
    std::vector<float> out ((size_t) numSamples);
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (blockSize, numSamples - done);
        unit.process (out.data() + done, n);
        done += n;
    }
    return out;
}

/** Success when every sample is finite; otherwise names the first bad one. */
inline ::testing::AssertionResult isFinite (const std::vector<float>& signal)
{
    for (size_t i = 0; i < signal.size(); ++i)
        if (! std::isfinite (signal[i]))
            return ::testing::AssertionFailure() << "sample " << i << " is " << signal[i];
    return ::testing::AssertionSuccess();
}

/** The input signals of the "every unit stays finite" checks. */
enum class Stress
{
    zero,
    hugePositive,   // +1e6
    hugeNegative,   // −1e6
    noise           // uniform in [−1, 1]
};

inline const Stress allStresses[] = { Stress::zero, Stress::hugePositive, Stress::hugeNegative, Stress::noise };

inline const char* stressName (Stress s)
{
    switch (s)
    {
        case Stress::zero:         return "zero";
        case Stress::hugePositive: return "+1e6";
        case Stress::hugeNegative: return "-1e6";
        case Stress::noise:        return "noise";
    }
    return "?";
}

inline std::unique_ptr<SPKit::Processor> makeStressSource (Stress s)
{
    switch (s)
    {
        case Stress::zero:         return std::make_unique<ConstantSource> (0.0f);
        case Stress::hugePositive: return std::make_unique<ConstantSource> (1.0e6f);
        case Stress::hugeNegative: return std::make_unique<ConstantSource> (-1.0e6f);
        case Stress::noise:        return std::make_unique<NoiseSource> (1.0f);
    }
    return nullptr;
}

} // namespace SPKitTest
