// selvora_fuzz_seeds <folder>: writes the starting corpus of every fuzz
// target into <folder>/<target>/: valid files and chunks of each kind the
// target reads, built from the factory bank with our own writers. Checks on
// the way that the old-format chunks it writes are recognised by the
// plug-in's readers, and fails otherwise.

#include "state/OldChunks.h"
#include "state/SelvoraPresetProvider.h"
#include "state/StateTree.h"
#include "tests/support/VstChunkWriter.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

using namespace Quenwick;
using namespace Quenwick::TestFixtures;

namespace
{
// Builds the whole corpus in memory before any file is written. makeCorpus maps each target name
// to a list of seeds, taking the native ones from one small state with MIDI mappings and the
// old-format ones from the chunk builders; main then turns each target into a folder and each seed
// into a file. A seed's name becomes its file name, so two seeds of one target must not share a
// name. The recognition check runs last, on freshly built chunks, so when it fails the files are
// already on disk and only stderr and the exit code tell.
struct Seed
{
    const char* name;
    juce::MemoryBlock bytes;
};

// The preset comes by value, but a juce::ValueTree is a handle to shared data, so the caller's
// tree changes. The preset must already hold a midi node with a controllers child, as only the
// controller node is created on demand.
void addMapping (juce::ValueTree preset, int controller, int parameter, double minimum, double maximum)
{
    auto controllers = preset.getChildWithName (StateIds::midi).getChildWithName (StateIds::controllers);
    auto controllerTree = findChildWithTag (controllers, controller);
    // A controller number has one node per preset, and further mappings of it are added as entries
    // of that node. The two calls for controller 1 in makeSmallState thus give one node with
    // entries for parameters 5 and 9.
    if (! controllerTree.isValid())
    {
        controllerTree = juce::ValueTree (StateIds::controller);
        controllerTree.setProperty (StateIds::tag, controller, nullptr);
        controllers.appendChild (controllerTree, nullptr);
    }
    controllerTree.appendChild (juce::ValueTree (StateIds::entry)
                                    .setProperty (StateIds::tag, parameter, nullptr)
                                    .setProperty (StateIds::min, minimum, nullptr)
                                    .setProperty (StateIds::max, maximum, nullptr),
                                nullptr);
}

/** The factory state cut down to its first numPresets presets (seeds stay
    small), program 1 selected, with MIDI assignments in two presets. */
juce::ValueTree makeSmallState (int numPresets)
{
    auto state = createDefaultState (SelvoraPresetProvider());
    auto presets = state.getChildWithName (StateIds::presets);
    // Removing at index numPresets takes away the first surplus preset each time; with 4, presets
    // 0 to 3 stay. At least two must stay, because the mappings below go into presets 0 and 1.
    while (presets.getNumChildren() > numPresets)
        presets.removeChild (numPresets, nullptr);

    state.setProperty (StateIds::currentProgramIndex, 1, nullptr);
    addMapping (presets.getChild (0), 1, 5, 0.0, 1.0);
    // The minimum is above the maximum, so the seeds also hold a reversed range.
    addMapping (presets.getChild (0), 1, 9, 0.75, 0.25);
    // Controllers 128 and 130 lie beyond the 0 to 127 of MIDI control change numbers. makeCorpus
    // uses this preset as its mapped one.
    addMapping (presets.getChild (1), 128, 30, 0.25, 0.75);
    addMapping (presets.getChild (1), 130, 120, 0.0, 0.5);
    return state;
}

juce::ValueTree makeEditorSettings()
{
    return juce::ValueTree ("editor").setProperty ("currentDirectory", "/home/user/Presets", nullptr);
}

OldProgramData makeOldProgram (const juce::String& name, float first)
{
    OldProgramData program { name, {} };
    // The remainder keeps each value below 1 while neighbours stay different: from 0.9, parameter
    // 7 gets 0.991 and parameter 8 wraps from 1.004 to about 0.004.
    for (int i = 0; i < oldParameterCount; ++i)
        program.values[(std::size_t) i] = std::fmod (first + 0.013f * (float) i, 1.0f);
    return program;
}

juce::MemoryBlock taggedProgram()
{
    TaggedChunkBuilder builder;
    builder.program (0, makeOldProgram ("Tagged Lead", 0.2f), 1002)
        .controller (0, 74, 17, 0.2f, 0.8f)
        .controller (0, 1, 92, 0.0f, 1.0f)
        .volume (0);
    return builder.chunk();
}

juce::MemoryBlock taggedBank()
{
    TaggedChunkBuilder builder;
    // Slots 2 to 98 are not given, so this seed is a bank with a gap that still reaches slot 99,
    // the last of 100.
    builder.program (0, makeOldProgram ("Tagged One", 0.1f))
        .program (1, makeOldProgram ("Tagged Two", 0.6f))
        .controller (1, 7, 0, 0.0f, 1.0f)
        .program (99, makeOldProgram ("Tagged Last", 0.9f));
    return builder.chunk();
}

juce::MemoryBlock rawBank()
{
    return rawBankChunk ({ makeOldProgram ("Raw One", 0.3f), makeOldProgram ("Raw Two", 0.5f) });
}

std::map<juce::String, std::vector<Seed>> makeCorpus()
{
    const SelvoraPresetProvider provider;
    const auto state = makeSmallState (4);
    // These are handles into state, not copies, so preset 1 carries the mappings makeSmallState
    // added, and a change made through one of them would show in each seed written from the same
    // tree afterwards.
    const auto presets = state.getChildWithName (StateIds::presets);
    const auto mappedPreset = presets.getChild (1);
    const auto factoryPreset = createPreset (provider.getPreset (0));
    const auto initPreset = createPreset (provider.getDefaultPreset());
    const auto rawProgram = rawProgramChunk (makeOldProgram ("Raw Bass", 0.4f));

    std::map<juce::String, std::vector<Seed>> corpus;
    // The "values" seed adds property types beside the plugin's own trees: a 64-bit integer, a
    // boolean, binary data and a mixed array. The cast comes before the shift because 1 << 40 does
    // not fit a 32-bit int.
    corpus["tree_reader"] = {
        { "state", treeBytes (state) },
        { "preset", treeBytes (mappedPreset) },
        { "editor", treeBytes (makeEditorSettings()) },
        { "values", treeBytes (juce::ValueTree ("values")
                                   .setProperty ("int64", (juce::int64) 1 << 40, nullptr)
                                   .setProperty ("flag", true, nullptr)
                                   .setProperty ("blob", juce::MemoryBlock ("abc", 3), nullptr)
                                   .setProperty ("list", juce::Array<juce::var> { 1, "two", 3.0 }, nullptr)) },
    };
    // The named bank is made from a deep copy, which keeps the name out of the shared presets that
    // native_bank and the state seeds write later.
    corpus["native_files"] = {
        { "factory_preset", treeBytes (factoryPreset) },
        { "init_preset", treeBytes (initPreset) },
        { "mapped_preset", treeBytes (mappedPreset) },
        { "bank", treeBytes (presets) },
        { "named_bank", treeBytes (presets.createCopy().setProperty (StateIds::name, "My Bank", nullptr)) },
    };
    corpus["vst_files"] = {
        { "raw_program.fxp", fxpFile (rawProgram, "Raw Bass") },
        { "tagged_program.fxp", fxpFile (taggedProgram(), "Tagged Lead") },
        { "native_program.fxp", fxpFile (treeBytes (mappedPreset)) },
        { "raw_bank.fxb", fxbFile (rawBank()) },
        { "tagged_bank.fxb", fxbFile (taggedBank()) },
        { "native_bank.fxb", fxbFile (treeBytes (presets)) },
    };
    corpus["old_chunks"] = {
        { "raw_program", rawProgram },
        { "raw_bank", rawBank() },
        { "tagged_program", taggedProgram() },
        { "tagged_bank", taggedBank() },
        { "native_preset", treeBytes (mappedPreset) },
        { "native_bank", treeBytes (presets) },
        { "native_state", treeBytes (state) },
    };
    corpus["host_chunks"] = {
        { "state", treeBytes (state) },
        { "preset", treeBytes (mappedPreset) },
        { "raw_program", rawProgram },
        { "raw_bank", rawBank() },
        { "tagged_program", taggedProgram() },
        { "tagged_bank", taggedBank() },
    };
    corpus["editor_settings"] = {
        { "editor", treeBytes (makeEditorSettings()) },
        { "empty_editor", treeBytes (juce::ValueTree ("editor")) },
    };
    return corpus;
}

/** The old-format seeds must be what the plug-in recognises, or the
    fuzzers would start from rejected inputs only. */
bool oldChunksAreRecognised()
{
    // Name and start value repeat those in makeCorpus; change both together, or the check covers a
    // different chunk from the one written.
    const auto rawProgram = rawProgramChunk (makeOldProgram ("Raw Bass", 0.4f));
    const auto tagged = taggedProgram();
    const auto raw = rawBank();
    const auto taggedBankChunk = taggedBank();

    bool ok = true;
    const auto expect = [&ok] (bool condition, const char* what)
    {
        if (! condition)
            std::fprintf (stderr, "seed not recognised: %s\n", what);
        // The condition is already evaluated when the lambda is called, so a failure does not stop
        // the later checks and each unrecognised seed is reported.
        ok = ok && condition;
    };
    expect (isOldProgramChunk (rawProgram.getData(), rawProgram.getSize()), "raw program");
    expect (isOldProgramChunk (tagged.getData(), tagged.getSize()), "tagged program");
    expect (isOldBankChunk (raw.getData(), raw.getSize()), "raw bank");
    expect (isOldBankChunk (taggedBankChunk.getData(), taggedBankChunk.getSize()), "tagged bank");
    // rawBank names only two programs, yet the converted bank must have all 100 presets.
    expect (convertBankChunk (raw.getData(), raw.getSize()).getNumChildren() == 100, "raw bank of 100 presets");
    expect (convertProgramChunk (tagged.getData(), tagged.getSize())["name"] == juce::var ("Tagged Lead"), "tagged program name");
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }

    // A relative folder is resolved against the working directory, while an absolute path is taken
    // as it is.
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    for (const auto& [target, seeds] : makeCorpus())
    {
        const auto folder = root.getChildFile (target);
        // An existing folder is fine, and seeds in it with the same names are overwritten; other
        // files there stay. Exit code 1 means a failed write or an unrecognised seed, 2 a wrong
        // call.
        if (! folder.createDirectory())
            return 1;
        for (const auto& seed : seeds)
            if (! folder.getChildFile (seed.name).replaceWithData (seed.bytes.getData(), seed.bytes.getSize()))
                return 1;
    }

    return oldChunksAreRecognised() ? 0 : 1;
}
