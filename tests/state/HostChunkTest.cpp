/*
 * Runs saved state through a complete audio processor, the way a host does, and checks what comes
 * back. A test typically builds a project tree with makeProject, sends it as bytes through load,
 * and reads the result as chunks or as live parameters and MIDI assignments. A project tree has no
 * effect until it is loaded, and live parameter values are read after a Player has run some
 * blocks. Further tests feed in unusable data, chunks of the earlier format, and chunk calls made
 * while another thread renders audio.
 */
#include "tests/support/VstChunkWriter.h"

#include "plugin/SelvoraAudioProcessor.h"
#include "state/StateTree.h"
#include "state/VstProgram.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Quenwick
{
namespace
{

// JUCE marks the index-based getParameter and setParameter as deprecated, and these tests address
// parameters by index.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

juce::MemoryBlock stateChunk (SelvoraAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::MemoryBlock programChunk (SelvoraAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getCurrentProgramStateInformation (block);
    return block;
}

// Writes the tree as it is, without checking it, so a test can also hand the processor a tree that
// it has to refuse.
void load (SelvoraAudioProcessor& processor, const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    processor.setStateInformation (stream.getData(), (int) stream.getDataSize());
}

// A ValueTree is a handle to shared data, so the edit reaches the caller's tree although the
// preset is passed by value. The preset must already have its "midi" and "controllers" children. A
// controller that is already listed gets a further entry instead of a second node, and minimum may
// be above maximum for a reversed range.
void addMapping (juce::ValueTree preset, int controller, int parameter, double minimum, double maximum)
{
    auto controllers = preset.getChildWithName ("midi").getChildWithName ("controllers");
    auto controllerTree = findChildWithTag (controllers, controller);
    if (! controllerTree.isValid())
    {
        controllerTree = juce::ValueTree ("controller");
        controllerTree.setProperty ("tag", controller, nullptr);
        controllers.appendChild (controllerTree, nullptr);
    }
    controllerTree.appendChild (juce::ValueTree ("entry").setProperty ("tag", parameter, nullptr)
                                    .setProperty ("min", minimum, nullptr).setProperty ("max", maximum, nullptr),
                                nullptr);
}

// Picks the parameter by its position in the list, not by its tag, so the two have to agree.
void setStoredValue (juce::ValueTree preset, int parameter, double value)
{
    preset.getChildWithName ("parameters").getChild (parameter).setProperty ("value", value, nullptr);
}

/** A saved project: program 7 selected, distinct values in programs 0 and
    7, MIDI assignments in three presets, the global level at 0.25. The
    numbers are exact in single precision, as the plug-in stores floats. */
juce::ValueTree makeProject (SelvoraAudioProcessor& source)
{
    // The edits must go into a detached copy. InvalidChunksAreIgnored builds further projects from
    // a loaded processor and expects its state to stay the same, which would fail if they touched
    // the live tree.
    auto project = source.getPluginState().copyState();
    project.setProperty ("currentProgramIndex", 7, nullptr);
    auto presets = project.getChildWithName ("presets");
    setStoredValue (presets.getChild (0), kLpfCutoffEnvLevel, 0.125);
    setStoredValue (presets.getChild (7), kLpfCutoffEnvLevel, 0.8125);
    setStoredValue (presets.getChild (7), kAmpEnvAttack, 0.375);
    addMapping (presets.getChild (0), 1, kLpfCutoffEnvLevel, 0.0, 1.0);
    addMapping (presets.getChild (7), 1, kLpfCutoffEnvLevel, 0.5, 0.0);
    addMapping (presets.getChild (7), 128, kVibraTune, 0.25, 0.75);
    // Program 200 is not the selected one, so this assignment has to survive purely as stored
    // data.
    addMapping (presets.getChild (200), 74, kPhaserDepth, 0.0, 0.5);
    project.getChildWithName ("parameters").getChild (0).setProperty ("value", 0.25, nullptr);
    return project;
}

// Prepares the processor when constructed and releases it when destroyed. It holds a reference, so
// it must be declared after its processor in order to be destroyed first.
struct Player
{
    explicit Player (SelvoraAudioProcessor& p, double rate = 44100.0) : processor (p)
    {
        processor.prepareToPlay (rate, 256);
    }

    ~Player() { processor.releaseResources(); }

    // Forty blocks of 256 samples are 10240 samples, about 0.23 seconds at 44100 Hz.
    void play (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            processor.processBlock (buffer, midi);
    }

    SelvoraAudioProcessor& processor;
    juce::AudioBuffer<float> buffer { 2, 256 };
    juce::MidiBuffer midi;
};

TEST (HostChunkTest, AFreshProcessorHoldsTheFactoryBank)
{
    SelvoraAudioProcessor processor;
    // Both temporary chunks live until the end of the statement, so the pointer is valid while the
    // tree is read. Pointer and size come from two separate saves, which therefore have to be
    // equally long.
    const auto state = juce::ValueTree::readFromData (stateChunk (processor).getData(), stateChunk (processor).getSize());

    ASSERT_TRUE (isValidState (state));
    EXPECT_EQ ((int) state["currentProgramIndex"], 0);
    const auto presets = state.getChildWithName ("presets");
    EXPECT_EQ (presets.getNumChildren(), 254);
    for (const auto& preset : presets)
    {
        ASSERT_FALSE (hasMidiMappings (preset));
        ASSERT_EQ (preset.getChildWithName ("parameters").getNumChildren(), 121);
    }
    const auto global = state.getChildWithName ("parameters");
    ASSERT_EQ (global.getNumChildren(), 1);
    // A preset holds 121 parameters, tagged from 0 to 120, so the global one follows with tag 121.
    EXPECT_EQ ((int) global.getChild (0)["tag"], 121);
    EXPECT_DOUBLE_EQ ((double) global.getChild (0)["value"], 0.5);
}

TEST (HostChunkTest, TwoInstancesExchangeAProjectWithoutAudioAndWithIt)
{
    SelvoraAudioProcessor first, second;
    const auto project = makeProject (first);
    load (first, project);

    const auto saved = stateChunk (first);
    // No block has run yet, so the load itself must have stored the whole project; nothing may
    // wait for the audio thread.
    EXPECT_TRUE (juce::ValueTree::readFromData (saved.getData(), saved.getSize()).isEquivalentTo (project))
        << "the loaded state comes back before any block";

    second.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (stateChunk (second), saved);

    {
        // The braces end the Player's life here, so the comparison below also covers what
        // releasing the processor does to the state.
        Player player (second);
        player.play (40);
    }
    EXPECT_EQ (stateChunk (second), saved) << "playing the loaded program changes nothing stored";
    EXPECT_EQ (second.getPluginState().getCurrentProgramIndex(), 7);
    EXPECT_FLOAT_EQ (second.getParameter (kLpfCutoffEnvLevel), 0.8125f);
    EXPECT_FLOAT_EQ (second.getParameter (kAmpEnvAttack), 0.375f);
    EXPECT_FLOAT_EQ (second.getParameter (kMasterLevel), 0.25f);

    const auto mappings = second.getPluginState().getMidiControl().getMappings (128);
    ASSERT_EQ (mappings.size(), 1);
    EXPECT_EQ (mappings[0].parameter, (int) kVibraTune);
}

TEST (HostChunkTest, AProjectLoadedAroundPrepareComesBackOnItsProgram)
{
    // The state may arrive on either side of prepareToPlay, which the Player's constructor calls.
    // Program 7 has to win both times, also over a program change that is already under way when
    // the state arrives.
    for (const bool loadBeforePrepare : { true, false })
    {
        SelvoraAudioProcessor processor;
        const auto project = makeProject (processor);
        if (loadBeforePrepare)
            load (processor, project);

        Player player (processor);
        if (! loadBeforePrepare)
            load (processor, project);
        player.play (40); // past the fade of the program change that preparing starts

        EXPECT_EQ (processor.getPluginState().getCurrentProgramIndex(), 7) << loadBeforePrepare;
        EXPECT_FLOAT_EQ (processor.getParameter (kLpfCutoffEnvLevel), 0.8125f) << loadBeforePrepare;
    }
}

TEST (HostChunkTest, InvalidChunksAreIgnored)
{
    SelvoraAudioProcessor processor;
    load (processor, makeProject (processor));
    // Taken after a project was loaded, so a refused chunk that reset the processor to the factory
    // bank would show up as a difference too.
    const auto before = stateChunk (processor);

    auto withoutVersion = makeProject (processor);
    withoutVersion.removeProperty ("version", nullptr);
    auto presetWithoutMidi = makeProject (processor);
    // One incomplete preset out of 254 is enough to have the whole state refused; the valid ones
    // are not taken over on their own.
    auto broken = presetWithoutMidi.getChildWithName ("presets").getChild (3);
    broken.removeChild (broken.getChildWithName ("midi"), nullptr);

    load (processor, withoutVersion);
    load (processor, presetWithoutMidi);
    load (processor, juce::ValueTree ("state"));

    // The text contains a zero byte, so its length has to come from sizeof; a string length would
    // stop after the first character.
    const char garbage[] = "\x07\x00\xff not a tree at all";
    processor.setStateInformation (garbage, (int) sizeof (garbage));
    processor.setStateInformation (before.getData(), 3);
    processor.setStateInformation (nullptr, 0);
    processor.setCurrentProgramStateInformation (garbage, (int) sizeof (garbage));

    EXPECT_EQ (stateChunk (processor), before);
}

TEST (HostChunkTest, TheProgramChunkCarriesTheCurrentPresetIntoTheCurrentProgram)
{
    SelvoraAudioProcessor source, target;
    load (source, makeProject (source));

    const auto chunk = programChunk (source);
    const auto preset = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    ASSERT_TRUE (isValidPreset (preset));
    EXPECT_TRUE (preset.isEquivalentTo (source.getPluginState().getPreset (7)));

    Player player (target);
    player.play (20);
    target.setCurrentProgramStateInformation (chunk.getData(), (int) chunk.getSize());
    player.play (2);

    // The preset came from program 7 of the source, but its index does not travel with it: the
    // target stays on program 0 and has that one overwritten.
    EXPECT_EQ (target.getPluginState().getCurrentProgramIndex(), 0);
    EXPECT_TRUE (target.getPluginState().getPreset (0).isEquivalentTo (preset));
    EXPECT_FLOAT_EQ (target.getParameter (kLpfCutoffEnvLevel), 0.8125f);
    EXPECT_EQ (target.getPluginState().getMidiControl().getMappings (128).size(), 1);
}

TEST (HostChunkTest, ChunksOfTheEarlierGenerationAreConverted)
{
    using namespace TestFixtures;
    SelvoraAudioProcessor processor;
    load (processor, makeProject (processor));
    Player player (processor);
    player.play (40);

    // An old bank replaces the bank and selects its first program; the
    // global level stays.
    std::vector<OldProgramData> programs (100, { "Old", uniformValues (0.25f) });
    // Set apart from the 0.25 of the other programs and the 0.8125 of the loaded project, so
    // reading 0.75 below proves that the first program of the new bank is playing. It also differs
    // from the global level of 0.25 that has to stay.
    programs[0] = { "Old First", uniformValues (0.75f) };
    const auto bank = rawBankChunk (programs);
    processor.setStateInformation (bank.getData(), (int) bank.getSize());
    player.play (40);

    auto& state = processor.getPluginState();
    EXPECT_EQ (state.getNumPresets(), 100);
    EXPECT_EQ (state.getCurrentProgramIndex(), 0);
    EXPECT_EQ (state.getPresetProperty (0, "name"), "Old First");
    EXPECT_FLOAT_EQ (processor.getParameter (kLpfCutoffEnvLevel), 0.75f);
    EXPECT_FLOAT_EQ (processor.getParameter (kMasterLevel), 0.25f);

    // An old program replaces the current one, with its MIDI assignment.
    const auto program = TaggedChunkBuilder()
                             .program (0, { "Old Single", uniformValues (0.5f) })
                             .controller (0, 74, 17, 0.2f, 0.8f)
                             .chunk();
    processor.setCurrentProgramStateInformation (program.getData(), (int) program.getSize());
    player.play (2);

    EXPECT_EQ (state.getNumPresets(), 100);
    EXPECT_EQ (state.getPresetProperty (0, "name"), "Old Single");
    EXPECT_EQ (state.getPresetProperty (0, "category"), "Imported");
    EXPECT_FLOAT_EQ (processor.getParameter (kLpfCutoffEnvLevel), 0.5f);
    const auto mappings = state.getMidiControl().getMappings (74);
    ASSERT_EQ (mappings.size(), 1);
    // The assignment is stored under today's index: old parameter 17 becomes 13.
    EXPECT_EQ (mappings[0].parameter, Vst::mapOldParameter (17));
}

TEST (HostChunkTest, ChunkCallsFromAnotherThreadNeverRaceTheAudioThread)
{
    SelvoraAudioProcessor processor;
    const auto project = makeProject (processor);
    juce::MemoryOutputStream projectStream;
    project.writeToStream (projectStream);

    // Created before the thread starts and destroyed after the join, so preparing and releasing do
    // not overlap with processBlock.
    Player player (processor);
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, 0.8f), 0);
        for (int block = 0; ! done; ++block)
        {
            // Every 50th block starts from a copy of the note event, the others from an empty
            // buffer. Adding the controller event to the copy keeps such events from piling up in
            // midi.
            auto events = block % 50 == 0 ? midi : juce::MidiBuffer();
            events.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), 10);
            processor.setParameter (kLpfResonance, (float) (block % 100) / 100.0f);
            processor.processBlock (player.buffer, events);
        }
    });

    // The audio thread turns parameters meanwhile, so exact values cannot be predicted. The checks
    // cover structure instead: a chunk taken at any moment must parse as a valid state, and the
    // bank must end with its 254 presets.
    for (int round = 0; round < 6; ++round)
    {
        processor.setStateInformation (projectStream.getData(), (int) projectStream.getDataSize());
        const auto chunk = stateChunk (processor);
        ASSERT_TRUE (isValidState (juce::ValueTree::readFromData (chunk.getData(), chunk.getSize())));
        const auto program = programChunk (processor);
        processor.setCurrentProgramStateInformation (program.getData(), (int) program.getSize());
        processor.getPluginState().getProgramChangeManager().startProgramChange (round % 9);
    }

    done = true;
    audio.join();

    const auto finalState = juce::ValueTree::readFromData (stateChunk (processor).getData(), stateChunk (processor).getSize());
    EXPECT_TRUE (isValidState (finalState));
    EXPECT_EQ (finalState.getChildWithName ("presets").getNumChildren(), 254);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

} // namespace
} // namespace Quenwick
