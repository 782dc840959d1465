#pragma once

#include "PresetRecord.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace Quenwick::PresetDesign
{

/** Credit written on every factory preset. */
constexpr const char* factoryAuthor = "Quenwick Sound Team";
constexpr const char* factoryUrl = "https://sounds.quenwick.example/";

/** The source text of state/FactoryPresetTables.cpp for these 254 presets
    followed by "Init". `command` is the command line that produced them; it
    goes into the header comment. */
juce::String writeFactoryTables (const std::vector<PresetRecord>& presets, const juce::String& command);

/** The command line recorded in the tables for a design run with this seed. */
juce::String designCommand (juce::int64 seed);

/** C++ float literal that reads back as exactly `value`. */
juce::String floatLiteral (float value);

} // namespace Quenwick::PresetDesign
