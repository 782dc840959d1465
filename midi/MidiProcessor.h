#pragma once

#include "midi/MidiControl.h"
#include "midi/MidiControllers.h"
#include "parlo/CallQueue.h"
#include "parlo/ReaderWriterLock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace Quenwick
{

class AutomationManager;

/** Applies incoming MIDI controllers to parameters on the audio thread, or,
    while a MIDI learn is pending, counts them to choose the controller to
    assign.

    A learn listens for five seconds of audio. A controller that sends six
    messages wins at once; when the time runs out, the controller with the
    most messages so far wins (the lowest number among equals), provided a
    message arrives in the block that uses up the time. A learn that meets
    the time already used up ends without an assignment. While learning,
    no controller message reaches a parameter.

    Lives on the "Audio" queue; the learn record is guarded by its own
    read-write lock, so its queries may come from any thread. */
class MidiProcessor
{
public:
    static constexpr int learnMilliseconds = 5000;
    static constexpr int winningEventCount = 6;

    explicit MidiProcessor (parlo::CallQueue& audioQueue);
    ~MidiProcessor();

    MidiProcessor (const MidiProcessor&) = delete;
    MidiProcessor& operator= (const MidiProcessor&) = delete;

    /** Starts a learn for parameter, whose entry will get the range
        [minimum, maximum]; replaces a pending learn. Runs at once on the
        audio thread, otherwise at its next block. */
    void startLearning (int parameter, float minimum, float maximum);

    /** Audio thread, once per block, before the synthesizer sees the
        buffer. Without a pending learn, every controller message moves the
        parameters assigned to it in midiControl, each inside an automatic
        gesture of automationManager, through the processor's host-facing
        setParameter; entries whose parameter lies outside 0..121 do
        nothing. Allocates nothing. */
    void process (const juce::MidiBuffer& midiMessages, juce::AudioProcessor& processor,
                  MidiControl& midiControl, AutomationManager& automationManager, int numSamples);

    bool isLearning() const;

    /** The parameter being learned, or -1. */
    int getLearnParameter() const;

private:
    void doStartLearning (int parameter, float minimum, float maximum);
    void dispatch (const juce::MidiBuffer& midiMessages, juce::AudioProcessor& processor,
                   const MidiControl& midiControl, AutomationManager& automationManager);
    void learn (const juce::MidiBuffer& midiMessages, const juce::AudioProcessor& processor,
                MidiControl& midiControl, int numSamples);

    /** The controller with the highest count, the lowest number among equals. */
    int findLeadingController() const noexcept;

    void assignLearnedController (MidiControl& midiControl, int controller);

    std::array<int, kNumControllers> eventCounts {};
    int timeLeft = 0;                    // milliseconds
    int learnParameter = -1;
    float learnMinimum = 0.0f;
    float learnMaximum = 0.0f;
    parlo::CallQueue& callQueue;
    parlo::ReaderWriterLock lock;
};

} // namespace Quenwick
