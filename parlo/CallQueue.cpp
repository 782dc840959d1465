#include "parlo/CallQueue.h"

#include "parlo/Backoff.h"

#include <juce_core/juce_core.h>

namespace parlo
{

namespace
{
    // Clears the synchronizing flag when processing ends, also by an exception.
    class SynchronizingScope
    {
    public:
        explicit SynchronizingScope (std::atomic<int>& f) noexcept : flag (f) {}
        ~SynchronizingScope() { flag.store (0, std::memory_order_release); }
        SynchronizingScope (const SynchronizingScope&) = delete;
        SynchronizingScope& operator= (const SynchronizingScope&) = delete;

    private:
        std::atomic<int>& flag;
    };

    bool claim (std::atomic<int>& flag) noexcept
    {
        int expected = 0;
        return flag.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }
}

CallQueue::CallQueue (std::string queueName)
    : name (std::move (queueName))
{
}

CallQueue::~CallQueue()
{
    // Owners close the queue before destroying it; anything appended later
    // is released without being run.
    jassert (head.load() == &stub && tail == &stub);
    discardPending();
}

// Wait-free: null the link, swing the head to work, link the old head to it.
CallQueue::Work* CallQueue::link (Work* work) noexcept
{
    work->next.store (nullptr, std::memory_order_relaxed);
    auto* previous = head.exchange (work, std::memory_order_acq_rel);
    previous->next.store (work, std::memory_order_release);
    return previous;
}

void CallQueue::append (Work* work)
{
    jassert (closed.load (std::memory_order_relaxed) == 0);

    // The old head is the stub only when the queue was empty.
    if (link (work) == &stub)
        signal();
}

// The successor of item, waiting for a producer that has swung the head but
// not yet linked its item; nullptr when item is the head.
CallQueue::Work* CallQueue::nextOf (Work* item) const noexcept
{
    auto* next = item->next.load (std::memory_order_acquire);

    if (next != nullptr || head.load (std::memory_order_acquire) == item)
        return next;

    Backoff backoff;

    while ((next = item->next.load (std::memory_order_acquire)) == nullptr)
        backoff.pause();

    return next;
}

CallQueue::Work* CallQueue::pop() noexcept
{
    if (tail == &stub)
    {
        auto* first = nextOf (&stub);

        if (first == nullptr)
            return nullptr;

        tail = first;
    }

    auto* item = tail;

    if (auto* next = nextOf (item))
    {
        tail = next;
        return item;
    }

    // item is the last one: re-append the stub behind it so that the list
    // never runs out of nodes, then step past item.
    link (&stub);
    tail = nextOf (item);
    return item;
}

bool CallQueue::process()
{
    reset();

    bool ranAny = false;

    while (auto* work = pop())
    {
        ranAny = true;

        struct Release
        {
            Work* work;
            ~Release() { FifoFreeStoreWithoutTLS::destroy (work); }
        } release { work };

        work->run();
    }

    return ranAny;
}

bool CallQueue::synchronize()
{
    if (! claim (synchronizing))
        return false;

    const SynchronizingScope scope (synchronizing);
    associatedThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    return process();
}

bool CallQueue::processIfAssociated()
{
    if (! isAssociatedWithCurrentThread() || ! claim (synchronizing))
        return false;

    const SynchronizingScope scope (synchronizing);
    process();
    return true;
}

void CallQueue::close()
{
    closed.store (1, std::memory_order_release);
    synchronize();
}

void CallQueue::discardPending() noexcept
{
    while (auto* work = pop())
        FifoFreeStoreWithoutTLS::destroy (work);
}

bool CallQueue::isAssociatedWithCurrentThread() const noexcept
{
    return associatedThread.load (std::memory_order_relaxed) == std::this_thread::get_id();
}

bool CallQueue::isBeingSynchronized() const noexcept
{
    return synchronizing.load (std::memory_order_relaxed) != 0;
}

bool CallQueue::isClosed() const noexcept
{
    return closed.load (std::memory_order_acquire) != 0;
}

} // namespace parlo
