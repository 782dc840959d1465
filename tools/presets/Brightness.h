#pragma once

namespace Quenwick::PresetDesign
{

/** Brightness as the magnitude-weighted mean frequency of a Hann-windowed stretch of mono
    signal (FFTW, zero-padded to a power of two); 0 for silence. */
double spectralCentroid (const float* samples, int numSamples, double sampleRate);

} // namespace Quenwick::PresetDesign
