#pragma once

#include "PresetRecord.h"
#include "PresetRenderer.h"
#include "SoundFeatures.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace Quenwick::PresetDesign
{

struct DesignSettings
{
    static constexpr juce::int64 defaultSeed = 20261214;

    juce::int64 seed = defaultSeed;
    double targetLufs = -20.0;          // loudness every preset is trimmed to
    double loudnessTolerance = 1.0;     // LU from the target after trimming
    double maxBassCentroidHz = 350.0;   // bass presets stay dark on C2
    // Margins over the quality rules, so that small changes in the engine do
    // not push a preset over a limit.
    double maxNotePeakDb = -1.5;
    double minPresetDistance = 0.36;
    int maxRounds = 12;                 // rounds of redrawing rejected candidates
};

/** The designed bank in row order, with the measurement of each preset. */
struct DesignedBank
{
    std::vector<PresetRecord> presets;
    std::vector<SoundFeatures> features;
    int candidatesMeasured = 0;
    juce::StringArray rejections;       // "category slot.attempt: reason"
    juce::String error;                 // why the design stopped, when a render failed
    bool complete = false;
};

/** Draws candidates from the archetypes with a seeded generator, measures
    each through the plug-in, trims its "Master: TRIM" to the loudness target,
    measures again and keeps it when it meets the preset rules and is not too
    close to a preset already kept; rejected slots are redrawn. Names are
    drawn last. `progress` receives one line per round. */
DesignedBank designBank (const PresetRenderer& renderer, const DesignSettings& settings,
                         const std::function<void (const juce::String&)>& progress);

/** The generator of one attempt at one slot of a category: the same seed always draws the same candidate. */
juce::Random candidateRandom (juce::int64 seed, const juce::String& category, int slot, int attempt);

/** "Master: TRIM" value that moves a render measured at `measuredLufs` with trim `currentTrim` to `targetLufs`. */
float trimForLoudness (float currentTrim, double measuredLufs, double targetLufs);

} // namespace Quenwick::PresetDesign
