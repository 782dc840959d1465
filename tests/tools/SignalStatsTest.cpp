/*
 * Checks the running level statistics on signals whose peak and RMS can be worked out by hand.
 * Nested vectors stand for the channels and are passed on as the array of pointers that the
 * statistics class takes. Further calls on the same object add to its totals, so several blocks
 * must give the same result as one long block.
 */
#include "SignalStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Quenwick::Render
{
namespace
{
// The vectors must hold at least one channel, and all channels must be as long as the first, whose
// size is used for all of them.
void addChannels (SignalStats& stats, std::vector<std::vector<float>>& channels)
{
    std::vector<const float*> pointers;
    for (auto& channel : channels)
        pointers.push_back (channel.data());
    stats.add (pointers.data(), (int) channels.size(), (int) channels.front().size());
}

TEST (SignalStats, SineHasItsAmplitudeAsPeakAndAmplitudeOverRootTwoAsRms)
{
    // Over whole periods the mean square of a sine is half its squared amplitude, so the RMS has
    // no error from a partial period.
    constexpr int length = 4800;        // 100 whole periods of 48 samples
    std::vector<std::vector<float>> channels (2, std::vector<float> (length));
    for (int i = 0; i < length; ++i)
    {
        channels[0][(size_t) i] = 0.5f * (float) std::sin (2.0 * M_PI * i / 48.0);
        // The second channel is inverted. Summing the channels before measuring would cancel them
        // to silence, so this shows that each one is measured separately.
        channels[1][(size_t) i] = -channels[0][(size_t) i];
    }

    SignalStats stats;
    addChannels (stats, channels);

    EXPECT_NEAR (stats.peak(), 0.5, 1.0e-6);
    EXPECT_NEAR (stats.rms(), 0.5 / std::sqrt (2.0), 1.0e-6);
    EXPECT_EQ (stats.sampleCount(), 2 * length);
    EXPECT_EQ (stats.nonFiniteCount(), 0);
    EXPECT_FALSE (stats.isSilent());
}

TEST (SignalStats, AccumulatesOverBlocks)
{
    std::vector<std::vector<float>> first { { 0.1f, -0.3f } };
    std::vector<std::vector<float>> second { { 0.0f, 0.2f, -0.1f } };

    SignalStats stats;
    addChannels (stats, first);
    addChannels (stats, second);

    EXPECT_NEAR (stats.peak(), 0.3, 1.0e-7);
    // The squares add up to 0.15 over five samples, giving about 0.173. Averaging the RMS of the
    // two blocks would give about 0.176 and fail, since the blocks differ in length.
    EXPECT_NEAR (stats.rms(), std::sqrt ((0.01 + 0.09 + 0.04 + 0.01) / 5.0), 1.0e-7);
    EXPECT_EQ (stats.sampleCount(), 5);
}

TEST (SignalStats, NonFiniteSamplesAreCountedAndKeptOutOfTheLevels)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    std::vector<std::vector<float>> channels { { 0.25f, std::numeric_limits<float>::quiet_NaN(), inf },
                                               { -inf, -0.25f, 0.0f } };
    SignalStats stats;
    addChannels (stats, channels);

    EXPECT_EQ (stats.nonFiniteCount(), 3);
    EXPECT_EQ (stats.sampleCount(), 6);
    EXPECT_NEAR (stats.peak(), 0.25, 1.0e-7);
    // Both the sum and the divisor leave out the three non-finite samples: 2 * 0.0625 over 3 gives
    // about 0.204. Dividing by all six would read too low.
    EXPECT_NEAR (stats.rms(), std::sqrt (0.125 / 3.0), 1.0e-7);
}

TEST (SignalStats, SilenceIsDecidedByThePeakAgainstMinus100Dbfs)
{
    // -100 dBFS is an amplitude of 1.0e-5. The levels lie closely on both sides, at about -100.9
    // and -99.2 dBFS, and with both signs, because the peak is an absolute value.
    struct Case { float level; bool silent; };
    for (const auto& c : { Case { 0.0f, true }, Case { 9.0e-6f, true }, Case { -9.0e-6f, true },
                           Case { 1.1e-5f, false }, Case { -1.1e-5f, false } })
    {
        std::vector<std::vector<float>> channels { { 0.0f, c.level, 0.0f } };
        SignalStats stats;
        addChannels (stats, channels);
        EXPECT_EQ (stats.isSilent(), c.silent) << "level " << c.level;
    }

    // Before any sample is added, the RMS must be 0 and not the result of dividing zero by zero.
    SignalStats empty;
    EXPECT_TRUE (empty.isSilent());
    EXPECT_EQ (empty.rms(), 0.0);
}

} // namespace
} // namespace Quenwick::Render
