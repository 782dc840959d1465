#pragma once

#include "spkit/Filters.h"
#include "spkit/Framework.h"

#include <array>
#include <memory>

// SSE paths for the resampler stages and the tube (SPKIT_SIMD, Framework.h,
// unless set on its own); define as 0 to build the portable scalar paths alone.
#ifndef SPKIT_DYNAMICS_SIMD
 #define SPKIT_DYNAMICS_SIMD SPKIT_SIMD
#endif

namespace SPKit
{

//==============================================================================
/** Peak limiter. A follower tracks the rectified input,

        level = |x| + (level − |x|)·c,   c = attack while rising, release while falling,

    and where level exceeds the threshold the sample is scaled by
    threshold / level. A coefficient of 0.01^(1 / (sampleRate·ms/1000))
    covers 99 % of a step in ms. Both coefficients start at 1.0 (a frozen
    follower) until a time or the sample rate is set.
*/
class Limiter : public virtual Base
{
public:
    void process (float* buffer, int numSamples) override;

    /** Stores and forwards hz, then recomputes both follower coefficients. */
    void setSampleRate (float hz) override;

    virtual void setThreshold (float newThreshold);
    virtual void setAttack (float milliseconds);
    virtual void setRelease (float milliseconds);
    virtual float getLevel() const;
    virtual float getThreshold() const;
    virtual float getAttack() const;
    virtual float getRelease() const;

    /** Makes this the left unit of a stereo pair with right (see
        StereoLink). Allocates: not for the audio thread. */
    void pairWith (Limiter& right);

protected:
    float threshold = 1.0f;
    float level = 0.0f;
    float attackTime = 100.0f;
    float releaseTime = 100.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 1.0f;

private:
    /** The follower of one unit (Sample = float) or of both units of a
        stereo pair (StereoSample). */
    template <typename Sample>
    struct Kernel;
    friend struct FilterPass;

    Limiter* rightTwin = nullptr;
    StereoLink stereoLink;
    std::unique_ptr<FilterSeries> series;
};

/** level = |x| + (level − |x|)·c, c the attack or release coefficient;
    above the threshold x is scaled by threshold / level.

    The level is computed as c·level + (1 − c)·|x| for both coefficients,
    then the one for c is chosen: the recursion through the level waits on a
    multiply, an addition and the choice per sample instead of the choice
    followed by three operations; the recursion bounds the limiter. */
template <typename Sample>
struct Limiter::Kernel
{
    template <typename... Units>
    explicit Kernel (const Units&... units)
        : attack (units.attackCoefficient...), release (units.releaseCoefficient...), limit (units.threshold...),
          follower (units.level...), attackRest (1.0f - attack), releaseRest (1.0f - release) {}

    Sample operator() (Sample x) noexcept
    {
        const Sample rectified = magnitude (x);
        const Sample attacking = attack * follower + attackRest * rectified;
        const Sample releasing = release * follower + releaseRest * rectified;
        follower = flushTiny (selectIfLess (follower, rectified, attacking, releasing));
        return selectIfLess (limit, follower, x * limit / follower, x);
    }

    template <typename... Units>
    void store (Units&... units) const noexcept
    {
        unpack (follower, units.level...);
    }

    Sample attack, release, limit;
    Sample follower;
    Sample attackRest, releaseRest;     // 1 − attack, 1 − release
};

/** Runs the band-pass's recursion in the limiter's pass, as runInSeries
    (Filters.h) does for two filters: the limiter then pulls the band-pass's
    input and control itself. */
void runInSeries (ChamberlinBandPass& upstream, Limiter& downstream);

//==============================================================================
/** Static asymmetric waveshaper with a soft ceiling, per sample:

        b = (x + √2)²/2 − 1                     (= √2·x + x²/2, never below −1)
        c = (b − 0.8)·10
        s = 0.8 + 0.2·c·(c² + 2) / (|c|·(c² + 2) + 3)   (0.6 … 1.0, centred on b = 0.8)
        y = min (b, s)

    Small signals get gain √2 plus an even-order term and a DC shift; large
    positive excursions approach 1.0. Runs at sixteen times the sample rate
    behind HiirUpsampler, four samples at a time.
*/
class Tube : public virtual Base
{
public:
    void process (float* buffer, int numSamples) override;

    /** Shapes samples in place with the path chosen at compile time. */
    static void shape (float* samples, int numSamples) noexcept;

    /** The portable path; gives the same bits as the SIMD one. */
    static void shapeScalar (float* samples, int numSamples) noexcept;

   #if SPKIT_DYNAMICS_SIMD
    /** Four samples per step; any remainder goes through shapeScalar. */
    static void shapeSimd (float* samples, int numSamples) noexcept;
   #endif
};

//==============================================================================
/** Coefficients a_0 … a_{n−1} of a two-path polyphase IIR half-band filter
    (the hiir design) with normalised transition bandwidth t, 0 < t < 0.5,
    relative to the filter's high rate. With k = tan((1 − 2t)·π/4)² and the
    elliptic nome q derived from it, for order M = 2n + 1 and c = i + 1:

        num = q^¼ · Σ_{j≥0} (−1)^j q^{j(j+1)} sin((2j + 1)·c·π/M)
        den = ½ + Σ_{j≥1} (−1)^j q^{j²} cos(2j·c·π/M)
        w = (num/den)²,  x = √((1 − w·k)(1 − w/k)) / (1 + w),  a_i = (1 − x)/(1 + x)

    Each series stops after its first term of magnitude ≤ 1e-100. Computed in
    double precision; not for the audio thread. */
void designHalfBand (double* coefficients, int numCoefficients, double transitionBandwidth);

/** One 2× half-band stage: two paths of first-order all-pass sections
    y = x1 + (s − y1)·a at the stage's low rate. Coefficient a_i belongs to
    path i mod 2, sections in increasing i.

    Upsampling, per input sample v: both paths start from v; the stage emits
    the path-0 result, then the path-1 result.
    Downsampling, per input pair (u earlier, v later): path 0 starts from v,
    path 1 from u; the stage emits 0.5·(path 0 + path 1).

    The SIMD path holds two section pairs in one vector and lets the second
    pair run one sample behind the first (a wavefront), so that every lane's
    input is the previous step's output of its neighbour. The triangles at
    the start and end of a block run through the scalar sections, which
    leaves the state between blocks exactly as the scalar path leaves it:
    both paths give the same bits. */
template <int numCoefficients>
class HalfBandStage
{
public:
    static_assert (numCoefficients >= 2 && numCoefficients % 2 == 0, "sections come in pairs, one per path");

    explicit HalfBandStage (double transitionBandwidth);

    /** numInput samples → 2·numInput samples. in and out must not overlap. */
    void upsample (const float* in, float* out, int numInput) noexcept;

    /** 2·numOutput samples → numOutput samples. in and out must not overlap. */
    void downsample (const float* in, float* out, int numOutput) noexcept;

    void upsampleScalar (const float* in, float* out, int numInput) noexcept;
    void downsampleScalar (const float* in, float* out, int numOutput) noexcept;

   #if SPKIT_DYNAMICS_SIMD
    void upsampleSimd (const float* in, float* out, int numInput) noexcept;
    void downsampleSimd (const float* in, float* out, int numOutput) noexcept;
   #endif

    /** Clears every section's previous input and output. */
    void reset() noexcept;

    static constexpr int numPairs = numCoefficients / 2;

    /** The sections' coefficients and states in scalar order (index i is
        section i), for kernels that interleave several stages. */
    const float* getCoefficients() const noexcept { return coefficients; }
    float* getPreviousInputs() noexcept { return x1; }
    float* getPreviousOutputs() noexcept { return y1; }

private:
    static constexpr int numGroups = (numCoefficients + 3) / 4;
    static constexpr int paddedSize = numGroups * 4;

    float section (int index, float input) noexcept;
    void runPairs (int firstPair, int endPair, float& path0, float& path1) noexcept;

    template <class Io>
    void runScalar (Io io, int numSteps) noexcept;

   #if SPKIT_DYNAMICS_SIMD
    template <class Io>
    void runSimd (Io io, int numSteps) noexcept;
   #endif

    // Lanes past numCoefficients (only when it is not a multiple of 4) have
    // coefficient 0 and never feed a used lane.
    alignas (16) float coefficients[paddedSize] = {};
    alignas (16) float x1[paddedSize] = {};
    alignas (16) float y1[paddedSize] = {};
};

/** The resamplers' four stages, from the low-rate side outwards. The steep
    16-coefficient filter runs at the base rate, where the band edge matters;
    each stage's pass band reaches 0.49 of the base rate. */
struct HalfBandStageDesign
{
    int numCoefficients;
    double transitionBandwidth;
};

inline constexpr HalfBandStageDesign hiirStages[4] = {
    { 16, 0.01 },     // 1 ↔ 2
    { 8, 0.255 },     // 2 ↔ 4
    { 4, 0.3775 },    // 4 ↔ 8
    { 2, 0.43865 }    // 8 ↔ 16
};

inline constexpr int hiirFactor = 16;

/** What OversampledTube remembers of an upsampler → tube → downsampler
    chain that a constant input has brought into a cycle of one or two
    samples (a released note: the input is the anti-denormal offset alone,
    and the last bits of the states take turns): that input, the two states
    of the cycle with the output each gives, and which of them the chain is
    in. While the input stays the same and nothing else has moved the
    states, blocks take their outputs and their final state from the cycle
    without computing them. */
struct SettledDrive
{
    /** Previous inputs and outputs of the four stages of both resamplers. */
    static constexpr int numStates = 4 * (hiirStages[0].numCoefficients + hiirStages[1].numCoefficients
                                          + hiirStages[2].numCoefficients + hiirStages[3].numCoefficients);

    bool valid = false;
    bool fused = false;
    int phase = 0;
    float input = 0.0f;
    float outputs[2] {};
    std::array<float, numStates> states[2] {};
};

//==============================================================================
/** What both 16× resamplers share: the four stages with their states, two
    16-byte aligned work buffers of 16 × 256 floats, and the output rate. The
    Base rate is the rate of the input side, which the input gets from
    setInput and setSampleRate. */
class HiirUpsampler;
class HiirDownsampler;

class HiirResampler : public virtual Base
{
public:
    /** Clears every section state of all four stages. */
    void reset() override;

protected:
    explicit HiirResampler (float initialOutputRate);

    HalfBandStage<hiirStages[0].numCoefficients> stage1 { hiirStages[0].transitionBandwidth };
    HalfBandStage<hiirStages[1].numCoefficients> stage2 { hiirStages[1].transitionBandwidth };
    HalfBandStage<hiirStages[2].numCoefficients> stage3 { hiirStages[2].transitionBandwidth };
    HalfBandStage<hiirStages[3].numCoefficients> stage4 { hiirStages[3].transitionBandwidth };

    struct AlignedFree
    {
        void operator() (float* p) const noexcept;
    };

    static constexpr int workSize = hiirFactor * 256;
    std::unique_ptr<float[], AlignedFree> workA, workB;

    /** Kept by the downsampler of a chain computed by OversampledTube. */
    SettledDrive settled;

    float outputRate;

    friend struct OversampledTube;
};

/** 16× upsampler: stages 1, 2, 3, 4 in turn. process (buffer, n) pulls
    n / 16 input samples and writes n (n a multiple of 16, at most 4096). */
class HiirUpsampler : public virtual HiirResampler
{
public:
    HiirUpsampler();

    void process (float* buffer, int numSamples) override;

    /** hz is the output rate: the unit and its input run at hz / 16. */
    void setSampleRate (float hz) override;
};

/** 16× downsampler: stages 4, 3, 2, 1 in turn. process (buffer, n) pulls
    16·n input samples and writes n (at most 256).

    When its input is a Tube (exactly that class) whose input is a
    HiirUpsampler, and neither is read by anything else, the three are
    computed together (OversampledTube): same results, same states, but
    the recursions of the high-rate stages overlap instead of running one
    after another. */
class HiirDownsampler : public virtual HiirResampler
{
public:
    HiirDownsampler();

    void process (float* buffer, int numSamples) override;

    /** hz is the output rate: the unit and its input run at 16·hz. */
    void setSampleRate (float hz) override;

    /** Makes this the left unit of a stereo pair with right (see
        StereoLink); two upsampler → tube → downsampler chains then run in
        one kernel (OversampledTube::processPair). Allocates: not for the
        audio thread. */
    void pairWith (HiirDownsampler& right);

    /** Whether the chain ending here is in a settled cycle (SettledDrive):
        its blocks are then taken from the cycle while the input stays. */
    bool isSettled() const noexcept { return settled.valid; }

private:
    /** The upsampler of an upsampler → tube → this chain, or nullptr. */
    HiirUpsampler* upsamplerBehindTube() const;

    /** This channel's block, without its twin. */
    void processAlone (float* buffer, int numSamples);

    HiirDownsampler* rightTwin = nullptr;
    StereoLink stereoLink;
};

#if SPKIT_DYNAMICS_SIMD
struct DriveChannel;

/** HiirUpsampler → Tube → HiirDownsampler computed as one unit, giving the
    bits the three give when pulled one after another, or, where the
    processor has fused multiply-adds (and they are allowed), the same
    results within rounding: each section as (s·a + x1) − y1·a in two fused
    multiply-adds, so that its recursion through its previous output y1
    waits on one of them per step, and the tube curve's multiply-adds
    rounded once.

    The eight half-band stages and the tube run interleaved in one loop over
    base samples, skewed so that in each pass every stage works on a
    different sample (upsampler stage k on sample t − (k − 1), the tube on
    t − 3, downsampler stage k on t − (8 − k)). The recursions of a pass are
    then independent and overlap in the processor instead of each waiting
    for the whole block of the one before; the up and down halves of each
    stage design share one vector. */
struct OversampledTube
{
    /** Pulls numSamples (≤ 256) base-rate samples from up's input and writes
        numSamples samples of down's output. */
    static void process (HiirUpsampler& up, HiirDownsampler& down, float* out, int numSamples) noexcept;

    /** Both channels of a stereo pair: pulls the left input, then the right
        one, and writes both outputs, the same bits as process on each. Where
        the processor has AVX, one kernel runs both channels in the two
        halves of 256-bit vectors; otherwise the channels run one after the
        other. Mono and stereo kernels use the same arithmetic. */
    static void processPair (HiirUpsampler& leftUp, HiirDownsampler& leftDown, float* leftOut,
                             HiirUpsampler& rightUp, HiirDownsampler& rightDown, float* rightOut,
                             int numSamples) noexcept;

    /** Allows or forbids the fused multiply-adds for every OversampledTube of
        the process (allowed at start); for comparisons with the units one
        by one. Not while a kernel runs. */
    static void allowFusedMultiplyAdd (bool allowed) noexcept;

    /** Whether the kernels use fused multiply-adds: allowed, and the
        processor has them. */
    static bool usesFusedMultiplyAdd() noexcept;

private:
    /** Pulls the input of up into its work area and describes the channel's
        stages and work areas for the kernel. */
    static DriveChannel pullInput (HiirUpsampler& up, HiirDownsampler& down, float* out, int numSamples);
};
#endif

} // namespace SPKit
