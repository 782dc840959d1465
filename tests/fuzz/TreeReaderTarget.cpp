// Value-tree bytes from hosts and files. An accepted tree is exactly what
// JUCE's reader makes of the same bytes, is not much larger written than
// its data, and survives writing and reading back unchanged.

#include "tests/fuzz/FuzzCheck.h"

#include "state/TreeReader.h"

using namespace Quenwick;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto tree = readTreeFromData (data, size);
    if (! tree.isValid())
        return 0;

    const auto written = Fuzz::bytesOf (tree);
    Fuzz::check (written == Fuzz::bytesOf (juce::ValueTree::readFromData (data, size)), "the tree is JUCE's reading of the data");
    // Writing adds at most a terminator to each string value stored
    // without one, so a 2-byte string value ({ 1, 5 }) can come back as 3.
    Fuzz::check (written.getSize() <= 2 * size, "a tree holds no more than its data");

    const auto readBack = readTreeFromData (written.getData(), written.getSize());
    Fuzz::check (readBack.isValid(), "a written tree is accepted again");
    Fuzz::check (Fuzz::bytesOf (readBack) == written, "a written tree reads back unchanged");
    return 0;
}
