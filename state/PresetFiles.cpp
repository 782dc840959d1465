#include "state/PresetFiles.h"

#include "state/StateTree.h"
#include "state/TreeReader.h"

#include <cstring>
#include <functional>

namespace Quenwick
{

namespace
{
/** True when data begins with the zero-terminated root type name. */
bool startsWithRootType (const void* data, std::size_t size, const juce::Identifier& type)
{
    const auto& name = type.toString();
    const auto length = (std::size_t) name.getNumBytesAsUTF8();
    return data != nullptr && size > length
        && std::memcmp (data, name.toRawUTF8(), length) == 0
        && static_cast<const char*> (data)[length] == 0;
}

juce::ValueTree readData (const void* data, std::size_t size, const juce::Identifier& rootType,
                          const std::function<bool (const juce::ValueTree&)>& isValid)
{
    if (! startsWithRootType (data, size, rootType))
        return {};

    auto tree = readTreeFromData (data, size);
    return isValid (tree) ? tree : juce::ValueTree();
}

juce::ValueTree readFile (const juce::File& file, const juce::Identifier& rootType,
                          const std::function<bool (const juce::ValueTree&)>& isValid)
{
    juce::MemoryBlock data;
    if (! readFileData (file, data))
        return {};
    return readData (data.getData(), data.getSize(), rootType, isValid);
}
} // namespace

juce::ValueTree readPresetData (const void* data, std::size_t sizeInBytes)
{
    return readData (data, sizeInBytes, StateIds::preset, isValidPreset);
}

juce::ValueTree readBankData (const void* data, std::size_t sizeInBytes)
{
    return readData (data, sizeInBytes, StateIds::presets, isValidBank);
}

juce::ValueTree readPresetFile (const juce::File& file)
{
    return readFile (file, StateIds::preset, isValidPreset);
}

juce::ValueTree readBankFile (const juce::File& file)
{
    return readFile (file, StateIds::presets, isValidBank);
}

void writeTreeToFile (const juce::ValueTree& tree, const juce::File& file)
{
    // The tree goes to a temporary file next to the target, which then
    // replaces the target whole: an earlier, longer file leaves nothing
    // behind, and a write that fails half-way leaves the old file intact.
    // A folder standing at the target's path is never replaced.
    if (file.isDirectory())
        return;

    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream output (temporary.getFile(), 16384);
        if (! output.openedOk())
            return;
        tree.writeToStream (output);
        output.flush();
        if (output.getStatus().failed())
            return;
    }
    temporary.overwriteTargetFileWithTemporary();
}

} // namespace Quenwick
