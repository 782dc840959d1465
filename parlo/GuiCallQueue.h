#pragma once

#include "parlo/CallQueue.h"
#include "parlo/ThreadWithCallQueue.h"

#include <juce_events/juce_events.h>

namespace parlo
{

/** A call queue serviced on the JUCE message thread.

    A producer that makes the queue non-empty only appends a wake-up call to
    a private ThreadWithCallQueue ("GuiCallQueue"); that thread triggers an
    asynchronous update, whose callback on the message thread synchronizes
    the queue. So the producer (often the audio thread) never posts a window
    message itself.

    Construct it on the message thread: the constructing thread becomes the
    associated thread. */
class GuiCallQueue final : public CallQueue,
                           private juce::AsyncUpdater
{
public:
    GuiCallQueue();
    ~GuiCallQueue() override;

    /** Stops the wake-up thread, then closes the queue. */
    void close();

private:
    void signal() override;
    void reset() override;
    void handleAsyncUpdate() override;

    ThreadWithCallQueue wakeUpThread;
};

} // namespace parlo
