#pragma once

// The test phrase rendered into one interleaved stereo recording, and the
// raw file format (32-bit little-endian floats, interleaved, no header) in
// which the Windows host hands its recording to the Linux comparison.

#include "Vst2Phrase.h"

#include <fstream>
#include <string>
#include <vector>

namespace Quenwick::HostTest
{

constexpr double recordingSampleRate = 44100.0;
constexpr int recordingBlockSize = 512;

/** Starts the effect, plays the test phrase and returns the interleaved output. */
inline std::vector<float> recordTestPhrase (Vst2Effect& effect)
{
    std::vector<float> interleaved;
    effect.start (recordingSampleRate, recordingBlockSize);
    playTestPhrase (effect, recordingSampleRate, recordingBlockSize, [&interleaved] (const auto& outputs, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            for (const auto& channel : outputs)
                interleaved.push_back (channel[(size_t) i]);
    });
    effect.stop();
    return interleaved;
}

inline bool writeRecording (const std::string& path, const std::vector<float>& samples)
{
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
    return file.good();
}

/** The samples of a recording file; empty when it cannot be read. */
inline std::vector<float> readRecording (const std::string& path)
{
    std::ifstream file (path, std::ios::binary | std::ios::ate);
    if (! file)
        return {};
    std::vector<float> samples ((size_t) file.tellg() / sizeof (float));
    file.seekg (0);
    file.read (reinterpret_cast<char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
    return file ? samples : std::vector<float> {};
}

} // namespace Quenwick::HostTest
