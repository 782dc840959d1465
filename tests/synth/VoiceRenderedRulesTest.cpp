// Parameter rules heard through the rendered voice: the tempo-synced LFO
// rate, the modulator HOLD, the drive's pre- and make-up gains, the glide
// of a legato note against the jump of a new one, and the output range that
// every render replaces.

#include "VoiceRig.h"

#include "params/ValueCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

using namespace Quenwick;
using VoiceTest::VoiceRig;

//==============================================================================
// "Amp: LFO" at 1 turns the LFO into a level modulation (x·LFO + 1)^4, whose
// rate is the strongest low-frequency component of the rectified output.
struct LfoRateCase
{
    float bpm;
    float syncEnable;
    float rate;          // "LFO: RATE" or "LFO: RATE (synced)", whichever the switch selects
    double expectedHz;
};

class LfoRate : public ::testing::TestWithParam<LfoRateCase> {};

TEST_P (LfoRate, ModulatesAtTheRateItsSyncSwitchSelects)
{
    const auto c = GetParam();
    VoiceRig rig (44100.0, c.bpm);
    rig.set (kAmpLfoLevel, 1.0f);
    rig.set (kLfo1SyncMode, c.syncEnable);
    rig.set (c.syncEnable == 1.0f ? kLfo1SyncRate : kLfo1Rate, c.rate);
    rig.noteOn (69);
    const auto out = rig.render (1.2);

    const auto level = VoiceTest::rectified (out.left);
    EXPECT_NEAR (VoiceTest::spectrumPeak (level, (size_t) rig.samples (0.2), (size_t) rig.samples (1.0), rig.rate, 3.0, 40.0, 0.1),
                 c.expectedHz, 0.3);
}

INSTANTIATE_TEST_SUITE_P (SelvoraVoice, LfoRate, ::testing::Values (
    LfoRateCase { 120.0f, 1.0f, 0.761905f, 16.0 },    // 1/8 beat at 120 BPM
    LfoRateCase { 60.0f, 1.0f, 0.761905f, 8.0 },      // the same division at half the tempo
    LfoRateCase { 120.0f, 0.0f, 0.75f, (double) ValueCurves::rateCurve (0.75f) }));   // e^2.5 Hz, tempo ignored

//==============================================================================
// The LFO fades in over "LFO: FADE" (10 ms), holds for "LFO: HOLD", then fades
// out over the fade time, unless HOLD is at its maximum.
class LfoHold : public ::testing::TestWithParam<float> {};

TEST_P (LfoHold, AtMaximumKeepsTheDepthOtherwiseFadesOutAfterTheHoldTime)
{
    const float hold = GetParam();
    VoiceRig rig;
    rig.set (kAmpLfoLevel, 1.0f);
    rig.set (kLfo1SyncMode, 0.0f);
    rig.set (kLfo1Rate, 0.75f);          // 12.2 Hz
    rig.set (kLfo1EnvTime, 0.1f);        // 10 ms fade
    rig.set (kLfo1EnvHold, hold);        // 0.999: 9.97 s
    rig.noteOn (69);
    const auto out = rig.render (10.6);

    // Windows of ten oscillator periods: a steady tone gives a steady level.
    const size_t window = (size_t) rig.samples (10.0 / 440.0);
    const auto spread = [&] (double from, double to)
    {
        const auto levels = VoiceTest::windowedRms (out.left, (size_t) rig.samples (from), (size_t) rig.samples (to), window);
        const auto [low, high] = std::minmax_element (levels.begin(), levels.end());
        return *high / std::max (*low, 1.0e-9f);
    };

    EXPECT_GT (spread (0.5, 1.0), 3.0f) << "modulated while holding";
    EXPECT_GT (spread (9.4, 9.9), 3.0f) << "still holding just before 9.97 s";
    if (hold == 1.0f)
        EXPECT_GT (spread (10.1, 10.6), 3.0f) << "HOLD at maximum holds for ever";
    else
        EXPECT_LT (spread (10.1, 10.6), 1.02f) << "faded out after the hold";
}

INSTANTIATE_TEST_SUITE_P (SelvoraVoice, LfoHold, ::testing::Values (1.0f, 0.999f));

//==============================================================================
// A faint tone keeps the tube in its linear range, where it has gain √2, so
// the fundamental measures the drive stage's gain. At 0.1 the stage is fully
// wet with pre = 0.65 and post = 0.5 / 0.65; above, pre rises to 64.01 and
// the make-up gain stops at 0.45. Gains are relative to "Drive: AMOUNT" 0,
// where the stage passes the dry signal at pre · post = 0.5. (Between 0 and
// 0.1 the dry and the resampled wet signals differ in phase, so their mix
// is no plain sum of gains.)
struct DriveGainCase
{
    float amount;
    double gainOverDry;
};

class DriveGain : public ::testing::TestWithParam<DriveGainCase> {};

double fundamentalWithDrive (float amount)
{
    VoiceRig rig;
    rig.set (kOscTrim, 0.05f);           // about -80 dB into the drive
    rig.set (kDrive, amount);
    rig.noteOn (69);
    const auto out = rig.render (0.5);
    const size_t periods = 88;           // 0.2 s of 440 Hz
    return VoiceTest::toneAmplitude (out.left, (size_t) rig.samples (0.25), (size_t) std::lround (periods * rig.rate / 440.0),
                                     rig.rate, 440.0);
}

TEST_P (DriveGain, FollowsPreGainTubeAndMakeUpGain)
{
    const auto c = GetParam();
    static const double dry = fundamentalWithDrive (0.0f);
    ASSERT_GT (dry, 0.0);
    EXPECT_NEAR (fundamentalWithDrive (c.amount) / dry, c.gainOverDry, c.gainOverDry * 0.01);
}

constexpr double root2 = 1.4142135623730951;
constexpr double preAtHalf = (0.05 + 0.00390625 * 0.9) * 64.0 + 0.01;    // 0.5⁸ = 1/256

INSTANTIATE_TEST_SUITE_P (SelvoraVoice, DriveGain, ::testing::Values (
    DriveGainCase { 0.1f, root2 },                             // all tube, same pre and post
    DriveGainCase { 0.5f, preAtHalf * root2 * 0.45 / 0.5 },    // make-up gain at its floor
    DriveGainCase { 1.0f, 64.01 * root2 * 0.45 / 0.5 }));

//==============================================================================
// A legato note glides over "Pitch: PORTA"; a note started from a released
// key jumps to its pitch whatever PORTA is. The three-pole glide covers about
// a third of the way in a quarter of the PORTA time and arrives within it.
class Glide : public ::testing::TestWithParam<float> {};

TEST_P (Glide, LegatoTakesThePortaTimeAndANewNoteJumps)
{
    const float porta = GetParam();
    const double seconds = ValueCurves::timeCurve (porta) / 1000.0;
    const double from = 220.0, to = 440.0;
    const size_t window = 1764;   // 40 ms at 44.1 kHz

    const auto pitchAround = [window] (const VoiceTest::Stereo& out, const VoiceRig& rig, double centre)
    {
        return VoiceTest::spectrumPeak (out.left, (size_t) rig.samples (centre) - window / 2, window, rig.rate, 150.0, 600.0);
    };

    VoiceRig legato;
    legato.set (kPitchPorta, porta);
    legato.noteOn (57);
    legato.render (0.3);
    legato.noteOn (69);                                  // 57 still held
    const auto glide = legato.render (1.6 * seconds);

    const double early = pitchAround (glide, legato, 0.25 * seconds);
    EXPECT_GT (early, from + 0.1 * (to - from));
    EXPECT_LT (early, from + 0.7 * (to - from));
    EXPECT_NEAR (pitchAround (glide, legato, 1.5 * seconds), to, 2.0);

    VoiceRig jump;
    jump.set (kPitchPorta, porta);
    jump.noteOn (57);
    jump.render (0.3);
    jump.noteOff (57);
    jump.noteOn (69);
    const auto started = jump.render (0.1);
    EXPECT_NEAR (pitchAround (started, jump, 0.05), to, 2.0);
}

INSTANTIATE_TEST_SUITE_P (SelvoraVoice, Glide, ::testing::Values (0.3f, 0.4f));   // 270 ms, 640 ms

//==============================================================================
// The voice replaces its range of both channels, piece by piece, and leaves
// the rest of the buffer alone: held, releasing and long after the release.
struct OutputRangeCase
{
    int startSample;
    int numSamples;
};

class OutputRange : public ::testing::TestWithParam<OutputRangeCase> {};

TEST_P (OutputRange, EverySampleFromStartIsReplacedAndNothingElseTouched)
{
    const auto c = GetParam();
    constexpr float stale = 1000.0f;
    VoiceRig rig;
    rig.noteOn (69);
    rig.render (0.1);

    juce::AudioBuffer<float> buffer (2, c.startSample + c.numSamples + 8);
    for (const double releaseFor : { -1.0, 0.05, 1.0 })
    {
        if (releaseFor >= 0.0)
        {
            rig.noteOff (69);
            rig.render (releaseFor);
        }
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), stale, buffer.getNumSamples());

        rig.voice->renderNextBlock (buffer, c.startSample, c.numSamples);

        for (int channel = 0; channel < 2; ++channel)
        {
            const float* samples = buffer.getReadPointer (channel);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const bool inRange = i >= c.startSample && i < c.startSample + c.numSamples;
                if (inRange)
                    ASSERT_LT (std::abs (samples[i]), 10.0f) << "channel " << channel << ", sample " << i;
                else
                    ASSERT_EQ (samples[i], stale) << "channel " << channel << ", sample " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (SelvoraVoice, OutputRange, ::testing::Values (
    OutputRangeCase { 0, 512 }, OutputRangeCase { 100, 300 }, OutputRangeCase { 37, 1 }, OutputRangeCase { 5, 256 + 17 }));

} // namespace
