// The parameter handlers as unit settings: the rules that turn values into
// delay lengths, drive gains, envelope times and modulator rates, and their
// re-application by the sync switches and the tempo.

#include "VoiceRig.h"
#include "synth/VoiceParameters.h"

#include <gtest/gtest.h>

namespace
{

using namespace Quenwick;

// graph must stay declared before parameters, which is built from it. Beat lengths in the tests
// count on a starting tempo of 120 BPM until setTempo is called.
struct ParametersOnAGraph : ::testing::Test
{
    ParametersOnAGraph() { VoiceTest::keepWavetables(); }

    // Reads rate at each call, so a test that changes it affects later calls only and must tell
    // the graph itself.
    void set (int index, float value) { parameters.set (index, value, rate); }

    double rate = 44100.0;
    VoiceGraph graph;
    VoiceParameters parameters { graph };
};

TEST_F (ParametersOnAGraph, UnsyncedDelayLengthIsUpToFourSecondsCutToTheLine)
{
    set (kDelaySyncMode, 0.0f);
    set (kDelayLengthL, 1.0f);
    set (kDelayLengthR, 0.125f);
    // The full value gives 4 s * 44100 = 176400 samples; 0.125 gives half a second, 22050. Both
    // delays take the same length on a channel.
    EXPECT_EQ (graph.hpDelay.getChannel (0)->getLength(), 176400);
    EXPECT_EQ (graph.bpDelay.getChannel (0)->getLength(), 176400);
    EXPECT_EQ (graph.hpDelay.getChannel (1)->getLength(), 22050);
    EXPECT_EQ (graph.bpDelay.getChannel (1)->getLength(), 22050);
}

TEST_F (ParametersOnAGraph, SyncedDelayTooLongForTheLineDropsByOctaves)
{
    rate = 96000.0;
    graph.setSampleRate (96000.0f);             // a 960000-sample line
    parameters.setTempo (10.0f, rate);
    set (kDelaySyncMode, 1.0f);
    set (kDelaySyncLengthL, 0.0f);              // 6 beats at 10 BPM: 3456000 samples
    // Halving 3456000 gives 1728000, still over 960000; halving again gives 864000, which fits. A
    // plain cut to 960000 would lose the relation to the beat.
    EXPECT_EQ (graph.hpDelay.getChannel (0)->getLength(), 864000);
    EXPECT_EQ (graph.bpDelay.getChannel (0)->getLength(), 864000);
}

TEST_F (ParametersOnAGraph, SyncSwitchChoosesWhichLengthsApply)
{
    set (kDelayLengthL, 0.0625f);               // 250 ms unsynced
    set (kDelaySyncLengthL, 0.325f);            // 1 beat = 500 ms at 120 BPM
    // Both lengths are stored by now, so from here the switch alone must re-apply the right one.
    set (kDelaySyncMode, 0.0f);
    EXPECT_EQ (graph.hpDelay.getChannel (0)->getLength(), 11025);
    set (kDelaySyncMode, 1.0f);
    EXPECT_EQ (graph.hpDelay.getChannel (0)->getLength(), 22050);
}

// With a = amount, but at least 0.1, pre is (0.1a + 0.9a^8) * 64 + 0.01, and post is 0.5 / pre,
// but at least 0.45. At 0.5, pre is 3.435, and 0.5 / 3.435 = 0.146 is raised to 0.45.
struct DriveCase
{
    float amount, pre, post;
};

class DriveRule : public ParametersOnAGraph, public ::testing::WithParamInterface<DriveCase> {};

TEST_P (DriveRule, SetsPreGainAndMakeUpGain)
{
    const auto c = GetParam();
    set (kDrive, c.amount);
    for (int channel = 0; channel < 2; ++channel)
    {
        // The tolerance is relative because pre runs from 0.65 to 64.01 over the cases.
        EXPECT_NEAR (graph.drivePreGain[(size_t) channel].getGain(), c.pre, c.pre * 1.0e-5f);
        EXPECT_NEAR (graph.drivePostGain[(size_t) channel].getGain(), c.post, c.post * 1.0e-5f);
    }
}

INSTANTIATE_TEST_SUITE_P (VoiceParameters, DriveRule, ::testing::Values (
    DriveCase { 0.0f, 0.65f, 0.5f / 0.65f },     // below 0.1 the tube sees 0.1
    DriveCase { 0.05f, 0.65f, 0.5f / 0.65f },
    DriveCase { 0.5f, (0.05f + 0.00390625f * 0.9f) * 64.0f + 0.01f, 0.45f },
    DriveCase { 0.12f, (0.012f + 4.29982e-8f * 0.9f) * 64.0f + 0.01f, 0.5f / ((0.012f + 4.29982e-8f * 0.9f) * 64.0f + 0.01f) },
    DriveCase { 1.0f, 64.01f, 0.45f }));         // make-up gain at its floor

TEST_F (ParametersOnAGraph, FilterEnvelopeTimesFollowTheirSyncSwitchAndTheTempo)
{
    set (kHpfEnvSyncMode, 0.0f);
    set (kHpfEnvRelease, 0.5f);
    // The free time is the cube of the value times 10 s: 0.125 * 10000 = 1250 ms.
    EXPECT_FLOAT_EQ (graph.highPassCutoff.envelope.getSegmentTime (4), 1250.0f);

    set (kHpfEnvSyncRelease, 0.0625f);          // half a beat: ignored while free
    EXPECT_FLOAT_EQ (graph.highPassCutoff.envelope.getSegmentTime (4), 1250.0f);

    set (kHpfEnvSyncMode, 1.0f);
    EXPECT_FLOAT_EQ (graph.highPassCutoff.envelope.getSegmentTime (4), 250.0f);

    set (kHpfEnvRelease, 0.1f);                 // free time ignored while synced
    EXPECT_FLOAT_EQ (graph.highPassCutoff.envelope.getSegmentTime (4), 250.0f);

    // No value is set again: the tempo change must itself re-apply the stored half beat, now 500
    // ms.
    parameters.setTempo (60.0f, rate);
    EXPECT_FLOAT_EQ (graph.highPassCutoff.envelope.getSegmentTime (4), 500.0f);
}

TEST_F (ParametersOnAGraph, DecayUsesTheSyncedTimeOnlyWhenTheSwitchIsExactlyOne)
{
    set (kLpfEnvDecay, 0.5f);                   // 1250 ms
    set (kLpfEnvSyncDecay, 0.125f);             // 1 beat
    set (kLpfEnvSustain, 0.25f);

    // A switch value halfway up still counts as free, so the stored beat is not used.
    set (kLpfEnvSyncMode, 0.5f);
    EXPECT_FLOAT_EQ (graph.lowPassCutoff.envelope.getSegmentTime (2), 1250.0f);
    EXPECT_FLOAT_EQ (graph.lowPassCutoff.envelope.getSegmentTarget (2), 0.25f);
    // The segment after the decay has the same target, so the level stays put once the decay ends.
    EXPECT_FLOAT_EQ (graph.lowPassCutoff.envelope.getSegmentTarget (3), 0.25f);

    set (kLpfEnvSyncMode, 1.0f);
    EXPECT_FLOAT_EQ (graph.lowPassCutoff.envelope.getSegmentTime (2), 500.0f);
}

TEST_F (ParametersOnAGraph, ModulatorRateFollowsItsSyncSwitchAndTheTempo)
{
    set (kLfo1SyncMode, 0.0f);
    set (kLfo1Rate, 1.0f);
    set (kLfo1SyncRate, 0.761905f);             // 1/8 beat
    EXPECT_NEAR (graph.lfo.getFrequency(), 148.41316f, 1.0e-3f);

    set (kLfo1SyncMode, 1.0f);
    // 120 BPM is two beats a second, and eight cycles a beat make 16 Hz.
    EXPECT_FLOAT_EQ (graph.lfo.getFrequency(), 16.0f);

    parameters.setTempo (60.0f, rate);
    EXPECT_FLOAT_EQ (graph.lfo.getFrequency(), 8.0f);

    // The 60 BPM set above still holds here, so 24 cycles a beat give 24 Hz.
    set (kBleepSyncMode, 1.0f);
    set (kBleepSyncRate, 1.0f);                 // 1/24 beat at 60 BPM
    EXPECT_FLOAT_EQ (graph.trillSquare.getFrequency(), 24.0f);
}

TEST_F (ParametersOnAGraph, DelayLengthsFollowTheTempo)
{
    set (kDelaySyncMode, 1.0f);
    set (kDelaySyncLengthR, 0.325f);            // 1 beat
    EXPECT_EQ (graph.hpDelay.getChannel (1)->getLength(), 22050);
    parameters.setTempo (240.0f, rate);
    EXPECT_EQ (graph.hpDelay.getChannel (1)->getLength(), 11025);
    EXPECT_EQ (graph.bpDelay.getChannel (1)->getLength(), 11025);
}

TEST_F (ParametersOnAGraph, ValuesAreStoredBeforeTheirHandlerAndOutOfRangeIndicesIgnored)
{
    set (kPitchBendRange, 0.75f);
    EXPECT_FLOAT_EQ (parameters.get (kPitchBendRange), 0.75f);
    set (-1, 1.0f);
    set (kNumParameters, 1.0f);
    EXPECT_FLOAT_EQ (parameters.get (kNumParameters), 0.0f);
}

} // namespace
