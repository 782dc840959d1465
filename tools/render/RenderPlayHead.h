#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace Quenwick::Render
{

/** A transport that plays from the start at a fixed tempo in 4/4, moved on
    by the renderer before every block. */
class RenderPlayHead final : public juce::AudioPlayHead
{
public:
    RenderPlayHead (double sampleRate, double bpm);

    void setBlockStart (juce::int64 sample) noexcept { position = sample; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double sampleRate;
    double bpm;
    juce::int64 position = 0;
};

} // namespace Quenwick::Render
