#pragma once

#include "synth/SynthesizerSound.h"
#include "synth/SynthesizerVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Turns a MIDI stream into voice calls, with last-note priority.

    Besides the usual per-voice bookkeeping the synthesizer keeps a stack of
    held keys: while a key is held, a new note does not restart a voice but
    moves it to the new note (changeNote), and releasing the newest key moves
    it back to the most recent key still held. With a single voice this makes
    a monophonic, legato synthesizer.

    Every operation takes the synthesizer's recursive lock; renderNextBlock
    holds it for the whole block. Channels are 1..16; for allNotesOff,
    handlePitchWheel and handleController a channel of 0 or below means all
    channels. */
class Synthesizer
{
public:
    Synthesizer();
    virtual ~Synthesizer();

    virtual void noteOn (int midiChannel, int midiNoteNumber, float velocity);
    virtual void noteOff (int midiChannel, int midiNoteNumber, bool allowTailOff);
    virtual void allNotesOff (int midiChannel, bool allowTailOff);
    virtual void handlePitchWheel (int midiChannel, int wheelValue);
    virtual void handleController (int midiChannel, int controllerNumber, int controllerValue);
    virtual void handleSustainPedal (int midiChannel, bool isDown);
    virtual void handleSostenutoPedal (int midiChannel, bool isDown);
    virtual void handleSoftPedal (int midiChannel, bool isDown);

protected:
    /** A voice able to play the sound: the free one met first from the last
        voice backwards, else (if allowed) the one started longest ago. */
    virtual SynthesizerVoice* findFreeVoice (SynthesizerSound* soundToPlay, bool stealIfNoneAvailable) const;

public:
    /** Takes ownership of the voice. */
    SynthesizerVoice* addVoice (SynthesizerVoice* newVoice);
    SynthesizerSound* addSound (const SynthesizerSound::Ptr& newSound);

    int getNumVoices() const noexcept { return voices.size(); }
    SynthesizerVoice* getVoice (int index) const;
    int getNumSounds() const noexcept { return sounds.size(); }
    SynthesizerSound* getSound (int index) const;

    void setNoteStealingEnabled (bool shouldSteal) noexcept { shouldStealNotes = shouldSteal; }
    bool isNoteStealingEnabled() const noexcept { return shouldStealNotes; }

    /** On a new rate: stops every note at once and passes the rate to the voices. */
    void setCurrentPlaybackSampleRate (double newRate);
    double getSampleRate() const noexcept { return sampleRate; }

    /** Renders numSamples samples, handling each MIDI event at its sample
        position: the voices render up to the event, then the event is handled.
        Events at negative positions or at numSamples and beyond are not
        handled. Allocates nothing. Audio thread. */
    void renderNextBlock (juce::AudioBuffer<float>& outputAudio, const juce::MidiBuffer& inputMidi, int numSamples);

    /** Dispatches one MIDI message to the note, pedal, wheel and controller handlers. */
    void handleMidiEvent (const juce::MidiMessage& message);

    const juce::CriticalSection& getLock() const noexcept { return lock; }

protected:
    /** Starts the voice on a note; nothing if voice or sound is null. */
    void startVoice (SynthesizerVoice* voice, SynthesizerSound* sound, int midiChannel, int midiNoteNumber, float velocity);

    juce::CriticalSection lock;
    juce::OwnedArray<SynthesizerVoice> voices;
    juce::ReferenceCountedArray<SynthesizerSound> sounds;

    /** Keys held down, oldest first; a key pressed twice appears twice.
        Reserved up front so that the audio thread does not allocate. */
    std::vector<int> heldNotes;

private:
    static constexpr int numChannels = 16;
    static constexpr int pitchWheelCentre = 8192;
    static constexpr size_t reservedHeldNotes = 256;

    /** The last pitch-wheel position of a channel 1..16; centre for any other channel. */
    int getLastPitchWheelValue (int midiChannel) const noexcept;
    bool isSustainPedalDown (int midiChannel) const noexcept;
    void renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples);
    void moveVoiceToNote (SynthesizerVoice& voice, int midiNoteNumber, float velocity, SynthesizerSound* sound, int midiChannel);

    int lastPitchWheelValues[numChannels];
    double sampleRate = 0.0;
    juce::uint32 lastNoteOnCounter = 0;
    bool shouldStealNotes = true;
    juce::BigInteger sustainPedalsDown;

    JUCE_DECLARE_NON_COPYABLE (Synthesizer)
};
