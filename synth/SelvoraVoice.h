#pragma once

#include "params/ParameterListener.h"
#include "params/ParameterTable.h"
#include "state/ProgramChangeListener.h"
#include "synth/SynthesizerVoice.h"
#include "synth/VoiceGraph.h"
#include "synth/VoiceParameters.h"

namespace Quenwick
{

/*  The instrument's single voice: the fixed unit graph, driven by notes,
    the pitch wheel, the 122 parameters and the host tempo.

    The voice never frees itself on a note-off with tail-off: it keeps
    rendering, so envelopes release, echoes ring out and the modulators run
    on until the next note takes it over. Everything here runs on the audio
    thread; nothing allocates except the first note after a change of the
    playback rate, which resizes the echo lines. */
class SelvoraVoice : public SynthesizerVoice,
                     public ParameterListener,
                     public ProgramChangeListener
{
public:
    SelvoraVoice();
    ~SelvoraVoice() override;

    bool canPlaySound (SynthesizerSound* sound) override;

    /** Jumps to the note (no glide), sets the velocity gain and restarts the envelopes and fades. */
    void startNote (int note, float velocity, SynthesizerSound* sound, int pitchWheelPosition) override;

    /** Legato: glides to the note over the portamento time; envelopes, modulators and velocity stay. */
    void changeNote (int note, float velocity, SynthesizerSound* sound, int pitchWheelPosition) override;

    /** Releases the amplitude and filter envelopes; without tail-off the voice is freed as well. */
    void stopNote (bool allowTailOff) override;

    /** value 0..16383; bends by up to +-"Pitch: BEND" x 24 semitones, over a 50 ms glide. */
    void pitchWheelMoved (int value) override;

    /** Controllers reach the voice only as parameter changes. */
    void controllerMoved (int controller, int value) override;

    /** Replaces numSamples samples of channels 0 and 1 from startSample on,
        pulled from the graph in pieces of at most 256 samples. */
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;

    void parameterChanged (int index, float value) override;

    /** At the silent point of a program change, before the new values
        arrive: smoothed gains restart from 0, filters and echoes are
        cleared, a releasing note is cut and a held one restarts its fades. */
    void programChanged (int index) override;

    /** Tempo in beats per minute for tempo-synced rates, times and delay lengths. */
    void setTempo (float bpm);
    float getTempo() const noexcept { return parameters.getTempo(); }

    /** Clears the echoes and the filter states and centres the pitch bend. */
    void resetUnits();

    /** Brings the graph to the synthesizer's playback rate and resets the
        units. Reallocates the echo lines, so the processor calls it while
        preparing to play; a note that finds the rate changed calls it too. */
    void applyPlaybackRate();

    float getParameterValue (int index) const noexcept { return parameters.get (index); }

private:
    void retrigger();

    static float noteFrequency (int note) noexcept;

    VoiceGraph graph;
    VoiceParameters parameters { graph };

    // Stands in for a missing right output channel, so that both sinks are
    // still pulled every piece.
    float spareChannel[256] {};
};

} // namespace Quenwick
