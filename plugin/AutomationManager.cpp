/*
 * Turns nested gesture requests into single begin and end messages to the host. The public methods
 * check the index and pass the request to the matching do member on the queue's thread, which
 * changes the counts under the writer lock. processBlock runs the automatic countdowns down by the
 * block length and closes an expired one through releaseGesture, the same path an explicit end
 * takes.
 */
#include "plugin/AutomationManager.h"

namespace Quenwick
{

using ScopedWrite = parlo::ReaderWriterLock::ScopedWrite;

AutomationManager::AutomationManager (parlo::CallQueue& audioQueue)
    : queue (audioQueue)
{
}

AutomationManager::~AutomationManager() = default;

void AutomationManager::processBlock (juce::AudioProcessor& processor, int numSamples)
{
    const ScopedWrite write (lock);

    for (int index = 0; index < parameterCount; ++index)
    {
        auto& countdown = autoEndCountdowns[static_cast<std::size_t> (index)];

        if (countdown <= 0)
            continue;

        // At 44100 Hz a countdown starts at 22050; with blocks of 512 samples, 43 blocks leave 34,
        // and the 44th closes the gesture.
        if (numSamples < countdown)
        {
            countdown -= numSamples;
        }
        else
        {
            // The lock is already held here, so this goes to releaseGesture and not to
            // doEndGesture, which would take it again.
            releaseGesture (processor, index);
            countdown = 0;
        }
    }
}

void AutomationManager::beginGesture (juce::AudioProcessor& processor, int index, bool autoEnd)
{
    // The do members use the index as an array subscript unchecked, so it has to be tested before
    // the call is run or queued.
    if (isParameterIndex (index))
        runOnQueue (&AutomationManager::doBeginGesture, processor, index, autoEnd);
}

void AutomationManager::endGesture (juce::AudioProcessor& processor, int index)
{
    if (isParameterIndex (index))
        runOnQueue (&AutomationManager::doEndGesture, processor, index);
}

void AutomationManager::endAllGestures (juce::AudioProcessor& processor)
{
    runOnQueue (&AutomationManager::doEndAllGestures, processor);
}

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

void AutomationManager::doBeginGesture (juce::AudioProcessor& processor, int index, bool autoEnd)
{
    const ScopedWrite write (lock);
    const auto slot = static_cast<std::size_t> (index);

    // Tested before the count goes up, so that only the step from 0 to 1 reaches the host.
    if (gestureCounts[slot] == 0)
        processor.beginParameterChangeGesture (index);

    if (autoEnd)
    {
        // A running countdown already holds one count. Prolonging it restarts the time without
        // adding another, since its expiry will take off just one.
        if (autoEndCountdowns[slot] < 1)
            ++gestureCounts[slot];

        autoEndCountdowns[slot] = getAutoEndSamples (processor);
    }
    else
    {
        ++gestureCounts[slot];
    }
}

void AutomationManager::doEndGesture (juce::AudioProcessor& processor, int index)
{
    const ScopedWrite write (lock);
    releaseGesture (processor, index);
}

void AutomationManager::releaseGesture (juce::AudioProcessor& processor, int index)
{
    auto& count = gestureCounts[static_cast<std::size_t> (index)];

    if (count <= 0)
        return;

    if (--count == 0)
        processor.endParameterChangeGesture (index);
}

void AutomationManager::doEndAllGestures (juce::AudioProcessor& processor)
{
    const ScopedWrite write (lock);

    // A parameter with several nested gestures still gets one end message, matching the one begin
    // the host heard.
    for (int index = 0; index < parameterCount; ++index)
        if (gestureCounts[static_cast<std::size_t> (index)] > 0)
            processor.endParameterChangeGesture (index);

    gestureCounts.fill (0);
    autoEndCountdowns.fill (0);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

int AutomationManager::getAutoEndSamples (const juce::AudioProcessor& processor) noexcept
{
    return static_cast<int> (processor.getSampleRate()) * 500 / 1000;
}

} // namespace Quenwick
