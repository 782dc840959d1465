/*
 * Hands out blocks by advancing a pointer through a shared page and never reuses a single block:
 * memory goes back a whole page at a time, with the page's last reference. allocate() pins the
 * current page with a reference, claims space by compare-and-swap and, when the page is too full,
 * has it replaced and tries again. Each block is preceded by its page's address, so deallocate()
 * works without the store object.
 */
#include "parlo/FifoFreeStoreWithoutTLS.h"

#include "parlo/Error.h"
#include "parlo/GlobalPagedFreeStore.h"

#include <thread>

namespace parlo
{

struct FifoFreeStoreWithoutTLS::Page
{
    // Starts at 1 for the reference that currentPage holds.
    std::atomic<int> references { 1 };
    std::atomic<char*> nextFree;
    char* end;
};

static_assert (sizeof (void*) <= FifoFreeStoreWithoutTLS::blockHeaderBytes);

namespace
{
    constexpr std::size_t roundUp (std::size_t bytes, std::size_t alignment) noexcept
    {
        return (bytes + alignment - 1) / alignment * alignment;
    }
}

FifoFreeStoreWithoutTLS::FifoFreeStoreWithoutTLS()
    : FifoFreeStoreWithoutTLS (GlobalPagedFreeStore::getInstance())
{
}

FifoFreeStoreWithoutTLS::FifoFreeStoreWithoutTLS (SharedObjectPtr<PagedFreeStore> store)
    : pagedStore (std::move (store))
{
    if (pagedStore->getPageBytes() < minimumPageBytes)
        fail (__FILE__, __LINE__, Error::blockSizeTooSmall);

    currentPage.store (newPage(), std::memory_order_release);
}

FifoFreeStoreWithoutTLS::~FifoFreeStoreWithoutTLS()
{
    // Gives up only the store's own reference; a page with live blocks stays until the last of
    // them is freed.
    if (auto* page = currentPage.exchange (nullptr, std::memory_order_acquire))
        releasePage (page);
}

std::size_t FifoFreeStoreWithoutTLS::getMaximumBlockBytes() const noexcept
{
    return pagedStore->getPageBytes() - roundUp (sizeof (Page), blockAlignment) - blockHeaderBytes;
}

FifoFreeStoreWithoutTLS::Page* FifoFreeStoreWithoutTLS::newPage()
{
    auto* memory = static_cast<char*> (pagedStore->allocate());
    auto* page = new (memory) Page();
    page->nextFree.store (memory + roundUp (sizeof (Page), blockAlignment), std::memory_order_relaxed);
    page->end = memory + pagedStore->getPageBytes();
    return page;
}

void FifoFreeStoreWithoutTLS::releasePage (Page* page) noexcept
{
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference.
    if (page->references.fetch_sub (1, std::memory_order_acq_rel) == 1)
    {
        page->~Page();
        PagedFreeStore::deallocate (page);
    }
}

// The current page is taken out (left null) while one thread adds its
// reference or replaces it; others wait with zero-length sleeps meanwhile.
FifoFreeStoreWithoutTLS::Page* FifoFreeStoreWithoutTLS::takeCurrentPage() noexcept
{
    for (;;)
    {
        // A thread that receives the page must store a page back, or all the others wait here
        // forever.
        if (auto* page = currentPage.exchange (nullptr, std::memory_order_acquire))
            return page;

        std::this_thread::yield();
    }
}

FifoFreeStoreWithoutTLS::Page* FifoFreeStoreWithoutTLS::acquireCurrentPage() noexcept
{
    auto* page = takeCurrentPage();
    // Counted while the page is taken out, so that no other thread can replace it and drop its
    // last reference in between.
    page->references.fetch_add (1, std::memory_order_relaxed);
    currentPage.store (page, std::memory_order_release);
    return page;
}

void* FifoFreeStoreWithoutTLS::allocate (std::size_t bytes)
{
    if (bytes > getMaximumBlockBytes())
        fail (__FILE__, __LINE__, Error::memoryRequestTooLarge);

    // A request for 13 bytes needs 21 with its header and takes 24.
    const auto blockBytes = roundUp (bytes + blockHeaderBytes, blockAlignment);

    for (;;)
    {
        // The temporary reference becomes the block's reference on success.
        auto* page = acquireCurrentPage();
        auto* block = page->nextFree.load (std::memory_order_relaxed);

        while (static_cast<std::size_t> (page->end - block) >= blockBytes)
        {
            // A failed exchange loads the current nextFree into block, so the loop checks the
            // remaining room again before it retries.
            if (page->nextFree.compare_exchange_weak (block, block + blockBytes, std::memory_order_relaxed))
            {
                *reinterpret_cast<Page**> (block) = page;
                return block + blockHeaderBytes;
            }
        }

        replaceFullPage (page);
    }
}

void FifoFreeStoreWithoutTLS::replaceFullPage (Page* full)
{
    // The fresh page is fetched before the current page is taken out, so
    // that nobody waits on a system allocation.
    Page* fresh = nullptr;

    try
    {
        fresh = newPage();
    }
    catch (...)
    {
        // The full page stays current in this case; only the temporary reference from allocate()
        // is dropped.
        releasePage (full);
        throw;
    }

    auto* current = takeCurrentPage();

    // The temporary reference keeps full alive, so its address cannot have been reused and
    // equality proves that it was not replaced yet.
    if (current == full)
    {
        currentPage.store (fresh, std::memory_order_release);
        releasePage (full);   // the reference it held as current page
    }
    else
    {
        currentPage.store (current, std::memory_order_release);
        releasePage (fresh);  // another thread replaced it first
    }

    releasePage (full);       // the temporary reference
}

void FifoFreeStoreWithoutTLS::deallocate (void* block) noexcept
{
    if (block != nullptr)
        releasePage (*reinterpret_cast<Page**> (static_cast<char*> (block) - blockHeaderBytes));
}

} // namespace parlo
