/*
 * Runs the load, save and command layers for presets against recording doubles and real temporary
 * files. A load turns the chosen file into operations on the target or into an alert, and a save
 * leaves the writing to a worker queue. PresetCommands ties both to the chooser, so those tests
 * issue a command, check the chooser's settings and then choose a file. The expected call lists
 * fix the order of operations as well as their presence, with "busy" standing for interaction
 * being switched off.
 */
#include "PresetJobRig.h"
#include "StateRig.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/VstChunkWriter.h"

#include "parlo/ManualCallQueue.h"
#include "state/LoadPresets.h"
#include "state/PresetCommands.h"
#include "state/PresetFiles.h"
#include "state/SavePresets.h"
#include "state/SelvoraPresetProvider.h"
#include "state/StateTree.h"

#include <gtest/gtest.h>

using namespace Quenwick;
using Calls = std::vector<std::string>;

namespace
{

juce::ValueTree factoryPreset (int index)
{
    return createPreset (SelvoraPresetProvider().getPreset (index));
}

// Leaves the bank without a name, so a name seen after loading must have been set by the job.
// Preset i is factory preset i.
juce::ValueTree bankOf (int numPresets)
{
    juce::ValueTree bank (StateIds::presets);
    for (int i = 0; i < numPresets; ++i)
        bank.appendChild (factoryPreset (i), nullptr);
    return bank;
}

struct LoadRig
{
    test::TemporaryFolder folder;
    test::RecordingTarget target;
    test::RecordingAlerts alerts;
    EditorSettings settings;

    // The job is a temporary that is gone when this returns. A callback it handed to the alerts
    // has to work without it, as the tests that press a button later require.
    void load (const juce::File& file, bool importing)
    {
        LoadPresets (target, alerts, settings, importing).fileChosen (file);
    }

    bool showedIncompatibleFile() const
    {
        return alerts.title == LoadPresets::problemTitle && alerts.message == LoadPresets::incompatibleFileMessage
            && alerts.buttons == std::vector<juce::String> { "Dismiss", "" };
    }
};

} // namespace

TEST (LoadPresetsTest, AMissingFileIsReportedAndNothingElseHappens)
{
    LoadRig rig;
    // The default-constructed File stands for an empty path, which must be reported like a path to
    // a file that is gone.
    for (const auto& file : { rig.folder.file ("gone.svbank"), juce::File() })
    {
        rig.load (file, false);
        EXPECT_EQ (rig.alerts.title, "Problems while loading file...");
        EXPECT_EQ (rig.alerts.message, "The selected file does not exist. All parameters remain unchanged.");
        EXPECT_EQ (rig.alerts.buttons, (std::vector<juce::String> { "Dismiss", "" }));
    }
    // Both rounds share one rig, so the count shows one alert for each file.
    EXPECT_EQ (rig.alerts.count, 2);
    EXPECT_TRUE (rig.target.calls.empty());
    // A failed load must not move the remembered folder, which is still at its default.
    EXPECT_EQ (rig.settings.getCurrentDirectory(), juce::File());
}

TEST (LoadPresetsTest, APresetIsAppendedAndSelectedWhateverTheCaseOfItsExtension)
{
    for (const char* name : { "one.svpreset", "two.SVPRESET", "three.SvPreset" })
    {
        for (bool importing : { true, false })
        {
            SCOPED_TRACE (juce::String (name) + (importing ? " imported" : " loaded"));
            LoadRig rig;
            const auto file = rig.folder.file (name);
            writeTreeToFile (factoryPreset (7), file);

            rig.load (file, importing);

            // The target reports 12 presets, with indices 0 to 11, so the new one lands at 12 and
            // is then selected. The importing flag makes no difference for a single preset.
            EXPECT_EQ (rig.target.calls, (Calls { "insert 12", "change 12" }));
            EXPECT_TRUE (rig.target.tree.isEquivalentTo (factoryPreset (7)));
            EXPECT_EQ (rig.alerts.count, 0);
            // After a successful load the file's folder becomes the remembered one.
            EXPECT_EQ (rig.settings.getCurrentDirectory(), rig.folder.get());
        }
    }
}

TEST (LoadPresetsTest, ABankIsNamedAfterItsFileAndReplacesOrJoinsTheBank)
{
    for (bool importing : { false, true })
    {
        LoadRig rig;
        const auto file = rig.folder.file ("Night Set.svbank");
        writeTreeToFile (bankOf (3), file);

        rig.load (file, importing);

        // Interaction is switched off before the bank is handed over. Only the second call depends
        // on the importing flag.
        EXPECT_EQ (rig.target.calls, (Calls { "busy", importing ? "append" : "replace" }));
        EXPECT_EQ (rig.target.tree.getNumChildren(), 3);
        // The name is the file name without its extension; the space in it survives.
        EXPECT_EQ (rig.target.tree[StateIds::name].toString(), "Night Set");
        EXPECT_EQ (rig.alerts.count, 0);
    }
}

TEST (LoadPresetsTest, FilesThatCannotBeUsedLeaveTheStateAlone)
{
    struct Case
    {
        const char* fileName;
        juce::ValueTree content;
    };
    // The extension chooses how a file is read, and the content must then match it. The .txt case
    // holds a sound preset, so nothing but its extension speaks against it.
    const Case cases[] = {
        { "preset-as-bank.svbank", factoryPreset (1) },
        { "bank-as-preset.svpreset", bankOf (2) },
        { "other-extension.txt", factoryPreset (1) },
        { "unknown-root.svbank", juce::ValueTree ("state") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        LoadRig rig;
        const auto file = rig.folder.file (c.fileName);
        writeTreeToFile (c.content, file);

        rig.load (file, true);

        EXPECT_TRUE (rig.showedIncompatibleFile());
        // Not even "busy" may be recorded: a refused file must not leave the editor switched off.
        EXPECT_TRUE (rig.target.calls.empty());
    }

    // The right root name as bare text, with no tree behind it, is refused as well.
    LoadRig rig;
    const auto garbage = rig.folder.file ("garbage.svpreset");
    ASSERT_TRUE (garbage.replaceWithText ("preset"));
    rig.load (garbage, false);
    EXPECT_TRUE (rig.showedIncompatibleFile());
    EXPECT_TRUE (rig.target.calls.empty());
}

namespace
{

void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

/** A VST bank of 128 native presets; those at designedAt are factory
    sounds, the others plain "Init". */
juce::MemoryBlock nativeVstBank (std::initializer_list<int> designedAt)
{
    // The preset at a designed slot i is factory preset i, so the indices passed in must exist in
    // the provider.
    const SelvoraPresetProvider provider;
    juce::ValueTree bank (StateIds::presets);
    for (int i = 0; i < 128; ++i)
    {
        const bool designed = std::find (designedAt.begin(), designedAt.end(), i) != designedAt.end();
        auto preset = createPreset (designed ? provider.getPreset (i) : provider.getDefaultPreset());
        // Plain slots get their own names too. A name alone must therefore not make a preset count
        // as designed.
        preset.setProperty (StateIds::name, "Slot " + juce::String (i), nullptr);
        bank.appendChild (preset, nullptr);
    }
    return TestFixtures::fxbFile (TestFixtures::treeBytes (bank));
}

} // namespace

TEST (LoadPresetsTest, AVstProgramIsConvertedAppendedAndSelected)
{
    LoadRig rig;
    const auto file = rig.folder.file ("old.FXP");
    writeBytes (file, TestFixtures::fxpFile (TestFixtures::rawProgramChunk ({ "Old Lead", TestFixtures::uniformValues (0.5f) })));

    rig.load (file, false);

    // The upper-case extension is accepted, and a converted program takes the same route as a
    // native preset: insert at 12, then select.
    EXPECT_EQ (rig.target.calls, (Calls { "insert 12", "change 12" }));
    EXPECT_EQ (rig.target.tree[StateIds::name].toString(), "Old Lead");
    // The chunk is built from a name and values only, so the category has to come from the
    // conversion.
    EXPECT_EQ (rig.target.tree[StateIds::category].toString(), "Imported");
}

TEST (LoadPresetsTest, AVstBankOfPlainPresetsAsksWhichToTake)
{
    for (bool importing : { true, false })
    {
        SCOPED_TRACE (importing ? "import" : "load");
        LoadRig rig;
        const auto file = rig.folder.file ("mixed.fxb");
        // Three designed slots out of 128 leave 125 plain ones, the numbers the message must
        // quote.
        writeBytes (file, nativeVstBank ({ 4, 40, 100 }));

        rig.load (file, importing);

        // Not even "busy" is recorded while the question is open, so the editor stays usable if
        // nobody answers.
        EXPECT_TRUE (rig.target.calls.empty()) << "nothing happens before the answer";
        EXPECT_EQ (rig.alerts.title, importing ? "Import all presets?" : "Load all presets?");
        const juce::String verb = importing ? "import" : "load";
        EXPECT_EQ (rig.alerts.message,
                   "The bank contains 128 presets. Only 3 of the presets look designed and interesting, while 125 of "
                   "the presets provide merely the sound of the empty Selvora default preset.\n\nDo you want to "
                       + verb + " all 128 presets? or only the 3 designed presets?");
        EXPECT_EQ (rig.alerts.buttons, (std::vector<juce::String> { "Designed", "All" }));

        // Button 0 is the first label, "Designed", and button 1 is "All". The job itself no longer
        // exists at this point.
        rig.alerts.press (0);
        // The whole list is compared, so this route hands the bank over without the "busy" that a
        // direct load records first.
        ASSERT_EQ (rig.target.calls, (Calls { importing ? "append" : "replace" }));
        ASSERT_EQ (rig.target.tree.getNumChildren(), 3);
        // The designed presets keep their order: slots 4, 40 and 100 become children 0, 1 and 2.
        EXPECT_EQ (rig.target.tree.getChild (0)[StateIds::name].toString(), "Slot 4");
        EXPECT_EQ (rig.target.tree.getChild (2)[StateIds::name].toString(), "Slot 100");
        // After a question the bank arrives without a name, whereas a direct load names it after
        // the file.
        EXPECT_FALSE (rig.target.tree.hasProperty (StateIds::name));

        // Pressing again on the same alert checks that the first answer left the full bank whole.
        // Had the three presets been moved out instead of copied, 125 would remain.
        rig.alerts.press (1);
        EXPECT_EQ (rig.target.tree.getNumChildren(), 128);
    }
}

TEST (LoadPresetsTest, AVstBankOfDesignedPresetsLoadsWithoutAQuestion)
{
    LoadRig rig;
    const auto file = rig.folder.file ("Classic.fxb");
    // With 0.9 for each value, none of the 100 programs matches the plain default, so there is
    // nothing to ask about.
    std::vector<TestFixtures::OldProgramData> programs (100, { "p", TestFixtures::uniformValues (0.9f) });
    writeBytes (file, TestFixtures::fxbFile (TestFixtures::rawBankChunk (programs)));

    rig.load (file, false);

    EXPECT_EQ (rig.alerts.count, 0);
    EXPECT_EQ (rig.target.calls, (Calls { "busy", "replace" }));
    EXPECT_EQ (rig.target.tree.getNumChildren(), 100);
    EXPECT_EQ (rig.target.tree[StateIds::name].toString(), "Classic");
}

TEST (LoadPresetsTest, VstFilesOfOtherKindsAreRejected)
{
    // The two "list" files carry the VST type codes for plain parameter lists instead of chunks.
    // The "junk" files wrap four meaningless bytes in a container, and the "short" one ends after
    // its first four characters.
    const struct
    {
        const char* fileName;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "list.fxb", TestFixtures::fxbFile (TestFixtures::rawBankChunk ({}), "FxBk") },
        { "list.fxp", TestFixtures::fxpFile (TestFixtures::rawProgramChunk ({}), "P", "FxCk") },
        { "junk.fxb", TestFixtures::fxbFile (juce::MemoryBlock ("junk", 4)) },
        { "junk.fxp", TestFixtures::fxpFile (juce::MemoryBlock ("junk", 4)) },
        { "short.fxb", juce::MemoryBlock ("CcnK", 4) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        LoadRig rig;
        const auto file = rig.folder.file (c.fileName);
        writeBytes (file, c.bytes);
        rig.load (file, true);
        EXPECT_TRUE (rig.showedIncompatibleFile());
        EXPECT_TRUE (rig.target.calls.empty());
    }
}

TEST (SavePresetsTest, TheFileGetsItsExtensionAndIsWrittenByTheWorker)
{
    test::TemporaryFolder folder;
    EditorSettings settings;

    struct Case
    {
        juce::ValueTree tree;
        const char* chosen;
        const char* written;
    };
    // The extension follows the type of the tree. It replaces a foreign one, so "Lead.txt" becomes
    // "Lead.svpreset", and it is not doubled when "Mine.svbank" is chosen.
    const Case cases[] = {
        { bankOf (2), "Mine", "Mine.svbank" },
        { bankOf (2), "Mine.svbank", "Mine.svbank" },
        { factoryPreset (4), "Lead", "Lead.svpreset" },
        { factoryPreset (4), "Lead.txt", "Lead.svpreset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        const auto written = folder.file (c.written);
        // Two pairs of cases share a target name in the same folder. Without the delete, the file
        // from the earlier case would fail the check that nothing is written yet.
        written.deleteFile();

        // A queue nobody has serviced yet: calls wait for its thread.
        parlo::ManualCallQueue worker { "Worker" };
        // The job is destroyed at the end of this statement, before the worker runs, so the queued
        // call must own what it needs.
        SavePresets (c.tree, worker, settings).fileChosen (folder.file (c.chosen));
        EXPECT_FALSE (written.exists()) << "the message thread must not write";

        // The waiting write has run once this returns, and only then can the file be read.
        worker.synchronize();
        const auto read = c.tree.hasType (StateIds::presets) ? readBankFile (written) : readPresetFile (written);
        EXPECT_TRUE (read.isEquivalentTo (c.tree));
        EXPECT_EQ (settings.getCurrentDirectory(), folder.get());
        worker.close();
    }
}

namespace
{

struct CommandRig
{
    test::TemporaryFolder userFolder;
    test::TemporaryFolder dataFolder;
    test::ProcessorStateRig editor;
    test::RecordingTarget target;
    test::RecordingAlerts alerts;
    test::RecordingChooser chooser;
    EditorSettings settings;
    parlo::ManualCallQueue worker { "Worker" };
    // Built from the members above, so it has to stay below them: members are initialised in the
    // order of their declaration and destroyed in reverse.
    PresetCommands commands { { target, editor.state, alerts, chooser, settings, worker, dataFolder.path() } };

    // Gives the choosers a known starting folder.
    CommandRig() { settings.setCurrentDirectory (userFolder.get()); }
    // Closes the queue while the members its calls may refer to still exist, since they are
    // destroyed after this body.
    ~CommandRig() { worker.close(); }
};

} // namespace

TEST (PresetCommandsTest, LoadAndImportOfferTheirFileKinds)
{
    CommandRig rig;

    rig.commands.loadPresets();
    EXPECT_EQ (rig.chooser.mode, FileChooserPopup::Mode::open);
    EXPECT_EQ (rig.chooser.title, "Please select the file to load");
    // Loading replaces the bank and so offers bank files only; importing below adds the two
    // single-preset kinds.
    EXPECT_EQ (rig.chooser.filter, "*.svbank;*.fxb");
    EXPECT_EQ (rig.chooser.filterDescription, "Preset files");
    EXPECT_EQ (rig.chooser.start, rig.userFolder.get());

    const auto file = rig.userFolder.file ("b.svbank");
    writeTreeToFile (bankOf (2), file);
    rig.chooser.choose (file);
    EXPECT_EQ (rig.target.calls, (Calls { "busy", "replace" }));

    rig.commands.importPresets();
    EXPECT_EQ (rig.chooser.title, "Please select the file to import");
    EXPECT_EQ (rig.chooser.filter, "*.svbank;*.svpreset;*.fxb;*.fxp");
    rig.chooser.choose (file);
    // The list grows across both commands. The same file is replaced by the first and appended by
    // the second.
    EXPECT_EQ (rig.target.calls, (Calls { "busy", "replace", "busy", "append" }));
}

TEST (PresetCommandsTest, ExportProposesALegalNameAndWritesOnTheWorker)
{
    CommandRig rig;

    rig.commands.exportPresets();
    EXPECT_EQ (rig.chooser.mode, FileChooserPopup::Mode::save);
    EXPECT_EQ (rig.chooser.title, "Please select the file name");
    EXPECT_EQ (rig.chooser.filter, "*.svbank");
    EXPECT_EQ (rig.chooser.start, rig.userFolder.file ("Selvora Presets.svbank"));

    // Typed without an extension, so the result is looked for at "typed.svbank".
    const auto typed = rig.userFolder.file ("typed");
    rig.chooser.choose (typed);
    rig.worker.synchronize();
    EXPECT_TRUE (readBankFile (typed.withFileExtension ("svbank")).isEquivalentTo (rig.editor.state.getPresets()));

    rig.editor.state.setPresetProperty (2, "name", "Low: Wobble?");
    // The proposed file name comes from the preset's name, so the rename is settled before the
    // export starts.
    rig.editor.settle();
    rig.commands.exportPreset (2);
    EXPECT_EQ (rig.chooser.filter, "*.svpreset");
    // The colon and the question mark are not legal in file names and drop out, which makes the
    // proposal "Low Wobble.svpreset". The stored preset still has its full name, as the comparison
    // below shows.
    EXPECT_EQ (rig.chooser.start, rig.userFolder.file (juce::File::createLegalFileName ("Low: Wobble?.svpreset")));
    rig.chooser.choose (rig.chooser.start);
    rig.worker.synchronize();
    EXPECT_TRUE (readPresetFile (rig.chooser.start).isEquivalentTo (rig.editor.state.getPreset (2)));
}

TEST (PresetCommandsTest, FactoryPresetsAndAnEmptyBankReplaceTheWholeState)
{
    CommandRig rig;

    rig.commands.restoreFactoryPresets();
    EXPECT_EQ (rig.target.calls, (Calls { "busy", "state" }));
    EXPECT_TRUE (rig.target.tree.isEquivalentTo (createDefaultState (SelvoraPresetProvider())));

    rig.commands.removeAllPresets();
    EXPECT_EQ (rig.target.calls, (Calls { "busy", "state", "busy", "state" }));
    // A reference to the target's member, so it shows the tree from the latest command and not the
    // factory state before it.
    const auto& state = rig.target.tree;
    ASSERT_TRUE (isValidState (state));
    const auto presets = state.getChildWithName (StateIds::presets);
    // A bank is never left without presets here: one "Init" remains, and program index 0 points at
    // it.
    ASSERT_EQ (presets.getNumChildren(), 1);
    EXPECT_EQ (presets.getChild (0)[StateIds::name].toString(), "Init");
    EXPECT_EQ ((int) state[StateIds::currentProgramIndex], 0);
    EXPECT_FLOAT_EQ (readPresetParameterValue (state, 0), SelvoraPresetProvider::masterLevelDefault);
}

TEST (PresetCommandsTest, SetAsDefaultWritesTheBankAtOnce)
{
    CommandRig rig;
    rig.commands.setAsDefault();
    // No synchronize comes before this read, so the file must be complete when setAsDefault
    // returns, unlike an export.
    EXPECT_TRUE (readBankFile (rig.dataFolder.file ("default.svbank")).isEquivalentTo (rig.editor.state.getPresets()));

    // Without a data folder there is nowhere to keep it.
    test::TemporaryFolder workingFolder;
    // With an empty data path, a bare file name would resolve against the working directory.
    // Moving that into an empty folder makes a stray file visible.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    workingFolder.get().setAsCurrentWorkingDirectory();
    PresetCommands withoutData { { rig.target, rig.editor.state, rig.alerts, rig.chooser, rig.settings, rig.worker, {} } };
    withoutData.setAsDefault();
    // The working directory belongs to the whole process, so it is put back before the check and
    // before the temporary folder goes away.
    previous.setAsCurrentWorkingDirectory();
    EXPECT_EQ (workingFolder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
