#pragma once

#include "synth/SynthesizerSound.h"

#include <juce_audio_basics/juce_audio_basics.h>

class Synthesizer;

/** One voice of the synthesizer. The synthesizer keeps the note bookkeeping
    (note, sound, start order, key and sostenuto state) in the voice and calls
    the virtual operations from its render call, on the audio thread and under
    its lock.

    Contract for subclasses: stopNote (false) frees the voice at once by
    calling clearCurrentNote(); stopNote (true) lets the sound decay and keeps
    note and sound, so that a later note takes the voice over by stealing. */
class SynthesizerVoice
{
public:
    SynthesizerVoice() = default;
    virtual ~SynthesizerVoice() = default;

    virtual bool canPlaySound (SynthesizerSound* sound) = 0;

    /** velocity is 0..1; pitchWheelPosition is the 14-bit wheel value of the note's channel (centre 8192). */
    virtual void startNote (int midiNoteNumber, float velocity, SynthesizerSound* sound, int pitchWheelPosition) = 0;

    /** Legato: moves the playing voice to another note without restarting it. */
    virtual void changeNote (int midiNoteNumber, float velocity, SynthesizerSound* sound, int pitchWheelPosition) = 0;

    virtual void stopNote (bool allowTailOff) = 0;
    virtual void pitchWheelMoved (int newPitchWheelValue) = 0;
    virtual void controllerMoved (int controllerNumber, int newControllerValue) = 0;

    /** Renders numSamples samples into outputBuffer from startSample on. */
    virtual void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) = 0;

    /** MIDI note number being played, -1 when the voice is free. */
    int getCurrentlyPlayingNote() const noexcept { return currentlyPlayingNote; }
    SynthesizerSound* getCurrentlyPlayingSound() const noexcept { return currentlyPlayingSound.get(); }
    bool isKeyDown() const noexcept { return keyIsDown; }
    bool isSostenutoPedalDown() const noexcept { return sostenutoPedalDown; }
    juce::uint32 getNoteOnTime() const noexcept { return noteOnTime; }

    /** True when the voice has a sound and that sound applies to midiChannel. */
    bool isPlayingChannel (int midiChannel) const;

    double getSampleRate() const noexcept { return sampleRate; }
    void setCurrentPlaybackSampleRate (double newRate) noexcept { sampleRate = newRate; }

protected:
    /** Frees the voice: no note, sound released. */
    void clearCurrentNote() noexcept;

private:
    friend class Synthesizer;

    double sampleRate = 44100.0;
    int currentlyPlayingNote = -1;
    juce::uint32 noteOnTime = 0;
    SynthesizerSound::Ptr currentlyPlayingSound;
    bool keyIsDown = false;
    bool sostenutoPedalDown = false;

    JUCE_DECLARE_NON_COPYABLE (SynthesizerVoice)
};
