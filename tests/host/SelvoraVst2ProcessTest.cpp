// Selvora played by a VST 2 host at several sample rates and block sizes:
// open, resume, notes through effProcessEvents, processReplacing, suspend,
// close.

#include "SelvoraVst2Fixture.h"
#include "Vst2Phrase.h"

#include <cmath>
#include <tuple>

namespace Quenwick::HostTest
{
namespace
{
struct RenderResult
{
    long long nonFinite = 0;
    double peak = 0.0;
};

RenderResult play (Vst2Effect& effect, double sampleRate, int blockSize)
{
    RenderResult result;
    playTestPhrase (effect, sampleRate, blockSize, [&result] (const auto& outputs, int numSamples)
    {
        for (const auto& channel : outputs)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto sample = channel[(size_t) i];
                if (! std::isfinite (sample))
                    ++result.nonFinite;
                else
                    result.peak = std::max (result.peak, (double) std::abs (sample));
            }
    });
    return result;
}

class SelvoraVst2Playing : public SelvoraVst2,
                           public ::testing::WithParamInterface<std::tuple<double, int>>
{
};

// Every output sample is written (the buffers start as NaN) and finite.
TEST_P (SelvoraVst2Playing, RendersFiniteOutput)
{
    const auto [sampleRate, blockSize] = GetParam();

    effect->start (sampleRate, blockSize);
    const auto result = play (*effect, sampleRate, blockSize);
    effect->stop();
    effect->close();

    EXPECT_EQ (result.nonFinite, 0);
    EXPECT_LT (result.peak, 16.0);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, SelvoraVst2Playing,
                          ::testing::Combine (::testing::Values (44100.0, 96000.0),
                                              ::testing::Values (1, 2, 64, 1000, 4096)),
                          [] (const auto& info)
                          {
                              return std::to_string ((int) std::get<0> (info.param)) + "Hz_"
                                     + std::to_string (std::get<1> (info.param)) + "Samples";
                          });

// Hosts suspend and resume around sample-rate changes; the instance plays
// again afterwards.
TEST_F (SelvoraVst2, PlaysAgainAfterSuspendAndResumeAtAnotherRate)
{
    effect->start (44100.0, 512);
    play (*effect, 44100.0, 512);
    effect->stop();

    effect->start (96000.0, 256);
    const auto result = play (*effect, 96000.0, 256);
    effect->stop();

    EXPECT_EQ (result.nonFinite, 0);
}

// The phrase is heard, at the start and again after a rate change.
TEST_F (SelvoraVst2, PhraseIsAudible)
{

    effect->start (44100.0, 512);
    EXPECT_GT (play (*effect, 44100.0, 512).peak, 1.0e-3);
    effect->stop();

    effect->start (96000.0, 256);
    EXPECT_GT (play (*effect, 96000.0, 256).peak, 1.0e-3);
    effect->stop();
}

} // namespace
} // namespace Quenwick::HostTest
