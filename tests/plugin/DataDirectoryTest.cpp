/*
 * The data folder's creation, its failure notice and the default bank read from it are tested,
 * first through DataDirectory alone and then through whole processors. Each test builds a
 * TemporaryHome before it looks up a location or creates a processor, because both depend on the
 * HOME variable. A usable folder is returned as its path with a trailing slash, a failure as an
 * empty string. CountingNotice takes the place of a message box and counts how often a failure is
 * presented.
 */
#include "plugin/DataDirectory.h"
#include "plugin/SelvoraAudioProcessor.h"
#include "state/PresetFiles.h"
#include "state/SelvoraPresetProvider.h"
#include "state/StateTree.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

using Quenwick::DataDirectory;

namespace
{

// Points the user's home (and with it JUCE's application data folder) at a
// fresh temporary folder for the lifetime of the object.
struct TemporaryHome
{
    juce::TemporaryFile folder;
    // Member initializers run before the constructor body, so this keeps the value HOME had before
    // it is redirected.
    juce::String previous { std::getenv ("HOME") };

    TemporaryHome()
    {
        // TemporaryFile only picks an unused name; the folder has to be created under it.
        folder.getFile().createDirectory();
        setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        // The tests leave files and folders inside, and deleting a folder that is not empty needs
        // the recursive call.
        folder.getFile().deleteRecursively();
    }

    juce::File expectedDirectory() const { return folder.getFile().getChildFile (".config/Quenwick/Selvora"); }
};

struct CountingNotice
{
    int presented = 0;
    // The callback captures this object's address, so a CountingNotice must stay where it was
    // built while its notice is in use.
    DataDirectory::FailureNotice notice { [this] (const juce::String& title, const juce::String& text)
    {
        ++presented;
        EXPECT_EQ (title, "Selvora");
        EXPECT_EQ (text, "There were problems initializing Selvora Virtual Instrument. Selvora was unable to "
                         "create a directory to hold defaults data. Selvora will continue with limited capabilities.");
    } };
};

} // namespace

TEST (DataDirectoryTest, CreatesTheFolderUnderTheUsersApplicationData)
{
    TemporaryHome home;
    CountingNotice counting;

    EXPECT_EQ (DataDirectory::getStandardLocation(), home.expectedDirectory());

    const auto path = DataDirectory::prepare (DataDirectory::getStandardLocation(), counting.notice);
    EXPECT_TRUE (home.expectedDirectory().isDirectory());
    EXPECT_EQ (path, home.expectedDirectory().getFullPathName() + "/");
    EXPECT_EQ (counting.presented, 0);

    // A second time it is simply there.
    EXPECT_EQ (DataDirectory::prepare (DataDirectory::getStandardLocation(), counting.notice), path);
}

TEST (DataDirectoryTest, APlainFileInTheWayIsReplacedByTheFolder)
{
    TemporaryHome home;
    CountingNotice counting;
    auto location = home.expectedDirectory();
    // The parent has to exist before a plain file can be written under the folder's own name.
    location.getParentDirectory().createDirectory();
    ASSERT_TRUE (location.replaceWithText ("in the way"));

    const auto path = DataDirectory::prepare (location, counting.notice);
    EXPECT_TRUE (location.isDirectory());
    EXPECT_EQ (path, location.getFullPathName() + "/");
    EXPECT_EQ (counting.presented, 0);
}

TEST (DataDirectoryTest, InstancesStartingTogetherAllGetTheNewFolder)
{
    // A host may create several instances at once on a machine without the
    // folder: whichever makes it first, none of them reports a failure.
    TemporaryHome home;
    CountingNotice counting;
    constexpr int numFolders = 40, numInstances = 4;

    for (int f = 0; f < numFolders; ++f)
    {
        // A new "try" folder per round means that three levels are missing each time, so the
        // instances can collide at each of them.
        const auto location = home.folder.getFile().getChildFile ("try" + juce::String (f) + "/Quenwick/Selvora");
        std::atomic<int> waiting { numInstances };
        std::array<juce::String, numInstances> paths;
        std::vector<std::thread> instances;
        for (auto& path : paths)
            instances.emplace_back ([&]
            {
                // Each thread counts itself in and spins until the fourth has arrived, so that all
                // four enter prepare at nearly the same moment.
                for (--waiting; waiting.load() > 0;) {}
                // Each thread writes its own array element, so no lock is needed, and the joins
                // come before the paths are read.
                path = DataDirectory::prepare (location, counting.notice);
            });
        for (auto& instance : instances)
            instance.join();

        for (const auto& path : paths)
            EXPECT_EQ (path, location.getFullPathName() + "/");
    }
    EXPECT_EQ (counting.presented, 0);
}

TEST (DataDirectoryTest, AFolderThatCannotBeMadeIsReportedOnce)
{
    TemporaryHome home;
    CountingNotice counting;
    // ".config" is a plain file, so nothing can be created below it.
    ASSERT_TRUE (home.folder.getFile().getChildFile (".config").replaceWithText ("blocked"));

    EXPECT_EQ (DataDirectory::prepare (home.expectedDirectory(), counting.notice), "");
    EXPECT_EQ (DataDirectory::prepare (home.expectedDirectory(), counting.notice), "");
    // An empty File counts as a failure as well, but the notice has already been presented and
    // stays silent after the first of the three calls.
    EXPECT_EQ (DataDirectory::prepare (juce::File(), counting.notice), "");
    EXPECT_EQ (counting.presented, 1);
}

TEST (DataDirectoryTest, TwoProcessorsWithoutAFolderShareOneMessage)
{
    TemporaryHome home;
    ASSERT_TRUE (home.folder.getFile().getChildFile (".config").replaceWithText ("blocked"));
    auto& notice = DataDirectory::FailureNotice::processWide();

    Quenwick::SelvoraAudioProcessor first, second;
    EXPECT_EQ (first.getDataDirectory(), "");
    EXPECT_EQ (second.getDataDirectory(), "");
    // The notice is shared by the whole process, so a count of exactly 1 also relies on no earlier
    // test in the same run having reported a failure through it.
    EXPECT_EQ (notice.getTimesShown(), 1);
}

TEST (DataDirectoryTest, TheDefaultBankReplacesTheFactoryBankAtStartUp)
{
    TemporaryHome home;
    ASSERT_TRUE (home.expectedDirectory().createDirectory());
    const auto file = home.expectedDirectory().getChildFile ("default.svbank");

    const Quenwick::SelvoraPresetProvider provider;
    juce::ValueTree bank (Quenwick::StateIds::presets);
    for (int i : { 5, 6 })
    {
        auto preset = Quenwick::createPreset (provider.getPreset (i));
        // The new names tell these presets apart from the factory ones they were copied from.
        preset.setProperty (Quenwick::StateIds::name, "Mine " + juce::String (i), nullptr);
        bank.appendChild (preset, nullptr);
    }
    Quenwick::writeTreeToFile (bank, file);

    {
        Quenwick::SelvoraAudioProcessor processor;
        auto& state = processor.getPluginState();
        EXPECT_EQ (state.getNumPresets(), 2);
        EXPECT_EQ (state.getCurrentProgramIndex(), 0);
        EXPECT_EQ (state.getPresetProperty (0, "name"), "Mine 5");

        // The first block applies the new first program.
        processor.prepareToPlay (44100.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // Eight blocks of 256 samples, about 46 ms, give the program time to arrive before its
        // values are compared.
        for (int i = 0; i < 8; ++i)
            processor.processBlock (buffer, midi);
        // The last parameter is left out: in the saved state a preset holds 121 parameters, and
        // one more is stored outside the presets.
        for (int p = 0; p < Quenwick::kNumParameters - 1; ++p)
            EXPECT_FLOAT_EQ (processor.getValue (p), provider.getPreset (5).getParameterValue (p)) << p;
        processor.releaseResources();
    }

    // A damaged default bank leaves the factory bank in place.
    ASSERT_TRUE (file.replaceWithText ("presets"));
    Quenwick::SelvoraAudioProcessor processor;
    EXPECT_EQ (processor.getPluginState().getNumPresets(), provider.getNumPresets());
}
