/*
 * Derives the musical position from the block's start sample on each query, so no rounding error
 * builds up over a long render.
 */
#include "RenderPlayHead.h"

#include <cmath>

namespace Quenwick::Render
{

RenderPlayHead::RenderPlayHead (double rate, double beatsPerMinute)
    : sampleRate (rate), bpm (beatsPerMinute)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> RenderPlayHead::getPosition() const
{
    constexpr int beatsPerBar = 4;
    const auto seconds = (double) position / sampleRate;
    const auto quarterNotes = seconds * bpm / 60.0;

    PositionInfo info;
    info.setTimeInSamples (position);
    info.setTimeInSeconds (seconds);
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { beatsPerBar, 4 });
    info.setPpqPosition (quarterNotes);
    // At 44100 Hz and 120 BPM, sample 110250 is 2.5 s or 5 quarter notes: the bar began at 4, and
    // one bar is complete.
    info.setPpqPositionOfLastBarStart (std::floor (quarterNotes / beatsPerBar) * beatsPerBar);
    info.setBarCount ((juce::int64) std::floor (quarterNotes / beatsPerBar));
    info.setIsPlaying (true);
    return info;
}

} // namespace Quenwick::Render
