/*
 * Pulls audio from a processor block by block, as fast as it will run. For each block the
 * scheduler supplies the MIDI and the play head is moved to the same start sample, then the
 * processor runs, and its output goes to the statistics and the optional sink. Scheduler and play
 * head live on this stack frame, so the play head is detached before returning.
 */
#include "OfflineRenderer.h"

#include "MidiBlockScheduler.h"
#include "RenderPlayHead.h"

#include <algorithm>
#include <ctime>

namespace Quenwick::Render
{

RenderOutcome renderOffline (juce::AudioProcessor& processor,
                             const juce::MidiMessageSequence& phrase,
                             const RenderSettings& settings,
                             const BlockSink& sink)
{
    RenderOutcome outcome;
    RenderPlayHead playHead (settings.sampleRate, settings.tempo);
    MidiBlockScheduler scheduler (phrase, settings.sampleRate);

    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.prepareToPlay (settings.sampleRate, settings.blockSize);

    const auto numOutputs = processor.getTotalNumOutputChannels();
    // processBlock reads its input from and writes its output to the same buffer, so the larger
    // channel count is needed.
    const auto numChannels = std::max (processor.getTotalNumInputChannels(), numOutputs);
    juce::AudioBuffer<float> buffer (numChannels, settings.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    for (juce::int64 start = 0; start < settings.totalSamples; start += settings.blockSize)
    {
        const auto numSamples = (int) std::min ((juce::int64) settings.blockSize, settings.totalSamples - start);
        // Refers to the memory of buffer without copying. With 286650 samples in blocks of 512,
        // the last block has 442.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples);
        block.clear();
        scheduler.fillBlock (start, numSamples, midi);
        playHead.setBlockStart (start);

        {
            const juce::ScopedLock callbackLock (processor.getCallbackLock());
            const auto before = std::clock();
            processor.processBlock (block, midi);
            outcome.cpuSeconds += (double) (std::clock() - before) / CLOCKS_PER_SEC;
        }

        outcome.stats.add (block.getArrayOfReadPointers(), numOutputs, numSamples);
        outcome.samplesRendered += numSamples;

        if (sink && ! sink (juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), numOutputs, numSamples)))
        {
            outcome.sinkFailed = true;
            break;
        }
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return outcome;
}

} // namespace Quenwick::Render
