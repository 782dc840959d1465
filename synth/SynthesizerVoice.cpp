/*
 * Tells whether a voice answers a channel, and frees it; a free voice answers none.
 */
#include "synth/SynthesizerVoice.h"

bool SynthesizerVoice::isPlayingChannel (int midiChannel) const
{
    return currentlyPlayingSound != nullptr && currentlyPlayingSound->appliesToChannel (midiChannel);
}

void SynthesizerVoice::clearCurrentNote() noexcept
{
    currentlyPlayingNote = -1;
    currentlyPlayingSound = nullptr;
}
