// Native preset and bank files (".svpreset", ".svbank"). A read yields
// exactly the tree in the data when that tree has the file's root type and
// passes its validation, and nothing otherwise.

#include "tests/fuzz/FuzzCheck.h"

#include "state/PresetFiles.h"
#include "state/StateTree.h"
#include "state/TreeReader.h"

#include <functional>

using namespace Quenwick;

namespace
{
void checkRead (const juce::ValueTree& result, const juce::ValueTree& tree, const juce::Identifier& rootType,
                const std::function<bool (const juce::ValueTree&)>& isValid)
{
    const bool expected = tree.hasType (rootType) && isValid (tree);
    Fuzz::check (result.isValid() == expected, "a file is read exactly when it holds a valid tree of its kind");
    if (result.isValid())
        Fuzz::check (Fuzz::bytesOf (result) == Fuzz::bytesOf (tree), "the tree read is the tree in the file");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto tree = readTreeFromData (data, size);
    checkRead (readPresetData (data, size), tree, StateIds::preset, isValidPreset);
    checkRead (readBankData (data, size), tree, StateIds::presets, isValidBank);
    return 0;
}
