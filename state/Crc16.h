#pragma once

#include <cstddef>
#include <cstdint>

namespace Quenwick
{

/** CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, most
    significant bit first, no reflection, no final xor. */
std::uint16_t crc16CcittFalse (const void* data, std::size_t sizeInBytes) noexcept;

} // namespace Quenwick
