// Display texts of parameter values: every display rule with the boundaries
// of its branches, the tempo-synced forms, the sample-rate dependent delay
// times, the division and filter-type lists, the host placeholders and the
// 23-character limit. Expected texts follow from the formulas evaluated in
// single precision and formatted with the documented printf formats.

#include "params/StringConvert.h"
#include "params/ParameterTable.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace Quenwick
{
namespace
{

struct FakeSynthesizer : public StringConvert::Parameters
{
    float getValue (int index) override { return isParameterIndex (index) ? values[(size_t) index] : 0.0f; }
    float getSampleRate() override { return sampleRate; }

    std::array<float, kNumParameters> values {};
    float sampleRate = 44100.0f;
};

juce::String textOf (StringConvert::Parameters& synthesizer, int index, float value)
{
    return SelvoraStringConvert (index, synthesizer).toString (value);
}

struct DisplayCase
{
    int index;
    float value;
    const char* expected;
};

void expectTexts (StringConvert::Parameters& synthesizer, std::initializer_list<DisplayCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (textOf (synthesizer, c.index, c.value), juce::String (c.expected))
            << "index " << c.index << ", value " << c.value;
}

// Rules that read nothing but the value (every sync switch off).
TEST (StringConvert, ValueOnlyRules)
{
    FakeSynthesizer synthesizer;
    expectTexts (synthesizer, {
        // OnOff: only exactly 1.0 is on.
        { 0, 1.0f, "On" }, { 0, 0.999f, "Off" }, { 0, 0.0f, "Off" }, { 101, 1.0f, "On" }, { 84, 0.5f, "Off" },

        // Plain
        { 1, 0.5f, "0.500" }, { 1, 0.12345f, "0.123" }, { 94, 1.0f, "1.000" }, { 100, 0.0f, "0.000" }, { 112, 0.25f, "0.250" },

        // Percent: truncated, 0 is Off.
        { 2, 0.0f, "Off" }, { 2, 0.005f, "0%" }, { 2, 1.0f, "100%" }, { 3, 0.999f, "99%" }, { 20, 0.29f, "29%" },
        { 119, 0.123f, "12%" },

        // Level: 20 log10 v.
        { 5, 1.0f, "0.0dB" }, { 5, 0.5f, "-6.0dB" }, { 5, 0.1f, "-20.0dB" }, { 5, 0.0f, "-Inf dB" },

        // Mix: rounded share of the first waveform.
        { 6, 0.0f, "100/0" }, { 6, 1.0f, "0/100" }, { 6, 0.3f, "70/30" }, { 6, 0.304f, "70/30" }, { 6, 0.306f, "69/31" },

        // Gain: level curve in dB; unity at 0.5, +24 dB at 1.
        { 10, 0.0f, "-Inf dB" }, { 10, 0.5f, "0.0dB" }, { 60, 1.0f, "24.0dB" }, { 121, 0.25f, "-24.0dB" },
        { 121, 0.75f, "14.0dB" },

        // Time: 10000 v^3 ms through every branch of the time text.
        { 11, 0.0f, "0" }, { 11, -0.1f, "0" }, { 11, 0.04f, "640us" }, { 11, 0.1f, "10ms" }, { 14, 0.3f, "270ms" },
        { 14, 0.46f, "973ms" }, { 14, 0.47f, "1.0s" }, { 11, 0.6f, "2.2s" }, { 11, 1.0f, "10.0s" },

        // Bend: whole semitones, 0..24.
        { 13, 0.0f, "0st" }, { 13, 0.5f, "12st" }, { 13, 0.52f, "12st" }, { 13, 0.53f, "13st" }, { 13, 1.0f, "24st" },

        // BipolarPercent around 0.5, truncated towards zero.
        { 15, 0.5f, "Off" }, { 15, 0.501f, "0%" }, { 15, 0.499f, "0%" }, { 15, 0.25f, "-50%" }, { 15, 0.0f, "-100%" },
        { 15, 1.0f, "100%" },

        // Semitones: two decimals below 99.99 semitones, whole ones from there.
        { 16, 0.5f, "Off" }, { 16, 0.5f + 1.0f / 240.0f, "+1.00st" }, { 16, 0.49f, "-2.40st" }, { 51, 0.9f, "+96.00st" },
        { 51, 0.5f + 99.98f / 240.0f, "+99.98st" }, { 51, 0.5f + 99.995f / 240.0f, "+100st" },
        { 16, 0.5f - 99.995f / 240.0f, "-100st" }, { 16, 1.0f, "+120st" }, { 16, 0.0f, "-120st" },

        // Transpose: signed whole semitones, 0 at the centre.
        { 17, 0.5f, "0" }, { 17, 0.5f + 1.0f / 240.0f, "+1st" }, { 22, 0.49f, "-2st" }, { 17, 1.0f, "+120st" },
        { 22, 0.0f, "-120st" },

        // Amount: unsigned semitones.
        { 18, 0.5f, "Off" }, { 19, 0.45f, "12st" }, { 23, 0.55f, "12st" }, { 24, 0.0f, "120st" }, { 18, 1.0f, "120st" },

        // Velocity
        { 61, 0.0f, "0dB" }, { 61, 1.0f / 3.0f, "20dB" }, { 61, 1.0f, "60dB" },

        // DelayTune: upper half of the tune curve, in semitones.
        { 108, 0.0f, "0" }, { 108, 0.01f, "+1st" }, { 111, 0.5f, "+60st" }, { 111, 1.0f, "+120st" },

        // EqGain: -50..+50 dB.
        { 116, 0.5f, "0dB" }, { 116, 0.0f, "-50dB" }, { 120, 1.0f, "50dB" }, { 120, 0.25f, "-25dB" },
    });
}

// The hertz text through a free rate, the phaser rate and the equaliser and phaser frequency curves.
TEST (StringConvert, FrequencyRules)
{
    FakeSynthesizer synthesizer;
    expectTexts (synthesizer, {
        // Hz: the value itself.
        { 96, 0.0f, "0.00Hz" }, { 96, 0.25f, "0.25Hz" }, { 96, 0.999f, "1.00Hz" }, { 96, 1.0f, "1.0Hz" },

        // Rate: e^((v - 0.5) * 10) Hz.
        { 26, 0.0f, "0.01Hz" }, { 30, 0.25f, "0.08Hz" }, { 41, 0.5f, "1.0Hz" }, { 52, 0.73f, "10.0Hz" },
        { 30, 0.74f, "11Hz" }, { 30, 0.9f, "55Hz" }, { 26, 1.0f, "148Hz" },

        // EqFrequency: about 20 Hz to 20 kHz, all branches from 10 Hz up.
        { 114, 0.0f, "20Hz" }, { 114, 0.5f, "640Hz" }, { 118, 0.6f, "1.3kHz" }, { 118, 0.85f, "7.1kHz" },
        { 114, 0.9f, "10kHz" }, { 118, 1.0f, "20kHz" },

        // Range: whole hertz below 1 kHz, whole kilohertz above.
        { 97, 0.0f, "20Hz" }, { 97, 0.5f, "640Hz" }, { 98, 0.7f, "3kHz" }, { 98, 0.75f, "4kHz" }, { 98, 1.0f, "20kHz" },
    });
}

TEST (StringConvert, OctaveAndVibratoRules)
{
    FakeSynthesizer synthesizer;
    expectTexts (synthesizer, {
        // Octave: whole octaves as such, other offsets in semitones.
        { 12, 0.5f, "0oct" }, { 12, 0.55f, "+1oct" }, { 12, 0.45f, "-1oct" }, { 12, 0.6f, "+2oct" },
        { 12, 1.0f, "+10oct" }, { 12, 0.0f, "-10oct" }, { 12, 0.5f + 1.0f / 240.0f, "+1st" },
        { 12, 0.5f - 1.0f / 240.0f, "-1st" }, { 12, 0.5f + 13.0f / 240.0f, "+13st" }, { 12, 0.575f, "+18st" },
        // Offsets that round to 0 or to 12 semitones but stay under an octave.
        { 12, 0.5f + 0.4f / 240.0f, "0oct" }, { 12, 0.5485f, "0oct" }, { 12, 0.4515f, "0oct" }, { 12, 0.551f, "+1oct" },

        // Vibrato: cents on the linear piece (|x| < 0.2), semitones on the cubic one.
        { 40, 0.5f, "Off" }, { 40, 0.6f, "+50ct" }, { 40, 0.4f, "-50ct" }, { 40, 0.69f, "+95ct" },
        { 40, 0.7f, "+100ct" }, { 40, 0.3f, "-100ct" }, { 40, 0.71f, "+2.28st" }, { 40, 0.75f, "+8.76st" },
        { 40, 1.0f, "+120.00st" }, { 40, 0.0f, "-120.00st" },
    });
}

TEST (StringConvert, DivisionsAndFilterTypes)
{
    FakeSynthesizer synthesizer;
    expectTexts (synthesizer, {
        // Division: position (int) ((1 - v) * 20), clamped.
        { 34, 1.0f, "1/64 t" }, { 34, 20.0f / 21.0f, "1/64 t" }, { 45, 19.0f / 21.0f, "1/64" },
        { 56, 2.0f / 21.0f, "1 t" }, { 104, 0.761905f, "1/32" }, { 105, 0.5f, "1/8" }, { 34, 1.0f / 21.0f, "1" },
        { 34, 0.05f, "1" }, { 34, 0.0f, "1 d" }, { 45, 2.0f, "1/64 t" }, { 56, -1.0f, "1 d" },
        { 34, std::numeric_limits<float>::quiet_NaN(), "1/64 t" },

        // FilterType: position (int) (v * 6), clamped.
        { 113, 0.0f, "Low pass" }, { 113, 1.0f / 7.0f, "Low pass" }, { 113, 2.0f / 7.0f, "High pass" },
        { 117, 3.0f / 7.0f, "Band pass" }, { 117, 0.5f, "Notch" }, { 117, 0.66f, "Notch" }, { 113, 5.0f / 7.0f, "Peak EQ" },
        { 113, 0.83f, "Peak EQ" }, { 113, 0.9f, "Low shelf" }, { 117, 0.99f, "Low shelf" }, { 117, 1.0f, "High shelf" }, { 117, 1.5f, "High shelf" }, { 113, -0.2f, "Low pass" },
    });
}

// Synced times read their group's switch: beats only while it is exactly 1.0.
TEST (StringConvert, SyncedTimesFollowTheirSwitch)
{
    struct SyncedCase
    {
        int index;
        int syncSwitch;
        float switchValue;
        float value;
        const char* expected;
    };

    const SyncedCase cases[] = {
        { 31, 28, 0.0f, 0.6f, "2.2s" },    { 31, 28, 1.0f, 0.5f, "4.00bt" }, { 31, 28, 0.999f, 0.6f, "2.2s" },
        { 35, 28, 1.0f, 0.0f, "0.00bt" },  { 35, 28, 0.0f, 0.0f, "0" },      { 36, 28, 1.0f, 1.0f, "8.00bt" },
        { 42, 38, 1.0f, 0.0625f, "0.50bt" }, { 47, 38, 0.0f, 0.04f, "640us" }, { 53, 49, 1.0f, 0.3f, "2.40bt" },
        { 58, 49, 0.0f, 0.2f, "80ms" },    { 64, 63, 1.0f, 0.6f, "4.80bt" }, { 72, 63, 0.0f, 1.0f, "10.0s" },
        { 75, 74, 1.0f, 0.5f, "4.00bt" },  { 83, 74, 0.0f, 0.3f, "270ms" },  { 85, 84, 1.0f, 0.5f, "4.00bt" },
        { 93, 84, 0.0f, 0.1f, "10ms" },

        // Hold: 1.0 is Inf in either mode, anything else as a synced time.
        { 33, 28, 0.0f, 1.0f, "Inf" },     { 33, 28, 1.0f, 1.0f, "Inf" },    { 37, 28, 1.0f, 0.5f, "4.00bt" },
        { 44, 38, 0.0f, 0.6f, "2.2s" },    { 48, 38, 1.0f, 0.0f, "0.00bt" }, { 55, 49, 0.0f, 0.999f, "10.0s" },
        { 59, 49, 1.0f, 0.3f, "2.40bt" },
    };

    for (const auto& c : cases)
    {
        FakeSynthesizer synthesizer;
        synthesizer.values[(size_t) c.syncSwitch] = c.switchValue;
        EXPECT_EQ (textOf (synthesizer, c.index, c.value), juce::String (c.expected))
            << "index " << c.index << ", switch " << c.syncSwitch << " at " << c.switchValue << ", value " << c.value;
    }
}

TEST (StringConvert, SyncedTimeIgnoresOtherGroupsSwitches)
{
    FakeSynthesizer synthesizer;
    for (const int syncSwitch : { 28, 49, 63, 74, 84, 101 })
        synthesizer.values[(size_t) syncSwitch] = 1.0f;

    expectTexts (synthesizer, { { 42, 0.6f, "2.2s" }, { 46, 0.3f, "270ms" }, { 48, 0.6f, "2.2s" } });
}

// Delay times go through samples at the current rate and back.
TEST (StringConvert, DelayTimeAtTwoSampleRates)
{
    for (const float sampleRate : { 44100.0f, 96000.0f })
    {
        SCOPED_TRACE (sampleRate);
        FakeSynthesizer synthesizer;
        synthesizer.sampleRate = sampleRate;
        expectTexts (synthesizer, {
            { 102, 0.0f, "0" }, { 102, 0.0001f, "400us" }, { 102, 0.0002499f, "1000us" }, { 103, 0.125f, "500ms" },
            { 103, 0.1876f, "750ms" }, { 102, 0.2499f, "1000ms" }, { 102, 0.25f, "1.0s" }, { 102, 0.3f, "1.2s" },
            { 103, 0.5f, "2.0s" }, { 103, 1.0f, "4.0s" },
        });
    }
}

TEST (StringConvert, DelayTimeWithoutSampleRateShowsZero)
{
    FakeSynthesizer synthesizer;
    synthesizer.sampleRate = 0.0f;
    expectTexts (synthesizer, { { 102, 0.5f, "0" }, { 103, 1.0f, "0" } });
}

TEST (StringConvert, PlaceholdersArePlain)
{
    FakeSynthesizer synthesizer;
    synthesizer.values.fill (1.0f);
    for (int index = kNumParameters; index < kNumHostParameters; ++index)
    {
        EXPECT_EQ (textOf (synthesizer, index, 0.0f), "0.000") << index;
        EXPECT_EQ (textOf (synthesizer, index, 0.75f), "0.750") << index;
    }
}

TEST (StringConvert, TextsAreCutAfter23Characters)
{
    FakeSynthesizer synthesizer;
    expectTexts (synthesizer, {
        { 1, 1.0e30f, "10000000150474662198766" },    // "%.3f" of 1e30 has 35 characters
        { 125, -1.0e20f, "-100000002004087734272." },
        { 61, 1.0e30f, "59999999089459243770657" },   // "%.0fdB" of 6e31
    });
}

// Any value, however wild, gives a text of 1..23 characters for every host index.
TEST (StringConvert, EveryIndexGivesShortTextForAnyValue)
{
    const float values[] = { 0.0f, 0.5f, 1.0f, -1.0f, 2.0f, 1.0e30f, -1.0e30f,
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min() };

    for (const float switchValue : { 0.0f, 1.0f })
    {
        FakeSynthesizer synthesizer;
        synthesizer.values.fill (switchValue);
        for (int index = 0; index < kNumHostParameters; ++index)
            for (const float value : values)
            {
                const auto text = textOf (synthesizer, index, value);
                EXPECT_GE (text.length(), 1) << "index " << index << ", value " << value;
                EXPECT_LE (text.length(), 23) << "index " << index << ", value " << value;
            }
    }
}

} // namespace
} // namespace Quenwick
