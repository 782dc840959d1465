#pragma once

#include "spkit/Delays.h"
#include "spkit/Dynamics.h"
#include "spkit/Envelopes.h"
#include "spkit/Filters.h"
#include "spkit/Framework.h"
#include "spkit/Oscillators.h"

#include <array>
#include <cmath>

namespace Quenwick
{

/** A unit that exists once per stereo channel: [0] left, [1] right. */
template <typename Unit>
using StereoPair = std::array<Unit, 2>;

/** Calls fn on the left unit of pair, then on the right one. */
template <typename Unit, typename Fn>
void forBoth (StereoPair<Unit>& pair, Fn&& fn)
{
    fn (pair[0]);
    fn (pair[1]);
}

/** The modulated cutoff of one filter: key tracking times an envelope ratio
    times an LFO ratio, all at the control rate.

        cutoff = keyTracking·f × 2^(20·envelopeDepth·polarity(envelope)) × 2^(20·lfoDepth·lfo)
*/
struct CutoffChain
{
    CutoffChain();

    /** Connects the chain to the shared LFO and frequency buses. */
    void connect (SPKit::Processor& lfoBus, SPKit::Processor& frequencyBus);

    SPKit::Unit envelopeSource;
    SPKit::Envelope envelope;
    SPKit::Linear envelopePolarity { 1.0f, 0.0f };
    SPKit::SmoothGain envelopeDepth;
    SPKit::Octave envelopeRatio { 40.0f };
    SPKit::SmoothGain lfoDepth;
    SPKit::Octave lfoRatio { 40.0f };
    SPKit::SmoothGain keyTracking;
    SPKit::Mul cutoff;
    SPKit::Mux cutoffBus;
};

/** A modulation source whose depth is shaped per note by a five-segment
    fade: start, delay, fade-in, hold, fade-out. */
struct ModulatorFade
{
    enum Segment { start = 0, delay = 1, fadeIn = 2, hold = 3, fadeOut = 4 };

    /** Gives fade its five segments. */
    static void addSegments (SPKit::CubicEnv& fade);
};

/*  The voice's complete, fixed unit graph. The constructor creates every unit
    with its initial settings and makes every connection; afterwards only
    unit settings change. From the oscillator on, the audio path is stereo.
    Control chains run at one eighth of the sample rate.

    The two master gains are the sinks. Each block is pulled from the left
    one first, then the right one, with the same length (at most 256): every
    shared source sits behind a Mux that expects exactly one pull per
    consumer, and the oscillator renders both channels on its first pull.

    The per-channel recursions (filters, phaser, limiters, the drive's
    crossfades and resamplers) run as stereo pairs (SPKit::StereoLink): the
    left unit pulls both channels' inputs, left first, and computes both in
    one pass; the right unit hands out its waiting block. This relies on the
    same left-then-right order and on both channels being set alike.

    Units connected directly run in series (SPKit::runInSeries): the
    high-pass pair computes the low-pass pair's recursions in its own loop,
    the second equaliser band the first's, and the band-pass echo's limiter
    its band-pass filter's. */
struct VoiceGraph
{
    VoiceGraph();

    VoiceGraph (const VoiceGraph&) = delete;
    VoiceGraph& operator= (const VoiceGraph&) = delete;

    // Pitch (control rate): the frequency bus carries the oscillator
    // frequency in hertz.
    SPKit::Unit noteFrequency;
    SPKit::Portamento portamento { 1.0f, 440.0f };
    SPKit::Unit pitchBendValue;
    SPKit::Portamento pitchBendGlide { 50.0f, 0.0f };
    SPKit::Octave pitchBendRatio { 4.0f };
    SPKit::Unit tuneRatio;
    SPKit::SmoothGain pitchLfoDepth;
    SPKit::Octave pitchLfoRatio { 40.0f };
    SPKit::LFO vibratoLfo;
    SPKit::CubicEnv vibratoFade;
    SPKit::SmoothGain vibratoDepth;
    SPKit::Octave vibratoRatio { 40.0f };
    SPKit::Squarewave trillSquare;
    SPKit::SmoothLinear trillShape { 0.5f, 0.5f };
    SPKit::CubicEnv trillFade;
    SPKit::Octave trillRatio { 40.0f };
    SPKit::Mul pitchProduct;
    SPKit::CubicEnv pitchEnvelope;
    SPKit::Clip frequencyClip { 1.0f, 0.49f * 44100.0f };
    SPKit::Mux frequencyBus;

    // Modulation LFO (control rate).
    SPKit::LFO lfo;
    SPKit::CubicEnv lfoFade;
    SPKit::Mux lfoBus;

    // Stereo spread modulation (control rate); declared before the filters
    // because the low-pass cutoff reads it.
    SPKit::LFO spreadLfo;
    SPKit::Mux spreadLfoBus;
    SPKit::Clip spreadPositive { 0.0f, 1.0f };
    SPKit::Clip spreadNegative { -1.0f, 0.0f };
    SPKit::Mux spreadPositiveBus;
    SPKit::Mux spreadNegativeBus;

    // Oscillator.
    SPKit::MultiOscillator oscillator;
    StereoPair<SPKit::SmoothGain> oscillatorTrim;

    // Filters.
    CutoffChain lowPassCutoff;
    StereoPair<SPKit::Linear> lowPassSpread { SPKit::Linear { 1.0f, 1.0f }, SPKit::Linear { 1.0f, 1.0f } };
    StereoPair<SPKit::Mul> lowPassCutoffChannel;
    StereoPair<SPKit::ResonantLowPass> lowPass;
    CutoffChain highPassCutoff;
    StereoPair<SPKit::ChamberlinHighPass> highPass;

    // Amplifier.
    SPKit::SmoothLinear amplitudeLfoShape { 0.0f, 1.0f };
    SPKit::Decibel amplitudeLfoCurve;
    SPKit::Mux amplitudeLfoBus;
    StereoPair<SPKit::ModGain> amplitudeLfoGain;
    StereoPair<SPKit::CubicEnv> amplitudeEnvelope;
    StereoPair<SPKit::SmoothGain> drivePreGain;

    // Drive, oversampled 16 times between the resamplers.
    StereoPair<SPKit::SmoothBypass> driveBypass;
    StereoPair<SPKit::BiQuad> antiAlias;
    StereoPair<SPKit::HiirUpsampler> upsampler;
    StereoPair<SPKit::Tube> tube;
    StereoPair<SPKit::HiirDownsampler> downsampler;
    StereoPair<SPKit::SmoothGain> drivePostGain;

    // Key level, DC block, velocity and phaser.
    SPKit::Log keyLevelLog;
    SPKit::Linear keyLevelCurve { -2.0f / std::log (20000.0f), 2.0f };
    SPKit::Mux keyLevelBus;
    StereoPair<SPKit::ModGain> keyLevelGain;
    StereoPair<SPKit::BiQuad> dcBlock;
    StereoPair<SPKit::Envelope> velocityGain;
    StereoPair<SPKit::SmoothBypass> phaserBypass;
    StereoPair<SPKit::Phaser> phaser;
    StereoPair<SPKit::Mux> voiceBus;

    // Stereo spread: a modulated delay and a high shelf per channel.
    StereoPair<SPKit::Gain> spreadDelayDepth;
    StereoPair<SPKit::ModDelay> spreadDelay;
    StereoPair<SPKit::Gain> spreadShelfDepth;
    StereoPair<SPKit::BiQuad> spreadShelf;

    // High-pass echo.
    StereoPair<SPKit::SmoothGain> hpDelaySend;
    StereoPair<SPKit::ChamberlinHighPass> hpDelayFilter;
    SPKit::Gain hpDelayTune;
    SPKit::Mux hpDelayCutoffBus;
    StereoPair<SPKit::Gain> hpDelayFeedbackPath;
    SPKit::StereoDelay hpDelay;
    StereoPair<SPKit::Mute> hpDelayMute;

    // Band-pass echo; filter, limiter and decay sit in the feedback path.
    StereoPair<SPKit::SmoothGain> bpDelaySend;
    SPKit::Unit bpDelayTune;
    SPKit::LFO bpDelayWobbleLfo;
    SPKit::Gain bpDelayWobbleDepth;
    SPKit::Octave bpDelayWobbleRatio { 2.0f };
    SPKit::Mul bpDelayCutoff;
    SPKit::Mux bpDelayCutoffBus;
    StereoPair<SPKit::ChamberlinBandPass> bpDelayFilter;
    StereoPair<SPKit::Limiter> bpDelayLimiter;
    StereoPair<SPKit::CubicEnv> bpDelayDecay;
    SPKit::StereoDelay bpDelay;
    StereoPair<SPKit::Mute> bpDelayMute;

    // Mix, equaliser and output.
    StereoPair<SPKit::Add> mix;
    StereoPair<SPKit::SmoothBypass> equaliserBypass;
    StereoPair<SPKit::BiQuad> eqBand1;
    StereoPair<SPKit::BiQuad> eqBand2;
    StereoPair<SPKit::SmoothGain> masterTrim;
    StereoPair<SPKit::Gain> masterGain;

    /** Hands a new playback rate to the whole graph: both sinks (and from
        them every unit upstream, including the band-pass echo's feedback
        path and cutoff chain), the frequency limit and the anti-alias
        filters. */
    void setSampleRate (float hz);

    /** Empties both echo lines and clears the running state of the band-pass
        echo filters, the spread delays, the voice filters, the equaliser,
        the spread shelves, the resamplers, the anti-alias filters and the
        DC blocks. */
    void clearEchoesAndFilters();

private:
    void buildPitch();
    void buildModulation();
    void buildOscillatorAndFilters();
    void buildAmplifierAndDrive();
    void buildVoiceBus();
    void buildSpread();
    void buildHighPassEcho();
    void buildBandPassEcho();
    void buildOutput();
};

} // namespace Quenwick
