/*
 * Walks once through a time-ordered phrase, using nextEvent as a cursor that survives between
 * calls.
 */
#include "MidiBlockScheduler.h"

#include <algorithm>
#include <cmath>

namespace Quenwick::Render
{

MidiBlockScheduler::MidiBlockScheduler (const juce::MidiMessageSequence& phraseToPlay, double rate)
    : phrase (phraseToPlay), sampleRate (rate)
{
}

void MidiBlockScheduler::fillBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& dest)
{
    dest.clear();
    const auto blockEnd = blockStart + numSamples;

    for (; nextEvent < phrase.getNumEvents(); ++nextEvent)
    {
        const auto& message = phrase.getEventPointer (nextEvent)->message;
        const auto position = std::max ((juce::int64) 0,
                                        (juce::int64) std::llround (message.getTimeStamp() * sampleRate));
        // The cursor stays here for the next block. At 44100 Hz, an event at 0.5 s is sample
        // 22050, offset 34 in the 512-sample block starting at 22016.
        if (position >= blockEnd)
            break;

        dest.addEvent (message, (int) std::max ((juce::int64) 0, position - blockStart));
    }
}

} // namespace Quenwick::Render
