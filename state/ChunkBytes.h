#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Quenwick::ChunkBytes
{

/** Little-endian fields of the old chunk layouts. The caller has checked
    that the bytes are there. */
inline std::uint32_t readUInt32 (const std::uint8_t* p) noexcept { return juce::ByteOrder::littleEndianInt (p); }
inline std::int32_t readInt32 (const std::uint8_t* p) noexcept { return (std::int32_t) readUInt32 (p); }
inline std::uint16_t readUInt16 (const std::uint8_t* p) noexcept { return juce::ByteOrder::littleEndianShort (p); }

inline float readFloat (const std::uint8_t* p) noexcept
{
    const auto bits = readUInt32 (p);
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

/** The zero-terminated text at p, reading at most maxLength bytes. Names
    were written in a single-byte code page: text that is not valid UTF-8
    is read as Latin-1. */
inline juce::String readName (const std::uint8_t* p, std::size_t maxLength)
{
    std::size_t length = 0;
    while (length < maxLength && p[length] != 0)
        ++length;

    const auto* text = reinterpret_cast<const char*> (p);
    if (juce::CharPointer_UTF8::isValidString (text, (int) length))
        return juce::String::fromUTF8 (text, (int) length);

    juce::String latin1;
    latin1.preallocateBytes (length * 2);
    for (std::size_t i = 0; i < length; ++i)
        latin1 += (juce::juce_wchar) p[i];
    return latin1;
}

} // namespace Quenwick::ChunkBytes
