#pragma once

#include "MeasurementPhrase.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace Quenwick::PresetDesign
{

/** What the measurements say about one render of the measurement phrase.
    Levels are in dBFS (a silent signal reads -200 dB). */
struct SoundFeatures
{
    bool finite = false;                    // no NaN or infinite sample
    std::int64_t subnormalCount = 0;        // samples that are subnormal floats
    double channelPeakDb[2] { -200.0, -200.0 };
    double loudestNotePeakDb = -200.0;      // highest sample peak over the velocity-1.0 notes
    double truePeakDb = -200.0;             // 4x oversampled peak of the whole render (libebur128)
    double dcOffsetDb = -200.0;             // largest |mean| of a channel
    double loudnessLufs = -200.0;           // integrated loudness, ITU-R BS.1770 (libebur128)
    double centroidC2Hz = 0.0;              // spectral centroid of the held C2
    double attackSeconds = 0.0;             // C2 note-on to -3 dB of the note's peak
    double releaseTailSeconds = 0.0;        // C2 note-off until 40 dB below the note's peak
    double glideSemitones = 0.0;            // legato B3: settled pitch over the pitch 10..40 ms in
};

/** Level below the note's peak at which the release tail counts as over. */
constexpr double releaseTailFloorDb = -40.0;

/** Measures a stereo render of MeasurementPhrase that starts at sample 0. */
SoundFeatures measureSound (const juce::AudioBuffer<float>& audio, double sampleRate);

} // namespace Quenwick::PresetDesign
