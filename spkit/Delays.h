#pragma once

#include "spkit/Framework.h"

#include <memory>

namespace SPKit
{

//==============================================================================
/** A plain delay of whole samples: no feedback, no interpolation. The line
    holds 441000 samples whatever the sample rate; a delay of 0 passes the
    input through.
*/
class BasicDelay : public virtual Buffered
{
public:
    BasicDelay();

    void process (float* buffer, int numSamples) override;

    /** Zeroes the whole line at once (the only unit of this family that
        clears in bulk). */
    void reset() override;

    /** Clamped to 0 … getMaxDelay(). */
    virtual void setDelay (int samples);
    virtual int getDelay() const;
    virtual int getMaxDelay() const;

    static constexpr int lineSize = 441000;

protected:
    int delay = 0;
    int writePosition = 0;
    std::unique_ptr<float[]> line;
};

//==============================================================================
/** A short delay whose length follows a control-rate source, read with linear
    interpolation.

    The control delivers the delay in samples; every 8 samples the delay
    heads linearly for the latest control value, reaching it after 8 more
    samples. The 441000-sample line is zeroed incrementally, 100 entries per
    processed sample, and until that is done the input passes undelayed.
*/
class ModDelay : public virtual Controlled
{
public:
    ModDelay();

    void process (float* buffer, int numSamples) override;

    /** Restarts the incremental clearing: the input passes through until the
        line has been zeroed again. */
    void reset() override;

    /** Sets the delay now, in samples (0 … getMaxDelay()). */
    virtual void setDelay (float samples);
    virtual float getDelay() const;
    virtual float getMaxDelay() const;

    /** The source of the delay in samples, at one eighth of the rate. */
    virtual void setModulationSource (Processor* source);

    static constexpr int lineSize = 441000;

    /** Line entries zeroed per processed sample while clearing. */
    static constexpr int clearRate = 100;

protected:
    /** Walks the delay over the block into delays, one value per sample. */
    void advanceDelays (double* delays, int numSamples) noexcept;

    /** Writes and reads the line sample by sample: any delays. */
    void readPerSample (float* buffer, const double* delays, int numSamples) noexcept;

    /** Writes the block, then reads it, four samples at a time, and returns
        true; returns false, having done nothing, for a block that wraps the
        line or has a delay too short (but not 0) or too long for that
        order. Only on processors with AVX2. */
    bool readAfterBlockAvx2 (float* buffer, const double* delays, int numSamples) noexcept;
    static const bool hasAvx2;

    std::unique_ptr<float[]> line;
    int writePosition = 0;
    int cleared = 0;
    double current = 0.0;
    double step = 0.0;
    double target = 0.0;
};

//==============================================================================
/** A delay line of whole samples whose taps can run through an owner-wired
    processing chain (the feedback path) and be fed back into the line.

    The line holds 10 seconds at the current rate and is reallocated by
    setSampleRate. It is never zeroed in bulk: each processed sample zeroes
    one more entry (line[cleared]) ahead of the read position, so no entry is
    read before it was zeroed or written, after construction, reset() or a
    reallocation alike.

    On its own the unit outputs the raw taps and adds the feedback path's
    output, scaled by the feedback gain, to the line. As a channel of a
    StereoDelay the owner computes it together with its partner.
*/
class FeedbackDelay : public virtual Buffered
{
public:
    FeedbackDelay();

    void process (float* buffer, int numSamples) override;

    /** Stores hz, forwards it to the main input, reallocates the line for
        10 seconds at hz and resets. A length beyond the new capacity is cut
        to it. When the feedback path follows the sample rate, hz is passed on
        to its tail as well. Allocates: not for steady processing. */
    void setSampleRate (float hz) override;

    /** Restarts the read/write position and the incremental clearing from
        the front of the line; costs nothing up front. */
    void reset() override;

    /** length = max(samples, 256), cut to getMaxLength(). */
    virtual void setLength (int samples);
    virtual int getLength() const;
    virtual int getMaxLength() const;

    /** head reads the delay's taps; tail is pulled once per block. The chain
        between them is the owner's. */
    virtual void setFeedbackPath (Processor* head, Processor* tail);
    virtual void setFeedback (float gain);

    /** Off by default: the path's units keep whatever rate their own
        connections give them. When on, the delay's rate is handed to the
        feedback tail now, whenever a path is connected and on every
        setSampleRate, so it spreads through the path (and its control
        chains) the usual way. */
    virtual void setFeedbackPathFollowsSampleRate (bool shouldFollow);
    virtual bool getFeedbackPathFollowsSampleRate() const;

    static constexpr int minLength = 256;
    static constexpr float lineSeconds = 10.0f;
    static constexpr int initialMaxLength = 441000;   // 10 s at 44.1 kHz

    /** Feedback-path samples of no larger magnitude are not added back. */
    static constexpr float feedbackFloor = 1.0e-15f;

protected:
    /** Zeroes the next numSamples entries still to be cleared. */
    void advanceClearing (int numSamples) noexcept;

    /** Copies numSamples taps, from the current position on, into dest. */
    void readTaps (float* dest, int numSamples) const noexcept;

    /** line[p] = fed[k]·gain + direct[k] from the current position on, 0
        where that is closer to 0 than subnormalGuard, so decaying echoes end
        in silence rather than in subnormal numbers. */
    void writeLine (const float* fed, float gain, const float* direct, int numSamples) noexcept;

    /** Moves the position on by numSamples, wrapping at length. */
    void advancePosition (int numSamples) noexcept;

    /** Hands taps to the head of the feedback path (nothing without one). */
    void feedFeedbackPath (const float* taps, int numSamples);

    /** Runs the feedback path over the taps it was fed into dest; without a
        path, copies taps into dest. */
    void runFeedbackPath (const float* taps, float* dest, int numSamples);

    /** Both of the above. */
    void renderFeedbackPath (const float* taps, float* dest, int numSamples);

    /** Calls fn (pointer into line, block offset, count) for the one or two
        contiguous runs of the line that the next numSamples positions cover. */
    template <typename Fn>
    void forEachRun (int numSamples, Fn&& fn) const;

    void passRateToFeedbackPath();

    std::unique_ptr<float[]> line;
    int maxLength = initialMaxLength;
    int length = 0;
    int position = 0;
    int clearLimit = initialMaxLength;
    int cleared = 0;
    float feedback = 0.0f;
    Processor* feedbackTail = nullptr;
    InputAdapter feedbackAdapter;
    bool feedbackPathFollowsRate = false;
};

//==============================================================================
/** Two FeedbackDelay channels computed together, with a cross-mix of their
    taps: each channel hears its own tap plus crossFeed times the other's,
    through its own feedback path, and that same signal, scaled by the
    channel's feedback gain, joins the channel's input on its way into the
    line. Each channel thus delays by exactly its length.

    Consumers read the channels (getChannel), never the StereoDelay itself.
    Every block is two pulls, one of each channel, with the same length and
    in either order: the first computes both channels, the second collects
    the output kept for it.
*/
class StereoDelay
{
public:
    /** One side of a StereoDelay: an ordinary unit whose process is its
        owner's process for this channel. */
    class Channel : public FeedbackDelay
    {
    public:
        Channel (StereoDelay& owner, int index);

        void process (float* buffer, int numSamples) override;

        /** Also zeroes the channel's output buffer. */
        void reset() override;

    private:
        friend class StereoDelay;

        StereoDelay& owner;
        const int index;
    };

    StereoDelay();
    virtual ~StereoDelay();

    StereoDelay (const StereoDelay&) = delete;
    StereoDelay& operator= (const StereoDelay&) = delete;

    /** Channel 0 or 1; nullptr for any other index. */
    virtual Channel* getChannel (int index);
    virtual void setCrossFeed (float amount);

    /** Zeroes the scratch buffers and resets both channels. */
    virtual void clear();
    virtual bool isValid() const;

    /** Renders numSamples of the given channel; see the class comment. */
    virtual void process (float* buffer, int numSamples, int channel);

    static constexpr int maxBlockSize = 256;
    static constexpr int initialLength = 1000;

protected:
    Channel channels[2];
    float crossFeed = 0.25f;
    alignas (16) float scratch[2][maxBlockSize];
    int pendingSamples = 0;
    int pendingChannel = 0;
};

//==============================================================================
/** Four first-order all-pass sections with feedback, summed with the dry
    signal, swept by a table-driven LFO.

    The sweep value c ∈ [0, 1] is read once per block; the all-pass centre
    frequency is 2·minFrequency·(maxFrequency / minFrequency)^(1.25·c), and
    with w = f / (sampleRate / 2) every section uses m = (1 − w) / (1 + w):
        y = s − m·u,  s = m·y + u.
*/
class Phaser : public virtual Base
{
public:
    Phaser();

    void process (float* buffer, int numSamples) override;

    /** Stores hz, forwards it and re-applies the LFO rate; the frequency
        range is kept as it is. */
    void setSampleRate (float hz) override;

    virtual void setRange (float minHz, float maxHz);

    /** Limited to half the sample rate. */
    virtual void setMin (float hz);
    virtual void setMax (float hz);

    virtual void setRate (float hz);

    /** The all-pass chain has unit gain at every frequency, so a loop gain of
        magnitude 1 never decays and the moving sweep pumps it up without
        bound; the gain is limited to ±maxFeedback. */
    virtual void setFeedback (float gain);
    virtual void setDepth (float amount);

    /** Moves the LFO to the given angle of its cycle. */
    virtual void setPhaseOffset (float radians);

    /** Makes this the left unit of a stereo pair with right (see
        StereoLink). Allocates: not for the audio thread. */
    void pairWith (Phaser& right);

    static constexpr int sweepTableSize = 2048;
    static constexpr float maxFeedback = 0.99f;

protected:
    struct Stage
    {
        float coefficient = 0.0f;
        float state = 0.0f;
    };

    float sweepTable[sweepTableSize];
    Stage stages[4];
    float minFrequency = 440.0f;
    float maxFrequency = 1600.0f;
    float feedback = 0.7f;
    float phase = 0.0f;
    float rate = 0.5f;
    float increment = 0.5f * (float) sweepTableSize / 44100.0f;
    float depth = 1.0f;
    float last = 0.0f;
    float phaseOffset = 0.0f;

private:
    template <typename Sample>
    struct Kernel;

    /** Reads the sweep for a block of numSamples, advances it and sets the
        sections' coefficient. */
    void startBlock (int numSamples);

    Phaser* rightTwin = nullptr;
    StereoLink stereoLink;
};

} // namespace SPKit
