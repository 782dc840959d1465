#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace Quenwick
{

/** Reading JUCE's binary value-tree format from bytes we do not trust
    (files, host chunks). JUCE's own reader believes every count it finds:
    a forged property, child or array count makes it loop for billions of
    steps or reserve gigabytes, and deep nesting exhausts the stack. These
    readers first walk the bytes and hand them to JUCE only when they hold
    one well-formed tree within the limits below; otherwise they return an
    invalid tree. Bytes after the tree are ignored, as JUCE ignores them. */
struct TreeReaderLimits
{
    /** Largest file or chunk read as a tree. */
    static constexpr std::size_t maxDataSize = 64u * 1024u * 1024u;
    /** Deepest nesting of trees and arrays (the state tree is 7 deep). */
    static constexpr int maxDepth = 24;
};

/** True when data starts with one complete tree within the limits. */
bool isWellFormedTreeData (const void* data, std::size_t sizeInBytes);

/** The tree at the start of data, or an invalid tree. */
juce::ValueTree readTreeFromData (const void* data, std::size_t sizeInBytes);

/** The whole file read into memory (only when it is no larger than the
    limit), or false. */
bool readFileData (const juce::File& file, juce::MemoryBlock& destination);

/** The tree at the start of a file, or an invalid tree. */
juce::ValueTree readTreeFromFile (const juce::File& file);

} // namespace Quenwick
