// The 16× half-band resamplers: the coefficient design, the SIMD path against
// the scalar one, the upsampler → tube → downsampler chain computed together
// against the units one by one, and the cascade measured with sines (pass
// band, image and alias rejection, group delay, rates and block lengths).

#include "spkit/Dynamics.h"
#include "tests/spkit/SignalChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

using namespace SPKitTest;

namespace
{

constexpr double pi = 3.14159265358979323846;
constexpr double baseRate = 44100.0;
constexpr int factor = SPKit::hiirFactor;

/** Coefficients of the half-band design evaluated independently: long double
    throughout and each series summed over a fixed 40 terms (far past the
    point where they vanish). */
std::vector<double> referenceDesign (int n, double transition)
{
    using Real = long double;
    const Real piL = 3.141592653589793238462643383279502884L;
    const Real t = std::tan ((Real) (1.0L - 2.0L * transition) * piL / 4.0L);
    const Real k = t * t;
    const Real kPrime = std::sqrt (std::sqrt (1.0L - k * k));
    const Real e = (1.0L - kPrime) / (2.0L * (1.0L + kPrime));
    const Real e4 = e * e * e * e;
    const Real q = e + 2.0L * e * e4 + 15.0L * e * e4 * e4 + 150.0L * e * e4 * e4 * e4;
    const Real order = 2 * n + 1;

    std::vector<double> result;
    for (int i = 0; i < n; ++i)
    {
        const Real c = i + 1;
        Real numerator = 0.0L, denominator = 0.5L;
        for (int j = 0; j < 40; ++j)
        {
            const Real sign = (j & 1) ? -1.0L : 1.0L;
            numerator += sign * std::pow (q, (Real) (j * (j + 1))) * std::sin ((Real) (2 * j + 1) * c * piL / order);
            if (j > 0)
                denominator += sign * std::pow (q, (Real) (j * j)) * std::cos ((Real) (2 * j) * c * piL / order);
        }
        numerator *= std::sqrt (std::sqrt (q));

        const Real w = (numerator / denominator) * (numerator / denominator);
        const Real x = std::sqrt ((1.0L - w * k) * (1.0L - w / k)) / (1.0L + w);
        result.push_back ((double) ((1.0L - x) / (1.0L + x)));
    }
    return result;
}

std::vector<double> designed (const SPKit::HalfBandStageDesign& stage)
{
    std::vector<double> a ((size_t) stage.numCoefficients);
    SPKit::designHalfBand (a.data(), stage.numCoefficients, stage.transitionBandwidth);
    return a;
}

/** amplitude · sin(2π · cyclesPerSample · n), n counted across blocks. */
class SineSource : public SPKit::Base
{
public:
    SineSource (double cycles, double amp) : cyclesPerSample (cycles), amplitude (amp) {}

    void process (float* buffer, int numSamples) override
    {
        for (int i = 0; i < numSamples; ++i)
            buffer[i] = (float) (amplitude * std::sin (2.0 * pi * cyclesPerSample * (double) position++));
    }

    double cyclesPerSample, amplitude;
    std::int64_t position = 0;
};

/** Amplitude of the component at cyclesPerSample in signal[start, start +
    length): exact when the window holds whole cycles of it. */
double amplitudeAt (const std::vector<float>& signal, size_t start, size_t length, double cyclesPerSample)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < length; ++n)
        sum += (double) signal[start + n] * std::polar (1.0, -2.0 * pi * cyclesPerSample * (double) n);
    return 2.0 * std::abs (sum) / (double) length;
}

double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

/** Frequencies fall on bins of this many base-rate samples; the measurement
    window starts after as many samples of settling. */
constexpr int window = 4096;

double binFrequency (int bin) { return bin * baseRate / window; }

/** Upsampler → downsampler at the base rate. */
struct RoundTrip
{
    explicit RoundTrip (SPKit::Processor& source)
    {
        up.setInput (&source);
        down.setInput (&up);
        down.setSampleRate ((float) baseRate);
    }

    SPKit::HiirUpsampler up;
    SPKit::HiirDownsampler down;
};

} // namespace

//==============================================================================
TEST (HalfBandDesign, MatchesAnIndependentEvaluationOfTheFormula)
{
    for (const auto& stage : SPKit::hiirStages)
    {
        const auto a = designed (stage);
        const auto reference = referenceDesign (stage.numCoefficients, stage.transitionBandwidth);
        for (size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_NEAR (a[i], reference[i], 1.0e-12) << stage.numCoefficients << " coefficients, a_" << i;
            EXPECT_GT (a[i], i == 0 ? 0.0 : a[i - 1]) << "the coefficients rise from 0 towards 1";
            EXPECT_LT (a[i], 1.0);
        }
    }
}

TEST (HalfBandDesign, TwoCoefficientStageGivesThePublishedValues)
{
    const auto a = designed ({ 2, 0.43865 });
    EXPECT_NEAR (a[0], 0.10718, 1.0e-5);
    EXPECT_NEAR (a[1], 0.53091, 1.0e-5);
}

//==============================================================================
#if SPKIT_DYNAMICS_SIMD

template <class Size>
class HalfBandStageSimd : public ::testing::Test
{
protected:
    static constexpr int n = Size::value;
    static constexpr double transition = 0.1;
};

using StageSizes = ::testing::Types<std::integral_constant<int, 16>, std::integral_constant<int, 8>,
                                    std::integral_constant<int, 4>, std::integral_constant<int, 2>>;
TYPED_TEST_SUITE (HalfBandStageSimd, StageSizes);

/** Block lengths that cover the scalar fallback (shorter than the
    wavefront), the exact wavefront length, and long blocks. */
std::vector<int> blockLengths (int numPairs)
{
    return { 0, 1, numPairs - 2, numPairs - 1, numPairs, numPairs + 1, 3, 256, 17, 255, 64, 1, 200 };
}

TYPED_TEST (HalfBandStageSimd, BothDirectionsGiveTheScalarBits)
{
    using Stage = SPKit::HalfBandStage<TestFixture::n>;
    using Run = void (Stage::*) (const float*, float*, int) noexcept;
    struct Direction { const char* name; Run simd, scalar; int outputPerStep; };
    const Direction directions[] = {
        { "up", &Stage::upsampleSimd, &Stage::upsampleScalar, 2 },
        { "down", &Stage::downsampleSimd, &Stage::downsampleScalar, 1 },
    };

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> in (512), outSimd (512), outScalar (512);

    for (const auto& d : directions)
    {
        Stage simd (TestFixture::transition), scalar (TestFixture::transition);
        for (int round = 0; round < 2; ++round)
        {
            for (int steps : blockLengths (Stage::numPairs))
            {
                if (steps < 0)
                    continue;
                for (auto& v : in)
                    v = noise (random);
                (simd.*d.simd) (in.data(), outSimd.data(), steps);
                (scalar.*d.scalar) (in.data(), outScalar.data(), steps);
                for (int i = 0; i < steps * d.outputPerStep; ++i)
                    ASSERT_EQ (outSimd[(size_t) i], outScalar[(size_t) i]) << d.name << ", block of " << steps << ", sample " << i;
            }
            simd.reset();
            scalar.reset();
        }
    }
}

/** A Tube of another class: the downsampler then pulls the three units one
    after another instead of computing them together. */
class SeparateTube : public SPKit::Tube {};

/** Upsampler → tube → downsampler as the voice wires them. */
template <class TubeClass>
struct DriveChain
{
    explicit DriveChain (SPKit::Processor& source)
    {
        up.setInput (&source);
        tube.setInput (&up);
        down.setInput (&tube);
        down.setSampleRate ((float) baseRate);
    }

    SPKit::HiirUpsampler up;
    TubeClass tube;
    SPKit::HiirDownsampler down;
};

/** Allows or forbids the drive kernel's fused multiply-adds for its scope. */
struct FusedMultiplyAdd
{
    explicit FusedMultiplyAdd (bool allowed) { SPKit::OversampledTube::allowFusedMultiplyAdd (allowed); }
    ~FusedMultiplyAdd() { SPKit::OversampledTube::allowFusedMultiplyAdd (true); }
};

/** The largest difference between the chain computed together and the
    units pulled one by one, over blocks of lengths below, at and above the
    pipeline depth, twice with a reset between; loud enough to drive the
    tube into its curve. Fails at the first sample further apart than
    tolerance. */
void compareChainWithUnits (float tolerance)
{
    NoiseSource noiseA (2.0f, 11), noiseB (2.0f, 11);
    DriveChain<SPKit::Tube> together (noiseA);
    DriveChain<SeparateTube> separately (noiseB);

    std::vector<float> a (256), b (256);
    for (int round = 0; round < 2; ++round)
    {
        for (int n : { 1, 2, 5, 6, 7, 256, 3, 17, 255, 4, 64 })
        {
            together.down.process (a.data(), n);
            separately.down.process (b.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (a[(size_t) i], b[(size_t) i], tolerance) << "block of " << n << ", sample " << i;
        }
        together.down.reset();
        together.up.reset();
        separately.down.reset();
        separately.up.reset();
    }
}

TEST (HiirResampling, ChainComputedTogetherGivesTheBitsOfTheUnitsOneByOne)
{
    FusedMultiplyAdd fused (false);
    ASSERT_FALSE (SPKit::OversampledTube::usesFusedMultiplyAdd());
    compareChainWithUnits (0.0f);
}

/** Noise, or silence while `on` is false. */
struct GatedNoise : SPKit::Base
{
    explicit GatedNoise (unsigned seed) : noise (2.0f, seed) {}

    void process (float* buffer, int numSamples) override
    {
        noise.process (buffer, numSamples);
        if (! on)
            std::fill (buffer, buffer + numSamples, 0.0f);
    }

    NoiseSource noise;
    bool on = true;
};

// After a note the drive's input is the anti-denormal offset alone; the
// chain falls into a cycle of at most two states and then takes its blocks
// from the cycle. Blocks of odd and even lengths (the cycle's phase), and
// the burst after the silence, give the bits of the units one by one.
TEST (HiirResampling, SilentChainSettlesWithTheBitsOfTheUnitsOneByOne)
{
    FusedMultiplyAdd fused (false);
    GatedNoise sourceA (5), sourceB (5);
    DriveChain<SPKit::Tube> together (sourceA);
    DriveChain<SeparateTube> separately (sourceB);

    std::vector<float> a (256), b (256);
    const auto compare = [&] (int n, const char* phase)
    {
        together.down.process (a.data(), n);
        separately.down.process (b.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (a[(size_t) i], b[(size_t) i]) << phase << ", block of " << n << ", sample " << i;
    };

    for (int n : { 256, 17, 256 })
        compare (n, "noise");
    ASSERT_FALSE (together.down.isSettled());

    sourceA.on = sourceB.on = false;
    bool settled = false;
    for (int block = 0; block < 40; ++block)
    {
        for (int n : { 256, 7, 1, 256, 3, 64, 2 })
            compare (n, "silence");
        settled = settled || together.down.isSettled();
    }
    EXPECT_TRUE (settled) << "the silent chain never settled";

    sourceA.on = sourceB.on = true;
    for (int n : { 5, 256, 64 })
        compare (n, "noise again");
    EXPECT_FALSE (together.down.isSettled());
}

// The fused kernel rounds differently (fused multiply-adds, each section
// regrouped around its previous output); it stays within a few units in the
// last place of the output (about 1.0) of the units one by one.
TEST (HiirResampling, ChainWithFusedMultiplyAddsStaysWithinRoundingOfTheUnits)
{
    FusedMultiplyAdd fused (true);
    if (! SPKit::OversampledTube::usesFusedMultiplyAdd())
        GTEST_SKIP() << "no fused multiply-add on this processor";
    compareChainWithUnits (4.0e-6f);
}

#endif

//==============================================================================
TEST (HiirResampling, ConstantComesBackUnchanged)
{
    for (float level : { 1.0f, -0.3f })
    {
        ConstantSource source (level);
        RoundTrip chain (source);
        const auto out = render (chain.down, 4096);
        for (size_t i = 2048; i < out.size(); ++i)
            ASSERT_NEAR (out[i], level, 1.0e-6f * std::abs (level)) << "sample " << i;
    }
}

TEST (HiirResampling, RoundTripPassBandIsFlat)
{
    // Up to 20 kHz of 22.05; the transition band starts at 0.49 · 44.1 kHz.
    for (int bin : { 9, 93, 464, 1393, 1765, 1857 })
    {
        const double hz = binFrequency (bin);
        SineSource source (hz / baseRate, 0.5);
        RoundTrip chain (source);
        const auto out = render (chain.down, 2 * window);
        const double gain = amplitudeAt (out, window, window, hz / baseRate) / 0.5;
        EXPECT_NEAR (decibels (gain), 0.0, 0.001) << hz << " Hz";
    }
}

TEST (HiirResampling, UpsamplerRejectsEveryImage)
{
    // Images of f lie at m·fs ± f below the 8·fs Nyquist limit of the output.
    for (int bin : { 93, 929, 1393, 1765, 1857 })
    {
        const double hz = binFrequency (bin);
        SineSource source (hz / baseRate, 0.5);
        SPKit::HiirUpsampler up;
        up.setInput (&source);
        up.setSampleRate ((float) (baseRate * factor));

        const auto out = render (up, 2 * window * factor);
        const size_t start = (size_t) window * factor, length = (size_t) window * factor;
        const double highRate = baseRate * factor;
        EXPECT_NEAR (amplitudeAt (out, start, length, hz / highRate), 0.5, 1.0e-5) << hz << " Hz";

        double worst = 0.0;
        for (int m = 1; m <= factor / 2; ++m)
            for (double image : { m * baseRate - hz, m * baseRate + hz })
                if (image < highRate / 2)
                    worst = std::max (worst, amplitudeAt (out, start, length, image / highRate) / 0.5);
        EXPECT_LT (decibels (worst), -115.0) << "images of " << hz << " Hz";
    }
}

TEST (HiirResampling, DownsamplerRejectsEverythingAboveTheBaseBand)
{
    // From the first stage's stop-band edge (0.51·fs) to near 8·fs; around
    // 7.5·fs the last stage's rejection is lowest. Each input lies on a bin
    // of the window, and so does its alias in the output.
    for (double multiple : { 0.515, 0.6, 0.98, 1.3, 3.1, 5.7, 7.5, 7.9 })
    {
        const int bin = (int) std::lround (multiple * window);
        const int aliasBin = std::min (bin % window, window - bin % window);
        SineSource source (binFrequency (bin) / (baseRate * factor), 0.5);
        SPKit::HiirDownsampler down;
        down.setInput (&source);
        down.setSampleRate ((float) baseRate);

        const auto out = render (down, 2 * window);
        const double alias = amplitudeAt (out, window, window, (double) aliasBin / window) / 0.5;
        EXPECT_LT (decibels (alias), -115.0) << multiple << " · fs";
    }
}

TEST (HiirResampling, RoundTripDelaysALowSineByTheDesignedGroupDelay)
{
    // A first-order all-pass (a + z⁻¹)/(1 + a·z⁻¹) delays DC by (1 − a)/(1 + a)
    // samples. A stage's filter 0.5·(A0(z²) + z⁻¹·A1(z²)) therefore delays
    // DC by half the sum of both paths' delays at its high rate; the
    // upsampler adds that delay, the downsampler (which keeps the odd
    // phase) that delay less one high-rate sample. Stage j's high rate is
    // 2^j times the base rate.
    double delay = 0.0;
    for (int j = 0; j < 4; ++j)
    {
        double sum = 0.0;
        for (double a : designed (SPKit::hiirStages[j]))
            sum += 2.0 * (1.0 - a) / (1.0 + a);
        delay += sum / std::pow (2.0, j + 1);
    }
    EXPECT_GT (delay, 1.0);

    const double cycles = binFrequency (9) / baseRate;   // about 97 Hz
    SineSource source (cycles, 1.0);
    RoundTrip chain (source);
    const auto out = render (chain.down, 2 * window);

    double worst = 0.0;
    for (size_t n = window; n < out.size(); ++n)
        worst = std::max (worst, std::abs (out[n] - std::sin (2.0 * pi * cycles * ((double) n - delay))));
    // One sample of delay error would show as 0.014.
    EXPECT_LT (worst, 1.0e-3) << "delay " << delay << " samples";
}

//==============================================================================
TEST (HiirResampling, RatesAndBlockLengthsFollowTheFactor)
{
    struct Case
    {
        std::function<std::unique_ptr<SPKit::Processor>()> make;
        float outputRate, inputRate;
        int block, pulled;
    };
    const Case cases[] = {
        { [] { return std::make_unique<SPKit::HiirUpsampler>(); }, 705600.0f, 44100.0f, 256, 16 },
        { [] { return std::make_unique<SPKit::HiirUpsampler>(); }, 768000.0f, 48000.0f, 32, 2 },
        { [] { return std::make_unique<SPKit::HiirDownsampler>(); }, 44100.0f, 705600.0f, 256, 4096 },
        { [] { return std::make_unique<SPKit::HiirDownsampler>(); }, 48000.0f, 768000.0f, 3, 48 },
    };

    for (const auto& c : cases)
    {
        auto unit = c.make();
        CountingSource source;
        unit->setSampleRate (c.outputRate);
        unit->setInput (&source);
        ASSERT_EQ (source.rates.size(), 1u);
        EXPECT_EQ (source.rates.back(), c.inputRate);
        ASSERT_EQ (source.consumers.size(), 1u);
        EXPECT_EQ (source.consumers.back(), unit.get());

        unit->setSampleRate (c.outputRate);
        EXPECT_EQ (source.rates.back(), c.inputRate) << "forwarded on a rate change";
        EXPECT_EQ (unit->getSampleRate(), c.inputRate);

        render (*unit, c.block, c.block);
        EXPECT_EQ (source.requests, std::vector<int> { c.pulled });
    }
}

TEST (HiirResampling, ResetClearsEveryStage)
{
    struct Case
    {
        std::function<std::unique_ptr<SPKit::Processor>()> make;
        int block;
    };
    const Case cases[] = {
        { [] { return std::make_unique<SPKit::HiirUpsampler>(); }, 256 },
        { [] { return std::make_unique<SPKit::HiirDownsampler>(); }, 64 },
    };

    for (const auto& c : cases)
    {
        NoiseSource noise (1.0f, 3);
        auto used = c.make();
        used->setInput (&noise);
        render (*used, 4 * c.block, c.block);
        used->reset();

        ConstantSource one (1.0f);
        auto fresh = c.make();
        used->setInput (&one);
        fresh->setInput (&one);
        EXPECT_EQ (render (*used, 4 * c.block, c.block), render (*fresh, 4 * c.block, c.block));
    }
}
