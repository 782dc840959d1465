/*
 * Runs an audio graph by pulling: process asks the unit's input to fill the caller's buffer, then
 * works on that buffer in place, so samples flow from the sources to the last unit. Sample rates
 * travel upstream, when units are connected or a rate is set. Control inputs run at an eighth of
 * the rate and are expanded into linear ramps in controlBuffer. Stereo twins and shared sources
 * hand over blocks rendered earlier, which relies on equal block lengths. Connections are plain
 * pointers: wire the graph before process, which pulls input without a null test.
 */
#include "spkit/Framework.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

#if SPKIT_SIMD
 #include <xmmintrin.h>
 #if defined (__GNUC__) && defined (__x86_64__)
  // The control ramp eight periods at a time in 256-bit vectors, chosen at
  // run time.
  #include <immintrin.h>
  // Needs the GNU built-ins that hasAvx calls; elsewhere the four-lane or the scalar loop expands
  // the ramp with the same result.
  #define SPKIT_RAMP_AVX 1
 #endif
#endif
#ifndef SPKIT_RAMP_AVX
 #define SPKIT_RAMP_AVX 0
#endif

namespace SPKit
{

namespace
{
    // Sixteen bytes hold one four-float vector. Allocation and release in Buffered must pass the
    // same alignment.
    constexpr std::align_val_t bufferAlignment { 16 };

    /** One-pole smoothing coefficient for a time constant of seconds. */
    double smoothingCoefficient (float sampleRate, float seconds)
    {
        // After the time constant, 1/e (37 %) of the distance is left. 44100 Hz and 0.01 s make
        // 441 samples and a coefficient of about 0.00227. A time of 0 s gives exp (−∞) = 0 and so
        // a coefficient of 1, a jump to the target in one step.
        return 1.0 - std::exp (-1.0 / ((double) sampleRate * (double) seconds));
    }

    void clear (float* buffer, int numSamples)
    {
        std::fill (buffer, buffer + numSamples, 0.0f);
    }

    /** buffer[i] = op (buffer[i]), four independent samples per step so that
        the compiler packs them into one vector operation. */
    template <typename Op>
    inline void transform (float* buffer, int numSamples, Op op)
    {
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
        {
            const float x0 = buffer[i], x1 = buffer[i + 1], x2 = buffer[i + 2], x3 = buffer[i + 3];
            buffer[i] = op (x0);
            buffer[i + 1] = op (x1);
            buffer[i + 2] = op (x2);
            buffer[i + 3] = op (x3);
        }
        // The last one to three samples, or the whole block when it is shorter than four.
        for (; i < numSamples; ++i)
            buffer[i] = op (buffer[i]);
    }

    /** out[i] = op (out[i], in[i]), four samples per step. */
    template <typename Op>
    inline void combine (float* out, const float* in, int numSamples, Op op)
    {
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
        {
            // All eight reads come before the first write, so the step can be packed even where
            // the compiler cannot prove that out and in are separate.
            const float a0 = out[i], a1 = out[i + 1], a2 = out[i + 2], a3 = out[i + 3];
            const float b0 = in[i], b1 = in[i + 1], b2 = in[i + 2], b3 = in[i + 3];
            out[i] = op (a0, b0);
            out[i + 1] = op (a1, b1);
            out[i + 2] = op (a2, b2);
            out[i + 3] = op (a3, b3);
        }
        for (; i < numSamples; ++i)
            out[i] = op (out[i], in[i]);
    }

    /** True when one smoothing step current += (target − current)·c leaves
        current unchanged. The step is a fixed function of these three
        values, so every later step leaves it unchanged too: the approach
        has stalled a few units in the last place short of the target, and
        the smoothed value is a constant from now on. */
    inline bool smoothingStalled (float current, float target, float c) noexcept
    {
        // Must stay the same expression as in the loops of SmoothLinear and SmoothGain. With
        // another order of operations the rounding could differ, and a value still moving could be
        // taken for a constant.
        return settleAt (current + (target - current) * c, target) == current;
    }

    const auto sum = [] (float a, float b) { return a + b; };
    const auto product = [] (float a, float b) { return a * b; };
}

//==============================================================================
void Base::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);
}

// Stores the source and then hands it this unit as its consumer and this unit's rate, which the
// source passes further upstream. Null disconnects. The former source is not told, so a Mux there
// keeps counting this unit until it gets setOutput (nullptr).
void Base::setInput (Processor* source)
{
    input = source;
    if (source != nullptr)
    {
        source->setOutput (this);
        source->setSampleRate (sampleRate);
    }
}

// Ignored here; Mux overrides it to count its consumers.
void Base::setOutput (Processor*) {}

Processor* Base::getInput() const { return input; }

// Recurses up the input chain until a unit has no input or does not pass the rate on, as
// InputAdapter does.
void Base::setSampleRate (float hz)
{
    sampleRate = hz;
    if (input != nullptr)
        input->setSampleRate (hz);
}

float Base::getSampleRate() const { return sampleRate; }

void Base::reset() {}

bool Base::isValid() const { return true; }

//==============================================================================
Buffered::Buffered()
{
    Buffered::setBufferSize (256);
}

Buffered::~Buffered()
{
    ::operator delete (buffer, bufferAlignment);
}

// Frees the old block first and returns a zeroed one, so earlier contents and pointers into the
// buffer are lost. A size of 0 still allocates one float. Allocates: not for the audio thread.
void Buffered::setBufferSize (int n)
{
    ::operator delete (buffer, bufferAlignment);
    buffer = static_cast<float*> (::operator new (sizeof (float) * (size_t) std::max (n, 1), bufferAlignment));
    clear (buffer, n);
    bufferSize = n;
}

int Buffered::getBufferSize() const { return bufferSize; }

//==============================================================================
void StereoLink::connect (StereoLink& rightLink)
{
    right = &rightLink;
    rightLink.block = std::make_unique<float[]> (Controlled::controlBufferSize);
    rightLink.state = State::idle;
}

// Asks whether the left unit should compute both channels now. If the right unit was pulled first
// it has already run, and running it again would advance its state twice; the left one then runs
// alone, and clearing the mark lets the next block pair up again.
bool StereoLink::beginPair() noexcept
{
    if (right == nullptr)
        return false;
    if (right->state == State::ranAlone)
    {
        right->state = State::idle;
        return false;
    }
    return true;
}

// First step of a unit's process. A right unit whose samples are waiting copies them and is done;
// the count must be the one the left unit rendered. Otherwise it returns false and the caller
// computes the block itself.
bool StereoLink::takeWaiting (float* buffer, int numSamples) noexcept
{
    if (state == State::waiting)
    {
        std::copy (block.get(), block.get() + numSamples, buffer);
        state = State::idle;
        return true;
    }
    // Having a block marks a right unit. It got here before its twin, so it leaves the note that
    // beginPair looks for.
    if (block != nullptr)
        state = State::ranAlone;
    return false;
}

//==============================================================================
#if SPKIT_RAMP_AVX
namespace
{
    // Evaluated once during static initialisation. The explicit init call makes the CPU data ready
    // then, whatever the order of constructors.
    const bool hasAvx = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
}

SPKIT_BEGIN_TARGET ("avx")
namespace
{
    /** Expands numGroups · 8 whole control periods into out (64 samples per
        group), one period per lane, with the scalar expansion's operations:
        the same bits. Each period ramps from the previous control sample
        (target on entry, for the first) towards its own. On return ramp,
        increment and target hold the state after the last period. */
    void expandPeriodsAvx (float* out, const float* controlSamples, int numGroups,
                           float& ramp, float& increment, float& target) noexcept
    {
        // Returns lane 7, the latest of the eight periods: the upper half is extracted, then its
        // lane 3 moved to the front.
        const auto lastLane = [] (__m256 v)
        {
            const __m128 high = _mm256_extractf128_ps (v, 1);
            return _mm_cvtss_f32 (_mm_shuffle_ps (high, high, _MM_SHUFFLE (3, 3, 3, 3)));
        };
        const __m256 eighth = _mm256_set1_ps (0.125f);
        // Declared outside the loop because the last group's vectors supply the returned state.
        // numGroups must be at least 1, or zeros would be returned as that state.
        __m256 targets = _mm256_setzero_ps(), increments = _mm256_setzero_ps(), after = _mm256_setzero_ps();
        float previous = target;

        for (int g = 0; g < numGroups; ++g, controlSamples += 8, out += 64)
        {
            // Lane p starts from control sample p − 1: the samples one
            // before, with lane 0 replaced by the previous group's last.
            targets = _mm256_loadu_ps (controlSamples);
            // The load one float early stays inside controlBuffer, as the control samples lie at
            // its tail. What it reads into lane 0 is dropped by the blend mask 1.
            const __m256 starts = _mm256_blend_ps (_mm256_loadu_ps (controlSamples - 1), _mm256_set1_ps (previous), 1);
            increments = _mm256_mul_ps (_mm256_sub_ps (targets, starts), eighth);

            // r_k: sample k of every period.
            const __m256 r0 = starts;
            // Repeated addition, not r0 + k · increments, which could round differently from the
            // scalar loop.
            const __m256 r1 = _mm256_add_ps (r0, increments);
            const __m256 r2 = _mm256_add_ps (r1, increments);
            const __m256 r3 = _mm256_add_ps (r2, increments);
            const __m256 r4 = _mm256_add_ps (r3, increments);
            const __m256 r5 = _mm256_add_ps (r4, increments);
            const __m256 r6 = _mm256_add_ps (r5, increments);
            const __m256 r7 = _mm256_add_ps (r6, increments);
            // The ramp one step past the period, where the scalar loop leaves it: the target, give
            // or take rounding.
            after = _mm256_add_ps (r7, increments);

            // Transposed: row p holds period p's eight samples.
            const __m256 t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
            const __m256 t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
            const __m256 t4 = _mm256_unpacklo_ps (r4, r5), t5 = _mm256_unpackhi_ps (r4, r5);
            const __m256 t6 = _mm256_unpacklo_ps (r6, r7), t7 = _mm256_unpackhi_ps (r6, r7);
            const __m256 u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
            const __m256 u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
            const __m256 u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
            const __m256 u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
            const __m256 u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
            const __m256 u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
            const __m256 u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
            const __m256 u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
            // Selector 0x20 joins the low halves into periods 0 to 3, and 0x31 joins the high
            // halves into periods 4 to 7.
            _mm256_storeu_ps (out, _mm256_permute2f128_ps (u0, u4, 0x20));
            _mm256_storeu_ps (out + 8, _mm256_permute2f128_ps (u1, u5, 0x20));
            _mm256_storeu_ps (out + 16, _mm256_permute2f128_ps (u2, u6, 0x20));
            _mm256_storeu_ps (out + 24, _mm256_permute2f128_ps (u3, u7, 0x20));
            _mm256_storeu_ps (out + 32, _mm256_permute2f128_ps (u0, u4, 0x31));
            _mm256_storeu_ps (out + 40, _mm256_permute2f128_ps (u1, u5, 0x31));
            _mm256_storeu_ps (out + 48, _mm256_permute2f128_ps (u2, u6, 0x31));
            _mm256_storeu_ps (out + 56, _mm256_permute2f128_ps (u3, u7, 0x31));

            previous = lastLane (targets);
        }

        ramp = lastLane (after);
        increment = lastLane (increments);
        target = lastLane (targets);
    }
}
SPKIT_END_TARGET
#endif

Controlled::Controlled()
{
    std::fill (std::begin (controlBuffer), std::end (controlBuffer), -1.0e7f);
}

// Fills controlBuffer with one ramp value per audio sample. The control source first renders its
// samples into the buffer's tail, then they are expanded from the head. current, step, next and
// phase carry an unfinished ramp into the next block, so the result does not depend on how the
// signal is cut into blocks. Without a control source the buffer is left as it was, so callers
// test control before reading it.
void Controlled::updateControl (int numSamples)
{
    if (control == nullptr)
        return;

    // A phase of controlPeriod makes the first sample open a period, with the ramp starting from
    // 0. If the first control sample is 8, the output is 0, 1, … 7 and reaches 8 at sample 8: the
    // ramp lags the control by one period.
    if (firstRun)
    {
        firstRun = false;
        next = 0.0f;
        phase = controlPeriod;
    }

    // Counts the periods that open in this block. 20 samples at phase 8 need ceil (20 / 8) = 3 and
    // leave phase 4; the next 20 need ceil (16 / 8) = 2. A block that ends inside the current
    // period gives 0, because phase is at least 1.
    const int needed = (int) std::ceil ((numSamples + phase - controlPeriod) * 0.125);
    float* controlSamples = controlBuffer + controlBufferSize - needed;
    control->process (controlSamples, needed);

    // Expansion in place: the reads at the tail stay ahead of the writes at
    // the head for any numSamples ≤ 256. Locals keep the ramp in registers.
    float ramp = current, increment = step, target = next;
    int position = phase;
    int j = 0;

    // Each period's ramp starts from a control sample and depends on nothing
    // else, so whole periods are expanded four at a time, one per lane, with
    // the scalar loop's operations: the same bits.
    const auto expandOne = [&] (int end)
    {
        for (; j < end; ++j)
        {
            // A period opens when its first sample is due, not when the previous one ends. That
            // keeps the number of control samples read equal to needed.
            if (position == controlPeriod)
            {
                // Starts from the exact target and so drops the rounding error of the eight
                // additions.
                ramp = target;
                target = *controlSamples++;
                position = 0;
                increment = (target - ramp) * 0.125f;
            }
            controlBuffer[j] = ramp;
            ++position;
            ramp += increment;
        }
    };

    // The rest of a period begun in an earlier block.
    expandOne (std::min (numSamples, j + controlPeriod - position));

   #if SPKIT_RAMP_AVX
    // Whole periods leave position at controlPeriod, so it needs no update here. For 256 samples
    // at phase 4, the first 4 finish the old period, three groups take 192, the four-lane loop
    // takes 32 and the scalar loop the last 28.
    if (hasAvx && position == controlPeriod && numSamples - j >= 8 * controlPeriod)
    {
        const int groups = (numSamples - j) / (8 * controlPeriod);
        expandPeriodsAvx (controlBuffer + j, controlSamples, groups, ramp, increment, target);
        j += groups * 8 * controlPeriod;
        controlSamples += groups * 8;
    }
   #endif

   #if SPKIT_SIMD
    // Does the same with four periods per pass. The condition on position skips it when the block
    // ended inside the earlier period.
    for (; position == controlPeriod && numSamples - j >= 4 * controlPeriod; j += 4 * controlPeriod)
    {
        const __m128 targets = _mm_loadu_ps (controlSamples);
        // Lanes: target, target, t0, t1, where t0 to t3 are the new targets. The next shuffle
        // picks target, t0, t1, t2, so that each period starts at the value before its own.
        const __m128 previous = _mm_shuffle_ps (_mm_set_ss (target), targets, _MM_SHUFFLE (1, 0, 0, 0));
        __m128 starts = _mm_shuffle_ps (previous, targets, _MM_SHUFFLE (2, 1, 2, 0));
        const __m128 increments = _mm_mul_ps (_mm_sub_ps (targets, starts), _mm_set1_ps (0.125f));

        __m128 ramps[controlPeriod];
        for (int i = 0; i < controlPeriod; ++i)
        {
            ramps[i] = starts;
            starts = _mm_add_ps (starts, increments);
        }
        // Before: ramps[i] holds sample i of four periods. After: ramps[p] holds samples 0 to 3 of
        // period p, and ramps[p + 4] its samples 4 to 7.
        _MM_TRANSPOSE4_PS (ramps[0], ramps[1], ramps[2], ramps[3]);
        _MM_TRANSPOSE4_PS (ramps[4], ramps[5], ramps[6], ramps[7]);
        for (int p = 0; p < 4; ++p)
        {
            _mm_storeu_ps (controlBuffer + j + p * controlPeriod, ramps[p]);
            _mm_storeu_ps (controlBuffer + j + p * controlPeriod + 4, ramps[p + 4]);
        }

        controlSamples += 4;
        // starts has been advanced eight times, so its last lane is the ramp after the fourth
        // period.
        ramp = _mm_cvtss_f32 (_mm_shuffle_ps (starts, starts, _MM_SHUFFLE (3, 3, 3, 3)));
        increment = _mm_cvtss_f32 (_mm_shuffle_ps (increments, increments, _MM_SHUFFLE (3, 3, 3, 3)));
        target = _mm_cvtss_f32 (_mm_shuffle_ps (targets, targets, _MM_SHUFFLE (3, 3, 3, 3)));
    }
   #endif

    // Opens the last, partial period; without SIMD it expands all that is left.
    expandOne (numSamples);

    current = ramp;
    step = increment;
    next = target;
    phase = position;
}

void Controlled::setControl (Processor* source)
{
    control = source;
    if (source != nullptr)
    {
        source->setOutput (this);
        // One control sample spans eight audio samples, so at 48000 Hz the source is told 6000 Hz.
        source->setSampleRate (sampleRate * 0.125f);
    }
}

Processor* Controlled::getControl() const { return control; }

void Controlled::setControlInterval (int samples)
{
    controlInterval = samples;
    // Restarts the count, so that the rest of the old interval does not run on.
    countdown = samples;
}

int Controlled::getControlInterval() const { return controlInterval; }

// Replaces the Base version in order to reach both branches: the input at the full rate, the
// control at an eighth.
void Controlled::setSampleRate (float hz)
{
    sampleRate = hz;
    if (input != nullptr)
        input->setSampleRate (hz);
    if (control != nullptr)
        control->setSampleRate (hz * 0.125f);
}

//==============================================================================
void InputAdapter::setData (const float* newData, int numSamples)
{
    data = newData;
    remaining = numSamples;
}

// Successive calls deliver consecutive pieces. Nothing compares the request with remaining, so the
// calls after one setData must not ask for more than it supplied.
void InputAdapter::process (float* buffer, int numSamples)
{
    std::memcpy (buffer, data, sizeof (float) * (size_t) numSamples);
    data += numSamples;
    remaining -= numSamples;
}

// The adapter ends a chain: it has no input, and a rate sent upstream is stored here and goes no
// further.
void InputAdapter::setInput (Processor*) {}
void InputAdapter::setOutput (Processor*) {}
Processor* InputAdapter::getInput() const { return nullptr; }
void InputAdapter::setSampleRate (float hz) { sampleRate = hz; }
float InputAdapter::getSampleRate() const { return sampleRate; }
void InputAdapter::reset() {}
bool InputAdapter::isValid() const { return true; }

//==============================================================================
void ControlAdapter::process (float* out, int numSamples)
{
    // Lets a full-rate source feed a control input: renders eight samples per control sample and
    // keeps the first of each eight, without averaging. buffer must hold numSamples · 8, so 32
    // control samples take 256.
    constexpr int factor = Controlled::controlPeriod;
    input->process (buffer, numSamples * factor);
    for (int i = 0; i < numSamples; ++i)
        out[i] = buffer[i * factor];
}

void ControlAdapter::setSampleRate (float hz)
{
    // Undoes the division in Controlled: 48000 Hz arrives as 6000 and goes on as 48000. sampleRate
    // keeps the multiplied value, so setInput also gives a new source the full rate.
    Base::setSampleRate (hz * (float) Controlled::controlPeriod);
}

//==============================================================================
void Unit::process (float* buffer, int numSamples)
{
    std::fill (buffer, buffer + numSamples, value);
}

void Unit::setValue (float newValue) { value = newValue; }
float Unit::getValue() const { return value; }

//==============================================================================
void Add::process (float* out, int numSamples)
{
    // An empty sum is silence.
    if (numInputs == 0)
    {
        clear (out, numSamples);
        return;
    }

    // The sum starts from 0: the first input lands as 0 + x (which turns
    // −0 into +0), folded into the next addition where there is one.
    inputs[0]->process (out, numSamples);
    if (numInputs == 1)
    {
        transform (out, numSamples, [] (float x) { return 0.0f + x; });
        return;
    }

    // From the second input on, signals pass through the unit's own buffer, as out already holds
    // the running sum.
    inputs[1]->process (buffer, numSamples);
    combine (out, buffer, numSamples, [] (float a, float b) { return (0.0f + a) + b; });
    for (int k = 2; k < numInputs; ++k)
    {
        inputs[k]->process (buffer, numSamples);
        combine (out, buffer, numSamples, sum);
    }
}

// Inputs come through addInput, so input is not set here.
void Add::setInput (Processor*) {}

void Add::setSampleRate (float hz)
{
    Base::setSampleRate (hz);
    // Skips sources already at this rate, which saves walking their chains again.
    for (int k = 0; k < numInputs; ++k)
        if (inputs[k]->getSampleRate() != hz)
            inputs[k]->setSampleRate (hz);
}

void Add::addInput (Processor* source)
{
    // The caller keeps the count within the array. A source added twice is pulled and summed
    // twice.
    inputs[numInputs++] = source;
    source->setOutput (this);
    source->setSampleRate (sampleRate);
}

void Add::removeInput (Processor* source)
{
    for (int k = 0; k < numInputs; ++k)
    {
        if (inputs[k] == source)
        {
            // Fills the gap with the last input, so the order changes: removing A from A, B, C
            // leaves C, B. Only the first match goes, and the source is not told.
            inputs[k] = inputs[--numInputs];
            inputs[numInputs] = nullptr;
            return;
        }
    }
}

int Add::getNumInputs() const { return numInputs; }

void Mul::process (float* out, int numSamples)
{
    // An empty product is 1, the neutral factor.
    if (numInputs == 0)
    {
        std::fill (out, out + numSamples, 1.0f);
        return;
    }

    // The product starts from 1, and 1·x = x for every float (a signalling
    // NaN aside): the first input lands as it is.
    inputs[0]->process (out, numSamples);
    for (int k = 1; k < numInputs; ++k)
    {
        inputs[k]->process (buffer, numSamples);
        combine (out, buffer, numSamples, product);
    }
}

void Switch::process (float* buffer, int numSamples)
{
    // Pulls the selected input alone; the others are not advanced. An index past the inputs gives
    // silence; a negative one is not allowed.
    if (selected < numInputs)
        inputs[selected]->process (buffer, numSamples);
    else
        clear (buffer, numSamples);
}

// selected == numInputs counts as valid: it is the silent position.
bool Switch::isValid() const { return selected <= numInputs; }

void Switch::select (int index) { selected = index; }

//==============================================================================
Linear::Linear (float newScale, float newOffset)
    : scale (newScale), offset (newOffset) {}

void Linear::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);
    // Local copies need not be reloaded after each write to buffer, which could otherwise alias
    // the float members.
    const float s = scale, o = offset;
    transform (buffer, numSamples, [s, o] (float x) { return x * s + o; });
}

void Linear::set (float newScale, float newOffset)
{
    scale = newScale;
    offset = newOffset;
}

SmoothLinear::SmoothLinear (float newScale, float newOffset)
    : Linear (newScale, newOffset)
{
    coefficient = (float) smoothingCoefficient (sampleRate, smoothTime);
}

void SmoothLinear::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);

    const float s = scale, o = offset;
    if (currentScale == s && currentOffset == o)
    {
        // Settled: the smoothing recursion would leave both values unchanged.
        transform (buffer, numSamples, [s, o] (float x) { return x * s + o; });
        return;
    }

    const float c = coefficient;
    float cs = currentScale, co = currentOffset;
    // Both values must have stalled, since one that still moves needs the loop. The members stay
    // as they are because a further step would not change them.
    if (smoothingStalled (cs, s, c) && smoothingStalled (co, o, c))
    {
        transform (buffer, numSamples, [cs, co] (float x) { return x * cs + co; });
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Steps before it is applied, so the first sample already moves towards the target.
        cs = settleAt (cs + (s - cs) * c, s);
        co = settleAt (co + (o - co) * c, o);
        buffer[i] = buffer[i] * cs + co;
    }
    currentScale = cs;
    currentOffset = co;
}

void SmoothLinear::setSampleRate (float hz)
{
    Base::setSampleRate (hz);
    // Follows the Base call because it reads the rate stored there.
    coefficient = (float) smoothingCoefficient (sampleRate, smoothTime);
}

void SmoothLinear::reset()
{
    // Jumps to the targets, so the next block takes the settled path.
    currentScale = scale;
    currentOffset = offset;
}

void SmoothLinear::setSmoothTime (float seconds)
{
    smoothTime = seconds;
    coefficient = (float) smoothingCoefficient (sampleRate, smoothTime);
}

float SmoothLinear::getSmoothTime() const { return smoothTime; }

//==============================================================================
Octave::Octave (float rangeInOctaves) : range (rangeInOctaves) {}

void Octave::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);
    // An input from −1 to 1 spans range octaves: with range 2, the output goes from 2^−1 = 0.5 to
    // 2^1 = 2. The last input and output are kept across blocks, so a run of equal inputs costs
    // one exp2.
    const float r = range;
    float x0 = lastInput, y0 = lastOutput;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = buffer[i];
        if (x != x0)
        {
            x0 = x;
            // exp2 gives pow (2, ·)'s bits for every float (checked over
            // all of them with glibc) at about half the cost.
            y0 = std::exp2 (x * r * 0.5f);
        }
        buffer[i] = y0;
    }
    lastInput = x0;
    lastOutput = y0;
}

void Octave::setRange (float rangeInOctaves)
{
    range = rangeInOctaves;
    // NaN compares unequal to every value, so the next sample is computed with the new range
    // instead of reusing the old output.
    lastInput = std::numeric_limits<float>::quiet_NaN();
}

//==============================================================================
Clip::Clip (float newMinimum, float newMaximum)
    : minimum (newMinimum), maximum (newMaximum) {}

void Clip::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);
    const float lo = minimum, hi = maximum;
    // A NaN fails both comparisons and passes through unchanged.
    transform (buffer, numSamples, [lo, hi] (float x) { return x < lo ? lo : (x > hi ? hi : x); });
}

void Clip::setRange (float newMinimum, float newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum;
}

//==============================================================================
float Log::fastLog (float x)
{
    constexpr float third = 1.0f / 3.0f;
    constexpr float twoThirds = 2.0f / 3.0f;
    constexpr float ln2 = 0.693147180559945309f;

    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));

    // x = m · 2^(e + 1) with m ∈ [1, 2); the quadratic gives log2(m) + 1.
    const int e = (int) ((bits >> 23) & 0xffu) - 128;
    // Clears the exponent field and sets it to 127, which scales the magnitude into [1, 2). The
    // sign bit is kept, so the result is meaningful for positive x.
    const std::uint32_t mantissaBits = (bits & 0x807fffffu) + 0x3f800000u;
    float m;
    std::memcpy (&m, &mantissaBits, sizeof (m));

    // The quadratic gives 1 at m = 1 and 2 at m = 2, so the curve joins without steps at powers of
    // two. In between it is close: 1.5833 against 1.5850 at m = 1.5.
    return ((2.0f - m * third) * m - twoThirds) * ln2 + (float) e * ln2;
}

void Log::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);
    transform (buffer, numSamples, [] (float x) { return fastLog (x); });
}

void Decibel::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);
    transform (buffer, numSamples, [] (float x)
    {
        // Fourth power in two multiplications. The sign is lost: −0.5 and 0.5 both give 0.0625.
        const float square = x * x;
        return square * square;
    });
}

void Smooth::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);
    // One-pole recursion with a DC gain of g / (1 − a), so unity gain needs g = 1 − a. With a =
    // 0.9 and g = 0.1, a step to 1 gives 0.1, 0.19, 0.271.
    const float a = feedback, g = inputGain;
    float y = state;
    for (int i = 0; i < numSamples; ++i)
    {
        y = flushTiny (g * buffer[i] + a * y);
        buffer[i] = y;
    }
    state = y;
}

void Smooth::setCoefficients (float newFeedback, float newInputGain)
{
    feedback = newFeedback;
    inputGain = newInputGain;
}

//==============================================================================
void Mux::process (float* out, int numSamples)
{
    if (numConsumers < 2)
    {
        input->process (out, numSamples);
    }
    else
    {
        if (pullCount == 0)
        {
            input->process (buffer, numSamples);
            renderedSamples = numSamples;
        }
        std::memcpy (out, buffer, sizeof (float) * (size_t) numSamples);
    }

    // With two consumers the count goes 0, 1, 0, so every second pull renders.
    if (++pullCount >= numConsumers)
        pullCount = 0;
}

void Mux::setOutput (Processor* consumer)
{
    // Null means that a consumer has disconnected.
    numConsumers += consumer != nullptr ? 1 : -1;
}

void Mux::setSampleRate (float hz)
{
    // Each consumer sends the rate, but only a change travels on. The input got the current rate
    // when it was connected.
    if (hz != sampleRate)
        Base::setSampleRate (hz);
}

//==============================================================================
void Bypass::process (float* buffer, int numSamples)
{
    (enabled ? effect : input)->process (buffer, numSamples);
}

// While disabled, the effect is not pulled and its state stands still.
void Bypass::setEnabled (bool shouldBeEnabled) { enabled = shouldBeEnabled; }
// Only stores the pointer: the caller connects the effect to its input and gives it its rate.
void Bypass::setEffect (Processor* newEffect) { effect = newEffect; }

//==============================================================================
SmoothBypass::SmoothBypass()
{
    coefficient = smoothingCoefficient (sampleRate, fadeTime);
}

// Crossfades between the input and an effect that reads the same input through dryAdapter. A mix
// of 0 is dry and 1 is wet. As the left unit of a pair it renders both channels, and the right
// one's call then collects its block.
void SmoothBypass::process (float* out, int numSamples)
{
    if (stereoLink.takeWaiting (out, numSamples))
        return;

    if (stereoLink.beginPair())
    {
        float* rightOut = stereoLink.rightBlock();
        // Both dry signals are pulled before either effect runs: paired units inside the left
        // effect pull the right channel too, and so need the right dryAdapter filled.
        const bool leftWet = pullDry (out, numSamples);
        const bool rightWet = rightTwin->pullDry (rightOut, numSamples);
        if (leftWet)
            renderEffect (out, numSamples);
        if (rightWet)
            rightTwin->renderEffect (rightOut, numSamples);
        stereoLink.endPair();
        return;
    }

    if (pullDry (out, numSamples))
        renderEffect (out, numSamples);
}

bool SmoothBypass::pullDry (float* out, int numSamples)
{
    // Fully dry: the input goes straight to out and the effect is not run.
    if (isSettled() && currentMix < 1.0e-7)
    {
        input->process (out, numSamples);
        return false;
    }

    input->process (buffer, numSamples);
    // The adapter points into buffer, which must stay untouched until renderEffect is done; the
    // crossfade reads the dry samples there as well.
    dryAdapter.setData (buffer, numSamples);
    return true;
}

void SmoothBypass::renderEffect (float* out, int numSamples)
{
    effectTail->process (out, numSamples);

    // Fully wet: the effect's output stands as it is. A settled mix between the ends, such as 0.5,
    // goes on to the blend.
    if (isSettled() && currentMix > 0.99999988)
        return;

    const double target = targetMix, c = coefficient;
    double mix = currentMix;
    const float* dry = buffer;
    for (int i = 0; i < numSamples; ++i)
    {
        mix += (target - mix) * c;
        out[i] = (float) ((1.0 - mix) * dry[i] + mix * out[i]);
    }
    currentMix = mix;
}

bool SmoothBypass::isSettled() const noexcept
{
    // The fade approaches its target without being set to it, so settled means within 1e-7.
    return std::abs (currentMix - targetMix) <= 1.0e-7;
}

void SmoothBypass::pairWith (SmoothBypass& right)
{
    rightTwin = &right;
    // Allocates the right unit's block: not for the audio thread.
    stereoLink.connect (right.stereoLink);
}

void SmoothBypass::setSampleRate (float hz)
{
    Base::setSampleRate (hz);
    // The effect chain ends at dryAdapter and is not part of the input chain, so it has to be
    // given the rate separately.
    if (effectTail != nullptr)
        effectTail->setSampleRate (hz);
    coefficient = smoothingCoefficient (sampleRate, fadeTime);
}

void SmoothBypass::reset()
{
    currentMix = targetMix;
}

void SmoothBypass::setEffect (Processor* head, Processor* tail)
{
    effectHead = head;
    effectTail = tail;
    // The head reads the dry copy rather than the input, so the input is pulled once per block.
    // The rate is then sent from the tail, through the chain back to the head.
    head->setInput (&dryAdapter);
    if (tail != nullptr)
        tail->setSampleRate (sampleRate);
}

void SmoothBypass::setBypass (float amount)
{
    // An amount of 1 asks for the dry signal, 0 for the full effect. process fades there from the
    // current mix.
    targetMix = 1.0 - (double) amount;
}

void SmoothBypass::setFadeTime (float seconds)
{
    fadeTime = seconds;
    coefficient = smoothingCoefficient (sampleRate, fadeTime);
}

float SmoothBypass::getFadeTime() const { return fadeTime; }

//==============================================================================
void Mute::process (float* out, int numSamples)
{
    // Silent and at rest. The input is not pulled, but idleSource is, and its samples are
    // discarded: what it feeds from keeps advancing, as does the control of idleControl.
    // idleSource must be set before this state is reached.
    if (level == 0.0f && step == 0.0f)
    {
        if (idleControl != nullptr)
            idleControl->updateControl (numSamples);
        idleSource->process (out, numSamples);
        clear (out, numSamples);
        return;
    }

    input->process (out, numSamples);

    if (step == 0.0f)
    {
        // Steady: the level stays where it is for the whole block.
        applyGain (out, numSamples, level * level);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // The squared level bends the linear fade: level 0.5 gives a gain of 0.25.
        out[i] *= level * level;
        level += step;
        if (level > 1.0f)
        {
            level = 1.0f;
            step = 0.0f;
        }
        else if (level < 0.0f)
        {
            // Fade-out finished. The rest of this block is multiplied by 0, and the next one takes
            // the idle path.
            level = 0.0f;
            step = 0.0f;
            running = false;
        }
        else if (! running && level > 0.0f)
        {
            // Leaving silence clears the input's old state once; running blocks another reset
            // until a fade-out has finished.
            getInput()->reset();
            running = true;
        }
    }
}

void Mute::setIdleSource (Processor* source) { idleSource = source; }

void Mute::setMuted (bool shouldBeMuted)
{
    // The step is ±10 / sampleRate, so a full fade takes 0.1 s: 4800 samples at 48000 Hz. The rate
    // is read here, so a fade in progress keeps its step when the rate changes.
    step = (shouldBeMuted ? -1000.0f : 1000.0f) / (sampleRate * 100.0f);
}

void Mute::setIdleControl (Controlled* controlled) { idleControl = controlled; }

//==============================================================================
void Gain::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);
    // A new gain applies to the whole next block at once; SmoothGain glides to it instead.
    applyGain (buffer, numSamples, gain);
}

void Gain::setGain (float newGain) { gain = newGain; }
float Gain::getGain() const { return gain; }

SmoothGain::SmoothGain()
{
    coefficient = (float) smoothingCoefficient (sampleRate, smoothTime);
}

void SmoothGain::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);

    const float target = gain;
    if (currentGain == target)
    {
        // Settled: the smoothing recursion would leave the gain unchanged.
        applyGain (buffer, numSamples, target);
        return;
    }

    const float c = coefficient;
    float g = currentGain;
    // The gain has stopped just short of the target and is used as a constant; the loop would give
    // the same samples.
    if (smoothingStalled (g, target, c))
    {
        applyGain (buffer, numSamples, g);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        g = settleAt (g + (target - g) * c, target);
        buffer[i] *= g;
    }
    currentGain = g;
}

void SmoothGain::setSampleRate (float hz)
{
    Base::setSampleRate (hz);
    coefficient = (float) smoothingCoefficient (sampleRate, smoothTime);
}

void SmoothGain::reset()
{
    // Drops a glide in progress, so the next block starts at the target gain.
    currentGain = gain;
}

void SmoothGain::setSmoothTime (float seconds)
{
    smoothTime = seconds;
    coefficient = (float) smoothingCoefficient (sampleRate, smoothTime);
}

float SmoothGain::getSmoothTime() const { return smoothTime; }

//==============================================================================
void ModGain::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);
    updateControl (numSamples);

    // The length test also guards the read of the last ramp value below.
    if (control != nullptr && numSamples > 0)
    {
        combine (buffer, controlBuffer, numSamples, product);
        // Remembers where the ramp ended, so that after the control is removed the gain holds that
        // value instead of jumping.
        gain = controlBuffer[numSamples - 1];
        return;
    }

    applyGain (buffer, numSamples, gain);
}

// Takes effect without a control source; with one, the next non-empty block overwrites the value.
void ModGain::setGain (float newGain) { gain = newGain; }
float ModGain::getGain() const { return gain; }

} // namespace SPKit
