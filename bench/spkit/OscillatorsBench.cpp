// Per-sample cost of the stereo MultiOscillator, rendered as the voice does:
// blocks of 256 samples, left then right, frequency from a control source.
// "perSample" is the time for one stereo sample frame.

#include "spkit/Oscillators.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr int blockSize = 256;

struct FrequencyBus : SPKit::Unit
{
    explicit FrequencyBus (float hz) { setValue (hz); }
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

/** range(0): frequency in Hz; range(1): 1 for mass movement, detune and
    spread on, 0 for a plain tone with locked copies. */
void MultiOscillator (benchmark::State& state)
{
    const auto tables = SPKit::WavetableManager::getInstance().getWavetable();
    FrequencyBus frequency ((float) state.range (0));

    SPKit::MultiOscillator oscillator;
    oscillator.setWavetable (tables);
    oscillator.setFrequencyControl (&frequency);
    if (state.range (1) != 0)
    {
        oscillator.setMassAmount (0.5f);
        oscillator.setMassVariation (0.5f);
        oscillator.setDetune (0.01f);
        oscillator.setStereoSpread (1.0f);
    }
    oscillator.setSampleRate (44100.0f);

    renderBlocks (state, oscillator);
}
BENCHMARK (MultiOscillator)->ArgsProduct ({ { 55, 440, 3520, 15000 }, { 0, 1 } });

} // namespace
