// Per-sample cost of each SPKit filter, with fixed coefficients and with a
// control source that makes it recompute them every 8 samples. The
// "per_sample" counter is the time per output sample, source included.

#include "spkit/Filters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{

constexpr int blockSize = 256;

/** Copies a precomputed block of noise, so the measured time is the filter's. */
class NoiseBlock : public SPKit::Base
{
public:
    NoiseBlock()
    {
        std::mt19937 random (1);
        std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
        for (float& x : samples)
            x = distribution (random);
    }

    void process (float* buffer, int numSamples) override
    {
        std::copy (samples, samples + numSamples, buffer);
    }

private:
    float samples[blockSize];
};

/** A control-rate source sweeping between two values, one step per sample. */
class Sweep : public SPKit::Base
{
public:
    Sweep (float low, float high) : low (low), high (high), value (low) {}

    void process (float* buffer, int numSamples) override
    {
        for (int i = 0; i < numSamples; ++i)
        {
            value = value >= high ? low : value + (high - low) / 64.0f;
            buffer[i] = value;
        }
    }

private:
    float low, high, value;
};

/** Argument 0: 0 for fixed coefficients, 1 for a connected control. */
template <typename Filter, typename Setup, typename Connect>
void benchFilter (benchmark::State& state, Setup setup, Connect connect, float controlLow, float controlHigh)
{
    NoiseBlock source;
    Sweep control (controlLow, controlHigh);
    Filter filter;
    filter.setInput (&source);
    setup (filter);
    if (state.range (0) != 0)
        connect (filter, &control);

    std::vector<float> out (blockSize);
    for (auto _ : state)
    {
        filter.process (out.data(), blockSize);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter ((double) blockSize,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

void resonantLowPass (benchmark::State& state)
{
    benchFilter<SPKit::ResonantLowPass> (
        state,
        [] (SPKit::ResonantLowPass& f) { f.setResonance (0.7f); f.setFrequency (2000.0f); },
        [] (SPKit::ResonantLowPass& f, SPKit::Processor* c) { f.setFrequencyControl (c); },
        200.0f, 8000.0f);
}

template <typename Chamberlin>
void chamberlin (benchmark::State& state)
{
    benchFilter<Chamberlin> (
        state,
        [] (Chamberlin& f) { f.setResonance (0.75f); f.setFrequency (2000.0f); },
        [] (Chamberlin& f, SPKit::Processor* c) { f.setFrequencyControl (c); },
        200.0f, 8000.0f);
}

void biQuad (benchmark::State& state)
{
    benchFilter<SPKit::BiQuad> (
        state,
        [type = (int) state.range (1)] (SPKit::BiQuad& f) { f.setType (type); f.setFrequency (1566.0f); f.setQ (0.5f); f.setGain (6.0f); },
        [] (SPKit::BiQuad& f, SPKit::Processor* c) { f.setGainControl (c); },
        -12.0f, 12.0f);
}

} // namespace

BENCHMARK (resonantLowPass)->ArgName ("control")->Arg (0)->Arg (1);
BENCHMARK (chamberlin<SPKit::ChamberlinHighPass>)->ArgName ("control")->Arg (0)->Arg (1);
BENCHMARK (chamberlin<SPKit::ChamberlinBandPass>)->ArgName ("control")->Arg (0)->Arg (1);
BENCHMARK (biQuad)->ArgNames ({ "control", "type" })->ArgsProduct ({ { 0, 1 }, { 0, 1, 2, 3, 4, 5, 6 } });
