// The small arithmetic, smoothing and routing units of SPKit.

#include "spkit/Framework.h"
#include "tests/spkit/SignalChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace SPKitTest;

namespace
{

/** One output sample of unit fed with the constant x. */
float outputFor (SPKit::Processor& unit, float x)
{
    // The unit keeps a plain pointer to this local source, so the two may stay connected only
    // until the function returns.
    ConstantSource source (x);
    unit.setInput (&source);
    // A single sample is rendered, so a unit with memory shows its first step here and carries its
    // state into the next call.
    const float y = render (unit, 1)[0];
    // Disconnect before source is destroyed; the caller's unit outlives it and would otherwise
    // hold a dangling pointer.
    unit.setInput (nullptr);
    return y;
}

// Comparing bit patterns is stricter than ==: it tells −0 from +0 and lets a NaN match an
// identical NaN. memcpy is the well-defined way to read a float's bytes as an integer.
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

/** A gain stage that counts how often it is run. */
struct CountingGain : SPKit::Gain
{
    void process (float* buffer, int numSamples) override
    {
        // Counts blocks, not samples: a 256-sample block adds one.
        ++calls;
        Gain::process (buffer, numSamples);
    }

    int calls = 0;
};

/** A ramp source that notes after how many of its blocks it was reset. */
struct ResetRecorder : CountingSource
{
    using CountingSource::CountingSource;

    // CountingSource::process stores its request before it computes the ramp, so a reset that
    // arrives while a block is being handled already counts that block.
    void reset() override
    {
        CountingSource::reset();
        resetAfterBlocks.push_back (requests.size());
    }

    // One entry per reset, so its size equals resets; each entry is the number of blocks requested
    // up to then.
    std::vector<size_t> resetAfterBlocks;
};

} // namespace

//==============================================================================
TEST (SmallUnits, PerSampleRules)
{
    struct Case
    {
        const char* name;
        // A factory rather than a finished unit: each row builds its own, so no state leaks from
        // one row into the next.
        std::function<std::unique_ptr<SPKit::Processor>()> make;
        float x, expected;
    };

    const auto linear = [] { return std::make_unique<SPKit::Linear> (2.0f, 1.0f); };
    // Two steps: the outer call fixes the range, the inner lambda is the factory stored in the
    // table. The range is captured by value because the outer parameter is gone when the factory
    // runs.
    const auto octave = [] (float range) { return [range] { return std::make_unique<SPKit::Octave> (range); }; };
    const auto clip = [] { return std::make_unique<SPKit::Clip> (0.0f, 1.0f); };
    const auto decibel = [] { return std::make_unique<SPKit::Decibel>(); };
    const auto halfGain = []
    {
        auto unit = std::make_unique<SPKit::Gain>();
        unit->setGain (0.5f);
        return unit;
    };
    const auto settledSmoothGain = []
    {
        auto unit = std::make_unique<SPKit::SmoothGain>();
        unit->setGain (4.0f);
        // Reset makes the smoothed gain jump to its target of 4. Without it the first sample would
        // still be near the start of the glide, far from 4·0.5 = 2.
        unit->reset();
        return unit;
    };
    const auto settledSmoothLinear = []
    {
        auto unit = std::make_unique<SPKit::SmoothLinear> (2.0f, 1.0f);
        // Settles both slope and offset, so that the first sample already follows 2x+1.
        unit->reset();
        return unit;
    };
    const auto modGain = []
    {
        auto unit = std::make_unique<SPKit::ModGain>();
        // With no control connected the set gain applies directly: 3·(−2) = −6.
        unit->setGain (-2.0f);
        return unit;
    };
    const auto unit = []
    {
        auto u = std::make_unique<SPKit::Unit>();
        u->setValue (0.75f);
        return u;
    };
    const auto smooth = []
    {
        auto u = std::make_unique<SPKit::Smooth>();
        // The first coefficient weights the previous output, the second the input. From a zero
        // state, 0.25·4 + 0.5·0 = 1.
        u->setCoefficients (0.5f, 0.25f);
        return u;
    };

    // Octave rows follow 2^(x·range/2): range 4 at 0.5 gives 2^1 = 2. The Decibel rows fit a
    // fourth power, 2⁴ = 16 and (−0.5)⁴ = 0.0625, so a negative input gives a positive output.
    const std::vector<Case> cases {
        { "Linear 2x+1 at 3", linear, 3.0f, 7.0f },
        { "Linear 2x+1 at -1", linear, -1.0f, -1.0f },
        { "Octave(2) at 0.5", octave (2.0f), 0.5f, std::sqrt (2.0f) },
        { "Octave(2) at 1", octave (2.0f), 1.0f, 2.0f },
        { "Octave(2) at -1", octave (2.0f), -1.0f, 0.5f },
        { "Octave(2) at 0", octave (2.0f), 0.0f, 1.0f },
        { "Octave(4) at 0.5", octave (4.0f), 0.5f, 2.0f },
        { "Clip(0,1) at -0.5", clip, -0.5f, 0.0f },
        { "Clip(0,1) at 1.5", clip, 1.5f, 1.0f },
        { "Clip(0,1) at 0.25", clip, 0.25f, 0.25f },
        { "Decibel at 2", decibel, 2.0f, 16.0f },
        { "Decibel at -0.5", decibel, -0.5f, 0.0625f },
        { "Gain 0.5 at 3", halfGain, 3.0f, 1.5f },
        { "settled SmoothGain 4 at 0.5", settledSmoothGain, 0.5f, 2.0f },
        { "settled SmoothLinear 2x+1 at 3", settledSmoothLinear, 3.0f, 7.0f },
        { "ModGain -2 without control at 3", modGain, 3.0f, -6.0f },
        { "Unit 0.75 ignores its input", unit, 3.0f, 0.75f },
        { "Smooth 0.25x + 0.5 state, first sample", smooth, 4.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto u = c.make();
        // The tolerance of a few units in the last place covers rows such as √2, which have no
        // exact float value. EXPECT rather than ASSERT lets the remaining rows run after a
        // failure.
        EXPECT_FLOAT_EQ (outputFor (*u, c.x), c.expected) << c.name;
    }
}

TEST (SmallUnits, SettersChangeTheRule)
{
    SPKit::Linear linear (1.0f, 0.0f);
    // Both constructor values are replaced: −3·2 + 0.5 = −5.5, which a float holds exactly, hence
    // the exact comparison.
    linear.set (-3.0f, 0.5f);
    EXPECT_EQ (outputFor (linear, 2.0f), -5.5f);

    SPKit::Octave octave (2.0f);
    // 2^(1·6/2) = 8; the range of 2 from the constructor would give 2.
    octave.setRange (6.0f);
    EXPECT_FLOAT_EQ (outputFor (octave, 1.0f), 8.0f);

    SPKit::Clip clip (0.0f, 1.0f);
    // The new range lies wholly below the old one, so both checks fail if either old limit
    // survives: [0, 1] would return 0 for both inputs.
    clip.setRange (-2.0f, -1.0f);
    EXPECT_EQ (outputFor (clip, 0.0f), -1.0f);
    EXPECT_EQ (outputFor (clip, -3.0f), -2.0f);
}

TEST (SmallUnits, OctaveGivesThePowerOfTwoBitForBit)
{
    // Pitch ratios of the whole modulation range, every one exactly
    // 2^(x·range/2) as pow computes it.
    for (const float range : { 2.0f, 4.0f, 40.0f })
    {
        SPKit::Octave octave (range);
        // The step is a power of two, so x runs from −2 to just below 2 with no rounding in any
        // value, and the loop below can recompute it exactly.
        RampSource ramp (-2.0f, 1.0f / 65536.0f);
        octave.setInput (&ramp);
        const auto ratios = render (octave, 4 * 65536);

        for (size_t i = 0; i < ratios.size(); ++i)
        {
            const float x = ramp.start + ramp.slope * (float) i;
            // ASSERT stops at the first mismatch; a wrong formula would otherwise report up to
            // 262144 failures per range.
            ASSERT_EQ (bitsOf (ratios[i]), bitsOf (std::pow (2.0f, x * range * 0.5f))) << "range " << range << ", x " << x;
        }
    }
}

TEST (SmallUnits, SmoothIsAOnePoleRecursion)
{
    // Before any coefficients are set the unit passes its input through, which also leaves a state
    // of 1 for the next step.
    SPKit::Smooth smooth;
    ConstantSource one (1.0f);
    smooth.setInput (&one);
    EXPECT_EQ (render (smooth, 2), (std::vector<float> { 1.0f, 1.0f }));

    // Changing coefficients must keep the state. If it were cleared, the first of the next outputs
    // would be 0.5 instead of 1.
    smooth.setCoefficients (0.5f, 0.5f);
    // state continues from the last output (1): y = 0.5 + 0.5·state
    EXPECT_EQ (render (smooth, 3), (std::vector<float> { 1.0f, 1.0f, 1.0f }));
    // The source reads value on each block, so this takes effect at the next render. The output
    // then halves per sample, and halves are exact in binary.
    one.value = 0.0f;
    EXPECT_EQ (render (smooth, 3), (std::vector<float> { 0.5f, 0.25f, 0.125f }));
}

//==============================================================================
TEST (Log, BitExactOnHandComputedValues)
{
    // Each value worked through in single precision: bits → e and m, then
    // ((2 − m·(1/3))·m − 2/3)·ln2 + e·ln2 with every operation rounded.
    struct Case
    {
        float x;
        // The expected result as a bit pattern, so that a change in the order or rounding of the
        // operations shows up even when the value barely moves.
        std::uint32_t bits;
    };
    // For x = 2, m = 1 and e = 0, so the formula gives (2 − 1/3 − 2/3)·ln2 = ln2 apart from
    // rounding. For x = 1, e is one lower and the two ln2 terms cancel except for the rounding
    // residue.
    const Case cases[] {
        { 1.0f, 0xb3800000u },     // m = 1, e = −1: −2^−24 from the rounded 1/3
        { 2.0f, 0x3f317217u },
        { 0.5f, 0xbf317219u },
        { 1.5f, 0x3ecf051cu },
        { 3.0f, 0x3f8c7a53u },
        { 10.0f, 0x4012f27bu },
        { 0.1f, 0xc01347a8u },
        { 1000.0f, 0x40dd1903u },
    };

    for (const auto& c : cases)
        EXPECT_EQ (bitsOf (SPKit::Log::fastLog (c.x)), c.bits) << "x = " << c.x;
}

TEST (Log, WithinItsDocumentedAccuracyOfTheNaturalLogarithm)
{
    float worst = 0.0f;
    // Multiplying instead of adding spreads the points evenly over the exponents, roughly 530 per
    // octave, so the whole range of m is sampled at each scale.
    for (float x = 1.0e-30f; x < 1.0e30f; x *= 1.0013f)
    {
        const float error = std::abs (SPKit::Log::fastLog (x) - std::log (x));
        ASSERT_LT (error, 0.0068f) << "x = " << x;
        // Kept for the lower bound after the loop, which would fail if fastLog became much more
        // accurate than the approximation it is meant to be.
        worst = std::max (worst, error);
    }
    // The quadratic is a real approximation, not an exact logarithm.
    EXPECT_GT (worst, 0.006f);
}

TEST (Log, ProcessAppliesFastLogToEverySample)
{
    // The range includes negative values, so process must match fastLog there too, whatever it
    // returns.
    NoiseSource noise (100.0f);
    SPKit::Log log;
    log.setInput (&noise);
    const auto out = render (log, 300, 64);

    // Same amplitude and default seed, hence the same sequence. Noise is drawn per sample, so
    // blocks of 64 on one side and 256 on the other do not matter.
    NoiseSource sameNoise (100.0f);
    const auto in = render (sameNoise, 300);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (bitsOf (out[i]), bitsOf (SPKit::Log::fastLog (in[i]))) << "sample " << i;
}

//==============================================================================
TEST (ListUnits, SumAndProductOfTheirInputs)
{
    struct Case
    {
        const char* name;
        bool product;
        std::vector<float> inputs;
        float expected;
    };
    const std::vector<Case> cases {
        { "Add of nothing", false, {}, 0.0f },
        { "Add of one", false, { 2.5f }, 2.5f },
        { "Add of three", false, { 2.0f, 3.0f, -1.0f }, 4.0f },
        { "Mul of nothing", true, {}, 1.0f },
        { "Mul of one", true, { 2.5f }, 2.5f },
        { "Mul of three", true, { 2.0f, 3.0f, 0.5f }, 3.0f },
        // The sum starts from +0 and the product from 1: signs of zero as
        // 0 + x and 1·x give them.
        { "Add of one −0", false, { -0.0f }, 0.0f },
        { "Add of two −0", false, { -0.0f, -0.0f }, 0.0f },
        { "Mul of one −0", true, { -0.0f }, -0.0f },
    };

    for (const auto& c : cases)
    {
        // Owns the sources, since the unit is given plain pointers. Each source has its own
        // allocation, so its address stays valid while the vector grows; being declared before
        // unit, they are also destroyed after it.
        std::vector<std::unique_ptr<ConstantSource>> sources;
        // Mul converts to a pointer to Add, so one variable and one addInput call serve both
        // kinds.
        std::unique_ptr<SPKit::Add> unit;
        if (c.product)
            unit = std::make_unique<SPKit::Mul>();
        else
            unit = std::make_unique<SPKit::Add>();

        for (float v : c.inputs)
        {
            sources.push_back (std::make_unique<ConstantSource> (v));
            unit->addInput (sources.back().get());
        }

        // 300 samples in blocks of 128 end with a block of 44, so a short last block is checked as
        // well.
        const auto out = render (*unit, 300, 128);
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_EQ (out[i], c.expected) << c.name << ", sample " << i;
            // −0 == +0 is true, so the comparison above cannot see a wrong zero sign; signbit
            // does.
            ASSERT_EQ (std::signbit (out[i]), std::signbit (c.expected)) << c.name << ", sample " << i;
        }
    }
}

TEST (ListUnits, SwitchOutputsTheSelectedInputOrSilence)
{
    // With an increment of 0 the ramps are constants, and the request log shows which one was
    // pulled.
    CountingSource first (1.0f, 0.0f), second (2.0f, 0.0f);
    SPKit::Switch unit;
    unit.addInput (&first);
    unit.addInput (&second);

    struct Case
    {
        int selected;
        float expected;
        bool valid;
    };
    // With two inputs, index 2 is a valid choice that means silence; index 3 is also silent but
    // reported as invalid.
    const Case cases[] { { 0, 1.0f, true }, { 1, 2.0f, true }, { 2, 0.0f, true }, { 3, 0.0f, false } };

    for (const auto& c : cases)
    {
        unit.select (c.selected);
        EXPECT_EQ (render (unit, 4), std::vector<float> (4, c.expected)) << "selected " << c.selected;
        EXPECT_EQ (unit.isValid(), c.valid) << "selected " << c.selected;
    }
    // Only the selected input is pulled.
    EXPECT_EQ (first.requests.size(), 1u);
    // Each source was selected in one row, rendered as a single block; the two silent rows pull
    // neither.
    EXPECT_EQ (second.requests.size(), 1u);
}

//==============================================================================
TEST (Smoothing, ReachesOneMinusOneOverEAfterItsTime)
{
    // Every smoother starts from 0 (SmoothBypass: from the full effect) and
    // approaches 1; after sampleRate·time samples it has covered 1 − 1/e.
    enum class Kind { gain, linear, bypass };
    struct Case
    {
        Kind kind;
        float sampleRate, seconds;
    };
    const Case cases[] {
        { Kind::gain, 44100.0f, 0.03f }, { Kind::gain, 96000.0f, 0.01f },
        { Kind::linear, 44100.0f, 0.03f }, { Kind::linear, 48000.0f, 0.1f },
        { Kind::bypass, 44100.0f, 0.03f }, { Kind::bypass, 22050.0f, 0.05f },
    };

    for (const auto& c : cases)
    {
        ConstantSource one (1.0f);
        SPKit::SmoothGain gain;
        SPKit::SmoothLinear linear (1.0f, 0.0f);
        SPKit::SmoothBypass bypass;
        SPKit::Gain silentEffect;
        // A gain of 0 makes the wet path silent, so the output shows the dry share alone.
        silentEffect.setGain (0.0f);

        SPKit::Processor* sink = nullptr;
        switch (c.kind)
        {
            case Kind::gain:
                // The time is set before the sample rate, here and in the other cases, so the
                // expected curve appears only if the later rate change is taken into account.
                gain.setSmoothTime (c.seconds);
                sink = &gain;
                break;
            case Kind::linear:
                linear.setSmoothTime (c.seconds);
                sink = &linear;
                break;
            case Kind::bypass:
                // mix falls from 1 (silent effect) to 0 (dry 1.0): output = 1 − mix
                bypass.setEffect (&silentEffect, &silentEffect);
                bypass.setFadeTime (c.seconds);
                bypass.setBypass (1.0f);
                sink = &bypass;
                break;
        }
        sink->setInput (&one);
        sink->setSampleRate (c.sampleRate);

        // The time constant in samples: 44100·0.03 = 1323. 22050·0.05 = 1102.5 is rounded up to
        // 1103.
        const int length = (int) std::lround (c.sampleRate * c.seconds);
        // Blocks of 100 make the smoother carry its state across block borders.
        const auto out = render (*sink, length, 100);
        const std::string name = "kind " + std::to_string ((int) c.kind) + " at " + std::to_string (c.sampleRate);

        // About 0.632. The tolerance leaves room for the half sample added by rounding 1102.5,
        // which shifts the result by about 1.7e-4.
        EXPECT_NEAR (out.back(), 1.0f - std::exp (-1.0f), 2.0e-4f) << name;
        // The step of a one-pole smoother with that time constant, about 7.6e-4 for 1323 samples.
        // Starting from 0 towards 1, the first output equals this coefficient.
        const double coefficient = 1.0 - std::exp (-1.0 / (c.sampleRate * c.seconds));
        EXPECT_NEAR (out.front(), coefficient, 1.0e-6) << name;
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_GT (out[i], out[i - 1]) << name << ", sample " << i;
    }
}

TEST (Smoothing, ResetJumpsToTheTarget)
{
    ConstantSource one (1.0f);

    SPKit::SmoothGain gain;
    gain.setInput (&one);
    gain.setGain (3.0f);
    // The output is not needed; these samples leave the gain part way to 3, so that reset has a
    // distance to jump.
    render (gain, 10);
    gain.reset();
    EXPECT_EQ (render (gain, 3), std::vector<float> (3, 3.0f));

    SPKit::SmoothLinear linear (2.0f, -1.0f);
    linear.setInput (&one);
    render (linear, 10);
    linear.reset();
    // Settled on 2·1 − 1 = 1.
    EXPECT_EQ (render (linear, 3), std::vector<float> (3, 1.0f));
}

//==============================================================================
TEST (Bypass, OutputsInputOrEffect)
{
    CountingSource dry (1.0f, 0.0f), effect (7.0f, 0.0f);
    SPKit::Bypass unit;
    unit.setInput (&dry);
    unit.setEffect (&effect);

    EXPECT_EQ (render (unit, 2), std::vector<float> (2, 1.0f));
    unit.setEnabled (true);
    EXPECT_EQ (render (unit, 2), std::vector<float> (2, 7.0f));
    unit.setEnabled (false);
    EXPECT_EQ (render (unit, 2), std::vector<float> (2, 1.0f));
    // Three blocks were rendered but the effect was pulled for the enabled one alone.
    EXPECT_EQ (effect.requests.size(), 1u);
}

// Fixture with a dry ramp x and a wet signal 2x, so an output sample tells the mix directly: x·(1
// + mix). GoogleTest builds a new one for each test, so counters and ramp start afresh.
struct SmoothBypassRig : ::testing::Test
{
    SmoothBypassRig()
    {
        effect.setGain (2.0f);
        unit.setInput (&dry);
        // The effect chain is a single stage, so the same unit is passed for both arguments.
        unit.setEffect (&effect, &effect);
    }

    CountingSource dry;   // 1, 2, 3, …
    CountingGain effect;
    SPKit::SmoothBypass unit;
};

TEST_F (SmoothBypassRig, EffectChainReadsTheDrySignal)
{
    // The fixture never calls setInput on the effect; the connection must come from the bypass
    // unit.
    EXPECT_NE (effect.getInput(), nullptr);
    unit.setSampleRate (48000.0f);
    EXPECT_EQ (effect.getSampleRate(), 48000.0f);
    EXPECT_EQ (dry.getSampleRate(), 48000.0f);

    // Initially settled on the effect alone.
    EXPECT_EQ (render (unit, 4), (std::vector<float> { 2, 4, 6, 8 }));
}

TEST_F (SmoothBypassRig, FullyBypassedAndSettledDoesNotRunTheEffect)
{
    unit.setBypass (1.0f);
    // Without this the mix would fade from the full effect, and the effect would have to run.
    unit.reset();
    EXPECT_EQ (render (unit, 4), (std::vector<float> { 1, 2, 3, 4 }));
    EXPECT_EQ (effect.calls, 0);
}

TEST_F (SmoothBypassRig, InBetweenMixesDryAndWet)
{
    unit.setBypass (0.5f);
    unit.reset();
    // 0.5·x + 0.5·2x
    EXPECT_EQ (render (unit, 4), (std::vector<float> { 1.5f, 3.0f, 4.5f, 6.0f }));
}

TEST_F (SmoothBypassRig, FadeToBypassEndsByNoLongerRunningTheEffect)
{
    unit.setBypass (1.0f);
    const auto fading = render (unit, 256, 256);
    // After one smoothing step the mix is about 0.9992, so the first sample is close to 1.9992.
    EXPECT_GT (fading[0], 1.99f * 1.0f);   // starts at the effect (2x)…
    EXPECT_LT (fading[255], 2.0f * 256.0f); // …and moves towards the dry x

    // Mix below 1e-7 after ln(1e7)·0.03 s ≈ 21300 samples at 44.1 kHz.
    render (unit, 30000, 256);
    // Taken after 30256 samples of fading, well past the settling point; the count must not grow
    // from here.
    const int callsWhenSettled = effect.calls;
    const auto settled = render (unit, 512, 256);
    EXPECT_EQ (effect.calls, callsWhenSettled);
    // position counts samples already delivered and the ramp starts at 1, so the first of the last
    // 512 samples is position − 511. Exact equality means no wet signal remains.
    EXPECT_EQ (settled[0], (float) dry.position - 511.0f);
}

TEST_F (SmoothBypassRig, FadeBackFromBypassRunsTheEffectAgain)
{
    unit.setBypass (1.0f);
    unit.reset();
    render (unit, 256);

    unit.setBypass (0.0f);
    const auto out = render (unit, 256);
    // One call for two blocks: the bypassed block skipped the effect, the fading one ran it.
    EXPECT_EQ (effect.calls, 1);
    // After two blocks position is 512, so the dry sample is 257. One smoothing step adds a wet
    // share of under a thousandth, which puts the output slightly above it.
    EXPECT_GT (out[0], (float) (dry.position - 255));   // above the dry x…
    EXPECT_LT (out[0], 2.0f * (float) (dry.position - 255)); // …below the wet 2x
}

//==============================================================================
struct MuteRig : ::testing::Test
{
    MuteRig()
    {
        unit.setInput (&input);
        unit.setIdleSource (&idle);
        // The ModGain is observed through its control: requests on idleControl show that the mute
        // unit ran it.
        idleControlled.setControl (&idleControl);
        unit.setIdleControl (&idleControlled);
    }

    // A constant 1 makes the output equal to the mute unit's squared level.
    ResetRecorder input { 1.0f, 0.0f };   // constant 1
    // These ramps are non-zero from their first sample, so idle output that leaked into the result
    // would break the checks for silence.
    CountingSource idle, idleControl;
    SPKit::ModGain idleControlled;
    SPKit::Mute unit;
};

TEST_F (MuteRig, UnmutedPassesThrough)
{
    EXPECT_EQ (render (unit, 300, 100), std::vector<float> (300, 1.0f));
}

TEST_F (MuteRig, FadesOutInATenthOfASecondThenIdles)
{
    unit.setMuted (true);
    const auto out = render (unit, 4410 + 256 * 2, 256);

    // level² falls from 1 to 0 over 4410 samples at 44.1 kHz.
    EXPECT_EQ (out[0], 1.0f);
    // Half way the level is 1 − 2205/4410 = 0.5, squared 0.25. The tolerance allows for rounding
    // built up over the many small steps.
    EXPECT_NEAR (out[2205], 0.25f, 1.0e-3f);
    // Starts one sample after the nominal end of the fade, as slack for that rounding.
    for (size_t i = 4411; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << "sample " << i;

    // Once silent, the input is no longer pulled; the idle parts run instead.
    const size_t pulls = input.requests.size();
    // The fade ends inside the 18th block of 256, so up to 4608 samples may be requested, within
    // the limit of 4666.
    EXPECT_LE ((size_t) input.totalRequested(), 4410u + 256u);
    const size_t idlePulls = idle.requests.size();
    const size_t idleControlPulls = idleControl.requests.size();
    EXPECT_GT (idlePulls, 0u);
    EXPECT_GT (idleControlPulls, 0u);

    EXPECT_EQ (render (unit, 256), std::vector<float> (256, 0.0f));
    EXPECT_EQ (input.requests.size(), pulls);
    // One more silent block runs each idle part exactly once.
    EXPECT_EQ (idle.requests.size(), idlePulls + 1);
    EXPECT_EQ (idleControl.requests.size(), idleControlPulls + 1);
    EXPECT_EQ (input.resets, 0);
}

TEST_F (MuteRig, FadeInFromSilenceResetsTheInputOnceOnTheFirstRisingSample)
{
    unit.setMuted (true);
    // Longer than the 4410-sample fade, so the unit is fully silent before it is unmuted.
    render (unit, 5000, 256);
    const size_t blocksBefore = input.requests.size();

    unit.setMuted (false);
    // With blocks of one sample the request count is a sample count, which pins the reset to an
    // exact sample.
    const auto out = render (unit, 6000, 1);

    // The first sample still has level 0; the level rises after it, so the
    // reset comes during the first block of the fade-in.
    ASSERT_EQ (input.resetAfterBlocks.size(), 1u);
    EXPECT_EQ (input.resetAfterBlocks[0], blocksBefore + 1);
    EXPECT_EQ (out[0], 0.0f);
    // The level change per sample for a fade of a tenth of a second: 1/4410 at 44.1 kHz.
    const float step = 10.0f / 44100.0f;
    // The second sample is one step up, and the output is the square of the level, about 5.1e-8.
    EXPECT_FLOAT_EQ (out[1], step * step);
    EXPECT_EQ (out.back(), 1.0f);
}

TEST_F (MuteRig, FadeInBeforeSilenceDoesNotReset)
{
    unit.setMuted (true);
    // After 1000 of 4410 steps the level is still about 0.77, so the input never stopped and has
    // no reason to be reset.
    render (unit, 1000, 256);
    unit.setMuted (false);
    const auto out = render (unit, 6000, 256);
    EXPECT_EQ (input.resets, 0);
    EXPECT_EQ (out.back(), 1.0f);
}

//==============================================================================
TEST (ModGain, ControlRampOverridesTheGain)
{
    ConstantSource one (1.0f);
    CountingSource control (4.0f, 0.0f);
    SPKit::ModGain unit;
    unit.setInput (&one);
    // Differs from the control's 4, so the checks show which of the two is in force.
    unit.setGain (9.0f);
    unit.setControl (&control);

    const auto out = render (unit, 10);
    // The gain glides from 0 to the control value in eight steps of 0.5 and then holds; the set
    // gain of 9 does not appear.
    EXPECT_EQ (out, (std::vector<float> { 0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4 }));
    EXPECT_EQ (unit.getGain(), 4.0f);

    unit.setControl (nullptr);
    // Disconnecting the control keeps the last gain of 4 rather than going back to 9.
    EXPECT_EQ (render (unit, 2), std::vector<float> (2, 4.0f));
}

//==============================================================================
TEST (SmallUnits, EveryUnitStaysFinite)
{
    // Each row wires one unit (and whatever it needs) to the stress source.
    struct Row
    {
        const char* name;
        std::function<void (Rig&, SPKit::Processor&)> build;
        // When false, the two ±1e6 signals are skipped and the row runs with zero and noise.
        bool acceptsHugeInput = true;
    };

    // Turns a function that creates a unit into a build function that also connects the source and
    // sets the sink. The functions passed in spell out a reference return type; a deduced one
    // would return by value.
    const auto single = [] (auto make)
    {
        return [make] (Rig& rig, SPKit::Processor& source)
        {
            auto& unit = make (rig);
            unit.setInput (&source);
            rig.sink = &unit;
        };
    };

    const std::vector<Row> rows {
        { "Linear", single ([] (Rig& r) -> SPKit::Processor& { return r.add<SPKit::Linear> (3.0f, -1.0f); }) },
        { "SmoothLinear", single ([] (Rig& r) -> SPKit::Processor& { return r.add<SPKit::SmoothLinear> (-2.0f, 0.5f); }) },
        // 2^(x·range/2) leaves the float range for |x| beyond 127 by definition.
        { "Octave", single ([] (Rig& r) -> SPKit::Processor& { return r.add<SPKit::Octave> (2.0f); }), false },
        { "Clip", single ([] (Rig& r) -> SPKit::Processor& { return r.add<SPKit::Clip> (-1.0f, 1.0f); }) },
        { "Log", single ([] (Rig& r) -> SPKit::Processor& { return r.add<SPKit::Log>(); }) },
        { "Decibel", single ([] (Rig& r) -> SPKit::Processor& { return r.add<SPKit::Decibel>(); }) },
        { "Smooth", single ([] (Rig& r) -> SPKit::Processor& {
              auto& u = r.add<SPKit::Smooth>();
              // The coefficients add up to 1, so a constant input settles at its own level instead
              // of growing.
              u.setCoefficients (0.99f, 0.01f);
              return u; }) },
        { "Gain", single ([] (Rig& r) -> SPKit::Processor& { return r.add<SPKit::Gain>(); }) },
        { "SmoothGain", single ([] (Rig& r) -> SPKit::Processor& {
              auto& u = r.add<SPKit::SmoothGain>();
              u.setGain (0.7f);
              return u; }) },
        { "ModGain", single ([] (Rig& r) -> SPKit::Processor& {
              auto& u = r.add<SPKit::ModGain>();
              // The control swings between −2 and 2, so the gain keeps moving and changes sign.
              // The rig owns it, which keeps it alive during the render.
              u.setControl (&r.add<NoiseSource> (2.0f, 7u));
              return u; }) },
        { "Unit", single ([] (Rig& r) -> SPKit::Processor& { return r.add<SPKit::Unit>(); }) },
        { "Mute fading", single ([] (Rig& r) -> SPKit::Processor& {
              auto& u = r.add<SPKit::Mute>();
              u.setIdleSource (&r.add<ConstantSource>());
              // At 48 kHz a tenth of a second is 4800 samples, so a render of 6000 covers both the
              // fade and the idle state.
              u.setMuted (true);
              return u; }) },
        { "Add", [] (Rig& r, SPKit::Processor& source) {
              auto& u = r.add<SPKit::Add>();
              u.addInput (&source);
              // A seed other than that of the stress noise, so the two inputs are not the same
              // sequence.
              u.addInput (&r.add<NoiseSource> (1.0f, 3u));
              r.sink = &u; } },
        { "Mul", [] (Rig& r, SPKit::Processor& source) {
              auto& u = r.add<SPKit::Mul>();
              u.addInput (&source);
              u.addInput (&r.add<NoiseSource> (1.0f, 3u));
              r.sink = &u; } },
        { "Switch", [] (Rig& r, SPKit::Processor& source) {
              auto& u = r.add<SPKit::Switch>();
              u.addInput (&source);
              r.sink = &u; } },
        { "Mux with two consumers", [] (Rig& r, SPKit::Processor& source) {
              auto& mux = r.add<SPKit::Mux>();
              mux.setInput (&source);
              auto& sum = r.add<SPKit::Add>();
              sum.addInput (&mux);
              // The same mux again: the sum reads it twice per block while the source is connected
              // once.
              sum.addInput (&mux);
              r.sink = &sum; } },
        { "Bypass", [] (Rig& r, SPKit::Processor& source) {
              auto& u = r.add<SPKit::Bypass>();
              auto& effect = r.add<SPKit::Gain>();
              // The effect is connected to the source directly, and u gets no input of its own
              // because it is enabled.
              effect.setInput (&source);
              u.setEffect (&effect);
              u.setEnabled (true);
              r.sink = &u; } },
        { "SmoothBypass fading", [] (Rig& r, SPKit::Processor& source) {
              auto& u = r.add<SPKit::SmoothBypass>();
              auto& effect = r.add<SPKit::Decibel>();
              u.setInput (&source);
              u.setEffect (&effect, &effect);
              // A value between 0 and 1 keeps dry and wet both in the output. The wet part of 1e6
              // is 1e24, still well inside the float range.
              u.setBypass (0.3f);
              r.sink = &u; } },
    };

    for (const auto& row : rows)
    {
        for (Stress stress : allStresses)
        {
            if (! row.acceptsHugeInput && (stress == Stress::hugePositive || stress == Stress::hugeNegative))
                continue;

            // A new source for each combination, declared before the rig so that it outlives the
            // units pointing to it.
            auto source = makeStressSource (stress);
            Rig rig;
            row.build (rig, *source);
            // Set after the wiring, through the sink, so that units further up can receive the
            // rate as well.
            rig.sink->setSampleRate (48000.0f);
            EXPECT_TRUE (isFinite (render (*rig.sink, 6000, 100))) << row.name << " with " << stressName (stress);
        }
    }
}
