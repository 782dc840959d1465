#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace Quenwick::PresetDesign
{

struct LoudnessMeasurement
{
    double integratedLufs = -200.0;     // ITU-R BS.1770 gated loudness; -200 when nothing passes the gate
    double truePeakDb = -200.0;         // highest 4x oversampled peak of any channel
};

/** Loudness and true peak of a whole buffer, measured with libebur128. */
LoudnessMeasurement measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate);

} // namespace Quenwick::PresetDesign
