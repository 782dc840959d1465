#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Quenwick
{

class PluginProcessorState;

/** The host's chunks: the state tree, or one preset of it, in JUCE's binary
    value-tree format. These run on the host's thread; they hold the state's
    tree lock while they read or change the tree, and leave everything that
    belongs to the audio thread (parameter values, MIDI assignments, the
    program change manager) to calls queued there. Data that does not form
    a valid tree is ignored and nothing changes. */
void writeStateTo (PluginProcessorState& state, juce::MemoryBlock& destination);
void readStateFrom (PluginProcessorState& state, const void* data, int sizeInBytes);

/** The current program alone: written from, or read into, the preset at
    the current program index. A preset read into the current program is
    applied to the parameters. */
void writePresetTo (PluginProcessorState& state, juce::MemoryBlock& destination);
void readPresetFrom (PluginProcessorState& state, const void* data, int sizeInBytes);

/** The tree held by a chunk, or an invalid tree for empty data. */
juce::ValueTree readTreeFromChunk (const void* data, int sizeInBytes);

} // namespace Quenwick
