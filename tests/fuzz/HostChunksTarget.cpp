// Host chunks through the real processor: setStateInformation and
// setCurrentProgramStateInformation with the input. A chunk that is not a
// valid state (resp. preset) tree nor an old-format bank (resp. program)
// leaves the stored state byte for byte as it was; whatever is loaded, the
// state and program chunks the processor gives back stay valid and the
// current program's texts can be read.

#include "tests/fuzz/FuzzCheck.h"

#include "plugin/SelvoraAudioProcessor.h"
#include "state/OldChunks.h"
#include "state/StateTree.h"
#include "state/TreeReader.h"

#include <cstdlib>
#include <memory>

using namespace Quenwick;

namespace
{
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

/** One processor for the whole run, without audio: its queues are run on
    this thread after every host call, as blocks and the message loop would. */
struct Host
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvoraAudioProcessor processor;
    juce::MemoryBlock baseState;

    Host()
    {
        // The factory state cut to a few presets keeps every round short.
        auto state = processor.getPluginState().copyState();
        auto presets = state.getChildWithName (StateIds::presets);
        while (presets.getNumChildren() > 4)
            presets.removeChild (4, nullptr);
        baseState = Fuzz::bytesOf (state);
        restoreBase();
    }

    void runQueues()
    {
        processor.getAudioQueue().synchronize();
        processor.getGuiQueue().synchronize();
    }

    juce::MemoryBlock stateChunk()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restoreBase()
    {
        processor.setStateInformation (baseState.getData(), (int) baseState.getSize());
        runQueues();
        Fuzz::check (Fuzz::sameBytes (stateChunk(), baseState), "the base state loads");
    }

    /** The state chunk, which must be before when the call may not change
        it, and must hold a valid state when it changed; the program chunk
        then holds a valid preset. The state of a bank is large, so each
        chunk is written and read once. */
    juce::MemoryBlock checkChunks (const juce::MemoryBlock& before, bool mayChange, const char* unchangedInvariant)
    {
        auto state = stateChunk();
        if (Fuzz::sameBytes (state, before))
            return state;

        Fuzz::check (mayChange, unchangedInvariant);
        Fuzz::check (isValidState (readTreeFromData (state.getData(), state.getSize())), "the state chunk stays valid");

        juce::MemoryBlock program;
        processor.getCurrentProgramStateInformation (program);
        Fuzz::check (isValidPreset (readTreeFromData (program.getData(), program.getSize())), "the program chunk stays valid");

        // The texts the editor shows for the current program.
        auto& pluginState = processor.getPluginState();
        for (const auto* property : { "name", "category", "author", "url", "info" })
            pluginState.getPresetProperty (pluginState.getCurrentProgramIndex(), property);
        return state;
    }
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

std::unique_ptr<Host> host;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    host = std::make_unique<Host>();
    std::atexit ([] { host.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto tree = readTreeFromData (data, size);

    host->processor.setStateInformation (data, (int) size);
    host->runQueues();
    const auto afterState = host->checkChunks (host->baseState, isOldBankChunk (data, size) || isValidState (tree),
                                               "a chunk that is no state leaves the state unchanged");

    host->processor.setCurrentProgramStateInformation (data, (int) size);
    host->runQueues();
    const auto afterProgram = host->checkChunks (afterState, isOldProgramChunk (data, size) || isValidPreset (tree),
                                                 "a chunk that is no preset leaves the state unchanged");

    if (! Fuzz::sameBytes (afterProgram, host->baseState))
        host->restoreBase();
    return 0;
}
