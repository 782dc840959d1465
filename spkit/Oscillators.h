#pragma once

#include "spkit/Framework.h"
#include "spkit/Wavetable.h"

#include <array>
#include <memory>
#include <vector>

namespace SPKit
{

/** Frequency and phase holder of the signal sources.

    The control input delivers a frequency in hertz at one eighth of the
    rate. Subclasses re-read it from the control ramp every controlInterval
    samples, starting with the first sample. Oscillators have no main input:
    setInput is ignored. The base class only advances the control ramp and
    writes nothing.

    alignas (16): Controlled's 16-byte aligned control buffer makes every
    class built on it 16-aligned as a whole object but only 8-aligned as a
    base, and GCC 12 then emits aligned vector stores for the fields of a
    complete object whose virtual Oscillator part sits on an 8-byte
    boundary. Aligning the class itself places that part on a 16-byte
    boundary in every unit derived from it. */
class alignas (16) Oscillator : public virtual Controlled
{
public:
    void process (float* buffer, int numSamples) override;
    void setInput (Processor* source) override;

    /** As setControl: the source delivers hertz at one eighth of the rate. */
    virtual void setFrequencyControl (Processor* source);
    virtual void setPhase (float newPhase);
    virtual void setFrequency (float hz);
    virtual float getPhase() const;
    virtual float getFrequency() const;
    virtual Processor* getFrequencyControl() const;

protected:
    /** True on the samples where the frequency control is due; counts the
        samples in between. Call once per sample with a control connected. */
    bool frequencyReadDue() noexcept
    {
        if (countdown == controlInterval)
        {
            countdown = 1;
            return true;
        }
        ++countdown;
        return false;
    }

    /** Hides Controlled::phase (the ramp position); the unit is the subclass's. */
    float phase = 0.0f;
    float frequency = 440.0f;
};

//==============================================================================
/** Sine modulation source: the coupled-form ("magic circle") recursion

        y ← y − k·x,   x ← x + k·y,   k = 2·sin(π·f/fs),

    whose output y is a cosine of frequency exactly f and amplitude ≈ 1,
    starting at +1 after construction or reset. A frequency control is read
    on every eighth sample. */
class LFO : public virtual Oscillator
{
public:
    LFO();

    void process (float* buffer, int numSamples) override;
    void setSampleRate (float hz) override;
    /** Back to +1: y = 1, x = 0. */
    void reset() override;
    void setFrequency (float hz) override;

    static constexpr int maxTogether = 8;

    /** Renders lfos[i] into outputs[i] for i < count ≤ maxTogether, exactly
        as process would for LFOs without a frequency control, but with the
        independent recursions side by side in SIMD lanes, so that their
        latencies overlap. */
    static void processTogether (LFO* const* lfos, float* const* outputs, int count, int numSamples);

protected:
    /** Runs its mass LFOs inside its own per-sample loop. */
    friend class MultiOscillator;

    float k = 0.0f;
    float y = 1.0f;
    float x = 0.0f;
};

//==============================================================================
/** ±1 square modulation source; the phase (radians) runs over 0…2π, the
    first half at +1. */
class Squarewave : public virtual Oscillator
{
public:
    void process (float* buffer, int numSamples) override;
    void setSampleRate (float hz) override;
    void setFrequency (float hz) override;
    /** Radians; also sets the level for that phase (+1 below π, else −1). */
    void setPhase (float radians) override;

protected:
    float increment = 1.0f;  // radians per sample
    float level = 1.0f;
};

//==============================================================================
/** Silence. */
class DummyOscillator : public virtual Oscillator
{
public:
    void process (float* buffer, int numSamples) override;
};

//==============================================================================
/** The band-limited stereo wavetable oscillator of the voice.

    Five sub-oscillators (record 0 the main one, 1–4 copies at ratios 1 + d,
    1 − d, 1 + 2d, 1 − 2d for detune d) each read the shared wavetable set:
    the sine fundamental from record 0, and for every record the odd and
    even harmonic banks of the two tables around the current frequency,
    interpolated linearly and crossfaded by frequency. The three waveform
    levels are smoothed over 20 ms. Four slow LFOs modulate the copies'
    read positions ("mass" movement); with detune 0 the copies are pulled
    towards fixed phase offsets from the main oscillator (phase lock).

    Stereo: the first process() call of a block renders both channels and
    returns the left one; the second call returns the right one from the own
    buffer. Pull it exactly twice per block, left first, with the same
    length.

    Usable once setWavetable and setSampleRate have been called. */
class MultiOscillator : public virtual Oscillator,
                        public virtual Buffered
{
public:
    static constexpr int numRecords = 5;

    MultiOscillator();
    ~MultiOscillator() override;

    void process (float* buffer, int numSamples) override;
    /** Stores the rate, clamps the frequency to half of it, recomputes the
        increments and the level smoothing, and rates the mass LFOs and the
        detune modulation source. */
    void setSampleRate (float hz) override;
    /** Clamped to [0, sampleRate/2] (NaN gives 0). */
    void setFrequency (float hz) override;
    /** Radians: every record starts at tableSize·radians·ratio/2π. */
    void setPhase (float radians) override;
    /** Record 0's phase in radians. */
    float getPhase() const override;

    virtual void setWavetable (const Wavetable& tables);
    /** Start phases of the copies relative to the main oscillator (phase
        lock with detune 0); the copies re-lock to the new offsets. */
    virtual void setPhaseOffset (float amount);
    /** An audio-rate source whose value becomes the detune every eighth
        sample; nullptr disconnects. */
    virtual void setDetuneModulation (Processor* source);
    /** Mass LFO i = 1…4 runs at 4·(rate + (i − 1)/3·rate·variation·2.77) Hz. */
    virtual void setMassRate (float rate);
    virtual void setMassAmount (float amount);
    /** 0 also brings the four mass LFOs back into phase. */
    virtual void setMassVariation (float variation);
    virtual void setDetune (float amount);
    /** Above 0: on every frequency read, detune = 1/max(⌊f/beat⌋, 2). */
    virtual void setBeatFrequency (float hz);
    virtual void setFundamentalLevel (float level);
    virtual void setOddLevel (float level);
    virtual void setEvenLevel (float level);
    /** Share of the copies in the mix: main at 1 − level·4/5, each copy at level/5. */
    virtual void setMultiLevel (float level);
    /** 0: every copy centred; 1: copies 1 and 4 hard left, 2 and 3 hard right. */
    virtual void setStereoSpread (float spread);
    virtual Processor* getDetuneModulation() const;
    virtual float getDetune() const;

protected:
    struct SubOscillator
    {
        float phase = 0.0f;        // table samples, 0 … tableSize
        float increment = 1.0f;    // table samples per output sample
        float gainLeft = 0.2f;
        float gainRight = 0.2f;
        float ratio = 1.0f;
        float phaseOffset = 0.0f;  // table samples ahead of record 0
        bool resync = false;
    };

    /** The pair of adjacent tables around the current frequency and the
        crossfade between them. */
    struct TableChoice
    {
        int current = 0;
        int next = 0;
        float crossfade = 0.0f;
    };

    /** What table selection reads from the table set, taken by setWavetable. */
    struct TableIndex
    {
        const int* lookup = nullptr;
        const int* baseFrequencies = nullptr;
        float designRate = 0.0f;
        int lastIndex = 0;  // highest lookup index: half the design rate
        int numTables = 0;
    };

    std::array<SubOscillator, numRecords> records;
    std::vector<float> sineTable;
    Wavetable wavetable;
    TableIndex tableIndex;
    float tableSize = 4096.0f;

    float fundamentalLevel = 1.0f, oddLevel = 1.0f, evenLevel = 1.0f;
    float currentFundamental = 0.0f, currentOdd = 0.0f, currentEven = 0.0f;
    float levelCoefficient = 0.0f;

    float detune = 0.0f;
    float beatFrequency = 0.0f;
    float phaseOffsetAmount = 0.0f;

    std::array<LFO, numRecords> massLfos;
    /** The mass LFOs' output for the portable rendering path (the wide one
        runs them sample by sample in its own loop). */
    alignas (16) float massLfoBuffers[numRecords][controlBufferSize];
    float massAmount = 0.0f;
    float massRate = 1.0f;
    float massVariation = 0.0f;

    float multiLevel = 1.0f;
    float stereoSpread = 0.0f;

    Processor* detuneModulation = nullptr;
    alignas (16) float detuneModulationBuffer[controlBufferSize];

    bool rightPending = false;

    /** Renders with all five records side by side in 256-bit vectors (when
        the CPU has AVX2 and the table set its crossfade tables); chosen at
        construction. The portable path gives the same bits; clearing the
        flag selects it. */
    bool wideLanes;

private:
    struct TableBanks;
    struct DetunedCopies;
    struct WideLanes;
    struct WideRun;

    std::unique_ptr<WideRun> wideRun;

    void updateIncrements() noexcept;
    TableChoice chooseTables() const noexcept;
    void lockPhases() noexcept;
    void render (float* left, int numSamples) noexcept;
};

//==============================================================================
/** Three-pole glide filter for pitch.

        s_i ← p_i·s_i + x  (i = 1, 2, 3),   y = w·(s1 − 2·s2 + s3)

    with p1 = 1 − 2.4/(fs·t/3.5 + 10) for a glide time t in seconds,
    p2 = 0.999·p1, p3 = 0.999·p2, and w chosen through the pole logarithms
    so that the steady-state gain is 1. Three close poles weighted
    (1, −2, 1) give an S-shaped glide without overshoot; for t from 10 ms
    to 1 s a step is half done after about 0.1·t to 0.3·t and 99 % done
    after about 0.55·t to t. Double precision throughout. */
class Portamento : public virtual Base
{
public:
    Portamento (float milliseconds, float initialValue);

    void process (float* buffer, int numSamples) override;
    /** Keeps the glide time. */
    void setSampleRate (float hz) override;

    /** Settles at value at once. */
    virtual void jumpTo (float value);
    /** Recomputes poles and weights; the glide continues from the current
        output without a step. */
    virtual void setTime (float milliseconds);
    virtual float getTime() const;

protected:
    double time;
    double p1 = 0.0, p2 = 0.0, p3 = 0.0;
    double w1 = 0.0, w2 = 0.0, w3 = 0.0;
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;
    double output;
};

} // namespace SPKit
