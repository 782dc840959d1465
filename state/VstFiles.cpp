#include "state/VstFiles.h"

#include "state/TreeReader.h"

#include <cstring>

namespace Quenwick
{

namespace
{
/** What tells the two file kinds apart: the header size, where the chunk
    size sits, the format magic and the texts of the two failures. */
struct VstFileKind
{
    int headerSize;
    int chunkSizeOffset;
    const char* formatMagic;
    const char* readFailure;
    const char* formatFailure;
};

const VstFileKind programFile {
    60, 56, "FPCh",
    "An error occurred while reading the preset file.",
    "The selected VST preset file contains errors or is incompatible with this version of "
};

const VstFileKind bankFile {
    160, 156, "FBCh",
    "An error occurred while reading the bank file.",
    "The selected VST bank file contains errors or is incompatible with this version of "
};

juce::String formatFailureText (const VstFileKind& kind)
{
    return juce::String (kind.formatFailure) + "Selvora" + ". All parameters remain unchanged.";
}

[[noreturn]] void fail (const juce::String& reason)
{
    throw VstFileError (reason.toStdString());
}

juce::MemoryBlock readChunk (juce::InputStream& input, const VstFileKind& kind)
{
    juce::HeapBlock<std::uint8_t> header ((size_t) kind.headerSize);
    if (input.read (header.get(), kind.headerSize) != kind.headerSize)
        fail (kind.readFailure);

    // Only the two magics matter; version, plug-in id, program count and
    // name are not used.
    if (std::memcmp (header.get(), "CcnK", 4) != 0 || std::memcmp (header.get() + 8, kind.formatMagic, 4) != 0)
        fail (formatFailureText (kind));

    const auto chunkSize = (std::int32_t) juce::ByteOrder::bigEndianInt (header.get() + kind.chunkSizeOffset);

    // The size is checked against what the stream can still deliver before
    // anything is allocated for it.
    const auto remaining = input.getNumBytesRemaining();
    if (chunkSize < 0 || (std::uint64_t) chunkSize > TreeReaderLimits::maxDataSize
        || (remaining >= 0 && (juce::int64) chunkSize > remaining))
        fail (kind.readFailure);

    juce::MemoryBlock chunk ((size_t) chunkSize);
    if (chunkSize > 0 && input.read (chunk.getData(), chunkSize) != chunkSize)
        fail (kind.readFailure);
    return chunk;
}

juce::MemoryBlock readChunkFromFile (const juce::File& file, const VstFileKind& kind)
{
    juce::FileInputStream input (file);
    if (! input.openedOk())
        fail (kind.readFailure);
    return readChunk (input, kind);
}
} // namespace

juce::MemoryBlock readVstProgram (juce::InputStream& input) { return readChunk (input, programFile); }
juce::MemoryBlock readVstBank (juce::InputStream& input) { return readChunk (input, bankFile); }
juce::MemoryBlock readVstProgramFile (const juce::File& file) { return readChunkFromFile (file, programFile); }
juce::MemoryBlock readVstBankFile (const juce::File& file) { return readChunkFromFile (file, bankFile); }

} // namespace Quenwick
