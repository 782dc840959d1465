#include "state/TreeReader.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

namespace Quenwick
{

namespace
{
/** Markers that follow a var's length in JUCE's stream format. */
enum class VarMarker : std::uint8_t
{
    intValue = 1,
    boolTrue = 2,
    boolFalse = 3,
    doubleValue = 4,
    stringValue = 5,
    int64Value = 6,
    array = 7,
    binary = 8
};

/** Walks the grammar of ValueTree::readFromStream and var::readFromStream
    over a byte range, consuming exactly what JUCE would consume, and fails
    at the first read that would leave the range, the first negative or
    impossible count, the first level deeper than the limit, or the first
    tree that names a property twice. Each loop step consumes at least one
    byte, so a walk costs O(size log size). */
class TreeDataChecker
{
public:
    TreeDataChecker (const std::uint8_t* data, std::size_t size) noexcept
        : position (data), end (data + size)
    {
    }

    /** Throws std::bad_alloc when the property names of a tree do not fit
        in memory. */
    bool checkTree (int depth)
    {
        if (depth > TreeReaderLimits::maxDepth || ! skipName())
            return false;

        int numProperties = 0;
        if (! readCount (numProperties))
            return false;

        // Grown as names are read, not reserved for the count: a forged
        // count would claim memory for names the data does not hold.
        std::vector<std::string_view> propertyNames;

        for (int i = 0; i < numProperties; ++i)
        {
            const auto* name = position;
            if (! skipName())
                return false;
            propertyNames.emplace_back (reinterpret_cast<const char*> (name), (std::size_t) (position - name));
            if (! checkVar (depth))
                return false;
        }

        if (! namesDiffer (propertyNames))
            return false;

        int numChildren = 0;
        if (! readCount (numChildren))
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! checkTree (depth + 1))
                return false;

        return true;
    }

private:
    const std::uint8_t* position;
    const std::uint8_t* const end;

    std::size_t remaining() const noexcept { return (std::size_t) (end - position); }

    bool skip (std::size_t numBytes) noexcept
    {
        if (numBytes > remaining())
            return false;
        position += numBytes;
        return true;
    }

    /** InputStream::readCompressedInt: a size byte (bit 7 = negative, low
        bits = number of little-endian bytes, at most 4), then the bytes. */
    bool readCompressedInt (std::int64_t& value) noexcept
    {
        if (remaining() < 1)
            return false;

        const auto sizeByte = *position++;
        const auto numBytes = (std::size_t) (sizeByte & 0x7f);
        if (numBytes > 4 || numBytes > remaining())
            return false;

        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < numBytes; ++i)
            bits |= (std::uint32_t) position[i] << (8 * i);
        position += numBytes;

        const auto magnitude = (std::int64_t) (std::int32_t) bits;
        value = (sizeByte & 0x80) != 0 ? -magnitude : magnitude;
        return true;
    }

    /** A count or length that JUCE reads as int: non-negative, and every
        counted item takes at least one of the remaining bytes. */
    bool readCount (int& count) noexcept
    {
        std::int64_t value = 0;
        if (! readCompressedInt (value) || value < 0 || (std::uint64_t) value > remaining())
            return false;
        count = (int) value;
        return true;
    }

    /** Valid UTF-8 in its shortest form. JUCE keeps a string's bytes as
        read but sizes it by re-encoding its characters when writing, so an
        overlong sequence would be written back with a wrong length and
        corrupt the rest of the stream. */
    static bool isValidUtf8 (const std::uint8_t* text, std::size_t numBytes) noexcept
    {
        const auto* chars = reinterpret_cast<const char*> (text);
        if (! juce::CharPointer_UTF8::isValidString (chars, (int) numBytes))
            return false;

        juce::CharPointer_UTF8 character (chars);
        std::size_t shortestLength = 0;
        while (character.getAddress() < chars + numBytes && ! character.isEmpty())
            shortestLength += juce::CharPointer_UTF8::getBytesRequiredFor (character.getAndAdvance());

        return shortestLength == (std::size_t) (character.getAddress() - chars);
    }

    /** JUCE's writer never names a property twice; its reader compares the
        two values, and two empty binary values meet in a memcmp on null. */
    static bool namesDiffer (std::vector<std::string_view>& names)
    {
        std::sort (names.begin(), names.end());
        return std::adjacent_find (names.begin(), names.end()) == names.end();
    }

    /** InputStream::readString: the bytes up to a terminating zero, which
        must lie inside the data. The name of a type or property must not be
        empty: JUCE's writer never produces one and JUCE's reader does not
        read a tree or value after it. */
    bool skipName() noexcept
    {
        const auto* terminator = std::find (position, end, std::uint8_t { 0 });
        if (terminator == end || terminator == position || ! isValidUtf8 (position, (std::size_t) (terminator - position)))
            return false;
        position = terminator + 1;
        return true;
    }

    /** A property value sits at the level of its tree; the elements of an
        array one level deeper. */
    bool checkVar (int depth) noexcept
    {
        int numBytes = 0;
        if (! readCount (numBytes))
            return false;

        if (numBytes == 0)
            return true; // a void var

        const auto marker = *position++;
        const auto payloadSize = (std::size_t) numBytes - 1;

        switch ((VarMarker) marker)
        {
            case VarMarker::intValue:    return skip (4);
            case VarMarker::int64Value:  return skip (8);
            case VarMarker::doubleValue: return skip (8);
            case VarMarker::boolTrue:
            case VarMarker::boolFalse:   return true;

            case VarMarker::stringValue:
                return payloadSize <= remaining() && isValidUtf8 (position, payloadSize) && skip (payloadSize);

            case VarMarker::binary:
                return skip (payloadSize);

            case VarMarker::array:
            {
                int numElements = 0;
                if (depth + 1 > TreeReaderLimits::maxDepth || ! readCount (numElements))
                    return false;

                for (int i = 0; i < numElements; ++i)
                    if (! checkVar (depth + 1))
                        return false;

                return true;
            }
        }

        // JUCE skips the rest of a value with an unknown marker (this
        // includes "undefined", which it reads back as void).
        return skip (payloadSize);
    }
};
} // namespace

bool isWellFormedTreeData (const void* data, std::size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0 || sizeInBytes > TreeReaderLimits::maxDataSize)
        return false;

    try
    {
        TreeDataChecker checker (static_cast<const std::uint8_t*> (data), sizeInBytes);
        return checker.checkTree (1);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

juce::ValueTree readTreeFromData (const void* data, std::size_t sizeInBytes)
{
    if (! isWellFormedTreeData (data, sizeInBytes))
        return {};

    return juce::ValueTree::readFromData (data, sizeInBytes);
}

bool readFileData (const juce::File& file, juce::MemoryBlock& destination)
{
    if (! file.existsAsFile() || file.getSize() > (juce::int64) TreeReaderLimits::maxDataSize)
        return false;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;

    // The size is checked again on the open stream: the file may have grown.
    const auto size = stream.getTotalLength();
    if (size < 0 || size > (juce::int64) TreeReaderLimits::maxDataSize)
        return false;

    destination.setSize ((std::size_t) size);
    return size == 0 || stream.read (destination.getData(), (int) size) == (int) size;
}

juce::ValueTree readTreeFromFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! readFileData (file, data))
        return {};

    return readTreeFromData (data.getData(), data.getSize());
}

} // namespace Quenwick
