// Render cost of the voice at 44.1 kHz in 512-sample host blocks.
//
// Counters: "ns_per_sample" is the time per stereo output sample,
// "realtime_factor" how many times faster than real time one core renders
// (200 means 0.5 % of a core). Cases: a held note at the "Init" settings, a
// held note with every module on (the worst case), and both after the note
// has been released and the amplitude envelope has finished (idle voice).
//
// Timing is the CPU time of the rendering thread (wall-clock time where no
// thread clock exists); on a shared machine run with
// --benchmark_repetitions=N and read the "min" row of ns_per_sample and the
// "max" row of realtime_factor.

#include "VoiceScenarios.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
 #include <time.h>
#endif

namespace
{

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int note = 57;

enum class Phase { held, idleAfterRelease };

/** Seconds of CPU time used by this thread so far. */
double threadSeconds()
{
   #if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now;
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
   #else
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
   #endif
}

void renderVoice (benchmark::State& state, const VoiceBench::Settings& settings, Phase phase)
{
    VoiceBench::VoicePlayer player (sampleRate, settings);
    player.synth.noteOn (1, note, 0.8f);

    // Past the attack, the pitch envelope and the effect crossfades.
    player.skip (1.5, blockSize);

    if (phase == Phase::idleAfterRelease)
    {
        // Past every release: the amplitude envelopes have finished.
        player.synth.noteOff (1, note, true);
        player.skip (4.0, blockSize);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    double total = 0.0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        player.render (buffer, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::DoNotOptimize (buffer.getReadPointer (1));
        const double elapsed = threadSeconds() - start;
        state.SetIterationTime (elapsed);
        total += elapsed;
    }

    const double rendered = (double) state.iterations() * blockSize;
    state.SetItemsProcessed ((int64_t) rendered);
    if (total > 0.0)
    {
        state.counters["ns_per_sample"] = total * 1.0e9 / rendered;
        state.counters["realtime_factor"] = rendered / sampleRate / total;
    }
}

double smallest (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }
double largest (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()); }

void registerCase (const char* name, VoiceBench::Settings settings, Phase phase)
{
    benchmark::RegisterBenchmark (name, [settings, phase] (benchmark::State& state)
                                  { renderVoice (state, settings, phase); })
        ->UseManualTime()
        ->ComputeStatistics ("min", smallest)
        ->ComputeStatistics ("max", largest);
}

const int registered = []
{
    registerCase ("BM_VoiceInit", VoiceBench::initSettings(), Phase::held);
    registerCase ("BM_VoiceWorstCase", VoiceBench::worstCaseSettings(), Phase::held);
    registerCase ("BM_VoiceInitIdleAfterRelease", VoiceBench::initSettings(), Phase::idleAfterRelease);
    registerCase ("BM_VoiceWorstCaseIdleAfterRelease", VoiceBench::worstCaseSettings(), Phase::idleAfterRelease);
    return 0;
}();

} // namespace
