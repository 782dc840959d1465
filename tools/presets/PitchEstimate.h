#pragma once

namespace Quenwick::PresetDesign
{

/** Fundamental frequency of a stretch of mono signal with the YIN method
    (cumulative mean normalised difference, threshold 0.15), searched between
    minHz and maxHz; 0 when the stretch is too short or silent. */
double estimatePitch (const float* samples, int numSamples, double sampleRate, double minHz, double maxHz);

} // namespace Quenwick::PresetDesign
