#pragma once

#include "params/MutableValue.h"
#include "params/ParameterListener.h"
#include "parlo/CallQueue.h"
#include "parlo/Listeners.h"
#include "parlo/ReaderWriterLock.h"

#include <juce_core/juce_core.h>

namespace Quenwick
{

/** One normalised value of the synthesizer, living on one call queue (the
    "Audio" queue): writes happen on that queue's thread, reads on any
    thread, and listeners hear of every write on their own queues. No range
    check is applied. */
class Parameter : public MutableValue
{
public:
    Parameter (int index, const juce::String& name, parlo::CallQueue& queue, float initialValue);

    /** On the queue's associated thread the value is written at once;
        from any other thread the write is queued there. */
    void setValue (float newValue) override;

    /** Pending notifications are dropped. */
    ~Parameter() override;

    /** Runs on the queue's thread: stores the value, then queues
        parameterChanged (index, newValue) to every listener. */
    void doSetValue (float newValue);

    /** Any thread. */
    float getValue() const;

    /** Registers listener with the queue of its own thread and sends it the
        current value: directly when listenerQueue is this parameter's queue,
        else queued to it alone. The value is read and sent under the read
        lock, so a concurrent write reaches the listener afterwards; the
        direct call must therefore neither set nor read this parameter. */
    void addListener (ParameterListener* listener, parlo::CallQueue& listenerQueue);

    void removeListener (ParameterListener* listener);

    int getIndex() const noexcept                 { return index; }
    const juce::String& getName() const noexcept  { return name; }

private:
    const int index;
    const juce::String name;
    parlo::CallQueue& queue;
    float value;
    parlo::ReaderWriterLock lock;
    parlo::Listeners<ParameterListener> listeners;
};

} // namespace Quenwick
