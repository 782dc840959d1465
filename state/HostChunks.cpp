#include "state/HostChunks.h"

#include "state/OldChunks.h"
#include "state/PluginProcessorState.h"
#include "state/StateTree.h"
#include "state/TreeReader.h"

namespace Quenwick
{

namespace
{
void writeTree (const juce::ValueTree& tree, juce::MemoryBlock& destination)
{
    destination.reset();
    juce::MemoryOutputStream stream (destination, false);
    tree.writeToStream (stream);
}

std::size_t sizeOf (int sizeInBytes)
{
    return sizeInBytes > 0 ? (std::size_t) sizeInBytes : 0;
}

/** Replaces the bank and selects its first program; the global
    parameters stay. */
void loadBank (PluginProcessorState& state, const juce::ValueTree& bank)
{
    const juce::ScopedLock lock (state.getTreeLock());
    auto replaced = state.getState().createCopy();
    replaced.removeChild (replaced.getChildWithName (StateIds::presets), nullptr);
    replaced.addChild (bank.createCopy(), 0, nullptr);
    replaced.setProperty (StateIds::currentProgramIndex, 0, nullptr);
    state.setState (replaced);
}
} // namespace

juce::ValueTree readTreeFromChunk (const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return {};
    return readTreeFromData (data, sizeOf (sizeInBytes));
}

void writeStateTo (PluginProcessorState& state, juce::MemoryBlock& destination)
{
    const juce::ScopedLock lock (state.getTreeLock());
    writeTree (state.getState(), destination);
}

void writePresetTo (PluginProcessorState& state, juce::MemoryBlock& destination)
{
    const juce::ScopedLock lock (state.getTreeLock());
    writeTree (state.getPreset (state.getCurrentProgramIndex()), destination);
}

void readStateFrom (PluginProcessorState& state, const void* data, int sizeInBytes)
{
    if (isOldBankChunk (data, sizeOf (sizeInBytes)))
    {
        const auto bank = convertBankChunk (data, sizeOf (sizeInBytes));
        if (isValidBank (bank))
            loadBank (state, bank);
        return;
    }

    auto tree = readTreeFromChunk (data, sizeInBytes);
    if (! isValidState (tree))
        return;

    const juce::ScopedLock lock (state.getTreeLock());
    state.setState (tree);
}

void readPresetFrom (PluginProcessorState& state, const void* data, int sizeInBytes)
{
    // An old program chunk is converted; anything else is read as a tree.
    auto preset = data != nullptr ? convertProgramChunk (data, sizeOf (sizeInBytes)) : juce::ValueTree();
    if (! isValidPreset (preset))
        return;

    const juce::ScopedLock lock (state.getTreeLock());
    const int index = state.getCurrentProgramIndex();
    state.replacePreset (index, preset);
    state.setCurrentProgram (index);
}

} // namespace Quenwick
