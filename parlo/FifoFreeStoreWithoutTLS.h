#pragma once

#include "parlo/PagedFreeStore.h"
#include "parlo/RefCountedObject.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace parlo
{

/** A lock-free allocator for many small blocks that are freed in roughly the
    order they were allocated, carved out of pages of a PagedFreeStore.

    A page starts with its reference count, the next free address and the end
    address; each block is preceded by an 8-byte pointer to its page and
    aligned to 8 bytes. The current page holds one reference, every live
    block one more; the page goes back to the paged store when its count
    falls to zero. Blocks may be freed on any thread, also after the store
    itself is gone. */
class FifoFreeStoreWithoutTLS
{
public:
    static constexpr std::size_t minimumPageBytes = 280;
    static constexpr std::size_t blockHeaderBytes = 8;
    static constexpr std::size_t blockAlignment = 8;

    /** Over the process-wide GlobalPagedFreeStore. */
    FifoFreeStoreWithoutTLS();

    /** Over the given paged store; fails with "the block size is too small"
        when its pages have fewer than 280 usable bytes. */
    explicit FifoFreeStoreWithoutTLS (SharedObjectPtr<PagedFreeStore> pagedStore);

    ~FifoFreeStoreWithoutTLS();

    FifoFreeStoreWithoutTLS (const FifoFreeStoreWithoutTLS&) = delete;
    FifoFreeStoreWithoutTLS& operator= (const FifoFreeStoreWithoutTLS&) = delete;

    /** Fails with "the memory request was too large" when bytes do not fit
        into one page, and with the paged store's errors when it has no page. */
    void* allocate (std::size_t bytes);

    static void deallocate (void* block) noexcept;

    /** Constructs an Object in a block of this store. */
    template <class Object, class... Args>
    Object* create (Args&&... args)
    {
        static_assert (alignof (Object) <= blockAlignment, "blocks are aligned to 8 bytes");
        auto* block = allocate (sizeof (Object));

        try
        {
            return new (block) Object (std::forward<Args> (args)...);
        }
        catch (...)
        {
            deallocate (block);
            throw;
        }
    }

    /** Destroys an object made by create() of any store and frees its block. */
    template <class Object>
    static void destroy (Object* object) noexcept
    {
        void* block = object;

        if constexpr (std::is_polymorphic_v<Object>)
            block = dynamic_cast<void*> (object);

        object->~Object();
        deallocate (block);
    }

    /** The largest request allocate() accepts. */
    std::size_t getMaximumBlockBytes() const noexcept;

private:
    struct Page;

    Page* newPage();
    Page* acquireCurrentPage() noexcept;
    Page* takeCurrentPage() noexcept;
    void replaceFullPage (Page* full);
    static void releasePage (Page* page) noexcept;

    SharedObjectPtr<PagedFreeStore> pagedStore;
    std::atomic<Page*> currentPage { nullptr };
};

} // namespace parlo
