/*
 * Sends presets and banks through real files and checks what comes back. The helpers build trees
 * from factory presets, writeTreeToFile stores them, and readPresetFile or readBankFile turns the
 * file into a tree again, with an invalid tree standing for a refused file. Written files are also
 * compared at byte level, so the tests pin the format as well as the round trip. Each test works
 * in its own TemporaryFolder and depends on no other.
 */
#include "tests/support/TemporaryFolder.h"
#include "state/PresetFiles.h"
#include "state/SelvoraPresetProvider.h"
#include "state/StateTree.h"

#include <gtest/gtest.h>

using namespace Quenwick;

namespace
{

juce::ValueTree factoryPreset (int index)
{
    return createPreset (SelvoraPresetProvider().getPreset (index));
}

// Relies on createPreset having made the midi and controllers children: appending to a child that
// is not there would drop the assignment without an error.
juce::ValueTree presetWithMidiAssignment()
{
    auto preset = factoryPreset (3);
    juce::ValueTree controller (StateIds::controller);
    controller.setProperty (StateIds::tag, 74, nullptr);
    juce::ValueTree entry (StateIds::entry);
    entry.setProperty (StateIds::tag, 17, nullptr);
    entry.setProperty (StateIds::min, 0.25, nullptr);
    entry.setProperty (StateIds::max, 0.75, nullptr);
    controller.appendChild (entry, nullptr);
    preset.getChildWithName (StateIds::midi).getChildWithName (StateIds::controllers).appendChild (controller, nullptr);
    return preset;
}

juce::ValueTree bankOf (std::initializer_list<int> indices)
{
    juce::ValueTree bank (StateIds::presets);
    bank.setProperty (StateIds::name, "Mine", nullptr);
    for (int index : indices)
        bank.appendChild (factoryPreset (index), nullptr);
    return bank;
}

// Serialises a tree in memory, giving the exact bytes and size that a stored file is measured
// against. The flush trims the block to the bytes written, since the stream allocates ahead.
juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    stream.flush();
    return block;
}

// A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

} // namespace

TEST (PresetFilesTest, APresetFileHoldsThePresetWithItsMidiAssignments)
{
    test::TemporaryFolder folder;
    const auto file = folder.file ("lead.svpreset");
    const auto preset = presetWithMidiAssignment();

    writeTreeToFile (preset, file);

    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored));
    // Seven bytes are the six letters of the root name and its closing zero. The explicit length
    // keeps std::string from stopping at that zero.
    EXPECT_EQ (std::string (static_cast<const char*> (stored.getData()), 7), std::string ("preset\0", 7));

    const auto read = readPresetFile (file);
    EXPECT_TRUE (read.isEquivalentTo (preset));
}

TEST (PresetFilesTest, ABankFileHoldsTheBankAndItsName)
{
    test::TemporaryFolder folder;
    const auto file = folder.file ("mine.svbank");
    const auto bank = bankOf ({ 0, 5, 9 });

    writeTreeToFile (bank, file);

    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored));
    EXPECT_EQ (std::string (static_cast<const char*> (stored.getData()), 8), std::string ("presets\0", 8));
    EXPECT_TRUE (readBankFile (file).isEquivalentTo (bank));
}

TEST (PresetFilesTest, FilesThatAreNotValidReadAsNothing)
{
    test::TemporaryFolder folder;
    auto presetWithoutMidi = factoryPreset (1);
    presetWithoutMidi.removeChild (presetWithoutMidi.getChildWithName (StateIds::midi), nullptr);
    auto bankWithBrokenPreset = bankOf ({ 1, 2 });
    // A ValueTree handle shares its node, so the bank gets a copy and the preset stays free of a
    // parent for its own case below.
    bankWithBrokenPreset.appendChild (presetWithoutMidi.createCopy(), nullptr);
    auto truncatedPreset = bytesOf (factoryPreset (2));
    // The first half still begins with the right root name, so refusing it takes more than a look
    // at the start.
    truncatedPreset.setSize (truncatedPreset.getSize() / 2);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool asPreset;
    };
    // The sizes beside the literals decide which bytes are stored: 21 covers the text without its
    // closing zero, while 8 covers the seven letters of "presets" together with theirs.
    const Case cases[] = {
        { "a bank read as a preset", bytesOf (bankOf ({ 1 })), true },
        { "a preset read as a bank", bytesOf (factoryPreset (1)), false },
        { "a preset without midi", bytesOf (presetWithoutMidi), true },
        { "a bank holding an invalid preset", bytesOf (bankWithBrokenPreset), false },
        { "a truncated preset", truncatedPreset, true },
        { "an empty file", juce::MemoryBlock(), true },
        { "text", juce::MemoryBlock ("preset but not really", 21), true },
        { "a root name only", juce::MemoryBlock ("presets", 8), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One name serves bank and preset cases alike, because asPreset picks the reader and not
        // the extension.
        const auto file = folder.file ("case.svpreset");
        writeBytes (file, c.bytes);
        EXPECT_FALSE ((c.asPreset ? readPresetFile (file) : readBankFile (file)).isValid());
    }

    EXPECT_FALSE (readPresetFile (folder.file ("missing.svpreset")).isValid());
    EXPECT_FALSE (readBankFile (folder.get()).isValid());
}

TEST (PresetFilesTest, WritingReplacesAnExistingFileEntirely)
{
    test::TemporaryFolder folder;
    const auto file = folder.file ("over.svbank");
    writeTreeToFile (bankOf ({ 0, 1, 2, 3, 4, 5, 6, 7 }), file);
    const auto longSize = file.getSize();

    // One preset after eight: if the old tail stayed behind the new data, a reader stopping at the
    // end of the root tree might miss it, but the size would not.
    const auto small = bankOf ({ 9 });
    writeTreeToFile (small, file);

    EXPECT_LT (file.getSize(), longSize);
    EXPECT_EQ (file.getSize(), (juce::int64) bytesOf (small).getSize());
    EXPECT_TRUE (readBankFile (file).isEquivalentTo (small));
    // Also catches a temporary file left beside the target.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (PresetFilesTest, AFileThatCannotBeWrittenIsLeftAlone)
{
    test::TemporaryFolder folder;
    const auto missingFolder = folder.file ("not here");

    writeTreeToFile (bankOf ({ 1 }), missingFolder.getChildFile ("bank.svbank"));
    EXPECT_FALSE (missingFolder.exists());

    // A folder standing where the file should go stays, empty or not.
    for (bool withContent : { false, true })
    {
        const auto occupied = folder.file ("taken.svbank");
        ASSERT_TRUE (occupied.createDirectory());
        if (withContent)
            ASSERT_TRUE (occupied.getChildFile ("inside.txt").replaceWithText ("keep"));
        writeTreeToFile (bankOf ({ 1 }), occupied);
        EXPECT_TRUE (occupied.isDirectory());
        // The second pass meets the folder left by the first. Both states matter because an empty
        // folder can be deleted like a file, while a filled one cannot.
        EXPECT_EQ (occupied.getChildFile ("inside.txt").existsAsFile(), withContent);
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 0);
    }
}
