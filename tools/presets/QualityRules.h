#pragma once

#include "PresetRecord.h"
#include "SoundFeatures.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace Quenwick::PresetDesign
{

/** The limits every factory preset is held to. */
struct QualityLimits
{
    static constexpr double maxNotePeakDb = -0.5;           // sample peak of every velocity-1.0 note
    static constexpr double maxDcOffsetDb = -60.0;
    static constexpr double minChannelPeakDb = -60.0;       // "sound in both channels"
    static constexpr double maxLoudnessDeviation = 3.0;     // LU from the bank median
    static constexpr double minPadAttackSeconds = 0.080;
    static constexpr double minPadTailSeconds = 0.300;      // pads ring on after note-off
    static constexpr double maxShortTailSeconds = 1.5;      // keys, arp and bleep have decayed by then
    static constexpr double minGlideSemitones = 1.0;        // a lead is still gliding 10..40 ms into a legato note
    static constexpr double maxGlideSemitones = 7.5;        //   (the legato interval is 7 semitones)
    /** Smallest feature distance between two presets: about one control moved
        by a third of its travel, or three controls by a fifth each. */
    static constexpr double minPresetDistance = 0.33;
};

/** Failures of the rules that concern one preset on its own. */
juce::StringArray checkPresetRules (const juce::String& category, const SoundFeatures& features);

/** Parameter values followed by the measured centroid, attack and tail on
    comparable scales (octaves / 4, decades / 2). */
std::vector<double> featureVector (const PresetValues& values, const SoundFeatures& features);

double featureDistance (const std::vector<double>& a, const std::vector<double>& b);

double median (std::vector<double> values);

/** Every rule over a whole bank, the rules relative to the bank (loudness
    median, bass centroid median, distance between presets) included. Entry
    p lists the failures of preset p; all empty means the bank passes. */
std::vector<juce::StringArray> checkBank (const std::vector<PresetRecord>& presets,
                                          const std::vector<SoundFeatures>& features);

} // namespace Quenwick::PresetDesign
