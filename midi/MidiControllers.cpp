/*
 * Turns raw MIDI bytes into a controller number and a position, refusing a message too short for
 * its status before its data bytes are read.
 */
#include "midi/MidiControllers.h"

namespace Quenwick
{

bool isControllerNumber (int controller) noexcept
{
    return controller >= 0 && controller < kNumControllers;
}

std::optional<ControllerMove> readControllerMove (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 1)
        return std::nullopt;

    // Masking off the low four bits drops the channel, so 0xb3 reads as 0xb0.
    const int status = data[0] & 0xf0;
    const int length = status == 0xd0 ? 2 : 3;

    if (numBytes < length)
        return std::nullopt;

    // Data bytes are below 128, so every sum here is exact in float.
    switch (status)
    {
        case 0xb0: return ControllerMove { data[1], static_cast<float> (data[2]) / 127.0f };
        // The low seven bits come first: data bytes 0 and 64 give 8192 / 16383, just above 0.5.
        case 0xe0: return ControllerMove { kPitchBendController, static_cast<float> (data[2] * 128 + data[1]) / 16383.0f };
        case 0xa0: return ControllerMove { kAftertouchController, static_cast<float> (data[2]) / 127.0f };
        case 0xd0: return ControllerMove { kChannelPressureController, static_cast<float> (data[1]) / 127.0f };
        default:   return std::nullopt;
    }
}

} // namespace Quenwick
