// VST 2 program and bank files, read as ".fxp" and as ".fxb". A reader
// returns the chunk exactly when the header is complete, both magics match
// and the stated chunk fits in the file; the chunk then goes through the
// old-chunk conversion the loader applies.

#include "tests/fuzz/FuzzCheck.h"

#include "state/OldChunks.h"
#include "state/StateTree.h"
#include "state/VstFiles.h"

#include <cstring>
#include <optional>

using namespace Quenwick;

namespace
{
struct FileKind
{
    std::size_t headerSize;
    const char* formatMagic;
    juce::MemoryBlock (*read) (juce::InputStream&);
    bool isBank;
};

/** The chunk the standard layout places in the data, if it has one. */
std::optional<juce::MemoryBlock> expectedChunk (const std::uint8_t* data, std::size_t size, const FileKind& kind)
{
    if (size < kind.headerSize || std::memcmp (data, "CcnK", 4) != 0 || std::memcmp (data + 8, kind.formatMagic, 4) != 0)
        return std::nullopt;
    const auto chunkSize = (std::int32_t) juce::ByteOrder::bigEndianInt (data + kind.headerSize - 4);
    if (chunkSize < 0 || (std::size_t) chunkSize > size - kind.headerSize)
        return std::nullopt;
    return juce::MemoryBlock (data + kind.headerSize, (std::size_t) chunkSize);
}

std::optional<juce::MemoryBlock> readChunk (const std::uint8_t* data, std::size_t size, const FileKind& kind)
{
    juce::MemoryInputStream stream (data, size, false);
    try
    {
        return kind.read (stream);
    }
    catch (const VstFileError&)
    {
        return std::nullopt;
    }
}

void checkFile (const std::uint8_t* data, std::size_t size, const FileKind& kind)
{
    const auto chunk = readChunk (data, size, kind);
    const auto expected = expectedChunk (data, size, kind);
    Fuzz::check (chunk.has_value() == expected.has_value(), "a file is read exactly when its header and chunk are complete");
    if (! chunk.has_value())
        return;
    Fuzz::check (Fuzz::sameBytes (*chunk, *expected), "the chunk read is the chunk in the file");

    if (kind.isBank)
    {
        const auto bank = convertBankChunk (chunk->getData(), chunk->getSize());
        if (isOldBankChunk (chunk->getData(), chunk->getSize()))
            Fuzz::check (isValidBank (bank) && bank.getNumChildren() == 100, "an old bank converts to 100 presets");
    }
    else
    {
        const auto preset = convertProgramChunk (chunk->getData(), chunk->getSize());
        if (isOldProgramChunk (chunk->getData(), chunk->getSize()))
            Fuzz::check (isValidPreset (preset), "an old program converts to a valid preset");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    checkFile (data, size, { 60, "FPCh", readVstProgram, false });
    checkFile (data, size, { 160, "FBCh", readVstBank, true });
    return 0;
}
