// One check that every unit of the kit passes: wired in a minimal rig and
// driven with silence, with noise, and with a noise burst followed by
// silence, under ordinary and extreme settings, for four seconds at 44.1 and
// 96 kHz, every output sample (and every running state a unit exposes) is
// finite and none is subnormal.
//
// The units run with denormals kept (flush-to-zero and denormals-are-zero
// off), so the check sees what the units themselves produce: a recursion
// that decays towards zero must leave the subnormal range alone, because
// each subnormal operation costs a hundred times a normal one on the audio
// thread of a host that does not flush them.

#include "spkit/Delays.h"
#include "spkit/Dynamics.h"
#include "spkit/Envelopes.h"
#include "spkit/Filters.h"
#include "spkit/Oscillators.h"
#include "tests/spkit/SignalChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

using namespace SPKit;
using namespace SPKitTest;

namespace
{

/** Clears the SSE flush-to-zero and denormals-are-zero modes while alive and
    restores the previous modes afterwards. */
class DenormalsKept
{
public:
   #if defined(__SSE__) || defined(_M_X64)
    DenormalsKept() : saved (_mm_getcsr()) { _mm_setcsr (saved & ~(flushToZero | denormalsAreZero)); }
    ~DenormalsKept() { _mm_setcsr (saved); }

private:
    static constexpr unsigned flushToZero = 0x8000u;
    static constexpr unsigned denormalsAreZero = 0x0040u;
    unsigned saved;
   #endif
};

//==============================================================================
enum class Drive
{
    silence,
    noise,          // uniform in [−1, 1] throughout
    burstThenSilence // noise for the first second, then exact zeros: the decay tails
};

const Drive allDrives[] = { Drive::silence, Drive::noise, Drive::burstThenSilence };

const char* driveName (Drive d)
{
    switch (d)
    {
        case Drive::silence:          return "silence";
        case Drive::noise:            return "noise";
        case Drive::burstThenSilence: return "1 s of noise, then silence";
    }
    return "?";
}

/** Uniform noise in [−1, 1] for the first second at the rate it is given,
    then zeros. */
class NoiseBurst : public SPKit::Base
{
public:
    explicit NoiseBurst (unsigned seed) : random (seed) {}

    void process (float* buffer, int numSamples) override
    {
        const auto burstLength = (long long) sampleRate;
        for (int i = 0; i < numSamples; ++i, ++position)
            buffer[i] = position < burstLength ? distribution (random) : 0.0f;
    }

private:
    std::mt19937 random;
    std::uniform_real_distribution<float> distribution { -1.0f, 1.0f };
    long long position = 0;
};

std::unique_ptr<Processor> makeDrive (Drive d)
{
    switch (d)
    {
        case Drive::silence:          return std::make_unique<ConstantSource> (0.0f);
        case Drive::noise:            return std::make_unique<NoiseSource> (1.0f, 17u);
        case Drive::burstThenSilence: return std::make_unique<NoiseBurst> (17u);
    }
    return nullptr;
}

//==============================================================================
constexpr double secondsPerRun = 4.0;
constexpr double changeAfterSeconds = 1.0;
constexpr int blockSize = 256;

/** A unit under test with whatever it needs around it. Every block, each
    entry of `pulls` is processed once, in order (a stereo unit appears
    twice, or once per channel), and every output is checked, as is every
    running state in `states` that a unit exposes. `change`, if set, runs
    once after the first second, to move a setting while the unit is
    running (a fade to zero, a release, a bypass). `outputRateFactor` is the
    ratio of the pulled rate to the rig's rate (16 behind an upsampler). */
struct Harness
{
    template <class U, class... Args>
    U& add (Args&&... args) { return rig.add<U> (std::forward<Args> (args)...); }

    /** Owns a helper that is not a Processor (a StereoDelay). */
    template <class T>
    T& own()
    {
        auto owned = std::make_shared<T>();
        others.push_back (owned);
        return *owned;
    }

    Rig rig;
    std::vector<std::shared_ptr<void>> others;
    std::vector<Processor*> pulls;
    std::vector<std::function<float()>> states;
    std::function<void()> change;
    int outputRateFactor = 1;
};

/** What the run produced: where the first non-finite and the first
    subnormal value appeared (which output or state, which sample) and how
    many subnormals there were. */
struct Findings
{
    long long firstBad = -1, firstSubnormal = -1;
    std::string badWhere, subnormalWhere;
    float badValue = 0.0f, subnormalValue = 0.0f;
    long long numSubnormal = 0;

    void inspect (const float* samples, int n, long long offset, const std::string& where)
    {
        for (int i = 0; i < n; ++i)
        {
            const float v = samples[i];
            if (! std::isfinite (v) && firstBad < 0)
            {
                firstBad = offset + i;
                badWhere = where;
                badValue = v;
            }
            if (std::fpclassify (v) == FP_SUBNORMAL)
            {
                if (numSubnormal++ == 0)
                {
                    firstSubnormal = offset + i;
                    subnormalWhere = where;
                    subnormalValue = v;
                }
            }
        }
    }

    ::testing::AssertionResult verdict (double rate) const
    {
        if (firstBad < 0 && numSubnormal == 0)
            return ::testing::AssertionSuccess();

        auto failure = ::testing::AssertionFailure();
        if (firstBad >= 0)
            failure << badWhere << " is " << badValue << " at sample " << firstBad
                    << " (" << (double) firstBad / rate << " s). ";
        if (numSubnormal > 0)
            failure << numSubnormal << " subnormal values, the first in " << subnormalWhere
                    << " at sample " << firstSubnormal << " (" << (double) firstSubnormal / rate
                    << " s): " << subnormalValue;
        return failure;
    }
};

Findings run (Harness& h, double rate)
{
    const auto total = (long long) (secondsPerRun * rate);
    const auto changeAt = (long long) (changeAfterSeconds * rate);
    const std::string outputNames[] = { "output 0", "output 1" };
    std::vector<float> block ((size_t) blockSize);
    Findings findings;

    for (long long done = 0; done < total; done += blockSize)
    {
        if (h.change && done >= changeAt)
        {
            h.change();
            h.change = nullptr;
        }
        for (size_t p = 0; p < h.pulls.size(); ++p)
        {
            std::fill (block.begin(), block.end(), 0.0f);
            h.pulls[p]->process (block.data(), blockSize);
            findings.inspect (block.data(), blockSize, done, outputNames[p]);
        }
        for (size_t k = 0; k < h.states.size(); ++k)
        {
            const float state = h.states[k]();
            findings.inspect (&state, 1, done + blockSize - 1, "state " + std::to_string (k));
        }
    }
    return findings;
}

//==============================================================================
/** One rig: wires the unit to the drive, sets the rate, then the settings. */
struct Row
{
    std::string name;
    std::function<void (Harness&, Processor& drive, float rate)> build;
};

/** The drive straight into unit's main input, unit pulled once per block. */
template <class U>
U& single (Harness& h, Processor& drive, float rate, U& unit)
{
    unit.setInput (&drive);
    unit.setSampleRate (rate);
    h.pulls.push_back (&unit);
    return unit;
}

/** A list unit (Add, Mul, Switch) of the drive and, with two inputs, a
    second noise source. */
template <class U, int numInputs>
void listed (Harness& h, Processor& drive, float rate)
{
    auto& unit = h.add<U>();
    unit.addInput (&drive);
    if (numInputs > 1)
        unit.addInput (&h.add<NoiseSource> (1.0f, 3u));
    unit.setSampleRate (rate);
    h.pulls.push_back (&unit);
}

/** drive·scale + offset as a unit of the rig. */
Processor& mapped (Harness& h, Processor& drive, float scale, float offset)
{
    auto& map = h.add<SPKit::Linear> (scale, offset);
    map.setInput (&drive);
    return map;
}

/** A StereoDelay with the voice's cross-feed of 0.2, both channels reading
    the drive through a Mux and pulled in turn; wire (channel, k) gives
    channel k its rate, feedback path, length and feedback. */
void stereoDelay (Harness& h, Processor& drive, const std::function<void (StereoDelay::Channel&, int)>& wire)
{
    auto& delay = h.own<StereoDelay>();
    delay.setCrossFeed (0.2f);
    auto& shared = h.add<Mux>();
    shared.setInput (&drive);
    for (int k = 0; k < 2; ++k)
    {
        auto* channel = delay.getChannel (k);
        channel->setInput (&shared);
        wire (*channel, k);
        h.pulls.push_back (channel);
    }
}

// The oscillator rows share one table set, held while the suite runs.
std::unique_ptr<const SPKit::Wavetable> suiteTables;

const SPKit::Wavetable& tables()
{
    return *suiteTables;
}

//------------------------------------------------------------------------------
void addFrameworkRows (std::vector<Row>& rows)
{

    rows.push_back ({ "Unit", [] (Harness& h, Processor&, float rate) {
        auto& u = h.add<Unit>();
        u.setValue (0.7f);
        u.setSampleRate (rate);
        h.pulls.push_back (&u); } });
    rows.push_back ({ "InputAdapter in a SmoothBypass at full effect", [] (Harness& h, Processor& drive, float rate) {
        auto& u = single (h, drive, rate, h.add<SmoothBypass>());
        auto& effect = h.add<Gain>();
        u.setEffect (&effect, &effect);
        u.setBypass (0.0f);
        u.reset(); } });
    rows.push_back ({ "ControlAdapter driving a ModGain", [] (Harness& h, Processor& drive, float rate) {
        auto& u = single (h, drive, rate, h.add<ModGain>());
        auto& adapter = h.add<ControlAdapter>();
        adapter.setInput (&h.add<NoiseSource> (1.0f, 5u));
        u.setControl (&adapter); } });
    rows.push_back ({ "Add of the drive and noise", listed<Add, 2> });
    rows.push_back ({ "Mul of the drive and noise", listed<Mul, 2> });
    rows.push_back ({ "Switch", listed<Switch, 1> });
    rows.push_back ({ "Linear", [] (Harness& h, Processor& drive, float rate) {
        single (h, drive, rate, h.add<Linear> (3.0f, -1.0f)); } });
    for (float seconds : { 0.03f, 0.001f })
        rows.push_back ({ "SmoothLinear " + std::to_string (seconds) + " s, then to (0, 0)",
                          [seconds] (Harness& h, Processor& drive, float rate) {
            auto& u = single (h, drive, rate, h.add<SmoothLinear> (2.0f, 0.5f));
            u.setSmoothTime (seconds);
            h.change = [&u] { u.set (0.0f, 0.0f); }; } });
    rows.push_back ({ "Octave, range 2", [] (Harness& h, Processor& drive, float rate) {
        single (h, drive, rate, h.add<Octave> (2.0f)); } });
    rows.push_back ({ "Clip", [] (Harness& h, Processor& drive, float rate) {
        single (h, drive, rate, h.add<Clip> (-0.5f, 0.5f)); } });
    rows.push_back ({ "Log", [] (Harness& h, Processor& drive, float rate) {
        single (h, drive, rate, h.add<Log>()); } });
    rows.push_back ({ "Decibel", [] (Harness& h, Processor& drive, float rate) {
        single (h, drive, rate, h.add<Decibel>()); } });
    rows.push_back ({ "Smooth, feedback 0.999", [] (Harness& h, Processor& drive, float rate) {
        single (h, drive, rate, h.add<Smooth>()).setCoefficients (0.999f, 0.001f); } });
    rows.push_back ({ "Mux with two consumers", [] (Harness& h, Processor& drive, float rate) {
        auto& mux = h.add<Mux>();
        mux.setInput (&drive);
        auto& left = h.add<Gain>();
        auto& right = h.add<Gain>();
        left.setInput (&mux);
        right.setInput (&mux);
        left.setSampleRate (rate);
        h.pulls = { &left, &right }; } });
    rows.push_back ({ "Bypass", [] (Harness& h, Processor& drive, float rate) {
        auto& u = h.add<Bypass>();
        auto& effect = h.add<Gain>();
        effect.setInput (&drive);
        u.setEffect (&effect);
        u.setEnabled (true);
        u.setSampleRate (rate);
        h.pulls.push_back (&u); } });
    for (float seconds : { 0.03f, 0.001f })
        rows.push_back ({ "SmoothBypass " + std::to_string (seconds) + " s, to the effect and back",
                          [seconds] (Harness& h, Processor& drive, float rate) {
            auto& u = single (h, drive, rate, h.add<SmoothBypass>());
            auto& effect = h.add<Decibel>();
            u.setEffect (&effect, &effect);
            u.setFadeTime (seconds);
            u.setBypass (0.0f);
            h.change = [&u] { u.setBypass (1.0f); }; } });
    rows.push_back ({ "Mute, fading out", [] (Harness& h, Processor& drive, float rate) {
        auto& u = single (h, drive, rate, h.add<Mute>());
        u.setIdleSource (&h.add<ConstantSource>());
        h.change = [&u] { u.setMuted (true); }; } });
    rows.push_back ({ "Gain 0", [] (Harness& h, Processor& drive, float rate) {
        single (h, drive, rate, h.add<Gain>()).setGain (0.0f); } });
    for (float seconds : { 0.03f, 0.001f })
        rows.push_back ({ "SmoothGain " + std::to_string (seconds) + " s, then to 0",
                          [seconds] (Harness& h, Processor& drive, float rate) {
            auto& u = single (h, drive, rate, h.add<SmoothGain>());
            u.setSmoothTime (seconds);
            u.setGain (1.0f);
            h.change = [&u] { u.setGain (0.0f); }; } });
    rows.push_back ({ "ModGain, gain from the drive", [] (Harness& h, Processor& drive, float rate) {
        auto& u = single (h, h.add<NoiseSource> (1.0f, 9u), rate, h.add<ModGain>());
        u.setControl (&drive); } });
}

void addOscillatorRows (std::vector<Row>& rows)
{

    // The drive moves the frequency: centre + depth·drive hertz.
    struct Pitch
    {
        const char* name;
        float centre, depth;  // fractions of the rate
    };
    const Pitch pitches[] = {
        { "lowest", 0.0f, 1.0e-4f },
        { "highest", 0.5f, 0.5f },
    };

    for (const auto& p : pitches)
    {
        const std::string where = std::string (", ") + p.name + " frequencies";
        rows.push_back ({ "Squarewave" + where, [p] (Harness& h, Processor& drive, float rate) {
            auto& u = h.add<Squarewave>();
            u.setFrequencyControl (&mapped (h, drive, p.depth * rate, p.centre * rate));
            u.setSampleRate (rate);
            h.pulls.push_back (&u); } });
        rows.push_back ({ "MultiOscillator" + where, [p] (Harness& h, Processor& drive, float rate) {
            auto& u = h.add<MultiOscillator>();
            u.setWavetable (tables());
            u.setFrequencyControl (&mapped (h, drive, p.depth * rate, p.centre * rate));
            u.setSampleRate (rate);
            h.pulls = { &u, &u }; } });
    }
    // The coupled-form recursion keeps its amplitude only while k stays put;
    // each change of k rescales it by an amount that grows with k, so random
    // jumps at audio frequencies make it drift without bound. The LFO is a
    // sub-audio modulation source: its frequency control is driven over a
    // sub-audio range, and its highest frequency is tried as a fixed one.
    rows.push_back ({ "LFO, frequency from the drive over 0 … 40 Hz", [] (Harness& h, Processor& drive, float rate) {
        auto& u = h.add<LFO>();
        u.setFrequencyControl (&mapped (h, drive, 20.0f, 20.0f));
        u.setSampleRate (rate);
        h.pulls.push_back (&u); } });
    for (float fraction : { 0.0f, 1.0e-6f, 0.4999f })
        rows.push_back ({ "LFO, fixed at " + std::to_string (fraction) + " of the rate", [fraction] (Harness& h, Processor&, float rate) {
            auto& u = h.add<LFO>();
            u.setSampleRate (rate);
            u.setFrequency (fraction * rate);
            h.pulls.push_back (&u); } });
    rows.push_back ({ "DummyOscillator", [] (Harness& h, Processor& drive, float rate) {
        auto& u = h.add<DummyOscillator>();
        u.setFrequencyControl (&drive);
        u.setSampleRate (rate);
        h.pulls.push_back (&u); } });
    rows.push_back ({ "MultiOscillator, every feature at its maximum, detune from the drive",
                      [] (Harness& h, Processor& drive, float rate) {
        auto& u = h.add<MultiOscillator>();
        u.setWavetable (tables());
        u.setFrequencyControl (&h.add<ConstantSource> (110.0f));
        u.setDetuneModulation (&drive);
        u.setSampleRate (rate);
        u.setMassAmount (1.0f);
        u.setMassVariation (1.0f);
        u.setMassRate (10.0f);
        u.setPhaseOffset (1.0f);
        u.setMultiLevel (1.0f);
        u.setStereoSpread (1.0f);
        h.pulls = { &u, &u }; } });
    rows.push_back ({ "MultiOscillator, phase lock and beat frequency, then every level to 0",
                      [] (Harness& h, Processor& drive, float rate) {
        auto& u = h.add<MultiOscillator>();
        u.setWavetable (tables());
        u.setFrequencyControl (&mapped (h, drive, 100.0f, 440.0f));
        u.setSampleRate (rate);
        u.setPhaseOffset (0.3f);
        u.setBeatFrequency (2.0f);
        h.change = [&u] {
            u.setFundamentalLevel (0.0f);
            u.setOddLevel (0.0f);
            u.setEvenLevel (0.0f);
        };
        h.pulls = { &u, &u }; } });
    for (float ms : { 1.0f, 10000.0f })
        rows.push_back ({ "Portamento " + std::to_string (ms) + " ms", [ms] (Harness& h, Processor& drive, float rate) {
            single (h, drive, rate, h.add<Portamento> (ms, 0.0f)); } });
}

void addFilterRows (std::vector<Row>& rows)
{

    struct Tuning
    {
        const char* name;
        float hz;           // above the clamps: the highest frequency
        float resonance;
    };
    const Tuning tunings[] = {
        { "20 Hz, no resonance", 20.0f, 0.0f },
        { "20 Hz, full resonance", 20.0f, 1.0f },
        { "highest frequency, full resonance", 1.0e6f, 1.0f },
        { "highest frequency, no resonance", 1.0e6f, 0.0f },
    };

    for (const auto& t : tunings)
    {
        const std::string suffix = std::string (", ") + t.name;
        rows.push_back ({ "ResonantLowPass" + suffix, [t] (Harness& h, Processor& drive, float rate) {
            auto& u = single (h, drive, rate, h.add<ResonantLowPass>());
            u.setFrequency (std::min (t.hz, rate * 0.5f));
            u.setResonance (t.resonance); } });
        rows.push_back ({ "ChamberlinHighPass" + suffix, [t] (Harness& h, Processor& drive, float rate) {
            auto& u = single (h, drive, rate, h.add<ChamberlinHighPass>());
            u.setFrequency (t.hz);
            u.setResonance (t.resonance); } });
        rows.push_back ({ "ChamberlinBandPass" + suffix, [t] (Harness& h, Processor& drive, float rate) {
            auto& u = single (h, drive, rate, h.add<ChamberlinBandPass>());
            u.setFrequency (t.hz);
            u.setResonance (t.resonance); } });
    }
    rows.push_back ({ "ResonantLowPass, cutoff from the drive, full resonance", [] (Harness& h, Processor& drive, float rate) {
        auto& u = single (h, h.add<NoiseSource> (1.0f, 11u), rate, h.add<ResonantLowPass>());
        u.setFrequencyControl (&mapped (h, drive, rate * 0.25f, rate * 0.25f));
        u.setResonance (1.0f); } });
    rows.push_back ({ "ChamberlinFilter (pass-through)", [] (Harness& h, Processor& drive, float rate) {
        single (h, drive, rate, h.add<ChamberlinFilter>()).setFrequency (1000.0f); } });

    const char* typeNames[] = { "low-pass", "high-pass", "band-pass", "notch", "peaking", "low shelf", "high shelf" };
    struct Eq
    {
        const char* name;
        float hz, q, db;
    };
    const Eq eqs[] = {
        { "20 Hz, narrow, +24 dB", 20.0f, 0.95f, 24.0f },
        { "highest frequency, narrow, -24 dB", 1.0e6f, 0.95f, -24.0f },
        { "1 kHz, wide, 0 dB", 1000.0f, 0.0f, 0.0f },
    };
    for (int type = 0; type < 7; ++type)
        for (const auto& e : eqs)
            rows.push_back ({ std::string ("BiQuad ") + typeNames[type] + ", " + e.name,
                              [type, e] (Harness& h, Processor& drive, float rate) {
                auto& u = single (h, drive, rate, h.add<BiQuad>());
                u.setType (type);
                u.setFrequency (e.hz);
                u.setQ (e.q);
                u.setGain (e.db); } });
    rows.push_back ({ "BiQuad peaking, gain from the drive (±24 dB)", [] (Harness& h, Processor& drive, float rate) {
        auto& u = single (h, h.add<NoiseSource> (1.0f, 13u), rate, h.add<BiQuad>());
        u.setFrequency (3000.0f);
        u.setQ (0.5f);
        u.setGainControl (&mapped (h, drive, 24.0f, 0.0f)); } });
}

void addEnvelopeRows (std::vector<Row>& rows)
{

    // attack, hold, decay, sustain, release; the release starts after 1 s.
    for (float ms : { 0.0f, 1.0f, 60000.0f })
    {
        rows.push_back ({ "Envelope, every segment " + std::to_string (ms) + " ms",
                          [ms] (Harness& h, Processor& drive, float rate) {
            auto& u = single (h, drive, rate, h.add<Envelope>());
            for (float target : { 1.0f, 1.0f, 0.3f, 0.3f, 0.0f })
                u.addSegment (ms, target);
            u.setRetrigger (1.0f);
            u.startSegment (0);
            h.change = [&u] { u.startSegment (4); }; } });
        for (float curve : { 0.01f, 0.99f })
            rows.push_back ({ "CubicEnv, every segment " + std::to_string (ms) + " ms, curve " + std::to_string (curve),
                              [ms, curve] (Harness& h, Processor& drive, float rate) {
                auto& u = single (h, drive, rate, h.add<CubicEnv>());
                for (float target : { 1.0f, 1.0f, 0.3f, 0.3f, 0.0f })
                    u.addSegment (ms, target, curve);
                u.startSegment (0);
                h.change = [&u] { u.startSegment (4); }; } });
    }
}

void addDelayRows (std::vector<Row>& rows)
{

    for (int samples : { 0, 1, BasicDelay::lineSize - 1 })
        rows.push_back ({ "BasicDelay " + std::to_string (samples) + " samples",
                          [samples] (Harness& h, Processor& drive, float rate) {
            single (h, drive, rate, h.add<BasicDelay>()).setDelay (samples); } });
    for (float samples : { 0.0f, 0.5f, (float) ModDelay::lineSize - 2.0f })
        rows.push_back ({ "ModDelay " + std::to_string (samples) + " samples",
                          [samples] (Harness& h, Processor& drive, float rate) {
            single (h, drive, rate, h.add<ModDelay>()).setDelay (samples); } });
    rows.push_back ({ "ModDelay swept by the drive over 0 … 2000 samples", [] (Harness& h, Processor& drive, float rate) {
        auto& u = single (h, h.add<NoiseSource> (1.0f, 23u), rate, h.add<ModDelay>());
        u.setModulationSource (&mapped (h, drive, 1000.0f, 1000.0f)); } });

    struct Echo
    {
        const char* name;
        bool shortest;      // 256 samples, else the whole line
        float feedback;
    };
    const Echo echoes[] = {
        { "shortest, feedback 0.8", true, 0.8f },
        { "longest, feedback 0.8", false, 0.8f },
        { "shortest, feedback 0.3", true, 0.3f },
    };
    for (const auto& e : echoes)
    {
        rows.push_back ({ std::string ("FeedbackDelay, ") + e.name, [e] (Harness& h, Processor& drive, float rate) {
            auto& u = single (h, drive, rate, h.add<FeedbackDelay>());
            auto& path = h.add<Gain>();
            u.setFeedbackPath (&path, &path);
            u.setLength (e.shortest ? 256 : u.getMaxLength());
            u.setFeedback (e.feedback); } });
        // Cross-feed 0.2 as the voice sets it; loop gain (1 + 0.2)·0.8 < 1.
        rows.push_back ({ std::string ("StereoDelay, ") + e.name, [e] (Harness& h, Processor& drive, float rate) {
            stereoDelay (h, drive, [&h, e, rate] (StereoDelay::Channel& channel, int k) {
                auto& path = h.add<Gain>();
                channel.setSampleRate (rate);
                channel.setFeedbackPath (&path, &path);
                channel.setLength (e.shortest ? 256 + 37 * k : channel.getMaxLength() - k);
                channel.setFeedback (e.feedback);
            }); } });
    }
    // The voice's band-pass echo: resonant band-pass and limiter in the
    // feedback path, full feedback.
    rows.push_back ({ "StereoDelay, band-pass and limiter in the path, feedback 1", [] (Harness& h, Processor& drive, float rate) {
        stereoDelay (h, drive, [&h, rate] (StereoDelay::Channel& channel, int k) {
            auto& filter = h.add<ChamberlinBandPass>();
            auto& limiter = h.add<Limiter>();
            limiter.setInput (&filter);
            channel.setFeedbackPath (&filter, &limiter);
            channel.setFeedbackPathFollowsSampleRate (true);
            channel.setSampleRate (rate);
            filter.setFrequency (800.0f);
            filter.setResonance (0.75f);
            limiter.setThreshold (0.5f);
            limiter.setAttack (10.0f);
            limiter.setRelease (50.0f);
            channel.setLength (300 + 50 * k);
            channel.setFeedback (1.0f);
        }); } });

    struct Sweep
    {
        const char* name;
        float minHz, maxHz, rate, feedback;
    };
    // The extremes the voice's controls reach: a range of 20.5 Hz … 19.96 kHz,
    // sweeps up to 1 Hz, feedback up to 1. At feedback 1 the loop gain is 1
    // at every frequency, so the output keeps growing slowly while noise is
    // fed in.
    const Sweep sweeps[] = {
        { "default", 440.0f, 1600.0f, 0.5f, 0.7f },
        { "widest range, fastest sweep, full feedback", 20.5f, 19960.0f, 1.0f, 1.0f },
        { "lowest range, no sweep, no feedback", 20.5f, 20.5f, 0.0f, 0.0f },
    };
    for (const auto& s : sweeps)
        rows.push_back ({ std::string ("Phaser, ") + s.name, [s] (Harness& h, Processor& drive, float rate) {
            auto& u = single (h, drive, rate, h.add<Phaser>());
            u.setRange (s.minHz, s.maxHz);
            u.setRate (s.rate);
            u.setFeedback (s.feedback); } });
}

void addDynamicsRows (std::vector<Row>& rows)
{

    struct Follower
    {
        const char* name;
        float threshold, attack, release;
    };
    const Follower followers[] = {
        { "as in the echo", 0.5f, 10.0f, 50.0f },
        { "shortest times, low threshold", 0.01f, 0.01f, 0.01f },
        { "longest times", 1.0f, 10000.0f, 10000.0f },
    };
    for (const auto& f : followers)
        rows.push_back ({ std::string ("Limiter, ") + f.name, [f] (Harness& h, Processor& drive, float rate) {
            auto& u = single (h, drive, rate, h.add<Limiter>());
            u.setThreshold (f.threshold);
            u.setAttack (f.attack);
            u.setRelease (f.release);
            h.states.push_back ([&u] { return u.getLevel(); }); } });

    rows.push_back ({ "Tube", [] (Harness& h, Processor& drive, float rate) {
        single (h, drive, rate, h.add<Tube>()); } });
    rows.push_back ({ "HiirUpsampler", [] (Harness& h, Processor& drive, float rate) {
        // Blocks of 256 at the high rate: 16 input samples each.
        single (h, drive, rate * (float) hiirFactor, h.add<HiirUpsampler>());
        h.outputRateFactor = hiirFactor; } });
    rows.push_back ({ "HiirDownsampler", [] (Harness& h, Processor& drive, float rate) {
        single (h, drive, rate, h.add<HiirDownsampler>()); } });
    rows.push_back ({ "HiirUpsampler, Tube, HiirDownsampler", [] (Harness& h, Processor& drive, float rate) {
        auto& up = h.add<HiirUpsampler>();
        auto& tube = h.add<Tube>();
        auto& down = h.add<HiirDownsampler>();
        up.setInput (&drive);
        tube.setInput (&up);
        single (h, tube, rate, down); } });
}

std::vector<Row> allRows()
{
    std::vector<Row> rows;
    for (auto addFamily : { addFrameworkRows, addOscillatorRows, addFilterRows, addEnvelopeRows, addDelayRows, addDynamicsRows })
        addFamily (rows);
    return rows;
}

} // namespace

// Generates the table set once for the suite and lets it go afterwards, so
// that later tests in the same program see the tables released.
class AllUnits : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        suiteTables = std::make_unique<const SPKit::Wavetable> (SPKit::WavetableManager::getInstance().getWavetable());
    }

    static void TearDownTestSuite() { suiteTables.reset(); }
};

//==============================================================================
// The check itself must see a subnormal when one is produced: 1e-10 to the
// fourth power is 1e-40, a subnormal unless denormals are flushed.
TEST_F (AllUnits, SubnormalOutputIsSeenWithDenormalsKept)
{
    DenormalsKept keep;
    Harness h;
    auto& tiny = h.add<ConstantSource> (1.0e-10f);
    single (h, tiny, 44100.0f, h.add<SPKit::Decibel>());

    const auto findings = run (h, 44100.0);
    EXPECT_EQ (findings.firstSubnormal, 0);
    EXPECT_FALSE (findings.verdict (44100.0));
}

TEST_F (AllUnits, StayFiniteAndFreeOfSubnormalsAtEveryRateAndSetting)
{
    DenormalsKept keep;

    for (const auto& row : allRows())
        for (float rate : { 44100.0f, 96000.0f })
            for (Drive drive : allDrives)
            {
                auto source = makeDrive (drive);
                Harness h;
                row.build (h, *source, rate);
                const double pulledRate = (double) rate * h.outputRateFactor;
                EXPECT_TRUE (run (h, pulledRate).verdict (pulledRate))
                    << row.name << " at " << rate << " Hz, driven with " << driveName (drive);
            }
}
