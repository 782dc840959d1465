#include "Loudness.h"

#include <ebur128.h>

#include <cmath>
#include <memory>
#include <vector>

namespace Quenwick::PresetDesign
{

namespace
{
struct StateDeleter
{
    void operator() (ebur128_state* state) const noexcept { ebur128_destroy (&state); }
};

double toDecibels (double gain) noexcept
{
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -200.0;
}
} // namespace

LoudnessMeasurement measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    LoudnessMeasurement result;
    const auto numChannels = audio.getNumChannels();
    const auto numSamples = audio.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return result;

    std::unique_ptr<ebur128_state, StateDeleter> state (
        ebur128_init ((unsigned int) numChannels, (unsigned long) sampleRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
    if (state == nullptr)
        return result;

    std::vector<float> interleaved ((size_t) numChannels * (size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
            interleaved[(size_t) (i * numChannels + c)] = audio.getSample (c, i);

    if (ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) numSamples) != EBUR128_SUCCESS)
        return result;

    double loudness = 0.0;
    if (ebur128_loudness_global (state.get(), &loudness) == EBUR128_SUCCESS && std::isfinite (loudness))
        result.integratedLufs = loudness;

    double peak = 0.0;
    for (int c = 0; c < numChannels; ++c)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (state.get(), (unsigned int) c, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max (peak, channelPeak);
    }
    result.truePeakDb = toDecibels (peak);
    return result;
}

} // namespace Quenwick::PresetDesign
