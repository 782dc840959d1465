// Stereo pairs (StereoLink): the left unit of a pair computes both channels
// in one pass, and two filters put in series compute both recursions in one
// loop; every channel must come out with the bits that unpaired units, run
// one after the other, give with the same input and settings.

#include "SignalChecks.h"

#include "spkit/Delays.h"
#include "spkit/Dynamics.h"
#include "spkit/Filters.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{

using namespace SPKitTest;

// Kinds of pair: build (rig, input, channel) makes one channel's units, fed
// by input, with settings that differ between the channels where the kind
// has a per-channel control; pair (left, right) links a left and a right
// channel; sink (channel) is the unit that is pulled.

/** A kind whose channel is one unit. */
template <class U>
struct OneUnitKind
{
    using Channel = U*;

    static void pair (Channel left, Channel right) { left->pairWith (*right); }
    static SPKit::Processor& sink (Channel c) { return *c; }
};

struct LowPassKind : OneUnitKind<SPKit::ResonantLowPass>
{
    static Channel build (Rig& rig, SPKit::Processor& input, int c)
    {
        auto& filter = rig.add<SPKit::ResonantLowPass>();
        filter.setResonance (0.8f);
        filter.setFrequencyControl (&rig.add<RampSource> (500.0f + 300.0f * (float) c, 7.0f));
        filter.setInput (&input);
        return &filter;
    }

};

template <class Filter>
struct ChamberlinKind : OneUnitKind<Filter>
{
    using Channel = Filter*;

    static Channel build (Rig& rig, SPKit::Processor& input, int c)
    {
        auto& filter = rig.add<Filter>();
        filter.setResonance (0.5f);
        filter.setFrequencyControl (&rig.add<RampSource> (800.0f - 200.0f * (float) c, 3.0f));
        filter.setInput (&input);
        return &filter;
    }

};

struct ShelfKind : OneUnitKind<SPKit::BiQuad>
{
    static Channel build (Rig& rig, SPKit::Processor& input, int c)
    {
        auto& shelf = rig.add<SPKit::BiQuad>();
        shelf.setType (SPKit::BiQuad::highShelf);
        shelf.setFrequency (2000.0f);
        shelf.setGainControl (&rig.add<RampSource> (-6.0f + 4.0f * (float) c, 0.01f));
        shelf.setInput (&input);
        return &shelf;
    }

};

struct PhaserKind : OneUnitKind<SPKit::Phaser>
{
    static Channel build (Rig& rig, SPKit::Processor& input, int c)
    {
        auto& phaser = rig.add<SPKit::Phaser>();
        phaser.setFeedback (0.6f);
        phaser.setRate (0.7f + 0.2f * (float) c);
        phaser.setInput (&input);
        return &phaser;
    }

};

/** A limiter with short times and threshold 0.5, fed by input. */
SPKit::Limiter& addLimiter (Rig& rig, SPKit::Processor& input)
{
    auto& limiter = rig.add<SPKit::Limiter>();
    limiter.setThreshold (0.5f);
    limiter.setAttack (1.0f);
    limiter.setRelease (5.0f);
    limiter.setInput (&input);
    return limiter;
}

struct LimiterKind : OneUnitKind<SPKit::Limiter>
{
    static Channel build (Rig& rig, SPKit::Processor& input, int c)
    {
        auto& gain = rig.add<SPKit::Gain>();
        gain.setGain (1.0f + (float) c);
        gain.setInput (&input);
        return &addLimiter (rig, gain);
    }

};

/** A kind whose channel is two units in series, upstream feeding
    downstream: paired, both channels run in series and the downstream
    units are linked. */
template <class Up, class Down>
struct SeriesKind
{
    struct Units
    {
        Up* upstream;
        Down* downstream;
    };
    using Channel = Units;

    static void pair (Channel left, Channel right)
    {
        SPKit::runInSeries (*left.upstream, *left.downstream);
        SPKit::runInSeries (*right.upstream, *right.downstream);
        left.downstream->pairWith (*right.downstream);
    }

    static SPKit::Processor& sink (Channel c) { return *c.downstream; }
};

/** A low-pass into a high-pass, both following a cutoff control, run in
    series. The high-pass reads its control every leftInterval samples in
    the left channel and every rightInterval in the right one: unlike 8,
    its reads fall between the low-pass's, and with two intervals the
    channels read apart. */
template <int leftInterval, int rightInterval>
struct LowPassIntoHighPassKind : SeriesKind<SPKit::ResonantLowPass, SPKit::ChamberlinHighPass>
{
    static Channel build (Rig& rig, SPKit::Processor& input, int c)
    {
        auto& lowPass = rig.add<SPKit::ResonantLowPass>();
        lowPass.setResonance (0.8f);
        lowPass.setFrequencyControl (&rig.add<RampSource> (500.0f + 300.0f * (float) c, 7.0f));
        lowPass.setInput (&input);
        auto& highPass = rig.add<SPKit::ChamberlinHighPass>();
        highPass.setResonance (0.5f);
        highPass.setFrequencyControl (&rig.add<RampSource> (100.0f + 50.0f * (float) c, 3.0f));
        highPass.setControlInterval (c == 0 ? leftInterval : rightInterval);
        highPass.setInput (&lowPass);
        return { &lowPass, &highPass };
    }
};

/** Two equaliser bands in series, the first following a gain control, the
    second with fixed settings (a block without control reads). */
struct EqualiserBandsKind : SeriesKind<SPKit::BiQuad, SPKit::BiQuad>
{
    static Channel build (Rig& rig, SPKit::Processor& input, int c)
    {
        auto& first = rig.add<SPKit::BiQuad>();
        first.setType (SPKit::BiQuad::peaking);
        first.setFrequency (300.0f);
        first.setQ (0.4f);
        first.setGainControl (&rig.add<RampSource> (-9.0f + 4.0f * (float) c, 0.02f));
        first.setInput (&input);
        auto& second = rig.add<SPKit::BiQuad>();
        second.setType (SPKit::BiQuad::lowShelf);
        second.setFrequency (2000.0f + 500.0f * (float) c);
        second.setGain (4.0f);
        second.setInput (&first);
        return { &first, &second };
    }
};

/** A band-pass into a limiter that it drives over the threshold, run in
    series, the band-pass following a centre frequency control. */
struct BandPassIntoLimiterKind : SeriesKind<SPKit::ChamberlinBandPass, SPKit::Limiter>
{
    static Channel build (Rig& rig, SPKit::Processor& input, int c)
    {
        auto& gain = rig.add<SPKit::Gain>();
        gain.setGain (2.0f + (float) c);
        gain.setInput (&input);
        auto& bandPass = rig.add<SPKit::ChamberlinBandPass>();
        bandPass.setResonance (0.75f);
        bandPass.setFrequencyControl (&rig.add<RampSource> (600.0f + 100.0f * (float) c, 5.0f));
        bandPass.setInput (&gain);
        return { &bandPass, &addLimiter (rig, bandPass) };
    }
};

/** The voice's drive stage: a crossfade around anti-alias filter →
    upsampler → tube → downsampler, every pairable unit paired. */
struct DriveKind
{
    struct Units
    {
        SPKit::SmoothBypass* bypass;
        SPKit::BiQuad* antiAlias;
        SPKit::HiirDownsampler* down;
    };
    using Channel = Units;

    static Channel build (Rig& rig, SPKit::Processor& input, int c)
    {
        auto& gain = rig.add<SPKit::Gain>();
        gain.setGain (3.0f + (float) c);
        gain.setInput (&input);
        auto& antiAlias = rig.add<SPKit::BiQuad>();
        antiAlias.setType (SPKit::BiQuad::lowPass);
        antiAlias.setFrequency (0.4f * 44100.0f);
        auto& up = rig.add<SPKit::HiirUpsampler>();
        auto& tube = rig.add<SPKit::Tube>();
        auto& down = rig.add<SPKit::HiirDownsampler>();
        up.setInput (&antiAlias);
        tube.setInput (&up);
        down.setInput (&tube);
        auto& bypass = rig.add<SPKit::SmoothBypass>();
        bypass.setInput (&gain);
        bypass.setEffect (&antiAlias, &down);
        bypass.setBypass (0.3f);    // a fixed mix: both the dry and the effect path run
        bypass.setSampleRate (44100.0f);
        return { &bypass, &antiAlias, &down };
    }

    static void pair (Channel left, Channel right)
    {
        left.bypass->pairWith (*right.bypass);
        left.antiAlias->pairWith (*right.antiAlias);
        left.down->pairWith (*right.down);
    }

    static SPKit::Processor& sink (Channel c) { return *c.bypass; }
};

/** A paired and an unpaired stereo set of Kind's units, each channel fed
    with its own noise (the same noise for both sets). */
template <class Kind>
struct PairRig
{
    PairRig()
    {
        for (int c = 0; c < 2; ++c)
        {
            paired[c] = Kind::build (rig, rig.add<NoiseSource> (1.0f, 10u + (unsigned) c), c);
            alone[c] = Kind::build (rig, rig.add<NoiseSource> (1.0f, 10u + (unsigned) c), c);
        }
        Kind::pair (paired[0], paired[1]);
    }

    /** Renders blocks of the given lengths, pulling each set's channels in
        the given order, and expects the paired set's bits on both channels. */
    void expectSameAsUnpaired (const std::vector<int>& blocks, std::array<int, 2> order)
    {
        std::array<std::vector<float>, 2> pairedOut, aloneOut;
        std::vector<float> block (256);
        for (int n : blocks)
        {
            for (int c : order)
            {
                Kind::sink (paired[c]).process (block.data(), n);
                pairedOut[c].insert (pairedOut[c].end(), block.begin(), block.begin() + n);
                Kind::sink (alone[c]).process (block.data(), n);
                aloneOut[c].insert (aloneOut[c].end(), block.begin(), block.begin() + n);
            }
        }
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_TRUE (isFinite (pairedOut[c]));
            EXPECT_EQ (pairedOut[c], aloneOut[c]) << "channel " << c;
        }
    }

    Rig rig;
    typename Kind::Channel paired[2];
    typename Kind::Channel alone[2];
};

const std::vector<int> blockPattern { 256, 1, 7, 64, 200, 16, 256, 33, 256, 128, 5, 31, 256 };

template <class Kind>
class StereoPair : public ::testing::Test
{
};

using PairKinds = ::testing::Types<LowPassKind, ChamberlinKind<SPKit::ChamberlinHighPass>,
                                   ChamberlinKind<SPKit::ChamberlinBandPass>, ShelfKind, PhaserKind, LimiterKind, DriveKind,
                                   LowPassIntoHighPassKind<8, 8>, LowPassIntoHighPassKind<5, 5>,
                                   LowPassIntoHighPassKind<5, 8>, EqualiserBandsKind, BandPassIntoLimiterKind>;
TYPED_TEST_SUITE (StereoPair, PairKinds);

TYPED_TEST (StereoPair, EachChannelGetsTheBitsOfAnUnpairedUnit)
{
    PairRig<TypeParam> rig;
    rig.expectSameAsUnpaired (blockPattern, { 0, 1 });
}

TYPED_TEST (StereoPair, RightPulledFirstRunsOnItsOwnWithTheSameResult)
{
    PairRig<TypeParam> rig;
    rig.expectSameAsUnpaired ({ 64, 64 }, { 0, 1 });
    rig.expectSameAsUnpaired ({ 32, 256, 3 }, { 1, 0 });
    rig.expectSameAsUnpaired ({ 100, 256 }, { 0, 1 });
}

TEST (StereoPair, FeedbackPathsOfAStereoDelayCanBePaired)
{
    // A band-pass in each channel's feedback path, as in the voice's echo:
    // the delay feeds both paths before running either.
    struct Echo
    {
        explicit Echo (bool paired)
        {
            for (int c = 0; c < 2; ++c)
            {
                auto* channel = delay.getChannel (c);
                channel->setInput (&input[c]);
                channel->setLength (300 + 100 * c);
                channel->setFeedback (0.7f);
                filter[c].setResonance (0.75f);
                filter[c].setFrequency (1000.0f + 500.0f * (float) c);
                channel->setFeedbackPath (&filter[c], &filter[c]);
            }
            if (paired)
                filter[0].pairWith (filter[1]);
        }

        NoiseSource input[2] { NoiseSource (1.0f, 3u), NoiseSource (1.0f, 4u) };
        SPKit::ChamberlinBandPass filter[2];
        SPKit::StereoDelay delay;
    };

    Echo paired (true), alone (false);
    for (int n : blockPattern)
    {
        for (int c = 0; c < 2; ++c)
        {
            std::vector<float> a ((size_t) n), b ((size_t) n);
            paired.delay.getChannel (c)->process (a.data(), n);
            alone.delay.getChannel (c)->process (b.data(), n);
            ASSERT_EQ (a, b) << "channel " << c;
        }
    }
}

} // namespace
