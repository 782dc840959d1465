#pragma once

#include "state/VstProgram.h"

#include <cstddef>
#include <vector>

namespace Quenwick::RawChunkFormat
{

/** The earliest chunks (version 1000): fixed 1784-byte program records
    holding a name, the version, the parameter count and the 181 values; a
    bank is 100 records and a 4096-byte tail. */
constexpr int version = 1000;

bool isProgramChunk (const void* data, std::size_t sizeInBytes);
bool isBankChunk (const void* data, std::size_t sizeInBytes);

/** The program of a chunk that isProgramChunk accepts. */
Vst::Program readProgram (const void* data);

/** The 100 programs of a chunk that isBankChunk accepts. */
std::vector<Vst::Program> readBank (const void* data);

} // namespace Quenwick::RawChunkFormat
