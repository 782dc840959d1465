// The limiter (gain reduction and follower timing), the tube shaper (transfer
// curve, symmetry, SIMD against scalar) and finite output of every unit of
// the dynamics family.

#include "spkit/Dynamics.h"
#include "tests/spkit/SignalChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace SPKitTest;

namespace
{

constexpr double pi = 3.14159265358979323846;

/** Runs a unit over the given samples (one block per 256) and returns its
    output. */
std::vector<float> processSignal (SPKit::Processor& unit, const std::vector<float>& in)
{
    SPKit::InputAdapter source;
    source.setData (in.data(), (int) in.size());
    unit.setInput (&source);
    auto out = render (unit, (int) in.size());
    // The adapter is local to this call and the unit outlives it, so the unit has to let go of the
    // pointer before the adapter is destroyed.
    unit.setInput (nullptr);
    return out;
}

// Shapes one sample with a new unit on each call, so the result depends on x alone and not on an
// earlier sample.
float tube (float x)
{
    SPKit::Tube unit;
    return processSignal (unit, { x }).front();
}

/** The limiter as the band-pass delay uses it. */
struct DelayLimiter : SPKit::Limiter
{
    // Setting the times here matters as much as their values: a limiter given neither a time nor a
    // rate keeps its level at 0 and reduces nothing.
    DelayLimiter()
    {
        setThreshold (0.5f);
        setAttack (10.0f);
        setRelease (50.0f);
    }
};

} // namespace

//==============================================================================
TEST (Limiter, FollowerStaysFrozenUntilATimeOrTheRateIsSet)
{
    SPKit::Limiter unit;
    unit.setThreshold (0.5f);
    ConstantSource one (1.0f);
    unit.setInput (&one);

    const auto out = render (unit, 512);
    // The input is twice the threshold, yet a level of 0 lies below it, so the gain stays at
    // exactly 1 and the comparisons can be exact.
    EXPECT_EQ (unit.getLevel(), 0.0f);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 1.0f; }));
    EXPECT_EQ (unit.getAttack(), 100.0f);
    EXPECT_EQ (unit.getRelease(), 100.0f);
}

TEST (Limiter, SettlesAtTheThresholdAndLetsQuieterInputPass)
{
    // The follower tracks the magnitude, so its level must approach +1 for either sign while the
    // output keeps the sign of the input.
    for (float sign : { 1.0f, -1.0f })
    {
        DelayLimiter unit;
        ConstantSource source (sign);
        unit.setInput (&source);

        // In single precision the follower stops a few ulp(1)/(1 − c) short
        // of its target.
        const auto loud = render (unit, 44100);
        EXPECT_NEAR (unit.getLevel(), 1.0f, 1.0e-5f);
        EXPECT_NEAR (loud.back(), 0.5f * sign, 1.0e-5f);
        EXPECT_LT (std::abs (loud[100]), 1.0f) << "reduction starts while the level rises";
        EXPECT_GT (std::abs (loud[100]), 0.5f);

        source.value = 0.25f * sign;
        // The level now falls from about 1 towards 0.25, and the gain is threshold / level until
        // the level drops to 0.5. The first output is therefore near 0.25 · 0.5 = 0.125, and later
        // ones climb to 0.25.
        const auto quiet = render (unit, 44100);
        for (size_t i = 0; i < quiet.size(); ++i)
        {
            // Once the follower is under the threshold the gain is exactly 1.
            if (i > 0 && std::abs (quiet[i - 1]) == 0.25f)
            {
                // One sample at full size means the release has passed the threshold, so the next
                // must be at full size too: the gain may not dip again.
                ASSERT_EQ (quiet[i], 0.25f * sign) << "sample " << i;
            }
            ASSERT_LE (std::abs (quiet[i]), 0.25f);
        }
        EXPECT_EQ (quiet.back(), 0.25f * sign);
        EXPECT_LT (std::abs (quiet.front()), 0.25f) << "released gradually";
    }
}

TEST (Limiter, FollowerCoversNinetyNinePercentOfAStepInTheSetTime)
{
    struct Case { float sampleRate, attackMs, releaseMs; };
    const Case cases[] = { { 44100.0f, 10.0f, 50.0f }, { 48000.0f, 1.0f, 200.0f }, { 96000.0f, 100.0f, 100.0f } };

    for (const auto& c : cases)
    {
        SPKit::Limiter unit;
        // The times are set before the rate: setSampleRate recomputes both.
        unit.setAttack (c.attackMs);
        unit.setRelease (c.releaseMs);
        // The threshold is far above the input, so no gain reduction occurs. The follower runs
        // regardless, and this test reads only its level.
        unit.setThreshold (10.0f);
        ConstantSource source (1.0f);
        unit.setInput (&source);
        unit.setSampleRate (c.sampleRate);

        // level(n) = 1 − c^n: 0.9 at half the time, 0.99 at the full time.
        const int attack = (int) std::lround (c.sampleRate * c.attackMs * 0.001f);
        render (unit, attack / 2, 64);
        EXPECT_NEAR (unit.getLevel(), 1.0 - std::pow (0.01, (attack / 2) / (double) attack), 2.0e-5) << c.sampleRate;
        render (unit, attack - attack / 2, 64);
        EXPECT_NEAR (unit.getLevel(), 0.99, 2.0e-5) << c.sampleRate;

        // Twenty attack times bring the level as near to 1 as single precision allows. The release
        // is then measured against the level actually reached, not against an assumed 1.
        render (unit, 20 * attack, 256);
        source.value = 0.0f;
        const int release = (int) std::lround (c.sampleRate * c.releaseMs * 0.001f);
        const float start = unit.getLevel();
        render (unit, release, 256);
        EXPECT_NEAR (unit.getLevel(), 0.01 * start, 2.0e-5) << c.sampleRate;
    }
}

TEST (Limiter, PeakHeldLevelScalesASineWithoutDistortingIt)
{
    // Fast attack, slow release: the follower holds the peak, so the gain
    // settles at threshold / peak and barely moves within a cycle.
    SPKit::Limiter unit;
    unit.setThreshold (0.5f);
    unit.setAttack (0.1f);
    // One cycle of the sine is 100 samples and this release lasts 882000, so the level loses about
    // 1 − 0.01^(100 / 882000) ≈ 0.05 % per cycle, which fits the 0.1 % tolerance below.
    unit.setRelease (20000.0f);

    std::vector<float> in (44100);
    for (size_t n = 0; n < in.size(); ++n)
        in[n] = (float) (2.0 * std::sin (2.0 * pi * 441.0 * (double) n / 44100.0));
    const auto out = processSignal (unit, in);

    float peak = 0.0f;
    // The first half second is left out, so that the attack has settled before the gain is
    // measured.
    for (size_t n = 22050; n < out.size(); ++n)
    {
        peak = std::max (peak, std::abs (out[n]));
        // Keeps the division away from the zero crossings of the sine. With a peak of 2 the
        // expected gain is 0.5 / 2 = 0.25.
        if (std::abs (in[n]) > 0.5f)
        {
            ASSERT_NEAR (out[n] / in[n], 0.25f, 0.25f * 0.001f) << "sample " << n;
        }
    }
    EXPECT_NEAR (peak, 0.5f, 0.001f);
}

//==============================================================================
TEST (Tube, TransferCurvePassesItsLandmarks)
{
    // The landmarks follow from b = √2·x + x²/2 = (x + √2)²/2 − 1, a parabola with its minimum of
    // −1 at x = −√2. At x = 0.1 it gives 0.141421 + 0.005 = 0.146421; at x = 1 it would give
    // 1.914, so there the knee holds the output below 1.
    struct Case { float x, y, tolerance; const char* what; };
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0e-6f, "silence stays (nearly) silent" },
        { 0.1f, 0.146421f, 1.0e-5f, "gain √2 plus x²/2" },
        { 0.483153f, 0.8f, 1.0e-4f, "b = 0.8 is the middle of the knee" },
        { -1.4142135f, -1.0f, 1.0e-6f, "the lowest output, at x = −√2" },
        { -2.8284271f, 0.0f, 1.0e-5f, "below −√2 the output rises again" },
        { 1.0f, 0.99957f, 1.0e-5f, "large input: just below 1" },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (tube (c.x), c.y, c.tolerance) << c.what << " (x = " << c.x << ")";
}

TEST (Tube, OutputIsBoundedAndRisesFromMinusRootTwo)
{
    std::vector<float> x;
    for (int i = 0; i <= 200000; ++i)
        x.push_back (-20.0f + 40.0f * (float) i / 200000.0f);
    // These values check the bounds far outside the sweep; the square of the largest float is
    // itself beyond the float range.
    for (float big : { 100.0f, 1.0e3f, 1.0e6f, 1.0e9f, -1.0e9f, std::numeric_limits<float>::max() })
        x.push_back (big);

    SPKit::Tube unit;
    const auto y = processSignal (unit, x);

    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_GE (y[i], -1.0f) << "x = " << x[i];
        ASSERT_LE (y[i], 1.0f) << "x = " << x[i];
        if (x[i] >= 2.0f)
        {
            ASSERT_GT (y[i], 0.9999f) << "x = " << x[i];
        }
        // Monotonic up to rounding where the knee flattens out near 1.
        if (i > 0 && x[i] > x[i - 1])
        {
            if (x[i - 1] >= -1.4142135f)
            {
                ASSERT_GE (y[i], y[i - 1] - 1.0e-7f) << "rising for x = " << x[i];
            }
            else if (x[i] <= -1.4142136f)
            {
                ASSERT_LE (y[i], y[i - 1] + 1.0e-7f) << "falling for x = " << x[i];
            }
        }
    }
}

TEST (Tube, SmallSignalsGetGainRootTwoAndAnEvenSquareTerm)
{
    // Below the knee y = √2·x + x²/2: the odd part is linear, the even part
    // the square, so a sine gains a second harmonic and a DC offset.
    for (float x = 0.0f; x <= 0.3f; x += 0.01f)
    {
        // Half the difference of f(x) and f(−x) isolates the odd part, half the sum the even part.
        // At x = 0.3 the values are about 0.469264 and −0.379264, giving 0.424264 = √2·0.3 and
        // 0.045 = 0.3²/2.
        const float up = tube (x), down = tube (-x);
        EXPECT_NEAR ((up - down) * 0.5f, 1.4142135f * x, 1.0e-6f) << "odd part at " << x;
        EXPECT_NEAR ((up + down) * 0.5f, x * x * 0.5f, 1.0e-6f) << "even part at " << x;
    }
}

#if SPKIT_DYNAMICS_SIMD
TEST (Tube, SimdGivesTheScalarBits)
{
    // The fixed seed repeats the same input on every run, so a mismatch can be reproduced.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> wide (-4.0f, 4.0f);
    std::vector<float> x (4099);
    for (auto& v : x)
        v = wide (random);
    x[0] = 1.0e6f;
    x[1] = -1.0e7f;
    x[2] = 1.0e30f;
    x[3] = -0.0f;
    x[4] = std::numeric_limits<float>::quiet_NaN();

    // The lengths cover a multiple of four, remainders of three, a block shorter than four samples
    // and an empty one.
    for (int length : { 4099, 4096, 7, 3, 0 })
    {
        auto simd = x, scalar = x;
        SPKit::Tube::shapeSimd (simd.data(), length);
        SPKit::Tube::shapeScalar (scalar.data(), length);
        // The comparison covers the whole buffer, not just `length` samples, so a write past the
        // requested end by one version alone shows up as a difference.
        for (size_t i = 0; i < x.size(); ++i)
        {
            // NaN compares unequal even to itself, so it needs a check of its own.
            if (std::isnan (scalar[i]))
            {
                ASSERT_TRUE (std::isnan (simd[i])) << "sample " << i;
            }
            else
            {
                ASSERT_EQ (simd[i], scalar[i]) << "sample " << i << ", x = " << x[i];
            }
        }
    }
}
#endif

//==============================================================================
/** Every unit of the family (and the drive chain they form) stays finite for
    silence, ±1e6 and noise. */
TEST (DynamicsUnits, StayFinite)
{
    struct Chain : SPKit::Processor
    {
        // upsampler → tube → downsampler, the voice's drive stage
        Chain()
        {
            // The links point at members of this same object, so a copied Chain would still refer
            // to the units of the original. Each one is built in place and handled through a
            // pointer.
            tubeUnit.setInput (&up);
            down.setInput (&tubeUnit);
            down.setSampleRate (44100.0f);
        }
        // Only the last unit is called; it pulls its input through the links made in the
        // constructor.
        void process (float* b, int n) override { down.process (b, n); }
        void setInput (SPKit::Processor* s) override { up.setInput (s); }
        void setOutput (SPKit::Processor*) override {}
        SPKit::Processor* getInput() const override { return up.getInput(); }
        void setSampleRate (float hz) override { down.setSampleRate (hz); }
        float getSampleRate() const override { return down.getSampleRate(); }
        void reset() override { up.reset(); down.reset(); }
        bool isValid() const override { return true; }

        SPKit::HiirUpsampler up;
        SPKit::Tube tubeUnit;
        SPKit::HiirDownsampler down;
    };

    // Holds a factory rather than a unit, so each stress signal meets a new instance and no state
    // carries over from the previous one.
    struct Case { const char* name; std::function<std::unique_ptr<SPKit::Processor>()> make; };
    const Case cases[] = {
        { "Limiter", [] { return std::make_unique<DelayLimiter>(); } },
        { "Tube", [] { return std::make_unique<SPKit::Tube>(); } },
        { "HiirUpsampler", [] { return std::make_unique<SPKit::HiirUpsampler>(); } },
        { "HiirDownsampler", [] { return std::make_unique<SPKit::HiirDownsampler>(); } },
        { "up → tube → down", [] { return std::make_unique<Chain>(); } },
    };

    for (const auto& c : cases)
        for (auto stress : allStresses)
        {
            // Declared before the unit, so it is destroyed after it and the input pointer stays
            // valid for the unit's whole life.
            auto source = makeStressSource (stress);
            auto unit = c.make();
            unit->setInput (source.get());
            EXPECT_TRUE (isFinite (render (*unit, 8192))) << c.name << " with " << stressName (stress);
        }
}
