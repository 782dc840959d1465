/*
 * Exercises the editor settings through real files in temporary folders: load reads a tree from a
 * data folder, changes mark it as unsaved, and save writes it back only when there is something to
 * write. The tests also follow the fallbacks for an unreadable file, an absent data folder and a
 * remembered directory that doesn't exist.
 */
#include "tests/support/TemporaryFolder.h"
#include "state/EditorSettings.h"
#include "state/PresetFiles.h"

#include <gtest/gtest.h>

using namespace Quenwick;

TEST (EditorSettingsTest, TheLastFolderIsRememberedAcrossSessions)
{
    test::TemporaryFolder data;
    test::TemporaryFolder chosen;
    const auto file = data.file ("editor.data");

    EditorSettings first;
    first.load (data.path(), "editor");
    EXPECT_TRUE (first.isLoaded());
    EXPECT_TRUE (first.getTree().hasType ("editor"));
    EXPECT_EQ (first.getCurrentDirectory(), juce::File());

    first.setCurrentDirectory (chosen.get());
    EXPECT_TRUE (first.hasChanges());
    first.save();
    EXPECT_FALSE (first.hasChanges());
    ASSERT_TRUE (file.existsAsFile());

    // A separate object shares no memory with the first, so the folder can only have come from the
    // file.
    EditorSettings second;
    second.load (data.path(), "editor");
    EXPECT_EQ (second.getCurrentDirectory(), chosen.get());
}

TEST (EditorSettingsTest, OnlyChangesAreWritten)
{
    test::TemporaryFolder data;
    EditorSettings settings;
    settings.load (data.path(), "editor");

    settings.save();
    EXPECT_FALSE (data.file ("editor.data").exists());

    settings.setCurrentDirectory (data.get());
    settings.save();
    // Setting the value already stored is no change. The save before it matters: without it the
    // flag would still be up from the first call.
    settings.setCurrentDirectory (data.get());
    EXPECT_FALSE (settings.hasChanges());
}

TEST (EditorSettingsTest, AnUnreadableFileGivesEmptySettings)
{
    test::TemporaryFolder data;
    const auto file = data.file ("editor.data");

    ASSERT_TRUE (file.replaceWithText ("\x01\x02 garbage \xff\xff\xff\xff\xff"));
    EditorSettings settings;
    settings.load (data.path(), "editor");
    EXPECT_TRUE (settings.getTree().hasType ("editor"));
    EXPECT_EQ (settings.getTree().getNumProperties(), 0);

    // The root's type is not examined.
    juce::ValueTree other ("something");
    other.setProperty ("currentDirectory", data.get().getFullPathName(), nullptr);
    writeTreeToFile (other, file);
    // Loading again into the same object replaces the empty tree from the garbage file, and a root
    // named "something" is accepted with its properties.
    settings.load (data.path(), "editor");
    EXPECT_EQ (settings.getCurrentDirectory(), data.get());
}

TEST (EditorSettingsTest, WithoutADataFolderNothingIsWritten)
{
    test::TemporaryFolder workingFolder;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // With an empty data folder path, a stray write could land in the working directory, so that
    // is moved to an empty folder where any new entry shows.
    workingFolder.get().setAsCurrentWorkingDirectory();

    EditorSettings settings;
    settings.load ({}, "editor");
    settings.setCurrentDirectory (workingFolder.get());
    // The value is still kept in memory. A failed EXPECT carries on, so the working directory is
    // restored below; an ASSERT would return before that.
    EXPECT_EQ (settings.getCurrentDirectory(), workingFolder.get());
    settings.save();

    previous.setAsCurrentWorkingDirectory();
    EXPECT_EQ (workingFolder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (EditorSettingsTest, AFolderThatIsGoneFallsBackToHome)
{
    test::TemporaryFolder data;
    EditorSettings settings;
    settings.load (data.path(), "editor");

    // No directory has been set yet, and an unset one counts as missing too.
    settings.useHomeDirectoryIfMissing();
    EXPECT_EQ (settings.getCurrentDirectory(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));

    // This only forms a path; nothing is created there, so it stands for a remembered folder that
    // no longer exists.
    const auto gone = data.file ("gone");
    settings.setCurrentDirectory (gone);
    settings.useHomeDirectoryIfMissing();
    EXPECT_EQ (settings.getCurrentDirectory(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}
