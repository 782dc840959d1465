/*
 * Snaps dragged control values to musically useful steps. makeParamConvert picks a converter class
 * from the parameter table, and the control then passes each value through convert. Most classes
 * round with quantizeToSteps; the beat-sync class first reads another parameter through source,
 * and the vibrato depth is rounded on its curve instead.
 */
#include "params/ParamConvert.h"

#include "params/ParameterTable.h"
#include "params/VibratoDepthCurve.h"

#include <cmath>

namespace Quenwick
{

namespace
{
    /** Parameters snapped to a fixed number of steps over 0..1, coarse and in fine mode. */
    struct TuneSteps
    {
        int index;
        float coarse;
        float fine;
    };

    constexpr TuneSteps tuneSteps[] = {
        { kPitchOctave, 20.0f, 240.0f },            // octaves; fine: semitones
        { kHpfDelayCutoff, 20.0f, 240.0f },
        { kBpfDelayCutoff, 20.0f, 240.0f },
        { kPitchLfo1Level, 240.0f, 24000.0f },      // semitones; fine: cents
        { kBleepTune, 240.0f, 24000.0f },
        { kLpfCutoffPitchLevel, 240.0f, 20.0f },    // semitones; fine: octaves
        { kLpfCutoffEnvLevel, 240.0f, 20.0f },
        { kLpfCutoffLfoLevel, 240.0f, 20.0f },
        { kHpfCutoffPitchLevel, 240.0f, 20.0f },
        { kHpfCutoffEnvLevel, 240.0f, 20.0f },
        { kHpfCutoffLfoLevel, 240.0f, 20.0f },
    };

    // Half-width of the catch zone around 0.5, tested only outside fine mode.
    constexpr double vibratoCentreSnap = 0.0025;

    /** Snaps the vibrato depth to whole semitones (fine: cents) of its depth
        curve; the linear middle region (within one semitone) is left free. */
    float snapVibratoDepth (float value, bool fineMode) noexcept
    {
        const double x = (double) value - 0.5;

        if (! fineMode && std::abs (x) < vibratoCentreSnap)
            return 0.5f;

        if (std::abs (x) < VibratoDepthCurve::linearRange)
            return value;

        // One unit of depth is 240 semitones, or 24000 cents.
        const double stepsPerUnit = fineMode ? 24000.0 : 240.0;
        const double depthSteps = VibratoDepthCurve::cubicDepth (x) * stepsPerUnit;
        // Rounds halves away from zero, so both directions behave alike: 3.6 semitones becomes 4
        // and -3.6 becomes -4.
        const double snapped = x > 0 ? std::trunc (depthSteps + 0.5) : std::trunc (depthSteps - 0.5);

        // Goes back from the rounded depth to a control position, so the steps are even in pitch
        // but not in control travel.
        return (float) (0.5 + VibratoDepthCurve::offsetForCubicDepth (snapped / stepsPerUnit));
    }

    constexpr float centreSnap = 0.0025f;
    // Over 8 beats, 32 steps are a quarter of a beat each and 1024 steps 1/128 of a beat.
    constexpr float beatSteps = 32.0f;
    constexpr float fineBeatSteps = 1024.0f;
}

float quantizeToSteps (float value, float steps) noexcept
{
    // With 7 steps, 0.3 gives 2.1 + 0.5, cut to 2, so 2/7. There is no clamping, and steps must
    // not be zero.
    return std::trunc (value * steps + 0.5f) / steps;
}

// Keeps a reference to valueSource, which must outlive the converter.
ParamConvert::ParamConvert (StringConvert::Parameters& valueSource, int index) noexcept
    : source (valueSource), parameterIndex (index)
{
}

float QuantizeParamConvert::convert (float value, bool) const
{
    return value;
}

float CenterQuantizeParamConvert::convert (float value, bool fineMode) const
{
    if (! fineMode && std::abs (value - 0.5f) < centreSnap)
        return 0.5f;

    return value;
}

float BeatSyncQuantizeParamConvert::convert (float value, bool fineMode) const
{
    const int syncSwitch = getSyncSwitch (parameterIndex);

    // The kNoSyncSwitch test comes first so that -1 is never passed to getValue as an index.
    if (syncSwitch == kNoSyncSwitch || source.getValue (syncSwitch) != 1.0f)
        return value;

    // With the switch on, 0.3 becomes 10/32 (2.5 beats), or 307/1024 in fine mode.
    return quantizeToSteps (value, fineMode ? fineBeatSteps : beatSteps);
}

float TuneQuantizeParamConvert::convert (float value, bool fineMode) const
{
    // Handled before the search because kVibraTune has no entry in tuneSteps.
    if (parameterIndex == kVibraTune)
        return snapVibratoDepth (value, fineMode);

    for (const auto& steps : tuneSteps)
        if (steps.index == parameterIndex)
            return quantizeToSteps (value, fineMode ? steps.fine : steps.coarse);

    // Reached only by a parameter without an entry in tuneSteps; a new TuneQuantize row needs one
    // to snap.
    return value;
}

std::shared_ptr<ParamConvert> makeParamConvert (StringConvert::Parameters& source, int index)
{
    switch (getConverterKind (index))
    {
        case ConverterKind::EqQuantize:       return std::make_shared<EqQuantizeParamConvert> (source, index);
        case ConverterKind::BendQuantize:     return std::make_shared<BendQuantizeParamConvert> (source, index);
        case ConverterKind::NoteQuantize:     return std::make_shared<NoteQuantizeParamConvert> (source, index);
        case ConverterKind::CenterQuantize:   return std::make_shared<CenterQuantizeParamConvert> (source, index);
        case ConverterKind::BeatSyncQuantize: return std::make_shared<BeatSyncQuantizeParamConvert> (source, index);
        case ConverterKind::TuneQuantize:     return std::make_shared<TuneQuantizeParamConvert> (source, index);
        case ConverterKind::Quantize:         break;
    }

    // Serves the Quantize kind, which is also what getConverterKind reports for an index outside
    // the table.
    return std::make_shared<QuantizeParamConvert> (source, index);
}

} // namespace Quenwick
