/*
 * Checks how the measurements of a render become a verdict and a readable report. Small sample
 * lists go through the real statistics class into a summary with fixed figures, and the formatted
 * text is searched for the values worked out from them. Comparing fragments leaves the layout of
 * the report free to change.
 */
#include "RenderReport.h"

#include <gtest/gtest.h>

#include <limits>

namespace Quenwick::Render
{
namespace
{
// Measures the list as a single channel; the address of the one pointer serves as the array of
// channels.
SignalStats statsOf (std::initializer_list<float> samples)
{
    std::vector<float> data (samples);
    const float* channel = data.data();
    SignalStats stats;
    stats.add (&channel, 1, (int) data.size());
    return stats;
}

// The times give a real-time factor of 6.0 / 0.25 = 24. The channel count is a fixed figure and
// does not follow from the statistics passed in.
RenderSummary summaryWith (SignalStats stats)
{
    RenderSummary summary;
    summary.pluginName = "Selvora";
    summary.manufacturer = "Quenwick";
    summary.format = "VST";
    summary.sampleRate = 48000.0;
    summary.blockSize = 64;
    summary.numChannels = 2;
    summary.audioSeconds = 6.0;
    summary.cpuSeconds = 0.25;
    summary.stats = stats;
    return summary;
}

TEST (RenderReport, RealTimeFactorIsAudioTimeOverCpuTime)
{
    EXPECT_DOUBLE_EQ (*realTimeFactor (10.0, 0.5), 20.0);
    EXPECT_DOUBLE_EQ (*realTimeFactor (1.0, 4.0), 0.25);
    // Without a positive CPU time there is no factor, which avoids a division by zero and a
    // negative speed.
    EXPECT_FALSE (realTimeFactor (10.0, 0.0).has_value());
    EXPECT_FALSE (realTimeFactor (10.0, -1.0).has_value());
}

TEST (RenderReport, UsableSoundNeedsLevelAndOnlyFiniteSamples)
{
    EXPECT_TRUE (hasUsableSound (statsOf ({ 0.0f, 0.5f })));
    EXPECT_FALSE (hasUsableSound (statsOf ({ 0.0f, 0.0f })));
    // One sample that is not a number spoils the result, although 0.5 alone would be loud enough.
    EXPECT_FALSE (hasUsableSound (statsOf ({ 0.5f, std::numeric_limits<float>::quiet_NaN() })));
}

TEST (RenderReport, ReportNamesThePluginAndGivesTheFigures)
{
    // Infinity is counted as 1 of 3 samples but kept out of the peak, which stays at 0.5, or -6.02
    // dBFS.
    const auto text = formatReport (summaryWith (statsOf ({ 0.5f, -0.5f, std::numeric_limits<float>::infinity() })));

    EXPECT_TRUE (text.contains ("Selvora (VST, Quenwick)")) << text;
    EXPECT_TRUE (text.contains ("48000 Hz in blocks of 64")) << text;
    EXPECT_TRUE (text.contains ("0.500000 (-6.0 dBFS)")) << text;
    EXPECT_TRUE (text.contains ("1 of 3 samples")) << text;
    EXPECT_TRUE (text.contains ("24.0x")) << text;
    EXPECT_FALSE (text.contains ("output is silent")) << text;
}

TEST (RenderReport, SilentOutputIsSaidPlainly)
{
    auto summary = summaryWith (statsOf ({ 0.0f, 0.0f }));
    // Zero CPU time leaves the factor without a value, and the report has to say so in words.
    summary.cpuSeconds = 0.0;
    const auto text = formatReport (summary);

    EXPECT_TRUE (text.contains ("output is silent")) << text;
    EXPECT_TRUE (text.contains ("-inf dBFS")) << text;
    EXPECT_TRUE (text.contains ("not measurable")) << text;
}

} // namespace
} // namespace Quenwick::Render
