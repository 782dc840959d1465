/*
 * Translates between the host's memory blocks and the processor's state tree. Writing serialises
 * the tree under the tree lock. Reading tries the old layouts first and the value-tree format
 * second, checks the result, and only then takes the lock and changes the state.
 */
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
    // The stream trims the block to the written size when it is destroyed, so the block is
    // complete only after this function returns.
    juce::MemoryOutputStream stream (destination, false);
    tree.writeToStream (stream);
}

std::size_t sizeOf (int sizeInBytes)
{
    // A negative size would become a huge unsigned number, so -1 counts as 0 bytes.
    return sizeInBytes > 0 ? (std::size_t) sizeInBytes : 0;
}

/** Replaces the bank and selects its first program; the global
    parameters stay. */
void loadBank (PluginProcessorState& state, const juce::ValueTree& bank)
{
    // Held from the copy to setState, so that no change made by another thread in between is lost.
    const juce::ScopedLock lock (state.getTreeLock());
    auto replaced = state.getState().createCopy();
    replaced.removeChild (replaced.getChildWithName (StateIds::presets), nullptr);
    replaced.addChild (bank.createCopy(), 0, nullptr);
    // The old index could lie beyond the new bank, such as program 90 in a bank of 64.
    replaced.setProperty (StateIds::currentProgramIndex, 0, nullptr);
    state.setState (replaced);
}

/** A valid preset replaces the current program and is applied. */
void storeIntoCurrentProgram (PluginProcessorState& state, const juce::ValueTree& preset)
{
    if (! isValidPreset (preset))
        return;

    // One lock covers reading the index and replacing the preset, so both concern the same
    // program.
    const juce::ScopedLock lock (state.getTreeLock());
    const int index = state.getCurrentProgramIndex();
    state.replacePreset (index, preset);
    state.setCurrentProgram (index);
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
    // Once the bytes are recognised as an old bank, they are not tried as a state tree, even if
    // the converted bank turns out invalid.
    if (const auto bank = convertOldBankChunk (data, sizeOf (sizeInBytes)))
    {
        if (isValidBank (*bank))
            loadBank (state, *bank);
        return;
    }

    auto tree = readTreeFromChunk (data, sizeInBytes);
    if (! isValidState (tree))
        return;

    const juce::ScopedLock lock (state.getTreeLock());
    state.setState (tree);
}

void readCurrentProgramFrom (PluginProcessorState& state, const void* data, int sizeInBytes, bool holdsWholeState)
{
    // The old layout is tried before holdsWholeState is looked at, so such a program replaces just
    // the current one either way.
    if (const auto preset = convertOldProgramChunk (data, sizeOf (sizeInBytes)))
        storeIntoCurrentProgram (state, *preset);
    else if (holdsWholeState)
        readStateFrom (state, data, sizeInBytes);
    else
        storeIntoCurrentProgram (state, readTreeFromChunk (data, sizeInBytes));
}

} // namespace Quenwick
