// Render cost of the voice holding one note, in 512-sample host blocks. The
// "per_sample" counter is the time per stereo output sample.

#include "params/ParameterTable.h"
#include "synth/SelvoraSynthesizer.h"
#include "synth/SelvoraVoice.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace
{

using namespace Quenwick;

constexpr int blockSize = 512;

void renderHeldNote (benchmark::State& state, const std::vector<std::pair<int, float>>& settings)
{
    SelvoraSynthesizer synth;
    auto* voice = new SelvoraVoice();
    synth.addVoice (voice);
    synth.addSound (new SelvoraSound());

    for (int i = 0; i < kNumParameters; ++i)
        voice->parameterChanged (i, getDefaultParameterValue (i));
    for (const auto& [index, value] : settings)
        voice->parameterChanged (index, value);

    synth.setCurrentPlaybackSampleRate (44100.0);
    voice->setTempo (120.0f);
    voice->resetUnits();
    synth.noteOn (1, 57, 0.8f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Past the attack and the effect crossfades.
    for (int i = 0; i < 100; ++i)
        synth.renderNextBlock (buffer, midi, blockSize);

    for (auto _ : state)
    {
        synth.renderNextBlock (buffer, midi, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_VoiceAtInitSettings (benchmark::State& state)
{
    renderHeldNote (state, {});
}

void BM_VoiceWithDrivePhaserAndEchoes (benchmark::State& state)
{
    renderHeldNote (state, { { kDrive, 0.5f },
                             { kPhaserEnable, 1.0f }, { kPhaserDepth, 1.0f }, { kPhaserFeedback, 0.5f },
                             { kDelayEnable, 1.0f },
                             { kHpfDelayMix, 0.5f }, { kHpfDelayFeedback, 0.5f },
                             { kBpfDelayMix, 0.5f }, { kBpfDelayFeedback, 0.5f },
                             { kEqEnable, 1.0f } });
}

BENCHMARK (BM_VoiceAtInitSettings);
BENCHMARK (BM_VoiceWithDrivePhaserAndEchoes);

} // namespace
