#pragma once

// The voice settings and note sequences that the voice benchmark, the
// callgrind driver and the golden-render tool share, and a player that
// renders them through a SelvoraSynthesizer the way the processor does.

#include "params/ParameterTable.h"
#include "plugin/FloatingPointMode.h"
#include "synth/SelvoraSynthesizer.h"
#include "synth/SelvoraVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <utility>
#include <vector>

namespace VoiceBench
{

using Settings = std::vector<std::pair<int, float>>;

/** Every parameter at its table default. */
inline Settings initSettings()
{
    return {};
}

/** The costliest sound: every module on and every modulator moving. Drive,
    phaser, both echoes, equaliser, stereo spread, the five-voice oscillator
    with detune and mass modulation, the modulation LFO on pitch, cutoffs and
    level, vibrato, trill, a pitch envelope, resonant filters with their
    envelopes, and a portamento. */
inline Settings worstCaseSettings()
{
    using namespace Quenwick;
    return {
        // Oscillator: five detuned, mass-modulated copies spread in stereo.
        { kOscMultiLevel, 1.0f }, { kOscMod, 0.5f }, { kOscMultiSpread, 0.6f }, { kOscWave, 0.3f },
        { kOscMass, 0.5f }, { kOscMassRate, 0.4f }, { kOscMassSpread, 0.5f },
        // Pitch: portamento, pitch envelope, LFO, vibrato and trill.
        { kPitchPorta, 0.2f }, { kPitchEnvTime, 0.4f }, { kPitchEnvLevel, 0.55f },
        { kPitchLfo1Level, 0.52f },
        { kLfo1SyncMode, 0.0f }, { kLfo1Rate, 0.6f }, { kLfo1EnvTime, 0.2f },
        { kVibraTune, 0.6f }, { kVibraRate, 0.6f }, { kVibraEnvTime, 0.2f },
        { kBleepSyncMode, 0.0f }, { kBleepTune, 0.52f }, { kBleepRate, 0.55f },
        // Filters with envelopes, LFO and resonance; amplitude LFO.
        { kLpfCutoffPitchLevel, 0.6f }, { kLpfCutoffEnvLevel, 0.7f }, { kLpfCutoffLfoLevel, 0.55f },
        { kLpfResonance, 0.6f }, { kLpfCutoffSpread, 0.3f }, { kLpfEnvSyncMode, 0.0f }, { kLpfEnvSustain, 0.5f },
        { kHpfCutoffPitchLevel, 0.4f }, { kHpfCutoffEnvLevel, 0.6f }, { kHpfCutoffLfoLevel, 0.55f },
        { kHpfResonance, 0.3f }, { kHpfEnvSyncMode, 0.0f }, { kHpfEnvSustain, 0.5f },
        { kAmpLfoLevel, 0.3f }, { kAmpEnvRelease, 0.3f },
        // Stereo spread: modulated delay and shelf.
        { kSpreadLfoRate, 0.5f }, { kSpread, 0.7f },
        // Drive, phaser, both echoes and the equaliser.
        { kDrive, 0.5f },
        { kPhaserEnable, 1.0f }, { kPhaserDepth, 1.0f }, { kPhaserFeedback, 0.5f },
        { kDelayEnable, 1.0f },
        { kHpfDelayMix, 0.5f }, { kHpfDelayFeedback, 0.5f }, { kHpfDelayCutoff, 0.2f },
        { kBpfDelayMix, 0.5f }, { kBpfDelayFeedback, 0.5f }, { kBpfDelayCutoff, 0.3f },
        { kEqEnable, 1.0f }, { kEq1Gain, 0.6f }, { kEq1Frq, 0.3f }, { kEq2Gain, 0.4f }, { kEq2Frq, 0.8f },
    };
}

/** A SelvoraSynthesizer with one SelvoraVoice, prepared as the processor
    prepares it: every parameter at its default, then the given settings,
    the playback rate, the tempo and a unit reset. */
class VoicePlayer
{
public:
    VoicePlayer (double sampleRate, const Settings& settings, float bpm = 120.0f)
        : rate (sampleRate)
    {
        voice = new Quenwick::SelvoraVoice();
        synth.addVoice (voice);
        synth.addSound (new Quenwick::SelvoraSound());

        for (int i = 0; i < Quenwick::kNumParameters; ++i)
            voice->parameterChanged (i, Quenwick::getDefaultParameterValue (i));
        for (const auto& [index, value] : settings)
            voice->parameterChanged (index, value);

        synth.setCurrentPlaybackSampleRate (sampleRate);
        voice->setTempo (bpm);
        voice->resetUnits();
    }

    /** Renders numSamples into buffer (which holds at least that many),
        with denormals flushed as the processor renders. */
    void render (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        const Quenwick::ScopedDenormalFlush denormalFlush;
        synth.renderNextBlock (buffer, midi, numSamples);
    }

    /** Renders `seconds` in blocks of blockSize and forgets the output. */
    void skip (double seconds, int blockSize)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int done = 0, total = samples (seconds); done < total; done += blockSize)
            render (buffer, std::min (blockSize, total - done));
    }

    int samples (double seconds) const { return (int) (seconds * rate + 0.5); }

    const double rate;
    Quenwick::SelvoraSynthesizer synth;
    Quenwick::SelvoraVoice* voice = nullptr;
    juce::MidiBuffer midi;
};

/** One step of a note sequence: at `time` seconds, `action` acts on the
    player (a note, a wheel move, a parameter). */
struct PhraseEvent
{
    double time;
    std::function<void (VoicePlayer&)> action;
};

/** A phrase that passes through every voice state: a note with a legato
    glide and a pitch-wheel move, its release into the echoes, a second note
    taken over while sounding, and a long idle tail. 4.5 s long. */
inline std::vector<PhraseEvent> testPhrase()
{
    return {
        { 0.0, [] (VoicePlayer& p) { p.synth.noteOn (1, 57, 0.8f); } },
        { 0.4, [] (VoicePlayer& p) { p.synth.noteOn (1, 64, 0.6f); } },   // legato
        { 0.7, [] (VoicePlayer& p) { p.synth.handlePitchWheel (1, 12000); } },
        { 0.9, [] (VoicePlayer& p) { p.synth.noteOff (1, 64, true); } },
        { 1.0, [] (VoicePlayer& p) { p.synth.noteOff (1, 57, true); } },
        { 1.6, [] (VoicePlayer& p) { p.synth.noteOn (1, 45, 1.0f); } },
        { 1.8, [] (VoicePlayer& p) { p.synth.handlePitchWheel (1, 8192); } },
        { 2.0, [] (VoicePlayer& p) { p.synth.noteOn (1, 69, 0.3f); } },   // taken over while sounding
        { 2.3, [] (VoicePlayer& p) { p.synth.noteOff (1, 45, true); } },
        { 2.5, [] (VoicePlayer& p) { p.synth.noteOff (1, 69, true); } },
    };
}

constexpr double testPhraseSeconds = 4.5;

/** Plays phrase from the start, in host blocks of blockSize that are split
    at the events, and returns both channels. */
inline std::pair<std::vector<float>, std::vector<float>> renderPhrase (VoicePlayer& player,
                                                                        const std::vector<PhraseEvent>& phrase,
                                                                        double seconds, int blockSize)
{
    const int total = player.samples (seconds);
    std::vector<float> left, right;
    left.reserve ((size_t) total);
    right.reserve ((size_t) total);

    juce::AudioBuffer<float> buffer (2, blockSize);
    size_t nextEvent = 0;

    for (int done = 0; done < total;)
    {
        while (nextEvent < phrase.size() && player.samples (phrase[nextEvent].time) <= done)
            phrase[nextEvent++].action (player);

        int n = std::min (blockSize, total - done);
        if (nextEvent < phrase.size())
            n = std::min (n, player.samples (phrase[nextEvent].time) - done);

        player.render (buffer, n);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
        done += n;
    }
    return { std::move (left), std::move (right) };
}

} // namespace VoiceBench
