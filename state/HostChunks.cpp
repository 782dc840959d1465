#include "state/HostChunks.h"

#include "state/PluginProcessorState.h"
#include "state/StateTree.h"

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
} // namespace

juce::ValueTree readTreeFromChunk (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};
    return juce::ValueTree::readFromData (data, (size_t) sizeInBytes);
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
    auto tree = readTreeFromChunk (data, sizeInBytes);
    if (! isValidState (tree))
        return;

    const juce::ScopedLock lock (state.getTreeLock());
    state.setState (tree);
}

void readPresetFrom (PluginProcessorState& state, const void* data, int sizeInBytes)
{
    auto preset = readTreeFromChunk (data, sizeInBytes);
    if (! isValidPreset (preset))
        return;

    const juce::ScopedLock lock (state.getTreeLock());
    const int index = state.getCurrentProgramIndex();
    state.replacePreset (index, preset);
    state.setCurrentProgram (index);
}

} // namespace Quenwick
