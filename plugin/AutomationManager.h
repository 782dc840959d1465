#pragma once

#include "params/ParameterTable.h"
#include "parlo/CallQueue.h"
#include "parlo/ReaderWriterLock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

namespace Quenwick
{

/** Brackets parameter changes with the host's begin-edit and end-edit
    messages. Gestures nest per parameter: the host hears begin-edit when
    the first opens and end-edit when the last closes. An automatic gesture
    (a MIDI controller, which has no release) counts once however often it
    is prolonged, and closes by itself after half a second of audio without
    a further request.

    Lives on the "Audio" queue: requests from other threads are queued there
    and take effect when the audio thread next synchronizes it, so the host
    messages always come from the audio thread. Parameter indices outside
    0..121 are ignored. */
class AutomationManager
{
public:
    explicit AutomationManager (parlo::CallQueue& audioQueue);
    virtual ~AutomationManager();

    AutomationManager (const AutomationManager&) = delete;
    AutomationManager& operator= (const AutomationManager&) = delete;

    /** Audio thread, once per block before the MIDI controllers are applied:
        counts down the automatic gestures and closes those whose half second
        is complete within this block. */
    virtual void processBlock (juce::AudioProcessor& processor, int numSamples);

    /** Opens a gesture, or with autoEnd re-arms the parameter's automatic one. */
    virtual void beginGesture (juce::AudioProcessor& processor, int index, bool autoEnd);

    /** Closes a gesture opened without autoEnd. An end without a matching
        begin is ignored. */
    virtual void endGesture (juce::AudioProcessor& processor, int index);

    /** Closes every open gesture at once. */
    virtual void endAllGestures (juce::AudioProcessor& processor);

protected:
    // Run on the queue's thread; each takes the lock as writer, except
    // releaseGesture, which expects it held.
    virtual void doBeginGesture (juce::AudioProcessor& processor, int index, bool autoEnd);
    virtual void doEndGesture (juce::AudioProcessor& processor, int index);
    virtual void releaseGesture (juce::AudioProcessor& processor, int index);
    virtual void doEndAllGestures (juce::AudioProcessor& processor);

private:
    /** Runs the member at once on the queue's thread, otherwise queues it
        there with the processor by reference and copies of the rest. */
    template <class Member, class... Args>
    void runOnQueue (Member member, juce::AudioProcessor& processor, Args... args)
    {
        if (queue.isAssociatedWithCurrentThread())
            (this->*member) (processor, args...);
        else
            queue.call (member, this, std::ref (processor), args...);
    }

    /** Half a second in samples: trunc(rate) * 500 / 1000 in integers. */
    static int getAutoEndSamples (const juce::AudioProcessor& processor) noexcept;

    static constexpr int parameterCount = kNumParameters;

    std::array<int, parameterCount> gestureCounts {};
    std::array<int, parameterCount> autoEndCountdowns {};   // samples left; 0 = none
    parlo::ReaderWriterLock lock;
    parlo::CallQueue& queue;
};

} // namespace Quenwick
