/*
 * Computes a 16-bit checksum bit by bit, without a lookup table; empty input returns 0xFFFF.
 */
#include "state/Crc16.h"

namespace Quenwick
{

std::uint16_t crc16CcittFalse (const void* data, std::size_t sizeInBytes) noexcept
{
    constexpr std::uint16_t polynomial = 0x1021;
    std::uint16_t crc = 0xFFFF;
    const auto* bytes = static_cast<const std::uint8_t*> (data);

    for (std::size_t i = 0; i < sizeInBytes; ++i)
    {
        // Aligns the byte with the top of the register, so bit 15 decides each reduction.
        crc = (std::uint16_t) (crc ^ (std::uint16_t) (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? (std::uint16_t) ((crc << 1) ^ polynomial)
                                      : (std::uint16_t) (crc << 1);
    }
    return crc;
}

} // namespace Quenwick
