#pragma once

#include "state/Crc16.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <vector>

/** Writers of the file and chunk formats the plug-in reads, for tests and
    fuzzing seeds: the raw and tagged chunks of the earlier generation, the
    VST 2 ".fxp"/".fxb" containers and the native value-tree bytes. Bytes
    that readers must not interpret are filled with a non-zero pattern, so a
    reader that looks at them is caught. */
namespace Quenwick::TestFixtures
{

constexpr int oldParameterCount = 181;
using OldValues = std::array<float, oldParameterCount>;

/** Filler for bytes the formats leave uninterpreted. */
constexpr std::uint8_t uninterpretedByte = 0xa5;

inline OldValues uniformValues (float value)
{
    OldValues values;
    values.fill (value);
    return values;
}

inline void writeFiller (juce::MemoryOutputStream& out, std::size_t numBytes)
{
    out.writeRepeatedByte (uninterpretedByte, numBytes);
}

/** The bytes of a tree as JUCE writes it: host chunks and native files. */
inline juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

//==============================================================================
// Raw layout (version 1000), all integers and floats little-endian.

struct RawLayout
{
    static constexpr int recordSize = 1784;
    static constexpr int versionOffset = 28;
    static constexpr int countOffset = 32;
    static constexpr int valuesOffset = 1060;
    static constexpr int numPrograms = 100;
    static constexpr int tailSize = 4096;
    static constexpr int bankSize = numPrograms * recordSize + tailSize;
};

struct OldProgramData
{
    juce::String name;
    OldValues values {};
};

/** One 1784-byte record: the name (truncated to 27 bytes) zero-terminated
    at 0, 1000 at 28, 181 at 32, zeros up to 1060, then the 181 values. */
inline juce::MemoryBlock rawProgramChunk (const OldProgramData& program)
{
    char name[RawLayout::versionOffset] = {};
    program.name.copyToUTF8 (name, sizeof (name));

    juce::MemoryOutputStream out;
    out.write (name, sizeof (name));
    out.writeInt (1000);
    out.writeInt (oldParameterCount);
    out.writeRepeatedByte (0, RawLayout::valuesOffset - RawLayout::countOffset - 4);
    for (auto value : program.values)
        out.writeFloat (value);
    jassert (out.getDataSize() == (std::size_t) RawLayout::recordSize);
    return out.getMemoryBlock();
}

/** 100 records (programs beyond the list have an empty name and all values
    0) followed by the 4096-byte tail. */
inline juce::MemoryBlock rawBankChunk (const std::vector<OldProgramData>& programs)
{
    jassert (programs.size() <= (std::size_t) RawLayout::numPrograms);
    juce::MemoryOutputStream out;
    for (int i = 0; i < RawLayout::numPrograms; ++i)
        out << rawProgramChunk (i < (int) programs.size() ? programs[(std::size_t) i] : OldProgramData {});
    out.writeRepeatedByte (0, RawLayout::tailSize);
    return out.getMemoryBlock();
}

//==============================================================================
// Tagged layout (versions above 1000), all integers and floats little-endian.

/** Builds the payload record by record, then wraps it in the 12-byte chunk
    head: 4 filler bytes, the payload length, the CRC-16/CCITT-FALSE of the
    payload, 2 filler bytes. */
class TaggedChunkBuilder
{
public:
    /** Any record: the 4-character tag, 4 filler bytes, the program index,
        then the payload as given. */
    TaggedChunkBuilder& record (const char* tag, int programIndex, const void* payload = nullptr, std::size_t size = 0)
    {
        jassert (juce::String (tag).length() == 4);
        records.write (tag, 4);
        writeFiller (records, 4);
        records.writeInt (programIndex);
        if (size > 0)
            records.write (payload, size);
        return *this;
    }

    TaggedChunkBuilder& name (int programIndex, const juce::String& text)
    {
        return record ("NAM_", programIndex, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    }

    TaggedChunkBuilder& values (int programIndex, const OldValues& values)
    {
        juce::MemoryOutputStream payload;
        for (auto value : values)
            payload.writeFloat (value);
        return record ("PAR_", programIndex, payload.getData(), payload.getDataSize());
    }

    TaggedChunkBuilder& version (int programIndex, int versionNumber)
    {
        juce::MemoryOutputStream payload;
        payload.writeInt (versionNumber);
        return record ("VER_", programIndex, payload.getData(), payload.getDataSize());
    }

    TaggedChunkBuilder& controller (int programIndex, int controllerNumber, int oldParameter, float minimum, float maximum)
    {
        juce::MemoryOutputStream payload;
        payload.writeInt (controllerNumber);
        payload.writeInt (oldParameter);
        payload.writeFloat (minimum);
        payload.writeFloat (maximum);
        return record ("CTR_", programIndex, payload.getData(), payload.getDataSize());
    }

    TaggedChunkBuilder& volume (int programIndex) { return record ("VOL_", programIndex); }

    /** The whole program as the earlier generation wrote it. */
    TaggedChunkBuilder& program (int programIndex, const OldProgramData& data, int versionNumber = 1001)
    {
        return version (programIndex, versionNumber).name (programIndex, data.name).values (programIndex, data.values);
    }

    /** Corruptions for negative tests: added to the stored length, xored
        into the stored CRC. */
    TaggedChunkBuilder& withLengthOffset (int offset)
    {
        lengthOffset = offset;
        return *this;
    }

    TaggedChunkBuilder& withCrcXor (std::uint16_t mask)
    {
        crcXor = mask;
        return *this;
    }

    juce::MemoryBlock payload() const { return records.getMemoryBlock(); }

    juce::MemoryBlock chunk() const
    {
        const auto data = payload();
        juce::MemoryOutputStream out;
        writeFiller (out, 4);
        out.writeInt ((int) (std::uint32_t) ((std::int64_t) data.getSize() + lengthOffset));
        out.writeShort ((short) (crc16CcittFalse (data.getData(), data.getSize()) ^ crcXor));
        writeFiller (out, 2);
        out << data;
        return out.getMemoryBlock();
    }

private:
    juce::MemoryOutputStream records;
    int lengthOffset = 0;
    std::uint16_t crcXor = 0;
};

//==============================================================================
// VST 2 program (".fxp") and bank (".fxb") files of the opaque-chunk kind;
// every header integer is big-endian.

struct VstFileHeader
{
    const char* chunkMagic = "CcnK";
    const char* formatMagic = "FPCh";
    int version = 1;
    int pluginId = 0x51537672; // "QSvr"
    int pluginVersion = 1240;
    int count = 1;
};

inline juce::MemoryBlock vstFile (const VstFileHeader& header, const juce::MemoryBlock& chunk, bool isBank,
                                  const juce::String& programName = {})
{
    constexpr int programHeaderSize = 60, bankHeaderSize = 160;
    const auto headerSize = isBank ? bankHeaderSize : programHeaderSize;

    juce::MemoryOutputStream out;
    out.write (header.chunkMagic, 4);
    out.writeIntBigEndian (headerSize - 8 + (int) chunk.getSize());
    out.write (header.formatMagic, 4);
    out.writeIntBigEndian (header.version);
    out.writeIntBigEndian (header.pluginId);
    out.writeIntBigEndian (header.pluginVersion);
    out.writeIntBigEndian (header.count);

    if (isBank)
    {
        out.writeRepeatedByte (0, 128);
    }
    else
    {
        char name[28] = {};
        programName.copyToUTF8 (name, sizeof (name));
        out.write (name, sizeof (name));
    }

    out.writeIntBigEndian ((int) chunk.getSize());
    out << chunk;
    return out.getMemoryBlock();
}

inline juce::MemoryBlock fxpFile (const juce::MemoryBlock& chunk, const juce::String& programName = "Program",
                                  const char* formatMagic = "FPCh")
{
    VstFileHeader header;
    header.formatMagic = formatMagic;
    return vstFile (header, chunk, false, programName);
}

inline juce::MemoryBlock fxbFile (const juce::MemoryBlock& chunk, const char* formatMagic = "FBCh")
{
    VstFileHeader header;
    header.formatMagic = formatMagic;
    header.count = RawLayout::numPrograms;
    return vstFile (header, chunk, true);
}

} // namespace Quenwick::TestFixtures
