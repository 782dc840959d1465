/*
 * Decodes a tagged chunk into programs, accepting it whole or not at all. read checks size,
 * declared length and CRC before RecordWalk touches a record; the walk then moves through the
 * payload, and each record edits the program its index selects. Records may come in any order, and
 * a later one overwrites what an earlier one set in the same field. Programs that no record
 * mentions keep their default contents.
 */
#include "state/TaggedChunkFormat.h"

#include "state/ChunkBytes.h"
#include "state/Crc16.h"
#include "state/RawChunkFormat.h"

#include <cstring>

namespace Quenwick::TaggedChunkFormat
{

namespace
{
constexpr std::size_t headerSize = 12;
constexpr std::size_t recordHeadSize = 12;

enum class Tag
{
    name,
    parameters,
    version,
    controller,
    volume,
    unknown
};

Tag readTag (const std::uint8_t* p)
{
    struct Known
    {
        const char* text;
        Tag tag;
    };
    static constexpr Known known[] = {
        { "NAM_", Tag::name }, { "PAR_", Tag::parameters }, { "VER_", Tag::version },
        { "CTR_", Tag::controller }, { "VOL_", Tag::volume },
    };
    // Compares four bytes without a terminator; readRecord has already made sure that a full
    // record head is there.
    for (const auto& k : known)
        if (std::memcmp (p, k.text, 4) == 0)
            return k.tag;
    return Tag::unknown;
}

/** Walks the records of a payload, applying them to programs. */
class RecordWalk
{
public:
    RecordWalk (const std::uint8_t* payloadToRead, std::size_t payloadSize, std::vector<Vst::Program>& programsToFill)
        : payload (payloadToRead), size (payloadSize), programs (programsToFill)
    {
    }

    bool run()
    {
        // Each accepted record advances by at least 12 bytes, so the loop ends. An empty payload
        // succeeds with no changes.
        while (position < size)
            if (! readRecord())
                return false;
        return position == size;
    }

private:
    // Subtracting cannot wrap because position never passes size, whereas position + length could
    // overflow.
    bool fits (std::size_t length) const { return length <= size - position; }

    bool readRecord()
    {
        if (! fits (recordHeadSize))
            return false;

        const auto* record = payload + position;
        const auto tag = readTag (record);
        const int index = ChunkBytes::readInt32 (record + 8);
        const auto* body = record + recordHeadSize;
        const std::size_t bodySpace = size - position - recordHeadSize;

        std::size_t length = recordHeadSize;
        switch (tag)
        {
            case Tag::name:
            {
                // The search stops at the payload's end, so an unterminated name fails instead of
                // reading on. Finding the zero also proves that the record fits, which is why this
                // case does not call fits.
                const auto* end = static_cast<const std::uint8_t*> (std::memchr (body, 0, bodySpace));
                if (end == nullptr)
                    return false;
                const auto nameLength = (std::size_t) (end - body);
                if (auto* program = programAt (index))
                    program->name = ChunkBytes::readName (body, nameLength);
                // The terminator counts too: "Piano" takes 12 + 5 + 1 = 18 bytes.
                length += nameLength + 1;
                break;
            }
            case Tag::parameters:
                length += 4 * Vst::Program::numParameters;
                if (! fits (length))
                    return false;
                // A record for a program outside the bank is still measured and skipped, so the
                // records after it are read correctly.
                if (auto* program = programAt (index))
                    for (size_t j = 0; j < program->parameters.size(); ++j)
                        program->parameters[j] = ChunkBytes::readFloat (body + 4 * j);
                break;
            case Tag::version:
            {
                length += 4;
                if (! fits (length))
                    return false;
                const int version = ChunkBytes::readInt32 (body);
                // This rejects the whole chunk, even if the record's index selects no program.
                if (version <= RawChunkFormat::version)
                    return false;
                if (auto* program = programAt (index))
                    program->version = version;
                break;
            }
            case Tag::controller:
                length += 16;
                if (! fits (length))
                    return false;
                if (auto* program = programAt (index))
                    program->setController (ChunkBytes::readInt32 (body), ChunkBytes::readInt32 (body + 4),
                                            ChunkBytes::readFloat (body + 8), ChunkBytes::readFloat (body + 12));
                break;
            // Has a head but no body, so the walk just moves on 12 bytes.
            case Tag::volume:
                break;
            // The length of an unknown record cannot be told, so the start of the next one cannot
            // be found.
            case Tag::unknown:
                return false;
        }

        position += length;
        return true;
    }

    Vst::Program* programAt (int index)
    {
        if (programs.size() == 1)
            return &programs.front();
        // The negative test must come before the cast, which would turn -1 into a huge unsigned
        // value.
        if (index < 0 || (std::size_t) index >= programs.size())
            return nullptr;
        return &programs[(std::size_t) index];
    }

    const std::uint8_t* payload;
    std::size_t size;
    std::size_t position = 0;
    std::vector<Vst::Program>& programs;
};
} // namespace

std::optional<std::vector<Vst::Program>> read (const void* data, std::size_t sizeInBytes, int numPrograms)
{
    if (data == nullptr || sizeInBytes < headerSize || numPrograms < 1)
        return std::nullopt;

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    const std::size_t payloadSize = ChunkBytes::readUInt32 (bytes + 4);
    // The size test above keeps this subtraction from wrapping. A 100-byte chunk must declare
    // exactly 88 payload bytes.
    if (sizeInBytes - headerSize != payloadSize)
        return std::nullopt;

    const auto* payload = bytes + headerSize;
    if (crc16CcittFalse (payload, payloadSize) != ChunkBytes::readUInt16 (bytes + 8))
        return std::nullopt;

    // Filled locally, so a walk that fails halfway leaves no partly read programs with the caller.
    std::vector<Vst::Program> programs ((std::size_t) numPrograms);
    if (! RecordWalk (payload, payloadSize, programs).run())
        return std::nullopt;
    return programs;
}

} // namespace Quenwick::TaggedChunkFormat
