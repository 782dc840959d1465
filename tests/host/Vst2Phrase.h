#pragma once

// The phrase that the VST 2 host tests play, and the block loop that plays
// it through an effect. Shared by the Linux host tests and the Windows host,
// so that both platforms' builds render exactly the same input.

#include "Vst2TestHost.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Quenwick::HostTest
{

struct TimedMidi
{
    double seconds;
    unsigned char status, data1, data2;
};

/** A staccato note, a legato pair (the second starts before the first ends)
    with a bend during it, and a held note. */
inline const std::vector<TimedMidi>& testPhrase()
{
    constexpr unsigned char noteOn = 0x90, noteOff = 0x80, pitchBend = 0xe0;
    static const std::vector<TimedMidi> phrase {
        { 0.010, noteOn, 48, 100 },  { 0.200, noteOff, 48, 0 },
        { 0.250, noteOn, 55, 90 },   { 0.500, noteOn, 60, 110 },   { 0.550, noteOff, 55, 0 },
        { 0.600, pitchBend, 0, 96 }, { 0.700, pitchBend, 0, 64 },  { 0.800, noteOff, 60, 0 },
        { 0.850, noteOn, 52, 80 },   { 1.400, noteOff, 52, 0 },
    };
    return phrase;
}

constexpr double testPhraseSeconds = 1.5;

/** Plays the phrase through a started effect in blocks of blockSize, each
    event at its sample position. The outputs are filled with NaN before each
    process call, so samples the effect leaves unwritten show up; then
    consumeBlock (outputs, numSamples) sees the block. */
template <typename ConsumeBlock>
void playTestPhrase (Vst2Effect& effect, double sampleRate, int blockSize, ConsumeBlock&& consumeBlock)
{
    const auto& phrase = testPhrase();
    const auto total = (long long) (testPhraseSeconds * sampleRate);
    std::vector<std::vector<float>> outputs ((size_t) effect.raw().numOutputs,
                                             std::vector<float> ((size_t) blockSize));
    size_t next = 0;

    for (long long start = 0; start < total; start += blockSize)
    {
        const auto numSamples = (int) std::min<long long> (blockSize, total - start);

        std::vector<MidiAt> events;
        for (; next < phrase.size(); ++next)
        {
            const auto position = (long long) std::llround (phrase[next].seconds * sampleRate);
            if (position >= start + numSamples)
                break;
            events.push_back ({ (int) (position - start), phrase[next].status, phrase[next].data1, phrase[next].data2 });
        }
        effect.sendMidi (events);

        for (auto& channel : outputs)
            std::fill (channel.begin(), channel.end(), std::nanf (""));
        effect.process (outputs, numSamples);

        consumeBlock (static_cast<const std::vector<std::vector<float>>&> (outputs), numSamples);
    }
}

} // namespace Quenwick::HostTest
