#include "spkit/Filters.h"

#include <algorithm>
#include <cmath>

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

    A filter's Kernel copies the coefficients and states in, filters one
    sample per call and stores the states back. The left unit of a stereo
    pair (StereoLink) runs both channels: both inputs and both control ramps
    are pulled, left first, and when both units read their controls on the
    same samples (as two units built and pulled alike do) one loop runs the
    two kernels; otherwise each channel runs on its own. */
struct FilterPass
{
    template <typename Kernel, typename Filter>
    static void process (Filter& unit, float* buffer, int numSamples)
    {
        if (unit.stereoLink.takeWaiting (buffer, numSamples))
            return;

        if (unit.stereoLink.beginPair())
        {
            processPair<Kernel> (unit, static_cast<Filter&> (*unit.rightTwin), buffer,
                                 unit.stereoLink.rightBlock(), numSamples);
            unit.stereoLink.endPair();
            return;
        }

        unit.input->process (buffer, numSamples);
        unit.updateControl (numSamples);
        filterAlone<Kernel> (unit, buffer, numSamples);
    }

private:
    template <typename Kernel, typename Filter>
    static void processPair (Filter& left, Filter& right, float* leftBuffer, float* rightBuffer, int numSamples)
    {
        left.input->process (leftBuffer, numSamples);
        right.input->process (rightBuffer, numSamples);
        left.updateControl (numSamples);
        right.updateControl (numSamples);

        const bool together = (left.control == nullptr) == (right.control == nullptr)
                           && left.countdown == right.countdown
                           && left.controlInterval == right.controlInterval;
        if (! together)
        {
            filterAlone<Kernel> (left, leftBuffer, numSamples);
            filterAlone<Kernel> (right, rightBuffer, numSamples);
            return;
        }

        forEachSpan (left, numSamples,
                     [&] (int index)
                     {
                         left.readControl (index);
                         right.readControl (index);
                     },
                     [&] (int start, int length)
                     {
                         Kernel first (left), second (right);
                         runKernelPair (first, leftBuffer + start, second, rightBuffer + start, length);
                         first.store (left);
                         second.store (right);
                     });
        right.countdown = left.countdown;
    }

    template <typename Kernel, typename Filter>
    static void filterAlone (Filter& unit, float* buffer, int numSamples)
    {
        forEachSpan (unit, numSamples,
                     [&] (int index) { unit.readControl (index); },
                     [&] (int start, int length)
                     {
                         Kernel kernel (unit);
                         runKernel (kernel, buffer + start, length);
                         kernel.store (unit);
                     });
    }

    template <typename Filter, typename Read, typename Run>
    static void forEachSpan (Filter& unit, int numSamples, Read&& read, Run&& run)
    {
        if (unit.control == nullptr)
        {
            run (0, numSamples);
            return;
        }

        const int interval = unit.controlInterval;
        const int period = std::max (interval, 1);
        int& countdown = unit.countdown;

        for (int start = 0; start < numSamples;)
        {
            int length;

            if (countdown >= interval)
            {
                read (start);
                length = std::min (period, numSamples - start);
                countdown = length;
            }
            else
            {
                length = std::min (interval - countdown, numSamples - start);
                countdown += length;
            }

            run (start, length);
            start += length;
        }
    }
};

//==============================================================================
/** s1 += g·((s1 − s2)·feedback + 0.5·x − s1); s2 += g·(s1 − s2); y = 2·s2. */
struct ResonantLowPass::Kernel
{
    explicit Kernel (const ResonantLowPass& unit)
        : gain (unit.g), fb (unit.feedback), a (unit.s1), b (unit.s2) {}

    float operator() (float x) noexcept
    {
        a = flushTiny (((a - b) * fb + (0.5f * x - a)) * gain + a);
        b = flushTiny ((a - b) * gain + b);
        return 2.0f * b;
    }

    void store (ResonantLowPass& unit) const noexcept
    {
        unit.s1 = a;
        unit.s2 = b;
    }

    const float gain, fb;
    float a, b;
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
    the output is high, band, or (none) the input unchanged. */
template <ChamberlinFilter::Output output>
struct ChamberlinFilter::Kernel
{
    explicit Kernel (const ChamberlinFilter& unit)
        : ff (unit.f), d (unit.damping), gainIn (unit.inputGain), lp (unit.low), bp (unit.band) {}

    float operator() (float x) noexcept
    {
        if constexpr (output == Output::none)
        {
            return x;
        }
        else
        {
            lp = flushTiny (lp + ff * bp);
            const float hp = gainIn * x - lp - d * bp;
            bp = flushTiny (bp + ff * hp);
            return output == Output::high ? hp : bp;
        }
    }

    void store (ChamberlinFilter& unit) const noexcept
    {
        unit.low = lp;
        unit.band = bp;
    }

    const float ff, d, gainIn;
    float lp, bp;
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
    FilterPass::process<Kernel<output>> (*this, buffer, numSamples);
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

/** Direct form I: y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2. */
struct BiQuad::Kernel
{
    explicit Kernel (const BiQuad& unit)
        : c0 (unit.b0), c1 (unit.b1), c2 (unit.b2), d1 (unit.a1), d2 (unit.a2),
          xm1 (unit.x1), xm2 (unit.x2), ym1 (unit.y1), ym2 (unit.y2) {}

    float operator() (float x) noexcept
    {
        const float y = flushTiny (c0 * x + c1 * xm1 + c2 * xm2 - d1 * ym1 - d2 * ym2);
        xm2 = xm1;
        xm1 = x;
        ym2 = ym1;
        ym1 = y;
        return y;
    }

    void store (BiQuad& unit) const noexcept
    {
        unit.x1 = xm1;
        unit.x2 = xm2;
        unit.y1 = ym1;
        unit.y2 = ym2;
    }

    const float c0, c1, c2, d1, d2;
    float xm1, xm2, ym1, ym2;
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

} // namespace SPKit
