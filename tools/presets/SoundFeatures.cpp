/*
 * Measures a render by reading the stretches of it where known notes of the measurement phrase
 * sound. measureSound runs three steps that fill one SoundFeatures: levels over the whole render,
 * then the envelope of the C2, then its spectrum and the glide of the legato note. The level step
 * comes first because it decides whether the samples are finite, which the other two depend on.
 * Note times come from MeasurementPhrase and are converted to sample or frame indices, so the
 * render must line up with the phrase from its first sample.
 */
#include "SoundFeatures.h"

#include "Loudness.h"
#include "PitchEstimate.h"
#include "Brightness.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Quenwick::PresetDesign
{

namespace
{
constexpr double frameSeconds = 0.005;

double toDecibels (double gain) noexcept
{
    // Zero gain gets a finite floor, so later comparisons and sums do not meet minus infinity.
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -200.0;
}

// The result may equal numSamples, which is valid as the end of a range but not as a sample to
// read.
int toSample (double seconds, double sampleRate, int numSamples) noexcept
{
    return std::clamp ((int) std::lround (seconds * sampleRate), 0, numSamples);
}

/** Mean of the two channels. */
std::vector<float> mixToMono (const juce::AudioBuffer<float>& audio)
{
    std::vector<float> mono ((size_t) audio.getNumSamples(), 0.0f);
    const auto gain = 1.0f / (float) audio.getNumChannels();
    for (int c = 0; c < audio.getNumChannels(); ++c)
        juce::FloatVectorOperations::addWithMultiply (mono.data(), audio.getReadPointer (c), gain, audio.getNumSamples());
    return mono;
}

/** RMS level in dB over both channels every 5 ms, each read over a 20 ms
    window centred on its time: longer than a period of C2, so the level of a
    low note does not follow its waveform, and centred, so a step in level
    crosses -3 dB where the step is. */
class LevelEnvelope
{
public:
    static constexpr double windowSeconds = 0.020;

    // Builds a running sum of energy first, so that the mean square of a window takes one
    // subtraction, however long the window is. At 44100 Hz the hop is 220 samples and a full
    // window 882, so neighbouring windows overlap.
    LevelEnvelope (const juce::AudioBuffer<float>& audio, double rate)
        : sampleRate (rate), hop (std::max (1, (int) (frameSeconds * rate)))
    {
        const auto numSamples = audio.getNumSamples();
        // Entry i holds the energy of the samples before i, hence the extra element and the
        // leading zero.
        std::vector<double> energy ((size_t) numSamples + 1, 0.0);   // running sum of squares
        for (int i = 0; i < numSamples; ++i)
        {
            double sum = 0.0;
            for (int c = 0; c < audio.getNumChannels(); ++c)
                sum += (double) audio.getSample (c, i) * (double) audio.getSample (c, i);
            energy[(size_t) i + 1] = energy[(size_t) i] + sum / audio.getNumChannels();
        }

        const auto halfWindow = (int) (windowSeconds * rate / 2.0);
        levels.resize ((size_t) (numSamples / hop));
        for (size_t f = 0; f < levels.size(); ++f)
        {
            const auto centre = (int) f * hop;
            const auto begin = std::max (0, centre - halfWindow);
            const auto end = std::min (numSamples, centre + halfWindow);
            // Windows cut short at either end of the audio are divided by their real length, so
            // the level there does not drop artificially.
            const auto meanSquare = (energy[(size_t) end] - energy[(size_t) begin]) / std::max (1, end - begin);
            levels[f] = toDecibels (std::sqrt (std::max (0.0, meanSquare)));
        }
    }

    int frameAt (double seconds) const noexcept
    {
        // Uses the whole-sample hop and not the nominal 5 ms, because the rounding adds up: at
        // 44100 Hz, 10 s is frame 2005, not 2000. The result can be one past the last frame, and
        // level() does not check its index.
        return std::clamp ((int) std::lround (seconds * sampleRate / hop), 0, (int) levels.size());
    }

    double timeOf (int frame) const noexcept { return (double) frame * hop / sampleRate; }
    double level (int frame) const noexcept { return levels[(size_t) frame]; }

    // Returns the earliest of equally loud frames, and begin when the range is empty.
    int loudestFrame (int begin, int end) const noexcept
    {
        int best = begin;
        for (int f = begin; f < end; ++f)
            if (levels[(size_t) f] > levels[(size_t) best])
                best = f;
        return best;
    }

private:
    double sampleRate;
    int hop;
    std::vector<double> levels;
};

// The last note has no successor, so its span runs to the end of the phrase.
double nextNoteOnTime (size_t noteIndex)
{
    const auto& notes = MeasurementPhrase::notes;
    return noteIndex + 1 < notes.size() ? notes[noteIndex + 1].onTime : MeasurementPhrase::lengthSeconds;
}

double samplePeak (const juce::AudioBuffer<float>& audio, int begin, int end)
{
    double peak = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        if (end > begin)
            peak = std::max (peak, (double) audio.getMagnitude (c, begin, end - begin));
    return peak;
}

void measureLevels (const juce::AudioBuffer<float>& audio, double sampleRate, SoundFeatures& features)
{
    features.finite = true;
    double largestMean = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const auto* x = audio.getReadPointer (c);
        double sum = 0.0, peak = 0.0;
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            if (! std::isfinite (x[i]))
            {
                // Bad samples are left out of the sum and the peak, and the scan goes on, so those
                // two still describe the remaining samples.
                features.finite = false;
                continue;
            }
            if (std::fpclassify (x[i]) == FP_SUBNORMAL)
                ++features.subnormalCount;
            sum += x[i];
            peak = std::max (peak, (double) std::abs (x[i]));
        }
        // Channels are compared by absolute mean, so offsets of +0.01 and -0.01 do not cancel and
        // read as -40 dB.
        largestMean = std::max (largestMean, std::abs (sum / std::max (1, audio.getNumSamples())));
        // channelPeakDb has room for two channels; further ones still count towards the DC offset
        // and the subnormal total.
        if (c < 2)
            features.channelPeakDb[c] = toDecibels (peak);
    }
    features.dcOffsetDb = toDecibels (largestMean);

    double loudest = 0.0;
    // A note's span lasts until the next note-on, so a peak during its release counts as well.
    for (size_t n = 0; n < MeasurementPhrase::notes.size(); ++n)
        if (MeasurementPhrase::notes[n].velocity >= 1.0f)
            loudest = std::max (loudest, samplePeak (audio,
                                                     toSample (MeasurementPhrase::notes[n].onTime, sampleRate, audio.getNumSamples()),
                                                     toSample (nextNoteOnTime (n), sampleRate, audio.getNumSamples())));
    features.loudestNotePeakDb = toDecibels (loudest);

    const auto loudness = measureLoudness (audio, sampleRate);
    features.loudnessLufs = loudness.integratedLufs;
    features.truePeakDb = loudness.truePeakDb;
}

void measureEnvelope (const juce::AudioBuffer<float>& audio, double sampleRate, SoundFeatures& features)
{
    const LevelEnvelope envelope (audio, sampleRate);
    const auto& note = MeasurementPhrase::notes[MeasurementPhrase::c2];
    const auto onFrame = envelope.frameAt (note.onTime);
    const auto offFrame = envelope.frameAt (note.offTime);
    // The last frame whose window ends before the next note starts.
    const auto endFrame = envelope.frameAt (nextNoteOnTime (MeasurementPhrase::c2) - LevelEnvelope::windowSeconds / 2.0);

    const auto peakFrame = envelope.loudestFrame (onFrame, endFrame);
    const auto peakDb = envelope.level (peakFrame);

    // Finds the first frame within 3 dB of the peak; a later dip does not matter. The result moves
    // in whole frames: at 44100 Hz, 16 frames read as 79.8 ms and 17 as 84.8 ms.
    int attackFrame = onFrame;
    while (attackFrame < peakFrame && envelope.level (attackFrame) < peakDb - 3.0)
        ++attackFrame;
    features.attackSeconds = envelope.timeOf (attackFrame) - envelope.timeOf (onFrame);

    // Starting one frame before note-off makes the tail exactly 0 when nothing after it is
    // audible. The loop does not stop at the first quiet frame, so an echo after a gap extends the
    // tail. The longest possible reading ends at endFrame, where the next note would interfere.
    int lastAudible = offFrame - 1;
    for (int f = offFrame; f < endFrame; ++f)
        if (envelope.level (f) >= peakDb + releaseTailFloorDb)
            lastAudible = f;
    features.releaseTailSeconds = envelope.timeOf (lastAudible + 1) - envelope.timeOf (offFrame);
}

void measureSpectrumAndPitch (const juce::AudioBuffer<float>& audio, double sampleRate, SoundFeatures& features)
{
    const auto mono = mixToMono (audio);
    const auto numSamples = audio.getNumSamples();

    // The held part of the C2, after most attacks and filter sweeps have settled.
    const auto& c2 = MeasurementPhrase::notes[MeasurementPhrase::c2];
    const auto begin = toSample (c2.onTime + 0.3, sampleRate, numSamples);
    const auto end = toSample (c2.offTime, sampleRate, numSamples);
    features.centroidC2Hz = spectralCentroid (mono.data() + begin, end - begin, sampleRate);

    // A B3 at about 247 Hz stays inside this range when a preset is transposed an octave either
    // way, to about 123 or 494 Hz. The 30 ms early window holds three periods at the lower limit.
    constexpr double minHz = 100.0, maxHz = 1000.0;
    const auto& second = MeasurementPhrase::notes[MeasurementPhrase::legatoSecond];
    auto pitchAt = [&] (double from, double to)
    {
        const auto a = toSample (from, sampleRate, numSamples);
        const auto b = toSample (to, sampleRate, numSamples);
        return estimatePitch (mono.data() + a, b - a, sampleRate, minHz, maxHz);
    };
    // The settled pitch is read late in the same note, so that a transposed
    // preset measures against its own tuning; vibrato averages out over it.
    const auto early = pitchAt (second.onTime + 0.010, second.onTime + 0.040);
    const auto settled = pitchAt (second.onTime + 0.350, second.offTime - 0.020);
    // Positive when the pitch is still below its target: 220 Hz early and 247 Hz settled give
    // about 2 semitones. If either estimate is 0 the glide is set to 0, which avoids a division by
    // zero.
    features.glideSemitones = early > 0.0 && settled > 0.0 ? 12.0 * std::log2 (settled / early) : 0.0;
}
} // namespace

SoundFeatures measureSound (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    SoundFeatures features;
    // An empty buffer returns the defaults, where finite is false, so checkPresetRules rejects it
    // as not finite.
    if (audio.getNumChannels() == 0 || audio.getNumSamples() == 0)
        return features;

    measureLevels (audio, sampleRate, features);
    // A single NaN would spread through the envelope's running sum to the levels after it, so the
    // remaining features keep their defaults.
    if (! features.finite)
        return features;

    measureEnvelope (audio, sampleRate, features);
    measureSpectrumAndPitch (audio, sampleRate, features);
    return features;
}

} // namespace Quenwick::PresetDesign
