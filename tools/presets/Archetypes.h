#pragma once

#include "PresetRecord.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace Quenwick::PresetDesign
{

/** How a setting's range is written: in the unit a sound designer thinks in,
    converted to the normalised value through the voice's curves. */
enum class Scale
{
    Normalised,     // the value itself
    TimeMs,         // timeCurve: 10000 x^3 ms; drawn log-uniformly
    Semitones,      // modulation depth through the 40-octave unit: x = 0.5 + s / 240
    WholeSemitones, // as Semitones, rounded to a whole interval
    Octaves,        // ratioCurve: x = 0.5 + octaves / 20
    WholeOctaves,   // as Octaves, rounded to whole octaves (transposition)
    RateHz,         // rateCurve: x = 0.5 + ln (hz) / 10; drawn log-uniformly
    VibratoSemitones,   // vibratoDepthCurve inside +-1 semitone: x = 0.5 + s / 5
    Division        // a beatDivisions position p in [low, high]: x = 1 - (p + 0.5) / 20
};

/** One parameter drawn from a range: uniform in the given scale. */
struct Setting
{
    int index;
    Scale scale;
    double low, high;
};

/** Settings applied together, with a probability (an effect, a modulator). */
struct Feature
{
    double probability;
    std::vector<Setting> settings;
};

/** The recipe of a category: what every preset of it shares and what varies. */
struct Archetype
{
    const char* category;
    int count;
    std::vector<Setting> settings;      // drawn for every preset
    std::vector<Feature> features;      // each applied with its probability
    int minFeatures = 0;                // at least this many features; the first ones are forced if too few come up
};

/** The eight archetypes, in the order the bank lists its categories. */
const std::vector<Archetype>& getArchetypes();

/** The archetype of a category; nullptr for an unknown one. */
const Archetype* findArchetype (const juce::String& category);

/** The "Init" values: the parameter table's defaults. */
PresetValues initValues();

/** A candidate: "Init" with every setting of the archetype drawn from `random`. */
PresetValues drawCandidate (const Archetype& archetype, juce::Random& random);

/** Normalised value of a setting at position t in 0..1 of its range. */
float valueInRange (const Setting& setting, double t);

} // namespace Quenwick::PresetDesign
