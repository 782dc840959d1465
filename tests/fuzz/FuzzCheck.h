#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdio>
#include <cstdlib>

/** Helpers shared by the fuzz targets. A broken invariant aborts, so that
    libFuzzer keeps the input as a crash and the replay program fails. */
namespace Quenwick::Fuzz
{

inline void check (bool holds, const char* invariant)
{
    if (! holds)
    {
        std::fprintf (stderr, "fuzz invariant broken: %s\n", invariant);
        std::abort();
    }
}

/** Byte equality; JUCE's MemoryBlock::operator== hands memcmp null
    pointers when both blocks are empty. */
inline bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || a == b);
}

/** A tree's bytes as the plug-in writes them. Comparing these instead of
    isEquivalentTo also compares NaN values exactly. */
inline juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

} // namespace Quenwick::Fuzz
