/*
 * Translates normalised parameter values into settings of the graph's units and remembers the last
 * value of each. set stores a value and hands it to apply, which offers the index to the modulator
 * groups, then the envelope groups, and settles the rest in its switch. Because values are kept,
 * settings that depend on other parameters, tempo or sample rate can be worked out again at any
 * time. Groups are addressed by offset from their first index, so the order of indices within them
 * must not change.
 */
#include "synth/VoiceParameters.h"

#include "params/ValueCurves.h"

#include <algorithm>
#include <cmath>

namespace Quenwick
{

using namespace ValueCurves;

namespace
{
    // Offsets within a modulator group, from its first time (the free rate).
    enum ModulatorOffset { rateOffset = 0, delayOffset = 1, fadeOffset = 2, holdOffset = 3, syncedOffset = 4 };

    // Offsets within an envelope group, from its sync switch.
    enum EnvelopeOffset
    {
        // Offset 0 is the sync switch itself. Sustain is a level and not a time, so it has no
        // synced counterpart and serves both modes.
        attackOffset = 1, holdTimeOffset = 2, decayOffset = 3, sustainOffset = 4, releaseOffset = 5,
        syncedAttackOffset = 6, syncedHoldOffset = 7, syncedDecayOffset = 8, syncedReleaseOffset = 9
    };

    // Segments of the amplitude and filter envelopes.
    enum EnvelopeSegment { attackSegment = 0, holdSegment = 1, decaySegment = 2, sustainSegment = 3, releaseSegment = 4 };

    constexpr float sustainMs = 10000000.0f;
}

// The tables keep references and pointers into the graph, which must outlive this object. In each
// envelope group exactly one of the two pointers is set: filter envelopes are single units, the
// amplitude envelope is a stereo pair, and setEnvelopeSegment tells them apart by the null.
VoiceParameters::VoiceParameters (VoiceGraph& graphToControl)
    : graph (graphToControl),
      modulators { { { kLfo1SyncMode, kLfo1Rate, graph.lfo, graph.lfoFade },
                     { kVibraSyncMode, kVibraRate, graph.vibratoLfo, graph.vibratoFade },
                     { kBleepSyncMode, kBleepRate, graph.trillSquare, graph.trillFade } } },
      envelopes { { { kAmpEnvSyncMode, nullptr, &graph.amplitudeEnvelope },
                    { kLpfEnvSyncMode, &graph.lowPassCutoff.envelope, nullptr },
                    { kHpfEnvSyncMode, &graph.highPassCutoff.envelope, nullptr } } }
{
}

// The value is stored before apply runs, because many cases read it back together with its
// partners, such as the two phaser limits or a sync switch. An index out of range changes nothing,
// not even the stored rate.
void VoiceParameters::set (int index, float x, double rate)
{
    if (! isParameterIndex (index))
        return;

    sampleRate = rate;
    values[(size_t) index] = x;
    apply (index, x);
}

void VoiceParameters::reapply (int index, double rate)
{
    if (isParameterIndex (index))
        set (index, values[(size_t) index], rate);
}

float VoiceParameters::get (int index) const noexcept
{
    return isParameterIndex (index) ? values[(size_t) index] : 0.0f;
}

// The whole list is applied whichever modes are on: in a group that runs free, synced values are
// turned away or the active value is written again. bpm must be above 0, since synced delay
// lengths are divided by it.
void VoiceParameters::setTempo (float bpm, double rate)
{
    tempo = bpm;
    sampleRate = rate;
    reapplyAll ({ kBleepSyncRate, kBleepSyncDelayTime, kBleepSyncEnvTime,
                  kVibraSyncRate, kVibraSyncDelayTime, kVibraSyncEnvTime,
                  kLfo1SyncRate, kLfo1SyncDelayTime, kLfo1SyncEnvTime,
                  kAmpEnvSyncAttack, kAmpEnvSyncHold, kAmpEnvSyncDecay, kAmpEnvSyncRelease,
                  kLpfEnvSyncAttack, kLpfEnvSyncHold, kLpfEnvSyncDecay, kLpfEnvSyncRelease,
                  kHpfEnvSyncAttack, kHpfEnvSyncHold, kHpfEnvSyncDecay, kHpfEnvSyncRelease,
                  kDelaySyncLengthL, kDelaySyncLengthR });
}

// These settings are counted in samples or tied to the rate. kDelaySyncMode stands for the delay
// lengths, as applying it recomputes the pair in use and with it the feedback.
void VoiceParameters::reapplyRateDependent (double rate)
{
    sampleRate = rate;
    reapplyAll ({ kSpread, kDelaySyncMode, kEq1Frq, kEq2Frq });
}

// Does not check indices, so callers must pass valid ones. apply calls it again for dependent
// parameters, for example from kDelaySyncMode to the lengths and on to the feedback, where the
// chain ends.
void VoiceParameters::reapplyAll (std::initializer_list<int> indices)
{
    for (int index : indices)
        apply (index, values[(size_t) index]);
}

//==============================================================================
void VoiceParameters::apply (int index, float x)
{
    // A group returns true for every index it owns, even when the value is not in use in the
    // current mode, so such an index never reaches the switch.
    if (applyModulatorGroup (index, x) || applyEnvelopeGroup (index, x))
        return;

    switch (index)
    {
        case kOscPhase:         graph.oscillator.setPhaseOffset (x); break;
        // The detune is the reciprocal of a whole number: x = 0.3 gives 0.01 * 0.09 = 0.0009, 1 /
        // 0.0009 = 1111.1, cut to 1111, so 1/1111. Tiny x goes to 0 to avoid dividing by zero, and
        // long long is needed because x = 0.0001 already gives about 1e10.
        case kOscMod:
            if (x < 0.0001f)
                graph.oscillator.setDetune (0.0f);
            else
                graph.oscillator.setDetune (1.0f / (float) (long long) (1.0f / (0.01f * x * x)));
            break;
        case kOscMultiLevel:    graph.oscillator.setMultiLevel (x); break;
        case kOscMultiSpread:   graph.oscillator.setStereoSpread (x); break;
        case kOscLowCut:        graph.oscillator.setFundamentalLevel (x); break;
        case kOscWave:
            graph.oscillator.setOddLevel (1.0f);
            graph.oscillator.setEvenLevel (1.0f - x);
            break;
        case kOscMass:          graph.oscillator.setMassAmount (x); break;
        case kOscMassRate:      graph.oscillator.setMassRate (x); break;
        case kOscMassSpread:    graph.oscillator.setMassVariation (x); break;
        case kOscTrim:          forBoth (graph.oscillatorTrim, [x] (auto& u) { u.setGain (levelCurve (x)); }); break;

        case kPitchPorta:       graph.portamento.setTime (timeCurve (x)); break;
        case kPitchOctave:      graph.tuneRatio.setValue (ratioCurve (x)); break;
        case kPitchEnvTime:
        case kPitchEnvLevel:
            // Each note starts ENV DEPTH away from its pitch and glides back over ENV TIME.
            graph.pitchEnvelope.setSegment (0.0f, ratioCurve (value (kPitchEnvLevel)), 0.5f, 0);
            graph.pitchEnvelope.setSegment (timeCurve (value (kPitchEnvTime)), 1.0f, 0.75f, 1);
            break;
        case kPitchLfo1Level:   graph.pitchLfoDepth.setGain (x - 0.5f); break;

        case kLpfCutoffPitchLevel:
        case kLpfCutoffEnvLevel:
        case kLpfCutoffLfoLevel:
            applyFilterCutoff (graph.lowPassCutoff, index - kLpfCutoffPitchLevel, x);
            break;
        case kLpfResonance:     forBoth (graph.lowPass, [x] (auto& u) { u.setResonance (x); }); break;
        // Left reads the LFO's positive half and right its negative half, so the opposite signs
        // lower the cutoff on both sides. With x = 0.5, LFO 0.8 gives left 1 - 0.4 = 0.6, and LFO
        // -0.8 gives right the same 0.6.
        case kLpfCutoffSpread:
            graph.lowPassSpread[0].set (-x, 1.0f);
            graph.lowPassSpread[1].set (x, 1.0f);
            break;
        case kHpfCutoffPitchLevel:
        case kHpfCutoffEnvLevel:
        case kHpfCutoffLfoLevel:
            applyFilterCutoff (graph.highPassCutoff, index - kHpfCutoffPitchLevel, x);
            break;
        case kHpfResonance:     forBoth (graph.highPass, [x] (auto& u) { u.setResonance (x); }); break;

        case kSpreadLfoRate:    graph.spreadLfo.setFrequency (rateCurve (x)); break;
        case kSpread:
        {
            // Decibels of shelf gain and samples of delay (up to 0.5 ms) per unit of spread LFO.
            graph.spreadShelfDepth[0].setGain (-10.0f * x);
            graph.spreadShelfDepth[1].setGain (10.0f * x);
            const float s = x * (float) sampleRate * 0.0005f;
            // The right channel's LFO half is negative, so its negated depth makes a delay of 0 or
            // more. At 44100 Hz and x = 1 the largest delay is 22.05 samples.
            graph.spreadDelayDepth[0].setGain (s);
            graph.spreadDelayDepth[1].setGain (-s);
            break;
        }

        case kVibraTune:        graph.vibratoDepth.setGain (vibratoDepthCurve (x)); break;
        case kBleepTune:
        {
            // The square's +-1 becomes 2N or 0: the trill alternates between the note and a shift.
            const float n = (x - 0.5f) * 0.5f;
            graph.trillShape.set (n, n);
            break;
        }

        case kAmp:              forBoth (graph.masterTrim, [x] (auto& u) { u.setGain (levelCurve (x)); }); break;
        case kAmpLfoLevel:      graph.amplitudeLfoShape.set (x, 1.0f); break;
        case kDrive:            applyDrive (x); break;

        case kPhaserEnable:     forBoth (graph.phaserBypass, [x] (auto& u) { u.setBypass (1.0f - x); }); break;
        case kPhaserDepth:      forBoth (graph.phaser, [x] (auto& u) { u.setDepth (x); }); break;
        case kPhaserRate:       forBoth (graph.phaser, [x] (auto& u) { u.setRate (x); }); break;
        case kPhaserRangeMin:
        case kPhaserRangeMax:
        {
            const float minHz = frequencyCurve (value (kPhaserRangeMin));
            const float maxHz = frequencyCurve (value (kPhaserRangeMax));
            forBoth (graph.phaser, [=] (auto& u) { u.setRange (minHz, maxHz); });
            break;
        }
        case kPhaserFeedback:   forBoth (graph.phaser, [x] (auto& u) { u.setFeedback (x); }); break;

        case kDelayEnable:
        {
            const bool muted = x != 1.0f;
            forBoth (graph.hpDelayMute, [muted] (auto& u) { u.setMuted (muted); });
            forBoth (graph.bpDelayMute, [muted] (auto& u) { u.setMuted (muted); });
            break;
        }
        case kDelaySyncMode:
            if (x != 1.0f)
                reapplyAll ({ kDelayLengthL, kDelayLengthR });
            else
                reapplyAll ({ kDelaySyncLengthL, kDelaySyncLengthR });
            break;
        case kDelayLengthL:
        case kDelaySyncLengthL: applyDelayLength (0); break;
        case kDelayLengthR:
        case kDelaySyncLengthR: applyDelayLength (1); break;
        case kHpfDelayMix:      forBoth (graph.hpDelaySend, [x] (auto& u) { u.setGain (x); }); break;
        case kHpfDelayFeedback: applyFeedback (graph.hpDelay, x); break;
        // The echo's cutoff is a multiple of the note frequency: x = 0 gives 1, 0.5 gives 32 and 1
        // gives 1024.
        case kHpfDelayCutoff:   graph.hpDelayTune.setGain (std::pow (2.0f, 10.0f * x)); break;
        case kBpfDelayMix:      forBoth (graph.bpDelaySend, [x] (auto& u) { u.setGain (x); }); break;
        case kBpfDelayFeedback: applyFeedback (graph.bpDelay, x); break;
        case kBpfDelayCutoff:   graph.bpDelayTune.setValue (std::pow (2.0f, 10.0f * x)); break;

        case kEqEnable:         forBoth (graph.equaliserBypass, [x] (auto& u) { u.setBypass (1.0f - x); }); break;
        case kEq1Type: case kEq1Frq: case kEq1Q: case kEq1Gain:
            applyEqualiserBand (graph.eqBand1, index - kEq1Type, x);
            break;
        case kEq2Type: case kEq2Frq: case kEq2Q: case kEq2Gain:
            applyEqualiserBand (graph.eqBand2, index - kEq2Type, x);
            break;

        case kMasterLevel:      forBoth (graph.masterGain, [x] (auto& u) { u.setGain (levelCurve (x)); }); break;

        default:
            // Read elsewhere: the retrigger switches, the bend range and the
            // velocity sensitivity.
            break;
    }
}

//==============================================================================
bool VoiceParameters::applyModulatorGroup (int index, float x)
{
    for (const auto& group : modulators)
    {
        const int first = group.firstTime;

        if (index == group.syncSwitch)
        {
            const int from = x != 1.0f ? first : first + syncedOffset;
            reapplyAll ({ from + rateOffset, from + delayOffset, from + fadeOffset });
            return true;
        }

        if (index < first || index >= first + 2 * syncedOffset)
            continue;

        const bool synced = index >= first + syncedOffset;
        // A value for the mode not in use stays stored and takes effect when the switch changes.
        // Without this test it would overwrite the segments of the active mode.
        if (synced ? ! isSynced (group.syncSwitch) : ! isFree (group.syncSwitch))
            return true;

        const int modeFirst = synced ? first + syncedOffset : first;
        const auto time = [this, synced] (float v) { return synced ? syncedTime (v, tempo) : timeCurve (v); };

        switch (index - modeFirst)
        {
            case rateOffset:
                group.source.setFrequency (synced ? syncedRate (x, tempo) : rateCurve (x));
                break;
            case delayOffset:
                group.fade.setSegment (time (x), 0.0f, 0.5f, ModulatorFade::delay);
                break;
            default:
            {
                // Fade and hold share this branch because together they define three segments;
                // fade-out lasts as long as fade-in.
                const float hold = value (modeFirst + holdOffset);
                applyFadeSegments (group.fade, time (value (modeFirst + fadeOffset)), time (hold), hold);
                break;
            }
        }
        return true;
    }
    return false;
}

// holdValue is the raw parameter, not milliseconds, so the test for its maximum means the same in
// free and synced mode.
void VoiceParameters::applyFadeSegments (SPKit::CubicEnv& fade, float fadeMs, float holdMs, float holdValue)
{
    fade.setSegment (fadeMs, 1.0f, 0.25f, ModulatorFade::fadeIn);
    fade.setSegment (holdMs, 1.0f, 0.25f, ModulatorFade::hold);
    // HOLD at its maximum keeps the full depth for ever; otherwise fade out again.
    fade.setSegment (fadeMs, holdValue != 1.0f ? 0.0f : 1.0f, 0.25f, ModulatorFade::fadeOut);
}

//==============================================================================
bool VoiceParameters::applyEnvelopeGroup (int index, float x)
{
    for (const auto& group : envelopes)
    {
        const int s = group.syncSwitch;

        if (index < s || index > s + syncedReleaseOffset)
            continue;

        const auto offset = index - s;

        if (offset == 0)
        {
            if (x != 1.0f)
                reapplyAll ({ s + attackOffset, s + holdTimeOffset, s + decayOffset, s + releaseOffset });
            else
                reapplyAll ({ s + syncedAttackOffset, s + syncedHoldOffset, s + syncedDecayOffset, s + syncedReleaseOffset });
            return true;
        }

        // Handled before the mode check because sustain serves both modes. The decay time comes
        // from the active mode whichever index arrived. The level goes to two segments, since
        // decay must end where sustain holds, or the envelope would drift during a held note.
        if (offset == decayOffset || offset == sustainOffset || offset == syncedDecayOffset)
        {
            const float decay = isSynced (s) ? syncedTime (value (s + syncedDecayOffset), tempo)
                                             : timeCurve (value (s + decayOffset));
            const float sustain = value (s + sustainOffset);
            setEnvelopeSegment (group, decay, sustain, decaySegment);
            setEnvelopeSegment (group, sustainMs, sustain, sustainSegment);
            return true;
        }

        const bool synced = offset >= syncedAttackOffset;
        if (synced ? ! isSynced (s) : ! isFree (s))
            return true;

        const float ms = synced ? syncedTime (x, tempo) : timeCurve (x);

        switch (offset)
        {
            case attackOffset:
            case syncedAttackOffset:  setEnvelopeSegment (group, ms, 1.0f, attackSegment); break;
            case holdTimeOffset:
            case syncedHoldOffset:    setEnvelopeSegment (group, ms, 1.0f, holdSegment); break;
            default:                  setEnvelopeSegment (group, ms, 0.0f, releaseSegment); break;
        }
        return true;
    }
    return false;
}

void VoiceParameters::setEnvelopeSegment (const EnvelopeGroup& group, float ms, float target, int segment)
{
    if (group.filterEnvelope != nullptr)
        group.filterEnvelope->setSegment (ms, target, segment);
    else
        forBoth (*group.amplitudeEnvelope, [=] (auto& u) { u.setSegmentKeepCurve (ms, target, segment); });
}

//==============================================================================
void VoiceParameters::applyFilterCutoff (CutoffChain& chain, int offset, float x)
{
    switch (offset)
    {
        case 0: // tune: key tracking ratio
            chain.keyTracking.setGain (ratioCurve (x));
            break;
        case 1: // envelope amount; below the centre the envelope is inverted (1 - level)
            // The depth is never negative, so the envelope can only raise the cutoff above its
            // tuned value. x = 0.75 at level 1 gives 2^(20 * 0.25) = 32 times; x = 0.25 gives that
            // factor at level 0 and falls back to 1 at level 1.
            if (x < 0.5f)
                chain.envelopePolarity.set (-1.0f, 1.0f);
            else
                chain.envelopePolarity.set (1.0f, 0.0f);
            chain.envelopeDepth.setGain (std::abs (x - 0.5f));
            break;
        default: // LFO amount
            chain.lfoDepth.setGain (x - 0.5f);
            break;
    }
}

void VoiceParameters::applyEqualiserBand (StereoPair<SPKit::BiQuad>& band, int offset, float x)
{
    switch (offset)
    {
        // The cast cuts off the fraction, so x = 0.99 gives type 5 and only x = 1 reaches type 6.
        case 0:  forBoth (band, [x] (auto& u) { u.setType ((int) (6.0f * x)); }); break;       // 0 low-pass .. 6 high shelf
        case 1:  forBoth (band, [x] (auto& u) { u.setFrequency (frequencyCurve (x)); }); break;
        case 2:  forBoth (band, [x] (auto& u) { u.setQ (x); }); break;
        default: forBoth (band, [x] (auto& u) { u.setGain ((x - 0.5f) * 100.0f); }); break;    // +-50 dB
    }
}

void VoiceParameters::applyDrive (float x)
{
    // Below 0.1 the stage crossfades from the dry signal to the tube at 0.1.
    float amount = x;
    if (x < 0.1f)
    {
        // x = 0.05 gives a bypass of 0.5, midway between dry and tube, while the drive amount
        // stays at 0.1.
        forBoth (graph.driveBypass, [x] (auto& u) { u.setBypass (1.0f - x / 0.1f); });
        amount = 0.1f;
    }
    else
    {
        forBoth (graph.driveBypass, [] (auto& u) { u.setBypass (0.0f); });
    }

    // The eighth power keeps the lower range gentle: amount 0.1 gives pre 0.65, 0.5 about 3.4 and
    // 1 gives 64.01. post makes up for it so that pre * post is 0.5, until its floor of 0.45 is
    // reached at a pre of about 1.11.
    const float pre = (amount * 0.1f + std::pow (amount, 8.0f) * 0.9f) * 64.0f + 0.01f;
    const float post = std::max (0.5f / pre, 0.45f);
    forBoth (graph.drivePreGain, [pre] (auto& u) { u.setGain (pre); });
    forBoth (graph.drivePostGain, [post] (auto& u) { u.setGain (post); });
}

void VoiceParameters::applyDelayLength (int channel)
{
    auto* hp = graph.hpDelay.getChannel (channel);
    auto* bp = graph.bpDelay.getChannel (channel);
    const float rate = (float) sampleRate;
    int n;

    if (isSynced (kDelaySyncMode))
    {
        // A synced delay too long for the line drops by octaves of time until it fits.
        const float s = value (channel == 0 ? kDelaySyncLengthL : kDelaySyncLengthR);
        n = (int) (rate * beatDivision (s) / (tempo / 60.0f));
        // Halving keeps the echo in time with the beat, which cutting it to the maximum would not.
        // Only the high-pass line is asked for its maximum, so the band-pass line must be at least
        // as long.
        while (hp->getMaxLength() < n)
            n /= 2;
    }
    else
    {
        const float u = value (channel == 0 ? kDelayLengthL : kDelayLengthR);
        // Free times reach 4000 ms, so u = 0.25 is 1000 ms; a length beyond the line is simply
        // cut.
        n = std::min ((int) (u * 4000.0f * rate / 1000.0f), hp->getMaxLength());
    }

    hp->setLength (n);
    bp->setLength (n);
    // The feedback depends on the ratio of both lengths, so it has to be set again after either
    // one changes.
    reapplyAll ({ kHpfDelayFeedback, kBpfDelayFeedback });
}

void VoiceParameters::applyFeedback (SPKit::StereoDelay& delay, float x)
{
    // The longer channel's feedback is lowered by the square root of the
    // length ratio, so both channels die away at similar speeds.
    delay.setCrossFeed (0.2f);
    const float rate = (float) sampleRate;
    const float a = (float) delay.getChannel (0)->getLength() * 1000.0f / rate;
    const float b = (float) delay.getChannel (1)->getLength() * 1000.0f / rate;
    // With a = 500 ms and b = 125 ms left gets x * sqrt(0.25) = 0.5x and right keeps x; equal
    // lengths leave both at x. The strict comparison also keeps the divisor above 0 when a length
    // is 0.
    delay.getChannel (0)->setFeedback (b < a ? x * std::sqrt (b / a) : x);
    delay.getChannel (1)->setFeedback (a < b ? x * std::sqrt (a / b) : x);
}

} // namespace Quenwick
