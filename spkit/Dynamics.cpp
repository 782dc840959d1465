#include "spkit/Dynamics.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <new>

#if SPKIT_DYNAMICS_SIMD
 #include <xmmintrin.h>
#endif

namespace SPKit
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** Per-sample follower coefficient that covers 99 % of a step in ms. */
    float followerCoefficient (float sampleRate, float milliseconds)
    {
        return (float) std::pow (0.01, 1.0 / ((double) sampleRate * (double) milliseconds * 0.001));
    }
}

//==============================================================================
void Limiter::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);

    float follower = level;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = buffer[i];
        const float rectified = std::fabs (x);
        const float c = follower < rectified ? attackCoefficient : releaseCoefficient;
        follower = flushTiny (rectified + (follower - rectified) * c);
        if (follower > threshold)
            buffer[i] = x * threshold / follower;
    }
    level = follower;
}

void Limiter::setSampleRate (float hz)
{
    Base::setSampleRate (hz);
    setAttack (attackTime);
    setRelease (releaseTime);
}

void Limiter::setThreshold (float newThreshold) { threshold = newThreshold; }

void Limiter::setAttack (float milliseconds)
{
    attackTime = milliseconds;
    attackCoefficient = followerCoefficient (sampleRate, milliseconds);
}

void Limiter::setRelease (float milliseconds)
{
    releaseTime = milliseconds;
    releaseCoefficient = followerCoefficient (sampleRate, milliseconds);
}

float Limiter::getLevel() const { return level; }
float Limiter::getThreshold() const { return threshold; }
float Limiter::getAttack() const { return attackTime; }
float Limiter::getRelease() const { return releaseTime; }

//==============================================================================
namespace
{
    namespace TubeCurve
    {
        constexpr float root2 = 1.4142135f;
        constexpr float knee = 0.8f;
        constexpr float kneeSlope = 10.0f;  // × 5 × 2; scaling by 2 is exact, so one product rounds the same
        constexpr float kneeDepth = 0.2f;

        // From b ≈ 21 on, s is 1.0f in single precision; capping the b that
        // enters the knee keeps c³ finite for |x| beyond about 1.5e6 without
        // changing any other result. NaN still propagates.
        constexpr float kneeInputCap = 100.0f;

        inline float shape (float x) noexcept
        {
            const float t = x + root2;
            const float b = t * t * 0.5f - 1.0f;
            const float bounded = kneeInputCap < b ? kneeInputCap : b;
            const float c = (bounded - knee) * kneeSlope;
            const float c2 = c * c + 2.0f;
            const float s = knee + kneeDepth * c * c2 / (std::fabs (c) * c2 + 3.0f);
            return b < s ? b : s;
        }
    }
}

void Tube::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);
    shape (buffer, numSamples);
}

void Tube::shape (float* samples, int numSamples) noexcept
{
   #if SPKIT_DYNAMICS_SIMD
    shapeSimd (samples, numSamples);
   #else
    shapeScalar (samples, numSamples);
   #endif
}

void Tube::shapeScalar (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = TubeCurve::shape (samples[i]);
}

#if SPKIT_DYNAMICS_SIMD
void Tube::shapeSimd (float* samples, int numSamples) noexcept
{
    using namespace TubeCurve;
    const __m128 vRoot2 = _mm_set1_ps (root2);
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 cap = _mm_set1_ps (kneeInputCap);
    const __m128 vKnee = _mm_set1_ps (knee);
    const __m128 slope = _mm_set1_ps (kneeSlope);
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 depth = _mm_set1_ps (kneeDepth);
    const __m128 three = _mm_set1_ps (3.0f);
    const __m128 signBit = _mm_set1_ps (-0.0f);

    const int numVectors = numSamples / 4;
    for (int v = 0; v < numVectors; ++v)
    {
        float* p = samples + 4 * v;
        const __m128 t = _mm_add_ps (_mm_loadu_ps (p), vRoot2);
        const __m128 b = _mm_sub_ps (_mm_mul_ps (_mm_mul_ps (t, t), half), one);
        const __m128 c = _mm_mul_ps (_mm_sub_ps (_mm_min_ps (cap, b), vKnee), slope);
        const __m128 c2 = _mm_add_ps (_mm_mul_ps (c, c), two);
        const __m128 numerator = _mm_mul_ps (_mm_mul_ps (depth, c), c2);
        const __m128 denominator = _mm_add_ps (_mm_mul_ps (_mm_andnot_ps (signBit, c), c2), three);
        const __m128 s = _mm_add_ps (vKnee, _mm_div_ps (numerator, denominator));
        _mm_storeu_ps (p, _mm_min_ps (b, s));
    }

    shapeScalar (samples + 4 * numVectors, numSamples - 4 * numVectors);
}
#endif

//==============================================================================
void designHalfBand (double* coefficients, int numCoefficients, double transitionBandwidth)
{
    const double k = std::pow (std::tan ((1.0 - 2.0 * transitionBandwidth) * pi / 4.0), 2.0);
    const double root4 = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - root4) / (1.0 + root4);
    const double e4 = std::pow (e, 4.0);
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
    const int order = 2 * numCoefficients + 1;

    for (int i = 0; i < numCoefficients; ++i)
    {
        const double c = i + 1;

        double numerator = 0.0;
        for (int j = 0;; ++j)
        {
            const double term = (j % 2 == 0 ? 1.0 : -1.0) * std::pow (q, j * (j + 1))
                              * std::sin ((2 * j + 1) * c * pi / order);
            numerator += term;
            if (std::fabs (term) <= 1e-100)
                break;
        }
        numerator *= std::pow (q, 0.25);

        double denominator = 0.5;
        for (int j = 1;; ++j)
        {
            const double term = (j % 2 == 0 ? 1.0 : -1.0) * std::pow (q, j * j)
                              * std::cos (2 * j * c * pi / order);
            denominator += term;
            if (std::fabs (term) <= 1e-100)
                break;
        }

        const double w = std::pow (numerator / denominator, 2.0);
        const double x = std::sqrt ((1.0 - w * k) * (1.0 - w / k)) / (1.0 + w);
        coefficients[i] = (1.0 - x) / (1.0 + x);
    }
}

//==============================================================================
namespace
{
    /** Feeds a stage one input sample per step and stores two outputs. */
    struct UpsampleIo
    {
        const float* in;
        float* out;

        void read (int step, float& path0, float& path1) const noexcept
        {
            path0 = path1 = in[step];
        }

        void write (int step, float path0, float path1) const noexcept
        {
            out[2 * step] = path0;
            out[2 * step + 1] = path1;
        }

       #if SPKIT_DYNAMICS_SIMD
        /** The step's path inputs in lanes 2 and 3. */
        __m128 pathInputs (int step) const noexcept { return _mm_set1_ps (in[step]); }

        /** Stores the path results held in lanes 2, 3 (high) or 0, 1. */
        template <bool high>
        void writeLanes (int step, __m128 paths) const noexcept
        {
            auto* target = reinterpret_cast<__m64*> (out + 2 * step);
            if constexpr (high)
                _mm_storeh_pi (target, paths);
            else
                _mm_storel_pi (target, paths);
        }
       #endif
    };

    /** Feeds a stage one input pair per step (path 0 the later sample) and
        stores the average of the paths. */
    struct DownsampleIo
    {
        const float* in;
        float* out;

        void read (int step, float& path0, float& path1) const noexcept
        {
            path0 = in[2 * step + 1];
            path1 = in[2 * step];
        }

        void write (int step, float path0, float path1) const noexcept
        {
            out[step] = 0.5f * (path0 + path1);
        }

       #if SPKIT_DYNAMICS_SIMD
        __m128 pathInputs (int step) const noexcept
        {
            const __m128 earlierLater = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (in + 2 * step));
            return _mm_shuffle_ps (earlierLater, earlierLater, _MM_SHUFFLE (0, 1, 0, 0));
        }

        template <bool high>
        void writeLanes (int step, __m128 paths) const noexcept
        {
            if constexpr (high)
                paths = _mm_movehl_ps (paths, paths);
            const __m128 sum = _mm_add_ss (paths, _mm_shuffle_ps (paths, paths, _MM_SHUFFLE (1, 1, 1, 1)));
            out[step] = _mm_cvtss_f32 (_mm_mul_ss (_mm_set_ss (0.5f), sum));
        }
       #endif
    };
}

template <int numCoefficients>
HalfBandStage<numCoefficients>::HalfBandStage (double transitionBandwidth)
{
    double designed[numCoefficients];
    designHalfBand (designed, numCoefficients, transitionBandwidth);
    std::copy (designed, designed + numCoefficients, coefficients);
}

template <int numCoefficients>
void HalfBandStage<numCoefficients>::reset() noexcept
{
    std::fill (std::begin (x1), std::end (x1), 0.0f);
    std::fill (std::begin (y1), std::end (y1), 0.0f);
}

template <int numCoefficients>
float HalfBandStage<numCoefficients>::section (int index, float input) noexcept
{
    const float output = x1[index] + (input - y1[index]) * coefficients[index];
    x1[index] = input;
    y1[index] = output;
    return output;
}

template <int numCoefficients>
void HalfBandStage<numCoefficients>::runPairs (int firstPair, int endPair, float& path0, float& path1) noexcept
{
    for (int pair = firstPair; pair < endPair; ++pair)
    {
        path0 = section (2 * pair, path0);
        path1 = section (2 * pair + 1, path1);
    }
}

template <int numCoefficients>
template <class Io>
void HalfBandStage<numCoefficients>::runScalar (Io io, int numSteps) noexcept
{
    for (int step = 0; step < numSteps; ++step)
    {
        float path0, path1;
        io.read (step, path0, path1);
        runPairs (0, numPairs, path0, path1);
        io.write (step, path0, path1);
    }
}

template <int numCoefficients>
void HalfBandStage<numCoefficients>::upsampleScalar (const float* in, float* out, int numInput) noexcept
{
    runScalar (UpsampleIo { in, out }, numInput);
}

template <int numCoefficients>
void HalfBandStage<numCoefficients>::downsampleScalar (const float* in, float* out, int numOutput) noexcept
{
    runScalar (DownsampleIo { in, out }, numOutput);
}

#if SPKIT_DYNAMICS_SIMD
template <int numCoefficients>
template <class Io>
void HalfBandStage<numCoefficients>::runSimd (Io io, int numSteps) noexcept
{
    // Vector g holds pairs 2g (lanes 0, 1) and 2g + 1 (lanes 2, 3); in step t
    // pair k works on sample t − k, so its input is what pair k − 1 produced
    // in step t − 1.
    constexpr int lag = numPairs - 1;
    if (numSteps < lag)
    {
        runScalar (io, numSteps);
        return;
    }

    // Head: sample s enters the wavefront having passed pairs [0, lag − s).
    for (int s = 0; s < lag; ++s)
    {
        float path0, path1;
        io.read (s, path0, path1);
        runPairs (0, lag - s, path0, path1);
    }

    __m128 a[numGroups], x[numGroups], y[numGroups];
    for (int g = 0; g < numGroups; ++g)
    {
        a[g] = _mm_load_ps (coefficients + 4 * g);
        x[g] = _mm_load_ps (x1 + 4 * g);
        y[g] = _mm_load_ps (y1 + 4 * g);
    }

    for (int t = lag; t < numSteps; ++t)
    {
        const __m128 source = io.pathInputs (t);
        for (int g = numGroups - 1; g >= 0; --g)
        {
            const __m128 previous = g == 0 ? source : y[g - 1];
            const __m128 in = _mm_shuffle_ps (previous, y[g], _MM_SHUFFLE (1, 0, 3, 2));
            const __m128 out = _mm_add_ps (x[g], _mm_mul_ps (_mm_sub_ps (in, y[g]), a[g]));
            x[g] = in;
            y[g] = out;
        }
        io.template writeLanes<numPairs % 2 == 0> (t - lag, y[numGroups - 1]);
    }

    for (int g = 0; g < numGroups; ++g)
    {
        _mm_store_ps (x1 + 4 * g, x[g]);
        _mm_store_ps (y1 + 4 * g, y[g]);
    }

    // Tail: sample s has passed pairs [0, numSteps − s); its value is the
    // last output of the final one of those.
    for (int s = numSteps - lag; s < numSteps; ++s)
    {
        const int passed = numSteps - s;
        float path0 = y1[2 * passed - 2];
        float path1 = y1[2 * passed - 1];
        runPairs (passed, numPairs, path0, path1);
        io.write (s, path0, path1);
    }
}

template <int numCoefficients>
void HalfBandStage<numCoefficients>::upsampleSimd (const float* in, float* out, int numInput) noexcept
{
    runSimd (UpsampleIo { in, out }, numInput);
}

template <int numCoefficients>
void HalfBandStage<numCoefficients>::downsampleSimd (const float* in, float* out, int numOutput) noexcept
{
    runSimd (DownsampleIo { in, out }, numOutput);
}
#endif

template <int numCoefficients>
void HalfBandStage<numCoefficients>::upsample (const float* in, float* out, int numInput) noexcept
{
   #if SPKIT_DYNAMICS_SIMD
    upsampleSimd (in, out, numInput);
   #else
    upsampleScalar (in, out, numInput);
   #endif
}

template <int numCoefficients>
void HalfBandStage<numCoefficients>::downsample (const float* in, float* out, int numOutput) noexcept
{
   #if SPKIT_DYNAMICS_SIMD
    downsampleSimd (in, out, numOutput);
   #else
    downsampleScalar (in, out, numOutput);
   #endif
}

template class HalfBandStage<16>;
template class HalfBandStage<8>;
template class HalfBandStage<4>;
template class HalfBandStage<2>;

//==============================================================================
namespace
{
    constexpr std::align_val_t workAlignment { 16 };

    /** Added to every sample that enters a resampler. The half-band stages
        pass it unchanged (unity gain at 0 Hz), so once the input falls
        silent their all-pass states settle on it instead of decaying
        towards 0 through the subnormal range. 1e-18 is 360 dB below full
        scale, and the smallest state difference it leaves (a few units in
        its last place, times the smallest coefficient) is still a normal
        number. */
    constexpr float antiDenormalOffset = 1.0e-18f;

    void addAntiDenormalOffset (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] += antiDenormalOffset;
    }
}

void HiirResampler::AlignedFree::operator() (float* p) const noexcept
{
    ::operator delete (p, workAlignment);
}

HiirResampler::HiirResampler (float initialOutputRate)
    : outputRate (initialOutputRate)
{
    for (auto* work : { &workA, &workB })
    {
        work->reset (static_cast<float*> (::operator new (sizeof (float) * workSize, workAlignment)));
        std::fill (work->get(), work->get() + workSize, 0.0f);
    }
}

void HiirResampler::reset()
{
    stage1.reset();
    stage2.reset();
    stage3.reset();
    stage4.reset();
}

//==============================================================================
// Like every unit, both start with a Base rate (here: the input side) of
// 44100 Hz.
HiirUpsampler::HiirUpsampler()
    : HiirResampler (44100.0f * (float) hiirFactor)
{
}

void HiirUpsampler::process (float* buffer, int numSamples)
{
    const int numInput = numSamples / hiirFactor;
    float* a = workA.get();
    float* b = workB.get();

    input->process (a, numInput);
    addAntiDenormalOffset (a, numInput);
    stage1.upsample (a, b, numInput);
    stage2.upsample (b, a, 2 * numInput);
    stage3.upsample (a, b, 4 * numInput);
    stage4.upsample (b, buffer, 8 * numInput);
}

void HiirUpsampler::setSampleRate (float hz)
{
    outputRate = hz;
    Base::setSampleRate (hz / (float) hiirFactor);
}

//==============================================================================
HiirDownsampler::HiirDownsampler()
    : HiirResampler (44100.0f / (float) hiirFactor)
{
}

void HiirDownsampler::process (float* buffer, int numSamples)
{
    float* a = workA.get();
    float* b = workB.get();

    input->process (a, hiirFactor * numSamples);
    addAntiDenormalOffset (a, hiirFactor * numSamples);
    stage4.downsample (a, b, 8 * numSamples);
    stage3.downsample (b, a, 4 * numSamples);
    stage2.downsample (a, b, 2 * numSamples);
    stage1.downsample (b, buffer, numSamples);
}

void HiirDownsampler::setSampleRate (float hz)
{
    outputRate = hz;
    Base::setSampleRate (hz * (float) hiirFactor);
}

} // namespace SPKit
