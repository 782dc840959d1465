// Per-sample cost of the delays and the phaser, in 256-sample blocks. The
// "per_sample" counter is the time per output sample (for the stereo delay:
// per sample of both channels), source included.

#include "spkit/Delays.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr int blockSize = 256;

/** Replays one precomputed block of a decaying sine burst. */
class Burst : public SPKit::Base
{
public:
    Burst()
    {
        for (int i = 0; i < blockSize; ++i)
            block[i] = std::sin (0.05f * (float) i) * std::exp (-0.01f * (float) i);
    }

    void process (float* buffer, int numSamples) override
    {
        std::copy (block, block + numSamples, buffer);
    }

private:
    float block[blockSize];
};

/** A control-rate triangle between 0 and depth (samples of delay). */
class DepthTriangle : public SPKit::Base
{
public:
    explicit DepthTriangle (float depthInSamples) : depth (depthInSamples) {}

    void process (float* buffer, int numSamples) override
    {
        for (int i = 0; i < numSamples; ++i)
        {
            position = position >= 1.0f ? position - 2.0f : position + 1.0f / 128.0f;
            buffer[i] = depth * std::abs (position);
        }
    }

private:
    float depth;
    float position = 0.0f;
};

void setPerSampleCounter (benchmark::State& state)
{
    state.counters["per_sample"] = benchmark::Counter ((double) blockSize,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

/** Pulls unit block by block; setup connects and configures it. */
template <typename Setup>
void run (benchmark::State& state, SPKit::Processor& unit, Setup setup)
{
    Burst source;
    unit.setInput (&source);
    setup();

    std::vector<float> out (blockSize);
    for (int i = 0; i < 100; ++i)   // past the delay lines' incremental clearing
        unit.process (out.data(), blockSize);

    for (auto _ : state)
    {
        unit.process (out.data(), blockSize);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    setPerSampleCounter (state);
}

void basicDelay (benchmark::State& state)
{
    SPKit::BasicDelay delay;
    run (state, delay, [&] { delay.setDelay (1000); });
}

/** Argument: 0 for a fixed delay, 1 for a delay swept by a control source. */
void modDelay (benchmark::State& state)
{
    SPKit::ModDelay delay;
    DepthTriangle depth (22.0f);
    run (state, delay, [&]
    {
        delay.setDelay (10.5f);
        if (state.range (0) != 0)
            delay.setModulationSource (&depth);
    });
}

void feedbackDelay (benchmark::State& state)
{
    SPKit::FeedbackDelay delay;
    SPKit::Gain path;
    run (state, delay, [&]
    {
        delay.setLength (11025);
        delay.setFeedbackPath (&path, &path);
        delay.setFeedback (0.5f);
    });
}

void stereoDelay (benchmark::State& state)
{
    SPKit::StereoDelay delay;
    SPKit::Gain paths[2];
    Burst sources[2];
    for (int k = 0; k < 2; ++k)
    {
        auto* channel = delay.getChannel (k);
        channel->setInput (&sources[k]);
        channel->setLength (k == 0 ? 11025 : 16537);
        channel->setFeedbackPath (&paths[k], &paths[k]);
        channel->setFeedback (0.5f);
    }

    std::vector<float> left (blockSize), right (blockSize);
    for (auto _ : state)
    {
        delay.getChannel (0)->process (left.data(), blockSize);
        delay.getChannel (1)->process (right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }
    setPerSampleCounter (state);
}

void phaser (benchmark::State& state)
{
    SPKit::Phaser phaser;
    run (state, phaser, [&] { phaser.setRate (0.5f); });
}

} // namespace

BENCHMARK (basicDelay);
BENCHMARK (modDelay)->ArgName ("swept")->Arg (0)->Arg (1);
BENCHMARK (feedbackDelay);
BENCHMARK (stereoDelay);
BENCHMARK (phaser);
