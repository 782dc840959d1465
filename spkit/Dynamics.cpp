#include "spkit/Dynamics.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <new>
#include <typeinfo>

#if SPKIT_DYNAMICS_SIMD
 #include <emmintrin.h>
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
namespace
{
    /** TubeCurve::shape on four samples; the same operations in the same
        order, so the same bits. */
    inline __m128 shapeFour (__m128 x) noexcept
    {
        using namespace TubeCurve;
        const __m128 t = _mm_add_ps (x, _mm_set1_ps (root2));
        const __m128 b = _mm_sub_ps (_mm_mul_ps (_mm_mul_ps (t, t), _mm_set1_ps (0.5f)), _mm_set1_ps (1.0f));
        const __m128 c = _mm_mul_ps (_mm_sub_ps (_mm_min_ps (_mm_set1_ps (kneeInputCap), b), _mm_set1_ps (knee)),
                                     _mm_set1_ps (kneeSlope));
        const __m128 c2 = _mm_add_ps (_mm_mul_ps (c, c), _mm_set1_ps (2.0f));
        const __m128 numerator = _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (kneeDepth), c), c2);
        const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), c);
        const __m128 denominator = _mm_add_ps (_mm_mul_ps (magnitude, c2), _mm_set1_ps (3.0f));
        const __m128 s = _mm_add_ps (_mm_set1_ps (knee), _mm_div_ps (numerator, denominator));
        return _mm_min_ps (b, s);
    }
}

void Tube::shapeSimd (float* samples, int numSamples) noexcept
{
    const int numVectors = numSamples / 4;
    for (int v = 0; v < numVectors; ++v)
        _mm_storeu_ps (samples + 4 * v, shapeFour (_mm_loadu_ps (samples + 4 * v)));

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
   #if SPKIT_DYNAMICS_SIMD
    if (auto* up = upsamplerBehindTube())
    {
        OversampledTube::process (*up, *this, buffer, numSamples);
        return;
    }
   #endif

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

HiirUpsampler* HiirDownsampler::upsamplerBehindTube() const
{
    if (input == nullptr || typeid (*input) != typeid (Tube))
        return nullptr;
    Processor* tubeInput = input->getInput();
    if (tubeInput == nullptr || typeid (*tubeInput) != typeid (HiirUpsampler))
        return nullptr;
    return dynamic_cast<HiirUpsampler*> (tubeInput);
}

//==============================================================================
#if SPKIT_DYNAMICS_SIMD
namespace
{
    /** Two half-band stages of the same size in one vector per section
        pair: an upsampling stage in lanes 0 (path 0) and 1 (path 1), a
        downsampling stage in lanes 2 (path 0) and 3 (path 1). Each lane
        does the scalar section's arithmetic, y = x1 + (s − y1)·a, so the
        bits are the same. A step feeds the up stage one input sample and
        the down stage one input pair; when only one side has work, the
        other side's lanes are computed from zeros and then restored. */
    template <int numPairs>
    struct UpDownSections
    {
        template <class Stage>
        UpDownSections (Stage& up, Stage& down)
        {
            static_assert (Stage::numPairs == numPairs, "one vector per section pair");
            for (int k = 0; k < numPairs; ++k)
            {
                a[k] = lanes (up.getCoefficients(), down.getCoefficients(), k);
                x[k] = lanes (up.getPreviousInputs(), down.getPreviousInputs(), k);
                y[k] = lanes (up.getPreviousOutputs(), down.getPreviousOutputs(), k);
            }
        }

        template <class Stage>
        void saveTo (Stage& up, Stage& down) const noexcept
        {
            for (int k = 0; k < numPairs; ++k)
            {
                _mm_storel_pi (reinterpret_cast<__m64*> (up.getPreviousInputs() + 2 * k), x[k]);
                _mm_storeh_pi (reinterpret_cast<__m64*> (down.getPreviousInputs() + 2 * k), x[k]);
                _mm_storel_pi (reinterpret_cast<__m64*> (up.getPreviousOutputs() + 2 * k), y[k]);
                _mm_storeh_pi (reinterpret_cast<__m64*> (down.getPreviousOutputs() + 2 * k), y[k]);
            }
        }

        /** numSteps up inputs → 2·numSteps up outputs, and 2·numSteps down
            inputs → numSteps down outputs. */
        template <int numSteps>
        void steps (const float* upIn, float* upOut, const float* downIn, float* downOut) noexcept
        {
            if constexpr (numSteps % 4 == 0)
            {
                for (int i = 0; i < numSteps; i += 4)
                    fourSteps (upIn + i, upOut + 2 * i, downIn + 2 * i, downOut + i);
            }
            else
            {
                for (int i = 0; i < numSteps; ++i)
                    output (upOut, downOut, i, run (input (upIn, downIn, i)));
            }
        }

        /** As steps, for one side alone (upIn or downIn null): the idle
            side's lanes are computed from zeros, then get their states back. */
        template <int numSteps>
        void oneSide (const float* upIn, float* upOut, const float* downIn, float* downOut) noexcept
        {
            const __m128 upLanes = _mm_castsi128_ps (_mm_set_epi32 (0, 0, -1, -1));
            const __m128 keep = upIn != nullptr ? _mm_andnot_ps (upLanes, _mm_castsi128_ps (_mm_set1_epi32 (-1))) : upLanes;
            for (int i = 0; i < numSteps; ++i)
            {
                __m128 oldX[numPairs], oldY[numPairs];
                std::copy (x, x + numPairs, oldX);
                std::copy (y, y + numPairs, oldY);
                const __m128 paths = run (input (upIn, downIn, i));
                for (int k = 0; k < numPairs; ++k)
                {
                    x[k] = _mm_or_ps (_mm_and_ps (keep, oldX[k]), _mm_andnot_ps (keep, x[k]));
                    y[k] = _mm_or_ps (_mm_and_ps (keep, oldY[k]), _mm_andnot_ps (keep, y[k]));
                }
                output (upIn != nullptr ? upOut : nullptr, downIn != nullptr ? downOut : nullptr, i, paths);
            }
        }

    private:
        static __m128 lanes (const float* up, const float* down, int pair) noexcept
        {
            return _mm_setr_ps (up[2 * pair], up[2 * pair + 1], down[2 * pair], down[2 * pair + 1]);
        }

        __m128 run (__m128 s) noexcept
        {
            for (int k = 0; k < numPairs; ++k)
            {
                const __m128 out = _mm_add_ps (x[k], _mm_mul_ps (_mm_sub_ps (s, y[k]), a[k]));
                x[k] = s;
                y[k] = out;
                s = out;
            }
            return s;
        }

        /** Four steps with their inputs loaded and their outputs stored four
            at a time; the same lanes get the same values as in input() and
            output(). */
        void fourSteps (const float* upIn, float* upOut, const float* downIn, float* downOut) noexcept
        {
            const __m128 ups = _mm_loadu_ps (upIn);
            const __m128 pairs01 = _mm_loadu_ps (downIn);      // earlier 0, later 0, earlier 1, later 1
            const __m128 pairs23 = _mm_loadu_ps (downIn + 4);

            const __m128 p0 = run (_mm_shuffle_ps (ups, pairs01, _MM_SHUFFLE (0, 1, 0, 0)));
            const __m128 p1 = run (_mm_shuffle_ps (ups, pairs01, _MM_SHUFFLE (2, 3, 1, 1)));
            const __m128 p2 = run (_mm_shuffle_ps (ups, pairs23, _MM_SHUFFLE (0, 1, 2, 2)));
            const __m128 p3 = run (_mm_shuffle_ps (ups, pairs23, _MM_SHUFFLE (2, 3, 3, 3)));

            _mm_storeu_ps (upOut, _mm_movelh_ps (p0, p1));
            _mm_storeu_ps (upOut + 4, _mm_movelh_ps (p2, p3));

            const __m128 high01 = _mm_movehl_ps (p1, p0);      // path 0, path 1 of steps 0 and 1
            const __m128 high23 = _mm_movehl_ps (p3, p2);
            const __m128 path0 = _mm_shuffle_ps (high01, high23, _MM_SHUFFLE (2, 0, 2, 0));
            const __m128 path1 = _mm_shuffle_ps (high01, high23, _MM_SHUFFLE (3, 1, 3, 1));
            _mm_storeu_ps (downOut, _mm_mul_ps (_mm_set1_ps (0.5f), _mm_add_ps (path0, path1)));
        }

        /** Lanes 0, 1: the up input; lanes 2, 3: path 0 from the later, path 1
            from the earlier sample of the down pair. Zeros for a null side. */
        static __m128 input (const float* upIn, const float* downIn, int i) noexcept
        {
            const __m128 upInput = upIn != nullptr ? _mm_set1_ps (upIn[i]) : _mm_setzero_ps();
            const __m128 earlierLater = downIn != nullptr
                                            ? _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (downIn + 2 * i))
                                            : _mm_setzero_ps();
            return _mm_shuffle_ps (upInput, earlierLater, _MM_SHUFFLE (0, 1, 0, 0));
        }

        /** The up stage's two outputs and the down stage's average. */
        static void output (float* upOut, float* downOut, int i, __m128 paths) noexcept
        {
            if (upOut != nullptr)
                _mm_storel_pi (reinterpret_cast<__m64*> (upOut + 2 * i), paths);
            if (downOut != nullptr)
            {
                const __m128 high = _mm_movehl_ps (paths, paths);
                const __m128 sum = _mm_add_ss (high, _mm_shuffle_ps (high, high, _MM_SHUFFLE (1, 1, 1, 1)));
                downOut[i] = _mm_cvtss_f32 (_mm_mul_ss (_mm_set_ss (0.5f), sum));
            }
        }

        __m128 a[numPairs], x[numPairs], y[numPairs];
    };

    /** Both resamplers and the tube between them, run as a software
        pipeline over base samples. Pass t runs stage k (1 … 4) of the
        upsampler on sample t − (k − 1), the tube on t − 3 and stage k of the
        downsampler on t − (8 − k), each only where its sample lies in the
        block. Every stage reads what the stage before it wrote in an earlier
        pass, so the eight recursions of a pass do not depend on each other. */
    struct DrivePipeline
    {
        static constexpr int depth = 8;

        UpDownSections<8> stage1;
        UpDownSections<4> stage2;
        UpDownSections<2> stage3;
        UpDownSections<1> stage4;

        // up[k − 1] → stage k of the upsampler → up[k]; down[k] → stage k of
        // the downsampler → down[k − 1]; up[4] and down[4] are the 16× samples.
        float* up[5];
        float* down[5];

        void run (int n) noexcept
        {
            for (int t = 0; t < n + depth - 1; ++t)
            {
                const bool steady = t >= depth - 1 && t < n;
                pass<1> (stage1, t, n, steady);
                pass<2> (stage2, t, n, steady);
                pass<3> (stage3, t, n, steady);
                pass<4> (stage4, t, n, steady);
                if (const int s = t - 3; s >= 0 && s < n)
                    shape (up[4] + 16 * s);
            }
        }

    private:
        template <int stage, class Sections>
        void pass (Sections& sections, int t, int n, bool steady) noexcept
        {
            constexpr int steps = 1 << (stage - 1);
            const int upSample = t - (stage - 1);
            const int downSample = t - (depth - stage);

            if (steady)
            {
                sections.template steps<steps> (up[stage - 1] + steps * upSample, up[stage] + 2 * steps * upSample,
                                                down[stage] + 2 * steps * downSample, down[stage - 1] + steps * downSample);
                return;
            }

            const bool upActive = upSample >= 0 && upSample < n;
            const bool downActive = downSample >= 0 && downSample < n;
            const float* upIn = upActive ? up[stage - 1] + steps * upSample : nullptr;
            float* upOut = upActive ? up[stage] + 2 * steps * upSample : nullptr;
            const float* downIn = downActive ? down[stage] + 2 * steps * downSample : nullptr;
            float* downOut = downActive ? down[stage - 1] + steps * downSample : nullptr;

            if (upActive && downActive)
                sections.template steps<steps> (upIn, upOut, downIn, downOut);
            else if (upActive || downActive)
                sections.template oneSide<steps> (upIn, upOut, downIn, downOut);
        }

        /** The tube on 16 samples, then the offset the downsampler adds. */
        static void shape (float* block) noexcept
        {
            const __m128 offset = _mm_set1_ps (antiDenormalOffset);
            for (int i = 0; i < 16; i += 4)
                _mm_store_ps (block + i, _mm_add_ps (shapeFour (_mm_load_ps (block + i)), offset));
        }
    };
}

void OversampledTube::process (HiirUpsampler& up, HiirDownsampler& down, float* out, int n) noexcept
{
    // Work areas (n ≤ 256): the up side's two buffers hold the base-rate
    // input and the 2×, 4× and 8× samples of the upsampler, the down side's
    // the 16× samples and the 8×, 4× and 2× samples of the downsampler.
    float* const input = up.workA.get();
    float* const up2x = up.workA.get() + 256;
    float* const up4x = up.workA.get() + 768;
    float* const up8x = up.workB.get();
    float* const shaped = down.workA.get();
    float* const down8x = down.workB.get();
    float* const down4x = down.workB.get() + 2048;
    float* const down2x = down.workB.get() + 3072;

    up.input->process (input, n);
    addAntiDenormalOffset (input, n);

    DrivePipeline pipeline { { up.stage1, down.stage1 }, { up.stage2, down.stage2 },
                             { up.stage3, down.stage3 }, { up.stage4, down.stage4 },
                             { input, up2x, up4x, up8x, shaped }, { out, down2x, down4x, down8x, shaped } };
    pipeline.run (n);
    pipeline.stage1.saveTo (up.stage1, down.stage1);
    pipeline.stage2.saveTo (up.stage2, down.stage2);
    pipeline.stage3.saveTo (up.stage3, down.stage3);
    pipeline.stage4.saveTo (up.stage4, down.stage4);
}
#endif

} // namespace SPKit
