// The parts of the preset design tool that need no plug-in: archetypes,
// names, the measurements on known signals, and the quality rules.

#include "Archetypes.h"
#include "BankDesigner.h"
#include "Loudness.h"
#include "PitchEstimate.h"
#include "PresetNames.h"
#include "QualityRules.h"
#include "SoundFeatures.h"
#include "Brightness.h"

#include "params/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace Quenwick::PresetDesign
{
namespace
{
// Shared by the signal generators and the measurements; using two different rates would shift each
// expected frequency and time.
constexpr double sampleRate = 44100.0;

// Puts the same sine on both channels, starting at phase zero. The length is truncated to whole
// samples: 0.5 s gives 22050.
juce::AudioBuffer<float> sine (double hz, float amplitude, double seconds)
{
    juce::AudioBuffer<float> audio (2, (int) (seconds * sampleRate));
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto x = amplitude * (float) std::sin (2.0 * M_PI * hz * i / sampleRate);
        audio.setSample (0, i, x);
        audio.setSample (1, i, x);
    }
    return audio;
}

TEST (PresetDesignArchetypes, CoverTheBankCategoriesWithTheirCounts)
{
    std::map<juce::String, int> counts;
    // Counts are summed, so several archetypes may share a category. The comparison of whole maps
    // also fails on a missing or an additional category. The expected counts add up to 254
    // presets.
    for (const auto& archetype : getArchetypes())
        counts[archetype.category] += archetype.count;
    const std::map<juce::String, int> expected { { "SFX", 62 }, { "Keys", 43 }, { "Lead", 40 }, { "Pad", 34 },
                                                 { "Arp", 23 }, { "Buzz", 21 }, { "Bass", 21 }, { "Bleep", 10 } };
    EXPECT_EQ (counts, expected);
}

TEST (PresetDesignArchetypes, SeededCandidatesAreReproducibleAndInRange)
{
    for (const auto& archetype : getArchetypes())
    {
        SCOPED_TRACE (archetype.category);
        // Equal arguments must give equal draws, while changing just the third argument from 3 to
        // 4 must change the candidate. Each draw gets its own generator, so none depends on how
        // far another has advanced.
        auto first = candidateRandom (DesignSettings::defaultSeed, archetype.category, 3, 1);
        auto again = candidateRandom (DesignSettings::defaultSeed, archetype.category, 3, 1);
        auto other = candidateRandom (DesignSettings::defaultSeed, archetype.category, 4, 1);
        const auto a = drawCandidate (archetype, first);
        EXPECT_EQ (a, drawCandidate (archetype, again));
        EXPECT_NE (a, drawCandidate (archetype, other));
        for (auto value : a)
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f);
    }
}

TEST (PresetDesignArchetypes, RecipesFollowTheCategory)
{
    // A few draws per category; the archetype must hold for every one.
    for (int slot = 0; slot < 8; ++slot)
    {
        // Builds a fresh generator for each call, so the draws of one category do not depend on
        // the order of the calls. The category must exist, because the result of findArchetype is
        // dereferenced unchecked.
        auto draw = [slot] (const char* category)
        {
            auto random = candidateRandom (1, category, slot, 0);
            return drawCandidate (*findArchetype (category), random);
        };
        const auto pad = draw ("Pad");
        // The bound is a cube root because the parameter is cubed on its way to a time: 0.311
        // cubed is 0.03, the point that stands for 300 ms.
        EXPECT_GE (pad[kAmpEnvAttack], std::cbrt (0.03f));   // at least 300 ms
        // One of the two effects is enough; a pad may have either or both.
        EXPECT_TRUE (pad[kPhaserEnable] == 1.0f || pad[kDelayEnable] == 1.0f);
        EXPECT_GT (pad[kOscMod], 0.0f);

        const auto lead = draw ("Lead");
        EXPECT_GT (lead[kPitchPorta], 0.0f);
        EXPECT_GT (lead[kVibraDelayTime], 0.0f);
        EXPECT_GE (lead[kDrive], 0.2f);

        const auto bass = draw ("Bass");
        EXPECT_LE (bass[kLpfCutoffPitchLevel], 0.6f);        // cut-off at most 2 octaves above the note
        EXPECT_GT (bass[kLpfCutoffEnvLevel], 0.5f);

        const auto arp = draw ("Arp");
        // 0.5 is the neutral tuning, so an arp without a delay must have its tuning moved away
        // from the middle.
        EXPECT_TRUE (arp[kBleepTune] != 0.5f || arp[kDelayEnable] == 1.0f);
        // The range of 0 to 1 spans 240 semitones around 0.5, so one semitone is a step of 1/240
        // and 0.55 means 12 semitones up. The trill has to land on a whole semitone, within float
        // rounding.
        const auto trillSemitones = (arp[kBleepTune] - 0.5f) * 240.0f;
        EXPECT_NEAR (trillSemitones, std::round (trillSemitones), 1.0e-3f);
    }
}

TEST (PresetDesignNames, AreUniqueIgnoringCaseAndShortEnough)
{
    // Carried from one archetype to the next, so names must be unique across the whole bank and
    // not just within a category. "Init" is reserved from the start.
    juce::StringArray taken { "Init" };
    for (const auto& archetype : getArchetypes())
    {
        // Reseeding with the same number repeats the random sequence for each archetype, so
        // uniqueness cannot come from the generator and has to come from the taken list.
        juce::Random random (7);
        const auto names = drawNames (archetype.category, archetype.count, random, taken);
        EXPECT_EQ ((int) names.size(), archetype.count) << archetype.category;
        for (const auto& name : names)
            EXPECT_TRUE (isAcceptableName (name)) << name;
    }
    juce::StringArray lowered;
    for (const auto& name : taken)
    {
        // Each name is compared with those before it in lower case, so "Glow" and "GLOW" would
        // count as duplicates.
        EXPECT_FALSE (lowered.contains (name.toLowerCase())) << name;
        lowered.add (name.toLowerCase());
    }
    // The three refusals cover different rules: a name of 29 characters, a leading space, and a
    // letter outside ASCII.
    EXPECT_FALSE (isAcceptableName ("A name that is longer than 24"));
    EXPECT_FALSE (isAcceptableName (" Padded"));
    EXPECT_FALSE (isAcceptableName (juce::String::fromUTF8 ("Caf\xc3\xa9")));
}

TEST (PresetDesignMeasurements, LoudnessOfAStereoSineFollowsBs1770)
{
    // A 997 Hz sine at full scale in both channels reads 0 LUFS; at 0.1 it reads -20.
    const auto loudness = measureLoudness (sine (997.0, 0.1f, 3.0), sampleRate);
    // Loudness adds the power of the channels. One channel alone would read about 3 LU lower, so
    // this also shows that both are counted.
    EXPECT_NEAR (loudness.integratedLufs, -20.0, 0.2);
    // The true peak follows from the amplitude alone: 20 * log10 (0.1) = -20 dB. It does not add
    // up over the channels.
    EXPECT_NEAR (loudness.truePeakDb, -20.0, 0.2);
}

TEST (PresetDesignMeasurements, CentroidAndPitchOfKnownSignals)
{
    const auto tone = sine (440.0, 0.5f, 0.5);
    EXPECT_NEAR (spectralCentroid (tone.getReadPointer (0), tone.getNumSamples(), sampleRate), 440.0, 30.0);

    // A square wave: odd harmonics; the pitch is the fundamental, the centroid well above it.
    std::vector<float> square (4096);
    // The phase runs from 0 to 1 in each period and the sign flips at one half. A period is 44100
    // / 220 = 200.45 samples, not a whole number; a lag of 200 samples would read 220.5 Hz, still
    // inside the tolerance.
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = std::fmod (i * 220.0 / sampleRate, 1.0) < 0.5 ? 0.5f : -0.5f;
    // The search range also contains 110 Hz, an octave below, and 660 Hz, the third harmonic, so
    // choosing either of those fails the test.
    EXPECT_NEAR (estimatePitch (square.data(), (int) square.size(), sampleRate, 100.0, 1000.0), 220.0, 2.0);
    EXPECT_GT (spectralCentroid (square.data(), (int) square.size(), sampleRate), 600.0);
}

TEST (PresetDesignMeasurements, EnvelopeFeaturesOfTheHeldC2)
{
    // A tone that rises linearly over 200 ms from the C2 note-on and stops at
    // its note-off; the next note starts at full level and must not count as
    // the C2's tail.
    const auto& c2 = MeasurementPhrase::notes[MeasurementPhrase::c2];
    const auto nextOn = MeasurementPhrase::notes[MeasurementPhrase::c3].onTime;
    auto audio = sine (65.4, 0.25f, MeasurementPhrase::lengthSeconds);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto t = i / sampleRate;
        // Read from left to right: full level from the next note on, silence before the C2 and
        // between its end and the next note, otherwise the ramp. At 50 ms into the C2 the gain is
        // 0.25, and from 200 ms it stays at 1.
        const auto gain = t >= nextOn ? 1.0 : t < c2.onTime || t >= c2.offTime ? 0.0 : std::min (1.0, (t - c2.onTime) / 0.2);
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, audio.getSample (c, i) * (float) gain);
    }
    const auto features = measureSound (audio, sampleRate);
    EXPECT_TRUE (features.finite);
    // Attack is the time taken to come within 3 dB of the full level. On a linear ramp that is
    // 0.708 of the way up, so 0.2 s gives about 0.142 s.
    EXPECT_NEAR (features.attackSeconds, 0.2 * std::pow (10.0, -3.0 / 20.0), 0.01);
    // The signal is cut to zero at note-off, so a longer tail would mean that the following note
    // had been measured as part of this one.
    EXPECT_LT (features.releaseTailSeconds, 0.02);
    EXPECT_NEAR (features.centroidC2Hz, 65.4, 15.0);
    // The peak of a sine is its amplitude, so 0.25 gives about -12.04 dB.
    EXPECT_NEAR (features.loudestNotePeakDb, 20.0 * std::log10 (0.25), 0.1);
}

// A baseline that must pass the rules of each category used in the case table below. If a limit is
// tightened past one of these values, the first check of OneBrokenRuleFailsThePreset fails before
// anything is broken on purpose.
SoundFeatures goodFeatures (double loudness = -20.0, double centroid = 800.0)
{
    SoundFeatures f;
    f.finite = true;
    f.channelPeakDb[0] = f.channelPeakDb[1] = -8.0;
    f.loudestNotePeakDb = -8.0;
    f.truePeakDb = -7.5;
    f.dcOffsetDb = -120.0;
    f.loudnessLufs = loudness;
    f.centroidC2Hz = centroid;
    f.attackSeconds = 0.2;
    f.releaseTailSeconds = 0.6;
    f.glideSemitones = 2.0;
    return f;
}

// One way to spoil a good sound. breakIt is a plain function pointer, so the lambdas that fill it
// cannot capture anything.
struct RuleCase
{
    const char* description;
    const char* category;
    void (*breakIt) (SoundFeatures&);
};

class PresetDesignRules : public ::testing::TestWithParam<RuleCase>
{
};

// The unchanged features are checked first for the same category, so the later failure can only
// come from the one value that breakIt changed.
TEST_P (PresetDesignRules, OneBrokenRuleFailsThePreset)
{
    const auto& rule = GetParam();
    auto features = goodFeatures();
    EXPECT_TRUE (checkPresetRules (rule.category, features).isEmpty());
    rule.breakIt (features);
    EXPECT_FALSE (checkPresetRules (rule.category, features).isEmpty());
}

// Cases are named by their index because GoogleTest allows just letters, digits and underscores in
// parameter names, and the descriptions contain spaces.
INSTANTIATE_TEST_SUITE_P (
    PresetDesign, PresetDesignRules,
    ::testing::Values (
        RuleCase { "not finite", "Keys", [] (SoundFeatures& f) { f.finite = false; } },
        RuleCase { "denormals", "SFX", [] (SoundFeatures& f) { f.subnormalCount = 3; } },
        RuleCase { "silent right channel", "Lead", [] (SoundFeatures& f) { f.channelPeakDb[1] = -90.0; } },
        RuleCase { "note peak", "Bass", [] (SoundFeatures& f) { f.loudestNotePeakDb = -0.4; } },
        RuleCase { "dc offset", "Buzz", [] (SoundFeatures& f) { f.dcOffsetDb = -55.0; } },
        RuleCase { "pad too fast", "Pad", [] (SoundFeatures& f) { f.attackSeconds = 0.05; } },
        RuleCase { "pad stops at note-off", "Pad", [] (SoundFeatures& f) { f.releaseTailSeconds = 0.1; } },
        RuleCase { "keys ring too long", "Keys", [] (SoundFeatures& f) { f.releaseTailSeconds = 1.6; } },
        RuleCase { "arp rings too long", "Arp", [] (SoundFeatures& f) { f.releaseTailSeconds = 1.6; } },
        RuleCase { "bleep rings too long", "Bleep", [] (SoundFeatures& f) { f.releaseTailSeconds = 1.6; } },
        RuleCase { "lead does not glide", "Lead", [] (SoundFeatures& f) { f.glideSemitones = 0.1; } }),
    [] (const ::testing::TestParamInfo<RuleCase>& info) { return "Case" + std::to_string (info.index); });

TEST (PresetDesignBankRules, LoudnessBassCentroidAndDistanceAreJudgedAgainstTheBank)
{
    std::vector<PresetRecord> presets;
    std::vector<SoundFeatures> features;
    for (int p = 0; p < 5; ++p)
    {
        PresetRecord record { "P" + juce::String (p), "Keys", initValues() };
        // Moves a different parameter in each preset to the far end of its range, a change of at
        // least 0.5. Two presets therefore differ in two parameters, enough for the distance rule
        // to accept the bank.
        record.values[(size_t) p] = record.values[(size_t) p] > 0.5f ? 0.0f : 1.0f;
        presets.push_back (record);
        features.push_back (goodFeatures());
    }
    // The untouched bank must pass as a whole, so that the failures counted further down come from
    // the edits alone.
    for (const auto& f : checkBank (presets, features))
        EXPECT_TRUE (f.isEmpty()) << f.joinIntoString ("; ");

    // The other four presets stay at -20 LUFS, so the median does not move and the distance is
    // exactly 3.5.
    features[1].loudnessLufs = -23.5;                           // 3.5 LU under the median
    presets[2].category = "Bass";
    // Four of the five centroids stay at 800 Hz, which keeps the median there. The category had to
    // become Bass for the brightness rule to apply.
    features[2].centroidC2Hz = 900.0;                           // brighter than the median
    presets[4].values = presets[3].values;                      // a copy of preset 3
    const auto failures = checkBank (presets, features);
    EXPECT_TRUE (failures[0].isEmpty());
    EXPECT_EQ (failures[1].size(), 1);
    EXPECT_EQ (failures[2].size(), 1);
    // Of two equal presets, the earlier one passes and the later one takes the failure, so a
    // single copy is reported once.
    EXPECT_TRUE (failures[3].isEmpty());
    EXPECT_EQ (failures[4].size(), 1);
}

// The level follows a power law, so a gain in dB becomes a factor on the parameter: the gain is
// divided by 20 times the exponent, then raised from log10. For +6 dB the factor is about 1.189,
// which takes 0.5 to 0.595.
TEST (PresetDesignTrim, MovesLoudnessThroughTheLevelCurve)
{
    // levelCurve (x) = 15.84893 x^3.986314: +6 dB from 0.5 is 0.5 * 10^(6 / 79.73).
    EXPECT_NEAR (trimForLoudness (0.5f, -26.0, -20.0), 0.5 * std::pow (10.0, 6.0 / (20.0 * 3.986314)), 1.0e-6);
    // With no loudness difference the factor is 10^0 = 1, so the trim must come back unchanged.
    EXPECT_FLOAT_EQ (trimForLoudness (0.4f, -20.0, -20.0), 0.4f);
}

} // namespace
} // namespace Quenwick::PresetDesign
