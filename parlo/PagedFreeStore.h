#pragma once

#include "parlo/OncePerSecond.h"
#include "parlo/RefCountedObject.h"

#include <atomic>
#include <cstddef>
#include <mutex>

namespace parlo
{

/** A lock-free pool of equal-sized pages (8192 bytes by default, of which
    the first 16 hold the free-list link and the owning store).

    Pages live in two generations, hot and cold, each with a stack of fresh
    pages (ready to hand out) and a stack of freed pages. Allocation pops the
    hot fresh stack, else takes a new page from the system within the
    budget; freeing pushes onto the hot freed stack. Once a second the cold
    generation returns one freed page to the system, swaps its fresh and
    freed stacks, and the generations trade places. A freed page is thus not
    handed out again for at least a second, and unused pages drain back to
    the system one per step.

    Within one generation period a stack is either popped by many threads
    and pushed by none (fresh) or pushed by many and popped only by the
    recycling step (freed), so a popped page cannot return to the top of the
    stack it was taken from while a pop is in flight.

    The store is reference counted, and every page it has handed out holds
    one reference: it lives as long as its holders and its pages in use, and
    its destructor returns every page to the system. */
class PagedFreeStore : public RefCountedObject
{
public:
    static constexpr std::size_t defaultPageBytes = 8192;
    static constexpr std::size_t headerBytes = 16;
    static constexpr int defaultPageBudget = 32768;

    enum class Recycling
    {
        everySecond,   // by the "Once Per Second" thread
        byOwner        // only through recycle()
    };

    explicit PagedFreeStore (std::size_t pageBytes = defaultPageBytes,
                             int pageBudget = defaultPageBudget,
                             Recycling recycling = Recycling::everySecond);

    /** Usable bytes of a page (the page size less the header). */
    std::size_t getPageBytes() const noexcept { return pageBytes - headerBytes; }

    /** A page's usable bytes. Fails with "the limit of memory allocations
        was reached" when the budget is used up, and with "a memory
        allocation failed" when the system has no memory. Lock-free unless a
        new page is taken from the system. */
    void* allocate();

    /** Gives a page back to the store that allocated it. Lock-free. */
    static void deallocate (void* page) noexcept;

    /** The once-per-second step. One thread at a time. */
    void recycle();

    /** Pages this store currently holds from the system. */
    int getSystemPageCount() const noexcept;

    /** Pages held from the system by all stores of the process. */
    static int getProcessSystemPageCount() noexcept;

protected:
    ~PagedFreeStore() override;

private:
    struct Header;

    class PageStack
    {
    public:
        void push (Header* page) noexcept;
        Header* pop() noexcept;
        void pushAll (Header* chain) noexcept;
        Header* takeAll() noexcept;

    private:
        std::atomic<Header*> top { nullptr };
    };

    struct Generation
    {
        PageStack fresh;
        PageStack freed;
    };

    // The store's OncePerSecond client: a complete object of its own, so
    // that the timer thread never calls through the store while the store
    // is still being constructed or already being destroyed.
    class Recycler final : public OncePerSecond
    {
    public:
        explicit Recycler (PagedFreeStore& s) noexcept : store (s) {}
        ~Recycler() override { endOncePerSecond(); }

        void start() { startOncePerSecond(); }
        void end()   { endOncePerSecond(); }

    private:
        void doOncePerSecond() override { store.recycle(); }

        PagedFreeStore& store;
    };

    Header* newSystemPage();
    void releaseSystemPage (Header* page) noexcept;
    void release (Header* page) noexcept;

    const std::size_t pageBytes;
    const int pageBudget;
    std::atomic<int> budgetLeft;

    Generation generations[2];
    std::atomic<Generation*> hot;
    Generation* cold;
    std::mutex recycleMutex;
    Recycler recycler { *this };
};

} // namespace parlo
