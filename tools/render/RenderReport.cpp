/*
 * Formats the results of a render as text and judges whether its sound is usable. The level
 * figures come from the SignalStats inside the summary, so report and verdict rest on the same
 * counts.
 */
#include "RenderReport.h"

#include <cmath>

namespace Quenwick::Render
{
namespace
{
// A level of 0.5 gives "-6.0 dBFS". Zero is handled apart because its logarithm is minus infinity.
juce::String decibels (double level)
{
    if (level <= 0.0)
        return "-inf dBFS";
    return juce::String (20.0 * std::log10 (level), 1) + " dBFS";
}
} // namespace

std::optional<double> realTimeFactor (double audioSeconds, double cpuSeconds)
{
    // The negated comparison also catches NaN. A short render can measure zero CPU time, and
    // dividing by it would give no meaningful factor; 6.5 s of audio in 0.13 s gives 50.
    if (! (cpuSeconds > 0.0))
        return std::nullopt;
    return audioSeconds / cpuSeconds;
}

bool hasUsableSound (const SignalStats& stats)
{
    return ! stats.isSilent() && stats.nonFiniteCount() == 0;
}

juce::String formatReport (const RenderSummary& summary)
{
    const auto& stats = summary.stats;
    const auto factor = realTimeFactor (summary.audioSeconds, summary.cpuSeconds);

    juce::String text;
    text << "plug-in:       " << summary.pluginName << " (" << summary.format << ", "
         << summary.manufacturer << ")\n"
         << "rendered:      " << juce::String (summary.audioSeconds, 3) << " s, "
         << summary.numChannels << " channels at " << juce::String (summary.sampleRate, 0)
         << " Hz in blocks of " << summary.blockSize << "\n"
         << "peak:          " << juce::String (stats.peak(), 6) << " (" << decibels (stats.peak()) << ")\n"
         << "rms:           " << juce::String (stats.rms(), 6) << " (" << decibels (stats.rms()) << ")\n"
         << "nan/inf:       " << juce::String (stats.nonFiniteCount()) << " of "
         << juce::String (stats.sampleCount()) << " samples\n"
         << "cpu:           " << juce::String (summary.cpuSeconds, 3) << " s\n"
         << "real-time:     " << (factor ? juce::String (*factor, 1) + "x" : juce::String ("not measurable"))
         << "\n";

    if (stats.isSilent())
        text << "output is silent\n";

    return text;
}

} // namespace Quenwick::Render
