/*
 * Recognises raw program and bank chunks by exact size and record head, and converts their
 * fixed-layout records into Vst::Program values. The readers do no checks of their own, so call
 * the matching is...Chunk function first.
 */
#include "state/RawChunkFormat.h"

#include "state/ChunkBytes.h"

namespace Quenwick::RawChunkFormat
{

namespace
{
constexpr std::size_t nameLength = 28;
constexpr std::size_t versionOffset = 28;
constexpr std::size_t countOffset = 32;
// Parameter values are consecutive four-byte floats from here on: parameter 2 sits at 1060 + 4 * 2
// = 1068.
constexpr std::size_t valuesOffset = 1060;

// Raw programs always load with the velocity sensitivity (old parameter
// 92, the amplifier's) at 1/3, whatever the record holds.
constexpr int velocitySensitivity = 92;

// Reads up to byte 35, so the callers compare the size first and rely on && to stop before this
// call.
bool startsWithRecordHead (const void* data)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    return ChunkBytes::readInt32 (bytes + versionOffset) == version
        && ChunkBytes::readInt32 (bytes + countOffset) == Vst::Program::numParameters;
}

Vst::Program readRecord (const std::uint8_t* record)
{
    Vst::Program program;
    program.name = ChunkBytes::readName (record, nameLength);
    for (size_t j = 0; j < program.parameters.size(); ++j)
        program.parameters[j] = ChunkBytes::readFloat (record + valuesOffset + 4 * j);
    // This must follow the loop, which would otherwise overwrite it with the record's value.
    program.parameters[velocitySensitivity] = 1.0f / 3.0f;
    return program;
}
} // namespace

bool isProgramChunk (const void* data, std::size_t sizeInBytes)
{
    return data != nullptr && sizeInBytes == (std::size_t) Vst::OldBank::recordSize && startsWithRecordHead (data);
}

bool isBankChunk (const void* data, std::size_t sizeInBytes)
{
    return data != nullptr && sizeInBytes == (std::size_t) Vst::OldBank::totalSize && startsWithRecordHead (data);
}

Vst::Program readProgram (const void* data)
{
    return readRecord (static_cast<const std::uint8_t*> (data));
}

std::vector<Vst::Program> readBank (const void* data)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    std::vector<Vst::Program> programs;
    programs.reserve (Vst::OldBank::numPrograms);
    // Records lie back to back with no bank header, so record k starts at k * recordSize.
    for (int k = 0; k < Vst::OldBank::numPrograms; ++k)
        programs.push_back (readRecord (bytes + (size_t) k * Vst::OldBank::recordSize));
    return programs;
}

} // namespace Quenwick::RawChunkFormat
