#include "synth/SelvoraVoice.h"

namespace Quenwick
{

SelvoraVoice::SelvoraVoice() = default;
SelvoraVoice::~SelvoraVoice() = default;

bool SelvoraVoice::canPlaySound (SynthesizerSound* sound)
{
    return sound != nullptr;
}

void SelvoraVoice::startNote (int, float, SynthesizerSound*, int) {}
void SelvoraVoice::changeNote (int, float, SynthesizerSound*, int) {}

void SelvoraVoice::stopNote (bool allowTailOff)
{
    if (! allowTailOff)
        clearCurrentNote();
}

void SelvoraVoice::pitchWheelMoved (int) {}
void SelvoraVoice::controllerMoved (int, int) {}

void SelvoraVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    for (int channel = 0; channel < juce::jmin (2, outputBuffer.getNumChannels()); ++channel)
        outputBuffer.clear (channel, startSample, numSamples);
}

void SelvoraVoice::parameterChanged (int index, float value)
{
    if (index >= 0 && index < kNumParameters)
        parameterValues[(size_t) index] = value;
}

void SelvoraVoice::setTempo (float bpm)
{
    tempo = bpm;
}

void SelvoraVoice::resetUnits() {}

float SelvoraVoice::getParameterValue (int index) const noexcept
{
    return (index >= 0 && index < kNumParameters) ? parameterValues[(size_t) index] : 0.0f;
}

} // namespace Quenwick
