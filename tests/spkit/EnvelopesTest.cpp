// The segment envelopes: stage timing in samples, release and retrigger from
// any stage, live segment changes, curve shapes and finite output.

#include "spkit/Envelopes.h"
#include "tests/spkit/SignalChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace SPKitTest;

namespace
{

/** Envelope and CubicEnv behind the same few calls, so that the behaviour
    they share runs as one table for both. `midpoint` is the fraction of a
    segment's way reached at its middle for a given curve. */
struct StraightKind
{
    using Env = SPKit::Envelope;
    static void add (Env& e, float ms, float target, float) { e.addSegment (ms, target); }
    static void set (Env& e, float ms, float target, int index) { e.setSegment (ms, target, index); }
    static float midpoint (float) { return 0.5f; }
};

struct CurvedKind
{
    using Env = SPKit::CubicEnv;
    static void add (Env& e, float ms, float target, float curve) { e.addSegment (ms, target, curve); }
    static void set (Env& e, float ms, float target, int index) { e.setSegmentKeepCurve (ms, target, index); }
    static float midpoint (float curve) { return curve; }
};

/** An amplitude-style envelope: attack to 1, hold, decay to the sustain
    level, a sustain segment that holds it, release to 0. */
struct Stages
{
    float attack, hold, decay, sustainLevel, release; // ms, except sustainLevel
};

constexpr int attackSegment = 0, holdSegment = 1, decaySegment = 2, sustainSegment = 3, releaseSegment = 4;
constexpr float releaseCurve = 0.75f;
constexpr float sustainTime = 1.0e7f;

/** Samples a segment of ms lasts at sampleRate: it ends on the first sample
    whose count reaches the duration. */
int samplesFor (float ms, float sampleRate)
{
    return (int) std::ceil ((double) ms * sampleRate / 1000.0);
}

template <typename Kind>
class EnvelopeBehaviour : public ::testing::Test
{
protected:
    using Env = typename Kind::Env;

    /** A new envelope without segments, reading a constant 1. */
    Env& fresh()
    {
        unit = std::make_unique<Env>();
        unit->setInput (&one);
        return *unit;
    }

    /** A new envelope with the five segments, built the way the voice does:
        placeholder times at construction, then the rate, then the real
        times. */
    Env& build (float sampleRate, const Stages& s)
    {
        Env& env = fresh();
        Kind::add (env, 0.0f, 1.0f, 0.25f);
        Kind::add (env, 0.0f, 1.0f, 0.5f);
        Kind::add (env, 0.0f, 1.0f, 0.75f);
        Kind::add (env, sustainTime, 1.0f, 0.5f);
        Kind::add (env, 100.0f, 0.0f, releaseCurve);
        env.setSampleRate (sampleRate);
        Kind::set (env, s.attack, 1.0f, attackSegment);
        Kind::set (env, s.hold, 1.0f, holdSegment);
        Kind::set (env, s.decay, s.sustainLevel, decaySegment);
        Kind::set (env, sustainTime, s.sustainLevel, sustainSegment);
        Kind::set (env, s.release, 0.0f, releaseSegment);
        return env;
    }

    ConstantSource one { 1.0f };
    std::unique_ptr<Env> unit;
};

using EnvelopeKinds = ::testing::Types<StraightKind, CurvedKind>;

struct KindNames
{
    template <typename Kind>
    static std::string GetName (int)
    {
        return std::is_same_v<Kind, StraightKind> ? "Envelope" : "CubicEnv";
    }
};

TYPED_TEST_SUITE (EnvelopeBehaviour, EnvelopeKinds, KindNames);

/** Expects out[from + count − 1] to be the first sample from `from` on that
    equals target, and every sample after it up to `end` to equal it too. */
void expectReachedAfter (const std::vector<float>& out, int from, int count, int end, float target,
                         const std::string& stage)
{
    for (int i = from; i < from + count - 1; ++i)
        ASSERT_NE (out[(size_t) i], target) << stage << " arrived early, at sample " << i - from + 1 << " of " << count;
    for (int i = from + count - 1; i < end; ++i)
        ASSERT_EQ (out[(size_t) i], target) << stage << ", sample " << i - from + 1 << " of " << count;
}

} // namespace

//==============================================================================
TYPED_TEST (EnvelopeBehaviour, EachStageEndsOnItsTargetAfterItsSampleCount)
{
    struct Case { float sampleRate; Stages stages; };
    const Case cases[] = {
        { 44100.0f, { 10.0f, 5.0f, 20.0f, 0.5f, 100.0f } },   // 441, 220.5, 882, 4410 samples
        { 96000.0f, { 10.0f, 5.0f, 20.0f, 0.5f, 100.0f } },   // 960, 480, 1920, 9600
        { 44100.0f, { 2.0f, 12.5f, 3.0f, 0.25f, 25.0f } },    // 88.2, 551.25, 132.3, 1102.5
        { 96000.0f, { 1.0f, 3.0f, 7.5f, 0.8f, 1.5f } },       // 96, 288, 720, 144
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("attack " + std::to_string (c.stages.attack) + " ms at " + std::to_string (c.sampleRate));
        auto& env = this->build (c.sampleRate, c.stages);

        const int attack = samplesFor (c.stages.attack, c.sampleRate);
        const int hold = samplesFor (c.stages.hold, c.sampleRate);
        const int decay = samplesFor (c.stages.decay, c.sampleRate);
        const int release = samplesFor (c.stages.release, c.sampleRate);
        const int sustainStart = attack + hold + decay;

        env.startSegment (attackSegment);
        const auto held = render (env, sustainStart + 500, 64);
        expectReachedAfter (held, 0, attack, attack + hold, 1.0f, "attack");
        expectReachedAfter (held, attack + hold, decay, (int) held.size(), c.stages.sustainLevel, "decay");
        for (int i = 1; i < attack; ++i)
            ASSERT_GT (held[(size_t) i], held[(size_t) i - 1]) << "attack rises, sample " << i;
        EXPECT_EQ (env.getCurrentSegment(), sustainSegment);

        env.startSegment (releaseSegment);
        const auto released = render (env, release + 300, 64);
        expectReachedAfter (released, 0, release, (int) released.size(), 0.0f, "release");
        EXPECT_EQ (env.getCurrentSegment(), env.getNumSegments());
    }
}

TYPED_TEST (EnvelopeBehaviour, ReleaseStartsFromTheLevelReachedInAnyStage)
{
    // 441 attack, 221 hold, 882 decay samples, then sustain at 0.5.
    const Stages stages { 10.0f, 5.0f, 20.0f, 0.5f, 100.0f };
    const int release = 4410;

    struct Case { const char* stage; int samplesBefore; bool releaseFirst; };
    const Case cases[] = {
        { "attack", 200, false },
        { "hold", 500, false },
        { "decay", 1000, false },
        { "sustain", 3000, false },
        { "release", 1000, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stage);
        auto& env = this->build (44100.0f, stages);
        env.startSegment (attackSegment);
        render (env, c.samplesBefore, 100);
        if (c.releaseFirst)
        {
            env.startSegment (releaseSegment);
            render (env, 1000);
        }

        const float from = env.getLevel();
        ASSERT_GT (from, 0.05f);
        env.startSegment (releaseSegment);
        const auto out = render (env, release);

        EXPECT_LE (out[0], from);
        EXPECT_NEAR (out[0], from, 3.0f * from / (float) release);
        EXPECT_NEAR (out[(size_t) release / 2 - 1], from * (1.0f - TypeParam::midpoint (releaseCurve)), 1.0e-3f);
        expectReachedAfter (out, 0, release, release, 0.0f, "release");
    }
}

TYPED_TEST (EnvelopeBehaviour, ChangingTheRunningSegmentRedirectsTheLevel)
{
    auto& env = this->build (44100.0f, { 10.0f, 5.0f, 20.0f, 0.5f, 100.0f });

    // Sitting on the sustain level: a new level applies at once.
    env.startSegment (attackSegment);
    render (env, 2000);
    ASSERT_EQ (env.getCurrentSegment(), sustainSegment);
    TypeParam::set (env, sustainTime, 0.8f, sustainSegment);
    EXPECT_EQ (env.getLevel(), 0.8f);
    for (float y : render (env, 300))
        ASSERT_EQ (y, 0.8f);

    // Part way up the attack: a straight line to the new target that ends
    // when the new segment time is up (20 ms = 882 samples from its start).
    env.startSegment (attackSegment);
    render (env, 100);
    const float from = env.getLevel();
    TypeParam::set (env, 20.0f, 0.6f, attackSegment);
    const auto out = render (env, 782 + 50);
    const int remaining = 782;
    for (int k = 1; k < remaining; k += 97)
        EXPECT_NEAR (out[(size_t) k - 1], from + (0.6f - from) * (float) k / (float) remaining, 1.0e-4f) << "sample " << k;
    expectReachedAfter (out, 0, remaining, remaining, 0.6f, "redirected attack");
}

TYPED_TEST (EnvelopeBehaviour, SegmentTimesStayInMillisecondsWhenTheRateChanges)
{
    auto& env = this->fresh();
    TypeParam::add (env, 10.0f, 1.0f, 0.5f);
    TypeParam::set (env, 10.0f, 0.0f, 0); // 441 samples from 1 down to 0
    env.setSampleRate (88200.0f);         // durations double: 882 samples

    env.startSegment (0);
    const auto out = render (env, 1000);
    expectReachedAfter (out, 0, 882, (int) out.size(), 0.0f, "10 ms at 88.2 kHz");
}

TYPED_TEST (EnvelopeBehaviour, ResetFinishesOnTheLastTarget)
{
    auto& env = this->fresh();
    NoiseSource noise (1.0f, 4), reference (1.0f, 4);
    env.setInput (&noise);

    env.reset();
    EXPECT_EQ (env.getLevel(), 0.0f);
    EXPECT_EQ (env.getCurrentSegment(), 0);
    for (float y : render (env, 64))
        ASSERT_EQ (y, 0.0f);
    render (reference, 64);

    TypeParam::add (env, 10.0f, 1.0f, 0.5f);
    TypeParam::add (env, 10.0f, 0.3f, 0.5f);
    EXPECT_EQ (env.getNumSegments(), 2);
    env.startSegment (0);
    render (env, 100);
    render (reference, 100);

    env.reset();
    EXPECT_EQ (env.getLevel(), 0.3f);
    EXPECT_EQ (env.getCurrentSegment(), 2);
    const auto out = render (env, 500);
    const auto in = render (reference, 500);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i] * 0.3f) << "sample " << i;
}

TYPED_TEST (EnvelopeBehaviour, AddingASegmentLeavesTheEnvelopeFinishedOnItsTarget)
{
    auto& env = this->fresh();
    TypeParam::add (env, 50.0f, 0.7f, 0.5f);
    EXPECT_EQ (env.getLevel(), 0.7f);
    EXPECT_EQ (env.getCurrentSegment(), 1);
    for (float y : render (env, 100))
        ASSERT_EQ (y, 0.7f);
}

TYPED_TEST (EnvelopeBehaviour, OutputDoesNotDependOnTheBlockSize)
{
    std::vector<std::vector<float>> outputs;
    for (int blockSize : { 256, 1, 7, 100 })
    {
        typename TypeParam::Env env;
        ConstantSource one (1.0f);
        env.setInput (&one);
        TypeParam::add (env, 3.0f, 1.0f, 0.25f);
        TypeParam::add (env, 7.0f, 0.4f, 0.75f);
        TypeParam::add (env, 4.0f, 0.4f, 0.5f);   // a held level
        TypeParam::add (env, 5.0f, 0.0f, 0.6f);
        env.startSegment (0);
        outputs.push_back (render (env, 1000, blockSize));
    }
    for (size_t i = 1; i < outputs.size(); ++i)
        EXPECT_EQ (outputs[i], outputs[0]);
}

TYPED_TEST (EnvelopeBehaviour, StaysFinite)
{
    for (Stress stress : allStresses)
    {
        SCOPED_TRACE (stressName (stress));
        auto source = makeStressSource (stress);
        typename TypeParam::Env env;
        env.setInput (source.get());
        // The voice's lists start with zero-length segments.
        TypeParam::add (env, 0.0f, 1.0f, 0.25f);
        TypeParam::add (env, 0.0f, 1.0f, 0.5f);
        TypeParam::add (env, 0.0f, 1.0f, 0.75f);
        TypeParam::add (env, sustainTime, 1.0f, 0.2f);
        TypeParam::add (env, 100.0f, 0.0f, 0.75f);
        env.setSampleRate (96000.0f);
        env.startSegment (0);
        EXPECT_TRUE (isFinite (render (env, 5000)));
        env.startSegment (4);
        EXPECT_TRUE (isFinite (render (env, 20000)));
        env.startSegment (0);
        EXPECT_TRUE (isFinite (render (env, 5000)));
    }
}

//==============================================================================
TEST (Envelope, TenMillisecondsAt44100LastExactly441Samples)
{
    ConstantSource one (1.0f);
    SPKit::Envelope env;
    env.setInput (&one);
    env.addSegment (10.0f, 1.0f);
    EXPECT_NEAR (env.getSegmentTime (0), 10.0f, 1.0e-4f);
    EXPECT_EQ (env.getSegmentTarget (0), 1.0f);

    env.setSegment (10.0f, 0.0f, 0);
    env.startSegment (0);
    const auto out = render (env, 500);
    EXPECT_FLOAT_EQ (out[0], 1.0f - 1.0f / 441.0f);
    EXPECT_GT (out[439], 0.0f);
    EXPECT_EQ (out[440], 0.0f);

    env.setSampleRate (88200.0f);
    EXPECT_NEAR (env.getSegmentTime (0), 10.0f, 1.0e-4f);
}

TEST (Envelope, ZeroLengthSegmentTakesOneSample)
{
    ConstantSource one (1.0f);
    SPKit::Envelope env;
    env.setInput (&one);
    env.addSegment (0.0f, 0.0f);
    env.addSegment (0.0f, 1.0f);
    env.addSegment (10.0f, 0.5f);
    env.startSegment (0);
    const auto out = render (env, 4);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 1.0f);
    EXPECT_LT (out[2], 1.0f);
}

TEST (Envelope, RetriggerDuringTheLastSegmentMovesTowardsTheFinalLevel)
{
    // Attack 441 samples to 1, release 441 samples to 0.2; building the
    // list leaves the level at 0.2. Restarting during the release first
    // moves the level `retrigger` of the way to 0.2; restarting during any
    // other segment keeps the level.
    struct Case { float retrigger; int renderBeforeRestart; bool inRelease; float expectedStart; };
    const float releaseLevel = 1.0f - 0.8f * 200.0f / 441.0f; // after 200 release samples
    const Case cases[] = {
        { 0.0f, 200, true, releaseLevel },
        { 0.5f, 200, true, releaseLevel + (0.2f - releaseLevel) * 0.5f },
        { 1.0f, 200, true, 0.2f },
        { 1.0f, 200, false, 0.2f + 0.8f * 200.0f / 441.0f }, // still in the attack
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("retrigger " + std::to_string (c.retrigger) + (c.inRelease ? " in release" : " in attack"));
        ConstantSource one (1.0f);
        SPKit::Envelope env;
        env.setInput (&one);
        env.addSegment (10.0f, 1.0f);
        env.addSegment (10.0f, 0.2f);
        env.setRetrigger (c.retrigger);
        env.startSegment (0);
        render (env, c.inRelease ? 441 : 0);
        if (c.inRelease)
            env.startSegment (1);
        render (env, c.renderBeforeRestart);

        env.startSegment (0);
        EXPECT_NEAR (env.getLevel(), c.expectedStart, 1.0e-5f);
        const auto out = render (env, 441);
        EXPECT_NEAR (out[0], c.expectedStart + (1.0f - c.expectedStart) / 441.0f, 1.0e-5f);
        EXPECT_EQ (out[440], 1.0f);
    }
}

//==============================================================================
TEST (CubicEnv, MidpointFractionShapesTheSegment)
{
    // 10 ms at 96 kHz: 960 samples from 0 to 1. The curve through the
    // start, the midpoint fraction m and the target is (4m − 1)·u + (2 − 4m)·u².
    for (float curve : { 0.25f, 0.5f, 0.75f, 0.9f })
    {
        SCOPED_TRACE ("curve " + std::to_string (curve));
        ConstantSource one (1.0f);
        SPKit::CubicEnv env;
        env.setInput (&one);
        env.setSampleRate (96000.0f);
        env.addSegment (0.0f, 0.0f, 0.5f);
        env.addSegment (10.0f, 1.0f, curve);
        env.startSegment (0);
        render (env, 96); // the 1 ms minimum of the first segment
        ASSERT_EQ (env.getCurrentSegment(), 1);

        const auto out = render (env, 1000);
        for (int k = 1; k < 960; k += 17)
        {
            const double u = k / 960.0;
            const double expected = (4.0 * curve - 1.0) * u + (2.0 - 4.0 * curve) * u * u;
            ASSERT_NEAR (out[(size_t) k - 1], expected, 1.0e-4) << "sample " << k;
        }
        EXPECT_NEAR (out[479], curve, 1.0e-4f);
        EXPECT_EQ (out[959], 1.0f);
        EXPECT_EQ (env.getCurrentSegment(), 2);
        EXPECT_EQ (out[999], 1.0f);
    }
}

TEST (CubicEnv, SegmentsLastAtLeastOneMillisecond)
{
    ConstantSource one (1.0f);
    SPKit::CubicEnv env;
    env.setInput (&one);
    env.addSegment (0.0f, 0.0f, 0.5f);
    env.addSegment (0.0f, 1.0f, 0.5f);
    env.startSegment (0);
    render (env, 45); // 44.1 samples
    ASSERT_EQ (env.getCurrentSegment(), 1);
    const auto out = render (env, 50);
    expectReachedAfter (out, 0, 45, 50, 1.0f, "0 ms segment");
}
