/*
 * Runs a program change as a small state machine that process advances sample by sample: fade out,
 * load the parameters in silence, fade in. Requests from other threads are posted to the audio
 * queue, and the lock guards the fade state they share with process. The sign of gainStep and the
 * value of nextParameter tell which phase is running.
 */
#include "state/ProgramChangeManager.h"

#include "state/PluginProcessorState.h"
#include "state/StateTree.h"

namespace Quenwick
{

namespace
{
constexpr float fadeMilliseconds = 15.0f;
constexpr int samplesPerParameter = 10;
} // namespace

ProgramChangeManager::ProgramChangeManager (PluginProcessorState& owner, parlo::CallQueue& audioQueue)
    : state (owner), callQueue (audioQueue)
{
}

ProgramChangeManager::~ProgramChangeManager() = default;

float ProgramChangeManager::fadeStep() const noexcept
{
    // This is the gain change per sample: at 44100 Hz it is 1000 / (44100 * 15), about 0.00151, so
    // a full ramp takes some 662 samples. The rate must not be zero.
    return 1000.0f / (sampleRate * fadeMilliseconds);
}

void ProgramChangeManager::setSampleRate (float newSampleRate)
{
    const parlo::ReaderWriterLock::ScopedWrite write (lock);
    sampleRate = newSampleRate;
}

void ProgramChangeManager::startProgramChange (int index)
{
    if (callQueue.isAssociatedWithCurrentThread())
        doStartProgramChange (index);
    else
        callQueue.call (&ProgramChangeManager::doStartProgramChange, this, index);
}

void ProgramChangeManager::doStartProgramChange (int index)
{
    const parlo::ReaderWriterLock::ScopedWrite write (lock);
    targetProgram = index;
    active = true;
    // gain is left as it is, so a new request during a fade makes no jump in level. Resetting
    // nextParameter makes the new program load from its first parameter.
    gainStep = -fadeStep();
    nextParameter = 0;
}

void ProgramChangeManager::setProgram (int index)
{
    if (callQueue.isAssociatedWithCurrentThread())
        doSetProgram (index);
    else
        callQueue.call (&ProgramChangeManager::doSetProgram, this, index);
}

void ProgramChangeManager::doSetProgram (int index)
{
    const parlo::ReaderWriterLock::ScopedWrite write (lock);
    // Recording the program that is already the target must not stop its own fade.
    if (index != targetProgram)
    {
        targetProgram = index;
        active = false;
    }
}

void ProgramChangeManager::process (juce::AudioBuffer<float>& buffer)
{
    const parlo::ReaderWriterLock::ScopedWrite write (lock);
    if (! active)
        return;

    // The buffer needs at least two channels.
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const int numPresetParameters = state.getNumPresetParameters();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float scale = gain * gain;
        left[i] *= scale;
        right[i] *= scale;
        gain += gainStep;

        if (gain <= 0.0f)
        {
            // Runs once per change, as the first load below moves nextParameter past 0. Listeners
            // hear of the program before its values load. The zero step holds the gain at 0
            // meanwhile, and the full counter lets the first parameter load on this same sample.
            if (nextParameter == 0)
            {
                listeners.call (&ProgramChangeListener::programChanged, targetProgram);
                gain = 0.0f;
                gainStep = 0.0f;
                sampleCounter = samplesPerParameter;
            }

            if (nextParameter < numPresetParameters)
            {
                if (sampleCounter >= samplesPerParameter)
                {
                    state.getParameter (nextParameter)
                        .setValue (readPresetParameterValue (state.getPreset (targetProgram), nextParameter));
                    ++nextParameter;
                    sampleCounter = 0;
                }
                // The counter restarts at 0 and reaches 1 on the loading sample, so it is 10 again
                // exactly ten samples later.
                ++sampleCounter;
            }
            else
            {
                gainStep = fadeStep();
                // Lifts the gain above 0 at once, so that the next sample leaves this silent
                // branch.
                gain += gainStep;
            }
        }
        else if (gain >= 1.0f)
        {
            active = false;
            gain = 1.0f;
            // The remaining samples are already at full level and need no scaling.
            break;
        }
    }
}

void ProgramChangeManager::holdFade (juce::AudioBuffer<float>& buffer)
{
    const parlo::ReaderWriterLock::ScopedRead read (lock);
    if (active)
        buffer.applyGain (gain * gain);
}

void ProgramChangeManager::addListener (ProgramChangeListener* listener, parlo::CallQueue& queue)
{
    // The lock keeps process from switching programs between registration and report, so the
    // listener cannot miss a change.
    const parlo::ReaderWriterLock::ScopedRead read (lock);
    listeners.add (listener, queue);

    if (&queue == &callQueue)
        listener->programChanged (targetProgram);
    else
        listeners.queue1 (listener, &ProgramChangeListener::programChanged, targetProgram);
}

void ProgramChangeManager::removeListener (ProgramChangeListener* listener)
{
    listeners.remove (listener);
}

int ProgramChangeManager::getTargetProgram() const
{
    const parlo::ReaderWriterLock::ScopedRead read (lock);
    return targetProgram;
}

bool ProgramChangeManager::isChanging() const
{
    const parlo::ReaderWriterLock::ScopedRead read (lock);
    return active;
}

} // namespace Quenwick
