// Per-sample cost of the dynamics units. "per_sample" is the time per sample
// at the unit's output rate; for the drive chain that is the base rate, each
// sample of which runs sixteen times through the tube.

#include "spkit/Dynamics.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{

/** A near-free source: copies precomputed noise in [−1, 1] (4096 values, so
    it also serves the downsampler's sixteen-fold requests). */
class Noise : public SPKit::Base
{
public:
    Noise()
    {
        std::mt19937 random (1);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        for (auto& v : table)
            v = uniform (random);
    }

    void process (float* buffer, int numSamples) override
    {
        std::copy (table.begin(), table.begin() + numSamples, buffer);
    }

    std::vector<float> table = std::vector<float> (4096);
};

void reportPerSample (benchmark::State& state, int samplesPerIteration)
{
    state.counters["per_sample"] = benchmark::Counter ((double) samplesPerIteration,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

template <typename Body>
void run (benchmark::State& state, int samplesPerIteration, Body body)
{
    for (auto _ : state)
    {
        body();
        benchmark::ClobberMemory();
    }
    reportPerSample (state, samplesPerIteration);
}

//==============================================================================
/** upsampler → tube → downsampler, as in the voice's drive stage.
    Argument: block size at the base rate. */
void driveChain (benchmark::State& state)
{
    Noise source;
    SPKit::HiirUpsampler up;
    SPKit::Tube tube;
    SPKit::HiirDownsampler down;
    up.setInput (&source);
    tube.setInput (&up);
    down.setInput (&tube);
    down.setSampleRate (44100.0f);

    const int blockSize = (int) state.range (0);
    std::vector<float> out ((size_t) blockSize);
    run (state, blockSize, [&] { down.process (out.data(), blockSize); benchmark::DoNotOptimize (out.data()); });
}
BENCHMARK (driveChain)->Arg (32)->Arg (256);

/** The drive stage of both channels as the voice runs it: the left
    downsampler computes both chains in one pass (run-time AVX when
    available). per_sample is per stereo sample at the base rate. */
void stereoDriveChain (benchmark::State& state)
{
    Noise source[2];
    SPKit::HiirUpsampler up[2];
    SPKit::Tube tube[2];
    SPKit::HiirDownsampler down[2];
    for (int c = 0; c < 2; ++c)
    {
        up[c].setInput (&source[c]);
        tube[c].setInput (&up[c]);
        down[c].setInput (&tube[c]);
        down[c].setSampleRate (44100.0f);
    }
    down[0].pairWith (down[1]);

    const int blockSize = (int) state.range (0);
    std::vector<float> out ((size_t) blockSize);
    run (state, blockSize, [&]
    {
        down[0].process (out.data(), blockSize);
        down[1].process (out.data(), blockSize);
        benchmark::DoNotOptimize (out.data());
    });
}
BENCHMARK (stereoDriveChain)->Arg (256);

/** One resampler on its own; argument: block size at its output. */
template <class Resampler>
void resampler (benchmark::State& state)
{
    Noise source;
    Resampler unit;
    unit.setInput (&source);
    const int blockSize = (int) state.range (0);
    std::vector<float> out ((size_t) blockSize);
    run (state, blockSize, [&] { unit.process (out.data(), blockSize); benchmark::DoNotOptimize (out.data()); });
}
BENCHMARK_TEMPLATE (resampler, SPKit::HiirUpsampler)->Arg (4096);
BENCHMARK_TEMPLATE (resampler, SPKit::HiirDownsampler)->Arg (256);

//==============================================================================
// The SIMD and scalar paths side by side: the base-rate stage (16
// coefficients) and the tube, 4096 samples per call.

enum class Path { scalar, simd };

template <Path path>
void baseRateStageUpsampling (benchmark::State& state)
{
    SPKit::HalfBandStage<16> stage (0.01);
    Noise source;
    std::vector<float> out (512);
    run (state, 256, [&] {
       #if SPKIT_DYNAMICS_SIMD
        if constexpr (path == Path::simd)
            stage.upsampleSimd (source.table.data(), out.data(), 256);
        else
       #endif
            stage.upsampleScalar (source.table.data(), out.data(), 256);
        benchmark::DoNotOptimize (out.data());
    });
}
BENCHMARK_TEMPLATE (baseRateStageUpsampling, Path::scalar);
#if SPKIT_DYNAMICS_SIMD
BENCHMARK_TEMPLATE (baseRateStageUpsampling, Path::simd);
#endif

template <Path path>
void tubeShaping (benchmark::State& state)
{
    Noise source;
    std::vector<float> samples (source.table);
    run (state, 4096, [&] {
        std::copy (source.table.begin(), source.table.end(), samples.begin());
       #if SPKIT_DYNAMICS_SIMD
        if constexpr (path == Path::simd)
            SPKit::Tube::shapeSimd (samples.data(), 4096);
        else
       #endif
            SPKit::Tube::shapeScalar (samples.data(), 4096);
        benchmark::DoNotOptimize (samples.data());
    });
}
BENCHMARK_TEMPLATE (tubeShaping, Path::scalar);
#if SPKIT_DYNAMICS_SIMD
BENCHMARK_TEMPLATE (tubeShaping, Path::simd);
#endif

void limiter (benchmark::State& state)
{
    Noise source;
    SPKit::Limiter unit;
    unit.setThreshold (0.5f);
    unit.setAttack (10.0f);
    unit.setRelease (50.0f);
    unit.setInput (&source);
    std::vector<float> out (256);
    run (state, 256, [&] { unit.process (out.data(), 256); benchmark::DoNotOptimize (out.data()); });
}
BENCHMARK (limiter);

} // namespace
