/*
 * Hands out equal-sized pages from lock-free stacks linked through the page headers, turning to
 * the system only when the hot fresh stack is empty. deallocate() finds the store through the
 * header, and release() parks the page among the hot freed ones. Each recycle() works on the cold
 * generation and then swaps the two, so a freed page needs two calls to become available again.
 */
#include "parlo/PagedFreeStore.h"

#include "parlo/Error.h"

#include <juce_core/juce_core.h>

#include <new>
#include <utility>

namespace parlo
{

struct PagedFreeStore::Header
{
    std::atomic<Header*> next { nullptr };
    PagedFreeStore* owner;
};

namespace
{
    std::atomic<int> processSystemPages { 0 };
}

//==============================================================================
void PagedFreeStore::PageStack::push (Header* page) noexcept
{
    auto* current = top.load (std::memory_order_relaxed);

    do
    {
        page->next.store (current, std::memory_order_relaxed);
    }
    while (! top.compare_exchange_weak (current, page, std::memory_order_release, std::memory_order_relaxed));
}

PagedFreeStore::Header* PagedFreeStore::PageStack::pop() noexcept
{
    auto* current = top.load (std::memory_order_acquire);

    // A failed exchange reloads current, so the next link is read afresh for the new top; an empty
    // stack ends the loop with null.
    while (current != nullptr
           && ! top.compare_exchange_weak (current, current->next.load (std::memory_order_relaxed),
                                           std::memory_order_acquire, std::memory_order_acquire))
    {
    }

    return current;
}

void PagedFreeStore::PageStack::pushAll (Header* chain) noexcept
{
    if (chain == nullptr)
        return;

    auto* last = chain;

    // The chain must belong to the caller alone during this walk, as one detached by takeAll()
    // does.
    while (auto* next = last->next.load (std::memory_order_relaxed))
        last = next;

    auto* current = top.load (std::memory_order_relaxed);

    do
    {
        last->next.store (current, std::memory_order_relaxed);
    }
    while (! top.compare_exchange_weak (current, chain, std::memory_order_release, std::memory_order_relaxed));
}

PagedFreeStore::Header* PagedFreeStore::PageStack::takeAll() noexcept
{
    return top.exchange (nullptr, std::memory_order_acquire);
}

//==============================================================================
PagedFreeStore::PagedFreeStore (std::size_t bytesPerPage, int budget, Recycling recycling)
    : pageBytes (bytesPerPage),
      pageBudget (budget),
      budgetLeft (budget),
      hot (&generations[0]),
      cold (&generations[1])
{
    static_assert (sizeof (Header) <= headerBytes);
    jassert (pageBytes > headerBytes && pageBytes % alignof (std::max_align_t) == 0);

    if (recycling == Recycling::everySecond)
        recycler.start();
}

PagedFreeStore::~PagedFreeStore()
{
    // Ended first, so that no timed recycle() moves pages between the stacks while they are
    // drained.
    recycler.end();

    for (auto& generation : generations)
    {
        for (auto* stack : { &generation.fresh, &generation.freed })
        {
            auto* page = stack->takeAll();

            // The link is read before the page that holds it is freed.
            while (page != nullptr)
                releaseSystemPage (std::exchange (page, page->next.load (std::memory_order_relaxed)));
        }
    }

    jassert (getSystemPageCount() == 0);
}

void* PagedFreeStore::allocate()
{
    auto* page = hot.load (std::memory_order_acquire)->fresh.pop();

    if (page == nullptr)
        page = newSystemPage();

    // Counted only once a page exists; release() drops this reference.
    incReferenceCount();
    return reinterpret_cast<char*> (page) + headerBytes;
}

void PagedFreeStore::deallocate (void* usable) noexcept
{
    auto* page = reinterpret_cast<Header*> (static_cast<char*> (usable) - headerBytes);
    page->owner->release (page);
}

void PagedFreeStore::release (Header* page) noexcept
{
    // Pushed before the reference is dropped, since that may delete the store, whose destructor
    // must find this page on a stack.
    hot.load (std::memory_order_acquire)->freed.push (page);
    decReferenceCount();
}

PagedFreeStore::Header* PagedFreeStore::newSystemPage()
{
    // fetch_sub returns the earlier value: with a budget of 1, the first caller sees 1 and goes
    // on, while the second sees 0, puts its unit back and fails.
    if (budgetLeft.fetch_sub (1) <= 0)
    {
        budgetLeft.fetch_add (1);
        fail (__FILE__, __LINE__, Error::allocationLimitReached);
    }

    auto* memory = ::operator new (pageBytes, std::nothrow);

    if (memory == nullptr)
    {
        budgetLeft.fetch_add (1);
        fail (__FILE__, __LINE__, Error::allocationFailed);
    }

    processSystemPages.fetch_add (1);
    auto* page = new (memory) Header();
    page->owner = this;
    return page;
}

void PagedFreeStore::releaseSystemPage (Header* page) noexcept
{
    page->~Header();
    ::operator delete (page);
    processSystemPages.fetch_sub (1);
    budgetLeft.fetch_add (1);
}

void PagedFreeStore::recycle()
{
    const std::lock_guard<std::mutex> lock (recycleMutex);

    if (auto* page = cold->freed.pop())
        releaseSystemPage (page);

    auto* fresh = cold->fresh.takeAll();
    auto* freed = cold->freed.takeAll();
    // Freed pages become fresh, while fresh ones nobody took move to freed, where later steps can
    // return them to the system.
    cold->fresh.pushAll (freed);
    cold->freed.pushAll (fresh);

    cold = hot.exchange (cold, std::memory_order_acq_rel);
}

int PagedFreeStore::getSystemPageCount() const noexcept
{
    return pageBudget - budgetLeft.load();
}

int PagedFreeStore::getProcessSystemPageCount() noexcept
{
    return processSystemPages.load();
}

} // namespace parlo
