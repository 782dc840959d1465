#pragma once

#include "SignalStats.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace Quenwick::Render
{

/** Everything the tool prints about one render. */
struct RenderSummary
{
    juce::String pluginName;
    juce::String manufacturer;
    juce::String format;            // "VST", "VST3", "LV2"
    double sampleRate = 0.0;
    int blockSize = 0;
    int numChannels = 0;
    double audioSeconds = 0.0;      // length of the rendered audio
    double cpuSeconds = 0.0;        // process CPU time spent inside the plug-in's processBlock
    SignalStats stats;
};

/** Audio seconds rendered per CPU second; empty when no CPU time was measured. */
std::optional<double> realTimeFactor (double audioSeconds, double cpuSeconds);

/** True when the output has sound and no NaN or infinite sample. */
bool hasUsableSound (const SignalStats& stats);

/** The multi-line report; it ends with "output is silent" when nothing reached the silence threshold. */
juce::String formatReport (const RenderSummary& summary);

} // namespace Quenwick::Render
