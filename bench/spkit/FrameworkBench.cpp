// Per-sample cost of small SPKit chains. The "per_sample" counter is the
// time per output sample of the whole chain.

#include "spkit/Framework.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{

/** A near-free audio-rate source: copies a precomputed sawtooth, so the
    measured time is that of the chain. */
class Sawtooth : public SPKit::Base
{
public:
    Sawtooth()
    {
        for (int i = 0; i < 256; ++i)
            table[i] = (float) i / 128.0f - 1.0f;
    }

    void process (float* buffer, int numSamples) override
    {
        std::copy (table, table + numSamples, buffer);
    }

private:
    float table[256];
};

/** Pulls blocks from sink for as long as the benchmark runs, calling
    beforeBlock ahead of each, and reports the time per sample. */
template <typename BeforeBlock>
void pullBlocks (benchmark::State& state, SPKit::Processor& sink, BeforeBlock beforeBlock)
{
    const int blockSize = (int) state.range (0);
    std::vector<float> out ((size_t) blockSize);
    for (auto _ : state)
    {
        beforeBlock();
        sink.process (out.data(), blockSize);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter ((double) blockSize,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

void pullBlocks (benchmark::State& state, SPKit::Processor& sink)
{
    pullBlocks (state, sink, [] {});
}

/** source → Linear → SmoothGain → ModGain, the ModGain modulated by a
    control-rate Linear over a second source. Argument 0: block size;
    argument 1: 1 keeps the SmoothGain moving, 0 lets it settle. */
void linearSmoothGainModGain (benchmark::State& state)
{
    const bool moving = state.range (1) != 0;

    Sawtooth audio, modulation;
    SPKit::Linear scale (0.5f, 0.1f);
    SPKit::SmoothGain smoothGain;
    SPKit::Linear controlScale (0.25f, 0.5f);
    SPKit::ModGain modGain;

    scale.setInput (&audio);
    smoothGain.setInput (&scale);
    controlScale.setInput (&modulation);
    modGain.setInput (&smoothGain);
    modGain.setControl (&controlScale);
    modGain.setSampleRate (48000.0f);
    smoothGain.setGain (0.8f);
    smoothGain.reset();

    bool high = false;
    pullBlocks (state, modGain, [&]
    {
        if (moving)
            smoothGain.setGain ((high = ! high) ? 1.0f : 0.5f);
    });
}

/** The control-rate ramp alone: ModGain over a constant, modulated. */
void controlRamp (benchmark::State& state)
{
    SPKit::Unit one, control;
    one.setValue (1.0f);
    control.setValue (0.5f);
    SPKit::ModGain modGain;
    modGain.setInput (&one);
    modGain.setControl (&control);

    pullBlocks (state, modGain);
}

/** The fast logarithm over a changing signal. */
void fastLog (benchmark::State& state)
{
    Sawtooth audio;
    SPKit::Linear positive (0.49f, 0.5f);
    SPKit::Log log;
    positive.setInput (&audio);
    log.setInput (&positive);

    pullBlocks (state, log);
}

} // namespace

BENCHMARK (linearSmoothGainModGain)->ArgsProduct ({ { 16, 64, 256 }, { 0, 1 } });
BENCHMARK (controlRamp)->Arg (16)->Arg (256);
BENCHMARK (fastLog)->Arg (256);
