#pragma once

#include "state/VstProgram.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace Quenwick::TaggedChunkFormat
{

/** The later chunks (versions above 1000), little-endian throughout:
    4 uninterpreted bytes, the payload length L (uint32), the payload's
    CRC-16/CCITT-FALSE (uint16), 2 uninterpreted bytes, then L bytes of
    records. Each record is a 4-character tag, 4 uninterpreted bytes, an
    int32 program index and the tag's payload:
      "NAM_" zero-terminated name, "PAR_" 181 float32 values,
      "VER_" int32 version (> 1000), "CTR_" int32 controller, int32 old
      parameter, float32 minimum, float32 maximum, "VOL_" nothing.

    Reads numPrograms programs (1 for a program chunk, whose program
    indices are ignored; 100 for a bank, whose records for programs outside
    it are ignored). Returns nothing unless the length matches exactly, the
    CRC matches and every record is known and fits. */
std::optional<std::vector<Vst::Program>> read (const void* data, std::size_t sizeInBytes, int numPrograms);

} // namespace Quenwick::TaggedChunkFormat
