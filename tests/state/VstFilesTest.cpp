/*
 * Tests how the opaque chunk is taken out of VST program and bank files. Helpers build a correct
 * file and then cut it short or overwrite its size field, and failureOf turns the thrown error
 * into text. A wrong format and a failed read give different messages, each worded separately for
 * programs and banks.
 */
#include "tests/support/TemporaryFolder.h"
#include "tests/support/VstChunkWriter.h"

#include "state/VstFiles.h"

#include <gtest/gtest.h>

using namespace Quenwick;
using namespace Quenwick::TestFixtures;

namespace
{

// The length of 11 leaves out the terminating zero of the literal.
const juce::MemoryBlock someChunk ("chunk bytes", 11);

// An empty result means the read succeeded, so a case that wrongly passes shows up as a missing
// reason.
juce::String failureOf (const juce::MemoryBlock& file, bool isBank)
{
    juce::MemoryInputStream input (file, false);
    try
    {
        isBank ? readVstBank (input) : readVstProgram (input);
    }
    catch (const VstFileError& error)
    {
        return error.what();
    }
    return {};
}

juce::MemoryBlock truncated (juce::MemoryBlock block, size_t size)
{
    block.setSize (size);
    return block;
}

// Stores the size highest byte first, so 0xfffffff0 becomes ff ff ff f0. The block is a copy;
// offset + 4 must lie within it, as nothing checks that.
juce::MemoryBlock withChunkSize (juce::MemoryBlock file, int offset, std::uint32_t size)
{
    auto* bytes = static_cast<std::uint8_t*> (file.getData()) + offset;
    bytes[0] = (std::uint8_t) (size >> 24);
    bytes[1] = (std::uint8_t) (size >> 16);
    bytes[2] = (std::uint8_t) (size >> 8);
    bytes[3] = (std::uint8_t) size;
    return file;
}

} // namespace

TEST (VstFilesTest, TheChunkOfAnOpaqueProgramOrBankFileIsRead)
{
    // The stream keeps its own copy of the data, because the block returned by fxpFile is gone
    // after this statement.
    juce::MemoryInputStream program (fxpFile (someChunk), true);
    EXPECT_EQ (readVstProgram (program), someChunk);

    juce::MemoryInputStream bank (fxbFile (someChunk), true);
    EXPECT_EQ (readVstBank (bank), someChunk);

    test::TemporaryFolder folder;
    const auto file = folder.file ("bank.fxb");
    const auto bytes = fxbFile (rawBankChunk ({}));
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_EQ (readVstBankFile (file).getSize(), (size_t) RawLayout::bankSize);
}

TEST (VstFilesTest, FilesOfOtherKindsOrCutShortFailWithTheirReason)
{
    const juce::String programFormat =
        "The selected VST preset file contains errors or is incompatible with this version of Selvora. "
        "All parameters remain unchanged.";
    const juce::String bankFormat =
        "The selected VST bank file contains errors or is incompatible with this version of Selvora. "
        "All parameters remain unchanged.";
    const juce::String programRead = "An error occurred while reading the preset file.";
    const juce::String bankRead = "An error occurred while reading the bank file.";

    VstFileHeader wrongChunkMagic;
    wrongChunkMagic.chunkMagic = "CcnX";
    wrongChunkMagic.formatMagic = "FBCh";

    struct Case
    {
        const char* name;
        juce::MemoryBlock file;
        bool isBank;
        juce::String reason;
    };
    // The chunk size sits at byte 156 of a bank and 56 of a program, with the chunk right after
    // it. Cutting a bank to 100 bytes therefore ends inside the header, and cutting a program to
    // 65 leaves 5 of the 11 chunk bytes. As a signed number 0xfffffff0 is -16. The program read as
    // a bank gets 200 extra bytes, so it is long enough to fail on its format instead of running
    // out.
    const Case cases[] = {
        { "parameter-list bank", fxbFile (someChunk, "FxBk"), true, bankFormat },
        { "parameter-list program", fxpFile (someChunk, "P", "FxCk"), false, programFormat },
        { "a program read as a bank", fxpFile (juce::MemoryBlock (200, true)), true, bankFormat },
        { "a bank read as a program", fxbFile (someChunk), false, programFormat },
        { "another chunk magic", vstFile (wrongChunkMagic, someChunk, true), true, bankFormat },
        { "a header cut short", truncated (fxbFile (someChunk), 100), true, bankRead },
        { "a chunk cut short", truncated (fxpFile (someChunk), 65), false, programRead },
        { "a chunk size beyond the file", withChunkSize (fxbFile (someChunk), 156, 0x7fffffff), true, bankRead },
        { "a negative chunk size", withChunkSize (fxpFile (someChunk), 56, 0xfffffff0u), false, programRead },
        { "nothing", juce::MemoryBlock(), false, programRead },
    };

    for (const auto& c : cases)
        EXPECT_EQ (failureOf (c.file, c.isBank), c.reason) << c.name;

    test::TemporaryFolder folder;
    EXPECT_THROW (readVstProgramFile (folder.file ("missing.fxp")), VstFileError);
}
