#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Quenwick
{

/** The plug-in's own files: a ".svpreset" holds one "preset" tree, a
    ".svbank" (and "default.svbank") a "presets" tree, both in JUCE's
    binary value-tree format with nothing around them. */
constexpr const char* presetFileExtension = ".svpreset";
constexpr const char* bankFileExtension = ".svbank";
constexpr const char* defaultBankFileName = "default.svbank";

/** The valid preset stored in file, or an invalid tree (a file that cannot
    be read, has another root, or does not hold a valid preset). */
juce::ValueTree readPresetFile (const juce::File& file);

/** The valid bank stored in file, or an invalid tree. */
juce::ValueTree readBankFile (const juce::File& file);

/** The same checks on bytes already in memory. */
juce::ValueTree readPresetData (const void* data, std::size_t sizeInBytes);
juce::ValueTree readBankData (const void* data, std::size_t sizeInBytes);

/** Replaces file with tree: the old file is deleted first, so nothing of
    it remains. A file that cannot be written is left alone; nothing is
    reported. */
void writeTreeToFile (const juce::ValueTree& tree, const juce::File& file);

} // namespace Quenwick
