#pragma once

#include <juce_events/juce_events.h>

#if ! JUCE_MODAL_LOOPS_PERMITTED
namespace juce
{
// JUCE's own dispatch step, which its Linux plug-in client also drives directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#endif

namespace parlo::test
{

/** Dispatches messages on the message thread until condition() holds or
    timeoutMilliseconds have passed; returns whether the condition holds. */
template <class Condition>
bool pumpMessagesUntil (Condition condition, int timeoutMilliseconds = 20000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return condition();

       #if JUCE_MODAL_LOOPS_PERMITTED
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
       #else
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
       #endif
    }

    return true;
}

} // namespace parlo::test
