#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <optional>

namespace Quenwick
{

/** Chunks of the plug-in's earlier generation, in the raw layout (version
    1000) or the tagged, checksummed one (later versions). */
bool isOldProgramChunk (const void* data, std::size_t sizeInBytes);
bool isOldBankChunk (const void* data, std::size_t sizeInBytes);

/** The converted "preset" or "presets" tree of an old chunk, or nothing
    when the bytes are not one: recognition and conversion in one pass. */
std::optional<juce::ValueTree> convertOldProgramChunk (const void* data, std::size_t sizeInBytes);
std::optional<juce::ValueTree> convertOldBankChunk (const void* data, std::size_t sizeInBytes);

/** A "preset" tree from a program chunk: the raw layout, else the tagged
    one, else the bytes read as a value tree. The caller validates it. */
juce::ValueTree convertProgramChunk (const void* data, std::size_t sizeInBytes);

/** A "presets" tree from a bank chunk: the raw layout, else the tagged one,
    else the bytes read as a value tree — a whole state yields its bank at
    "currentBankIndex" of "banks", a bank is taken as it is, anything else
    yields an invalid tree. The caller validates it. */
juce::ValueTree convertBankChunk (const void* data, std::size_t sizeInBytes);

} // namespace Quenwick
