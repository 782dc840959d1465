#include "spkit/Delays.h"
#include "tests/spkit/SignalChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace SPKit;
using namespace SPKitTest;

namespace
{

constexpr double pi = 3.14159265358979323846;

/** A prepared signal played block by block: each pull takes the next
    samples. The signal must be at least as long as what is rendered. */
struct Playback
{
    explicit Playback (std::vector<float> s) : signal (std::move (s))
    {
        adapter.setData (signal.data(), (int) signal.size());
    }

    std::vector<float> signal;
    InputAdapter adapter;
};

std::vector<float> impulseAt (int size, int at, float height = 1.0f)
{
    std::vector<float> s ((size_t) size, 0.0f);
    s[(size_t) at] = height;
    return s;
}

std::vector<float> noise (int size, unsigned seed)
{
    NoiseSource source (1.0f, seed);
    return render (source, size);
}

std::vector<float> sine (int size, double hz, double sampleRate)
{
    std::vector<float> s ((size_t) size);
    for (int i = 0; i < size; ++i)
        s[(size_t) i] = (float) std::sin (2.0 * pi * hz * i / sampleRate);
    return s;
}

double rms (const std::vector<float>& s, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) s[(size_t) i] * s[(size_t) i];
    return std::sqrt (sum / (to - from));
}

/** Success when signal is exactly zero except for the listed samples, which
    must match their values within tolerance. */
::testing::AssertionResult isSparse (const std::vector<float>& signal,
                                     const std::vector<std::pair<int, double>>& expected,
                                     double tolerance = 1.0e-6)
{
    std::vector<bool> listed (signal.size(), false);
    for (auto [at, value] : expected)
    {
        if (std::abs (signal[(size_t) at] - value) > tolerance)
            return ::testing::AssertionFailure() << "sample " << at << " is " << signal[(size_t) at]
                                                 << ", expected " << value;
        listed[(size_t) at] = true;
    }

    for (size_t i = 0; i < signal.size(); ++i)
        if (! listed[i] && signal[i] != 0.0f)
            return ::testing::AssertionFailure() << "sample " << i << " is " << signal[i] << ", expected 0";

    return ::testing::AssertionSuccess();
}

/** Gives access to a FeedbackDelay's line, to plant stale content and see
    how much of it a block clears. */
class FeedbackDelayProbe : public FeedbackDelay
{
public:
    void fillLine (float value) { std::fill (line.get(), line.get() + maxLength, value); }

    int countInLine (float value) const
    {
        return (int) std::count (line.get(), line.get() + maxLength, value);
    }
};

constexpr float staleValue = 7.0f;

//==============================================================================
struct StereoOut
{
    std::vector<float> left, right;
};

/** Pulls both channels once per block, in the given order. */
StereoOut renderStereo (StereoDelay& delay, int numSamples, bool rightFirst, int blockSize = 256)
{
    StereoOut out { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (blockSize, numSamples - done);
        if (rightFirst)
        {
            delay.getChannel (1)->process (out.right.data() + done, n);
            delay.getChannel (0)->process (out.left.data() + done, n);
        }
        else
        {
            delay.getChannel (0)->process (out.left.data() + done, n);
            delay.getChannel (1)->process (out.right.data() + done, n);
        }
        done += n;
    }
    return out;
}

/** A StereoDelay with a Gain as each channel's whole feedback path. */
struct StereoRig
{
    StereoRig (int length0, int length1, float rate = 44100.0f)
    {
        for (int k = 0; k < 2; ++k)
        {
            StereoDelay::Channel& channel = *delay.getChannel (k);
            channel.setSampleRate (rate);
            channel.setFeedbackPath (&path[k], &path[k]);
            channel.setLength (k == 0 ? length0 : length1);
        }
    }

    void play (std::vector<float> left, std::vector<float> right)
    {
        inputs[0] = std::make_unique<Playback> (std::move (left));
        inputs[1] = std::make_unique<Playback> (std::move (right));
        delay.getChannel (0)->setInput (&inputs[0]->adapter);
        delay.getChannel (1)->setInput (&inputs[1]->adapter);
    }

    StereoDelay delay;
    Gain path[2];
    std::unique_ptr<Playback> inputs[2];
};

} // namespace

//==============================================================================
TEST (BasicDelay, ImpulseComesOutAfterTheDelayAndResetForgetsTheLine)
{
    struct Case { float rate; int delay; int blockSize; };
    const Case cases[] = { { 44100.0f, 0, 256 }, { 44100.0f, 1, 256 }, { 44100.0f, 300, 100 },
                           { 96000.0f, 1000, 256 }, { 96000.0f, 440999, 256 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("delay " + std::to_string (c.delay) + " at " + std::to_string (c.rate));
        const int at = 37;
        const int size = c.delay + 600;

        BasicDelay delay;
        delay.setSampleRate (c.rate);
        delay.setDelay (c.delay);

        Playback first (impulseAt (size, at));
        delay.setInput (&first.adapter);
        EXPECT_TRUE (isSparse (render (delay, size, c.blockSize), { { at + c.delay, 1.0 } }));

        // An impulse still in the line is gone after reset.
        Playback second (impulseAt (size, size - 5));
        delay.setInput (&second.adapter);
        render (delay, size, c.blockSize);
        delay.reset();
        Playback silence (std::vector<float> ((size_t) size, 0.0f));
        delay.setInput (&silence.adapter);
        if (c.delay > 0)
        {
            EXPECT_TRUE (isSparse (render (delay, size, c.blockSize), {}));
        }
    }
}

//==============================================================================
TEST (ModDelay, ImpulseComesOutAfterIntegerAndFractionalDelays)
{
    struct Case { float rate; double delay; int blockSize; };
    const Case cases[] = { { 44100.0f, 1.0, 256 },   { 44100.0f, 100.0, 256 }, { 44100.0f, 100.25, 100 },
                           { 96000.0f, 257.75, 256 }, { 96000.0f, 4410.5, 7 },  { 96000.0f, 440999.0, 256 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("delay " + std::to_string (c.delay) + " at " + std::to_string (c.rate));
        const int warmUp = 5000;   // past the incremental clearing
        const int at = warmUp + 11;
        const int size = at + (int) c.delay + 300;

        ModDelay delay;
        delay.setSampleRate (c.rate);
        delay.setDelay ((float) c.delay);
        Playback source (impulseAt (size, at));
        delay.setInput (&source.adapter);

        auto out = render (delay, size, c.blockSize);
        out.erase (out.begin(), out.begin() + warmUp);
        const int whole = (int) std::floor (c.delay);
        const double frac = c.delay - whole;
        std::vector<std::pair<int, double>> expected { { at - warmUp + whole, 1.0 - frac } };
        if (frac > 0.0)
            expected.push_back ({ at - warmUp + whole + 1, frac });
        EXPECT_TRUE (isSparse (out, expected));
    }
}

TEST (ModDelay, ZeroDelayPassesThroughAndHalfASampleAverages)
{
    const int size = 8000;
    const auto input = noise (size, 3);

    ModDelay plain;
    Playback a (input);
    plain.setInput (&a.adapter);
    EXPECT_EQ (render (plain, size), input);

    ModDelay half;
    half.setDelay (0.5f);
    Playback b (input);
    half.setInput (&b.adapter);
    const auto out = render (half, size);
    for (int i = 5000; i < size; ++i)
        ASSERT_NEAR (out[(size_t) i], 0.5 * (input[(size_t) i] + input[(size_t) i - 1]), 1.0e-6) << i;
}

TEST (ModDelay, PassesTheInputUndelayedUntilTheLineIsCleared)
{
    // 100 entries are cleared per processed sample, so the line is ready
    // within the block that completes 4410 samples; before that the input
    // passes through, from then on it is delayed.
    const int clearSamples = ModDelay::lineSize / ModDelay::clearRate;
    const int delaySamples = 100;

    for (int blockSize : { 1, 64, 256 })
    {
        SCOPED_TRACE ("block " + std::to_string (blockSize));
        ModDelay delay;
        delay.setDelay ((float) delaySamples);

        for (int round = 0; round < 2; ++round)
        {
            const int size = clearSamples + 2000;
            Playback source (noise (size, 5 + (unsigned) round));
            delay.setInput (&source.adapter);
            const auto out = render (delay, size, blockSize);
            const auto& in = source.signal;

            for (int i = 0; i < clearSamples - blockSize; ++i)
                ASSERT_EQ (out[(size_t) i], in[(size_t) i]) << "sample " << i << ", round " << round;
            for (int i = clearSamples; i < size; ++i)
                ASSERT_EQ (out[(size_t) i], in[(size_t) (i - delaySamples)]) << "sample " << i << ", round " << round;

            delay.reset();   // the second round starts over from a reset
        }
    }
}

TEST (ModDelay, ModulatedReadsStayInsideTheLineAtExtremeDepths)
{
    // A line full of ones reads as exactly one wherever it is read; a read
    // outside the line would see foreign memory (and trips the sanitizers).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float depths[] = { 0.0f, 1.0e-9f, 0.5f, 440999.9f, 441000.0f, 441001.0f, 1.0e30f, -3.0f, -1.0e30f, nan };

    ConstantSource ones (1.0f);
    ConstantSource depth;
    NoiseSource wild (600000.0f, 9);

    ModDelay delay;
    delay.setInput (&ones);
    render (delay, ModDelay::lineSize + 5000);

    delay.setModulationSource (&wild);
    const auto swept = render (delay, 20000, 100);
    for (size_t i = 0; i < swept.size(); ++i)
        ASSERT_NEAR (swept[i], 1.0f, 1.0e-6f) << i;

    delay.setModulationSource (&depth);
    for (float d : depths)   // NaN last: it sticks
    {
        SCOPED_TRACE ("depth " + std::to_string (d));
        depth.value = d;
        const auto out = render (delay, 4000, 77);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], 1.0f, 1.0e-6f) << i;
    }
}

TEST (ModDelay, DelayFollowsTheControlOnePeriodLateWithinEightSamples)
{
    // Control samples run at rate/8 and arrive one period late (framework);
    // the delay itself then glides to each new value over 8 samples.
    ConstantSource depth (50.0f);
    RampSource ramp (0.0f, 1.0f);

    ModDelay delay;
    delay.setInput (&ramp);
    delay.setModulationSource (&depth);
    render (delay, 5000);   // clearing done, delay settled at 50

    const auto out = render (delay, 256);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_FLOAT_EQ (out[i], (float) (5000 + i - 50)) << i;

    depth.value = 10.0f;
    const auto gliding = render (delay, 64, 8);
    // The new value enters the control ramp one period late, is read at the
    // next 8-sample mark and then reached over 8 samples: from sample 24 on
    // the delay is 10, and on the way it only shrinks.
    for (size_t i = 24; i < gliding.size(); ++i)
        ASSERT_FLOAT_EQ (gliding[i], (float) (5256 + i - 10)) << i;
    for (size_t i = 1; i < gliding.size(); ++i)
        ASSERT_GE (gliding[i] - gliding[i - 1], 1.0f - 1.0e-3f) << i;
}

TEST (ModDelay, GlideToALongerDelayEndsAtItsTarget)
{
    // A glide towards a longer delay stops on its target, even when no
    // further control sample arrives to say so.
    ConstantSource depth (10.0f);
    RampSource ramp (0.0f, 1.0f);

    ModDelay delay;
    delay.setInput (&ramp);
    delay.setModulationSource (&depth);
    render (delay, 5000);

    depth.value = 50.0f;
    render (delay, 12, 8);   // the glide to 50 starts at sample 5008
    delay.setModulationSource (nullptr);

    const auto out = render (delay, 200);
    for (size_t i = 4; i < out.size(); ++i)
        ASSERT_FLOAT_EQ (out[i], (float) (5012 + i - 50)) << i;
}

namespace
{
    /** The modulated delay written as one plain loop over the samples, each
        written to the line and then read from it. */
    class PlainModDelay : public Controlled
    {
    public:
        void process (float* buffer, int numSamples) override
        {
            input->process (buffer, numSamples);
            updateControl (numSamples);

            const int end = std::min (cleared + ModDelay::clearRate * numSamples, size);
            std::fill (line.begin() + cleared, line.begin() + end, 0.0f);
            cleared = end;

            for (int i = 0; i < numSamples; ++i)
            {
                if (control != nullptr)
                {
                    if (countdown >= controlInterval)
                    {
                        countdown = 1;
                        target = controlBuffer[i];
                        step = (target - delay) * 0.125;
                    }
                    else
                    {
                        ++countdown;
                    }
                }

                delay += step;
                const float x = buffer[i];
                if (delay == 0.0)
                {
                    line[(size_t) w] = x;
                    w = (w + 1) % size;
                    continue;
                }
                if (step > 0.0 && step > std::abs (target - delay))
                {
                    delay = target;
                    step = 0.0;
                }

                const double distance = delay > 0.0 ? std::min (delay, (double) size) : 0.0;
                double r = (double) w - distance;
                if (r < 0.0)
                    r += size;
                if (r >= size)
                    r -= size;
                const int i0 = (int) r;
                const int i1 = (i0 + 1) % size;
                const double frac = r - (double) i0;

                line[(size_t) w] = x;
                w = (w + 1) % size;
                if (cleared == size)
                    buffer[i] = (float) ((1.0 - frac) * line[(size_t) i0] + frac * line[(size_t) i1]);
            }
        }

        static constexpr int size = ModDelay::lineSize;
        std::vector<float> line = std::vector<float> ((size_t) size);
        int w = 0, cleared = 0;
        double delay = 0.0, step = 0.0, target = 0.0;
    };

    /** Control samples f (k) for k = 0, 1, 2, … across blocks. */
    class PatternSource : public Base
    {
    public:
        explicit PatternSource (std::function<float (std::int64_t)> f) : pattern (std::move (f)) {}

        void process (float* buffer, int numSamples) override
        {
            for (int i = 0; i < numSamples; ++i)
                buffer[i] = pattern (position++);
        }

        std::function<float (std::int64_t)> pattern;
        std::int64_t position = 0;
    };
}

TEST (ModDelay, BlockWiseProcessingGivesThePlainLoopsSamples)
{
    // Blocks may be written before they are read when no read reaches a
    // position written later in the block; every other block goes sample by
    // sample. Either way the samples must be the plain loop's, bit for bit,
    // across the line's wrap and with glides changing mid-block.
    using Pattern = std::function<float (std::int64_t)>;
    const Pattern noiseInput = [] (std::int64_t k) { return (float) std::sin ((double) k * 0.71 + 0.3 * (double) (k % 7)); };
    const Pattern zerosInput = [] (std::int64_t k) { return k % 3 == 0 ? -0.0f : (float) (k % 5) - 2.0f; };

    struct Case { const char* name; Pattern control; Pattern input; };
    const Case cases[] = {
        { "triangle sweep 0 … 2000", [] (std::int64_t k) { return (float) std::abs ((k % 400) - 200) * 10.0f; }, noiseInput },
        { "jumps between 3 and 700.5", [] (std::int64_t k) { return (k / 3) % 2 == 0 ? 3.0f : 700.5f; }, noiseInput },
        { "through 0 and below", [] (std::int64_t k) { return (float) ((k % 60) - 20) * 0.25f; }, noiseInput },
        { "near the line's length", [] (std::int64_t k) { return (float) ModDelay::lineSize - (float) (k % 700); }, noiseInput },
        { "sub-sample wobble", [] (std::int64_t k) { return 0.5f + 0.45f * (float) std::sin ((double) k * 0.37); }, noiseInput },
        { "a hair above 0, over signed zeros", [] (std::int64_t k) { return k % 50 < 25 ? 1.0e-12f : 0.0f; }, zerosInput },
    };

    const int length = ModDelay::lineSize + 3000;
    for (const auto& c : cases)
    {
        for (int blockSize : { 1, 8, 31, 256 })   // 8 divides the line: a block starts on its first entry
        {
            SCOPED_TRACE (std::string (c.name) + ", block " + std::to_string (blockSize));
            PatternSource sourceA (c.input), sourceB (c.input);
            PatternSource controlA (c.control), controlB (c.control);

            ModDelay delay;
            delay.setInput (&sourceA);
            delay.setModulationSource (&controlA);
            PlainModDelay plain;
            plain.setInput (&sourceB);
            plain.setControl (&controlB);

            const auto out = render (delay, length, blockSize);
            const auto expected = render (plain, length, blockSize);
            ASSERT_EQ (0, std::memcmp (out.data(), expected.data(), sizeof (float) * out.size()));
        }
    }
}

//==============================================================================
TEST (FeedbackDelay, LengthIsAtLeastOneBlockAndAtMostTheLine)
{
    struct Case { float rate; int requested; int expected; };
    const Case cases[] = { { 44100.0f, 10, 256 },       { 44100.0f, 256, 256 },       { 44100.0f, 1000, 1000 },
                           { 44100.0f, 1000000, 441000 }, { 96000.0f, 1000000, 960000 }, { 96000.0f, 500000, 500000 } };

    for (const auto& c : cases)
    {
        FeedbackDelay delay;
        delay.setSampleRate (c.rate);
        EXPECT_EQ (delay.getMaxLength(), (int) (c.rate * 10.0f));
        delay.setLength (c.requested);
        EXPECT_EQ (delay.getLength(), c.expected) << c.requested << " at " << c.rate;
    }

    // A rate change that shrinks the line brings the length inside it.
    FeedbackDelay delay;
    delay.setSampleRate (96000.0f);
    delay.setLength (900000);
    delay.setSampleRate (44100.0f);
    EXPECT_EQ (delay.getLength(), 441000);
}

TEST (FeedbackDelay, ImpulseComesOutAfterExactlyTheLength)
{
    struct Case { float rate; int length; int blockSize; };
    const Case cases[] = { { 44100.0f, 256, 256 }, { 44100.0f, 1000, 100 }, { 44100.0f, 441000, 256 },
                           { 96000.0f, 300, 256 }, { 96000.0f, 900000, 256 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("length " + std::to_string (c.length) + " at " + std::to_string (c.rate));
        const int at = 3;
        const int size = at + c.length + 500;

        FeedbackDelay delay;
        delay.setSampleRate (c.rate);
        delay.setLength (c.length);
        Playback source (impulseAt (size, at));
        delay.setInput (&source.adapter);
        EXPECT_TRUE (isSparse (render (delay, size, c.blockSize), { { at + c.length, 1.0 } }));
    }
}

TEST (FeedbackDelay, EchoesDecayGeometrically)
{
    // Stand-alone, the output is the raw tap and the path's output, times the
    // feedback gain, joins the line: echo k has height (pathGain·feedback)^k.
    // Path samples of magnitude up to 1e-15 are not fed back at all.
    struct Case { float pathGain; float feedback; double ratio; };
    const Case cases[] = { { 1.0f, 0.5f, 0.5 }, { 1.0f, -0.8f, -0.8 }, { 0.5f, 0.9f, 0.45 }, { 1.0e-16f, 1.0f, 0.0 } };

    const int length = 300;
    const int echoes = 6;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("path gain " + std::to_string (c.pathGain) + ", feedback " + std::to_string (c.feedback));
        FeedbackDelay delay;
        Gain path;
        path.setGain (c.pathGain);
        delay.setLength (length);
        delay.setFeedbackPath (&path, &path);
        delay.setFeedback (c.feedback);

        const int size = length * (echoes + 1) - 1;
        Playback source (impulseAt (size, 0));
        delay.setInput (&source.adapter);

        std::vector<std::pair<int, double>> expected;
        for (int k = 0; k < echoes; ++k)
            if (std::pow (c.ratio, k) != 0.0)
                expected.push_back ({ length * (k + 1), std::pow (c.ratio, k) });
        EXPECT_TRUE (isSparse (render (delay, size, 128), expected));
    }
}

TEST (FeedbackDelay, ClearsOneEntryPerSampleNeverTheWholeLine)
{
    // Whatever the line held is zeroed at one entry per processed sample: a
    // block of n samples changes exactly n entries while clearing runs.
    enum class Start { fresh, afterReset, afterRateChange };
    const int blockSize = 256;

    for (Start start : { Start::fresh, Start::afterReset, Start::afterRateChange })
    {
        SCOPED_TRACE ((int) start);
        FeedbackDelayProbe delay;
        ConstantSource silence;
        delay.setInput (&silence);
        delay.setLength (1000);

        if (start == Start::afterReset)
        {
            render (delay, 5000);
            delay.fillLine (staleValue);
            delay.reset();
        }
        if (start == Start::afterRateChange)
            delay.setSampleRate (96000.0f);
        if (start != Start::afterReset)
            delay.fillLine (staleValue);
        const int capacity = delay.getMaxLength();
        for (int block = 1; block <= 20; ++block)
        {
            const auto out = render (delay, blockSize);
            ASSERT_EQ (delay.countInLine (staleValue), capacity - block * blockSize) << "block " << block;
            ASSERT_TRUE (isSparse (out, {}));
        }
    }
}

TEST (FeedbackDelay, NoStaleEchoIsEverRead)
{
    // The line is planted with stale content after the delay has been run
    // through its first full clearing pass; whatever follows, only zeros or
    // fresh input may come out.
    struct Case
    {
        const char* name;
        std::function<void (FeedbackDelayProbe&)> plantAndRestart;
    };
    const Case cases[] = {
        { "reset", [] (FeedbackDelayProbe& d) { d.fillLine (staleValue); d.reset(); } },
        { "reset, then a longer length while clearing",
          [] (FeedbackDelayProbe& d)
          {
              d.fillLine (staleValue);
              d.reset();
              render (d, 100);
              d.setLength (5000);
          } },
        { "rate change", [] (FeedbackDelayProbe& d) { d.setSampleRate (96000.0f); d.fillLine (staleValue); } },
        { "rate change that cuts the length",
          [] (FeedbackDelayProbe& d)
          {
              d.setSampleRate (96000.0f);
              d.setLength (800000);
              d.setSampleRate (44100.0f);
              d.fillLine (staleValue);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FeedbackDelayProbe delay;
        ConstantSource silence;
        Gain path;
        delay.setInput (&silence);
        delay.setFeedbackPath (&path, &path);
        delay.setFeedback (0.9f);
        delay.setLength (1000);
        render (delay, delay.getMaxLength() + 1000);   // first pass complete

        c.plantAndRestart (delay);
        EXPECT_TRUE (isSparse (render (delay, 3 * delay.getLength() + 1000, 200), {}));
    }
}

//==============================================================================
TEST (StereoDelay, EachChannelDelaysItsOwnInputByItsLength)
{
    // Cross-feed 0, feedback 0 and unit-gain paths: a plain delay per channel,
    // whichever channel is pulled first.
    struct Case { float rate; int length0; int length1; bool rightFirst; };
    const Case cases[] = { { 44100.0f, 300, 700, false }, { 44100.0f, 700, 300, true },
                           { 96000.0f, 256, 90000, true }, { 96000.0f, 1000, 1000, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("lengths " + std::to_string (c.length0) + "/" + std::to_string (c.length1));
        const int size = std::max (c.length0, c.length1) + 3000;
        StereoRig rig (c.length0, c.length1, c.rate);
        rig.delay.setCrossFeed (0.0f);
        rig.play (noise (size, 11), noise (size, 12));

        const auto out = renderStereo (rig.delay, size, c.rightFirst);
        const std::vector<float>* outs[] = { &out.left, &out.right };
        const int lengths[] = { c.length0, c.length1 };
        for (int k = 0; k < 2; ++k)
        {
            const auto& in = rig.inputs[k]->signal;
            for (int i = 0; i < size; ++i)
            {
                const float expected = i < lengths[k] ? 0.0f : in[(size_t) (i - lengths[k])];
                ASSERT_EQ ((*outs[k])[(size_t) i], expected) << "channel " << k << ", sample " << i;
            }
        }
    }
}

TEST (StereoDelay, CrossFeedMixesTheTapsThroughEachChannelsOwnPath)
{
    // An impulse into channel 0 reaches both outputs after channel 0's
    // length: on channel 0 at full level, on channel 1 at the cross-feed
    // (0.25 by default), each through its own path.
    struct Case { float path0; float path1; bool rightFirst; };
    const Case cases[] = { { 1.0f, 1.0f, false }, { 1.0f, 1.0f, true }, { 0.5f, 2.0f, false } };

    const int length0 = 400, length1 = 900, at = 10;
    const int size = 2 * length0 + 100;
    for (const auto& c : cases)
    {
        StereoRig rig (length0, length1);
        rig.path[0].setGain (c.path0);
        rig.path[1].setGain (c.path1);
        rig.play (impulseAt (size, at), std::vector<float> ((size_t) size, 0.0f));

        const auto out = renderStereo (rig.delay, size, c.rightFirst, 160);
        EXPECT_TRUE (isSparse (out.left, { { at + length0, c.path0 } }));
        EXPECT_TRUE (isSparse (out.right, { { at + length0, 0.25 * c.path1 } }));
    }
}

TEST (StereoDelay, FeedbackReentersEachChannelsOwnLine)
{
    // Impulse into channel 0, feedback 0.6 on both sides, default cross-feed
    // 0.25. Channel 0 hears 1, 0.6, 0.36, … every L0 and feeds each back into
    // its own line; channel 1 hears a quarter of that, and its own line takes
    // what channel 1 heard, so its first echo of the 0.25 returns after L1.
    const int length0 = 300, length1 = 1000;
    const double g = 0.6;

    StereoRig rig (length0, length1);
    for (int k = 0; k < 2; ++k)
        rig.delay.getChannel (k)->setFeedback ((float) g);
    const int size = length0 + length1 + 100;
    rig.play (impulseAt (size, 0), std::vector<float> ((size_t) size, 0.0f));

    const auto out = renderStereo (rig.delay, size, true);
    const double echo1 = 0.25 * g;   // channel 1's line at L0, heard again at L0 + L1
    EXPECT_TRUE (isSparse (out.left, { { 300, 1.0 }, { 600, g }, { 900, g * g }, { 1200, g * g * g },
                                       { 1300, 0.25 * echo1 } }));
    EXPECT_TRUE (isSparse (out.right, { { 300, 0.25 }, { 600, 0.25 * g }, { 900, 0.25 * g * g },
                                        { 1200, 0.25 * g * g * g }, { 1300, echo1 } }));
}

TEST (StereoDelay, ClearSilencesEveryOldEcho)
{
    const int length0 = 700, length1 = 1300;
    StereoRig rig (length0, length1);
    for (int k = 0; k < 2; ++k)
        rig.delay.getChannel (k)->setFeedback (0.9f);

    rig.play (noise (20000, 21), noise (20000, 22));
    renderStereo (rig.delay, 20000, false);

    // Cleared between the two pulls of a block: the output already computed
    // for the second channel is dropped as well.
    rig.play (std::vector<float> (8256, 0.0f), std::vector<float> (8256, 0.0f));
    std::vector<float> pending (256);
    rig.delay.getChannel (0)->process (pending.data(), 256);
    rig.delay.clear();
    rig.delay.getChannel (1)->process (pending.data(), 256);
    EXPECT_TRUE (isSparse (pending, {}));

    const auto out = renderStereo (rig.delay, 8000, true);
    EXPECT_TRUE (isSparse (out.left, {}));
    EXPECT_TRUE (isSparse (out.right, {}));
}

TEST (StereoDelay, FeedbackPathFollowsTheRateOnlyWhenAsked)
{
    // Path: head = ModGain with a control source, tail = Gain. Normally the
    // path keeps its own rate; when asked to follow, a channel's rate reaches
    // the tail, the head and, at one eighth, the head's control.
    for (bool follow : { false, true })
    {
        SCOPED_TRACE (follow ? "following" : "not following");
        StereoDelay delay;
        StereoDelay::Channel& channel = *delay.getChannel (1);
        ConstantSource input;
        ModGain head;
        Gain tail;
        Unit cutoff;
        head.setControl (&cutoff);
        tail.setInput (&head);
        channel.setInput (&input);
        channel.setFeedbackPath (&head, &tail);
        channel.setFeedbackPathFollowsSampleRate (follow);

        channel.setSampleRate (96000.0f);
        EXPECT_EQ (input.getSampleRate(), 96000.0f);
        EXPECT_EQ (tail.getSampleRate(), follow ? 96000.0f : 44100.0f);
        EXPECT_EQ (head.getSampleRate(), follow ? 96000.0f : 44100.0f);
        EXPECT_EQ (cutoff.getSampleRate(), follow ? 12000.0f : 5512.5f);
        EXPECT_EQ (delay.getChannel (0)->getSampleRate(), 44100.0f) << "channels are rated one by one";
    }

    // Turning it on hands over the channel's current rate at once.
    StereoDelay delay;
    Gain path;
    delay.getChannel (0)->setFeedbackPath (&path, &path);
    delay.getChannel (0)->setSampleRate (48000.0f);
    EXPECT_EQ (path.getSampleRate(), 44100.0f);
    delay.getChannel (0)->setFeedbackPathFollowsSampleRate (true);
    EXPECT_EQ (path.getSampleRate(), 48000.0f);
}

//==============================================================================
namespace
{

/** Phase of one section y/u = (z⁻¹ − m) / (1 − m·z⁻¹) at angular frequency w. */
double sectionPhase (double m, double w)
{
    const std::complex<double> z1 = std::polar (1.0, -w);
    return std::arg ((z1 - m) / (1.0 - m * z1));
}

/** With feedback 0 and depth 1 the phaser is 1 + A⁴, so its first notch is
    where each section turns the phase by −π/4. */
double firstNotchHz (double centreHz, double sampleRate)
{
    const double w = centreHz / (sampleRate * 0.5);
    const double m = (1.0 - w) / (1.0 + w);
    double lo = 1.0e-6, hi = pi;   // the phase falls monotonically from 0 to −π
    for (int i = 0; i < 100; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (sectionPhase (m, mid) > -pi / 4.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi) * sampleRate / (2.0 * pi);
}

/** The sweep's centre frequency for a table value c with the default range. */
double centreHz (double c)
{
    return 2.0 * 440.0 * std::pow (1600.0 / 440.0, 1.25 * c);
}

/** LFO angles that put the sweep at its bottom (c = 0) and top (c = 1). */
constexpr float sweepBottom = (float) (1.5 * pi);
constexpr float sweepTop = (float) (0.5 * pi);

std::vector<float> runPhaser (Phaser& phaser, const std::vector<float>& input)
{
    Playback source (input);
    phaser.setInput (&source.adapter);
    return render (phaser, (int) input.size());
}

} // namespace

// Full feedback at the widest sweep the voice can set: noise through it for
// 30 s stays at the level of a resonant filter instead of growing for ever.
TEST (Phaser, FullFeedbackStaysBounded)
{
    Phaser phaser;
    phaser.setRange (20.5f, 19960.0f);
    phaser.setRate (1.0f);
    phaser.setFeedback (1.0f);
    const auto output = runPhaser (phaser, noise (30 * 44100, 7));

    float peak = 0.0f;
    for (auto x : output)
        peak = std::max (peak, std::abs (x));
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 200.0f);
}

// Frozen sweep at its top, strong feedback: the output follows the four
// sections computed one after another, y = s − m·u, s = m·y + u, in double
// precision, to within float rounding.
TEST (Phaser, FollowsTheSectionsOneAfterAnother)
{
    constexpr float rate = 48000.0f;
    Phaser phaser;
    phaser.setSampleRate (rate);
    phaser.setRate (0.0f);
    phaser.setFeedback (0.8f);
    phaser.setDepth (0.6f);
    phaser.setPhaseOffset (sweepTop);
    const auto input = noise (20000, 5);
    const auto output = runPhaser (phaser, input);

    const double w = centreHz (1.0) / (rate * 0.5);
    const double m = (1.0 - w) / (1.0 + w);
    double states[4] = {}, last = 0.0, worst = 0.0, energy = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        double u = 0.8 * last + input[i];
        for (double& state : states)
        {
            const double y = state - m * u;
            state = m * y + u;
            u = y;
        }
        last = u;
        const double expected = input[i] + 0.6 * u;
        worst = std::max (worst, std::abs (expected - output[i]));
        energy += expected * expected;
    }
    EXPECT_LT (worst, 1.0e-4 * std::sqrt (energy / (double) input.size()));
}

TEST (Phaser, DepthZeroPassesTheInputThrough)
{
    Phaser phaser;
    phaser.setDepth (0.0f);
    const auto input = noise (5000, 31);
    EXPECT_EQ (runPhaser (phaser, input), input);
}

TEST (Phaser, NotchSitsWhereTheSweepPutsIt)
{
    // Frozen LFO, feedback 0: a sine at the expected notch frequency is all
    // but cancelled, while the notch of the other end of the sweep passes.
    for (float rate : { 44100.0f, 96000.0f })
    {
        const double bottom = firstNotchHz (centreHz (0.0), rate);
        const double top = firstNotchHz (centreHz (1.0), rate);
        ASSERT_GT (top, 2.0 * bottom);

        struct Case { float angle; double notchHz; double otherHz; };
        for (const Case& c : { Case { sweepBottom, bottom, top }, Case { sweepTop, top, bottom } })
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + ", notch " + std::to_string (c.notchHz));
            const int size = (int) (rate * 0.2f);
            for (auto [hz, cancelled] : { std::pair { c.notchHz, true }, std::pair { c.otherHz, false } })
            {
                Phaser phaser;
                phaser.setSampleRate (rate);
                phaser.setRate (0.0f);
                phaser.setFeedback (0.0f);
                phaser.setPhaseOffset (c.angle);
                const auto out = runPhaser (phaser, sine (size, hz, rate));
                const double gain = rms (out, size / 2, size) / std::sqrt (0.5);
                if (cancelled)
                    EXPECT_LT (gain, 0.01) << hz << " Hz";
                else
                    EXPECT_GT (gain, 0.3) << hz << " Hz";
            }
        }
    }
}

TEST (Phaser, NotchMovesWithTheLfo)
{
    // Starting at the bottom of the sweep, a 0.5 Hz LFO reaches the top after
    // one second, at any sample rate.
    for (float rate : { 44100.0f, 96000.0f })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        const double bottom = firstNotchHz (centreHz (0.0), rate);
        const double top = firstNotchHz (centreHz (1.0), rate);
        const int size = (int) (rate * 1.05f);
        const int early0 = (int) (rate * 0.005f), early1 = (int) (rate * 0.02f);
        const int late0 = (int) (rate * 0.99f), late1 = (int) (rate * 1.01f);

        auto sweep = [&] (double hz)
        {
            Phaser phaser;
            phaser.setSampleRate (rate);
            phaser.setRate (0.5f);
            phaser.setFeedback (0.0f);
            phaser.setPhaseOffset (sweepBottom);
            return runPhaser (phaser, sine (size, hz, rate));
        };

        const double sineRms = std::sqrt (0.5);
        const auto atBottom = sweep (bottom);
        EXPECT_LT (rms (atBottom, early0, early1), 0.05 * sineRms);
        EXPECT_GT (rms (atBottom, late0, late1), 0.3 * sineRms);

        const auto atTop = sweep (top);
        EXPECT_GT (rms (atTop, early0, early1), 0.3 * sineRms);
        EXPECT_LT (rms (atTop, late0, late1), 0.05 * sineRms);
    }
}

//==============================================================================
TEST (DelaysFamily, EveryUnitStaysFinite)
{
    struct Case
    {
        const char* name;
        std::function<std::vector<float> (Processor& source)> run;
    };
    const int size = 12000;

    const Case cases[] = {
        { "BasicDelay", [] (Processor& source)
          {
              BasicDelay d;
              d.setDelay (300);
              d.setInput (&source);
              return render (d, size);
          } },
        { "ModDelay swept", [] (Processor& source)
          {
              ModDelay d;
              NoiseSource depth (2000.0f, 41);   // also below 0: held inside the line
              d.setInput (&source);
              d.setModulationSource (&depth);
              return render (d, size, 100);
          } },
        { "FeedbackDelay", [] (Processor& source)
          {
              FeedbackDelay d;
              Gain path;
              d.setLength (256);
              d.setFeedbackPath (&path, &path);
              d.setFeedback (0.95f);
              d.setInput (&source);
              return render (d, size);
          } },
        { "StereoDelay", [] (Processor& source)
          {
              StereoRig rig (256, 300);
              Mux shared;
              shared.setInput (&source);
              for (int k = 0; k < 2; ++k)
              {
                  rig.delay.getChannel (k)->setInput (&shared);
                  rig.delay.getChannel (k)->setFeedback (0.95f);
              }
              const auto out = renderStereo (rig.delay, size, false);
              std::vector<float> both (out.left);
              both.insert (both.end(), out.right.begin(), out.right.end());
              return both;
          } },
        { "Phaser", [] (Processor& source)
          {
              Phaser p;
              p.setInput (&source);
              return render (p, size);
          } },
        { "Phaser full feedback, fast sweep", [] (Processor& source)
          {
              Phaser p;
              p.setFeedback (1.0f);
              p.setRate (40.0f);
              p.setRange (20.0f, 30000.0f);
              p.setInput (&source);
              return render (p, size);
          } },
    };

    for (const auto& c : cases)
        for (Stress stress : allStresses)
        {
            auto source = makeStressSource (stress);
            EXPECT_TRUE (isFinite (c.run (*source))) << c.name << " with " << stressName (stress) << " input";
        }
}
