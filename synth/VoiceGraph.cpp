/*
 * Builds the fixed network of signal units behind a voice, and later only retunes or clears it.
 * Data moves when the output end pulls: the pitch, LFO and spread buses steer oscillator and
 * cutoffs, the filtered signal passes amplifier, drive and phaser into voiceBus, and from there a
 * dry branch and two echo branches meet in the mix, ahead of equaliser and master gain. The units
 * hold addresses of each other inside the object, so it must stay where it was built.
 */
#include "synth/VoiceGraph.h"

#include "spkit/Wavetable.h"

namespace Quenwick
{

namespace
{
    constexpr int left = 0;
    constexpr int right = 1;

    /** Runs fn (channel) for the left, then the right channel. */
    template <typename Fn>
    void forEachChannel (Fn&& fn)
    {
        fn (left);
        fn (right);
    }

    /** Shelf frequency of the spread stage, about 1566 Hz. */
    const float spreadShelfFrequency = 8.17742f * std::exp (5.254696f);
}

//==============================================================================
CutoffChain::CutoffChain()
{
    // Attack, hold, decay to sustain, sustain, release; a restart during the
    // release starts from 0.
    envelope.addSegment (0.0f, 1.0f);
    envelope.addSegment (0.0f, 1.0f);
    envelope.addSegment (0.0f, 1.0f);
    // Sustain is a segment like the others, 1.0e7 ms or about 2.8 hours long, so a held note does
    // not run out of it in practice.
    envelope.addSegment (1.0e7f, 1.0f);
    envelope.addSegment (100.0f, 0.0f);
    envelope.setRetrigger (1.0f);
    envelopeSource.setValue (1.0f);
}

// Three factors meet in the product: the note frequency scaled by keyTracking, and the ratios made
// from envelope and LFO. A depth of 0 gives 2^0 = 1 and leaves the cutoff alone; envelope level 1
// at depth 0.25 gives 2^(20 * 0.25) = 32 times.
void CutoffChain::connect (SPKit::Processor& lfoBus, SPKit::Processor& frequencyBus)
{
    envelope.setInput (&envelopeSource);
    envelopePolarity.setInput (&envelope);
    envelopeDepth.setInput (&envelopePolarity);
    envelopeRatio.setInput (&envelopeDepth);
    lfoDepth.setInput (&lfoBus);
    lfoRatio.setInput (&lfoDepth);
    keyTracking.setInput (&frequencyBus);
    cutoff.addInput (&keyTracking);
    cutoff.addInput (&envelopeRatio);
    cutoff.addInput (&lfoRatio);
    cutoffBus.setInput (&cutoff);
}

// The order of these calls must match ModulatorFade::Segment, because VoiceParameters rewrites the
// segments by those indices. With these first values the source rises to full depth in 30 ms and
// stays there, since fadeOut also ends at 1.
void ModulatorFade::addSegments (SPKit::CubicEnv& fade)
{
    fade.addSegment (0.0f, 0.0f, 0.5f);
    fade.addSegment (0.0f, 0.0f, 0.5f);
    fade.addSegment (30.0f, 1.0f, 0.25f);
    fade.addSegment (0.0f, 1.0f, 0.5f);
    fade.addSegment (30.0f, 1.0f, 0.25f);
}

//==============================================================================
VoiceGraph::VoiceGraph()
{
    buildPitch();
    buildModulation();
    buildSpread();
    buildOscillatorAndFilters();
    buildAmplifierAndDrive();
    buildVoiceBus();
    buildHighPassEcho();
    buildBandPassEcho();
    buildOutput();

    oscillator.setWavetable (SPKit::WavetableManager::getInstance().getWavetable());
}

void VoiceGraph::buildPitch()
{
    noteFrequency.setValue (440.0f);
    portamento.setInput (&noteFrequency);
    portamento.jumpTo (440.0f);

    pitchBendValue.setValue (0.0f);
    pitchBendGlide.setInput (&pitchBendValue);
    pitchBendGlide.jumpTo (0.0f);
    pitchBendRatio.setInput (&pitchBendGlide);

    // A factor of 0 makes the whole product 0, and frequencyClip then holds the bus at 1 Hz until
    // a tune value is applied.
    tuneRatio.setValue (0.0f);
    pitchLfoDepth.setInput (&lfoBus);
    pitchLfoRatio.setInput (&pitchLfoDepth);

    vibratoLfo.setFrequency (10.0f);
    ModulatorFade::addSegments (vibratoFade);
    vibratoFade.setInput (&vibratoLfo);
    vibratoDepth.setInput (&vibratoFade);
    vibratoRatio.setInput (&vibratoDepth);

    trillSquare.setFrequency (10.0f);
    trillShape.setInput (&trillSquare);
    ModulatorFade::addSegments (trillFade);
    trillFade.setInput (&trillShape);
    trillRatio.setInput (&trillFade);

    // The casts give the list one element type; pointers to different unit classes would not
    // deduce to a common one.
    for (SPKit::Processor* factor : { (SPKit::Processor*) &tuneRatio, (SPKit::Processor*) &portamento,
                                      (SPKit::Processor*) &pitchBendRatio, (SPKit::Processor*) &pitchLfoRatio,
                                      (SPKit::Processor*) &vibratoRatio, (SPKit::Processor*) &trillRatio })
        pitchProduct.addInput (factor);

    pitchEnvelope.addSegment (0.0f, 1.0f, 0.5f);
    pitchEnvelope.addSegment (0.0f, 1.0f, 0.75f);
    pitchEnvelope.setInput (&pitchProduct);
    frequencyClip.setInput (&pitchEnvelope);
    frequencyBus.setInput (&frequencyClip);
}

void VoiceGraph::buildModulation()
{
    lfo.setFrequency (1.0f);
    ModulatorFade::addSegments (lfoFade);
    lfoFade.setInput (&lfo);
    lfoBus.setInput (&lfoFade);
}

void VoiceGraph::buildSpread()
{
    spreadLfo.setFrequency (440.0f);
    spreadLfoBus.setInput (&spreadLfo);
    // The spread LFO is split by sign: the left channel reads the part in 0..1, the right the part
    // in -1..0. At LFO value 0.8 left gets 0.8 and right 0, so only one channel is moved at a
    // time.
    spreadPositive.setInput (&spreadLfoBus);
    spreadNegative.setInput (&spreadLfoBus);
    spreadPositiveBus.setInput (&spreadPositive);
    spreadNegativeBus.setInput (&spreadNegative);
}

void VoiceGraph::buildOscillatorAndFilters()
{
    oscillator.setFrequencyControl (&frequencyBus);

    lowPassCutoff.connect (lfoBus, frequencyBus);
    highPassCutoff.connect (lfoBus, frequencyBus);

    SPKit::Mux* spreadBus[2] = { &spreadPositiveBus, &spreadNegativeBus };

    forEachChannel ([&] (int c)
    {
        oscillatorTrim[c].setGain (0.6f);
        // Both trims name the same oscillator and no channel index, so which channel a trim
        // receives depends on left being pulled before right.
        oscillatorTrim[c].setInput (&oscillator);

        lowPassSpread[c].setInput (spreadBus[c]);
        lowPassCutoffChannel[c].addInput (&lowPassCutoff.cutoffBus);
        lowPassCutoffChannel[c].addInput (&lowPassSpread[c]);
        lowPass[c].setFrequencyControl (&lowPassCutoffChannel[c]);
        lowPass[c].setInput (&oscillatorTrim[c]);

        highPass[c].setFrequencyControl (&highPassCutoff.cutoffBus);
        highPass[c].setInput (&lowPass[c]);
        SPKit::runInSeries (lowPass[c], highPass[c]);
    });

    highPass[left].pairWith (highPass[right]);
}

void VoiceGraph::buildAmplifierAndDrive()
{
    amplitudeLfoShape.setInput (&lfoBus);
    amplitudeLfoCurve.setInput (&amplitudeLfoShape);
    amplitudeLfoBus.setInput (&amplitudeLfoCurve);

    forEachChannel ([&] (int c)
    {
        amplitudeLfoGain[c].setControl (&amplitudeLfoBus);
        amplitudeLfoGain[c].setInput (&highPass[c]);

        auto& envelope = amplitudeEnvelope[c];
        // Segment order is attack, hold, decay, sustain, release, as VoiceParameters addresses
        // them by index. It later changes times and targets but keeps the curve values given here.
        envelope.addSegment (0.0f, 1.0f, 0.25f);
        envelope.addSegment (0.0f, 1.0f, 0.5f);
        envelope.addSegment (0.0f, 1.0f, 0.75f);
        envelope.addSegment (1.0e7f, 1.0f, c == left ? 0.2f : 0.5f);
        envelope.addSegment (100.0f, 0.0f, 0.75f);
        envelope.setInput (&amplitudeLfoGain[c]);

        drivePreGain[c].setGain (1.0f);
        drivePreGain[c].setInput (&amplitudeEnvelope[c]);

        antiAlias[c].setType (SPKit::BiQuad::lowPass);
        antiAlias[c].setFrequency (0.4f * 44100.0f);
        upsampler[c].setInput (&antiAlias[c]);
        tube[c].setInput (&upsampler[c]);
        downsampler[c].setInput (&tube[c]);

        driveBypass[c].setInput (&drivePreGain[c]);
        // antiAlias has no setInput of its own: the bypass feeds the first unit of the effect and
        // takes the result from the last. Phaser and equaliser are connected the same way.
        driveBypass[c].setEffect (&antiAlias[c], &downsampler[c]);
        driveBypass[c].setBypass (0.0f);

        drivePostGain[c].setGain (1.0f);
        drivePostGain[c].setInput (&driveBypass[c]);
    });

    driveBypass[left].pairWith (driveBypass[right]);
    antiAlias[left].pairWith (antiAlias[right]);
    downsampler[left].pairWith (downsampler[right]);
}

void VoiceGraph::buildVoiceBus()
{
    // The level falls with pitch as 2 - 2 * ln(f) / ln(20000): 2 at 1 Hz, 1 at about 141 Hz, about
    // 0.77 at 440 Hz and 0 at 20000 Hz.
    keyLevelLog.setInput (&frequencyBus);
    keyLevelCurve.setInput (&keyLevelLog);
    keyLevelBus.setInput (&keyLevelCurve);

    forEachChannel ([&] (int c)
    {
        keyLevelGain[c].setControl (&keyLevelBus);
        keyLevelGain[c].setInput (&drivePostGain[c]);

        dcBlock[c].setType (SPKit::BiQuad::highPass);
        dcBlock[c].setFrequency (10.0f);
        dcBlock[c].setInput (&keyLevelGain[c]);

        velocityGain[c].addSegment (10.0f, 1.0f);
        velocityGain[c].setInput (&dcBlock[c]);

        phaserBypass[c].setInput (&velocityGain[c]);
        phaserBypass[c].setEffect (&phaser[c], &phaser[c]);
        phaserBypass[c].setBypass (0.0f);

        // Three branches read this bus, the spread delay and both echo sends, so each has to take
        // its block even while its echo is muted.
        voiceBus[c].setInput (&phaserBypass[c]);
    });

    phaserBypass[left].pairWith (phaserBypass[right]);
    phaser[left].pairWith (phaser[right]);

    SPKit::Mux* spreadBus[2] = { &spreadPositiveBus, &spreadNegativeBus };

    forEachChannel ([&] (int c)
    {
        spreadDelayDepth[c].setInput (spreadBus[c]);
        spreadDelay[c].setModulationSource (&spreadDelayDepth[c]);
        spreadDelay[c].setInput (&voiceBus[c]);

        spreadShelfDepth[c].setInput (spreadBus[c]);
        spreadShelf[c].setType (SPKit::BiQuad::highShelf);
        spreadShelf[c].setFrequency (spreadShelfFrequency);
        spreadShelf[c].setGainControl (&spreadShelfDepth[c]);
        spreadShelf[c].setInput (&spreadDelay[c]);
    });

    dcBlock[left].pairWith (dcBlock[right]);
    spreadShelf[left].pairWith (spreadShelf[right]);
}

void VoiceGraph::buildHighPassEcho()
{
    hpDelayTune.setInput (&frequencyBus);
    hpDelayCutoffBus.setInput (&hpDelayTune);

    forEachChannel ([&] (int c)
    {
        hpDelaySend[c].setInput (&voiceBus[c]);
        hpDelayFilter[c].setFrequencyControl (&hpDelayCutoffBus);
        hpDelayFilter[c].setInput (&hpDelaySend[c]);

        auto* channel = hpDelay.getChannel (c);
        channel->setInput (&hpDelayFilter[c]);
        // A plain gain of 1 is both first and last unit of the feedback path, so repeats come back
        // unfiltered; the high-pass acts once, before the line.
        hpDelayFeedbackPath[c].setGain (1.0f);
        channel->setFeedbackPath (&hpDelayFeedbackPath[c], &hpDelayFeedbackPath[c]);

        hpDelayMute[c].setInput (channel);
        // A muted echo still owes its pulls to voiceBus and to the cutoff bus behind the filter;
        // these two calls tell the mute which ones to keep up.
        hpDelayMute[c].setIdleSource (&voiceBus[c]);
        hpDelayMute[c].setIdleControl (&hpDelayFilter[c]);
    });

    hpDelayFilter[left].pairWith (hpDelayFilter[right]);
}

void VoiceGraph::buildBandPassEcho()
{
    bpDelayWobbleLfo.setFrequency (0.5f);
    bpDelayWobbleDepth.setGain (1.0f);
    bpDelayWobbleDepth.setInput (&bpDelayWobbleLfo);
    bpDelayWobbleRatio.setInput (&bpDelayWobbleDepth);
    bpDelayCutoff.addInput (&frequencyBus);
    bpDelayCutoff.addInput (&bpDelayTune);
    bpDelayCutoff.addInput (&bpDelayWobbleRatio);
    bpDelayCutoffBus.setInput (&bpDelayCutoff);

    forEachChannel ([&] (int c)
    {
        bpDelaySend[c].setInput (&voiceBus[c]);

        // Filter, limiter and decay lie inside the loop, so each repeat passes them again. The
        // limiter's threshold of 0.5 holds back a build-up, and the decay falls to 0 over 50
        // seconds, which ends the echo even at high feedback.
        bpDelayFilter[c].setFrequencyControl (&bpDelayCutoffBus);
        bpDelayFilter[c].setResonance (0.75f);
        bpDelayLimiter[c].setThreshold (0.5f);
        bpDelayLimiter[c].setAttack (10.0f);
        bpDelayLimiter[c].setRelease (50.0f);
        bpDelayLimiter[c].setInput (&bpDelayFilter[c]);
        SPKit::runInSeries (bpDelayFilter[c], bpDelayLimiter[c]);
        bpDelayDecay[c].addSegment (100.0f, 1.0f, 0.25f);
        bpDelayDecay[c].addSegment (50000.0f, 0.0f, 0.4f);
        bpDelayDecay[c].setInput (&bpDelayLimiter[c]);

        // The feedback path is reached by no consumer's rate propagation;
        // the delay hands its own rate on to it, so the echo's tuning, wobble,
        // limiter and decay keep their times at every playback rate.
        auto* channel = bpDelay.getChannel (c);
        channel->setInput (&bpDelaySend[c]);
        channel->setFeedbackPath (&bpDelayFilter[c], &bpDelayDecay[c]);
        channel->setFeedbackPathFollowsSampleRate (true);

        bpDelayMute[c].setInput (channel);
        bpDelayMute[c].setIdleSource (&voiceBus[c]);
        bpDelayMute[c].setIdleControl (&bpDelayFilter[c]);
    });

    bpDelayLimiter[left].pairWith (bpDelayLimiter[right]);
}

void VoiceGraph::buildOutput()
{
    forEachChannel ([&] (int c)
    {
        mix[c].addInput (&spreadShelf[c]);
        mix[c].addInput (&hpDelayMute[c]);
        mix[c].addInput (&bpDelayMute[c]);

        eqBand2[c].setInput (&eqBand1[c]);
        SPKit::runInSeries (eqBand1[c], eqBand2[c]);
        equaliserBypass[c].setInput (&mix[c]);
        equaliserBypass[c].setEffect (&eqBand1[c], &eqBand2[c]);
        equaliserBypass[c].setBypass (0.0f);

        masterTrim[c].setSmoothTime (0.05f);
        masterTrim[c].setInput (&equaliserBypass[c]);
        masterGain[c].setGain (1.0f);
        masterGain[c].setInput (&masterTrim[c]);
    });

    equaliserBypass[left].pairWith (equaliserBypass[right]);
    eqBand2[left].pairWith (eqBand2[right]);
}

// The sinks come first so that the rate has gone upstream before limits in hertz are set. At 48000
// Hz the pitch limit becomes 23520 Hz and the anti-alias filters move to 19200 Hz; left unchanged,
// both would still fit the old rate.
void VoiceGraph::setSampleRate (float hz)
{
    forEachChannel ([&] (int c) { masterGain[c].setSampleRate (hz); });
    frequencyClip.setRange (1.0f, 0.49f * hz);
    forEachChannel ([&] (int c) { antiAlias[c].setFrequency (0.4f * hz); });
}

// Signal left in these units would otherwise sound into what is played next. Envelopes and glides
// are not reset here.
void VoiceGraph::clearEchoesAndFilters()
{
    hpDelay.clear();
    bpDelay.clear();

    const auto reset = [] (auto& unit) { unit.reset(); };
    forBoth (bpDelayFilter, reset);
    forBoth (spreadDelay, reset);
    forBoth (lowPass, reset);
    forBoth (highPass, reset);
    forBoth (eqBand1, reset);
    forBoth (eqBand2, reset);
    forBoth (spreadShelf, reset);
    forBoth (upsampler, reset);
    forBoth (downsampler, reset);
    forBoth (antiAlias, reset);
    forBoth (dcBlock, reset);
}

} // namespace Quenwick
