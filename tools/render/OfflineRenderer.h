#pragma once

#include "SignalStats.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace Quenwick::Render
{

struct RenderSettings
{
    double sampleRate = 44100.0;
    int blockSize = 512;
    juce::int64 totalSamples = 0;
    double tempo = 120.0;           // beats per minute reported by the play head
};

/** Receives every rendered block (output channels only); returns false to stop with an error. */
using BlockSink = std::function<bool (const juce::AudioBuffer<float>& block)>;

struct RenderOutcome
{
    SignalStats stats;
    double cpuSeconds = 0.0;        // process CPU time spent in processBlock
    juce::int64 samplesRendered = 0;
    bool sinkFailed = false;
};

/** Drives a processor like a host playing offline: prepareToPlay, then
    blocks of settings.blockSize samples (the last one shorter) until
    settings.totalSamples are rendered, each with the phrase's events that
    fall into it and a playing transport, then releaseResources. Input
    channels, if any, are fed silence. */
RenderOutcome renderOffline (juce::AudioProcessor& processor,
                             const juce::MidiMessageSequence& phrase,
                             const RenderSettings& settings,
                             const BlockSink& sink);

} // namespace Quenwick::Render
