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
    a valid tree is ignored and nothing changes. A bank chunk of the
    plug-in's earlier generation replaces the bank (program 0 selected, the
    global parameters kept). */
void writeStateTo (PluginProcessorState& state, juce::MemoryBlock& destination);
void readStateFrom (PluginProcessorState& state, const void* data, int sizeInBytes);

/** The current program alone: written from the preset at the current
    program index. */
void writePresetTo (PluginProcessorState& state, juce::MemoryBlock& destination);

/** A program chunk: an old-generation program, or else a preset (or, when
    holdsWholeState, as hosts whose program chunks are project state hand
    them over, a whole state chunk). A preset read into the current program
    is applied to the parameters. */
void readCurrentProgramFrom (PluginProcessorState& state, const void* data, int sizeInBytes, bool holdsWholeState);

/** The tree held by a chunk, or an invalid tree for empty data. */
juce::ValueTree readTreeFromChunk (const void* data, int sizeInBytes);

} // namespace Quenwick
