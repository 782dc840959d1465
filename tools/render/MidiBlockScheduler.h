#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace Quenwick::Render
{

/** Hands the events of a phrase to consecutive blocks of audio.

    An event at t seconds belongs to sample round (t * sampleRate); it is put
    into the block that contains that sample, at its offset inside the block.
    Blocks must be asked for in order and without gaps; every event is
    delivered exactly once whatever the block sizes are. */
class MidiBlockScheduler
{
public:
    MidiBlockScheduler (const juce::MidiMessageSequence& phrase, double sampleRate);

    /** Clears dest and fills it with the events of the samples
        [blockStart, blockStart + numSamples). */
    void fillBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& dest);

private:
    const juce::MidiMessageSequence& phrase;
    double sampleRate;
    int nextEvent = 0;
};

} // namespace Quenwick::Render
