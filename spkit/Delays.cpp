#include "spkit/Delays.h"

#include <algorithm>
#include <cmath>

#if SPKIT_SIMD && defined (__GNUC__) && defined (__x86_64__)
 // The modulated delay's interpolation in 256-bit vectors, chosen at run
 // time.
 #include <immintrin.h>
 #define SPKIT_DELAY_AVX2 1
#else
 #define SPKIT_DELAY_AVX2 0
#endif

namespace SPKit
{

//==============================================================================
BasicDelay::BasicDelay()
    : line (new float[lineSize]())
{
}

void BasicDelay::process (float* out, int numSamples)
{
    input->process (out, numSamples);
    if (delay == 0)
        return;

    float* const l = line.get();
    int p = writePosition;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = out[i];
        out[i] = l[p];
        l[p] = x;
        if (++p >= delay)
            p = 0;
    }
    writePosition = p;
}

void BasicDelay::reset()
{
    std::fill (line.get(), line.get() + lineSize, 0.0f);
}

void BasicDelay::setDelay (int samples)
{
    delay = std::clamp (samples, 0, lineSize);
    if (delay > 0)
        writePosition %= delay;
}

int BasicDelay::getDelay() const { return delay; }

int BasicDelay::getMaxDelay() const { return lineSize; }

//==============================================================================
ModDelay::ModDelay()
    : line (new float[lineSize])   // zeroed incrementally by process
{
}

void ModDelay::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);
    updateControl (numSamples);

    float* const l = line.get();
    if (cleared < lineSize)
    {
        const int end = std::min (cleared + clearRate * numSamples, lineSize);
        std::fill (l + cleared, l + end, 0.0f);
        cleared = end;
    }

    alignas (16) double delays[controlBufferSize];
    advanceDelays (delays, numSamples);

   #if SPKIT_DELAY_AVX2
    if (hasAvx2 && readAfterBlockAvx2 (buffer, delays, numSamples))
        return;
   #endif

    readPerSample (buffer, delays, numSamples);
}

void ModDelay::advanceDelays (double* delays, int numSamples) noexcept
{
    // The delay's only recursion: the walk towards the latest control value,
    // read every controlInterval samples. Locals keep it in registers.
    const bool modulated = control != nullptr;
    double d = current, s = step, t = target;
    int count = countdown;

    for (int i = 0; i < numSamples;)
    {
        int run = numSamples - i;
        if (modulated)
        {
            if (count >= controlInterval)
            {
                count = 0;
                t = controlBuffer[i];
                s = (t - d) * 0.125;
            }
            run = std::min (run, std::max (controlInterval - count, 1));
            count += run;
        }

        const int end = i + run;
        if (! (s > 0.0))
        {
            // No overshoot test without a positive step.
            for (; i < end; ++i)
            {
                d += s;
                delays[i] = d;
            }
            continue;
        }

        for (; i < end; ++i)
        {
            d += s;

            // A delay of exactly 0 skips the overshoot test and passes the
            // input. One that lands on 0 there reads the line at distance
            // 0 instead, as every negative delay does: it is marked by −1.
            double read = d;
            if (d != 0.0 && s > std::abs (t - d))
            {
                d = t;
                s = 0.0;
                read = d == 0.0 ? -1.0 : d;
            }
            delays[i] = read;
        }
    }

    current = d;
    step = s;
    target = t;
    countdown = count;
}

namespace
{
    /** Brings w − distance into [0, size). It is wrapped twice, the second
        time for a −ε + size that rounds to size. */
    inline double readPosition (double w, double distance, double size) noexcept
    {
        double r = w - distance;
        if (r < 0.0)
            r += size;
        if (r >= size)
            r -= size;
        return r;
    }

    /** Linear interpolation at read position r ∈ [0, size) of the line: the
        sample at (int) r, moved towards the next one (wrapping) by r's
        fraction. */
    inline float interpolate (const float* line, int size, double r) noexcept
    {
        const int i0 = (int) r;
        const int i1 = i0 + 1 == size ? 0 : i0 + 1;
        const double frac = r - (double) i0;   // r ≥ 0: the same as r − floor (r)
        return (float) ((1.0 - frac) * line[i0] + frac * line[i1]);
    }
}

void ModDelay::readPerSample (float* buffer, const double* delays, int numSamples) noexcept
{
    float* const l = line.get();
    const bool lineReady = cleared >= lineSize;
    constexpr double size = (double) lineSize;
    int w = writePosition;

    for (int i = 0; i < numSamples; ++i)
    {
        const double d = delays[i];
        const float x = buffer[i];

        if (d == 0.0)
        {
            l[w] = x;
            if (++w == lineSize)
                w = 0;
            continue;
        }

        // The read distance is held inside the line (NaN counts as 0), so
        // the read position always indexes it.
        const double r = readPosition ((double) w, d > 0.0 ? std::min (d, size) : 0.0, size);

        l[w] = x;
        if (++w == lineSize)
            w = 0;

        if (lineReady)
            buffer[i] = interpolate (l, lineSize, r);
    }

    writePosition = w;
}

#if SPKIT_DELAY_AVX2
const bool ModDelay::hasAvx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

SPKIT_BEGIN_TARGET ("avx2")

bool ModDelay::readAfterBlockAvx2 (float* buffer, const double* delays, int numSamples) noexcept
{
    // When the block's positions do not wrap and each delay is 0 or between
    // shortestAhead and longestAhead, no read reaches a position that a
    // later sample of the block writes: writing the whole block first and
    // reading afterwards then gives what the per-sample order gives. (A
    // shorter delay can round the read position onto the write position,
    // whose neighbour is then read; a longer one reaches round the line.)
    // Four samples per step, each lane doing readPerSample's
    // double-precision steps: the same bits.
    constexpr double shortestAhead = 1.0e-6;
    constexpr double longestAhead = (double) (lineSize - controlBufferSize);
    const int w = writePosition;
    if (w + numSamples >= lineSize)
        return false;

    const __m256d zeros = _mm256_setzero_pd();
    const __m256d shortest = _mm256_set1_pd (shortestAhead);
    const __m256d longest = _mm256_set1_pd (longestAhead);
    __m256d accepted = _mm256_castsi256_pd (_mm256_set1_epi64x (-1));
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        const __m256d d = _mm256_loadu_pd (delays + i);
        const __m256d ahead = _mm256_and_pd (_mm256_cmp_pd (d, shortest, _CMP_GE_OQ), _mm256_cmp_pd (d, longest, _CMP_LE_OQ));
        accepted = _mm256_and_pd (accepted, _mm256_or_pd (ahead, _mm256_cmp_pd (d, zeros, _CMP_EQ_OQ)));
    }
    bool within = _mm256_movemask_pd (accepted) == 0xf;
    for (; i < numSamples; ++i)
        within = within && (delays[i] == 0.0 || (delays[i] >= shortestAhead && delays[i] <= longestAhead));
    if (! within)
        return false;

    float* const l = line.get();
    std::copy (buffer, buffer + numSamples, l + w);
    writePosition = w + numSamples;

    if (cleared < lineSize)
        return true;   // not yet cleared: the input passes undelayed

    constexpr double size = (double) lineSize;
    const __m256d sizes = _mm256_set1_pd (size);
    const __m256d ones = _mm256_set1_pd (1.0);
    const __m128i lastIndex = _mm_set1_epi32 (lineSize - 1);
    __m256d positions = _mm256_set_pd (w + 3.0, w + 2.0, w + 1.0, (double) w);

    for (i = 0; i + 4 <= numSamples; i += 4, positions = _mm256_add_pd (positions, _mm256_set1_pd (4.0)))
    {
        // A delay of 0 passes the input, which buffer still holds.
        const __m256d d = _mm256_loadu_pd (delays + i);
        const __m256d passes = _mm256_cmp_pd (d, zeros, _CMP_EQ_OQ);
        if (_mm256_movemask_pd (passes) == 0xf)
            continue;

        __m256d r = _mm256_sub_pd (positions, d);
        r = _mm256_blendv_pd (r, _mm256_add_pd (r, sizes), _mm256_cmp_pd (r, zeros, _CMP_LT_OQ));
        r = _mm256_blendv_pd (r, _mm256_sub_pd (r, sizes), _mm256_cmp_pd (r, sizes, _CMP_GE_OQ));

        const __m128i i0 = _mm256_cvttpd_epi32 (r);
        const __m256d frac = _mm256_sub_pd (r, _mm256_cvtepi32_pd (i0));

        // Each lane reads line[i0] and the sample after it, one 64-bit load
        // per lane, unless a read sits on the line's last entry and the
        // next one is line[0].
        __m128 first, second;
        if (_mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (i0, lastIndex))) == 0)
        {
            const auto pairAt = [l] (int k) { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (l + k))); };
            const __m128 p01 = _mm_unpacklo_ps (pairAt (_mm_cvtsi128_si32 (i0)), pairAt (_mm_extract_epi32 (i0, 1)));
            const __m128 p23 = _mm_unpacklo_ps (pairAt (_mm_extract_epi32 (i0, 2)), pairAt (_mm_extract_epi32 (i0, 3)));
            first = _mm_movelh_ps (p01, p23);
            second = _mm_movehl_ps (p23, p01);
        }
        else
        {
            const __m128i i1 = _mm_andnot_si128 (_mm_cmpeq_epi32 (i0, lastIndex), _mm_add_epi32 (i0, _mm_set1_epi32 (1)));
            first = _mm_i32gather_ps (l, i0, 4);
            second = _mm_i32gather_ps (l, i1, 4);
        }
        const __m256d earlier = _mm256_cvtps_pd (first);
        const __m256d later = _mm256_cvtps_pd (second);
        const __m256d y = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (ones, frac), earlier), _mm256_mul_pd (frac, later));

        const __m256d x = _mm256_cvtps_pd (_mm_loadu_ps (buffer + i));
        _mm_storeu_ps (buffer + i, _mm256_cvtpd_ps (_mm256_blendv_pd (y, x, passes)));
    }

    for (; i < numSamples; ++i)
        if (delays[i] != 0.0)
            buffer[i] = interpolate (l, lineSize, readPosition ((double) (w + i), delays[i], size));
    return true;
}

SPKIT_END_TARGET
#endif

void ModDelay::reset()
{
    writePosition = 0;
    cleared = 0;
}

void ModDelay::setDelay (float samples) { current = samples; }

float ModDelay::getDelay() const { return (float) current; }

float ModDelay::getMaxDelay() const { return (float) lineSize; }

void ModDelay::setModulationSource (Processor* source) { setControl (source); }

//==============================================================================
FeedbackDelay::FeedbackDelay()
    : line (new float[(size_t) initialMaxLength])   // zeroed incrementally by process
{
}

template <typename Fn>
void FeedbackDelay::forEachRun (int numSamples, Fn&& fn) const
{
    // position < length, and a block is never longer than the shortest
    // length, so the block's positions wrap at most once.
    const int first = std::clamp (length - position, 0, numSamples);
    if (first > 0)
        fn (line.get() + position, 0, first);
    if (first < numSamples)
        fn (line.get(), first, numSamples - first);
}

void FeedbackDelay::advanceClearing (int numSamples) noexcept
{
    // cleared never falls behind position while clearing is under way, so
    // zeroing the block's share up front equals zeroing one entry before each
    // sample's read.
    if (cleared >= clearLimit)
        return;

    const int end = std::min (cleared + numSamples, clearLimit);
    std::fill (line.get() + cleared, line.get() + end, 0.0f);
    cleared = end;

    if (cleared == clearLimit)
    {
        cleared = maxLength;
        clearLimit = length;
    }
}

void FeedbackDelay::readTaps (float* dest, int numSamples) const noexcept
{
    forEachRun (numSamples, [dest] (const float* run, int offset, int count)
    {
        std::copy (run, run + count, dest + offset);
    });
}

void FeedbackDelay::writeLine (const float* fed, float gain, const float* direct, int numSamples) noexcept
{
    forEachRun (numSamples, [fed, gain, direct] (float* run, int offset, int count)
    {
        for (int i = 0; i < count; ++i)
            run[i] = flushTinySelect (fed[offset + i] * gain + direct[offset + i]);
    });
}

void FeedbackDelay::advancePosition (int numSamples) noexcept
{
    position += numSamples;
    if (position >= length)
        position = length > 0 ? position - length : 0;
}

void FeedbackDelay::feedFeedbackPath (const float* taps, int numSamples)
{
    if (feedbackTail != nullptr)
        feedbackAdapter.setData (taps, numSamples);
}

void FeedbackDelay::runFeedbackPath (const float* taps, float* dest, int numSamples)
{
    if (feedbackTail == nullptr)
        std::copy (taps, taps + numSamples, dest);
    else
        feedbackTail->process (dest, numSamples);
}

void FeedbackDelay::renderFeedbackPath (const float* taps, float* dest, int numSamples)
{
    feedFeedbackPath (taps, numSamples);
    runFeedbackPath (taps, dest, numSamples);
}

void FeedbackDelay::process (float* out, int numSamples)
{
    input->process (buffer, numSamples);

    advanceClearing (numSamples);
    readTaps (out, numSamples);
    forEachRun (numSamples, [this] (float* run, int offset, int count)
    {
        std::copy (buffer + offset, buffer + offset + count, run);
    });

    if (feedbackTail != nullptr)
    {
        renderFeedbackPath (out, buffer, numSamples);
        forEachRun (numSamples, [this] (float* run, int offset, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                const float v = buffer[offset + i];
                run[i] += std::abs (v) > feedbackFloor ? v * feedback : 0.0f;
            }
        });
    }

    advancePosition (numSamples);
}

void FeedbackDelay::setSampleRate (float hz)
{
    Base::setSampleRate (hz);

    line.reset();
    maxLength = std::max ((int) (hz * lineSeconds), minLength);
    line.reset (new float[(size_t) maxLength]);
    clearLimit = maxLength;
    length = std::min (length, maxLength);
    reset();

    passRateToFeedbackPath();
}

void FeedbackDelay::reset()
{
    position = 0;
    cleared = 0;
}

void FeedbackDelay::setLength (int samples)
{
    length = std::min (std::max (samples, minLength), maxLength);
    position %= length;
    clearLimit = std::max (clearLimit, length);
}

int FeedbackDelay::getLength() const { return length; }

int FeedbackDelay::getMaxLength() const { return maxLength; }

void FeedbackDelay::setFeedbackPath (Processor* head, Processor* tail)
{
    feedbackTail = tail;
    if (head != nullptr)
        head->setInput (&feedbackAdapter);
    passRateToFeedbackPath();
}

void FeedbackDelay::setFeedback (float gain) { feedback = gain; }

void FeedbackDelay::setFeedbackPathFollowsSampleRate (bool shouldFollow)
{
    feedbackPathFollowsRate = shouldFollow;
    passRateToFeedbackPath();
}

bool FeedbackDelay::getFeedbackPathFollowsSampleRate() const { return feedbackPathFollowsRate; }

void FeedbackDelay::passRateToFeedbackPath()
{
    if (feedbackPathFollowsRate && feedbackTail != nullptr)
        feedbackTail->setSampleRate (sampleRate);
}

//==============================================================================
StereoDelay::Channel::Channel (StereoDelay& ownerToUse, int channelIndex)
    : owner (ownerToUse), index (channelIndex)
{
}

void StereoDelay::Channel::process (float* out, int numSamples)
{
    owner.process (out, numSamples, index);
}

void StereoDelay::Channel::reset()
{
    FeedbackDelay::reset();
    std::fill (buffer, buffer + bufferSize, 0.0f);
}

StereoDelay::StereoDelay()
    : channels { { *this, 0 }, { *this, 1 } }
{
    for (auto& channel : channels)
        channel.setLength (initialLength);
    clear();
}

StereoDelay::~StereoDelay() = default;

StereoDelay::Channel* StereoDelay::getChannel (int index)
{
    return index == 0 || index == 1 ? &channels[index] : nullptr;
}

void StereoDelay::setCrossFeed (float amount) { crossFeed = amount; }

void StereoDelay::clear()
{
    std::fill (&scratch[0][0], &scratch[0][0] + 2 * maxBlockSize, 0.0f);
    for (auto& channel : channels)
        channel.reset();
}

bool StereoDelay::isValid() const
{
    return channels[0].isValid() && channels[1].isValid();
}

void StereoDelay::process (float* out, int numSamples, int channel)
{
    const int c = channel == 0 ? 0 : 1;
    Channel& self = channels[c];

    if (pendingSamples != 0)
    {
        pendingSamples = 0;
        std::copy (self.buffer, self.buffer + numSamples, out);
        return;
    }

    const int o = 1 - c;
    Channel& other = channels[o];
    pendingSamples = numSamples;
    pendingChannel = o;

    float* const mixSelf = scratch[c];
    float* const mixOther = scratch[o];

    // Taps, cross-mixed: each side hears its own tap plus crossFeed times the
    // other's. The whole block is read before any of it is written, which is
    // safe because no length is shorter than a block.
    self.advanceClearing (numSamples);
    other.advanceClearing (numSamples);
    self.readTaps (mixSelf, numSamples);
    other.readTaps (mixOther, numSamples);

    const float cross = crossFeed;
    for (int i = 0; i < numSamples; ++i)
    {
        const float b = mixSelf[i];
        const float a = mixOther[i];
        mixSelf[i] = a * cross + b;
        mixOther[i] = b * cross + a;
    }

    // What is heard: each side's feedback path over its mixed taps. Both
    // paths are fed before either runs, so paths whose units compute both
    // channels in one pass (StereoLink) find the other side's taps in place.
    self.feedFeedbackPath (mixSelf, numSamples);
    other.feedFeedbackPath (mixOther, numSamples);
    self.runFeedbackPath (mixSelf, self.buffer, numSamples);
    other.runFeedbackPath (mixOther, other.buffer, numSamples);

    // Into the lines: input + feedback · heard.
    self.input->process (mixSelf, numSamples);
    other.input->process (mixOther, numSamples);
    self.writeLine (self.buffer, self.feedback, mixSelf, numSamples);
    other.writeLine (other.buffer, other.feedback, mixOther, numSamples);

    self.advancePosition (numSamples);
    other.advancePosition (numSamples);

    std::copy (self.buffer, self.buffer + numSamples, out);
}

//==============================================================================
namespace
{
    constexpr float twoPi = 6.2831855f;

    /** Brings an LFO position into [0, size); anything not finite restarts
        the cycle. */
    float wrapPhase (float phase, float size)
    {
        if (phase >= 0.0f && phase < size)
            return phase;

        phase = std::fmod (phase, size);
        if (phase < 0.0f)
            phase += size;
        return phase >= 0.0f && phase < size ? phase : 0.0f;
    }
}

Phaser::Phaser()
{
    // h runs from 1 to 4 with the sine, and (h² − 1) / 15 maps it to 0 … 1:
    // the sweep dwells near its low end and rises quickly to its top.
    for (int i = 0; i < sweepTableSize; ++i)
    {
        const double g = std::sin (2.0 * 3.14159265358979323846 * i / sweepTableSize);
        const double h = (g + 1.0) * 0.5 * 3.0 + 1.0;
        sweepTable[i] = (float) ((h * h - 1.0) / 15.0);
    }
}

/** Per sample: u = feedback·last + x; through the four sections
    y = s − m·u, s = m·y + u, u = y; last = u; output x + depth·u.

    With m constant over the block, each section's output is its states'
    part plus a power of m times the input of the first section:
        y0 = s0 − m·u,  y1 = (s1 − m·s0) + m²·u,
        y2 = (s2 − m·s1 + m²·s0) − m³·u,  y3 = (s3 − m·s2 + m²·s1 − m³·s0) + m⁴·u,
    so the states' parts are computed while u is still on its way, and the
    loop from one sample to the next passes one multiply-add per section
    instead of four in a row. The states are flushed in the branch form,
    which keeps the test off their recursions. */
template <typename Sample>
struct Phaser::Kernel
{
    template <typename... Units>
    explicit Kernel (const Units&... units)
        : m (units.stages[0].coefficient...), m2 (m * m), m3 (m2 * m), m4 (m2 * m2),
          fb (units.feedback...), wet (units.depth...),
          s0 (units.stages[0].state...), s1 (units.stages[1].state...), s2 (units.stages[2].state...),
          s3 (units.stages[3].state...), previous (units.last...) {}

    Sample operator() (Sample x) noexcept
    {
        const Sample a = s1 - m * s0;
        const Sample b = s3 - m * s2;
        const Sample r2 = (s2 - m * s1) + m2 * s0;
        const Sample r3 = b + m2 * a;

        const Sample u = fb * previous + x;
        const Sample y0 = s0 - m * u;
        const Sample y1 = a + m2 * u;
        const Sample y2 = r2 - m3 * u;
        const Sample y3 = r3 + m4 * u;

        s0 = flushTiny (m * y0 + u);
        s1 = flushTiny (m * y1 + y0);
        s2 = flushTiny (m * y2 + y1);
        s3 = flushTiny (m * y3 + y2);
        previous = flushTiny (y3);
        return x + wet * y3;
    }

    template <typename... Units>
    void store (Units&... units) const noexcept
    {
        unpack (s0, units.stages[0].state...);
        unpack (s1, units.stages[1].state...);
        unpack (s2, units.stages[2].state...);
        unpack (s3, units.stages[3].state...);
        unpack (previous, units.last...);
    }

    Sample m, m2, m3, m4, fb, wet;
    Sample s0, s1, s2, s3, previous;
};

void Phaser::process (float* buffer, int numSamples)
{
    processWithTwin<Kernel> (*this, rightTwin, stereoLink, buffer, numSamples,
                             [] (Phaser& unit, int n) { unit.startBlock (n); });
}

void Phaser::startBlock (int numSamples)
{
    const float c = sweepTable[(int) phase];
    phase = wrapPhase (phase + (float) numSamples * increment, (float) sweepTableSize);

    const float f = std::exp (c * 1.25f * std::log (maxFrequency / minFrequency) + std::log (minFrequency * 2.0f));
    const float w = f / (sampleRate * 0.5f);
    const float m = (1.0f - w) / (1.0f + w);
    for (auto& stage : stages)
        stage.coefficient = m;
}

void Phaser::pairWith (Phaser& right)
{
    rightTwin = &right;
    stereoLink.connect (right.stereoLink);
}

void Phaser::setSampleRate (float hz)
{
    Base::setSampleRate (hz);
    setRate (rate);
}

void Phaser::setRange (float minHz, float maxHz)
{
    setMin (minHz);
    setMax (maxHz);
}

void Phaser::setMin (float hz) { minFrequency = std::min (hz, sampleRate * 0.5f); }

void Phaser::setMax (float hz) { maxFrequency = std::min (hz, sampleRate * 0.5f); }

void Phaser::setRate (float hz)
{
    rate = hz;
    increment = hz / sampleRate * (float) sweepTableSize;
}

void Phaser::setFeedback (float gain) { feedback = std::clamp (gain, -maxFeedback, maxFeedback); }

void Phaser::setDepth (float amount) { depth = amount; }

void Phaser::setPhaseOffset (float radians)
{
    phaseOffset = radians;
    phase = wrapPhase (radians * (float) sweepTableSize / twoPi, (float) sweepTableSize);
}

} // namespace SPKit
