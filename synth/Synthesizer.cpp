/*
 * Plays MIDI on a set of voices with legato handling: the first key starts a voice, further keys
 * move the voices to the new note, and releasing a key returns them to the newest one still held.
 * renderNextBlock cuts the block at each event, renders up to it and passes it through
 * handleMidiEvent to the note, wheel and controller methods. heldNotes decides between starting,
 * moving and stopping, and it is one list for all channels. The public steps share one lock, which
 * a thread may take again while it holds it, so they can call each other.
 */
#include "synth/Synthesizer.h"

#include <algorithm>

namespace
{
    constexpr int sustainPedalController = 64;
    constexpr int sostenutoPedalController = 66;
    constexpr int softPedalController = 67;
    constexpr int pedalDownThreshold = 64;

    /** Velocity given to changeNote when a released key moves the voice back to a held key. */
    constexpr float returnToHeldNoteVelocity = 100.0f;

    /** MIDI channel messages are at most 3 bytes; longer events (system
        exclusive) are ignored by handleMidiEvent, so they are never copied. */
    constexpr int maxHandledMessageSize = 4;

    /** A channel of 0 or below addresses every voice. */
    bool voiceAnswersChannel (const SynthesizerVoice& voice, int midiChannel)
    {
        return midiChannel <= 0 || voice.isPlayingChannel (midiChannel);
    }

    bool soundApplies (SynthesizerSound* sound, int midiNoteNumber, int midiChannel)
    {
        return sound != nullptr && sound->appliesToNote (midiNoteNumber) && sound->appliesToChannel (midiChannel);
    }
}

Synthesizer::Synthesizer()
{
    // A note that comes before any wheel message is thus started with a centred wheel.
    std::fill (std::begin (lastPitchWheelValues), std::end (lastPitchWheelValues), pitchWheelCentre);
    // Reserved up front so that noteOn, which runs while rendering, does not allocate until more
    // keys than this are held.
    heldNotes.reserve (reservedHeldNotes);
}

Synthesizer::~Synthesizer() = default;

SynthesizerVoice* Synthesizer::getVoice (int index) const
{
    const juce::ScopedLock sl (lock);
    return voices[index];
}

SynthesizerSound* Synthesizer::getSound (int index) const
{
    const juce::ScopedLock sl (lock);
    return sounds[index].get();
}

// Add voices before setting the playback rate: setCurrentPlaybackSampleRate tells the rate to the
// voices present at that moment, and adding one does not pass it on.
SynthesizerVoice* Synthesizer::addVoice (SynthesizerVoice* newVoice)
{
    const juce::ScopedLock sl (lock);
    return voices.add (newVoice);
}

SynthesizerSound* Synthesizer::addSound (const SynthesizerSound::Ptr& newSound)
{
    const juce::ScopedLock sl (lock);
    return sounds.add (newSound);
}

int Synthesizer::getLastPitchWheelValue (int midiChannel) const noexcept
{
    // Channel 0, for one, would otherwise read in front of the array.
    if (midiChannel < 1 || midiChannel > numChannels)
        return pitchWheelCentre;

    return lastPitchWheelValues[midiChannel - 1];
}

bool Synthesizer::isSustainPedalDown (int midiChannel) const noexcept
{
    // The bit number is the channel itself, unlike the wheel values, which are stored at channel -
    // 1.
    return sustainPedalsDown[midiChannel];
}

void Synthesizer::setCurrentPlaybackSampleRate (double newRate)
{
    if (sampleRate == newRate)
        return;

    const juce::ScopedLock sl (lock);
    // Channel 0 addresses every voice, and without tail-off they stop before their rate changes
    // under them.
    allNotesOff (0, false);
    sampleRate = newRate;

    for (auto* voice : voices)
        voice->setCurrentPlaybackSampleRate (newRate);
}

void Synthesizer::renderNextBlock (juce::AudioBuffer<float>& outputAudio, const juce::MidiBuffer& inputMidi, int numSamples)
{
    // Held for the whole block, so voices and sounds cannot be added or removed between two of its
    // pieces.
    const juce::ScopedLock sl (lock);

    auto event = inputMidi.findNextSamplePosition (0);
    int position = 0;

    while (position < numSamples)
    {
        // Events at or after numSamples are not handled in this call. With 512 samples and events
        // at 100 and 300, the pieces are 0..99, 100..299 and 300..511.
        if (event == inputMidi.cend() || (*event).samplePosition >= numSamples)
        {
            renderVoices (outputAudio, position, numSamples - position);
            break;
        }

        const auto metadata = *event;
        ++event;

        // Rendered before the event is handled, so that the event takes effect exactly at its own
        // sample.
        renderVoices (outputAudio, position, metadata.samplePosition - position);
        position = metadata.samplePosition;

        // Messages this short live inside juce::MidiMessage itself: no allocation.
        if (metadata.numBytes <= maxHandledMessageSize)
            handleMidiEvent (juce::MidiMessage (metadata.data, metadata.numBytes, 0.0));
    }
}

void Synthesizer::renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    // Two events at the same position, or one at sample 0, ask for an empty piece.
    if (numSamples <= 0)
        return;

    for (int i = voices.size(); --i >= 0;)
        voices.getUnchecked (i)->renderNextBlock (outputAudio, startSample, numSamples);
}

void Synthesizer::handleMidiEvent (const juce::MidiMessage& message)
{
    const int channel = message.getChannel();

    // JUCE reports a note-on with velocity 0 as a note-off, so such a message takes the next
    // branch.
    if (message.isNoteOn())
    {
        noteOn (channel, message.getNoteNumber(), (float) message.getVelocity() / 127.0f);
    }
    else if (message.isNoteOff())
    {
        noteOff (channel, message.getNoteNumber(), true);
    }
    else if (message.isAllNotesOff() || message.isAllSoundOff())
    {
        // This test has to come before isController, because both messages are controller messages
        // and would otherwise be handled as ordinary ones.
        allNotesOff (channel, true);
    }
    else if (message.isPitchWheel())
    {
        const int wheelValue = message.getPitchWheelValue();

        if (channel >= 1 && channel <= numChannels)
        {
            // Kept for notes that start or move later; the voices that exist now are told by
            // handlePitchWheel.
            const juce::ScopedLock sl (lock);
            lastPitchWheelValues[channel - 1] = wheelValue;
        }

        handlePitchWheel (channel, wheelValue);
    }
    else if (message.isController())
    {
        handleController (channel, message.getControllerNumber(), message.getControllerValue());
    }
}

void Synthesizer::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);

    for (int i = sounds.size(); --i >= 0;)
    {
        auto* sound = sounds.getUnchecked (i).get();

        if (! soundApplies (sound, midiNoteNumber, midiChannel))
            continue;

        // The new key joins the list only after the loop, so each sound that applies takes the
        // same branch. Added earlier, the first key would count as held and never start a voice.
        if (heldNotes.empty())
        {
            // A fresh note: a voice still sounding the same note is released
            // before a voice is (re)started for it.
            for (auto* voice : voices)
                if (voice->currentlyPlayingNote == midiNoteNumber && voice->isPlayingChannel (midiChannel))
                    voice->stopNote (true);

            // Releasing with tail-off need not free a voice, and a SelvoraVoice stays taken, so
            // the next note usually gets it through stealing.
            startVoice (findFreeVoice (sound, shouldStealNotes), sound, midiChannel, midiNoteNumber, velocity);
        }
        else
        {
            // Legato: keys are held, so the sounding voice glides to the new note.
            for (int j = voices.size(); --j >= 0;)
                moveVoiceToNote (*voices.getUnchecked (j), midiNoteNumber, velocity, sound, midiChannel);
        }
    }

    // The newest key is at the back, where noteOff looks for the key to return to. The key is
    // listed even when no sound applied or no voice was found.
    heldNotes.push_back (midiNoteNumber);
}

void Synthesizer::noteOff (int midiChannel, int midiNoteNumber, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);

    // A key listed twice loses one entry per note-off, the older one first.
    const auto held = std::find (heldNotes.begin(), heldNotes.end(), midiNoteNumber);

    if (held != heldNotes.end())
        heldNotes.erase (held);

    if (heldNotes.empty())
    {
        for (int i = voices.size(); --i >= 0;)
        {
            auto* voice = voices.getUnchecked (i);

            // Only a voice still on the released note is stopped, and the sound it plays must
            // apply to that note and channel.
            if (voice->currentlyPlayingNote == midiNoteNumber
                && soundApplies (voice->currentlyPlayingSound.get(), midiNoteNumber, midiChannel))
            {
                // Cleared even when a pedal keeps the note sounding: handleSustainPedal later
                // stops exactly the voices whose key is up.
                voice->keyIsDown = false;

                if (! (isSustainPedalDown (midiChannel) || voice->sostenutoPedalDown))
                    voice->stopNote (allowTailOff);
            }
        }
    }
    else
    {
        // Keys are still held: return to the most recent of them.
        const int newestHeldNote = heldNotes.back();

        // With 60 held, pressing and releasing 64 brings the voice back to 60. Releasing 60 while
        // 64 is held sends it to 64, where it already is.
        for (int i = voices.size(); --i >= 0;)
        {
            auto* voice = voices.getUnchecked (i);
            auto* sound = voice->currentlyPlayingSound.get();

            if (soundApplies (sound, midiNoteNumber, midiChannel))
                moveVoiceToNote (*voice, newestHeldNote, returnToHeldNoteVelocity, sound, midiChannel);
        }
    }
}

// Changes pitch without a restart. noteOnTime and keyIsDown stay as they were, so a voice that has
// glided keeps its age when findFreeVoice looks for the oldest.
void Synthesizer::moveVoiceToNote (SynthesizerVoice& voice, int midiNoteNumber, float velocity,
                                   SynthesizerSound* sound, int midiChannel)
{
    voice.changeNote (midiNoteNumber, velocity, sound, getLastPitchWheelValue (midiChannel));
    voice.currentlyPlayingNote = midiNoteNumber;
    voice.currentlyPlayingSound = sound;
}

void Synthesizer::startVoice (SynthesizerVoice* voice, SynthesizerSound* sound,
                              int midiChannel, int midiNoteNumber, float velocity)
{
    // findFreeVoice returns null when no voice is free and stealing is off or no voice can play
    // the sound; the note is then dropped.
    if (voice == nullptr || sound == nullptr)
        return;

    // A stolen voice is stopped without tail-off first. That clears its current note, which is why
    // the fields below are set only afterwards.
    if (voice->currentlyPlayingSound != nullptr)
        voice->stopNote (false);

    voice->startNote (midiNoteNumber, velocity, sound, getLastPitchWheelValue (midiChannel));
    voice->currentlyPlayingNote = midiNoteNumber;
    // The counter only goes up, so the smallest value marks the voice started longest ago.
    voice->noteOnTime = ++lastNoteOnCounter;
    voice->currentlyPlayingSound = sound;
    voice->keyIsDown = true;
    // A pedal pressed during the previous note must not hold this one.
    voice->sostenutoPedalDown = false;
}

SynthesizerVoice* Synthesizer::findFreeVoice (SynthesizerSound* soundToPlay, bool stealIfNoneAvailable) const
{
    const juce::ScopedLock sl (lock);

    for (int i = voices.size(); --i >= 0;)
    {
        auto* voice = voices.getUnchecked (i);

        // A negative note number marks a free voice.
        if (voice->currentlyPlayingNote < 0 && voice->canPlaySound (soundToPlay))
            return voice;
    }

    if (! stealIfNoneAvailable)
        return nullptr;

    SynthesizerVoice* oldest = nullptr;

    for (int i = voices.size(); --i >= 0;)
    {
        auto* voice = voices.getUnchecked (i);

        if (voice->canPlaySound (soundToPlay) && (oldest == nullptr || voice->noteOnTime < oldest->noteOnTime))
            oldest = voice;
    }

    return oldest;
}

void Synthesizer::allNotesOff (int midiChannel, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);

    // Emptied whatever the channel, so the next note-on starts a voice instead of gliding. The
    // sustain pedals of all channels are let go below in the same way.
    heldNotes.clear();

    for (auto* voice : voices)
        if (voiceAnswersChannel (*voice, midiChannel))
            voice->stopNote (allowTailOff);

    sustainPedalsDown.clear();
}

void Synthesizer::handlePitchWheel (int midiChannel, int wheelValue)
{
    const juce::ScopedLock sl (lock);

    for (auto* voice : voices)
        if (voiceAnswersChannel (*voice, midiChannel))
            voice->pitchWheelMoved (wheelValue);
}

void Synthesizer::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    const juce::ScopedLock sl (lock);
    // Value 63 counts as up and 64 as down.
    const bool pedalDown = controllerValue >= pedalDownThreshold;

    switch (controllerNumber)
    {
        case sustainPedalController:   handleSustainPedal (midiChannel, pedalDown); break;
        case sostenutoPedalController: handleSostenutoPedal (midiChannel, pedalDown); break;
        case softPedalController:      handleSoftPedal (midiChannel, pedalDown); break;
        default: break;
    }

    // Pedal messages reach the voices here too, after their own handling.
    for (auto* voice : voices)
        if (voiceAnswersChannel (*voice, midiChannel))
            voice->controllerMoved (controllerNumber, controllerValue);
}

void Synthesizer::handleSustainPedal (int midiChannel, bool isDown)
{
    const juce::ScopedLock sl (lock);

    if (isDown)
    {
        // A bit number must not be negative.
        if (midiChannel >= 0)
            sustainPedalsDown.setBit (midiChannel);

        return;
    }

    // Stops the notes whose keys went up while the pedal was down; notes with the key still down
    // play on until their note-off.
    for (auto* voice : voices)
        if (voice->isPlayingChannel (midiChannel) && ! voice->keyIsDown)
            voice->stopNote (true);

    sustainPedalsDown.clearBit (midiChannel);
}

void Synthesizer::handleSostenutoPedal (int midiChannel, bool isDown)
{
    const juce::ScopedLock sl (lock);

    for (auto* voice : voices)
    {
        if (! voice->isPlayingChannel (midiChannel))
            continue;

        // The pedal holds just the voices playing on the channel at the moment it goes down:
        // noteOff leaves a flagged voice sounding, and lifting the pedal releases it. Notes
        // started later have the flag cleared by startVoice.
        if (isDown)
            voice->sostenutoPedalDown = true;
        else if (voice->sostenutoPedalDown)
            voice->stopNote (true);
    }
}

// The base class does nothing with this pedal; voices still get the controller value through
// controllerMoved.
void Synthesizer::handleSoftPedal (int, bool)
{
}
