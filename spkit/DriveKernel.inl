// The drive stage's kernel: HiirUpsampler → Tube → HiirDownsampler computed
// as one software pipeline (OversampledTube).
//
// Written once over a lane policy L and included by Dynamics.cpp, each time
// inside its own namespace: with SSE vectors for one channel, and within an
// AVX target region with 256-bit vectors whose low half is the left channel
// and whose high half is the right one, laid out like the SSE vector. Every
// operation works within 128-bit halves, so both give each channel the same
// bits. Each comes in two arithmetic variants: mulAdd as a product and a
// sum and section as the scalar stages compute it (their bits), and, on
// processors that have it, with fused multiply-adds: one rounding fewer,
// and each section's own recursion waiting on one multiply-add per step.
//
// Expects in scope: TubeCurve, antiDenormalOffset, DriveChannel, and a lane
// policy with
//     Vec, channels, add, sub, mul, mulAdd (a·b + c), section (s, y1, a, x1)
//     (an allpass section's output), div, min, andnot, bitAnd, bitOr, set1,
//     shuffle<imm>, moveHighLow (as _mm_movehl_ps), moveLowHigh (as
//     _mm_movelh_ps), combine (fn) (fn (c): channel c's __m128), half (v, c),
//     hasWideTube (true: with shapeWide (channels, count), which shapes
//     count samples of each channel and adds the offset, or returns false).

/** A position in one work area per channel. Held by value: the kernel's
    stores go through vector types that may alias anything, so pointers
    read from memory would be read again after every store. */
template <int numChannels>
struct Channels
{
    float* at[numChannels];

    /** Offset into each of the areas starts[0 … numChannels − 1]. */
    static Channels in (float* const* starts, int offset) noexcept
    {
        Channels position;
        for (int c = 0; c < numChannels; ++c)
            position.at[c] = starts[c] + offset;
        return position;
    }

    Channels operator+ (int more) const noexcept
    {
        Channels position;
        for (int c = 0; c < numChannels; ++c)
            position.at[c] = at[c] + more;
        return position;
    }

    float* channel (int c) const noexcept { return at[c]; }
};

/** TubeCurve::shape on every lane; the same operations in the same order,
    so the same bits where mulAdd rounds the product and the sum apart. */
template <class L>
inline typename L::Vec shapeLanes (typename L::Vec x) noexcept
{
    using namespace TubeCurve;
    const auto t = L::add (x, L::set1 (root2));
    const auto b = L::mulAdd (L::mul (t, t), L::set1 (0.5f), L::set1 (-1.0f));
    const auto c = L::mul (L::sub (L::min (L::set1 (kneeInputCap), b), L::set1 (knee)), L::set1 (kneeSlope));
    const auto c2 = L::mulAdd (c, c, L::set1 (2.0f));
    const auto numerator = L::mul (L::mul (L::set1 (kneeDepth), c), c2);
    const auto magnitude = L::andnot (L::set1 (-0.0f), c);
    const auto denominator = L::mulAdd (magnitude, c2, L::set1 (3.0f));
    const auto s = L::add (L::set1 (knee), L::div (numerator, denominator));
    return L::min (b, s);
}

/** Two half-band stages of the same size per channel, one vector per
    section pair: per channel, an upsampling stage in lanes 0 (path 0) and
    1 (path 1), a downsampling stage in lanes 2 (path 0) and 3 (path 1).
    Each lane computes the section y = x1 + (s − y1)·a with the policy's
    section (the scalar section's bits, or its fused form). A step feeds the
    up stage one input sample and the down stage one input pair; when only
    one side has work, the other side's lanes are computed on what its
    areas hold and then get their states back.

    A section's previous input is the previous output of the section before
    it, so only the first pair's previous inputs are kept. */
template <class L, int numPairs>
struct UpDownSections
{
    using Vec = typename L::Vec;
    using Samples = Channels<L::channels>;

    template <class Stage>
    UpDownSections (Stage* const* up, Stage* const* down)
    {
        static_assert (Stage::numPairs == numPairs, "one vector per section pair");
        x0 = L::combine ([&] (int c) { return lanes (up[c]->getPreviousInputs(), down[c]->getPreviousInputs(), 0); });
        for (int k = 0; k < numPairs; ++k)
        {
            a[k] = L::combine ([&] (int c) { return lanes (up[c]->getCoefficients(), down[c]->getCoefficients(), k); });
            y[k] = L::combine ([&] (int c) { return lanes (up[c]->getPreviousOutputs(), down[c]->getPreviousOutputs(), k); });
        }
    }

    template <class Stage>
    void saveTo (Stage* const* up, Stage* const* down) const noexcept
    {
        for (int k = 0; k < numPairs; ++k)
        {
            for (int c = 0; c < L::channels; ++c)
            {
                const __m128 x = L::half (k == 0 ? x0 : y[k - 1], c);
                const __m128 out = L::half (y[k], c);
                _mm_storel_pi (reinterpret_cast<__m64*> (up[c]->getPreviousInputs() + 2 * k), x);
                _mm_storeh_pi (reinterpret_cast<__m64*> (down[c]->getPreviousInputs() + 2 * k), x);
                _mm_storel_pi (reinterpret_cast<__m64*> (up[c]->getPreviousOutputs() + 2 * k), out);
                _mm_storeh_pi (reinterpret_cast<__m64*> (down[c]->getPreviousOutputs() + 2 * k), out);
            }
        }
    }

    /** numSteps up inputs → 2·numSteps up outputs, and 2·numSteps down
        inputs → numSteps down outputs. */
    template <int numSteps>
    void steps (Samples upIn, Samples upOut, Samples downIn, Samples downOut) noexcept
    {
        // The steps run on a local copy, which stays in registers: the
        // members may be reached through the stores' vector types, and
        // would be stored and reloaded around every store.
        UpDownSections local = *this;
        if constexpr (numSteps % 4 == 0)
        {
            for (int i = 0; i < numSteps; i += 4)
                local.fourSteps (upIn + i, upOut + 2 * i, downIn + 2 * i, downOut + i);
        }
        else
        {
            for (int i = 0; i < numSteps; ++i)
                output (upOut, downOut, i, local.run (input (upIn, downIn, i)));
        }
        *this = local;
    }

    /** As steps, for one side alone: the idle side's lanes run on whatever
        its areas hold and write there (the pipeline points them where
        nothing is read before it is written again), then get back the
        states they had before the steps. */
    template <int numSteps>
    void oneSide (bool upActive, Samples upIn, Samples upOut, Samples downIn, Samples downOut) noexcept
    {
        const Vec upLanes = L::combine ([] (int) { return _mm_castsi128_ps (_mm_set_epi32 (0, 0, -1, -1)); });
        const Vec downLanes = L::combine ([] (int) { return _mm_castsi128_ps (_mm_set_epi32 (-1, -1, 0, 0)); });
        const Vec keep = upActive ? downLanes : upLanes;
        const UpDownSections before = *this;
        steps<numSteps> (upIn, upOut, downIn, downOut);
        x0 = L::bitOr (L::bitAnd (keep, before.x0), L::andnot (keep, x0));
        for (int k = 0; k < numPairs; ++k)
            y[k] = L::bitOr (L::bitAnd (keep, before.y[k]), L::andnot (keep, y[k]));
    }

private:
    static __m128 lanes (const float* up, const float* down, int pair) noexcept
    {
        return _mm_setr_ps (up[2 * pair], up[2 * pair + 1], down[2 * pair], down[2 * pair + 1]);
    }

    Vec run (Vec s) noexcept
    {
        Vec previousInput = x0;
        x0 = s;
        for (int k = 0; k < numPairs; ++k)
        {
            const Vec previousOutput = y[k];
            const Vec out = L::section (s, previousOutput, a[k], previousInput);
            previousInput = previousOutput;
            y[k] = out;
            s = out;
        }
        return s;
    }

    /** Four steps with their inputs loaded and their outputs stored four at
        a time; the same lanes get the same values as in input() and
        output(). */
    void fourSteps (Samples upIn, Samples upOut, Samples downIn, Samples downOut) noexcept
    {
        const Vec ups = L::combine ([&] (int c) { return _mm_loadu_ps (upIn.channel (c)); });
        const Vec pairs01 = L::combine ([&] (int c) { return _mm_loadu_ps (downIn.channel (c)); });     // earlier 0, later 0, earlier 1, later 1
        const Vec pairs23 = L::combine ([&] (int c) { return _mm_loadu_ps (downIn.channel (c) + 4); });

        const Vec p0 = run (L::template shuffle<_MM_SHUFFLE (0, 1, 0, 0)> (ups, pairs01));
        const Vec p1 = run (L::template shuffle<_MM_SHUFFLE (2, 3, 1, 1)> (ups, pairs01));
        const Vec p2 = run (L::template shuffle<_MM_SHUFFLE (0, 1, 2, 2)> (ups, pairs23));
        const Vec p3 = run (L::template shuffle<_MM_SHUFFLE (2, 3, 3, 3)> (ups, pairs23));

        const Vec up01 = L::moveLowHigh (p0, p1);
        const Vec up23 = L::moveLowHigh (p2, p3);

        const Vec high01 = L::moveHighLow (p1, p0);      // path 0, path 1 of steps 0 and 1
        const Vec high23 = L::moveHighLow (p3, p2);
        const Vec path0 = L::template shuffle<_MM_SHUFFLE (2, 0, 2, 0)> (high01, high23);
        const Vec path1 = L::template shuffle<_MM_SHUFFLE (3, 1, 3, 1)> (high01, high23);
        const Vec down = L::mul (L::set1 (0.5f), L::add (path0, path1));

        for (int c = 0; c < L::channels; ++c)
        {
            _mm_storeu_ps (upOut.channel (c), L::half (up01, c));
            _mm_storeu_ps (upOut.channel (c) + 4, L::half (up23, c));
            _mm_storeu_ps (downOut.channel (c), L::half (down, c));
        }
    }

    /** Lanes 0, 1: the up input; lanes 2, 3: path 0 from the later, path 1
        from the earlier sample of the down pair. */
    static Vec input (Samples upIn, Samples downIn, int i) noexcept
    {
        return L::combine ([&] (int c)
        {
            const __m128 upInput = _mm_set1_ps (upIn.channel (c)[i]);
            const __m128 earlierLater = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (downIn.channel (c) + 2 * i)));
            return _mm_shuffle_ps (upInput, earlierLater, _MM_SHUFFLE (0, 1, 0, 0));
        });
    }

    /** The up stage's two outputs and the down stage's average. */
    static void output (Samples upOut, Samples downOut, int i, Vec paths) noexcept
    {
        for (int c = 0; c < L::channels; ++c)
        {
            const __m128 lanes = L::half (paths, c);
            _mm_storel_pi (reinterpret_cast<__m64*> (upOut.channel (c) + 2 * i), lanes);
            const __m128 high = _mm_movehl_ps (lanes, lanes);
            const __m128 sum = _mm_add_ss (high, _mm_shuffle_ps (high, high, _MM_SHUFFLE (1, 1, 1, 1)));
            downOut.channel (c)[i] = _mm_cvtss_f32 (_mm_mul_ss (_mm_set_ss (0.5f), sum));
        }
    }

    Vec a[numPairs], y[numPairs], x0;
};

/** Both resamplers and the tube between them, per channel, run as a software
    pipeline over groups of base samples. Pass t runs stage k (1 … 4) of the
    upsampler on group t − (k − 1), the tube on t − 3 and stage k of the
    downsampler on t − (8 − k), each only where its group lies in the run.
    Every stage reads what the stage before it wrote in an earlier pass, so
    the eight recursions of a pass do not depend on each other. Larger
    groups give each stage longer stretches of work per pass (fewer passes,
    loads and stores four steps at a time); the pipeline's fill and drain
    take 7 passes either way. */
template <class L>
struct DrivePipeline
{
    static constexpr int depth = 8;
    using Samples = Channels<L::channels>;

    UpDownSections<L, 8> stage1;
    UpDownSections<L, 4> stage2;
    UpDownSections<L, 2> stage3;
    UpDownSections<L, 1> stage4;

    // up[k − 1] → stage k of the upsampler → up[k]; down[k] → stage k of
    // the downsampler → down[k − 1]; up[4] and down[4] are the 16× samples.
    float* up[5][L::channels];
    float* down[5][L::channels];

    /** Base samples [first, first + n) in groups of `group` (n a multiple
        of it). */
    template <int group>
    void run (int first, int n) noexcept
    {
        const int numGroups = n / group;
        for (int t = 0; t < numGroups + depth - 1; ++t)
        {
            const bool steady = t >= depth - 1 && t < numGroups;
            pass<1, group> (stage1, first, t, numGroups, steady);
            pass<2, group> (stage2, first, t, numGroups, steady);
            pass<3, group> (stage3, first, t, numGroups, steady);
            pass<4, group> (stage4, first, t, numGroups, steady);
            if (const int s = t - 3; s >= 0 && s < numGroups)
                shape<group> (Samples::in (up[4], 16 * (first + group * s)));
        }
    }

private:
    template <int stage, int group, class Sections>
    void pass (Sections& sections, int first, int t, int numGroups, bool steady) noexcept
    {
        constexpr int steps = group << (stage - 1);
        const int upGroup = t - (stage - 1);
        const int downGroup = t - (depth - stage);
        const bool upActive = steady || (upGroup >= 0 && upGroup < numGroups);
        const bool downActive = steady || (downGroup >= 0 && downGroup < numGroups);

        // An idle side works on the first group of its areas: in the fill
        // its down output lands there before the real one does, in the
        // drain its up output after the next stage has read the real one
        // (every stage has areas of its own).
        const int u = upActive ? upGroup : 0;
        const int d = downActive ? downGroup : 0;
        const int lowStart = first << (stage - 1), highStart = first << stage;
        const auto upIn = Samples::in (up[stage - 1], lowStart + steps * u);
        const auto upOut = Samples::in (up[stage], highStart + 2 * steps * u);
        const auto downIn = Samples::in (down[stage], highStart + 2 * steps * d);
        const auto downOut = Samples::in (down[stage - 1], lowStart + steps * d);

        if (upActive && downActive)
            sections.template steps<steps> (upIn, upOut, downIn, downOut);
        else if (upActive || downActive)
            sections.template oneSide<steps> (upActive, upIn, upOut, downIn, downOut);
    }

    /** The tube on 16 samples per channel and base sample, then the offset
        the downsampler adds. */
    template <int group>
    static void shape (Samples block) noexcept
    {
        if constexpr (L::hasWideTube)
        {
            if (L::shapeWide (block.at, 16 * group))
                return;
        }

        for (int i = 0; i < 16 * group; i += 4)
        {
            const auto shaped = L::add (shapeLanes<L> (L::combine ([&] (int c) { return _mm_load_ps (block.channel (c) + i); })),
                                        L::set1 (antiDenormalOffset));
            for (int c = 0; c < L::channels; ++c)
                _mm_store_ps (block.channel (c) + i, L::half (shaped, c));
        }
    }
};

/** Runs the pipeline over n (≤ 256) base samples of each channel whose input
    has been pulled into its DriveChannel::input. */
template <class L>
void runDrive (DriveChannel* const* channels, int n) noexcept
{
    HalfBandStage<16>* up1[L::channels]; HalfBandStage<16>* down1[L::channels];
    HalfBandStage<8>* up2[L::channels];  HalfBandStage<8>* down2[L::channels];
    HalfBandStage<4>* up3[L::channels];  HalfBandStage<4>* down3[L::channels];
    HalfBandStage<2>* up4[L::channels];  HalfBandStage<2>* down4[L::channels];
    for (int c = 0; c < L::channels; ++c)
    {
        const DriveChannel& d = *channels[c];
        up1[c] = d.up1; up2[c] = d.up2; up3[c] = d.up3; up4[c] = d.up4;
        down1[c] = d.down1; down2[c] = d.down2; down3[c] = d.down3; down4[c] = d.down4;
    }

    DrivePipeline<L> pipeline { { up1, down1 }, { up2, down2 }, { up3, down3 }, { up4, down4 }, {}, {} };
    for (int c = 0; c < L::channels; ++c)
    {
        for (int k = 0; k < 5; ++k)
        {
            pipeline.up[k][c] = channels[c]->up[k];
            pipeline.down[k][c] = channels[c]->down[k];
        }
    }
    // Groups of four base samples, then what remains one at a time.
    constexpr int group = 4;
    const int grouped = n - n % group;
    pipeline.template run<group> (0, grouped);
    pipeline.template run<1> (grouped, n - grouped);
    pipeline.stage1.saveTo (up1, down1);
    pipeline.stage2.saveTo (up2, down2);
    pipeline.stage3.saveTo (up3, down3);
    pipeline.stage4.saveTo (up4, down4);
}
