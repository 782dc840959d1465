#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

// SSE paths of the kit (control ramps, the oscillator's detuned copies, the
// resamplers and the tube); define SPKIT_SIMD as 0 to build the portable
// scalar paths alone. Both give the same bits.
#ifndef SPKIT_SIMD
 #if defined(__SSE2__) || defined(_M_X64)
  #define SPKIT_SIMD 1
 #else
  #define SPKIT_SIMD 0
 #endif
#endif

/** SPKIT_BEGIN_TARGET ("avx2") … SPKIT_END_TARGET: the functions between
    them are compiled for that instruction set, whatever the rest of the
    build targets. Such code runs only after a run-time check of the
    processor (__builtin_cpu_supports). */
#define SPKIT_PRAGMA(text) _Pragma (#text)
#if defined (__clang__)
 #define SPKIT_BEGIN_TARGET(isa) SPKIT_PRAGMA (clang attribute push (__attribute__ ((target (isa))), apply_to = function))
 #define SPKIT_END_TARGET SPKIT_PRAGMA (clang attribute pop)
#else
 #define SPKIT_BEGIN_TARGET(isa) SPKIT_PRAGMA (GCC push_options) SPKIT_PRAGMA (GCC target (isa))
 #define SPKIT_END_TARGET SPKIT_PRAGMA (GCC pop_options)
#endif

#if SPKIT_SIMD
 #include <emmintrin.h>
#endif

namespace SPKit
{

//==============================================================================
/** Magnitude below which the recursions that decay towards a value (filter
    and all-pass states, smoothers, envelope followers, feedback lines) land
    on it instead. 1e-15 is 300 dB below full scale, so the sound does not
    change; it keeps those recursions out of the subnormal range (below
    about 1.2e-38), where every operation costs many times a normal one
    when the host does not flush denormals.
*/
constexpr float subnormalGuard = 1.0e-15f;

/** x, or 0 when |x| < subnormalGuard. NaN passes unchanged.

    For a value on the dependency chain of a per-sample recursion: the two
    comparisons compile to a branch that is almost never taken and is
    predicted, so the chain gets no longer. */
inline float flushTiny (float x) noexcept
{
    return x < subnormalGuard && x > -subnormalGuard ? 0.0f : x;
}

inline double flushTiny (double x) noexcept
{
    return x < (double) subnormalGuard && x > -(double) subnormalGuard ? 0.0 : x;
}

/** flushTiny as a branch-free select: for loops that vectorise, and for
    values off a recursion's critical path, where a select costs fewer
    instructions than the branch. */
inline float flushTinySelect (float x) noexcept
{
    return std::fabs (x) < subnormalGuard ? 0.0f : x;
}

/** target when value is closer to it than subnormalGuard, otherwise value:
    ends a one-pole approach whose remaining distance would otherwise shrink
    into the subnormal range (or stay stuck a few units in the last place
    away from a target of 0). */
inline float settleAt (float value, float target) noexcept
{
    const float distance = value - target;
    return distance < subnormalGuard && distance > -subnormalGuard ? target : value;
}

/** samples[i] ·= gain over a block. A gain of exactly 1 leaves the block as
    it is: x·1 = x for every float (a signalling NaN aside, which x·1 would
    only quieten), so the multiplications are skipped. */
inline void applyGain (float* samples, int numSamples, float gain) noexcept
{
    if (gain == 1.0f)
        return;

    // Four independent samples per step, packed into one vector operation.
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        samples[i] *= gain;
        samples[i + 1] *= gain;
        samples[i + 2] *= gain;
        samples[i + 3] *= gain;
    }
    for (; i < numSamples; ++i)
        samples[i] *= gain;
}

//==============================================================================
/** The pull interface of every DSP unit.

    A consumer asks a unit for its next block with process(); the unit first
    pulls its own main input into the same buffer and then transforms it in
    place. Blocks are at most 256 samples long. Control-rate sources run at one
    eighth of the audio rate and are asked for one eighth as many samples.

    Every unit lives on the audio thread; nothing here allocates, locks or
    throws while processing.
*/
class Processor
{
public:
    /** Fills buffer with the unit's next numSamples (≤ 256) output samples. */
    virtual void process (float* buffer, int numSamples) = 0;

    /** Connects the main input. */
    virtual void setInput (Processor* source) = 0;

    /** Tells the unit that consumer now reads it (nullptr: a consumer left). */
    virtual void setOutput (Processor* consumer) = 0;

    /** The main input, or nullptr. */
    virtual Processor* getInput() const = 0;

    virtual void setSampleRate (float hz) = 0;
    virtual float getSampleRate() const = 0;

    /** Clears the unit's running state. */
    virtual void reset() = 0;

    virtual bool isValid() const = 0;

    virtual ~Processor() = default;
};

//==============================================================================
/** One main input and one sample rate: the state every unit shares. Alone it
    is a pass-through. Inherited virtually, so a unit that combines several
    capabilities holds exactly one Base.
*/
class Base : public virtual Processor
{
public:
    void process (float* buffer, int numSamples) override;

    /** Stores source; a non-null source is told about its new consumer and
        gets this unit's sample rate. */
    void setInput (Processor* source) override;
    void setOutput (Processor* consumer) override;
    Processor* getInput() const override;

    /** Stores hz and forwards it to the main input. */
    void setSampleRate (float hz) override;
    float getSampleRate() const override;
    void reset() override;
    bool isValid() const override;

protected:
    Processor* input = nullptr;
    float sampleRate = 44100.0f;
};

//==============================================================================
/** A unit with its own 16-byte aligned scratch buffer (256 floats unless
    resized). The buffer is allocated here, never while processing.
*/
class Buffered : public virtual Base
{
public:
    Buffered();
    ~Buffered() override;

    Buffered (const Buffered&) = delete;
    Buffered& operator= (const Buffered&) = delete;

    /** Replaces the buffer by n zeroed floats. Not for the audio thread. */
    virtual void setBufferSize (int n);
    virtual int getBufferSize() const;

protected:
    float* buffer = nullptr;
    int bufferSize = 0;
};

//==============================================================================
/** A unit with a control-rate input.

    The control source runs at sampleRate / 8. updateControl() reads the
    control samples a block needs and expands them into a per-sample ramp in
    controlBuffer: each control sample is reached linearly over the 8 samples
    of the period after the one in which it was read, so the ramp lags the
    control by one period and starts from 0 after construction.
*/
class Controlled : public virtual Base
{
public:
    /** controlBuffer starts filled with −1e7; the ramp state starts at 0. */
    Controlled();

    /** Pulls the control samples needed for numSamples (≤ 256) output samples
        and leaves the per-sample control signal in controlBuffer[0 … n−1].
        Does nothing without a control source. */
    virtual void updateControl (int numSamples);

    /** Stores source; a non-null source is told about its new consumer and
        runs at one eighth of this unit's rate. */
    virtual void setControl (Processor* source);
    virtual Processor* getControl() const;

    /** How often subclasses re-read the control ramp; also makes the next
        sample read it. */
    virtual void setControlInterval (int samples);
    virtual int getControlInterval() const;

    /** Stores hz, forwards it to the input and hz / 8 to the control. */
    void setSampleRate (float hz) override;

    static constexpr int controlBufferSize = 256;
    static constexpr int controlPeriod = 8;

protected:
    Processor* control = nullptr;
    alignas (16) float controlBuffer[controlBufferSize];
    float current = 0.0f;
    float step = 0.0f;
    float next = 0.0f;
    int controlInterval = controlPeriod;
    int countdown = controlPeriod;
    int phase = controlPeriod;
    bool firstRun = true;
};

//==============================================================================
/** Hands a block of caller memory to a unit chain as if it were a source. */
class InputAdapter : public virtual Processor
{
public:
    /** The caller keeps data alive and supplies at least as many samples as
        are pulled. */
    virtual void setData (const float* data, int numSamples);

    /** Copies numSamples from the supplied data and advances past them. */
    void process (float* buffer, int numSamples) override;
    void setInput (Processor* source) override;
    void setOutput (Processor* consumer) override;
    Processor* getInput() const override;
    void setSampleRate (float hz) override;
    float getSampleRate() const override;
    void reset() override;
    bool isValid() const override;

protected:
    const float* data = nullptr;
    int remaining = 0;
    float sampleRate = 44100.0f;
};

//==============================================================================
/** Turns an audio-rate unit into a control source: renders 8·k samples of its
    input and outputs every eighth one (plain decimation). Its own rate is the
    audio rate, eight times the rate it is asked for.
*/
class ControlAdapter : public Buffered,
                       public virtual Base
{
public:
    void process (float* buffer, int numSamples) override;

    /** hz is the control rate: stores and forwards hz × 8. */
    void setSampleRate (float hz) override;
};

//==============================================================================
/** The link between the two units of a stereo pair (two units of one class
    with the same settings, one per channel) that compute both channels in
    one pass.

    The left unit does the work when it is pulled: it pulls its own input,
    then the right unit's, runs both channels' recursions in one loop, where
    the two independent dependency chains overlap in the processor, and
    leaves the right channel's block waiting here. The right unit's next
    pull takes it. Both must be pulled once per block with the same length,
    left first, which is the order in which the voice pulls its channels; a
    right unit pulled first runs on its own, and so does the left one then.
*/
class StereoLink
{
public:
    /** Makes this the left side of a pair whose right side is `rightLink`.
        Allocates the right side's block: not for the audio thread. */
    void connect (StereoLink& rightLink);

    /** Left side: true when this pass computes both channels. False when
        unconnected, or when the right unit has already run on its own in
        this block (then both run on their own, and the next pass pairs
        again). */
    bool beginPair() noexcept;

    /** Left side, within a paired pass: where the right channel goes. */
    float* rightBlock() noexcept { return right->block.get(); }

    /** Left side, after a paired pass: the right channel is waiting. */
    void endPair() noexcept { right->state = State::waiting; }

    /** Right side: copies a waiting block into buffer and returns true;
        returns false (the unit then runs on its own) when none waits. */
    bool takeWaiting (float* buffer, int numSamples) noexcept;

private:
    enum class State { idle, waiting, ranAlone };

    StereoLink* right = nullptr;
    std::unique_ptr<float[]> block;
    State state = State::idle;
};

/** Runs kernel (a callable float → float that keeps its own state) over a
    block in place. */
template <typename Kernel>
void runKernel (Kernel& kernel, float* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = kernel (samples[i]);
}

/** Runs two kernels over two blocks in one loop: the two recursions do not
    depend on each other, so the processor overlaps them. Each kernel does
    exactly what runKernel does with it. */
template <typename Kernel>
void runKernelPair (Kernel& first, float* firstSamples, Kernel& second, float* secondSamples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        firstSamples[i] = first (firstSamples[i]);
        secondSamples[i] = second (secondSamples[i]);
    }
}

/** Samples of numLanes (2 or 4) channels side by side in the lanes of a
    vector. A kernel written for float runs several units as a kernel of
    SampleLanes: each lane goes through the same operations in the same
    order, so each unit gets the bits the float kernel gives, with one
    instruction per operation for all of them. */
template <int numLanes>
class SampleLanes
{
    static_assert (numLanes == 2 || numLanes == 4, "two or four lanes");

public:
    SampleLanes() = default;

    /** The same value in every lane (the constants of kernel code). */
    SampleLanes (float all) noexcept
       #if SPKIT_SIMD
        : lanes (_mm_set1_ps (all))
       #endif
    {
       #if ! SPKIT_SIMD
        for (float& lane : lanes)
            lane = all;
       #endif
    }

    SampleLanes (float first, float second) noexcept
       #if SPKIT_SIMD
        : lanes (_mm_unpacklo_ps (_mm_set_ss (first), _mm_set_ss (second)))
       #else
        : lanes { first, second }
       #endif
    {
        static_assert (numLanes == 2, "one value per lane");
    }

    SampleLanes (float first, float second, float third, float fourth) noexcept
       #if SPKIT_SIMD
        : lanes (_mm_setr_ps (first, second, third, fourth))
       #else
        : lanes { first, second, third, fourth }
       #endif
    {
        static_assert (numLanes == 4, "one value per lane");
    }

    /** Lanes 0 and 1 of low, then lanes 0 and 1 of high. */
    static SampleLanes<4> join (SampleLanes<2> low, SampleLanes<2> high) noexcept
    {
       #if SPKIT_SIMD
        return SampleLanes<4> (_mm_movelh_ps (low.lanes, high.lanes));
       #else
        return { low.lanes[0], low.lanes[1], high.lanes[0], high.lanes[1] };
       #endif
    }

    /** Lanes 0 and 1. */
    SampleLanes<2> low() const noexcept
    {
       #if SPKIT_SIMD
        return SampleLanes<2> (lanes);
       #else
        return { lanes[0], lanes[1] };
       #endif
    }

    float left() const noexcept { return lane<0>(); }
    float right() const noexcept { return lane<1>(); }

    template <int index>
    float lane() const noexcept
    {
       #if SPKIT_SIMD
        return _mm_cvtss_f32 (_mm_shuffle_ps (lanes, lanes, _MM_SHUFFLE (index, index, index, index)));
       #else
        return lanes[index];
       #endif
    }

   #if SPKIT_SIMD
    friend SampleLanes operator+ (SampleLanes a, SampleLanes b) noexcept { return SampleLanes (_mm_add_ps (a.lanes, b.lanes)); }
    friend SampleLanes operator- (SampleLanes a, SampleLanes b) noexcept { return SampleLanes (_mm_sub_ps (a.lanes, b.lanes)); }
    friend SampleLanes operator* (SampleLanes a, SampleLanes b) noexcept { return SampleLanes (_mm_mul_ps (a.lanes, b.lanes)); }
    friend SampleLanes operator/ (SampleLanes a, SampleLanes b) noexcept { return SampleLanes (_mm_div_ps (a.lanes, b.lanes)); }

    friend SampleLanes magnitude (SampleLanes x) noexcept { return SampleLanes (_mm_andnot_ps (_mm_set1_ps (-0.0f), x.lanes)); }

    /** a < b ? then : otherwise, in each lane. */
    friend SampleLanes selectIfLess (SampleLanes a, SampleLanes b, SampleLanes then, SampleLanes otherwise) noexcept
    {
        const __m128 less = _mm_cmplt_ps (a.lanes, b.lanes);
        return SampleLanes (_mm_or_ps (_mm_and_ps (less, then.lanes), _mm_andnot_ps (less, otherwise.lanes)));
    }

    /** flushTiny in each lane. The tests and the branches stay off the
        dependency chain of a recursion: values away from zero (a sound)
        and lanes that are +0 already (silence, which flushing would leave
        as it is) pass unchanged without waiting for them; only the rare
        tiny value that is not +0 takes the flush. */
    friend SampleLanes flushTiny (SampleLanes x) noexcept
    {
        constexpr int used = (1 << numLanes) - 1;
        const __m128 tiny = _mm_cmplt_ps (magnitude (x).lanes, _mm_set1_ps (subnormalGuard));
        const int tinyLanes = _mm_movemask_ps (tiny) & used;
        if (tinyLanes == 0)
            return x;
        const __m128i positiveZero = _mm_cmpeq_epi32 (_mm_castps_si128 (x.lanes), _mm_setzero_si128());
        if ((tinyLanes & ~_mm_movemask_ps (_mm_castsi128_ps (positiveZero))) == 0)
            return x;
        return SampleLanes (_mm_andnot_ps (tiny, x.lanes));
    }
   #else
    friend SampleLanes operator+ (SampleLanes a, SampleLanes b) noexcept { return a.each (b, [] (float p, float q) { return p + q; }); }
    friend SampleLanes operator- (SampleLanes a, SampleLanes b) noexcept { return a.each (b, [] (float p, float q) { return p - q; }); }
    friend SampleLanes operator* (SampleLanes a, SampleLanes b) noexcept { return a.each (b, [] (float p, float q) { return p * q; }); }
    friend SampleLanes operator/ (SampleLanes a, SampleLanes b) noexcept { return a.each (b, [] (float p, float q) { return p / q; }); }
    friend SampleLanes magnitude (SampleLanes x) noexcept { return x.each (x, [] (float p, float) { return std::fabs (p); }); }

    friend SampleLanes selectIfLess (SampleLanes a, SampleLanes b, SampleLanes then, SampleLanes otherwise) noexcept
    {
        SampleLanes result;
        for (int i = 0; i < numLanes; ++i)
            result.lanes[i] = a.lanes[i] < b.lanes[i] ? then.lanes[i] : otherwise.lanes[i];
        return result;
    }
    friend SampleLanes flushTiny (SampleLanes x) noexcept { return x.each (x, [] (float p, float) { return flushTiny (p); }); }
   #endif

private:
    template <int>
    friend class SampleLanes;

   #if SPKIT_SIMD
    explicit SampleLanes (__m128 v) noexcept : lanes (v) {}

    __m128 lanes;
   #else
    template <typename Op>
    SampleLanes each (SampleLanes other, Op op) const noexcept
    {
        SampleLanes result;
        for (int i = 0; i < numLanes; ++i)
            result.lanes[i] = op (lanes[i], other.lanes[i]);
        return result;
    }

    float lanes[numLanes];
   #endif
};

/** Left and right of a stereo pair. */
using StereoSample = SampleLanes<2>;

/** The float forms of the lane operations, for kernels written once for
    float and SampleLanes. */
inline float magnitude (float x) noexcept
{
    return std::fabs (x);
}

inline float selectIfLess (float a, float b, float then, float otherwise) noexcept
{
    return a < b ? then : otherwise;
}

/** Writes a kernel's state back: a float to one unit's field, lanes to the
    fields of as many units, in lane order. */
inline void unpack (float value, float& out) noexcept
{
    out = value;
}

inline void unpack (SampleLanes<2> value, float& first, float& second) noexcept
{
    first = value.lane<0>();
    second = value.lane<1>();
}

inline void unpack (SampleLanes<4> value, float& first, float& second, float& third, float& fourth) noexcept
{
    first = value.lane<0>();
    second = value.lane<1>();
    third = value.lane<2>();
    fourth = value.lane<3>();
}

/** Runs kernel, a copyable callable StereoSample → StereoSample keeping
    both channels' state, over the two channels' blocks in place. The loop
    runs a local copy, which stays in registers: a kernel reached through
    the reference may share memory with the blocks as far as the compiler
    knows, and would be stored and reloaded on every sample. */
template <typename Kernel>
void runStereoKernel (Kernel& kernel, float* leftSamples, float* rightSamples, int numSamples)
{
    Kernel local = kernel;
    for (int i = 0; i < numSamples; ++i)
    {
        const StereoSample y = local (StereoSample (leftSamples[i], rightSamples[i]));
        leftSamples[i] = y.left();
        rightSamples[i] = y.right();
    }
    kernel = local;
}

/** Runs the units of two stereo pairs in series, upstream → downstream in
    each channel, whose recursions have one Kernel (constructed from the
    units, one per lane, and stored back with store): all four in one loop,
    as the lanes [up left, up right, down left, down right] of one kernel.
    The downstream lanes run two samples behind, on the upstream output of
    two steps before, so that the step from upstream to downstream lanes
    spans two samples and the loop stays bound by the kernel's own
    recursion. The first two samples go through the upstream pair alone
    and the last two through the downstream pair alone. Every unit gets
    the bits of running alone. */
template <template <typename> class Kernel, typename Unit>
void runStereoKernelsInSeries (Unit& upLeft, Unit& upRight, Unit& downLeft, Unit& downRight,
                               float* leftSamples, float* rightSamples, int numSamples)
{
    constexpr int lag = 2;
    const int ends = std::min (lag, numSamples);

    // Upstream outputs not yet taken by the downstream lanes, oldest first.
    StereoSample waiting[lag];

    Kernel<StereoSample> up (upLeft, upRight);
    for (int i = 0; i < ends; ++i)
        waiting[i] = up (StereoSample (leftSamples[i], rightSamples[i]));
    up.store (upLeft, upRight);

    if (numSamples > lag)
    {
        Kernel<SampleLanes<4>> both (upLeft, upRight, downLeft, downRight);
        StereoSample older = waiting[0], newer = waiting[1];
        for (int i = lag; i < numSamples; ++i)
        {
            const SampleLanes<4> y = both (SampleLanes<4>::join (StereoSample (leftSamples[i], rightSamples[i]), older));
            older = newer;
            newer = y.low();
            leftSamples[i - lag] = y.lane<2>();
            rightSamples[i - lag] = y.lane<3>();
        }
        both.store (upLeft, upRight, downLeft, downRight);
        waiting[0] = older;
        waiting[1] = newer;
    }

    Kernel<StereoSample> down (downLeft, downRight);
    for (int i = 0; i < ends; ++i)
    {
        const StereoSample y = down (waiting[i]);
        leftSamples[numSamples - ends + i] = y.left();
        rightSamples[numSamples - ends + i] = y.right();
    }
    down.store (downLeft, downRight);
}

/** process() of a unit without a control input whose running state lives
    in a Kernel<Sample> (constructed from the units, one per lane, stored
    back with store): pulls the input, calls prepare (unit, numSamples)
    (per-block work before the samples) and runs the kernel on float
    samples. As the left unit of a stereo pair (link, with twin the right
    unit) it pulls both inputs, left first, prepares both and runs both
    channels in the lanes of one Kernel<StereoSample>; as the right unit it
    hands out the waiting block. Each lane does what the float kernel does,
    so a channel gets the same bits either way. */
template <template <typename> class Kernel, class UnitType, class Prepare>
void processWithTwin (UnitType& unit, UnitType* twin, StereoLink& link, float* buffer, int numSamples,
                      Prepare&& prepare)
{
    if (link.takeWaiting (buffer, numSamples))
        return;

    if (link.beginPair())
    {
        float* twinBuffer = link.rightBlock();
        unit.getInput()->process (buffer, numSamples);
        twin->getInput()->process (twinBuffer, numSamples);
        prepare (unit, numSamples);
        prepare (*twin, numSamples);

        Kernel<StereoSample> kernel (unit, *twin);
        runStereoKernel (kernel, buffer, twinBuffer, numSamples);
        kernel.store (unit, *twin);
        link.endPair();
        return;
    }

    unit.getInput()->process (buffer, numSamples);
    prepare (unit, numSamples);
    Kernel<float> kernel (unit);
    runKernel (kernel, buffer, numSamples);
    kernel.store (unit);
}

//==============================================================================
/** A constant source. */
class Unit : public virtual Base
{
public:
    void process (float* buffer, int numSamples) override;

    virtual void setValue (float newValue);
    virtual float getValue() const;

protected:
    float value = 0.0f;
};

//==============================================================================
/** Sum of a list of inputs (silence when the list is empty). */
class Add : public virtual Buffered
{
public:
    void process (float* buffer, int numSamples) override;

    /** Ignored: the unit reads its input list. */
    void setInput (Processor* source) override;

    /** Stores hz and forwards it to the main input and to every listed input
        that runs at another rate. */
    void setSampleRate (float hz) override;

    /** Appends source (at most maxInputs in all), tells it about its consumer
        and gives it this unit's rate. */
    virtual void addInput (Processor* source);

    /** Moves the last entry into source's place; unknown pointers are
        ignored. */
    virtual void removeInput (Processor* source);
    virtual int getNumInputs() const;

    static constexpr int maxInputs = 256;

protected:
    Processor* inputs[maxInputs] = {};
    int numInputs = 0;
};

/** Product of a list of inputs (1.0 when the list is empty). */
class Mul : public virtual Add
{
public:
    void process (float* buffer, int numSamples) override;
};

/** Outputs one input of its list; silence when the index is outside it. */
class Switch : public virtual Add
{
public:
    void process (float* buffer, int numSamples) override;
    bool isValid() const override;

    virtual void select (int index);

protected:
    int selected = 0;
};

//==============================================================================
/** y = x·scale + offset. */
class Linear : public virtual Base
{
public:
    Linear (float scale, float offset);

    void process (float* buffer, int numSamples) override;

    virtual void set (float newScale, float newOffset);

protected:
    float scale;
    float offset;
};

/** Linear with scale and offset approached by one-pole smoothing:
    current += (target − current)·coefficient per sample, where
    coefficient = 1 − exp(−1 / (sampleRate·smoothTime)). */
class SmoothLinear : public virtual Linear
{
public:
    SmoothLinear (float scale, float offset);

    void process (float* buffer, int numSamples) override;
    void setSampleRate (float hz) override;

    /** Jumps to the target scale and offset. */
    void reset() override;

    virtual void setSmoothTime (float seconds);
    virtual float getSmoothTime() const;

protected:
    float smoothTime = 0.03f;
    float coefficient = 0.0f;
    float currentScale = 0.0f;
    float currentOffset = 0.0f;
};

/** y = 2^(x·range/2): x = ±1 spans ±range/2 octaves. */
class Octave : public virtual Base
{
public:
    explicit Octave (float rangeInOctaves);

    void process (float* buffer, int numSamples) override;

    virtual void setRange (float rangeInOctaves);

protected:
    float range;

private:
    // The last input and its result: control signals often hold still, and
    // powf is the unit's whole cost.
    float lastInput = std::numeric_limits<float>::quiet_NaN();
    float lastOutput = 0.0f;
};

/** Limits x to [minimum, maximum]. */
class Clip : public virtual Base
{
public:
    Clip (float minimum, float maximum);

    void process (float* buffer, int numSamples) override;

    virtual void setRange (float newMinimum, float newMaximum);

protected:
    float minimum;
    float maximum;
};

/** Fast natural logarithm for positive x: the exponent bits give the integer
    part, a quadratic through the mantissa m ∈ [1, 2) the fraction
    ((2 − m/3)·m − 2/3 equals log2(m) + 1 at both ends of the interval).
    The absolute error is below 0.0068 for every positive normal x. */
class Log : public virtual Base
{
public:
    void process (float* buffer, int numSamples) override;

    /** The logarithm of one value, as process computes it. */
    static float fastLog (float x);
};

/** y = x⁴. */
class Decibel : public virtual Base
{
public:
    void process (float* buffer, int numSamples) override;
};

/** One-pole recursion y = inputGain·x + feedback·state; state = y.
    Initially a pass-through (feedback 0, inputGain 1). */
class Smooth : public virtual Base
{
public:
    void process (float* buffer, int numSamples) override;

    virtual void setCoefficients (float newFeedback, float newInputGain);

protected:
    float feedback = 0.0f;
    float inputGain = 1.0f;
    float state = 0.0f;
};

//==============================================================================
/** Lets several consumers read one source in the same block: the first pull
    of a cycle renders the input into the own buffer, every pull copies it.
    Each consumer must pull exactly once per block with the same length. With
    fewer than two consumers it is a pass-through.
*/
class Mux : public virtual Buffered
{
public:
    void process (float* buffer, int numSamples) override;

    /** Counts consumers: +1 for a consumer, −1 for nullptr. */
    void setOutput (Processor* consumer) override;

    /** Acts only when hz differs, so a shared source is re-rated once. */
    void setSampleRate (float hz) override;

protected:
    int numConsumers = 0;
    int pullCount = 0;
    int renderedSamples = 0;
};

/** Outputs either its input or an effect chain that the owner wires. */
class Bypass : public virtual Base
{
public:
    void process (float* buffer, int numSamples) override;

    virtual void setEnabled (bool shouldBeEnabled);
    virtual void setEffect (Processor* newEffect);

protected:
    bool enabled = false;
    Processor* effect = nullptr;
};

/** Click-free crossfade between the dry input and an effect chain.

    The chain's head reads the dry signal through an embedded InputAdapter;
    the tail's output is mixed as (1 − mix)·dry + mix·wet with mix smoothed
    towards 1 − bypass. Fully bypassed and settled, the chain is not run.
*/
class SmoothBypass : public virtual Buffered
{
public:
    SmoothBypass();

    void process (float* buffer, int numSamples) override;

    /** Stores hz, forwards it to the input and the effect tail, and
        recomputes the fade coefficient. */
    void setSampleRate (float hz) override;

    /** Jumps to the target mix. */
    void reset() override;

    /** Connects head to the dry signal; tail is the chain's output. */
    virtual void setEffect (Processor* head, Processor* tail);

    /** 1 = fully bypassed (dry), 0 = fully effected, between: a fixed mix. */
    virtual void setBypass (float amount);
    virtual void setFadeTime (float seconds);
    virtual float getFadeTime() const;

    /** Makes this the left unit of a stereo pair with right (StereoLink):
        its pass pulls both dry inputs and hands both to their effect chains
        before either chain runs, so units in the chains can be paired as
        well. Both sides must then be set alike, so that they run their
        chains in the same blocks. Allocates: not for the audio thread. */
    void pairWith (SmoothBypass& right);

protected:
    Processor* effectHead = nullptr;
    Processor* effectTail = nullptr;
    float fadeTime = 0.03f;
    double targetMix = 1.0;
    double currentMix = 1.0;
    double coefficient = 0.0;
    InputAdapter dryAdapter;

private:
    /** Pulls the input: into out when only the dry signal is heard (returns
        false), otherwise into the own buffer, which the effect chain then
        reads (returns true). */
    bool pullDry (float* out, int numSamples);

    /** After pullDry returned true: the effect into out, mixed with the dry
        signal while the mix moves or sits between the ends. */
    void renderEffect (float* out, int numSamples);

    /** The mix has reached its target. */
    bool isSettled() const noexcept;

    SmoothBypass* rightTwin = nullptr;
    StereoLink stereoLink;
};

/** Fades its input out and in over 100 ms (gain level²). Fully muted it does
    not pull its input at all; it keeps an optional idle source and control
    ramp running instead and outputs silence. When a fade-in starts from
    silence the input chain is reset once, so it restarts clean.
*/
class Mute : public virtual Buffered
{
public:
    void process (float* buffer, int numSamples) override;

    virtual void setIdleSource (Processor* source);
    virtual void setMuted (bool shouldBeMuted);
    virtual void setIdleControl (Controlled* controlled);

protected:
    Processor* idleSource = nullptr;
    Controlled* idleControl = nullptr;
    float step = 0.0f;
    float level = 1.0f;
    bool running = true;
};

//==============================================================================
/** y = x·gain. */
class Gain : public virtual Base
{
public:
    void process (float* buffer, int numSamples) override;

    virtual void setGain (float newGain);
    virtual float getGain() const;

protected:
    float gain = 1.0f;
};

/** Gain approached by one-pole smoothing, as SmoothLinear. */
class SmoothGain : public virtual Gain
{
public:
    SmoothGain();

    void process (float* buffer, int numSamples) override;
    void setSampleRate (float hz) override;

    /** Jumps to the target gain. */
    void reset() override;

    virtual void setSmoothTime (float seconds);
    virtual float getSmoothTime() const;

protected:
    float smoothTime = 0.03f;
    float coefficient = 0.0f;
    float currentGain = 0.0f;
};

/** y = x·gain, where a connected control source overrides gain with its
    per-sample ramp. */
class ModGain : public virtual Controlled
{
public:
    void process (float* buffer, int numSamples) override;

    virtual void setGain (float newGain);
    virtual float getGain() const;

protected:
    float gain = 1.0f;
};

} // namespace SPKit
