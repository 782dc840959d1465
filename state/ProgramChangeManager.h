#pragma once

#include "parlo/CallQueue.h"
#include "parlo/Listeners.h"
#include "parlo/ReaderWriterLock.h"
#include "state/ProgramChangeListener.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Quenwick
{

class PluginProcessorState;

/** Switches programs on the audio thread without clicks: the output fades
    out over 15 ms (gain squared, so the fade is quadratic), the listeners
    hear of the new program at the silent point, the program's values move
    into the parameters one every 10 samples, and the output fades back in
    over 15 ms. */
class ProgramChangeManager
{
public:
    ProgramChangeManager (PluginProcessorState& state, parlo::CallQueue& audioQueue);
    virtual ~ProgramChangeManager();

    /** Audio thread. Applies the fade of a change in progress to both
        channels of buffer and advances it. */
    virtual void process (juce::AudioBuffer<float>& buffer);

    /** Audio thread. Scales buffer by the current fade gain without
        advancing the change: for blocks in which the state may not be
        touched. */
    void holdFade (juce::AudioBuffer<float>& buffer);

    /** Any thread (posted to the audio queue). Fades out, changes to index,
        fades in; a change in progress continues from its current gain. */
    void startProgramChange (int index);

    /** Any thread (posted to the audio queue). Records index as the current
        program without a fade; a fade in progress stops where it is. */
    void setProgram (int index);

    void setSampleRate (float newSampleRate);

    /** Any thread. The listener is told the target program at once. */
    void addListener (ProgramChangeListener* listener, parlo::CallQueue& queue);
    void removeListener (ProgramChangeListener* listener);

    int getTargetProgram() const;
    bool isChanging() const;

private:
    void doStartProgramChange (int index);
    void doSetProgram (int index);
    float fadeStep() const noexcept;

    PluginProcessorState& state;
    parlo::CallQueue& callQueue;
    float sampleRate = 44100.0f;
    parlo::Listeners<ProgramChangeListener> listeners;

    parlo::ReaderWriterLock lock;
    int targetProgram = 0;
    float gain = 1.0f;
    float gainStep = 0.0f;
    bool active = false;
    int nextParameter = 0;
    int sampleCounter = 0;

    JUCE_DECLARE_NON_COPYABLE (ProgramChangeManager)
};

} // namespace Quenwick
