/*
 * Turns notes, wheel moves, parameter changes and tempo into settings of the unit graph, and pulls
 * the graph's two master gains to fill the output. startNote sets pitch and velocity gain before
 * retrigger starts the envelopes, changeNote moves only the pitch, and stopNote sends the
 * envelopes into their release. Rendering does not look at the note state, so the graph sounds on
 * after a release. programChanged has to run before the new program's values come in, because it
 * sets gains to 0 that those values then fill.
 */
#include "synth/SelvoraVoice.h"

#include "synth/SelvoraSynthesizer.h"

#include <algorithm>
#include <cmath>

namespace Quenwick
{

namespace
{
    // Must not exceed the length of spareChannel, which takes a whole piece when the output has
    // one channel.
    constexpr int maxPiece = 256;

    template <typename Unit>
    void silenceAndJump (Unit& unit)
    {
        // The gain is set before the reset, so that the unit restarts from 0 and not from the old
        // program's gain.
        unit.setGain (0.0f);
        unit.reset();
    }
}

SelvoraVoice::SelvoraVoice() = default;
SelvoraVoice::~SelvoraVoice() = default;

bool SelvoraVoice::canPlaySound (SynthesizerSound* sound)
{
    // A null sound fails the cast as well and gives false.
    return dynamic_cast<SelvoraSound*> (sound) != nullptr;
}

float SelvoraVoice::noteFrequency (int note) noexcept
{
    // Equal temperament around note 69: 69 gives 440 Hz, 81 gives 880 Hz and 57 gives 220 Hz.
    return 440.0f * std::pow (2.0f, (float) (note - 69) / 12.0f);
}

//==============================================================================
void SelvoraVoice::startNote (int note, float velocity, SynthesizerSound*, int)
{
    // Compared as float because the graph receives its rate as a float; a rate that float cannot
    // hold exactly would otherwise look changed on every note.
    if ((float) getSampleRate() != graph.oscillator.getSampleRate())
        applyPlaybackRate();

    const float frequency = noteFrequency (note);
    graph.noteFrequency.setValue (frequency);
    // Without this jump the pitch would glide from the previous note, as it does after changeNote.
    graph.portamento.jumpTo (frequency);

    // 0 dB at velocity 0.7, +-60 dB per unit of velocity at full sensitivity.
    const float gain = std::pow (10.0f, parameters.get (kAmpVeloSens) * 60.0f * (velocity - 0.7f) / 20.0f);

    // From silence the new gain applies at once; from full level it takes
    // 10 ms, so a note taken over while sounding does not click.
    for (int c = 0; c < 2; ++c)
        graph.velocityGain[c].setSegment (std::max (graph.amplitudeEnvelope[c].getLevel(), 0.0f) * 10.0f, gain, 0);

    // Has to follow the loop, since it starts the velocity segment that was just set. An envelope
    // level of 0.5, for example, has given that segment 5 ms.
    retrigger();

    // The band-pass echo opens over 100 ms, then dies away over 50 s.
    forBoth (graph.bpDelayDecay, [] (auto& u) { u.startSegment (0); });
}

void SelvoraVoice::applyPlaybackRate()
{
    graph.setSampleRate ((float) getSampleRate());
    // This also centres the pitch bend, so a note that finds a new rate starts unbent.
    resetUnits();
    parameters.reapplyRateDependent (getSampleRate());
}

void SelvoraVoice::retrigger()
{
    forBoth (graph.velocityGain, [] (auto& u) { u.startSegment (0); });
    forBoth (graph.amplitudeEnvelope, [] (auto& u) { u.startSegment (0); });
    graph.lowPassCutoff.envelope.startSegment (0);
    graph.highPassCutoff.envelope.startSegment (0);
    graph.pitchEnvelope.startSegment (0);
    graph.lfoFade.startSegment (0);
    graph.vibratoFade.startSegment (0);
    graph.trillFade.startSegment (0);

    // Exactly 1 restarts the modulator with the note; at other values it runs on across notes. The
    // two modes below work alike.
    if (parameters.get (kLfo1RetrigMode) == 1.0f)
        graph.lfo.reset();
    if (parameters.get (kVibraRetrigMode) == 1.0f)
        graph.vibratoLfo.reset();
    if (parameters.get (kBleepRetrigMode) == 1.0f)
        graph.trillSquare.setPhase (0.0f);

    if (parameters.get (kOscRetrigMode) == 1.0f)
    {
        auto& osc = graph.oscillator;
        const float phase = parameters.get (kOscPhase);
        constexpr float pi = 3.14159265f;

        if (phase == 0.0f)
        {
            osc.setPhase (0.0f);
        }
        else if (osc.getDetune() > 0.0f)
        {
            // The division is why this branch needs a detune above 0: phase 0.5 at detune 0.25
            // gives 4 pi.
            osc.setPhase (2.0f * pi * phase / osc.getDetune());
        }
        else
        {
            // A temporary detune spreads the start phases of the five copies.
            osc.setDetune (0.125f);
            osc.setPhase (phase * 8.0f * pi);
            // The detune served setPhase only; left in place it would detune the note itself.
            osc.setDetune (0.0f);
        }
    }
}

void SelvoraVoice::changeNote (int note, float, SynthesizerSound*, int)
{
    // Sets only the target, and graph.portamento carries the pitch there.
    graph.noteFrequency.setValue (noteFrequency (note));
}

void SelvoraVoice::stopNote (bool allowTailOff)
{
    // Segment 4 is the release. It starts without tail-off too, since freeing the voice does not
    // stop the graph from rendering.
    graph.lowPassCutoff.envelope.startSegment (4);
    graph.highPassCutoff.envelope.startSegment (4);
    forBoth (graph.amplitudeEnvelope, [] (auto& u) { u.startSegment (4); });

    if (! allowTailOff)
        clearCurrentNote();
}

void SelvoraVoice::pitchWheelMoved (int value)
{
    // Wheel 0 gives minus the full range and 16383 plus the full range. The centre 8192 gives
    // about 0.00006 of it, as 16383 has no whole middle.
    graph.pitchBendValue.setValue (((float) value / 16383.0f - 0.5f) * parameters.get (kPitchBendRange) * 2.0f);
}

void SelvoraVoice::controllerMoved (int, int) {}

//==============================================================================
void SelvoraVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (outputBuffer.getNumChannels() < 1 || numSamples <= 0)
        return;

    float* left = outputBuffer.getWritePointer (0, startSample);
    float* right = outputBuffer.getNumChannels() > 1 ? outputBuffer.getWritePointer (1, startSample) : nullptr;

    // Left sink first: the shared buses and the oscillator rely on that order.
    for (int done = 0; done < numSamples;)
    {
        // 600 samples, for instance, are pulled as 256, 256 and 88.
        const int piece = std::min (numSamples - done, maxPiece);
        graph.masterGain[0].process (left + done, piece);
        graph.masterGain[1].process (right != nullptr ? right + done : spareChannel, piece);
        done += piece;
    }
}

//==============================================================================
void SelvoraVoice::parameterChanged (int index, float value)
{
    parameters.set (index, value, getSampleRate());
}

void SelvoraVoice::setTempo (float bpm)
{
    // At 120 beats per minute the wobble below runs at 1/3 Hz: 3 seconds, or 6 beats of half a
    // second.
    parameters.setTempo (bpm, getSampleRate());
    // One wobble cycle every 6 beats.
    graph.bpDelayWobbleLfo.setFrequency (1.0f / (360.0f / bpm));
}

void SelvoraVoice::programChanged (int)
{
    silenceAndJump (graph.pitchLfoDepth);
    silenceAndJump (graph.vibratoDepth);
    for (auto* shape : { &graph.trillShape, &graph.amplitudeLfoShape })
    {
        shape->set (0.0f, 0.0f);
        shape->reset();
    }
    forBoth (graph.oscillatorTrim, [] (auto& u) { silenceAndJump (u); });
    for (auto* chain : { &graph.lowPassCutoff, &graph.highPassCutoff })
    {
        silenceAndJump (chain->keyTracking);
        silenceAndJump (chain->lfoDepth);
        silenceAndJump (chain->envelopeDepth);
    }
    forBoth (graph.drivePreGain, [] (auto& u) { silenceAndJump (u); });
    forBoth (graph.drivePostGain, [] (auto& u) { silenceAndJump (u); });

    forBoth (graph.driveBypass, [] (auto& u) { u.reset(); });
    forBoth (graph.phaserBypass, [] (auto& u) { u.reset(); });

    forBoth (graph.hpDelaySend, [] (auto& u) { silenceAndJump (u); });
    forBoth (graph.bpDelaySend, [] (auto& u) { silenceAndJump (u); });
    forBoth (graph.equaliserBypass, [] (auto& u) { u.reset(); });
    forBoth (graph.masterTrim, [] (auto& u) { silenceAndJump (u); });

    graph.clearEchoesAndFilters();
    forBoth (graph.hpDelayFilter, [] (auto& u) { u.reset(); });

    // A releasing note is cut; a held one restarts its modulator fades.
    auto& amplitude = graph.amplitudeEnvelope[0];
    // One channel is enough to look at, since both amplitude envelopes are started and released
    // together.
    const int segment = amplitude.getCurrentSegment();
    const int last = amplitude.getNumSegments() - 1;

    // An index beyond the last segment matches neither branch, and the fades are then left alone.
    if (segment == last)
    {
        forBoth (graph.amplitudeEnvelope, [] (auto& u) { u.reset(); });
        for (auto* fade : { &graph.lfoFade, &graph.vibratoFade, &graph.trillFade })
            fade->reset();
    }
    else if (segment < last)
    {
        for (auto* fade : { &graph.lfoFade, &graph.vibratoFade, &graph.trillFade })
            fade->startSegment (0);
    }
}

void SelvoraVoice::resetUnits()
{
    graph.clearEchoesAndFilters();

    graph.pitchBendValue.setValue (0.0f);
    // With the target alone at 0 the bend would glide back; the jump ends it at once.
    graph.pitchBendGlide.jumpTo (0.0f);
}

} // namespace Quenwick
