#pragma once

#include "params/ParameterListener.h"
#include "params/ParameterTable.h"
#include "synth/SynthesizerVoice.h"

#include <array>

namespace Quenwick
{

// The instrument's single voice. It listens to every parameter on the audio
// queue and is told the host tempo. Until its unit graph is built it keeps
// the note bookkeeping and writes silence into its part of the output.
class SelvoraVoice : public SynthesizerVoice,
                     public ParameterListener
{
public:
    SelvoraVoice();
    ~SelvoraVoice() override;

    bool canPlaySound (SynthesizerSound* sound) override;
    void startNote (int note, float velocity, SynthesizerSound* sound, int pitchWheelPosition) override;
    void changeNote (int note, float velocity, SynthesizerSound* sound, int pitchWheelPosition) override;
    void stopNote (bool allowTailOff) override;
    void pitchWheelMoved (int value) override;
    void controllerMoved (int controller, int value) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;

    void parameterChanged (int index, float value) override;

    // Tempo in beats per minute for tempo-synced times.
    void setTempo (float bpm);
    float getTempo() const noexcept { return tempo; }

    // Brings every unit back to its initial state.
    void resetUnits();

    float getParameterValue (int index) const noexcept;

private:
    std::array<float, kNumParameters> parameterValues {};
    float tempo = 120.0f;
};

} // namespace Quenwick
