#pragma once

#include "params/ParameterTable.h"
#include "synth/VoiceGraph.h"

#include <array>

namespace Quenwick
{

/*  Maps the 122 parameter values of the voice onto the settings of its unit
    graph. Every value is stored before its handler runs, because handlers
    read other stored values: the sync switches choose between free and
    tempo-synced times, the decay rows read their sustain, the delay lengths
    decide the feedback balance. Re-applying an index runs its handler again
    with the stored value.

    Settings kept in samples (spread delay depth, delay lengths) are converted
    with the playback rate passed in with each call. Audio thread only; a
    handler is a few unit calls and never allocates. */
class VoiceParameters
{
public:
    explicit VoiceParameters (VoiceGraph& graph);

    /** Stores value and applies it; indices outside 0..kNumParameters - 1 are ignored. */
    void set (int index, float value, double sampleRate);

    /** Runs the handler of index again with its stored value. */
    void reapply (int index, double sampleRate);

    /** Last value received for index (0 before any); 0 outside the table. */
    float get (int index) const noexcept;

    /** Stores the tempo and re-applies every tempo-synced rate, time and delay length. */
    void setTempo (float bpm, double sampleRate);
    float getTempo() const noexcept { return tempo; }

    /** Re-applies the settings that were converted or limited with the
        playback rate when they arrived: the spread delay depth, the delay
        lengths (and so the feedback balance) and the equaliser frequencies. */
    void reapplyRateDependent (double sampleRate);

private:
    /** A modulation source with its fade: a sync switch, then from firstTime
        on rate, delay, fade, hold, and the same four synced. */
    struct ModulatorGroup
    {
        int syncSwitch;
        int firstTime;
        SPKit::Oscillator& source;
        SPKit::CubicEnv& fade;
    };

    /** An envelope's times: switch, then attack, hold, decay, sustain,
        release, and synced attack, hold, decay, release. The amplitude
        envelopes (a pair, curves kept) or one filter envelope. */
    struct EnvelopeGroup
    {
        int syncSwitch;
        SPKit::Envelope* filterEnvelope;
        StereoPair<SPKit::CubicEnv>* amplitudeEnvelope;
    };

    void apply (int index, float x);
    bool applyModulatorGroup (int index, float x);
    bool applyEnvelopeGroup (int index, float x);
    void applyFilterCutoff (CutoffChain& chain, int offset, float x);
    void applyFadeSegments (SPKit::CubicEnv& fade, float fadeMs, float holdMs, float holdValue);
    void setEnvelopeSegment (const EnvelopeGroup& group, float ms, float target, int segment);
    void applyEqualiserBand (StereoPair<SPKit::BiQuad>& band, int offset, float x);
    void applyDrive (float x);
    void applyDelayLength (int channel);
    void applyFeedback (SPKit::StereoDelay& delay, float x);
    void reapplyAll (std::initializer_list<int> indices);

    bool isSynced (int syncSwitch) const noexcept { return values[(size_t) syncSwitch] == 1.0f; }
    bool isFree (int syncSwitch) const noexcept { return values[(size_t) syncSwitch] == 0.0f; }
    float value (int index) const noexcept { return values[(size_t) index]; }

    VoiceGraph& graph;
    std::array<float, kNumParameters> values {};
    float tempo = 120.0f;
    double sampleRate = 44100.0;

    const std::array<ModulatorGroup, 3> modulators;
    const std::array<EnvelopeGroup, 3> envelopes;
};

} // namespace Quenwick
