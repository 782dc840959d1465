// Per-sample cost of the stereo MultiOscillator, rendered as the voice does:
// blocks of 256 samples, left then right, frequency from a control source.
// "perSample" is the time for one stereo sample frame.

#include "spkit/Oscillators.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr int blockSize = 256;

struct FrequencyBus : SPKit::Unit
{
    explicit FrequencyBus (float hz) { setValue (hz); }
};

/** A control-rate frequency that swings ±3 semitones around a centre five
    times a second, as vibrato and trill move the voice's pitch across
    several tables. */
struct SwingingBus : SPKit::Base
{
    explicit SwingingBus (float hz) : centre (hz) {}

    void process (float* out, int numSamples) override
    {
        for (int i = 0; i < numSamples; ++i, ++position)
            out[i] = centre * std::exp2 (0.25f * std::sin (6.2831853f * 5.0f * (float) position / rate));
    }

    void setSampleRate (float hz) override { rate = hz; }

    float centre, rate = 44100.0f / 8.0f;
    long position = 0;
};

void renderBlocks (benchmark::State& state, SPKit::MultiOscillator& oscillator)
{
    std::vector<float> left (blockSize), right (blockSize);
    for (auto _ : state)
    {
        oscillator.process (left.data(), blockSize);
        oscillator.process (right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["perSample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Lets a benchmark choose the rendering path. */
struct PathChoice : SPKit::MultiOscillator
{
    explicit PathChoice (bool wide) { wideLanes = wideLanes && wide; }
};

/** Mass movement, detune and the given stereo spread (the voice's busy
    setting), or none of them: a plain tone with locked copies. */
void prepare (SPKit::MultiOscillator& oscillator, SPKit::Processor& frequency, bool busy, float spread)
{
    oscillator.setWavetable (SPKit::WavetableManager::getInstance().getWavetable());
    oscillator.setFrequencyControl (&frequency);
    if (busy)
    {
        oscillator.setMassAmount (0.5f);
        oscillator.setMassVariation (0.5f);
        oscillator.setDetune (0.01f);
        oscillator.setStereoSpread (spread);
    }
    oscillator.setSampleRate (44100.0f);
}

/** range(0): frequency in Hz; range(1): 1 for the busy setting, 0 for a
    plain tone; range(2): 1 for the 256-bit path where the CPU has it, 0
    for the portable one. */
void MultiOscillator (benchmark::State& state)
{
    FrequencyBus frequency ((float) state.range (0));
    PathChoice oscillator (state.range (2) != 0);
    prepare (oscillator, frequency, state.range (1) != 0, 1.0f);
    renderBlocks (state, oscillator);
}
BENCHMARK (MultiOscillator)->ArgsProduct ({ { 55, 440, 3520, 15000 }, { 0, 1 }, { 0, 1 } });

/** The voice's worst case for the oscillator: the busy setting with a
    swinging pitch. range(0): centre frequency in Hz; range(1): path as in
    MultiOscillator. */
void MultiOscillatorSwinging (benchmark::State& state)
{
    SwingingBus frequency ((float) state.range (0));
    PathChoice oscillator (state.range (1) != 0);
    prepare (oscillator, frequency, true, 0.6f);
    renderBlocks (state, oscillator);
}
BENCHMARK (MultiOscillatorSwinging)->ArgsProduct ({ { 110, 440, 1760 }, { 0, 1 } });

} // namespace
