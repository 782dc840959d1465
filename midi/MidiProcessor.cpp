/*
 * Feeds each block's MIDI either to dispatch, which moves the assigned parameters, or to learn,
 * which counts messages per controller until one is chosen. learnParameter selects the path:
 * startLearning sets it, and learn puts it back to -1 on an assignment or when the time had
 * already run out. process holds the write lock for the whole block, so a query from another
 * thread waits until the block is done.
 */
#include "midi/MidiProcessor.h"

#include "params/ParameterTable.h"
#include "plugin/AutomationManager.h"

#include <algorithm>

namespace Quenwick
{

using ScopedRead = parlo::ReaderWriterLock::ScopedRead;
using ScopedWrite = parlo::ReaderWriterLock::ScopedWrite;

MidiProcessor::MidiProcessor (parlo::CallQueue& audioQueue)
    : callQueue (audioQueue)
{
}

MidiProcessor::~MidiProcessor() = default;

void MidiProcessor::startLearning (int parameter, float minimum, float maximum)
{
    if (callQueue.isAssociatedWithCurrentThread())
        doStartLearning (parameter, minimum, maximum);
    else
        callQueue.call (&MidiProcessor::doStartLearning, this, parameter, minimum, maximum);
}

void MidiProcessor::doStartLearning (int parameter, float minimum, float maximum)
{
    const ScopedWrite write (lock);
    learnParameter = parameter;
    learnMinimum = minimum;
    learnMaximum = maximum;
    timeLeft = learnMilliseconds;
    // Counts left from a replaced learn would otherwise help decide this one.
    eventCounts.fill (0);
}

bool MidiProcessor::isLearning() const
{
    return getLearnParameter() >= 0;
}

int MidiProcessor::getLearnParameter() const
{
    const ScopedRead read (lock);
    return learnParameter;
}

void MidiProcessor::process (const juce::MidiBuffer& midiMessages, juce::AudioProcessor& processor,
                             MidiControl& midiControl, AutomationManager& automationManager, int numSamples)
{
    const ScopedWrite write (lock);

    if (learnParameter < 0)
        dispatch (midiMessages, processor, midiControl, automationManager);
    else
        learn (midiMessages, processor, midiControl, numSamples);
}

void MidiProcessor::dispatch (const juce::MidiBuffer& midiMessages, juce::AudioProcessor& processor,
                              const MidiControl& midiControl, AutomationManager& automationManager)
{
    for (const auto metadata : midiMessages)
    {
        const auto move = readControllerMove (metadata.data, metadata.numBytes);

        if (! move)
            continue;

        // Loops over a copy, so the table's lock is free again while parameters are being set.
        for (const auto& mapping : midiControl.getMappings (move->controller))
        {
            if (! isParameterIndex (mapping.parameter))
                continue;

            automationManager.beginGesture (processor, mapping.parameter, true);

            JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
            processor.setParameter (mapping.parameter, mapping.valueAt (move->position));
            JUCE_END_IGNORE_WARNINGS_GCC_LIKE
        }
    }
}

void MidiProcessor::learn (const juce::MidiBuffer& midiMessages, const juce::AudioProcessor& processor,
                           MidiControl& midiControl, int numSamples)
{
    // Tested before this block's time is taken off, so the block that uses up the time still gets
    // its messages counted; the next one ends the learn.
    if (timeLeft <= 0)
    {
        learnParameter = -1;
        return;
    }

    // The block's duration in whole milliseconds, truncated toward zero. A
    // processor without a sample rate has not been prepared; no time passes.
    const auto sampleRate = static_cast<int> (processor.getSampleRate());

    // At 44100 Hz, 512 samples give -512000 / 44100, which truncates to -11 ms.
    if (sampleRate > 0)
        timeLeft += (numSamples * -1000) / sampleRate;

    for (const auto metadata : midiMessages)
    {
        const auto move = readControllerMove (metadata.data, metadata.numBytes);

        if (! move)
            continue;

        ++eventCounts[static_cast<std::size_t> (move->controller)];
        const auto leader = findLeadingController();
        const auto leadingCount = eventCounts[static_cast<std::size_t> (leader)];

        // With time left, a count of six is needed. Once it has run out, the first controller
        // message in the block settles it: with counts of 3 and 1, the controller with 3 wins even
        // if that message came from the other.
        if (leadingCount >= winningEventCount || (leadingCount >= 1 && timeLeft <= 0))
        {
            assignLearnedController (midiControl, leader);
            return;
        }
    }
}

int MidiProcessor::findLeadingController() const noexcept
{
    // max_element keeps the first of equal maxima.
    return static_cast<int> (std::max_element (eventCounts.begin(), eventCounts.end()) - eventCounts.begin());
}

void MidiProcessor::assignLearnedController (MidiControl& midiControl, int controller)
{
    // Must come before the reset, which overwrites the parameter number passed here.
    midiControl.setMapping (controller, learnParameter, learnMinimum, learnMaximum);
    learnParameter = -1;
}

} // namespace Quenwick
