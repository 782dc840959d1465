// The filter units: measured magnitude responses against the analytic ones,
// control reads, clamps, resonance stability and finite output.

#include "spkit/Filters.h"
#include "tests/spkit/SignalChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace SPKitTest;

namespace
{

using Complex = std::complex<double>;
constexpr double pi = 3.14159265358979323846;
// At 44100 Hz this is about 1.5 s and at 96000 Hz about 0.7 s. The transform in measuredGain stops
// at the last sample, so a response must have died away by then for its gain to be right.
constexpr int responseLength = 1 << 16;

/** The response of unit to a unit impulse, length samples long. */
std::vector<float> impulseResponse (SPKit::Processor& unit, int length = responseLength)
{
    // length must be at least 1, because the first sample is written unconditionally.
    std::vector<float> impulse ((size_t) length, 0.0f);
    impulse[0] = 1.0f;
    SPKit::InputAdapter source;
    source.setData (impulse.data(), length);
    unit.setInput (&source);
    auto out = render (unit, length);
    // source and impulse are locals, so the unit is detached before they go out of scope. The
    // filter state is not cleared here: a caller that uses the same unit again must reset it and
    // connect a new input.
    unit.setInput (nullptr);
    return out;
}

/** |H(e^jw)| at hz, from an impulse response (its discrete-time Fourier
    transform at that one frequency). */
double measuredGain (const std::vector<float>& h, double hz, double sampleRate)
{
    // Angular frequency in radians per sample: 11025 Hz at 44100 Hz gives pi / 2.
    const double w = 2.0 * pi * hz / sampleRate;
    Complex sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -w * (double) n);
    return std::abs (sum);
}

/** Frequencies around a cutoff where a response is compared: DC, two octaves
    below to two above, leaving out those near Nyquist. */
std::vector<double> probeFrequencies (double cutoff, double sampleRate)
{
    // A high cutoff loses its upper probes. For 20000 Hz at 44100 Hz the limit is 19845 Hz, so
    // only DC, 5000, 10000 and about 14142 Hz remain, and the cutoff itself is not compared.
    std::vector<double> result { 0.0 };
    for (double ratio : { 0.25, 0.5, 1.0 / std::sqrt (2.0), 1.0, std::sqrt (2.0), 2.0, 4.0 })
        if (cutoff * ratio < 0.45 * sampleRate)
            result.push_back (cutoff * ratio);
    return result;
}

/** Compares the measured gain of h with expected(hz) at every probe
    frequency: within 0.2 % or 0.001 absolute (for gains near zero). */
void expectResponse (const std::vector<float>& h, double sampleRate, double cutoff,
                     const std::function<double (double)>& expected, const std::string& label)
{
    for (double hz : probeFrequencies (cutoff, sampleRate))
    {
        const double want = expected (hz);
        // The two tolerances add up: an expected gain of 10 may be off by 0.021, an expected gain
        // of 0 by 0.001.
        EXPECT_NEAR (measuredGain (h, hz, sampleRate), want, 1.0e-3 + 2.0e-3 * want)
            << label << " at " << hz << " Hz";
    }
}

/** e^−jw for a frequency in hertz. */
Complex unitDelay (double hz, double sampleRate)
{
    // DC gives 1 and half the sample rate gives −1, the two ends of the half circle on which the
    // transfer functions below are evaluated.
    return std::polar (1.0, -2.0 * pi * hz / sampleRate);
}

//==============================================================================
/** Exposes the coefficients of ResonantLowPass. */
struct ResonantLowPassProbe : SPKit::ResonantLowPass
{
    float integration() const { return g; }
    float feedbackGain() const { return feedback; }
};

/** Exposes the stored frequency of ChamberlinFilter. */
struct ChamberlinProbe : SPKit::ChamberlinFilter
{
    float storedFrequency() const { return frequency; }
};

/** Transfer function of the two integrators with difference feedback:
    Y/X = g² / ((1 − (1 − g)z⁻¹)(1 − (1 − g + g·fb)z⁻¹) + g²·fb·z⁻¹). */
double resonantLowPassGain (double g, double fb, Complex zi)
{
    // Follows from the recursion in FollowsTheRecursionWhileTheCutoffJumps by eliminating s1; the
    // factors 0.5 on the input and 2 on the output cancel. At DC, zi = 1, the denominator is g·(g
    // − g·fb) + g²·fb = g², so the gain is 1 whatever the feedback.
    const Complex first = 1.0 - (1.0 - g) * zi;
    const Complex second = 1.0 - (1.0 - g + g * fb) * zi;
    return std::abs (g * g / (first * second + g * g * fb * zi));
}

/** Transfer functions of the state-variable structure, u = 1 − z⁻¹:
    H = u² / D, B = f·u / D, D = u² + d·f·z⁻¹·u + f²·z⁻¹. */
struct StateVariableResponse
{
    // The Chamberlin test sets f = 2·sin(pi·fc / fs) for the tuning and d = 1 − sqrt(resonance)
    // for the damping, so a smaller d means a sharper peak.
    double f, d;

    Complex denominator (Complex zi) const
    {
        // At DC u is 0 and the denominator is f², so both outputs have a zero there as long as f
        // is not 0.
        const Complex u = 1.0 - zi;
        return u * u + d * f * zi * u + f * f * zi;
    }
    double highPass (Complex zi) const { return std::abs ((1.0 - zi) * (1.0 - zi) / denominator (zi)); }
    double bandPass (Complex zi) const { return std::abs (f * (1.0 - zi) / denominator (zi)); }
};

/** The analog prototype of each BiQuad type, mapped by the bilinear
    transform: s = j·tan(w/2) / tan(w0/2). q sets a bandwidth of (1 − q)
    octaves, 1/Q = 2·sinh(ln 2 / 2 · BW · w0 / sin w0); the shelves have
    slope 1, 1/Q = √2. */
double biQuadPrototypeGain (int type, double sampleRate, double f0, double q, double gainDb, double hz)
{
    // The square root of the linear gain, since the peaking and shelf formulas reach A² at full
    // effect. For +12 dB A is about 1.995 and A² about 3.98.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * pi * f0 / sampleRate;
    // q = 0 means one octave, which for a low f0 gives 1/Q close to 0.707; q = 1 means no
    // bandwidth and gives exactly 0. f0 must lie strictly between 0 and half the sample rate, or
    // the division by sin w0 breaks down.
    const double invQ = 2.0 * std::sinh (std::log (2.0) / 2.0 * (1.0 - q) * w0 / std::sin (w0));
    const double shelf = std::sqrt (A) * std::sqrt (2.0);
    // The tangents cancel at hz = f0, so s is j there and s2 + 1 vanishes. That leaves gain 1 for
    // the band-pass, 0 for the notch and A² for the peaking type, provided invQ is not 0.
    const Complex s (0.0, std::tan (pi * hz / sampleRate) / std::tan (w0 / 2.0));
    const Complex s2 = s * s;
    const Complex resonator = s2 + invQ * s + 1.0;

    switch (type)
    {
        case SPKit::BiQuad::lowPass:   return std::abs (1.0 / resonator);
        case SPKit::BiQuad::highPass:  return std::abs (s2 / resonator);
        case SPKit::BiQuad::bandPass:  return std::abs (invQ * s / resonator);
        case SPKit::BiQuad::notch:     return std::abs ((s2 + 1.0) / resonator);
        case SPKit::BiQuad::peaking:   return std::abs ((s2 + A * invQ * s + 1.0) / (s2 + invQ / A * s + 1.0));
        // With s = 0 this is A·A = A², and for large s it tends to A / A = 1. The high shelf below
        // is the mirror image. Neither uses q.
        case SPKit::BiQuad::lowShelf:  return std::abs (A * (s2 + shelf * s + A) / (A * s2 + shelf * s + 1.0));
        case SPKit::BiQuad::highShelf: return std::abs (A * (A * s2 + shelf * s + 1.0) / (s2 + shelf * s + A));
        default:                       return 0.0;
    }
}

// The rate is set before the frequency because the unit limits the frequency to 0.4 of the rate it
// has at that moment. In the other order, 30000 Hz meant for 96000 Hz could be cut down by a lower
// earlier rate.
std::unique_ptr<SPKit::BiQuad> makeBiQuad (int type, float sampleRate, float frequency, float q, float gainDb)
{
    auto unit = std::make_unique<SPKit::BiQuad>();
    unit->setSampleRate (sampleRate);
    unit->setType (type);
    unit->setFrequency (frequency);
    unit->setQ (q);
    unit->setGain (gainDb);
    return unit;
}

} // namespace

//==============================================================================
TEST (ResonantLowPass, MagnitudeResponseFollowsTheTransferFunction)
{
    struct Case { float sampleRate, cutoff, resonance; };
    const Case cases[] = {
        { 44100.0f, 500.0f, 0.0f },
        { 44100.0f, 2000.0f, 0.5f },
        { 96000.0f, 1000.0f, 0.9f },
        { 96000.0f, 8000.0f, 0.3f },
        { 44100.0f, 20000.0f, 0.7f }, // g clamped
    };

    for (const auto& c : cases)
    {
        SPKit::ResonantLowPass unit;
        unit.setSampleRate (c.sampleRate);
        unit.setResonance (c.resonance);
        unit.setFrequency (c.cutoff);

        // The coefficients are worked out here independently of the unit. 2000 Hz at 44100 Hz
        // gives g of about 0.285, while 20000 Hz would give 2.85 and is held at 0.97499.
        const double g = std::min (2.0 * pi * c.cutoff / c.sampleRate, 0.97499);
        const double r = 0.99 * std::pow ((double) c.resonance, 0.3);
        // For 2000 Hz at 44100 Hz and resonance 0.5, r is about 0.804 and fb about 1.909. fb
        // depends on g, so the clamped g must be used here as well.
        const double fb = ((1.1 * g + 1.0) * g + 1.0) * r + r;

        expectResponse (impulseResponse (unit), c.sampleRate, c.cutoff,
                        [&] (double hz) { return resonantLowPassGain (g, fb, unitDelay (hz, c.sampleRate)); },
                        "cutoff " + std::to_string (c.cutoff) + " at " + std::to_string (c.sampleRate));
    }
}

// With no feedback the transfer function is the square of g / (1 − (1 − g)z⁻¹), which is 1 at DC.
// The test checks this both from the impulse response and by letting a constant input settle.
TEST (ResonantLowPass, WithoutResonanceIsAPlainTwoPoleLowPassWithUnityDcGain)
{
    ResonantLowPassProbe unit;
    unit.setResonance (0.0f);
    unit.setFrequency (500.0f);
    EXPECT_EQ (unit.feedbackGain(), 0.0f);

    const auto h = impulseResponse (unit);
    EXPECT_NEAR (measuredGain (h, 0.0, 44100.0), 1.0, 1.0e-4);
    // Two one-pole sections, each about −3 dB at the cutoff.
    EXPECT_NEAR (measuredGain (h, 500.0, 44100.0), 0.5, 0.02);

    ConstantSource one (1.0f);
    // The impulse has been through this unit and impulseResponse has taken its input away, so it
    // needs a reset and a new source before the second measurement.
    unit.reset();
    unit.setInput (&one);
    EXPECT_NEAR (render (unit, 44100).back(), 1.0f, 1.0e-4f);
}

TEST (ResonantLowPass, FollowsTheRecursionWhileTheCutoffJumps)
{
    // The per-sample recursion in double precision, with the coefficients
    // the unit computes; the cutoff jumps between far-apart values every 8
    // samples, so a step that took the coefficients of the wrong sample
    // would show.
    constexpr int length = 4096;
    // At 44100 Hz, 9000 and 17000 Hz both exceed the limit on g and the other three do not, so the
    // jumps also go in and out of the clamp.
    const float cutoffs[] = { 150.0f, 9000.0f, 2500.0f, 17000.0f, 600.0f };

    ResonantLowPassProbe unit;
    unit.setResonance (0.8f);
    // Two sources built with the same arguments give the same samples, so the unit and the
    // reference can each consume their own copy of the input.
    NoiseSource noise (1.0f, 3), referenceNoise (1.0f, 3);
    unit.setInput (&noise);

    double s1 = 0.0, s2 = 0.0;
    for (int block = 0; block * 8 < length; ++block)
    {
        // The change falls between two process calls, so the new coefficients must hold from the
        // first sample of this block, with the filter state carried over.
        unit.setFrequency (cutoffs[block % 5]);
        const double g = unit.integration(), fb = unit.feedbackGain();

        float in[8], out[8];
        unit.process (out, 8);
        referenceNoise.process (in, 8);
        for (int i = 0; i < 8; ++i)
        {
            // The feedback term uses s2 from the previous sample, while the next line uses the s1
            // just computed. Swapping the two lines would put an extra delay in the forward path
            // and no longer match the unit.
            s1 = ((s1 - s2) * fb + (0.5 * in[i] - s1)) * g + s1;
            s2 = (s1 - s2) * g + s2;
            // The tolerance grows with the output, since the unit is compared with a double
            // precision reference and the resonance can raise the level.
            ASSERT_NEAR (out[i], 2.0 * s2, 1.0e-4 * (1.0 + std::abs (2.0 * s2))) << "sample " << 8 * block + i;
        }
    }
}

TEST (ResonantLowPass, ResonanceRaisesThePeakAtTheCutoff)
{
    double previous = 0.0;
    for (float resonance : { 0.0f, 0.3f, 0.6f, 0.9f, 1.0f })
    {
        SPKit::ResonantLowPass unit;
        unit.setResonance (resonance);
        unit.setFrequency (1000.0f);
        const double atCutoff = measuredGain (impulseResponse (unit), 1000.0, 44100.0);
        // Each gain must exceed the one before strictly. The starting value of 0 only asks the
        // first unit for some output at the cutoff.
        EXPECT_GT (atCutoff, previous) << "resonance " << resonance;
        previous = atCutoff;
    }
    // previous now holds the gain at resonance 1, so full resonance must lift the cutoff by more
    // than 20 dB.
    EXPECT_GT (previous, 10.0);
}

TEST (ResonantLowPass, IntegrationCoefficientIsClampedBelowOne)
{
    ResonantLowPassProbe unit;
    unit.setFrequency (20000.0f);
    // 20000 Hz at 44100 Hz would give about 2.85, so the unit must return the limit itself,
    // compared exactly. The unclamped value below is about 0.1425 and may differ by a few rounding
    // steps.
    EXPECT_EQ (unit.integration(), 0.97499f);

    unit.setFrequency (1000.0f);
    EXPECT_FLOAT_EQ (unit.integration(), (float) (2.0 * pi * 1000.0 / 44100.0));
}

TEST (ResonantLowPass, FullResonanceStaysStableAcrossTheRange)
{
    struct Case { float sampleRate, cutoff; };
    const Case cases[] = {
        { 44100.0f, 200.0f },  { 44100.0f, 1000.0f }, { 44100.0f, 6000.0f },
        { 44100.0f, 20000.0f }, { 96000.0f, 200.0f }, { 96000.0f, 15000.0f },
        { 96000.0f, 40000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("cutoff " + std::to_string (c.cutoff) + " at " + std::to_string (c.sampleRate));
        SPKit::ResonantLowPass unit;
        unit.setSampleRate (c.sampleRate);
        unit.setResonance (1.0f);
        unit.setFrequency (c.cutoff);

        // The ringing of an impulse dies away.
        const auto h = impulseResponse (unit, 1 << 17);
        // The largest magnitude in the half-open range from..to. The check below asks that the
        // last 4096 samples of the response stay 80 dB under the first 4096.
        const auto peakOf = [&h] (size_t from, size_t to) {
            float peak = 0.0f;
            for (size_t i = from; i < to; ++i)
                peak = std::max (peak, std::abs (h[i]));
            return peak;
        };
        EXPECT_LT (peakOf (h.size() - 4096, h.size()), 1.0e-4f * peakOf (0, 4096));

        // Full-scale noise gives bounded output.
        NoiseSource noise (1.0f, 7);
        // Clears what is left of the impulse, so that the noise run starts from rest.
        unit.reset();
        unit.setInput (&noise);
        const auto out = render (unit, 2 * (int) c.sampleRate);
        // This check can't be folded into the peak below: std::max (peak, NaN) returns peak, so a
        // NaN would drop out of that loop unnoticed.
        EXPECT_TRUE (isFinite (out));
        float peak = 0.0f;
        for (float y : out)
            peak = std::max (peak, std::abs (y));
        EXPECT_LT (peak, 1000.0f);
    }
}

//==============================================================================
TEST (Chamberlin, HighAndBandOutputsFollowTheTransferFunctions)
{
    struct Case { float sampleRate, cutoff, resonance; };
    const Case cases[] = {
        { 44100.0f, 1000.0f, 0.0f },
        { 44100.0f, 5000.0f, 0.5f },
        { 96000.0f, 200.0f, 0.75f },
        { 96000.0f, 16000.0f, 0.3f },
        { 44100.0f, 20000.0f, 0.0f }, // clamped to fs/6
    };

    for (const auto& c : cases)
    {
        const std::string label = "cutoff " + std::to_string (c.cutoff) + " at " + std::to_string (c.sampleRate);
        // The expected response uses the frequency after the limit. 20000 Hz at 44100 Hz becomes
        // 7350 Hz, where f = 2·sin(pi / 6) = 1, the largest value f takes here.
        const double tuned = std::min ((double) c.cutoff, c.sampleRate / 6.0);
        const StateVariableResponse analytic { 2.0 * std::sin (pi * tuned / c.sampleRate),
                                               1.0 - std::sqrt ((double) c.resonance) };

        SPKit::ChamberlinHighPass highPass;
        SPKit::ChamberlinBandPass bandPass;
        // The casts give both list elements the same pointer type, without which the loop could
        // not deduce the type of the list.
        for (SPKit::ChamberlinFilter* unit : { (SPKit::ChamberlinFilter*) &highPass, (SPKit::ChamberlinFilter*) &bandPass })
        {
            unit->setSampleRate (c.sampleRate);
            unit->setResonance (c.resonance);
            unit->setFrequency (c.cutoff);
        }

        // The probes are placed around tuned, not the requested cutoff, so in the clamped case
        // they still surround the real centre.
        expectResponse (impulseResponse (highPass), c.sampleRate, tuned,
                        [&] (double hz) { return analytic.highPass (unitDelay (hz, c.sampleRate)); },
                        "high-pass " + label);
        expectResponse (impulseResponse (bandPass), c.sampleRate, tuned,
                        [&] (double hz) { return analytic.bandPass (unitDelay (hz, c.sampleRate)); },
                        "band-pass " + label);
    }
}

// At the centre |1 − z⁻¹| equals f, and u² cancels f²·z⁻¹ in the denominator, leaving d·f·z⁻¹·u.
// Both gains are then f² / (d·f²) = 1/d: 1 for resonance 0, 2 for 0.25 and about 3.41 for 0.5.
TEST (Chamberlin, BothOutputsHaveGainOneOverDampingAtTheCentre)
{
    for (float resonance : { 0.0f, 0.25f, 0.5f })
    {
        SPKit::ChamberlinHighPass highPass;
        SPKit::ChamberlinBandPass bandPass;
        highPass.setResonance (resonance);
        bandPass.setResonance (resonance);
        highPass.setFrequency (500.0f);
        bandPass.setFrequency (500.0f);

        const double expected = 1.0 / (1.0 - std::sqrt ((double) resonance));
        EXPECT_NEAR (measuredGain (impulseResponse (highPass), 500.0, 44100.0), expected, 0.03 * expected);
        EXPECT_NEAR (measuredGain (impulseResponse (bandPass), 500.0, 44100.0), expected, 0.03 * expected);
        EXPECT_NEAR (measuredGain (impulseResponse (highPass), 0.0, 44100.0), 0.0, 1.0e-4);
        EXPECT_NEAR (measuredGain (impulseResponse (bandPass), 0.0, 44100.0), 0.0, 1.0e-4);
    }
}

TEST (Chamberlin, FrequencyIsKeptBetweenOneHertzAndASixthOfTheRate)
{
    struct Case { float sampleRate, requested, stored; };
    // The upper limit follows the rate, 44100 / 6 = 7350 and 96000 / 6 = 16000, so the rate is set
    // before the frequency. Requests below 1 Hz, negative ones included, are stored as 1.
    const Case cases[] = {
        { 44100.0f, 20000.0f, 7350.0f },
        { 96000.0f, 20000.0f, 16000.0f },
        { 44100.0f, 7000.0f, 7000.0f },
        { 44100.0f, 0.25f, 1.0f },
        { 44100.0f, -50.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        ChamberlinProbe unit;
        unit.setSampleRate (c.sampleRate);
        unit.setFrequency (c.requested);
        EXPECT_EQ (unit.storedFrequency(), c.stored) << c.requested << " Hz at " << c.sampleRate;
    }
}

// Resonance and frequency are set to show that they leave the base class output alone; the samples
// must be equal, not just close.
TEST (Chamberlin, TheBaseFilterPassesItsInputThrough)
{
    NoiseSource noise (1.0f, 3), reference (1.0f, 3);
    SPKit::ChamberlinFilter unit;
    unit.setResonance (0.5f);
    unit.setFrequency (1000.0f);
    unit.setInput (&noise);
    EXPECT_EQ (render (unit, 1000, 100), render (reference, 1000));
}

//==============================================================================
TEST (BiQuad, EveryTypeFollowsItsAnalogPrototype)
{
    struct Case { int type; float sampleRate, frequency, q, gainDb; };
    // In the expected response the gain counts only for the peaking type and the shelves, and q
    // for the types other than the shelves. The unused settings stay at 0.
    const Case cases[] = {
        { SPKit::BiQuad::lowPass, 44100.0f, 1000.0f, 0.0f, 0.0f },
        { SPKit::BiQuad::lowPass, 96000.0f, 5000.0f, 0.5f, 0.0f },
        { SPKit::BiQuad::highPass, 44100.0f, 200.0f, 0.0f, 0.0f },
        { SPKit::BiQuad::highPass, 96000.0f, 2000.0f, 0.5f, 0.0f },
        { SPKit::BiQuad::bandPass, 44100.0f, 1000.0f, 0.0f, 0.0f },
        { SPKit::BiQuad::bandPass, 96000.0f, 500.0f, 0.5f, 0.0f },
        { SPKit::BiQuad::notch, 44100.0f, 1000.0f, 0.0f, 0.0f },
        { SPKit::BiQuad::notch, 96000.0f, 3000.0f, 0.5f, 0.0f },
        { SPKit::BiQuad::peaking, 44100.0f, 1000.0f, 0.0f, 12.0f },
        { SPKit::BiQuad::peaking, 96000.0f, 2000.0f, 0.5f, -9.0f },
        { SPKit::BiQuad::lowShelf, 44100.0f, 300.0f, 0.0f, 6.0f },
        { SPKit::BiQuad::lowShelf, 96000.0f, 1000.0f, 0.0f, -12.0f },
        { SPKit::BiQuad::highShelf, 44100.0f, 1566.0f, 0.0f, 6.0f },
        { SPKit::BiQuad::highShelf, 96000.0f, 8000.0f, 0.0f, -6.0f },
    };

    for (const auto& c : cases)
    {
        auto unit = makeBiQuad (c.type, c.sampleRate, c.frequency, c.q, c.gainDb);
        expectResponse (impulseResponse (*unit), c.sampleRate, c.frequency,
                        [&] (double hz) { return biQuadPrototypeGain (c.type, c.sampleRate, c.frequency, c.q, c.gainDb, hz); },
                        "type " + std::to_string (c.type) + ", " + std::to_string (c.frequency) + " Hz at "
                            + std::to_string (c.sampleRate));
    }
}

TEST (BiQuad, ShelvesMoveOneEndOfTheSpectrumOnly)
{
    struct Case { int type; float gainDb; double dcDb, nyquistDb; };
    const Case cases[] = {
        { SPKit::BiQuad::lowShelf, 6.0f, 6.0, 0.0 },
        { SPKit::BiQuad::lowShelf, -6.0f, -6.0, 0.0 },
        { SPKit::BiQuad::highShelf, 6.0f, 0.0, 6.0 },
        { SPKit::BiQuad::highShelf, -6.0f, 0.0, -6.0 },
    };

    for (const auto& c : cases)
    {
        auto unit = makeBiQuad (c.type, 44100.0f, 1000.0f, 0.0f, c.gainDb);
        const auto h = impulseResponse (*unit);
        EXPECT_NEAR (20.0 * std::log10 (measuredGain (h, 0.0, 44100.0)), c.dcDb, 0.01) << "type " << c.type;
        // 22050 Hz is half the rate, where the transform becomes the sum of the samples with
        // alternating signs. The tolerance of 0.01 dB is about 0.1 % in gain.
        EXPECT_NEAR (20.0 * std::log10 (measuredGain (h, 22050.0, 44100.0)), c.nyquistDb, 0.01) << "type " << c.type;
    }
}

TEST (BiQuad, TransparentSettingsPassTheSignalUnchanged)
{
    struct Case { const char* name; int type; float q, gainDb; };
    // In the first three cases numerator and denominator of the prototype coincide: A is 1 at 0
    // dB, and invQ is 0 at q = 1, which also makes the 9 dB of the third case irrelevant. A type
    // number without a response must pass the input as well, whatever its gain.
    const Case cases[] = {
        { "default peaking at 0 dB", SPKit::BiQuad::peaking, 0.0f, 0.0f },
        { "notch with zero bandwidth", SPKit::BiQuad::notch, 1.0f, 0.0f },
        { "peaking with zero bandwidth", SPKit::BiQuad::peaking, 1.0f, 9.0f },
        { "type out of range", 7, 0.0f, 6.0f },
    };

    for (const auto& c : cases)
    {
        NoiseSource noise (1.0f, 11), reference (1.0f, 11);
        auto unit = makeBiQuad (c.type, 44100.0f, 1000.0f, c.q, c.gainDb);
        unit->setInput (&noise);
        const auto out = render (*unit, 4096);
        const auto in = render (reference, 4096);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR (out[i], in[i], 1.0e-4f) << c.name << ", sample " << i;
    }

    SPKit::BiQuad fresh;
    EXPECT_EQ (fresh.getType(), SPKit::BiQuad::peaking);
    EXPECT_EQ (fresh.getFrequency(), 20.0f);
    EXPECT_EQ (fresh.getQ(), 0.0f);
    EXPECT_EQ (fresh.getGain(), 0.0f);
}

// With q = 1 the factor invQ in the numerator is 0, so no input reaches the output and the samples
// must be exactly zero.
TEST (BiQuad, BandPassWithZeroBandwidthIsSilent)
{
    NoiseSource noise (1.0f, 5);
    auto unit = makeBiQuad (SPKit::BiQuad::bandPass, 44100.0f, 1000.0f, 1.0f, 0.0f);
    unit->setInput (&noise);
    for (float y : render (*unit, 2048))
        ASSERT_EQ (y, 0.0f);
}

TEST (BiQuad, FrequencyIsLimitedToFourTenthsOfTheRate)
{
    struct Case { float sampleRate, requested, stored; };
    // 0.4 · 44100 = 17640 and 0.4 · 96000 = 38400. The same request of 30000 Hz is cut at the
    // lower rate and kept at the higher one.
    const Case cases[] = {
        { 44100.0f, 30000.0f, 17640.0f },
        { 96000.0f, 30000.0f, 30000.0f },
        { 96000.0f, 50000.0f, 38400.0f },
        { 44100.0f, 1000.0f, 1000.0f },
    };

    for (const auto& c : cases)
    {
        SPKit::BiQuad unit;
        unit.setSampleRate (c.sampleRate);
        unit.setFrequency (c.requested);
        EXPECT_EQ (unit.getFrequency(), c.stored) << c.requested << " Hz at " << c.sampleRate;
    }

    SPKit::BiQuad unit;
    // Gain and q, unlike the frequency, come back as they were set, even for a q above 1.
    unit.setGain (-40.0f);
    unit.setQ (3.0f);
    EXPECT_EQ (unit.getGain(), -40.0f);
    EXPECT_EQ (unit.getQ(), 3.0f);
}

//==============================================================================
namespace
{

/** A filter with a control input, and what one control read does to it. */
struct ControlledCase
{
    const char* name;
    // Builds a new, configured unit on every call, so a test can compare several that share no
    // state.
    std::function<std::unique_ptr<SPKit::Controlled> (float sampleRate)> make;
    std::function<void (SPKit::Controlled&, SPKit::Processor*)> connect;
    // Sets by hand the same parameter that the source given to connect would drive, which lets a
    // test imitate control reads.
    std::function<void (SPKit::Controlled&, float)> apply;
    float firstControl, controlIncrement;
};

template <typename Filter>
ControlledCase frequencyControlled (const char* name, std::function<void (Filter&)> configure)
{
    // configure is captured by value because the returned factory is called after this function
    // has ended. The casts back to Filter are checked: a unit of another type would throw
    // std::bad_cast.
    return { name,
             [configure] (float sampleRate) {
                 auto unit = std::make_unique<Filter>();
                 // Comes before configure, so that the cutoff set there is limited and converted
                 // for this rate.
                 unit->setSampleRate (sampleRate);
                 configure (*unit);
                 return std::unique_ptr<SPKit::Controlled> (std::move (unit));
             },
             [] (SPKit::Controlled& unit, SPKit::Processor* source) { dynamic_cast<Filter&> (unit).setFrequencyControl (source); },
             [] (SPKit::Controlled& unit, float hz) { dynamic_cast<Filter&> (unit).setFrequency (hz); },
             300.0f, 150.0f };
}

std::vector<ControlledCase> controlledCases()
{
    // Filter is named explicitly because it can't be deduced from a generic lambda. For these
    // three the control drives the cutoff; for the BiQuad it drives the gain in dB.
    return {
        frequencyControlled<SPKit::ResonantLowPass> ("ResonantLowPass", [] (auto& u) { u.setResonance (0.6f); u.setFrequency (5000.0f); }),
        frequencyControlled<SPKit::ChamberlinHighPass> ("ChamberlinHighPass", [] (auto& u) { u.setResonance (0.5f); u.setFrequency (5000.0f); }),
        frequencyControlled<SPKit::ChamberlinBandPass> ("ChamberlinBandPass", [] (auto& u) { u.setResonance (0.5f); u.setFrequency (5000.0f); }),
        { "BiQuad",
          [] (float sampleRate) {
              auto unit = makeBiQuad (SPKit::BiQuad::peaking, sampleRate, 2000.0f, 0.5f, 12.0f);
              return std::unique_ptr<SPKit::Controlled> (std::move (unit));
          },
          [] (SPKit::Controlled& unit, SPKit::Processor* source) { dynamic_cast<SPKit::BiQuad&> (unit).setGainControl (source); },
          [] (SPKit::Controlled& unit, float db) { dynamic_cast<SPKit::BiQuad&> (unit).setGain (db); },
          -12.0f, 1.5f },
    };
}

} // namespace

TEST (FilterControl, ReadOnTheFirstSampleAndEveryEighthOnePeriodLate)
{
    // The reference filter has no control source; the test applies the
    // values a control read sees (the ramp reaches control sample k − 1 at
    // sample 8k, starting from 0) before every 8-sample block.
    const std::vector<std::vector<int>> blockPatterns { { 256 }, { 1 }, { 7 }, { 13, 3, 64, 1, 8, 200 } };
    // 1200 is 150 · 8, so the reference loop, which writes whole blocks of 8, ends exactly at the
    // end of its buffer.
    constexpr int length = 1200;

    for (const auto& c : controlledCases())
    {
        for (const auto& pattern : blockPatterns)
        {
            SCOPED_TRACE (std::string (c.name) + ", first block " + std::to_string (pattern.front()));

            NoiseSource noise (1.0f, 21), referenceNoise (1.0f, 21);
            RampSource control (c.firstControl, c.controlIncrement);

            auto unit = c.make (44100.0f);
            unit->setInput (&noise);
            c.connect (*unit, &control);

            std::vector<float> out ((size_t) length);
            for (int done = 0, b = 0; done < length; ++b)
            {
                // The pattern repeats until length is reached, and the last block is shortened so
                // as not to run past the buffer.
                const int n = std::min (pattern[(size_t) b % pattern.size()], length - done);
                unit->process (out.data() + done, n);
                done += n;
            }

            auto reference = c.make (44100.0f);
            reference->setInput (&referenceNoise);
            std::vector<float> expected ((size_t) length);
            for (int k = 0; k * 8 < length; ++k)
            {
                // For the cutoff cases this applies 0 Hz at sample 0, 300 Hz at sample 8 and 450
                // Hz at sample 16. By the last block it reaches 22500 Hz, so the upper limits are
                // crossed too.
                c.apply (*reference, k == 0 ? 0.0f : c.firstControl + c.controlIncrement * (float) (k - 1));
                reference->process (expected.data() + 8 * k, 8);
            }

            ASSERT_EQ (out, expected);
        }
    }
}

TEST (FilterControl, SampleRateReachesInputAndControlAndRetunesTheFilter)
{
    for (const auto& c : controlledCases())
    {
        SCOPED_TRACE (c.name);
        CountingSource input, control;
        auto unit = c.make (44100.0f);
        unit->setInput (&input);
        c.connect (*unit, &control);
        unit->setSampleRate (96000.0f);
        EXPECT_EQ (input.rates.back(), 96000.0f);
        // The control source delivers one value per 8 samples, so it must be told 96000 / 8 =
        // 12000 Hz, while the audio input gets the full rate.
        EXPECT_EQ (control.rates.back(), 12000.0f);
        EXPECT_EQ (control.consumers.back(), unit.get());

        // Retuned to the new rate: the same response as a filter set up there.
        auto retuned = c.make (44100.0f);
        retuned->setSampleRate (96000.0f);
        auto direct = c.make (96000.0f);
        EXPECT_EQ (impulseResponse (*retuned, 4096), impulseResponse (*direct, 4096));

        auto untouched = c.make (44100.0f);
        // Shows that the rate does change the response; otherwise the equality above would hold
        // even for a filter that ignored the new rate.
        EXPECT_NE (impulseResponse (*untouched, 4096), impulseResponse (*retuned, 4096));
    }
}

TEST (FilterControl, ResetClearsTheStateAndKeepsTheSettings)
{
    for (const auto& c : controlledCases())
    {
        SCOPED_TRACE (c.name);
        NoiseSource noise (1.0f, 9);
        auto used = c.make (44100.0f);
        used->setInput (&noise);
        // The output is not needed: this run only fills the filter state with noise. If reset left
        // any of it behind, or lost a setting, the impulse response would differ from that of the
        // fresh unit.
        render (*used, 1000);
        used->reset();

        auto fresh = c.make (44100.0f);
        EXPECT_EQ (impulseResponse (*used, 4096), impulseResponse (*fresh, 4096));
    }
}

//==============================================================================
TEST (Filters, EveryUnitStaysFinite)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<SPKit::Processor>()> make;
    };

    // Returns a factory for the given type. The inner lambda copies type, since it is called long
    // after the outer call has returned.
    const auto biQuad = [] (int type) {
        return [type] { return std::unique_ptr<SPKit::Processor> (makeBiQuad (type, 44100.0f, 1000.0f, 0.5f, 12.0f)); };
    };

    const Case cases[] = {
        { "ResonantLowPass, full resonance at the clamp", [] {
              auto u = std::make_unique<SPKit::ResonantLowPass>();
              u->setResonance (1.0f);
              u->setFrequency (20000.0f);
              return std::unique_ptr<SPKit::Processor> (std::move (u)); } },
        { "ResonantLowPass, low cutoff", [] {
              auto u = std::make_unique<SPKit::ResonantLowPass>();
              u->setResonance (0.8f);
              u->setFrequency (60.0f);
              return std::unique_ptr<SPKit::Processor> (std::move (u)); } },
        { "ChamberlinFilter", [] { return std::unique_ptr<SPKit::Processor> (std::make_unique<SPKit::ChamberlinFilter>()); } },
        { "ChamberlinHighPass at the clamp", [] {
              auto u = std::make_unique<SPKit::ChamberlinHighPass>();
              u->setResonance (0.75f);
              u->setFrequency (20000.0f);
              return std::unique_ptr<SPKit::Processor> (std::move (u)); } },
        { "ChamberlinBandPass", [] {
              auto u = std::make_unique<SPKit::ChamberlinBandPass>();
              u->setResonance (0.75f);
              u->setFrequency (800.0f);
              return std::unique_ptr<SPKit::Processor> (std::move (u)); } },
        { "BiQuad low-pass", biQuad (SPKit::BiQuad::lowPass) },
        { "BiQuad high-pass", biQuad (SPKit::BiQuad::highPass) },
        { "BiQuad band-pass", biQuad (SPKit::BiQuad::bandPass) },
        { "BiQuad notch", biQuad (SPKit::BiQuad::notch) },
        { "BiQuad peaking", biQuad (SPKit::BiQuad::peaking) },
        { "BiQuad low shelf", biQuad (SPKit::BiQuad::lowShelf) },
        { "BiQuad high shelf", biQuad (SPKit::BiQuad::highShelf) },
        { "BiQuad anti-alias at 0.4 fs", [] {
              return std::unique_ptr<SPKit::Processor> (makeBiQuad (SPKit::BiQuad::lowPass, 44100.0f, 17640.0f, 0.0f, 0.0f)); } },
    };

    for (const auto& c : cases)
    {
        for (Stress stress : allStresses)
        {
            // Declared before the unit, so it is destroyed after it and the input pointer stays
            // valid for as long as the unit exists. Both are new for each stress, so a state blown
            // up by one input can't spoil the next check.
            auto source = makeStressSource (stress);
            auto unit = c.make();
            unit->setInput (source.get());
            EXPECT_TRUE (isFinite (render (*unit, 44100))) << c.name << " with " << stressName (stress) << " input";
        }
    }
}
