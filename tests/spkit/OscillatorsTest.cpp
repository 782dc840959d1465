// The signal sources: LFO, square wave, silent oscillator, the stereo
// wavetable multi-oscillator and the portamento glide filter.

#include "spkit/Oscillators.h"
#include "tests/spkit/SignalChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace SPKitTest;
using SPKit::Wavetable;
using SPKit::WavetableManager;

namespace
{

const double pi = std::acos (-1.0);

/** Frequency from the upward zero crossings after sample `skip`, each
    crossing placed by linear interpolation between its two samples. */
double zeroCrossingFrequency (const std::vector<float>& signal, double sampleRate, size_t skip)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = std::max<size_t> (skip, 1); i < signal.size(); ++i)
        if (signal[i - 1] < 0.0f && signal[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + signal[i - 1] / ((double) signal[i - 1] - signal[i]);
            if (crossings == 0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

/** Sample i of an n-point 4-term Blackman-Harris window: side lobes below
    −92 dB, and a sinusoid centred on a bin of an n-point transform reaches
    only that bin and the three on either side. */
double blackmanHarris (int i, int n)
{
    const double a = 2.0 * pi * i / n;
    return 0.35875 - 0.48829 * std::cos (a) + 0.14128 * std::cos (2 * a) - 0.01168 * std::cos (3 * a);
}

/** Power spectrum (bins 0 … n/2) of n samples (n a power of two) under a
    4-term Blackman-Harris window. */
std::vector<double> powerSpectrum (const float* data, int n)
{
    std::vector<std::complex<double>> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = data[i] * blackmanHarris (i, n);

    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[(size_t) i], x[(size_t) j]);
    }
    for (int length = 2; length <= n; length <<= 1)
    {
        const std::complex<double> w = std::polar (1.0, -2.0 * pi / length);
        for (int i = 0; i < n; i += length)
        {
            std::complex<double> wk = 1.0;
            for (int k = 0; k < length / 2; ++k)
            {
                const auto u = x[(size_t) (i + k)];
                const auto v = x[(size_t) (i + k + length / 2)] * wk;
                x[(size_t) (i + k)] = u + v;
                x[(size_t) (i + k + length / 2)] = u - v;
                wk *= w;
            }
        }
    }

    std::vector<double> power ((size_t) (n / 2 + 1));
    for (size_t i = 0; i < power.size(); ++i)
        power[i] = std::norm (x[i]);
    return power;
}

/** Power of the bins 0 … n/2 of an n-point transform (any n) of data under
    a Blackman-Harris window, one Goertzel recursion per bin. */
std::vector<double> windowedBinPowers (const float* data, int n)
{
    std::vector<double> windowed ((size_t) n);
    for (int i = 0; i < n; ++i)
        windowed[(size_t) i] = data[i] * blackmanHarris (i, n);

    std::vector<double> power ((size_t) (n / 2 + 1));
    for (size_t bin = 0; bin < power.size(); ++bin)
    {
        const double coefficient = 2.0 * std::cos (2.0 * pi * (double) bin / n);
        double s1 = 0.0, s2 = 0.0;
        for (double x : windowed)
        {
            const double s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        power[bin] = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    }
    return power;
}

/** Frequency of the strongest spectral peak between lowHz and highHz,
    refined by a parabola through the log power of the three top bins. */
double peakFrequency (const std::vector<double>& power, double sampleRate, int n, double lowHz, double highHz)
{
    const double binWidth = sampleRate / n;
    const size_t from = (size_t) std::max (1.0, std::floor (lowHz / binWidth));
    const size_t to = std::min (power.size() - 2, (size_t) std::ceil (highHz / binWidth));
    size_t best = from;
    for (size_t i = from; i <= to; ++i)
        if (power[i] > power[best])
            best = i;
    const double a = std::log (power[best - 1]), b = std::log (power[best]), c = std::log (power[best + 1]);
    const double offset = 0.5 * (a - c) / (a - 2 * b + c);
    return ((double) best + offset) * binWidth;
}

struct Stereo
{
    std::vector<float> left, right;
};

/** Pulls left then right for every block, as the voice does. */
Stereo renderStereo (SPKit::Processor& unit, int numSamples, int blockSize = 256)
{
    Stereo out { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (blockSize, numSamples - done);
        unit.process (out.left.data() + done, n);
        unit.process (out.right.data() + done, n);
        done += n;
    }
    return out;
}

/** Exposes the sub-oscillator records and the choice of rendering path. */
struct MultiOscillatorProbe : SPKit::MultiOscillator
{
    const SubOscillator& record (int k) const { return records[(size_t) k]; }
    float tableLength() const { return tableSize; }
    bool rendersWide() const { return wideLanes; }
    void usePortablePath() { wideLanes = false; }
};

/** A multi-oscillator at a given rate that reads its frequency from a
    constant control source, as the voice's frequency bus drives it. */
struct Tone
{
    Tone (const Wavetable& tables, float sampleRate, float hz) : frequencyBus (hz)
    {
        oscillator.setWavetable (tables);
        oscillator.setFrequencyControl (&frequencyBus);
        oscillator.setSampleRate (sampleRate);
    }

    ConstantSource frequencyBus;
    MultiOscillatorProbe oscillator;
};

class MultiOscillatorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { tables = new Wavetable (WavetableManager::getInstance().getWavetable()); }

    static void TearDownTestSuite()
    {
        delete tables;
        tables = nullptr;
    }

    static Wavetable* tables;
};

Wavetable* MultiOscillatorTest::tables = nullptr;

struct PitchCase
{
    float sampleRate;
    float hz;
};

const PitchCase pitchCases[] = {
    { 44100.0f, 440.0f },
    { 48000.0f, 55.0f },
    { 96000.0f, 3000.0f },
    { 22050.0f, 1234.5f },
    { 44100.0f, 9000.0f },
};

std::string describe (const PitchCase& c)
{
    return std::to_string (c.hz) + " Hz at a rate of " + std::to_string (c.sampleRate);
}

/** A modulation oscillator whose frequency control delivers c.hz. */
template <typename OscillatorType>
struct ControlledOscillator
{
    explicit ControlledOscillator (const PitchCase& c) : frequencyBus (c.hz)
    {
        oscillator.setFrequencyControl (&frequencyBus);
        oscillator.setSampleRate (c.sampleRate);
    }

    ConstantSource frequencyBus;
    OscillatorType oscillator;
};

} // namespace

//==============================================================================
TEST (Oscillator, AdvancesItsControlRampAndWritesNothing)
{
    CountingSource control;
    SPKit::Oscillator oscillator;
    oscillator.setFrequencyControl (&control);
    EXPECT_EQ (oscillator.getFrequencyControl(), &control);

    std::vector<float> block (64, 7.0f);
    oscillator.process (block.data(), 64);

    EXPECT_EQ (control.totalRequested(), 8);
    EXPECT_TRUE (std::all_of (block.begin(), block.end(), [] (float v) { return v == 7.0f; }));

    CountingSource ignored;
    oscillator.setInput (&ignored);
    EXPECT_EQ (oscillator.getInput(), nullptr);
    EXPECT_TRUE (ignored.consumers.empty());
}

TEST (DummyOscillator, OutputsSilenceWithoutReadingItsControl)
{
    CountingSource control;
    SPKit::DummyOscillator oscillator;
    oscillator.setFrequencyControl (&control);

    std::vector<float> block (100, std::nanf (""));
    oscillator.process (block.data(), 100);

    EXPECT_TRUE (std::all_of (block.begin(), block.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_TRUE (control.requests.empty());
}

//==============================================================================
TEST (LFO, OneHertzReturnsToPlusOneAfterOneSecond)
{
    SPKit::LFO lfo;
    lfo.setSampleRate (44100.0f);
    lfo.setFrequency (1.0f);

    const auto out = render (lfo, 44100);
    EXPECT_FLOAT_EQ (out[0], 1.0f);
    EXPECT_NEAR (out[44099], 1.0f, 1.0e-4);
    EXPECT_NEAR (*std::min_element (out.begin(), out.end()), -1.0f, 1.0e-3);
    EXPECT_NEAR (out[22049], -1.0f, 1.0e-3);
}

TEST (LFO, ResetRestartsAtPlusOne)
{
    SPKit::LFO lfo;
    lfo.setSampleRate (48000.0f);
    lfo.setFrequency (3.0f);
    const auto first = render (lfo, 1000);
    render (lfo, 777);

    lfo.reset();
    EXPECT_EQ (render (lfo, 1000), first);
}

TEST (LFO, FollowsItsFrequencyControlAtThePitchItIsGiven)
{
    for (const auto& c : pitchCases)
    {
        SCOPED_TRACE (describe (c));
        ControlledOscillator<SPKit::LFO> lfo (c);
        const auto out = render (lfo.oscillator, (int) c.sampleRate);
        EXPECT_EQ (lfo.oscillator.getFrequency(), c.hz);
        EXPECT_NEAR (zeroCrossingFrequency (out, c.sampleRate, 64), c.hz, c.hz * 1.0e-4);
    }
}

TEST (LFO, RenderedTogetherEachGivesExactlyItsOwnOutput)
{
    constexpr int count = SPKit::LFO::maxTogether - 3;
    SPKit::LFO together[count], alone[count];
    SPKit::LFO* pointers[count];
    std::vector<float> outputs[count];
    float* buffers[count];
    for (int i = 0; i < count; ++i)
    {
        for (auto* lfo : { &together[i], &alone[i] })
        {
            lfo->setSampleRate (44100.0f);
            lfo->setFrequency (0.5f + 3.7f * (float) i);
        }
        pointers[i] = &together[i];
        outputs[i].resize (300);
        buffers[i] = outputs[i].data();
    }

    for (int block = 0; block < 3; ++block)
    {
        SPKit::LFO::processTogether (pointers, buffers, count, 300);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ (outputs[i], render (alone[i], 300)) << "LFO " << i << ", block " << block;
    }
}

//==============================================================================
TEST (Squarewave, PhaseChoosesTheHalfOfTheCycle)
{
    SPKit::Squarewave square;
    square.setSampleRate (44100.0f);
    square.setFrequency (10.0f);

    square.setPhase (4.0f);
    EXPECT_EQ (render (square, 1)[0], -1.0f);

    square.setPhase (1.0f);
    EXPECT_EQ (render (square, 1)[0], 1.0f);
}

TEST (Squarewave, HasTheControlledPeriodAndHalfDuty)
{
    for (const auto& c : pitchCases)
    {
        SCOPED_TRACE (describe (c));
        ControlledOscillator<SPKit::Squarewave> square (c);
        const auto out = render (square.oscillator, (int) c.sampleRate);
        ASSERT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 1.0f || v == -1.0f; }));

        std::vector<size_t> rises;
        for (size_t i = 1; i < out.size(); ++i)
            if (out[i - 1] < 0.0f && out[i] > 0.0f)
                rises.push_back (i);
        ASSERT_GE (rises.size(), 3u);

        const double span = (double) (rises.back() - rises.front());
        EXPECT_NEAR (span / (double) (rises.size() - 1), c.sampleRate / c.hz, 1.0);

        const auto highs = std::count (out.begin() + (long) rises.front(), out.begin() + (long) rises.back(), 1.0f);
        EXPECT_NEAR ((double) highs / span, 0.5, 0.02);
    }
}

//==============================================================================
TEST_F (MultiOscillatorTest, FundamentalAloneIsASineAtTheControlledPitch)
{
    for (const auto& c : pitchCases)
    {
        SCOPED_TRACE (describe (c));
        Tone tone (*tables, c.sampleRate, c.hz);
        tone.oscillator.setOddLevel (0.0f);
        tone.oscillator.setEvenLevel (0.0f);

        const auto out = renderStereo (tone.oscillator, (int) c.sampleRate);
        EXPECT_EQ (out.left, out.right);
        EXPECT_NEAR (zeroCrossingFrequency (out.left, c.sampleRate, 4096), c.hz, c.hz * 1.0e-5);
    }
}

TEST_F (MultiOscillatorTest, FullWaveformPeaksAtThePitchAndHasNoAliases)
{
    constexpr int n = 32768;
    for (const auto& c : pitchCases)
    {
        SCOPED_TRACE (describe (c));
        Tone tone (*tables, c.sampleRate, c.hz);
        const auto out = renderStereo (tone.oscillator, 8192 + n);
        const auto power = powerSpectrum (out.left.data() + 8192, n);

        const double binWidth = c.sampleRate / n;
        EXPECT_NEAR (peakFrequency (power, c.sampleRate, n, c.hz * 0.5, c.hz * 1.5), c.hz, binWidth * 0.05);

        // Everything outside the main lobes of the harmonics below Nyquist is
        // an alias; the window's lobes span ±4 bins. Linear interpolation in
        // the 4096-sample tables leaves images of the top harmonics at about
        // −72 dB for a low note with 436 harmonics and below −85 dB for the
        // others; a single harmonic above Nyquist would alias at −20·log10(h)
        // dB (−34 dB for h = 50, −53 dB for h = 436).
        double harmonicPower = 0.0, otherPower = 0.0;
        int harmonicsBelowNyquist = 0;
        for (size_t bin = 1; bin < power.size(); ++bin)
        {
            const double f = (double) bin * binWidth;
            const double nearest = std::max (1.0, std::round (f / c.hz)) * c.hz;
            (std::abs (f - nearest) <= 6.0 * binWidth ? harmonicPower : otherPower) += power[bin];
        }
        for (double f = c.hz; f < c.sampleRate * 0.5; f += c.hz)
            ++harmonicsBelowNyquist;

        const double aliasDb = 10.0 * std::log10 (otherPower / harmonicPower);
        EXPECT_LT (aliasDb, -65.0) << harmonicsBelowNyquist << " harmonics below Nyquist";
    }
}

// A 5 kHz tone at 44.1 kHz repeats exactly every 441 samples (50 cycles),
// so every partial it can hold, a harmonic h·5 kHz or the alias of one at
// |h·5000 − m·44100| Hz, lies on the 100 Hz grid (the greatest common
// divisor of 5000 and 44100). Over 7056 = 16·441 samples every grid
// frequency is the centre of a bin, 16 bins from the next, and the window
// spreads a bin-centred partial over its own bin and three on either side
// only. The harmonics are the grid points at 5, 10, 15 and 20 kHz (all
// below Nyquist); whatever appears anywhere else is an alias of a harmonic
// above Nyquist, an image of the table interpolation or another spurious
// partial, and each is measured by its energy in seven adjacent bins.
TEST_F (MultiOscillatorTest, SawtoothAtFiveKilohertzHasNoAliasAboveMinus80Decibels)
{
    constexpr float rate = 44100.0f, hz = 5000.0f;
    constexpr int period = 441, n = 16 * period, settle = 100 * period;
    constexpr int binsPerHarmonic = n / period * 50;   // 800: 5 kHz
    constexpr int lobe = 3;

    Tone tone (*tables, rate, hz);
    const auto out = renderStereo (tone.oscillator, settle + n);

    for (const auto* channel : { &out.left, &out.right })
    {
        SCOPED_TRACE (channel == &out.left ? "left" : "right");
        const auto power = windowedBinPowers (channel->data() + settle, n);
        const auto energyAround = [&] (int centre) {
            double sum = 0.0;
            for (int bin = centre - lobe; bin <= centre + lobe; ++bin)
                sum += power[(size_t) bin];
            return sum;
        };
        const auto nearHarmonic = [&] (int bin) {
            const int nearest = (bin + binsPerHarmonic / 2) / binsPerHarmonic * binsPerHarmonic;
            return std::abs (bin - nearest) <= 2 * lobe;
        };
        const double fundamental = energyAround (binsPerHarmonic);
        const auto decibels = [&] (double energy) { return 10.0 * std::log10 (energy / fundamental); };

        // Harmonic h of a sawtooth is 20·log10(h) dB below the fundamental.
        for (int h = 2; h * hz < rate * 0.5f; ++h)
            EXPECT_NEAR (decibels (energyAround (h * binsPerHarmonic)), -20.0 * std::log10 ((double) h), 0.1)
                << "harmonic " << h;

        // Every seven-bin span that does not reach into the lobe of a
        // harmonic, DC counting as harmonic 0.
        double worst = 0.0;
        int worstBin = 0;
        for (int centre = lobe; centre + lobe < n / 2; ++centre)
        {
            if (nearHarmonic (centre))
                continue;
            const double energy = energyAround (centre);
            if (energy > worst)
            {
                worst = energy;
                worstBin = centre;
            }
        }
        EXPECT_LT (decibels (worst), -80.0)
            << "strongest partial off the harmonics at " << worstBin * (double) rate / n << " Hz";
    }
}

TEST_F (MultiOscillatorTest, AboveTheTopTableOnlyTheFundamentalSounds)
{
    // 12 kHz at 44.1 kHz is 26.1 kHz at the design rate: the silent top table.
    Tone full (*tables, 44100.0f, 12000.0f);
    Tone sine (*tables, 44100.0f, 12000.0f);
    sine.oscillator.setOddLevel (0.0f);
    sine.oscillator.setEvenLevel (0.0f);

    EXPECT_EQ (renderStereo (full.oscillator, 4096).left, renderStereo (sine.oscillator, 4096).left);
}

TEST_F (MultiOscillatorTest, PulledOncePerBlockItReturnsThePreviousRightChannel)
{
    Tone stereo (*tables, 44100.0f, 440.0f);
    Tone mono (*tables, 44100.0f, 440.0f);
    for (auto* tone : { &stereo, &mono })
    {
        tone->oscillator.setDetune (0.01f);
        tone->oscillator.setStereoSpread (1.0f);
    }

    const auto both = renderStereo (stereo.oscillator, 512);
    const auto single = render (mono.oscillator, 1024);

    ASSERT_NE (both.left, both.right);
    const auto block = [] (const std::vector<float>& v, int index) {
        return std::vector<float> (v.begin() + index * 256, v.begin() + (index + 1) * 256);
    };
    EXPECT_EQ (block (single, 0), block (both.left, 0));
    EXPECT_EQ (block (single, 1), block (both.right, 0));
    EXPECT_EQ (block (single, 2), block (both.left, 1));
    EXPECT_EQ (block (single, 3), block (both.right, 1));
}

// With detune 0 every frequency read pulls the copies towards their offsets
// from the main oscillator; once within a table sample they snap onto it.
TEST_F (MultiOscillatorTest, CopiesLockToTheirPhaseOffsetsFromTheMainOscillator)
{
    struct Case
    {
        float amount;
        float offsets[4];
    };
    const Case cases[] = {
        { 0.25f, { 512.0f, 3584.0f, 1024.0f, 3072.0f } },
        { 0.5f, { 1024.0f, 3072.0f, 2048.0f, 2048.0f } },
    };

    Tone tone (*tables, 44100.0f, 440.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("phase offset " + std::to_string (c.amount));
        tone.oscillator.setPhaseOffset (c.amount);
        renderStereo (tone.oscillator, 22050);

        const float size = tone.oscillator.tableLength();
        for (int k = 1; k < 5; ++k)
        {
            EXPECT_EQ (tone.oscillator.record (k).phaseOffset, c.offsets[k - 1]) << "copy " << k;
            float distance = tone.oscillator.record (k).phase - tone.oscillator.record (0).phase;
            if (distance < 0.0f)
                distance += size;
            EXPECT_NEAR (distance, c.offsets[k - 1], 1.0f) << "copy " << k;
            EXPECT_FALSE (tone.oscillator.record (k).resync) << "copy " << k;
        }
    }
}

TEST_F (MultiOscillatorTest, DetunedCopiesAreNotLocked)
{
    Tone tone (*tables, 44100.0f, 440.0f);
    tone.oscillator.setDetune (0.001f);
    tone.oscillator.setPhaseOffset (0.25f);
    renderStereo (tone.oscillator, 4410);

    // Copy 1 runs 0.1 % fast: after 0.1 s it leads by 0.044 cycles.
    float distance = tone.oscillator.record (1).phase - tone.oscillator.record (0).phase;
    if (distance < 0.0f)
        distance += tone.oscillator.tableLength();
    EXPECT_NEAR (distance, 0.044f * 4096.0f, 2.0f);
    EXPECT_TRUE (tone.oscillator.record (1).resync);
}

TEST_F (MultiOscillatorTest, RetriggeredPhaseRestartsTheSameWaveform)
{
    Tone tone (*tables, 44100.0f, 440.0f);
    tone.oscillator.setDetune (0.02f);
    renderStereo (tone.oscillator, 44100);  // levels settled

    tone.oscillator.setPhase (0.0f);
    const auto first = renderStereo (tone.oscillator, 1024);
    renderStereo (tone.oscillator, 3333);
    tone.oscillator.setPhase (0.0f);
    const auto second = renderStereo (tone.oscillator, 1024);

    EXPECT_EQ (first.left, second.left);
    EXPECT_EQ (first.right, second.right);
    EXPECT_GT (*std::max_element (first.left.begin(), first.left.end()), 0.3f);

    tone.oscillator.setPhase ((float) pi * 0.5f);
    EXPECT_NEAR (tone.oscillator.getPhase(), pi * 0.5, 1.0e-6);
    EXPECT_FLOAT_EQ (tone.oscillator.record (0).phase, 1024.0f);
    EXPECT_FLOAT_EQ (tone.oscillator.record (3).phase, 1024.0f * 1.04f);
}

TEST_F (MultiOscillatorTest, StereoSpreadPlacesTheCopies)
{
    struct Case
    {
        float multiLevel, spread, main, towards, away;
    };
    const Case cases[] = {
        { 1.0f, 0.0f, 0.2f, 0.2f, 0.2f },
        { 1.0f, 1.0f, 0.2f, 0.2f, 0.0f },
        { 0.0f, 0.7f, 1.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.multiLevel) + " level, " + std::to_string (c.spread) + " spread");
        MultiOscillatorProbe oscillator;
        oscillator.setStereoSpread (c.spread);
        oscillator.setMultiLevel (c.multiLevel);  // keeps the spread

        EXPECT_NEAR (oscillator.record (0).gainLeft, c.main, 1.0e-6);
        EXPECT_NEAR (oscillator.record (0).gainRight, c.main, 1.0e-6);
        for (int k : { 1, 4 })
        {
            EXPECT_NEAR (oscillator.record (k).gainLeft, c.towards, 1.0e-6) << k;
            EXPECT_NEAR (oscillator.record (k).gainRight, c.away, 1.0e-6) << k;
        }
        for (int k : { 2, 3 })
        {
            EXPECT_NEAR (oscillator.record (k).gainLeft, c.away, 1.0e-6) << k;
            EXPECT_NEAR (oscillator.record (k).gainRight, c.towards, 1.0e-6) << k;
        }
    }
}

// Without the fundamental every record contributes harmonics 2, 3, … of its
// own frequency; at full spread copies 1 (1 + d) and 4 (1 − 2d) sound left,
// copies 2 (1 − d) and 3 (1 + 2d) right, the main oscillator on both sides.
TEST_F (MultiOscillatorTest, DetunedCopiesSoundAtTheirRatiosOnTheirSides)
{
    constexpr int n = 32768;
    constexpr float hz = 440.0f, d = 0.05f, rate = 44100.0f;
    Tone tone (*tables, rate, hz);
    tone.oscillator.setFundamentalLevel (0.0f);
    tone.oscillator.setDetune (d);
    tone.oscillator.setStereoSpread (1.0f);

    const auto out = renderStereo (tone.oscillator, 4096 + n);
    const auto left = powerSpectrum (out.left.data() + 4096, n);
    const auto right = powerSpectrum (out.right.data() + 4096, n);

    const auto powerNear = [&] (const std::vector<double>& power, double f) {
        const auto centre = (size_t) std::lround (f * n / rate);
        double sum = 0.0;
        for (size_t bin = centre - 3; bin <= centre + 3; ++bin)
            sum += power[bin];
        return sum;
    };
    const auto db = [] (double ratio) { return 10.0 * std::log10 (ratio); };

    const double second = 2.0 * hz;
    EXPECT_NEAR (db (powerNear (left, second) / powerNear (right, second)), 0.0, 0.5);
    for (double ratio : { 1.0 + d, 1.0 - 2.0 * d })
        EXPECT_GT (db (powerNear (left, second * ratio) / powerNear (right, second * ratio)), 60.0) << ratio;
    for (double ratio : { 1.0 - d, 1.0 + 2.0 * d })
        EXPECT_GT (db (powerNear (right, second * ratio) / powerNear (left, second * ratio)), 60.0) << ratio;
}

TEST_F (MultiOscillatorTest, BeatFrequencySetsTheDetuneOnFrequencyReads)
{
    struct Case
    {
        float hz, beat, detune;
    };
    const Case cases[] = {
        { 440.0f, 2.0f, 1.0f / 220.0f },
        { 100.0f, 3.0f, 1.0f / 33.0f },
        { 3.0f, 2.0f, 0.5f },  // fewer than 2 beats per cycle: N = 2
    };

    for (const auto& c : cases)
    {
        Tone tone (*tables, 44100.0f, c.hz);
        tone.oscillator.setBeatFrequency (c.beat);
        EXPECT_EQ (tone.oscillator.getDetune(), 0.0f);

        renderStereo (tone.oscillator, 64);
        EXPECT_FLOAT_EQ (tone.oscillator.getDetune(), c.detune) << c.hz << " Hz, beat " << c.beat;
    }
}

TEST_F (MultiOscillatorTest, DetuneModulationRunsAtAudioRateAndSetsTheDetune)
{
    Tone tone (*tables, 44100.0f, 440.0f);
    CountingSource modulation (0.01f, 0.0f);
    tone.oscillator.setDetuneModulation (&modulation);
    EXPECT_EQ (tone.oscillator.getDetuneModulation(), &modulation);
    ASSERT_FALSE (modulation.rates.empty());
    EXPECT_EQ (modulation.rates.back(), 44100.0f);

    tone.oscillator.setSampleRate (48000.0f);
    EXPECT_EQ (modulation.rates.back(), 48000.0f);

    renderStereo (tone.oscillator, 256 + 100);
    EXPECT_EQ (modulation.requests, (std::vector<int> { 256, 100 }));
    EXPECT_FLOAT_EQ (tone.oscillator.getDetune(), 0.01f);
    EXPECT_FLOAT_EQ (tone.oscillator.record (3).ratio, 1.02f);
}

namespace
{
/** A multi-oscillator setting for comparing the rendering paths: frequency
    ramp (Hz and Hz per sample), detune, beat frequency, mass movement,
    phase offset, spread, detune modulation (noise around the detune). */
struct PathCase
{
    const char* name;
    float rate, hz, sweep, detune, beat, massAmount, massVariation, phaseOffset, spread;
    bool detuneModulation;
};

const PathCase pathCases[] = {
    { "five detuned, mass-modulated copies, gliding", 44100.0f, 110.0f, 0.05f, 0.01f, 0.0f, 0.5f, 0.5f, 0.0f, 0.6f, false },
    { "sweep through every table into the top one", 44100.0f, 20.0f, 1.5f, 0.02f, 0.0f, 0.3f, 1.0f, 0.0f, 1.0f, false },
    { "locked copies with phase offsets", 48000.0f, 220.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.3f, 0.0f, false },
    { "beat frequency", 96000.0f, 330.0f, -0.02f, 0.0f, 3.0f, 0.2f, 0.0f, 0.1f, 0.5f, false },
    { "audio-rate detune modulation", 44100.0f, 440.0f, 0.01f, 0.01f, 0.0f, 0.5f, 0.3f, 0.0f, 0.8f, true },
    { "mass movement far beyond one table length", 44100.0f, 80.0f, 0.0f, 0.005f, 0.0f, 40.0f, 1.0f, 0.0f, 0.2f, false },
    { "levels that come to rest within the render", 2000.0f, 100.0f, 0.0f, 0.01f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, false },
};

/** One oscillator of a comparison with its own sources. */
struct PathRig
{
    PathRig (const Wavetable& tables, const PathCase& c)
        : frequency (c.hz, c.sweep), modulation (0.002f, 7)
    {
        oscillator.setWavetable (tables);
        oscillator.setFrequencyControl (&frequency);
        if (c.detuneModulation)
            oscillator.setDetuneModulation (&modulation);
        oscillator.setDetune (c.detune);
        oscillator.setBeatFrequency (c.beat);
        oscillator.setMassAmount (c.massAmount);
        oscillator.setMassVariation (c.massVariation);
        oscillator.setMassRate (2.0f);
        oscillator.setPhaseOffset (c.phaseOffset);
        oscillator.setStereoSpread (c.spread);
        oscillator.setSampleRate (c.rate);
    }

    /** Renders in blocks of blockSize, changing the waveform levels and the
        mass settings half-way. */
    Stereo render (int numSamples, int blockSize)
    {
        auto first = renderStereo (oscillator, numSamples / 2, blockSize);
        oscillator.setEvenLevel (0.25f);
        oscillator.setFundamentalLevel (0.0f);
        oscillator.setMassVariation (0.0f);
        const auto second = renderStereo (oscillator, numSamples - numSamples / 2, blockSize);
        first.left.insert (first.left.end(), second.left.begin(), second.left.end());
        first.right.insert (first.right.end(), second.right.begin(), second.right.end());
        return first;
    }

    RampSource frequency;
    NoiseSource modulation;
    MultiOscillatorProbe oscillator;
};

/** Index of the first sample whose bits differ, or -1. */
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (long) i;
    return a.size() == b.size() ? -1 : (long) a.size();
}
} // namespace

// The 256-bit path renders every record in its own lane and must give the
// bits of the portable path in every feature and block length.
TEST_F (MultiOscillatorTest, WidePathGivesThePortableBits)
{
    if (! MultiOscillatorProbe().rendersWide())
        GTEST_SKIP() << "this CPU runs the portable path only";

    for (const auto& c : pathCases)
        for (int blockSize : { 1, 31, 256 })
        {
            SCOPED_TRACE (std::string (c.name) + ", blocks of " + std::to_string (blockSize));
            PathRig wide (*tables, c), portable (*tables, c);
            portable.oscillator.usePortablePath();

            const int numSamples = 12000;
            const auto expected = portable.render (numSamples, blockSize);
            const auto actual = wide.render (numSamples, blockSize);
            EXPECT_EQ (firstDifference (expected.left, actual.left), -1);
            EXPECT_EQ (firstDifference (expected.right, actual.right), -1);
            for (int k = 0; k < SPKit::MultiOscillator::numRecords; ++k)
            {
                EXPECT_EQ (wide.oscillator.record (k).phase, portable.oscillator.record (k).phase) << k;
                EXPECT_EQ (wide.oscillator.record (k).increment, portable.oscillator.record (k).increment) << k;
            }
        }
}

// The waveform levels start at 0 and approach their targets with a 20 ms
// time constant; the fundamental's full amplitude is 0.5.
TEST_F (MultiOscillatorTest, LevelsGlideWithA20MillisecondTimeConstant)
{
    Tone tone (*tables, 44100.0f, 441.0f);  // 100 samples per cycle
    tone.oscillator.setOddLevel (0.0f);
    tone.oscillator.setEvenLevel (0.0f);
    const auto out = renderStereo (tone.oscillator, 44100).left;

    const auto peakAround = [&] (int centre) {
        float peak = 0.0f;
        for (int i = centre - 50; i < centre + 50; ++i)
            peak = std::max (peak, std::abs (out[(size_t) i]));
        return peak;
    };
    EXPECT_NEAR (peakAround (882), 0.5 * (1.0 - std::exp (-1.0)), 0.01);
    EXPECT_NEAR (peakAround (3 * 882), 0.5 * (1.0 - std::exp (-3.0)), 0.01);
    EXPECT_NEAR (peakAround (40000), 0.5, 1.0e-3);
}

//==============================================================================
namespace
{
struct GlideCase
{
    float milliseconds;
    float sampleRate;
};

/** Step response from 0 to 1 of a Portamento, and the times (ms) at which
    it first reaches 50 % and 99 %. */
struct Glide
{
    explicit Glide (const GlideCase& c) : portamento (c.milliseconds, 0.0f)
    {
        portamento.setInput (&target);
        portamento.setSampleRate (c.sampleRate);
        out = render (portamento, (int) (c.sampleRate * c.milliseconds / 1000.0f * 3.0f) + 256);

        const auto msAt = [&] (float level) {
            const auto it = std::find_if (out.begin(), out.end(), [level] (float v) { return v >= level; });
            return it == out.end() ? -1.0 : (double) (it - out.begin()) * 1000.0 / c.sampleRate;
        };
        half = msAt (0.5f);
        almost = msAt (0.99f);
    }

    ConstantSource target { 1.0f };
    SPKit::Portamento portamento;
    std::vector<float> out;
    double half = 0.0, almost = 0.0;
};

const GlideCase glideCases[] = {
    { 10.0f, 44100.0f }, { 10.0f, 96000.0f }, { 100.0f, 44100.0f },
    { 100.0f, 48000.0f }, { 1000.0f, 44100.0f }, { 1000.0f, 96000.0f },
};
} // namespace

TEST (Portamento, RisesMonotonicallyToTheTargetWithoutOvershoot)
{
    for (const auto& c : glideCases)
    {
        SCOPED_TRACE (std::to_string (c.milliseconds) + " ms at " + std::to_string (c.sampleRate));
        const Glide glide (c);
        EXPECT_TRUE (std::is_sorted (glide.out.begin(), glide.out.end()));
        EXPECT_LE (glide.out.back(), 1.0f + 1.0e-6f);
        EXPECT_NEAR (glide.out.back(), 1.0f, 1.0e-3f);
        EXPECT_EQ (glide.out[0], 0.0f);  // w·(1 − 2 + 1): the glide starts where it was
        EXPECT_GT (glide.out[1], 0.0f);
    }
}

TEST (Portamento, GlideTimeScalesWithTheSetTime)
{
    double previousHalf = 0.0;
    float previousTime = 0.0f;
    for (const auto& c : glideCases)
    {
        SCOPED_TRACE (std::to_string (c.milliseconds) + " ms at " + std::to_string (c.sampleRate));
        const Glide glide (c);
        EXPECT_EQ (glide.portamento.getTime(), c.milliseconds);
        EXPECT_GE (glide.half, 0.09 * c.milliseconds);
        EXPECT_LE (glide.half, 0.35 * c.milliseconds);
        EXPECT_GE (glide.almost, 0.5 * c.milliseconds);
        EXPECT_LE (glide.almost, 1.05 * c.milliseconds);
        if (c.milliseconds > previousTime)
            EXPECT_GT (glide.half, previousHalf * 3.0);
        previousHalf = glide.half;
        previousTime = c.milliseconds;
    }
}

TEST (Portamento, JumpToSettlesAtOnceAndSetTimeContinuesWithoutAStep)
{
    ConstantSource target (440.0f);
    SPKit::Portamento portamento (1.0f, 0.0f);
    portamento.setInput (&target);
    portamento.setSampleRate (48000.0f);
    portamento.setTime (50.0f);

    portamento.jumpTo (440.0f);
    for (float v : render (portamento, 512))
        ASSERT_NEAR (v, 440.0f, 1.0e-3f);

    target.value = 880.0f;
    const auto before = render (portamento, 300);
    portamento.setTime (200.0f);
    const auto after = render (portamento, 300);

    const float lastStep = before[299] - before[298];
    EXPECT_GT (lastStep, 0.0f);
    EXPECT_GE (after[0], before[299]);
    EXPECT_LT (after[0] - before[299], 2.0f * lastStep);
    EXPECT_LT (after[299], 880.0f);
}

//==============================================================================
namespace
{
/** A unit of this family driven through its only input by a stress signal:
    the frequency control of the oscillators, the target of the portamento. */
struct FiniteCase
{
    const char* name;
    std::function<std::unique_ptr<SPKit::Processor> (SPKit::Processor* stress, const Wavetable& tables)> make;
    bool stereo;
};

template <typename OscillatorType>
std::unique_ptr<SPKit::Processor> controlledBy (SPKit::Processor* stress, const Wavetable&)
{
    auto unit = std::make_unique<OscillatorType>();
    unit->setFrequencyControl (stress);
    unit->setSampleRate (44100.0f);
    return unit;
}

std::unique_ptr<SPKit::Processor> multiOscillator (SPKit::Processor* stress, const Wavetable& tables)
{
    auto unit = std::make_unique<SPKit::MultiOscillator>();
    unit->setWavetable (tables);
    unit->setFrequencyControl (stress);
    unit->setSampleRate (44100.0f);
    return unit;
}

/** Every feature on, and the stress also as detune modulation. */
std::unique_ptr<SPKit::Processor> busyMultiOscillator (SPKit::Processor* stress, const Wavetable& tables)
{
    auto unit = std::make_unique<SPKit::MultiOscillator>();
    unit->setWavetable (tables);
    unit->setFrequencyControl (stress);
    unit->setDetuneModulation (stress);
    unit->setMassAmount (1.0f);
    unit->setMassVariation (1.0f);
    unit->setMassRate (3.0f);
    unit->setPhaseOffset (0.3f);
    unit->setBeatFrequency (3.0f);
    unit->setStereoSpread (1.0f);
    unit->setSampleRate (44100.0f);
    return unit;
}

std::unique_ptr<SPKit::Processor> portamento (SPKit::Processor* stress, const Wavetable&)
{
    auto unit = std::make_unique<SPKit::Portamento> (1.0f, 0.0f);
    unit->setInput (stress);
    unit->setSampleRate (44100.0f);
    unit->setTime (30.0f);
    return unit;
}

const FiniteCase finiteCases[] = {
    { "LFO", controlledBy<SPKit::LFO>, false },
    { "Squarewave", controlledBy<SPKit::Squarewave>, false },
    { "DummyOscillator", controlledBy<SPKit::DummyOscillator>, false },
    { "MultiOscillator", multiOscillator, true },
    { "MultiOscillator, every feature on", busyMultiOscillator, true },
    { "Portamento", portamento, false },
};
} // namespace

TEST_F (MultiOscillatorTest, EveryUnitOfTheFamilyStaysFinite)
{
    for (const auto& c : finiteCases)
        for (auto stress : allStresses)
        {
            SCOPED_TRACE (std::string (c.name) + " with " + stressName (stress));
            auto source = makeStressSource (stress);
            auto unit = c.make (source.get(), *tables);
            if (c.stereo)
            {
                const auto out = renderStereo (*unit, 8192);
                EXPECT_TRUE (isFinite (out.left));
                EXPECT_TRUE (isFinite (out.right));
            }
            else
                EXPECT_TRUE (isFinite (render (*unit, 8192)));
        }
}
