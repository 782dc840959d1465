/*
 * Relays wake-ups from producers to the JUCE message thread by way of a helper thread.
 */
#include "parlo/GuiCallQueue.h"

namespace parlo
{

GuiCallQueue::GuiCallQueue()
    : CallQueue ("GuiCallQueue"),
      wakeUpThread ("GuiCallQueue")
{
    synchronize();
    wakeUpThread.start();
}

GuiCallQueue::~GuiCallQueue()
{
    // The thread goes first: a call still running there could trigger another update after the
    // cancel.
    wakeUpThread.stop();
    cancelPendingUpdate();
}

void GuiCallQueue::close()
{
    wakeUpThread.stop();
    CallQueue::close();
}

void GuiCallQueue::signal()
{
    if (! wakeUpThread.isClosed())
        wakeUpThread.call ([this] { triggerAsyncUpdate(); });
}

void GuiCallQueue::reset() {}

void GuiCallQueue::handleAsyncUpdate()
{
    synchronize();
}

} // namespace parlo
