#include "params/StringConvert.h"

#include "params/BeatDivisions.h"
#include "params/ParameterTable.h"
#include "params/ValueCurves.h"
#include "params/VibratoDepthCurve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

// All arithmetic is single precision with the float overloads of the maths
// functions; printf widens the float results to double.

namespace Quenwick
{
namespace
{
    // Texts are formatted into a buffer of this size, so at most 23 characters survive.
    constexpr size_t textBufferSize = 24;

    template <typename... Args>
    juce::String format (const char* formatString, Args... args)
    {
        char buffer[textBufferSize];
        std::snprintf (buffer, sizeof (buffer), formatString, args...);
        return juce::String (buffer);
    }

    /** Integer part (towards zero); NaN gives 0 and values beyond int are clamped. */
    int truncToInt (float x) noexcept
    {
        constexpr float limit = 2147483520.0f; // the largest float below 2^31
        return std::isnan (x) ? 0 : (int) std::clamp (x, -limit, limit);
    }

    constexpr std::array<const char*, 7> filterTypeNames {
        "Low pass", "High pass", "Band pass", "Notch", "Peak EQ", "Low shelf", "High shelf"
    };

    const char* filterTypeName (float value) noexcept
    {
        const int position = truncToInt (value * 6.0f);
        return filterTypeNames[(size_t) std::clamp (position, 0, (int) filterTypeNames.size() - 1)];
    }

    using ValueCurves::frequencyCurve;
    using ValueCurves::levelCurve;
    using ValueCurves::rateCurve;
    using ValueCurves::timeCurve;

    // ---- shared sub-rules ----

    juce::String hertzText (float f)
    {
        if (f < 1.0f)
            return format ("%.2fHz", f);
        if (f < 10.0f)
            return format ("%.1fHz", f);
        if (f < 1000.0f)
            return format ("%dHz", truncToInt (f + 0.5f));
        if (f < 10000.0f)
            return format ("%.1fkHz", f / 1000.0f);
        return format ("%dkHz", truncToInt (f / 1000.0f + 0.5f));
    }

    /** t in milliseconds; zero, negative and NaN show "0". */
    juce::String timeText (float t)
    {
        if (t >= 1000.0f)
            return format ("%.1fs", t / 1000.0f);
        if (t >= 1.0f)
            return format ("%.0fms", std::floor (t + 0.5f));
        if (t > 0.0f)
            return format ("%.0fus", t * 1000.0f);
        return "0";
    }

    /** 0 to 8 beats. */
    juce::String beatsText (float v) { return format ("%.2fbt", v * 8.0f); }

    juce::String curveTimeText (float v) { return timeText (timeCurve (v)); }

    /** The gain a value v stands for, in decibels; v == 0 is silence. */
    juce::String decibelText (float v, float gain)
    {
        return v == 0.0f ? juce::String ("-Inf dB") : format ("%.1fdB", 20.0f * std::log10 (gain) + 0.00001f);
    }

    // ---- rules ----

    juce::String percentText (float v)
    {
        return v == 0.0f ? juce::String ("Off") : format ("%d%%", truncToInt (v * 100.0f));
    }

    /** -100% .. +100% around the centre. */
    juce::String bipolarPercentText (float v)
    {
        return v == 0.5f ? juce::String ("Off") : format ("%d%%", truncToInt ((v - 0.5f) * 200.0f));
    }

    juce::String mixText (float v)
    {
        const int first = truncToInt ((1.0f - v) * 100.0f + 0.5f);
        return format ("%d/%d", first, 100 - first);
    }

    /** Whole octaves show as "+1oct", anything else in semitones. */
    juce::String octaveText (float v)
    {
        const float x = v - 0.5f;
        const float octaves = x * 20.0f;
        const int semitones = truncToInt (std::floor (octaves * 12.0f + 0.5f));

        if (std::abs (semitones) % 12 != 0)
            return std::abs (x) == 0.0f ? juce::String ("0") : format ("%+.0fst", octaves * 12.0f);
        if (std::abs (octaves) < 1.0f)
            return "0oct";
        return format ("%+doct", truncToInt (std::floor (octaves + 0.5f)));
    }

    juce::String semitonesText (float v)
    {
        if (v == 0.5f)
            return "Off";
        const float semitones = (v - 0.5f) * 240.0f;
        return format (std::abs (semitones) >= 99.99f ? "%+.0fst" : "%+.2fst", semitones);
    }

    /** Cents within a semitone either side of the centre, semitones beyond. */
    juce::String vibratoText (float v)
    {
        if (v == 0.5f)
            return "Off";
        const float x = v - 0.5f;
        const float semitones = VibratoDepthCurve::depth (x) * 240.0f;
        if (std::abs (x) < (float) VibratoDepthCurve::linearRange)
            return format ("%+.0fct", semitones * 100.0f);
        return format ("%+.2fst", semitones);
    }

    juce::String rangeText (float v)
    {
        const float f = frequencyCurve (v);
        return f < 1000.0f ? format ("%dHz", truncToInt (f + 0.5f)) : format ("%.0fkHz", f / 1000.0f);
    }

    /** Delay lengths up to 4 s: through samples and back, so the rate cancels
        unless it is 0 (then the result is NaN and shows "0"). */
    juce::String delayTimeText (float v, float sampleRate)
    {
        return timeText (v * 4000.0f * sampleRate / 1000.0f * 1000.0f / sampleRate);
    }

    /** Signed whole semitones, up to 120 either side of the centre. */
    juce::String transposeText (float v)
    {
        return std::abs (v - 0.5f) == 0.0f ? juce::String ("0") : format ("%+.0fst", (v - 0.5f) * 240.0f);
    }

    /** Unsigned whole semitones of modulation depth either side of the centre. */
    juce::String amountText (float v)
    {
        return v == 0.5f ? juce::String ("Off") : format ("%.0fst", std::abs (v - 0.5f) * 240.0f);
    }

    juce::String delayTuneText (float v)
    {
        return v == 0.0f ? juce::String ("0") : format ("%+.0fst", ((v * 0.5f + 0.5f) - 0.5f) * 240.0f);
    }
}

SelvoraStringConvert::SelvoraStringConvert (int index, Parameters& source) noexcept
    : parameterIndex (index), parameters (&source)
{
}

juce::String SelvoraStringConvert::syncedTimeText (float v) const
{
    return parameters->getValue (getSyncSwitch (parameterIndex)) == 1.0f ? beatsText (v) : curveTimeText (v);
}

juce::String SelvoraStringConvert::toString (float v) const
{
    // Indices past the table (the host placeholders) have the rule Plain.
    switch (getDisplayRule (parameterIndex))
    {
        case DisplayRule::OnOff:          return v == 1.0f ? "On" : "Off";
        case DisplayRule::Plain:          return format ("%.3f", v);
        case DisplayRule::Percent:        return percentText (v);
        case DisplayRule::Level:          return decibelText (v, v);
        case DisplayRule::Mix:            return mixText (v);
        case DisplayRule::Gain:           return decibelText (v, levelCurve (v));
        case DisplayRule::Time:           return curveTimeText (v);
        case DisplayRule::Octave:         return octaveText (v);
        case DisplayRule::Bend:           return format ("%.0fst", v * 24.0f);
        case DisplayRule::BipolarPercent: return bipolarPercentText (v);
        case DisplayRule::Semitones:      return semitonesText (v);
        case DisplayRule::Transpose:      return transposeText (v);
        case DisplayRule::Amount:         return amountText (v);
        case DisplayRule::Rate:           return hertzText (rateCurve (v));
        case DisplayRule::SyncedTime:     return syncedTimeText (v);
        case DisplayRule::SyncedHold:     return v == 1.0f ? juce::String ("Inf") : syncedTimeText (v);
        case DisplayRule::Division:       return getBeatDivisionName (getBeatDivisionPosition (v));
        case DisplayRule::Vibrato:        return vibratoText (v);
        case DisplayRule::Velocity:       return format ("%.0fdB", v * 60.0f);
        case DisplayRule::Hz:             return hertzText (v);
        case DisplayRule::Range:          return rangeText (v);
        case DisplayRule::DelayTime:      return delayTimeText (v, parameters->getSampleRate());
        case DisplayRule::DelayTune:      return delayTuneText (v);
        case DisplayRule::FilterType:     return filterTypeName (v);
        case DisplayRule::EqFrequency:    return hertzText (frequencyCurve (v));
        case DisplayRule::EqGain:         return format ("%.0fdB", (v - 0.5f) * 100.0f);
    }
    return {};
}

} // namespace Quenwick
