#pragma once

#include "state/PresetProvider.h"

#include <juce_data_structures/juce_data_structures.h>

namespace Quenwick
{

/** Element and property names of the state tree. The same tree is the host
    chunk and the content of preset and bank files, so these names are a
    file format. */
namespace StateIds
{
    inline const juce::Identifier state { "state" };
    inline const juce::Identifier presets { "presets" };
    inline const juce::Identifier preset { "preset" };
    inline const juce::Identifier midi { "midi" };
    inline const juce::Identifier controllers { "controllers" };
    inline const juce::Identifier controller { "controller" };
    inline const juce::Identifier entry { "entry" };
    inline const juce::Identifier parameters { "parameters" };
    inline const juce::Identifier parameter { "parameter" };

    inline const juce::Identifier version { "version" };
    inline const juce::Identifier currentProgramIndex { "currentProgramIndex" };
    inline const juce::Identifier name { "name" };
    inline const juce::Identifier category { "category" };
    inline const juce::Identifier author { "author" };
    inline const juce::Identifier url { "url" };
    inline const juce::Identifier info { "info" };
    inline const juce::Identifier tag { "tag" };
    inline const juce::Identifier value { "value" };
    inline const juce::Identifier min { "min" };
    inline const juce::Identifier max { "max" };
} // namespace StateIds

/** The whole factory state: every preset of the provider, program 0
    selected, and the state parameters at their defaults. */
juce::ValueTree createDefaultState (const PresetProvider& provider);

/** One "preset" tree with its metadata, no MIDI assignments and the
    preset's parameter values tagged 0, 1, ... */
juce::ValueTree createPreset (const PresetProvider::Preset& preset);

/** Checks for trees read from hosts and files: the elements and properties
    that the plug-in reads are present and readable as it reads them — texts
    and tags are not non-finite numbers, parameter values and MIDI ranges
    are numbers within 0..1. */
bool isValidPreset (const juce::ValueTree& preset);
bool isValidBank (const juce::ValueTree& presets);
bool isValidState (const juce::ValueTree& state);

/** The "value" of the i-th child of the preset's "parameters" (0 when absent). */
float readPresetParameterValue (const juce::ValueTree& preset, int i);

/** True when the preset's "midi"/"controllers" holds at least one controller. */
bool hasMidiMappings (const juce::ValueTree& preset);

/** The first child of parent whose "tag" equals tag, or an invalid tree. */
juce::ValueTree findChildWithTag (const juce::ValueTree& parent, int tag);

} // namespace Quenwick
