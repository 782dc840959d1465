#include "spkit/Dynamics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <typeinfo>

#if SPKIT_DYNAMICS_SIMD
 #include <emmintrin.h>
 #if defined(__GNUC__) && defined(__x86_64__)
  // The stereo drive kernel in 256-bit vectors, chosen at run time.
  #include <immintrin.h>
  #define SPKIT_DRIVE_AVX 1
  #if ! defined(_WIN32)
   // The tube curve of the fused kernel in 512-bit vectors, chosen at run
   // time. (Not on Windows, whose compilers do not align the stack for
   // spilled 512-bit registers.)
   #define SPKIT_DRIVE_AVX512 1
  #endif
 #endif
#endif
#ifndef SPKIT_DRIVE_AVX
 #define SPKIT_DRIVE_AVX 0
#endif
#ifndef SPKIT_DRIVE_AVX512
 #define SPKIT_DRIVE_AVX512 0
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
    if (series != nullptr)
    {
        if (! stereoLink.takeWaiting (buffer, numSamples))
            series->process (buffer, numSamples);
        return;
    }

    processWithTwin<Kernel> (*this, rightTwin, stereoLink, buffer, numSamples, [] (Limiter&, int) {});
}

void Limiter::pairWith (Limiter& right)
{
    rightTwin = &right;
    stereoLink.connect (right.stereoLink);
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

namespace
{
    /** Added to every sample that enters a resampler. The half-band stages
        pass it unchanged (unity gain at 0 Hz), so once the input falls
        silent their all-pass states settle on it instead of decaying
        towards 0 through the subnormal range. 1e-18 is 360 dB below full
        scale, and the smallest state difference it leaves (a few units in
        its last place, times the smallest coefficient) is still a normal
        number. */
    constexpr float antiDenormalOffset = 1.0e-18f;
}

#if SPKIT_DYNAMICS_SIMD
/** What the drive kernel needs of one channel: its eight stages and its
    work areas (input, 2×, 4×, 8× of the upsampler; 16×, 8×, 4×, 2× of the
    downsampler, whose output is down[0]). */
struct DriveChannel
{
    HalfBandStage<16>* up1;
    HalfBandStage<8>* up2;
    HalfBandStage<4>* up3;
    HalfBandStage<2>* up4;
    HalfBandStage<16>* down1;
    HalfBandStage<8>* down2;
    HalfBandStage<4>* down3;
    HalfBandStage<2>* down4;
    float* up[5];
    float* down[5];
    SettledDrive* settled;
};

namespace
{
    /** Lane policy of the drive kernel for one channel in SSE vectors. */
    struct OneChannel
    {
        using Vec = __m128;
        static constexpr int channels = 1;

        static Vec add (Vec a, Vec b) noexcept { return _mm_add_ps (a, b); }
        static Vec sub (Vec a, Vec b) noexcept { return _mm_sub_ps (a, b); }
        static Vec mul (Vec a, Vec b) noexcept { return _mm_mul_ps (a, b); }
        static Vec mulAdd (Vec a, Vec b, Vec c) noexcept { return _mm_add_ps (_mm_mul_ps (a, b), c); }
        /** An allpass section's output, (s − y1)·a + x1, as the scalar section rounds it. */
        static Vec section (Vec s, Vec y1, Vec a, Vec x1) noexcept { return mulAdd (_mm_sub_ps (s, y1), a, x1); }
        static constexpr bool hasWideTube = false;
        static Vec div (Vec a, Vec b) noexcept { return _mm_div_ps (a, b); }
        static Vec min (Vec a, Vec b) noexcept { return _mm_min_ps (a, b); }
        static Vec andnot (Vec a, Vec b) noexcept { return _mm_andnot_ps (a, b); }
        static Vec bitAnd (Vec a, Vec b) noexcept { return _mm_and_ps (a, b); }
        static Vec bitOr (Vec a, Vec b) noexcept { return _mm_or_ps (a, b); }
        static Vec set1 (float v) noexcept { return _mm_set1_ps (v); }
        template <int imm>
        static Vec shuffle (Vec a, Vec b) noexcept { return _mm_shuffle_ps (a, b, imm); }
        static Vec moveHighLow (Vec a, Vec b) noexcept { return _mm_movehl_ps (a, b); }
        static Vec moveLowHigh (Vec a, Vec b) noexcept { return _mm_movelh_ps (a, b); }
        template <class Fn>
        static Vec combine (Fn&& channel) noexcept { return channel (0); }
        static __m128 half (Vec v, int) noexcept { return v; }
    };
}

namespace sseDrive
{
 #include "spkit/DriveKernel.inl"
}

#if SPKIT_DRIVE_AVX
 // Everything up to the matching pop is compiled for AVX.
SPKIT_BEGIN_TARGET ("avx")
namespace
{
    /** Lane policy of the drive kernel for both channels in AVX vectors: the
        low half holds the left channel's SSE vector, the high half the
        right one's. Only operations that work within 128-bit halves. */
    struct TwoChannels
    {
        using Vec = __m256;
        static constexpr int channels = 2;

        static Vec add (Vec a, Vec b) noexcept { return _mm256_add_ps (a, b); }
        static Vec sub (Vec a, Vec b) noexcept { return _mm256_sub_ps (a, b); }
        static Vec mul (Vec a, Vec b) noexcept { return _mm256_mul_ps (a, b); }
        static Vec mulAdd (Vec a, Vec b, Vec c) noexcept { return _mm256_add_ps (_mm256_mul_ps (a, b), c); }
        static Vec section (Vec s, Vec y1, Vec a, Vec x1) noexcept { return mulAdd (_mm256_sub_ps (s, y1), a, x1); }
        static constexpr bool hasWideTube = false;
        static Vec div (Vec a, Vec b) noexcept { return _mm256_div_ps (a, b); }
        static Vec min (Vec a, Vec b) noexcept { return _mm256_min_ps (a, b); }
        static Vec andnot (Vec a, Vec b) noexcept { return _mm256_andnot_ps (a, b); }
        static Vec bitAnd (Vec a, Vec b) noexcept { return _mm256_and_ps (a, b); }
        static Vec bitOr (Vec a, Vec b) noexcept { return _mm256_or_ps (a, b); }
        static Vec set1 (float v) noexcept { return _mm256_set1_ps (v); }
        template <int imm>
        static Vec shuffle (Vec a, Vec b) noexcept { return _mm256_shuffle_ps (a, b, imm); }
        static Vec moveHighLow (Vec a, Vec b) noexcept
        {
            return _mm256_castpd_ps (_mm256_unpackhi_pd (_mm256_castps_pd (b), _mm256_castps_pd (a)));
        }
        static Vec moveLowHigh (Vec a, Vec b) noexcept
        {
            return _mm256_castpd_ps (_mm256_unpacklo_pd (_mm256_castps_pd (a), _mm256_castps_pd (b)));
        }
        template <class Fn>
        static Vec combine (Fn&& channel) noexcept
        {
            return _mm256_insertf128_ps (_mm256_castps128_ps256 (channel (0)), channel (1), 1);
        }
        static __m128 half (Vec v, int c) noexcept
        {
            return c == 0 ? _mm256_castps256_ps128 (v) : _mm256_extractf128_ps (v, 1);
        }
    };
}

namespace avxDrive
{
 #include "spkit/DriveKernel.inl"
}

namespace
{
    void runStereoDriveAvx (DriveChannel* const* channels, int n) noexcept
    {
        avxDrive::runDrive<TwoChannels> (channels, n);
    }
}
SPKIT_END_TARGET

 // Both kernels again with fused multiply-adds, where the processor has
 // them. Only the explicit mulAdd fuses (the engine is compiled without
 // contraction).
SPKIT_BEGIN_TARGET ("avx,fma")
namespace
{
    // combine is defined again here: a callable from this region could not
    // be inlined into the base's instance, compiled for fewer features.
    struct OneChannelFused : OneChannel
    {
        static Vec mulAdd (Vec a, Vec b, Vec c) noexcept { return _mm_fmadd_ps (a, b, c); }
        /** (s·a + x1) − y1·a: the section's own previous output y1 enters
            last, so its recursion waits on one multiply-add per step. */
        static Vec section (Vec s, Vec y1, Vec a, Vec x1) noexcept { return _mm_fnmadd_ps (y1, a, _mm_fmadd_ps (s, a, x1)); }
        template <class Fn>
        static Vec combine (Fn&& channel) noexcept { return channel (0); }
    };

    struct TwoChannelsFused : TwoChannels
    {
        static Vec mulAdd (Vec a, Vec b, Vec c) noexcept { return _mm256_fmadd_ps (a, b, c); }
        static Vec section (Vec s, Vec y1, Vec a, Vec x1) noexcept { return _mm256_fnmadd_ps (y1, a, _mm256_fmadd_ps (s, a, x1)); }
       #if SPKIT_DRIVE_AVX512
        static constexpr bool hasWideTube = true;
        static bool shapeWide (float* const* channels, int count) noexcept;
       #else
        static constexpr bool hasWideTube = false;
       #endif
        template <class Fn>
        static Vec combine (Fn&& channel) noexcept
        {
            return _mm256_insertf128_ps (_mm256_castps128_ps256 (channel (0)), channel (1), 1);
        }
    };
}

namespace fusedDrive
{
 #include "spkit/DriveKernel.inl"
}

namespace
{
    void runDriveFused (DriveChannel* const* channels, int n) noexcept
    {
        fusedDrive::runDrive<OneChannelFused> (channels, n);
    }

    void runStereoDriveFused (DriveChannel* const* channels, int n) noexcept
    {
        fusedDrive::runDrive<TwoChannelsFused> (channels, n);
    }
}
SPKIT_END_TARGET

 #if SPKIT_DRIVE_AVX512
SPKIT_BEGIN_TARGET ("avx512f,avx512dq,avx2,fma")
namespace
{
    /** The tube curve's operations on sixteen samples of one channel, with
        the fused kernel's arithmetic: each lane gets the bits of the
        256-bit kernel. */
    struct SixteenLanes
    {
        using Vec = __m512;

        static Vec add (Vec a, Vec b) noexcept { return _mm512_add_ps (a, b); }
        static Vec sub (Vec a, Vec b) noexcept { return _mm512_sub_ps (a, b); }
        static Vec mul (Vec a, Vec b) noexcept { return _mm512_mul_ps (a, b); }
        static Vec mulAdd (Vec a, Vec b, Vec c) noexcept { return _mm512_fmadd_ps (a, b, c); }
        static Vec div (Vec a, Vec b) noexcept { return _mm512_div_ps (a, b); }
        // The masked form with every lane chosen: GCC 12's _mm512_min_ps
        // warns about its own undefined pass-through vector.
        static Vec min (Vec a, Vec b) noexcept { return _mm512_mask_min_ps (b, (__mmask16) 0xffff, a, b); }
        static Vec andnot (Vec a, Vec b) noexcept { return _mm512_andnot_ps (a, b); }
        static Vec set1 (float v) noexcept { return _mm512_set1_ps (v); }
    };
}

namespace wideTube
{
 #include "spkit/DriveKernel.inl"
}

namespace
{
    /** The tube and the downsampler's offset on count (a multiple of 16)
        samples of both channels. */
    void shapeSixteen (float* const* channels, int count) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < count; i += 16)
            {
                const __m512 shaped = wideTube::shapeLanes<SixteenLanes> (_mm512_loadu_ps (channels[c] + i));
                _mm512_storeu_ps (channels[c] + i, _mm512_add_ps (shaped, _mm512_set1_ps (antiDenormalOffset)));
            }
        }
    }
}
SPKIT_END_TARGET

bool TwoChannelsFused::shapeWide (float* const* channels, int count) noexcept
{
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq"))
    {
        shapeSixteen (channels, count);
        return true;
    }
    return false;
}
 #endif
#endif

void Tube::shapeSimd (float* samples, int numSamples) noexcept
{
    const int numVectors = numSamples / 4;
    for (int v = 0; v < numVectors; ++v)
        _mm_storeu_ps (samples + 4 * v, sseDrive::shapeLanes<OneChannel> (_mm_loadu_ps (samples + 4 * v)));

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
    if (stereoLink.takeWaiting (buffer, numSamples))
        return;

    if (stereoLink.beginPair())
    {
        float* rightBuffer = stereoLink.rightBlock();
       #if SPKIT_DYNAMICS_SIMD
        auto* leftUp = upsamplerBehindTube();
        auto* rightUp = rightTwin->upsamplerBehindTube();
        if (leftUp != nullptr && rightUp != nullptr)
            OversampledTube::processPair (*leftUp, *this, buffer, *rightUp, *rightTwin, rightBuffer, numSamples);
        else
       #endif
        {
            processAlone (buffer, numSamples);
            rightTwin->processAlone (rightBuffer, numSamples);
        }
        stereoLink.endPair();
        return;
    }

    processAlone (buffer, numSamples);
}

void HiirDownsampler::pairWith (HiirDownsampler& right)
{
    rightTwin = &right;
    stereoLink.connect (right.stereoLink);
}

void HiirDownsampler::processAlone (float* buffer, int numSamples)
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
DriveChannel OversampledTube::pullInput (HiirUpsampler& up, HiirDownsampler& down, float* out, int n)
{
    // Work areas (n ≤ 256): the up side's two buffers hold the base-rate
    // input and the 2×, 4× and 8× samples of the upsampler, the down side's
    // the 16× samples and the 8×, 4× and 2× samples of the downsampler.
    DriveChannel channel { &up.stage1, &up.stage2, &up.stage3, &up.stage4,
                           &down.stage1, &down.stage2, &down.stage3, &down.stage4,
                           { up.workA.get(), up.workA.get() + 256, up.workA.get() + 768, up.workB.get(), down.workA.get() },
                           { out, down.workB.get() + 3072, down.workB.get() + 2048, down.workB.get(), down.workA.get() },
                           &down.settled };

    up.input->process (channel.up[0], n);
    addAntiDenormalOffset (channel.up[0], n);
    return channel;
}

namespace
{
    std::atomic<bool> fusedMultiplyAddAllowed { true };
}

void OversampledTube::allowFusedMultiplyAdd (bool allowed) noexcept
{
    fusedMultiplyAddAllowed = allowed;
}

bool OversampledTube::usesFusedMultiplyAdd() noexcept
{
   #if SPKIT_DRIVE_AVX
    return fusedMultiplyAddAllowed && __builtin_cpu_supports ("avx") && __builtin_cpu_supports ("fma");
   #else
    return false;
   #endif
}

namespace
{
    using DriveStates = std::array<float, SettledDrive::numStates>;

    template <int numCoefficients>
    float* copyStates (HalfBandStage<numCoefficients>* stage, float* out) noexcept
    {
        out = std::copy (stage->getPreviousInputs(), stage->getPreviousInputs() + numCoefficients, out);
        return std::copy (stage->getPreviousOutputs(), stage->getPreviousOutputs() + numCoefficients, out);
    }

    template <int numCoefficients>
    const float* restoreStates (HalfBandStage<numCoefficients>* stage, const float* in) noexcept
    {
        std::copy (in, in + numCoefficients, stage->getPreviousInputs());
        std::copy (in + numCoefficients, in + 2 * numCoefficients, stage->getPreviousOutputs());
        return in + 2 * numCoefficients;
    }

    /** fn (stage) for the eight stages of a channel, upsampler first. */
    template <typename Fn>
    void forEachStage (const DriveChannel& c, Fn&& fn) noexcept
    {
        fn (c.up1); fn (c.up2); fn (c.up3); fn (c.up4);
        fn (c.down1); fn (c.down2); fn (c.down3); fn (c.down4);
    }

    DriveStates statesOf (const DriveChannel& c) noexcept
    {
        DriveStates states;
        float* out = states.data();
        forEachStage (c, [&] (auto* stage) { out = copyStates (stage, out); });
        return states;
    }

    void restoreStates (const DriveChannel& c, const DriveStates& states) noexcept
    {
        const float* in = states.data();
        forEachStage (c, [&] (auto* stage) { in = restoreStates (stage, in); });
    }

    bool sameBits (const DriveStates& a, const DriveStates& b) noexcept
    {
        return std::memcmp (a.data(), b.data(), sizeof (a)) == 0;
    }

    /** Every sample has value's bits (so −0 is not 0, and NaN is only its own bits). */
    bool allBitsOf (const float* samples, int n, float value) noexcept
    {
        return std::all_of (samples, samples + n,
                            [value] (float x) { return std::memcmp (&x, &value, sizeof (float)) == 0; });
    }

    /** Runs the drive kernel (kernel (channels, n)) on channels whose inputs
        are pulled, or takes the outputs from a settled cycle (SettledDrive).
        A block of one constant input first runs two single samples: when
        the second leaves every state's bits as they were before the first,
        the states take turns between two (or stay at one) for that input,
        and so do the outputs; the chain is settled for the blocks that
        follow, and the rest of the block runs as usual. The same bits as
        computing every sample. */
    template <class Kernel>
    void runSettling (DriveChannel* const* channels, int numChannels, int n, bool fused, Kernel&& kernel) noexcept
    {
        bool settled = n > 0;
        for (int c = 0; c < numChannels && settled; ++c)
        {
            const DriveChannel& channel = *channels[c];
            const SettledDrive& s = *channel.settled;
            settled = s.valid && s.fused == fused && allBitsOf (channel.up[0], n, s.input)
                   && sameBits (statesOf (channel), s.states[s.phase]);
        }
        if (settled)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                SettledDrive& s = *channels[c]->settled;
                float* out = channels[c]->down[0];
                for (int i = 0; i < n; ++i)
                    out[i] = s.outputs[(s.phase + i) & 1];
                if ((n & 1) != 0)
                {
                    s.phase ^= 1;
                    restoreStates (*channels[c], s.states[s.phase]);
                }
            }
            return;
        }

        bool constant = n > 2;
        for (int c = 0; c < numChannels && constant; ++c)
            constant = allBitsOf (channels[c]->up[0], n, channels[c]->up[0][0]);
        if (! constant)
        {
            for (int c = 0; c < numChannels; ++c)
                channels[c]->settled->valid = false;
            kernel (channels, n);
            return;
        }

        // Samples 0 and 1 one at a time, then the rest.
        DriveChannel later[2];
        DriveChannel* laterPointers[2];
        for (int c = 0; c < numChannels; ++c)
        {
            later[c] = *channels[c];
            laterPointers[c] = &later[c];
            channels[c]->settled->states[0] = statesOf (*channels[c]);
        }

        for (int step = 0; step < 2; ++step)
        {
            kernel (laterPointers, 1);
            for (int c = 0; c < numChannels; ++c)
            {
                SettledDrive& s = *channels[c]->settled;
                s.outputs[step] = later[c].down[0][0];
                if (step == 0)
                    s.states[1] = statesOf (later[c]);
                else
                    s.valid = sameBits (statesOf (later[c]), s.states[0]);
                ++later[c].up[0];
                ++later[c].down[0];
            }
        }
        kernel (laterPointers, n - 2);

        for (int c = 0; c < numChannels; ++c)
        {
            SettledDrive& s = *channels[c]->settled;
            s.fused = fused;
            s.input = channels[c]->up[0][0];
            s.phase = n & 1;
        }
    }
}

void OversampledTube::process (HiirUpsampler& up, HiirDownsampler& down, float* out, int n) noexcept
{
    DriveChannel channel = pullInput (up, down, out, n);
    DriveChannel* const channels[1] = { &channel };
   #if SPKIT_DRIVE_AVX
    if (usesFusedMultiplyAdd())
    {
        runSettling (channels, 1, n, true, runDriveFused);
        return;
    }
   #endif
    runSettling (channels, 1, n, false, sseDrive::runDrive<OneChannel>);
}

void OversampledTube::processPair (HiirUpsampler& leftUp, HiirDownsampler& leftDown, float* leftOut,
                                   HiirUpsampler& rightUp, HiirDownsampler& rightDown, float* rightOut, int n) noexcept
{
   #if SPKIT_DRIVE_AVX
    if (__builtin_cpu_supports ("avx"))
    {
        DriveChannel left = pullInput (leftUp, leftDown, leftOut, n);
        DriveChannel right = pullInput (rightUp, rightDown, rightOut, n);
        DriveChannel* const channels[2] = { &left, &right };
        if (usesFusedMultiplyAdd())
            runSettling (channels, 2, n, true, runStereoDriveFused);
        else
            runSettling (channels, 2, n, false, runStereoDriveAvx);
        return;
    }
   #endif
    process (leftUp, leftDown, leftOut, n);
    process (rightUp, rightDown, rightOut, n);
}
#endif

} // namespace SPKit
