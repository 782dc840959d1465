#pragma once

#include "params/StringConvert.h"

#include <memory>

namespace Quenwick
{

/** Snaps a value the user is dragging to the steps that make sense for one
    parameter (semitones, beat divisions, filter types). Runs on the message
    thread, for the editor's controls. */
class ParamConvert
{
public:
    ParamConvert (StringConvert::Parameters& source, int parameterIndex) noexcept;
    virtual ~ParamConvert() = default;

    /** The value to set instead of value; fineMode is the control's fine-adjust state. */
    virtual float convert (float value, bool fineMode) const = 0;

    int getParameterIndex() const noexcept { return parameterIndex; }

protected:
    StringConvert::Parameters& source;
    const int parameterIndex;
};

/** Leaves values unchanged. */
class QuantizeParamConvert : public ParamConvert
{
public:
    using ParamConvert::ParamConvert;
    float convert (float value, bool fineMode) const override;
};

/** nearest (value * steps) / steps, with nearest (x) = integer part of x + 0.5. */
float quantizeToSteps (float value, float steps) noexcept;

/** Snaps to numSteps + 1 evenly spaced positions over 0..1. */
template <int numSteps>
class FixedStepsParamConvert : public ParamConvert
{
public:
    using ParamConvert::ParamConvert;
    float convert (float value, bool) const override { return quantizeToSteps (value, (float) numSteps); }
};

/** Filter types: 8 positions. */
using EqQuantizeParamConvert = FixedStepsParamConvert<7>;

/** Pitch-bend range: 25 positions (0..24 semitones). */
using BendQuantizeParamConvert = FixedStepsParamConvert<24>;

/** Synced rates and delay lengths: 22 beat-division positions. */
using NoteQuantizeParamConvert = FixedStepsParamConvert<21>;

/** Values whose neutral setting is 0.5: outside fine mode, values within 0.0025 of it snap to exactly 0.5. */
class CenterQuantizeParamConvert : public ParamConvert
{
public:
    using ParamConvert::ParamConvert;
    float convert (float value, bool fineMode) const override;
};

/** Tempo-synced times: while the group's sync switch reads exactly 1.0, values
    snap to 1/32 (fine: 1/1024) of the 0..8 beat range; otherwise unchanged. */
class BeatSyncQuantizeParamConvert : public ParamConvert
{
public:
    using ParamConvert::ParamConvert;
    float convert (float value, bool fineMode) const override;
};

/** Pitch and cutoff offsets: snap to semitone-sized steps of the parameter
    (coarse and fine step counts per parameter), and the vibrato depth to whole
    semitones (or cents in fine mode) on its cubic depth curve. */
class TuneQuantizeParamConvert : public ParamConvert
{
public:
    using ParamConvert::ParamConvert;
    float convert (float value, bool fineMode) const override;
};

/** A new converter of the class the parameter table gives for index;
    QuantizeParamConvert for indices outside the table. */
std::shared_ptr<ParamConvert> makeParamConvert (StringConvert::Parameters& source, int index);

} // namespace Quenwick
