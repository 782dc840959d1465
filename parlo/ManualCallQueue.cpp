#include "parlo/ManualCallQueue.h"

namespace parlo
{

ManualCallQueue::ManualCallQueue (std::string queueName)
    : CallQueue (std::move (queueName))
{
}

ManualCallQueue::~ManualCallQueue() = default;

// The owner synchronizes on its own schedule: nobody needs waking.
void ManualCallQueue::signal() {}
void ManualCallQueue::reset() {}

} // namespace parlo
