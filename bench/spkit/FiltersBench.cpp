// Per-sample cost of each SPKit filter, with fixed coefficients and with a
// control source that makes it recompute them every 8 samples, and of the
// voice's stereo filter chains (pairs, and two pairs in series, run one
// after the other or in one pass). The "per_sample" counter is the time per
// output sample (per stereo sample for the chains), source included.

#include "spkit/Dynamics.h"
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

/** Times blocks of blockSize samples pulled from each sink in turn, left
    first; per_sample is the time per blockSize samples of every sink. */
template <typename... Sinks>
void pullBlocks (benchmark::State& state, Sinks&... sinks)
{
    std::vector<float> out (blockSize);
    for (auto _ : state)
    {
        for (SPKit::Processor* sink : { static_cast<SPKit::Processor*> (&sinks)... })
        {
            sink->process (out.data(), blockSize);
            benchmark::DoNotOptimize (out.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter ((double) blockSize,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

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

    pullBlocks (state, filter);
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

/** A stereo chain of two units as in the voice: a filter with a control
    (Sweep) into a second unit, each channel's pair linked. Argument 0: 1 to
    run the chain in series in one pass. */
template <typename Up, typename Down>
struct StereoChain
{
    template <typename SetUp, typename SetDown>
    StereoChain (bool inSeries, SetUp&& setUp, SetDown&& setDown)
    {
        for (int c = 0; c < 2; ++c)
        {
            up[c].setInput (&source[c]);
            down[c].setInput (&up[c]);
            setUp (up[c], &control[c]);
            setDown (down[c], &control[c]);
            if (inSeries)
                SPKit::runInSeries (up[c], down[c]);
        }
        if (! inSeries)
            up[0].pairWith (up[1]);
        down[0].pairWith (down[1]);
    }

    NoiseBlock source[2];
    Sweep control[2] { Sweep (200.0f, 8000.0f), Sweep (300.0f, 9000.0f) };
    Up up[2];
    Down down[2];
};

/** Low-pass → high-pass, both following a cutoff control. */
void lowPassIntoHighPass (benchmark::State& state)
{
    StereoChain<SPKit::ResonantLowPass, SPKit::ChamberlinHighPass> chain (
        state.range (0) != 0,
        [] (SPKit::ResonantLowPass& f, SPKit::Processor* c) { f.setResonance (0.7f); f.setFrequencyControl (c); },
        [] (SPKit::ChamberlinHighPass& f, SPKit::Processor* c) { f.setResonance (0.3f); f.setFrequencyControl (c); });
    pullBlocks (state, chain.down[0], chain.down[1]);
}

/** The two equaliser bands, fixed settings. */
void equaliserBands (benchmark::State& state)
{
    const auto band = [] (float hz)
    {
        return [hz] (SPKit::BiQuad& f, SPKit::Processor*) { f.setType (SPKit::BiQuad::peaking); f.setFrequency (hz); f.setQ (0.5f); f.setGain (6.0f); };
    };
    StereoChain<SPKit::BiQuad, SPKit::BiQuad> chain (state.range (0) != 0, band (300.0f), band (3000.0f));
    pullBlocks (state, chain.down[0], chain.down[1]);
}

/** The band-pass echo's feedback path: band-pass → limiter. */
void bandPassIntoLimiter (benchmark::State& state)
{
    StereoChain<SPKit::ChamberlinBandPass, SPKit::Limiter> chain (
        state.range (0) != 0,
        [] (SPKit::ChamberlinBandPass& f, SPKit::Processor* c) { f.setResonance (0.75f); f.setFrequencyControl (c); },
        [] (SPKit::Limiter& l, SPKit::Processor*) { l.setThreshold (0.5f); l.setAttack (10.0f); l.setRelease (50.0f); });
    pullBlocks (state, chain.down[0], chain.down[1]);
}

} // namespace

BENCHMARK (bandPassIntoLimiter)->ArgName ("series")->Arg (0)->Arg (1);
BENCHMARK (lowPassIntoHighPass)->ArgName ("series")->Arg (0)->Arg (1);
BENCHMARK (equaliserBands)->ArgName ("series")->Arg (0)->Arg (1);
BENCHMARK (resonantLowPass)->ArgName ("control")->Arg (0)->Arg (1);
BENCHMARK (chamberlin<SPKit::ChamberlinHighPass>)->ArgName ("control")->Arg (0)->Arg (1);
BENCHMARK (chamberlin<SPKit::ChamberlinBandPass>)->ArgName ("control")->Arg (0)->Arg (1);
BENCHMARK (biQuad)->ArgNames ({ "control", "type" })->ArgsProduct ({ { 0, 1 }, { 0, 1, 2, 3, 4, 5, 6 } });
