#include "spkit/Filters.h"

#include <algorithm>
#include <cmath>

namespace SPKit
{

namespace
{

constexpr float twoPi = 6.2831855f;
constexpr float pi = 3.1415927f;

/** Pulls unit's input into buffer, advances its control ramp and filters
    the block in spans split at the samples where a control value is read:
    the sample at which the countdown has reached the interval, after which
    it restarts at 1 and counts up once per sample, so reads fall every
    `interval` samples across blocks. read(i) runs before sample i is
    filtered; filter(start, length) filters the samples between reads.
    Without a control source the block is one span. */
template <typename Read, typename Filter>
void processControlled (Controlled& unit, float* buffer, int numSamples, int& countdown, int interval,
                        Read&& read, Filter&& filter)
{
    unit.getInput()->process (buffer, numSamples);
    unit.updateControl (numSamples);

    if (unit.getControl() == nullptr)
    {
        filter (0, numSamples);
        return;
    }

    const int period = std::max (interval, 1);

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

        filter (start, length);
        start += length;
    }
}

} // namespace

//==============================================================================
void ResonantLowPass::process (float* buffer, int numSamples)
{
    processControlled (*this, buffer, numSamples, countdown, controlInterval,
                       [this] (int i) { setFrequency (controlBuffer[i]); },
                       [this, buffer] (int start, int length) { filter (buffer + start, length); });
}

void ResonantLowPass::filter (float* buffer, int numSamples)
{
    const float gain = g;
    const float fb = feedback;
    float a = s1;
    float b = s2;

    for (int i = 0; i < numSamples; ++i)
    {
        a = flushTiny (((a - b) * fb + (0.5f * buffer[i] - a)) * gain + a);
        b = flushTiny ((a - b) * gain + b);
        buffer[i] = 2.0f * b;
    }

    s1 = a;
    s2 = b;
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
    auto filterSpan = [this, buffer] (int start, int length)
    {
        if constexpr (output != Output::none)
        {
            const float ff = f;
            const float d = damping;
            const float gainIn = inputGain;
            float lp = low;
            float bp = band;
            float* samples = buffer + start;

            for (int i = 0; i < length; ++i)
            {
                lp = flushTiny (lp + ff * bp);
                const float hp = gainIn * samples[i] - lp - d * bp;
                bp = flushTiny (bp + ff * hp);
                samples[i] = output == Output::high ? hp : bp;
            }

            low = lp;
            band = bp;
        }
    };

    processControlled (*this, buffer, numSamples, countdown, controlInterval,
                       [this] (int i) { setFrequency (controlBuffer[i]); },
                       filterSpan);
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

void BiQuad::process (float* buffer, int numSamples)
{
    processControlled (*this, buffer, numSamples, countdown, controlInterval,
                       [this] (int i) { setGain (controlBuffer[i]); },
                       [this, buffer] (int start, int length) { filter (buffer + start, length); });
}

void BiQuad::filter (float* buffer, int numSamples)
{
    const float c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
    float xm1 = x1, xm2 = x2, ym1 = y1, ym2 = y2;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = buffer[i];
        const float y = flushTiny (c0 * x + c1 * xm1 + c2 * xm2 - d1 * ym1 - d2 * ym2);
        xm2 = xm1;
        xm1 = x;
        ym2 = ym1;
        ym1 = y;
        buffer[i] = y;
    }

    x1 = xm1;
    x2 = xm2;
    y1 = ym1;
    y2 = ym2;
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
