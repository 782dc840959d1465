#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Quenwick
{

/** Controller numbers name the MIDI control sources that can drive
    parameters: 0..127 are the control-change numbers, followed by pitch
    bend, polyphonic aftertouch and channel pressure. */
constexpr int kNumControllers = 131;
constexpr int kModWheelController = 1;
constexpr int kPitchBendController = 128;
constexpr int kAftertouchController = 129;
constexpr int kChannelPressureController = 130;

/** True for 0..kNumControllers - 1. */
bool isControllerNumber (int controller) noexcept;

/** One move of a control source: which source, and its position 0..1. */
struct ControllerMove
{
    int controller;
    float position;
};

/** Reads a raw MIDI message on any channel. Positions, in single precision:
    control change: value / 127; pitch bend: (msb * 128 + lsb) / 16383;
    polyphonic aftertouch: pressure / 127; channel pressure: pressure / 127.
    Any other message, or one too short for its status, gives nothing. */
std::optional<ControllerMove> readControllerMove (const juce::uint8* data, int numBytes) noexcept;

} // namespace Quenwick
