/*
 * Recognises chunks by trying the raw layout, then the tagged one, and converts the programs found
 * into trees. An empty optional means "not this kind of chunk", which lets convertProgramChunk and
 * convertBankChunk go on to the value-tree format. A filled one ends the search, whether or not
 * its tree is valid.
 */
#include "state/OldChunks.h"

#include "state/RawChunkFormat.h"
#include "state/StateTree.h"
#include "state/TaggedChunkFormat.h"
#include "state/TreeReader.h"

namespace Quenwick
{

namespace
{
const juce::Identifier banks { "banks" };
const juce::Identifier currentBankIndex { "currentBankIndex" };

/** The bank a native tree stands for: a bank as it is; of a whole state,
    the bank at "currentBankIndex" of its "banks" where the state keeps
    several, else its one "presets". */
juce::ValueTree bankOfNativeTree (const juce::ValueTree& tree)
{
    if (isValidState (tree))
    {
        const auto bankList = tree.getChildWithName (banks);
        if (bankList.isValid())
        {
            // The index must be stored as an integer; a text such as "2" gives an invalid tree.
            // Index 2 picks the third bank, and an index outside the list again gives an invalid
            // tree.
            const auto& index = tree[currentBankIndex];
            return index.isInt() ? bankList.getChild ((int) index).createCopy() : juce::ValueTree();
        }
        // The copy has no parent, so it can be added to another tree, which a child still inside
        // the state could not.
        return tree.getChildWithName (StateIds::presets).createCopy();
    }

    if (isValidBank (tree))
        return tree;

    return {};
}
} // namespace

std::optional<juce::ValueTree> convertOldProgramChunk (const void* data, std::size_t sizeInBytes)
{
    // readProgram gets no size, so it may be called only after this check has accepted the bytes.
    if (RawChunkFormat::isProgramChunk (data, sizeInBytes))
        return Vst::convertProgram (RawChunkFormat::readProgram (data));

    // One program is requested, and front() takes it from the list.
    if (auto programs = TaggedChunkFormat::read (data, sizeInBytes, 1))
        return Vst::convertProgram (programs->front());

    return std::nullopt;
}

std::optional<juce::ValueTree> convertOldBankChunk (const void* data, std::size_t sizeInBytes)
{
    if (RawChunkFormat::isBankChunk (data, sizeInBytes))
        return Vst::convertPrograms (RawChunkFormat::readBank (data));

    // The same tagged reader serves banks; the requested number of programs is what tells a bank
    // from a single program.
    if (auto programs = TaggedChunkFormat::read (data, sizeInBytes, Vst::OldBank::numPrograms))
        return Vst::convertPrograms (*programs);

    return std::nullopt;
}

bool isOldProgramChunk (const void* data, std::size_t sizeInBytes)
{
    // The tagged test reads the whole chunk and drops the result. A caller that needs the tree as
    // well saves the second read with convertOldProgramChunk.
    return RawChunkFormat::isProgramChunk (data, sizeInBytes)
        || TaggedChunkFormat::read (data, sizeInBytes, 1).has_value();
}

bool isOldBankChunk (const void* data, std::size_t sizeInBytes)
{
    return RawChunkFormat::isBankChunk (data, sizeInBytes)
        || TaggedChunkFormat::read (data, sizeInBytes, Vst::OldBank::numPrograms).has_value();
}

juce::ValueTree convertProgramChunk (const void* data, std::size_t sizeInBytes)
{
    if (auto preset = convertOldProgramChunk (data, sizeInBytes))
        return *preset;
    return readTreeFromData (data, sizeInBytes);
}

juce::ValueTree convertBankChunk (const void* data, std::size_t sizeInBytes)
{
    if (auto presets = convertOldBankChunk (data, sizeInBytes))
        return *presets;
    return bankOfNativeTree (readTreeFromData (data, sizeInBytes));
}

} // namespace Quenwick
