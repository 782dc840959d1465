#pragma once

#include "spkit/Framework.h"

#include <memory>

namespace SPKit
{

/** The pass of a filter that also runs the recursion of the filter feeding
    it (see runInSeries). */
class FilterSeries
{
public:
    virtual ~FilterSeries() = default;

    /** The downstream filter's next block: pulls the upstream filter's input
        and both control ramps, then filters. */
    virtual void process (float* buffer, int numSamples) = 0;
};

/** Two-pole resonant low-pass: two one-pole integrators in series with
    feedback from the difference of their states.

        s1 += g·((s1 − s2)·feedback + 0.5·x − s1)
        s2 += g·(s1 − s2)
        y   = 2·s2

    g = 2π·f/fs (at most 0.97499), r = 0.99·resonance^0.3 and
    feedback = r + r·(1 + g + 1.1·g²), the polynomial standing in for
    1/(1 − g). At resonance 0 the filter has unity gain at DC; towards
    resonance 1 it approaches self-oscillation.

    The control input delivers the cutoff in hertz; it is read on the first
    sample and then every controlInterval samples. */
class ResonantLowPass : public virtual Controlled
{
public:
    ResonantLowPass() = default;

    void process (float* buffer, int numSamples) override;
    void setSampleRate (float hz) override;
    void reset() override;

    virtual void setFrequencyControl (Processor* source);
    virtual void setFrequency (float hz);
    virtual void setResonance (float amount);

    /** Makes this the left unit of a stereo pair with right (see
        StereoLink). Allocates: not for the audio thread. */
    void pairWith (ResonantLowPass& right);

protected:
    float frequency = 0.0f;
    float resonance = 0.0f;
    float g = 0.0f;
    float r = 0.0f;
    float feedback = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;

private:
    /** The recursion of one channel (Sample = float) or of both units of a
        stereo pair (StereoSample). */
    template <typename Sample>
    struct Kernel;
    friend struct FilterPass;

    // s2 one sample before the last, and the g of the last sample: the
    // kernel computes s1 from them (see Kernel).
    float s2Before = 0.0f;
    float gBefore = 0.0f;

    void updateFeedback();
    void readControl (int index) { setFrequency (controlBuffer[index]); }

    ResonantLowPass* rightTwin = nullptr;
    StereoLink stereoLink;
};

/** Chamberlin state-variable filter:

        low  += f·band
        high  = inputGain·x − low − damping·band
        band += f·high

    with f = 2·sin(π·frequency/fs) and damping = 1 − √resonance. The
    frequency is kept within [1, fs/6], where the structure stays stable.
    This class runs the control input but passes its input through;
    ChamberlinHighPass and ChamberlinBandPass output `high` and `band`. */
class ChamberlinFilter : public virtual Controlled
{
public:
    ChamberlinFilter();

    void process (float* buffer, int numSamples) override;
    void setSampleRate (float hz) override;
    void reset() override;

    virtual void setFrequencyControl (Processor* source);
    virtual void setFrequency (float hz);
    virtual void setResonance (float amount);
    virtual void updateCoefficients();

    /** The state a subclass outputs. */
    enum class Output { none, high, band };

protected:
    /** The recursion of one channel (Sample = float) or of both units of a
        stereo pair (StereoSample). */
    template <Output output, typename Sample>
    struct Kernel;

    /** Kernel for one output, as a template of the sample type. */
    template <Output output>
    struct KernelFor
    {
        template <typename Sample>
        using Type = Kernel<output, Sample>;
    };

    /** Pulls the input, follows the frequency control and writes the chosen
        output of the filter into buffer. */
    template <Output output>
    void run (float* buffer, int numSamples);

    /** Makes this the left unit of a stereo pair with right (StereoLink);
        both must output the same signal. */
    void linkTwin (ChamberlinFilter& right);

    float frequency = 1.0f;
    float resonance = 0.0f;
    float f = 0.0f;
    float damping = 0.0f;
    float inputGain = 1.0f;
    float low = 0.0f;
    float band = 0.0f;

private:
    friend struct FilterPass;

    void readControl (int index) { setFrequency (controlBuffer[index]); }

    /** readControl for the right unit of a pair, after the left one's: an
        equal control value at an equal rate takes the left unit's frequency
        and coefficient, which setFrequency would compute again. */
    void readControlAfter (const ChamberlinFilter& left, int index);

    ChamberlinFilter* rightTwin = nullptr;
    StereoLink stereoLink;
    std::unique_ptr<FilterSeries> series;
};

/** The high-pass output of the state-variable filter. */
class ChamberlinHighPass : public ChamberlinFilter
{
public:
    void process (float* buffer, int numSamples) override;

    /** Makes this the left unit of a stereo pair with right (see
        StereoLink). Allocates: not for the audio thread. */
    void pairWith (ChamberlinHighPass& right) { linkTwin (right); }
};

/** The band-pass output of the state-variable filter. */
class ChamberlinBandPass : public ChamberlinFilter
{
public:
    void process (float* buffer, int numSamples) override;

    /** Makes this the left unit of a stereo pair with right (see
        StereoLink). Allocates: not for the audio thread. */
    void pairWith (ChamberlinBandPass& right) { linkTwin (right); }
};

/** Second-order equaliser section in direct form I, with the coefficients of
    the bilinear-transformed analog prototypes:

        y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2

    q (0…1) sets a bandwidth of (1 − q) octaves; the shelves have slope 1.
    The control input delivers the gain in decibels, read on the first
    sample and then every controlInterval samples. */
class BiQuad : public virtual Controlled
{
public:
    enum Type
    {
        lowPass = 0,
        highPass = 1,
        bandPass = 2,
        notch = 3,
        peaking = 4,
        lowShelf = 5,
        highShelf = 6
    };

    BiQuad();

    void process (float* buffer, int numSamples) override;
    void setSampleRate (float hz) override;
    void reset() override;

    virtual void setType (int newType);
    virtual int getType() const;
    /** Stores min(hz, 0.4·fs). */
    virtual void setFrequency (float hz);
    virtual void setGainControl (Processor* source);
    virtual void setGain (float db);
    virtual void setQ (float newQ);
    virtual float getFrequency() const;
    virtual float getGain() const;
    virtual float getQ() const;
    virtual void updateCoefficients();

    /** Makes this the left unit of a stereo pair with right (see
        StereoLink). Allocates: not for the audio thread. */
    void pairWith (BiQuad& right);

protected:
    int type = peaking;
    float frequency = 20.0f;
    float q = 0.0f;
    float gain = 0.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

private:
    /** The recursion of one channel (Sample = float) or of both units of a
        stereo pair (StereoSample). */
    template <typename Sample>
    struct Kernel;
    friend struct FilterPass;

    void readControl (int index) { setGain (controlBuffer[index]); }

    /** The coefficients from the stored gain and the cached angle terms. */
    void updateGainCoefficients() noexcept;

    // sin w0, cos w0 and alpha, which only the frequency, the Q and the
    // sample rate change: a gain control read every 8 samples reuses them.
    float sinW0 = 0.0f, cosW0 = 1.0f, alpha = 0.0f;

    BiQuad* rightTwin = nullptr;
    StereoLink stereoLink;
    std::unique_ptr<FilterSeries> series;
};

//==============================================================================
/** Runs upstream's recursion in downstream's pass, where downstream reads
    upstream (setInput): one loop computes both, so that their per-sample
    dependency chains overlap instead of running one after the other. The
    block is split where either unit reads its control. From then on
    downstream pulls upstream's input and control itself, left before its
    own control, and upstream must not be pulled by anything else. Every
    sample gets the bits the two units give when run one after the other.

    For a stereo pair, put both channels in series and pair the downstream
    units (pairWith): the left one then runs the four recursions in one
    loop (the upstream units need no pairing). Allocates: not for the audio
    thread. */
void runInSeries (ResonantLowPass& upstream, ChamberlinHighPass& downstream);
void runInSeries (BiQuad& upstream, BiQuad& downstream);

} // namespace SPKit
