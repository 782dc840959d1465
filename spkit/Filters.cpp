#include "spkit/Filters.h"

#include "spkit/Dynamics.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace SPKit
{

namespace
{

constexpr float twoPi = 6.2831855f;
constexpr float pi = 3.1415927f;

} // namespace

//==============================================================================
/** How the filters process a block: pull the input into the buffer, advance
    the control ramp, then filter in spans split at the samples where a
    control value is read (readControl), that is where the countdown has
    reached the interval, after which it restarts at 1 and counts up once
    per sample, so reads fall every `interval` samples across blocks.
    Without a control source the block is one span.

    A filter's Kernel<Sample> copies the coefficients and states in, filters
    one sample per call and stores the states back. The left unit of a
    stereo pair (StereoLink) runs both channels: both inputs and both
    control ramps are pulled, left first, and when both units read their
    controls on the same samples (as two units built and pulled alike do)
    the pair's kernel runs both channels as the two lanes of a StereoSample;
    otherwise each channel runs on its own.

    Two filters in series (runInSeries), or a band-pass and the limiter it
    feeds, run in one loop, the spans then ending at the reads of either
    unit, so that the two recursions overlap; a stereo pair of series runs
    both pairs' kernels in one loop (two pairs with one kernel as the four
    lanes of one, runStereoKernelsInSeries), or, when a pair's channels read
    apart, the upstream pair and then the downstream pair. */
struct FilterPass
{
    template <template <typename> class Kernel, typename Filter>
    static void process (Filter& unit, float* buffer, int numSamples)
    {
        if (unit.stereoLink.takeWaiting (buffer, numSamples))
            return;

        if (FilterSeries* series = seriesOf (unit))
        {
            series->process (buffer, numSamples);
            return;
        }

        if (unit.stereoLink.beginPair())
        {
            auto& right = static_cast<Filter&> (*unit.rightTwin);
            float* rightBuffer = unit.stereoLink.rightBlock();
            pullPair (unit, right, buffer, rightBuffer, numSamples);
            filterPair<Kernel> (unit, right, buffer, rightBuffer, numSamples);
            unit.stereoLink.endPair();
            return;
        }

        unit.input->process (buffer, numSamples);
        unit.updateControl (numSamples);
        filterAlone<Kernel> (unit, buffer, numSamples);
    }

    static void connectSeries (ResonantLowPass& upstream, ChamberlinHighPass& downstream);
    static void connectSeries (BiQuad& upstream, BiQuad& downstream);
    static void connectSeries (ChamberlinBandPass& upstream, Limiter& downstream);

private:
    /** upstream → downstream in one pass; Down is the class that holds the
        pair link and the series. */
    template <template <typename> class UpKernel, template <typename> class DownKernel, typename Up, typename Down>
    class Series final : public FilterSeries
    {
    public:
        Series (Up& upstreamUnit, Down& downstreamUnit) : upstream (upstreamUnit), downstream (downstreamUnit) {}

        void process (float* buffer, int numSamples) override
        {
            if (runPaired (*this, downstream, buffer, numSamples))
                return;

            upstream.input->process (buffer, numSamples);
            upstream.updateControl (numSamples);
            downstream.updateControl (numSamples);
            forEachSpan (numSamples,
                         [&] { return Chain<float> { UpKernel<float> (upstream), DownKernel<float> (downstream) }; },
                         [&] (Chain<float>& chain, int start, int length)
                         {
                             runKernel (chain, buffer + start, length);
                             chain.first.store (upstream);
                             chain.second.store (downstream);
                         },
                         ReadClock<Up> { upstream }, ReadClock<Down> { downstream });
        }

        /** Both channels, this series the left one (see runPaired). */
        void processPair (Series& right, float* leftBuffer, float* rightBuffer, int numSamples)
        {
            Up& upRight = right.upstream;
            Down& downRight = right.downstream;

            pullPair (upstream, upRight, leftBuffer, rightBuffer, numSamples);
            downstream.updateControl (numSamples);
            downRight.updateControl (numSamples);

            if (! readTogether (upstream, upRight) || ! readTogether (downstream, downRight))
            {
                filterPair<UpKernel> (upstream, upRight, leftBuffer, rightBuffer, numSamples);
                filterPair<DownKernel> (downstream, downRight, leftBuffer, rightBuffer, numSamples);
                return;
            }

            if constexpr (std::is_same_v<UpKernel<float>, DownKernel<float>>)
            {
                // One kernel for all four units, one per lane, which the
                // series takes from the units when it runs.
                forEachSpanInTurn (numSamples,
                                   [&] (int start, int length)
                                   {
                                       runStereoKernelsInSeries<UpKernel> (upstream, upRight, downstream, downRight,
                                                                           leftBuffer + start, rightBuffer + start, length);
                                   },
                                   ReadClock<Up> { upstream, &upRight }, ReadClock<Down> { downstream, &downRight });
            }
            else
            {
                // In turn: for the two kernels of a chain of two pairs,
                // reading ahead measured slower.
                forEachSpanInTurn (numSamples,
                                   [&] (int start, int length)
                                   {
                                       Chain<StereoSample> chain { UpKernel<StereoSample> (upstream, upRight),
                                                                   DownKernel<StereoSample> (downstream, downRight) };
                                       runStereoKernel (chain, leftBuffer + start, rightBuffer + start, length);
                                       chain.first.store (upstream, upRight);
                                       chain.second.store (downstream, downRight);
                                   },
                                   ReadClock<Up> { upstream, &upRight }, ReadClock<Down> { downstream, &downRight });
            }
        }

    private:
        /** The two kernels as one: upstream's output is downstream's input. */
        template <typename Sample>
        struct Chain
        {
            Sample operator() (Sample x) noexcept { return second (first (x)); }

            UpKernel<Sample> first;
            DownKernel<Sample> second;
        };

        Up& upstream;
        Down& downstream;
    };

    /** band-pass → limiter in one pass, the limiter holding the pair link
        and the series. The limiter has no control, so the spans end where
        the band-pass reads its control. */
    class BandPassIntoLimiter final : public FilterSeries
    {
    public:
        BandPassIntoLimiter (ChamberlinFilter& upstream, Limiter& downstream) : filter (upstream), limiter (downstream) {}

        void process (float* buffer, int numSamples) override;

        /** Both channels, this series the left one (see runPaired). */
        void processPair (BandPassIntoLimiter& right, float* leftBuffer, float* rightBuffer, int numSamples);

    private:
        template <typename Sample>
        using BandPass = ChamberlinFilter::Kernel<ChamberlinFilter::Output::band, Sample>;

        /** The work of a span: both recursions. */
        template <typename Sample>
        struct Kernels
        {
            BandPass<Sample> band;
            Limiter::Kernel<Sample> limit;
        };

        ChamberlinFilter& filter;
        Limiter& limiter;
    };

    /** The pass of a series held by downstream, as the left side of a
        pair: when the right unit holds a series of the same kind and the
        pair can begin, runs both channels (left.processPair) and returns
        true; otherwise returns false and the left side runs on its own. */
    template <typename SeriesType, typename Holder>
    static bool runPaired (SeriesType& left, Holder& downstream, float* buffer, int numSamples)
    {
        auto* right = downstream.rightTwin != nullptr ? dynamic_cast<SeriesType*> (downstream.rightTwin->series.get())
                                                     : nullptr;
        if (right == nullptr || ! downstream.stereoLink.beginPair())
            return false;

        left.processPair (*right, buffer, downstream.stereoLink.rightBlock(), numSamples);
        downstream.stereoLink.endPair();
        return true;
    }

    static FilterSeries* seriesOf (const ResonantLowPass&) noexcept { return nullptr; }

    template <typename Filter>
    static FilterSeries* seriesOf (const Filter& unit) noexcept
    {
        return unit.series.get();
    }

    /** The left unit's input, the right one's, then both control ramps:
        the order in which the two units pull them when run one after the
        other. */
    template <typename Filter>
    static void pullPair (Filter& left, Filter& right, float* leftBuffer, float* rightBuffer, int numSamples)
    {
        left.input->process (leftBuffer, numSamples);
        right.input->process (rightBuffer, numSamples);
        left.updateControl (numSamples);
        right.updateControl (numSamples);
    }

    /** Both units of a pair read their controls on the same samples. */
    template <typename Filter>
    static bool readTogether (const Filter& left, const Filter& right) noexcept
    {
        return (left.control == nullptr) == (right.control == nullptr)
            && left.countdown == right.countdown
            && left.controlInterval == right.controlInterval;
    }

    /** Both channels of a pair whose inputs and control ramps are pulled. */
    template <template <typename> class Kernel, typename Filter>
    static void filterPair (Filter& left, Filter& right, float* leftBuffer, float* rightBuffer, int numSamples)
    {
        if (! readTogether (left, right))
        {
            filterAlone<Kernel> (left, leftBuffer, numSamples);
            filterAlone<Kernel> (right, rightBuffer, numSamples);
            return;
        }

        forEachSpan (numSamples,
                     [&] { return Kernel<StereoSample> (left, right); },
                     [&] (Kernel<StereoSample>& kernel, int start, int length)
                     {
                         runStereoKernel (kernel, leftBuffer + start, rightBuffer + start, length);
                         kernel.store (left, right);
                     },
                     ReadClock<Filter> { left, &right });
    }

    template <template <typename> class Kernel, typename Filter>
    static void filterAlone (Filter& unit, float* buffer, int numSamples)
    {
        forEachSpan (numSamples,
                     [&] { return Kernel<float> (unit); },
                     [&] (Kernel<float>& kernel, int start, int length)
                     {
                         runKernel (kernel, buffer + start, length);
                         kernel.store (unit);
                     },
                     ReadClock<Filter> { unit });
    }

    /** The control reads of a unit, or of the two units of a pair that read
        on the same samples (twin, the right one, follows the left). */
    template <typename Filter>
    struct ReadClock
    {
        Filter& unit;
        Filter* twin = nullptr;

        /** At sample `start`: reads the control when due, and returns how
            many samples may run before the next read (the rest of the
            block when there is no control). */
        int begin (int start, int numSamples)
        {
            const int remaining = numSamples - start;
            if (unit.control == nullptr)
                return remaining;

            if (unit.countdown >= unit.controlInterval)
            {
                unit.readControl (start);
                if (twin != nullptr)
                    readTwinControl (*twin, unit, start);
                unit.countdown = 0;
                return std::min (std::max (unit.controlInterval, 1), remaining);
            }
            return std::min (unit.controlInterval - unit.countdown, remaining);
        }

        void advance (int length) noexcept
        {
            if (unit.control != nullptr)
                unit.countdown += length;
        }

        void finish() noexcept
        {
            if (twin != nullptr)
                twin->countdown = unit.countdown;
        }
    };

    template <typename Filter>
    static void readTwinControl (Filter& right, const Filter&, int index)
    {
        right.readControl (index);
    }

    static void readTwinControl (ChamberlinFilter& right, const ChamberlinFilter& left, int index)
    {
        right.readControlAfter (left, index);
    }

    /** As forEachSpan, for a run (start, length) that takes the coefficients
        from the units itself: each span's control reads come right before
        it. */
    template <typename Run, typename... Clocks>
    static void forEachSpanInTurn (int numSamples, Run&& run, Clocks&&... clocks)
    {
        for (int start = 0; start < numSamples;)
        {
            const int length = std::min ({ clocks.begin (start, numSamples)... });
            run (start, length);
            (clocks.advance (length), ...);
            start += length;
        }
        (clocks.finish(), ...);
    }

    /** Runs the block in spans that end where any of the clocks reads its
        control: for each span, prepare() copies what the span needs from
        the units (their coefficients and states) into a work object, and
        execute (work, start, length) filters the span and stores the states
        back. The control reads of the next span come between the two: they
        change only the coefficients, which the work object holds already,
        and so their arithmetic overlaps the span's recursions instead of
        holding them up. */
    template <typename Prepare, typename Execute, typename... Clocks>
    static void forEachSpan (int numSamples, Prepare&& prepare, Execute&& execute, Clocks&&... clocks)
    {
        if (numSamples > 0)
        {
            int start = 0;
            int length = std::min ({ clocks.begin (start, numSamples)... });
            for (;;)
            {
                auto work = prepare();
                (clocks.advance (length), ...);
                const int next = start + length;
                const int nextLength = next < numSamples ? std::min ({ clocks.begin (next, numSamples)... }) : 0;
                execute (work, start, length);
                if (next >= numSamples)
                    break;
                start = next;
                length = nextLength;
            }
        }
        (clocks.finish(), ...);
    }
};

//==============================================================================
/** s1 += g·((s1 − s2)·feedback + 0.5·x − s1); s2 += g·(s1 − s2); y = 2·s2.

    With B = g·feedback, s1' = (1 + B − g)·s1 − B·s2 + g·0.5·x, and s2 as it
    left the sample before, (1 − g⁻)·s2⁻ + g⁻·s1 (⁻: one sample earlier),
    put in its place:

        s1' = P·s1 + (g·0.5·x − Q·s2⁻),   Q = B·(1 − g⁻),  P = 1 + (Q − g)
        s2' = (1 − g)·s2 + g·s1'

    Each state then waits on one multiply and one add of its own per sample,
    and the loop from s1 through s2 back to s1 spans two samples instead of
    running within one; the recursions bound the filter. The unit keeps s2⁻
    and g⁻, so the result does not depend on where blocks and control reads
    split the samples. */
template <typename Sample>
struct ResonantLowPass::Kernel
{
    template <typename... Units>
    explicit Kernel (const Units&... units)
        : gain (units.g...), a (units.s1...), b (units.s2...), bBefore (units.s2Before...),
          oneMinusGain (1.0f - gain), gainFb (gain * Sample (units.feedback...)),
          q (gainFb * (1.0f - Sample (units.gBefore...))), p (1.0f + (q - gain)),
          steadyQ (gainFb * oneMinusGain), steadyP (1.0f + (steadyQ - gain)) {}

    Sample operator() (Sample x) noexcept
    {
        a = flushTiny (p * a + (gain * (0.5f * x) - q * bBefore));
        bBefore = b;
        b = flushTiny (oneMinusGain * b + gain * a);
        // From the second sample on, g⁻ is g.
        p = steadyP;
        q = steadyQ;
        return 2.0f * b;
    }

    template <typename... Units>
    void store (Units&... units) const noexcept
    {
        unpack (a, units.s1...);
        unpack (b, units.s2...);
        unpack (bBefore, units.s2Before...);
        unpack (gain, units.gBefore...);
    }

    Sample gain;
    Sample a, b, bBefore;
    Sample oneMinusGain, gainFb;
    Sample q, p;
    Sample steadyQ, steadyP;
};

void ResonantLowPass::process (float* buffer, int numSamples)
{
    FilterPass::process<Kernel> (*this, buffer, numSamples);
}

void ResonantLowPass::pairWith (ResonantLowPass& right)
{
    rightTwin = &right;
    stereoLink.connect (right.stereoLink);
}

void ResonantLowPass::setSampleRate (float hz)
{
    Controlled::setSampleRate (hz);
    setFrequency (frequency);
    setResonance (resonance);
}

void ResonantLowPass::reset()
{
    s1 = 0.0f;
    s2 = 0.0f;
    s2Before = 0.0f;
    setFrequency (frequency);
    setResonance (resonance);
}

void ResonantLowPass::setFrequencyControl (Processor* source)
{
    setControl (source);
}

void ResonantLowPass::setFrequency (float hz)
{
    frequency = hz;
    g = std::min (hz * twoPi / sampleRate, 0.97499f);
    updateFeedback();
}

void ResonantLowPass::setResonance (float amount)
{
    resonance = amount;
    r = 0.99f * std::pow (amount, 0.3f);
    updateFeedback();
}

void ResonantLowPass::updateFeedback()
{
    // 1 + g + 1.1·g² approximates 1/(1 − g) over the clamped range of g.
    feedback = ((1.1f * g + 1.0f) * g + 1.0f) * r + r;
}

//==============================================================================
ChamberlinFilter::ChamberlinFilter()
{
    updateCoefficients();
}

/** low += f·band; high = inputGain·x − low − damping·band; band += f·high;
    the output is high, band, or (none) the input unchanged.

    Computed from the previous low: with u = inputGain·x − low,
    high = u − (f + damping)·band and band' = (band + f·u) − f·(f + damping)·band,
    so the band's recursion waits on one multiply and one subtraction per
    sample, and the low's on one multiply-add, instead of all six operations
    in a row; the recursions bound the filter. */
template <ChamberlinFilter::Output output, typename Sample>
struct ChamberlinFilter::Kernel
{
    template <typename... Units>
    explicit Kernel (const Units&... units)
        : ff (units.f...), d (units.damping...), gainIn (units.inputGain...), lp (units.low...), bp (units.band...),
          fd (ff + d), ffd (ff * fd) {}

    Sample operator() (Sample x) noexcept
    {
        if constexpr (output == Output::none)
        {
            return x;
        }
        else
        {
            const Sample u = gainIn * x - lp;
            const Sample hp = u - fd * bp;
            lp = flushTiny (lp + ff * bp);
            bp = flushTiny ((bp + ff * u) - ffd * bp);
            return output == Output::high ? hp : bp;
        }
    }

    template <typename... Units>
    void store (Units&... units) const noexcept
    {
        unpack (lp, units.low...);
        unpack (bp, units.band...);
    }

    Sample ff, d, gainIn;
    Sample lp, bp;
    Sample fd, ffd;     // f + damping, f·(f + damping)
};

void ChamberlinFilter::process (float* buffer, int numSamples)
{
    run<Output::none> (buffer, numSamples);
}

void ChamberlinHighPass::process (float* buffer, int numSamples)
{
    run<Output::high> (buffer, numSamples);
}

void ChamberlinBandPass::process (float* buffer, int numSamples)
{
    run<Output::band> (buffer, numSamples);
}

template <ChamberlinFilter::Output output>
void ChamberlinFilter::run (float* buffer, int numSamples)
{
    FilterPass::process<KernelFor<output>::template Type> (*this, buffer, numSamples);
}

void ChamberlinFilter::linkTwin (ChamberlinFilter& right)
{
    rightTwin = &right;
    stereoLink.connect (right.stereoLink);
}

void ChamberlinFilter::setSampleRate (float hz)
{
    Controlled::setSampleRate (hz);
    updateCoefficients();
}

void ChamberlinFilter::reset()
{
    low = 0.0f;
    band = 0.0f;
    updateCoefficients();
}

void ChamberlinFilter::setFrequencyControl (Processor* source)
{
    setControl (source);
}

void ChamberlinFilter::setFrequency (float hz)
{
    const float highest = sampleRate / 6.0f;

    if (hz > highest)
        hz = highest;
    else if (hz < 1.0f)
        hz = 1.0f;

    // The coefficients always match the stored settings, so an unchanged
    // frequency leaves them as they are.
    if (hz == frequency)
        return;

    frequency = hz;
    updateCoefficients();
}

void ChamberlinFilter::readControlAfter (const ChamberlinFilter& left, int index)
{
    // left.frequency is left's control value clamped, and left.f follows
    // from it and the rate alone.
    if (controlBuffer[index] == left.controlBuffer[index] && sampleRate == left.sampleRate)
    {
        frequency = left.frequency;
        f = left.f;
        return;
    }
    readControl (index);
}

void ChamberlinFilter::setResonance (float amount)
{
    resonance = amount;
    updateCoefficients();
}

void ChamberlinFilter::updateCoefficients()
{
    f = 2.0f * std::sin (pi * frequency / sampleRate);
    inputGain = 1.0f;
    damping = 1.0f - std::sqrt (resonance);
}

//==============================================================================
BiQuad::BiQuad()
{
    updateCoefficients();
}

/** Direct form I: y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2, summed with
    a1·y1 last: the recursion through the previous output then waits on one
    multiply and one subtraction per sample, which bounds the filter. */
template <typename Sample>
struct BiQuad::Kernel
{
    template <typename... Units>
    explicit Kernel (const Units&... units)
        : c0 (units.b0...), c1 (units.b1...), c2 (units.b2...), d1 (units.a1...), d2 (units.a2...),
          xm1 (units.x1...), xm2 (units.x2...), ym1 (units.y1...), ym2 (units.y2...) {}

    Sample operator() (Sample x) noexcept
    {
        const Sample y = flushTiny (c0 * x + c1 * xm1 + c2 * xm2 - d2 * ym2 - d1 * ym1);
        xm2 = xm1;
        xm1 = x;
        ym2 = ym1;
        ym1 = y;
        return y;
    }

    template <typename... Units>
    void store (Units&... units) const noexcept
    {
        unpack (xm1, units.x1...);
        unpack (xm2, units.x2...);
        unpack (ym1, units.y1...);
        unpack (ym2, units.y2...);
    }

    Sample c0, c1, c2, d1, d2;
    Sample xm1, xm2, ym1, ym2;
};

void BiQuad::process (float* buffer, int numSamples)
{
    FilterPass::process<Kernel> (*this, buffer, numSamples);
}

void BiQuad::pairWith (BiQuad& right)
{
    rightTwin = &right;
    stereoLink.connect (right.stereoLink);
}

void BiQuad::setSampleRate (float hz)
{
    Controlled::setSampleRate (hz);
    updateCoefficients();
}

void BiQuad::reset()
{
    x1 = x2 = y1 = y2 = 0.0f;
    updateCoefficients();
}

void BiQuad::setType (int newType)
{
    type = newType;
    updateCoefficients();
}

int BiQuad::getType() const
{
    return type;
}

void BiQuad::setFrequency (float hz)
{
    frequency = std::min (hz, 0.4f * sampleRate);
    updateCoefficients();
}

void BiQuad::setGainControl (Processor* source)
{
    setControl (source);
}

void BiQuad::setGain (float db)
{
    // The coefficients always match the stored settings, so an unchanged
    // gain (a control holding still) leaves them as they are.
    if (db == gain)
        return;

    gain = db;
    updateGainCoefficients();
}

void BiQuad::setQ (float newQ)
{
    q = newQ;
    updateCoefficients();
}

float BiQuad::getFrequency() const
{
    return frequency;
}

float BiQuad::getGain() const
{
    return gain;
}

float BiQuad::getQ() const
{
    return q;
}

void BiQuad::updateCoefficients()
{
    const float w0 = twoPi * frequency / sampleRate;
    sinW0 = std::sin (w0);
    cosW0 = std::cos (w0);
    // Bandwidth of (1 − q) octaves; 0.3465736 = ln 2 / 2.
    alpha = sinW0 * std::sinh (0.3465736f * (1.0f - q) * w0 / sinW0);
    updateGainCoefficients();
}

void BiQuad::updateGainCoefficients() noexcept
{
    const float A = std::pow (10.0f, gain / 40.0f);
    const float sn = sinW0;
    const float cs = cosW0;
    // Shelf slope 1.
    const float beta = std::sqrt (2.0f * A) * sn;

    // Raw b0, b1, b2, a0, a1, a2 of the bilinear-transformed prototypes.
    float c[6] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    switch (type)
    {
        case lowPass:
            c[0] = (1.0f - cs) / 2.0f; c[1] = 1.0f - cs;     c[2] = (1.0f - cs) / 2.0f;
            c[3] = 1.0f + alpha;       c[4] = -2.0f * cs;     c[5] = 1.0f - alpha;
            break;
        case highPass:
            c[0] = (1.0f + cs) / 2.0f; c[1] = -(1.0f + cs);  c[2] = (1.0f + cs) / 2.0f;
            c[3] = 1.0f + alpha;       c[4] = -2.0f * cs;     c[5] = 1.0f - alpha;
            break;
        case bandPass:
            c[0] = alpha;              c[1] = 0.0f;           c[2] = -alpha;
            c[3] = 1.0f + alpha;       c[4] = -2.0f * cs;     c[5] = 1.0f - alpha;
            break;
        case notch:
            c[0] = 1.0f;               c[1] = -2.0f * cs;     c[2] = 1.0f;
            c[3] = 1.0f + alpha;       c[4] = -2.0f * cs;     c[5] = 1.0f - alpha;
            break;
        case peaking:
            c[0] = 1.0f + alpha * A;   c[1] = -2.0f * cs;     c[2] = 1.0f - alpha * A;
            c[3] = 1.0f + alpha / A;   c[4] = -2.0f * cs;     c[5] = 1.0f - alpha / A;
            break;
        case lowShelf:
            c[0] = A * ((A + 1.0f) - (A - 1.0f) * cs + beta);
            c[1] = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cs);
            c[2] = A * ((A + 1.0f) - (A - 1.0f) * cs - beta);
            c[3] = (A + 1.0f) + (A - 1.0f) * cs + beta;
            c[4] = -2.0f * ((A - 1.0f) + (A + 1.0f) * cs);
            c[5] = (A + 1.0f) + (A - 1.0f) * cs - beta;
            break;
        case highShelf:
            c[0] = A * ((A + 1.0f) + (A - 1.0f) * cs + beta);
            c[1] = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cs);
            c[2] = A * ((A + 1.0f) + (A - 1.0f) * cs - beta);
            c[3] = (A + 1.0f) - (A - 1.0f) * cs + beta;
            c[4] = 2.0f * ((A - 1.0f) - (A + 1.0f) * cs);
            c[5] = (A + 1.0f) - (A - 1.0f) * cs - beta;
            break;
        default:
            break;
    }

    b0 = c[0] / c[3];
    b1 = c[1] / c[3];
    b2 = c[2] / c[3];
    a1 = c[4] / c[3];
    a2 = c[5] / c[3];
}

//==============================================================================
void FilterPass::connectSeries (ResonantLowPass& upstream, ChamberlinHighPass& downstream)
{
    using HighPass = ChamberlinFilter::KernelFor<ChamberlinFilter::Output::high>;
    downstream.series = std::make_unique<Series<ResonantLowPass::Kernel, HighPass::Type, ResonantLowPass, ChamberlinFilter>> (
        upstream, downstream);
}

void FilterPass::connectSeries (BiQuad& upstream, BiQuad& downstream)
{
    downstream.series = std::make_unique<Series<BiQuad::Kernel, BiQuad::Kernel, BiQuad, BiQuad>> (upstream, downstream);
}

void FilterPass::BandPassIntoLimiter::process (float* buffer, int numSamples)
{
    if (runPaired (*this, limiter, buffer, numSamples))
        return;

    filter.input->process (buffer, numSamples);
    filter.updateControl (numSamples);
    forEachSpan (numSamples,
                 [&] { return Kernels<float> { BandPass<float> (filter), Limiter::Kernel<float> (limiter) }; },
                 [&] (Kernels<float>& kernels, int start, int length)
                 {
                     // Locals: the buffer's stores could reach the kernels.
                     auto band = kernels.band;
                     auto limit = kernels.limit;
                     for (int i = start; i < start + length; ++i)
                         buffer[i] = limit (band (buffer[i]));
                     band.store (filter);
                     limit.store (limiter);
                 },
                 ReadClock<ChamberlinFilter> { filter });
}

void FilterPass::BandPassIntoLimiter::processPair (BandPassIntoLimiter& right, float* leftBuffer, float* rightBuffer, int numSamples)
{
    ChamberlinFilter& filterRight = right.filter;
    Limiter& limiterRight = right.limiter;

    pullPair (filter, filterRight, leftBuffer, rightBuffer, numSamples);

    if (! readTogether (filter, filterRight))
    {
        filterPair<ChamberlinFilter::KernelFor<ChamberlinFilter::Output::band>::Type> (
            filter, filterRight, leftBuffer, rightBuffer, numSamples);
        Limiter::Kernel<float> first (limiter), second (limiterRight);
        runKernelPair (first, leftBuffer, second, rightBuffer, numSamples);
        first.store (limiter);
        second.store (limiterRight);
        return;
    }

    forEachSpan (numSamples,
                 [&] { return Kernels<StereoSample> { BandPass<StereoSample> (filter, filterRight),
                                                      Limiter::Kernel<StereoSample> (limiter, limiterRight) }; },
                 [&] (Kernels<StereoSample>& kernels, int start, int length)
                 {
                     // Locals: the buffers' stores could reach the kernels.
                     auto band = kernels.band;
                     auto limit = kernels.limit;
                     for (int i = start; i < start + length; ++i)
                     {
                         const StereoSample y = limit (band (StereoSample (leftBuffer[i], rightBuffer[i])));
                         leftBuffer[i] = y.left();
                         rightBuffer[i] = y.right();
                     }
                     band.store (filter, filterRight);
                     limit.store (limiter, limiterRight);
                 },
                 ReadClock<ChamberlinFilter> { filter, &filterRight });
}

void FilterPass::connectSeries (ChamberlinBandPass& upstream, Limiter& downstream)
{
    downstream.series = std::make_unique<BandPassIntoLimiter> (upstream, downstream);
}

void runInSeries (ChamberlinBandPass& upstream, Limiter& downstream)
{
    FilterPass::connectSeries (upstream, downstream);
}

void runInSeries (ResonantLowPass& upstream, ChamberlinHighPass& downstream)
{
    FilterPass::connectSeries (upstream, downstream);
}

void runInSeries (BiQuad& upstream, BiQuad& downstream)
{
    FilterPass::connectSeries (upstream, downstream);
}

} // namespace SPKit
