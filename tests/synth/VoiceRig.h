#pragma once

// A SelvoraSynthesizer with one SelvoraVoice, prepared the way the processor
// prepares it (every parameter at its table default, tempo, unit reset), and
// signal measurements over what it renders.

#include "params/ParameterTable.h"
#include "spkit/Wavetable.h"
#include "synth/SelvoraSynthesizer.h"
#include "synth/SelvoraVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace VoiceTest
{

/** Keeps the process-wide wavetables alive for the whole test program, so
    that each new voice shares them instead of generating them again. */
inline void keepWavetables()
{
    static const SPKit::Wavetable tables = SPKit::WavetableManager::getInstance().getWavetable();
    (void) tables;
}

struct Stereo
{
    std::vector<float> left, right;
};

class VoiceRig
{
public:
    explicit VoiceRig (double sampleRate = 44100.0, float bpm = 120.0f)
        : rate (sampleRate)
    {
        keepWavetables();
        voice = new Quenwick::SelvoraVoice();
        synth.addVoice (voice);
        synth.addSound (new Quenwick::SelvoraSound());

        for (int i = 0; i < Quenwick::kNumParameters; ++i)
            voice->parameterChanged (i, Quenwick::getDefaultParameterValue (i));

        synth.setCurrentPlaybackSampleRate (sampleRate);
        voice->setTempo (bpm);
        voice->resetUnits();
    }

    void set (int index, float value) { voice->parameterChanged (index, value); }

    void noteOn (int note, float velocity = 0.8f) { synth.noteOn (1, note, velocity); }
    void noteOff (int note) { synth.noteOff (1, note, true); }
    void pitchWheel (int value)
    {
        synth.handleMidiEvent (juce::MidiMessage::pitchWheel (1, value));
    }

    int samples (double seconds) const { return (int) std::lround (seconds * rate); }

    /** Renders the next `seconds` of both channels, in host blocks of 512. */
    Stereo render (double seconds)
    {
        const int total = samples (seconds);
        Stereo out;
        out.left.reserve ((size_t) total);
        out.right.reserve ((size_t) total);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int done = 0; done < total; done += blockSize)
        {
            const int n = std::min (blockSize, total - done);
            // Stale content must never leak through: the voice replaces it.
            buffer.clear();
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1000.0f, n);

            synth.renderNextBlock (buffer, midi, n);
            out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
        }
        return out;
    }

    static constexpr int blockSize = 512;

    const double rate;
    Quenwick::SelvoraSynthesizer synth;
    Quenwick::SelvoraVoice* voice = nullptr;
};

inline float rms (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    if (to <= from)
        return 0.0f;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return (float) std::sqrt (sum / (double) (to - from));
}

inline float peakMagnitude (const std::vector<float>& x, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

inline bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

/** The frequency in [lowHz, highHz], on a grid of stepHz, at which the
    Hann-windowed spectrum of x[from, from + count) is strongest (Goertzel). */
inline double spectrumPeak (const std::vector<float>& x, size_t from, size_t count, double sampleRate,
                            double lowHz, double highHz, double stepHz = 1.0)
{
    std::vector<double> windowed (count);
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < count; ++i)
        windowed[i] = x[from + i] * (0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) (count - 1)));

    double bestHz = lowHz, bestPower = -1.0;
    for (double hz = lowHz; hz <= highHz; hz += stepHz)
    {
        const double coefficient = 2.0 * std::cos (2.0 * pi * hz / sampleRate);
        double s1 = 0.0, s2 = 0.0;
        for (double v : windowed)
        {
            const double s0 = v + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower)
        {
            bestPower = power;
            bestHz = hz;
        }
    }
    return bestHz;
}

/** Amplitude of the hz component of x[from, from + count): Goertzel over a
    rectangular window spanning whole periods of hz gives the amplitude of
    a sine at hz directly. */
inline double toneAmplitude (const std::vector<float>& x, size_t from, size_t count, double sampleRate, double hz)
{
    const double pi = 3.14159265358979323846;
    const double coefficient = 2.0 * std::cos (2.0 * pi * hz / sampleRate);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < from + count; ++i)
    {
        const double s0 = x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * std::sqrt (std::max (power, 0.0)) / (double) count;
}

/** RMS of consecutive windows of x[from, to). */
inline std::vector<float> windowedRms (const std::vector<float>& x, size_t from, size_t to, size_t window)
{
    std::vector<float> levels;
    for (size_t start = from; start + window <= to; start += window)
        levels.push_back (rms (x, start, start + window));
    return levels;
}

/** |x|: a level modulation shows up as a low-frequency component. */
inline std::vector<float> rectified (const std::vector<float>& x)
{
    std::vector<float> magnitudes (x.size());
    std::transform (x.begin(), x.end(), magnitudes.begin(), [] (float v) { return std::abs (v); });
    return magnitudes;
}

} // namespace VoiceTest
