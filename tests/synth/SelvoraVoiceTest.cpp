// The voice as a player hears it: notes at the "Init" settings, legato,
// pitch bend, release, tempo-synced times and the band-pass echo at several
// playback rates.

#include "VoiceRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace Quenwick;
using VoiceTest::VoiceRig;

// The parameter is the playback rate in Hz.
class InitNote : public ::testing::TestWithParam<double> {};

TEST_P (InitNote, IsAudibleFiniteAtItsPitchAndSilentAfterRelease)
{
    VoiceRig rig (GetParam());
    rig.noteOn (69);
    const auto held = rig.render (0.6);
    rig.noteOff (69);
    const auto released = rig.render (0.4);

    // ASSERT ends the test here, because a NaN or infinity would make the level and pitch checks
    // below meaningless.
    for (const auto* channel : { &held.left, &held.right, &released.left, &released.right })
        ASSERT_TRUE (VoiceTest::allFinite (*channel));

    // The first 100 ms are left out so that the attack does not lower the measured level.
    EXPECT_GT (VoiceTest::rms (held.left, (size_t) rig.samples (0.1)), 0.05f);
    EXPECT_GT (VoiceTest::rms (held.right, (size_t) rig.samples (0.1)), 0.05f);
    EXPECT_LT (VoiceTest::peakMagnitude (held.left), 4.0f);

    // The pitch window runs from 0.3 s to 0.55 s, inside the 0.6 s rendered, and holds 110 cycles
    // of 440 Hz.
    const auto window = (size_t) rig.samples (0.25);
    EXPECT_NEAR (VoiceTest::spectrumPeak (held.left, (size_t) rig.samples (0.3), window, rig.rate, 100.0, 2000.0), 440.0, 1.0);

    // Release "Amp: REL" 0.1 is 10 ms; 250 ms later nothing is left.
    EXPECT_LT (VoiceTest::peakMagnitude (released.left, (size_t) rig.samples (0.25)), 1.0e-4f);
    EXPECT_LT (VoiceTest::peakMagnitude (released.right, (size_t) rig.samples (0.25)), 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (SelvoraVoice, InitNote, ::testing::Values (44100.0, 96000.0));

// A short attack and decay to a low sustain: a restarted envelope would climb
// back to full level, a legato note stays at the sustain level.
TEST (SelvoraVoice, LegatoNoteGlidesWithoutRestartingTheAmplitudeEnvelope)
{
    // Returns the level just before and just after the second note; the two runs differ only in
    // whether the first key is still down when the second arrives.
    const auto levelAfterSecondNote = [] (bool legato)
    {
        VoiceRig rig;
        rig.set (kAmpEnvDecay, 0.3f);     // 270 ms
        rig.set (kAmpEnvSustain, 0.1f);
        rig.noteOn (69);
        // 0.8 s outlasts the 270 ms decay, so the last 50 ms, measured as "before", lie at the
        // sustain level.
        const auto first = rig.render (0.8);
        // Nothing is rendered between this release and the next note, so the first note gets no
        // time to fade.
        if (! legato)
            rig.noteOff (69);
        rig.noteOn (71);
        const auto second = rig.render (0.05);
        const float before = VoiceTest::rms (first.left, first.left.size() - (size_t) rig.samples (0.05));
        // Covers 10 ms to 50 ms after the second note, early enough in the 270 ms decay that a
        // restarted envelope is still far above the sustain level.
        const float after = VoiceTest::rms (second.left, (size_t) rig.samples (0.01));
        return std::make_pair (before, after);
    };

    const auto [legatoBefore, legatoAfter] = levelAfterSecondNote (true);
    // Guards the ratio below, which would mean nothing if the first note were silent.
    EXPECT_GT (legatoBefore, 0.005f);
    EXPECT_NEAR (legatoAfter / legatoBefore, 1.0f, 0.3f);

    const auto [restartBefore, restartAfter] = levelAfterSecondNote (false);
    EXPECT_GT (restartAfter / restartBefore, 3.0f);
}

// Key 69 stays down while 76 arrives, seven semitones higher: 440 * 2^(7/12) is about 659.3 Hz.
// The first 200 ms after the change are skipped to let the pitch settle.
TEST (SelvoraVoice, LegatoNoteMovesToTheNewPitch)
{
    VoiceRig rig;
    rig.noteOn (69);
    rig.render (0.2);
    rig.noteOn (76);
    const auto out = rig.render (0.5);
    EXPECT_NEAR (VoiceTest::spectrumPeak (out.left, (size_t) rig.samples (0.2), (size_t) rig.samples (0.25), rig.rate, 100.0, 2000.0),
                 440.0 * std::pow (2.0, 7.0 / 12.0), 1.5);
}

struct VelocityCase
{
    float sensitivity;
    float velocity;
    float expectedDb;   // relative to velocity 0.7
};

class Velocity : public ::testing::TestWithParam<VelocityCase> {};

TEST_P (Velocity, ScalesTheNoteBySixtyDecibelsPerUnitAtFullSensitivity)
{
    const auto c = GetParam();
    // Each call plays one note on a fresh rig, so the two levels being compared share no voice
    // state.
    const auto level = [&c] (float velocity)
    {
        VoiceRig rig;
        rig.set (kAmpVeloSens, c.sensitivity);
        rig.noteOn (69, velocity);
        const auto out = rig.render (0.3);
        return VoiceTest::rms (out.left, (size_t) rig.samples (0.1));
    };

    EXPECT_NEAR (20.0f * std::log10 (level (c.velocity) / level (0.7f)), c.expectedDb, 0.1f);
}

// The expected value is 60 * sensitivity * (velocity - 0.7). At full sensitivity velocity 1 gives
// 60 * 0.3 = 18 dB and velocity 0.1 gives 60 * -0.6 = -36 dB; a third of the sensitivity turns 18
// dB into 6 dB.
INSTANTIATE_TEST_SUITE_P (SelvoraVoice, Velocity, ::testing::Values (
    VelocityCase { 0.0f, 1.0f, 0.0f },
    VelocityCase { 0.0f, 0.1f, 0.0f },
    VelocityCase { 1.0f, 1.0f, 18.0f },
    VelocityCase { 1.0f, 0.1f, -36.0f },
    VelocityCase { 1.0f / 3.0f, 1.0f, 6.0f }));

struct BendCase
{
    float range;
    int wheel;
    double expectedHz;
};

class PitchBend : public ::testing::TestWithParam<BendCase> {};

TEST_P (PitchBend, BendsByTheRangeTimes24Semitones)
{
    const auto c = GetParam();
    VoiceRig rig;
    rig.set (kPitchBendRange, c.range);
    rig.noteOn (69);
    // The wheel moves after the note-on, so the bend has to reach a voice that is already playing.
    rig.pitchWheel (c.wheel);
    const auto out = rig.render (0.5);
    // The tolerance is relative, about 5 cents at each pitch: 2.64 Hz at 880 Hz but 0.66 Hz at 220
    // Hz.
    EXPECT_NEAR (VoiceTest::spectrumPeak (out.left, (size_t) rig.samples (0.2), (size_t) rig.samples (0.25), rig.rate, 100.0, 2000.0),
                 c.expectedHz, c.expectedHz * 0.003);
}

INSTANTIATE_TEST_SUITE_P (SelvoraVoice, PitchBend, ::testing::Values (
    BendCase { 0.5f, 16383, 880.0 },                              // +12 semitones
    BendCase { 0.25f, 16383, 440.0 * std::pow (2.0, 0.5) },       // +6
    BendCase { 0.5f, 0, 220.0 },                                  // -12
    BendCase { 0.0f, 16383, 440.0 }));                            // no range

// The band-pass echo alone (the note has ended): its filter tuning follows
// the oscillator frequency and must sound the same at every playback rate.
TEST (SelvoraVoice, BandPassEchoHasTheSameSpectrumAtEveryPlaybackRate)
{
    // Returns the strongest frequency and the level of the echo, both taken from the same stretch
    // of 0.7 s to 1.2 s after the release.
    const auto echoPeak = [] (double rate)
    {
        // The whole run lasts 1.8 s, a twentieth of the wobble cycle, so the filter hardly moves
        // while it is measured.
        VoiceRig rig (rate, 10.0f);    // slow wobble: a cycle every 36 s
        rig.set (kDelayEnable, 1.0f);
        rig.set (kDelaySyncMode, 0.0f);
        rig.set (kDelayLengthL, 0.025f);   // 100 ms
        rig.set (kDelayLengthR, 0.025f);
        rig.set (kBpfDelayMix, 1.0f);
        rig.set (kBpfDelayFeedback, 0.8f);
        rig.set (kBpfDelayCutoff, 0.2f);   // 4 x the note frequency, wobbling up to 8 x
        rig.noteOn (57);                   // 220 Hz
        // Three delay times of 100 ms, so the delay line is filled before the key goes up.
        rig.render (0.3);
        rig.noteOff (57);
        const auto echo = rig.render (1.5);
        const auto from = (size_t) rig.samples (0.7);
        const auto count = (size_t) rig.samples (0.5);
        return std::make_pair (VoiceTest::spectrumPeak (echo.left, from, count, rate, 200.0, 8000.0, 2.0),
                               VoiceTest::rms (echo.left, from, from + count));
    };

    // The 44.1 kHz run is the reference. It is checked on its own first, since rates that all gave
    // silence or a wrong pitch could otherwise agree; the bounds are 792 Hz and 1936 Hz.
    const auto [referenceHz, referenceLevel] = echoPeak (44100.0);
    EXPECT_GT (referenceLevel, 1.0e-3f);
    EXPECT_GT (referenceHz, 220.0 * 4.0 * 0.9);
    EXPECT_LT (referenceHz, 220.0 * 8.0 * 1.1);

    for (double rate : { 48000.0, 88200.0, 96000.0 })
    {
        const auto [hz, level] = echoPeak (rate);
        EXPECT_NEAR (hz, referenceHz, referenceHz * 0.02) << "at " << rate << " Hz";
        // 2 dB either way allows an amplitude ratio of about 0.79 to 1.26.
        EXPECT_NEAR (20.0f * std::log10 (level / referenceLevel), 0.0f, 2.0f) << "at " << rate << " Hz";
    }
}

} // namespace
