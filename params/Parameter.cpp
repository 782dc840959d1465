/*
 * Holds one value behind a reader-writer lock and passes changes to listeners. Writes from other
 * threads are sent to the owning queue, so doSetValue runs on one thread and notifications leave
 * in write order.
 */
#include "params/Parameter.h"

namespace Quenwick
{

Parameter::Parameter (int parameterIndex, const juce::String& parameterName,
                      parlo::CallQueue& owningQueue, float initialValue)
    : index (parameterIndex),
      name (parameterName),
      queue (owningQueue),
      value (initialValue)
{
}

Parameter::~Parameter() = default;

void Parameter::setValue (float newValue)
{
    if (queue.isAssociatedWithCurrentThread())
        doSetValue (newValue);
    else
        queue.call (&Parameter::doSetValue, this, newValue);
}

void Parameter::doSetValue (float newValue)
{
    {
        // The inner scope releases the write lock before listeners are notified.
        const parlo::ReaderWriterLock::ScopedWrite write (lock);
        value = newValue;
    }

    listeners.queue (&ParameterListener::parameterChanged, index, newValue);
}

float Parameter::getValue() const
{
    const parlo::ReaderWriterLock::ScopedRead read (lock);
    return value;
}

void Parameter::addListener (ParameterListener* listener, parlo::CallQueue& listenerQueue)
{
    const parlo::ReaderWriterLock::ScopedRead read (lock);

    // Registering under the read lock means a concurrent write cannot be missed: it is either in
    // the value sent below or notified afterwards, possibly both.
    listeners.add (listener, listenerQueue);

    if (&listenerQueue == &queue)
        listener->parameterChanged (index, value);
    else
        listeners.queue1 (listener, &ParameterListener::parameterChanged, index, value);
}

void Parameter::removeListener (ParameterListener* listener)
{
    listeners.remove (listener);
}

} // namespace Quenwick
