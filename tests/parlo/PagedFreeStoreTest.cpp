/*
 * Checks a store that hands out whole pages under a budget and takes them back in stages. A freed
 * page is neither reusable nor returned to the system until recycle has moved its generation on,
 * so the tests step recycle by hand and follow the page count. Pages in use hold on to their
 * store, which makes the order of releasing the two free.
 */
#include "parlo/Error.h"
#include "parlo/PagedFreeStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

using parlo::PagedFreeStore;
using StorePtr = parlo::SharedObjectPtr<PagedFreeStore>;

StorePtr makeStore (int budget = PagedFreeStore::defaultPageBudget)
{
    return new PagedFreeStore (PagedFreeStore::defaultPageBytes, budget, PagedFreeStore::Recycling::byOwner);
}

// Turns the outcome of one allocation into a comparable value: the reason of the thrown error, or
// an empty string when a page was obtained.
std::string errorReasonOf (StorePtr& store)
{
    try
    {
        store->allocate();
    }
    catch (const parlo::Error& error)
    {
        return error.getReason();
    }

    return {};
}

TEST (PagedFreeStore, PagesHave8176UsableBytes)
{
    auto store = makeStore();
    EXPECT_EQ (store->getPageBytes(), 8176u);

    auto* page = static_cast<unsigned char*> (store->allocate());
    page[0] = 1;
    // Index 8175 is the last of the 8176 usable bytes.
    page[8175] = 2;
    PagedFreeStore::deallocate (page);
}

TEST (PagedFreeStore, FailsWhenTheBudgetIsUsedUp)
{
    auto store = makeStore (2);
    auto* a = store->allocate();
    auto* b = store->allocate();

    EXPECT_EQ (errorReasonOf (store), parlo::Error::allocationLimitReached);

    // A freed page is still held from the system until recycling returns it.
    PagedFreeStore::deallocate (a);
    EXPECT_EQ (errorReasonOf (store), parlo::Error::allocationLimitReached);

    // The first step only turns the generation cold and the second returns the freed page. Of the
    // budget of 2 only b is then in use, so the next allocation succeeds.
    store->recycle();
    store->recycle();
    EXPECT_EQ (store->getSystemPageCount(), 1);
    PagedFreeStore::deallocate (store->allocate());
    PagedFreeStore::deallocate (b);
}

TEST (PagedFreeStore, FreedPagesAreHandedOutAgainOnlyAfterRecycling)
{
    auto store = makeStore();
    std::vector<void*> pages;

    for (int i = 0; i < 3; ++i)
        pages.push_back (store->allocate());

    for (auto* page : pages)
        PagedFreeStore::deallocate (page);

    auto* fresh = store->allocate();
    EXPECT_EQ (std::count (pages.begin(), pages.end(), fresh), 0);
    // The three freed pages are still held, and the fresh one makes four.
    EXPECT_EQ (store->getSystemPageCount(), 4);

    // First step: the generation holding the freed pages turns cold. Second:
    // it returns one page to the system and turns hot with the others fresh.
    store->recycle();
    store->recycle();
    EXPECT_EQ (store->getSystemPageCount(), 3);

    auto* reused = store->allocate();
    // One of the two remaining freed pages is handed out, so the count stays at 3.
    EXPECT_EQ (std::count (pages.begin(), pages.end(), reused), 1);
    EXPECT_EQ (store->getSystemPageCount(), 3);

    PagedFreeStore::deallocate (reused);
    PagedFreeStore::deallocate (fresh);
}

TEST (PagedFreeStore, UnusedPagesDrainOnePerStep)
{
    auto store = makeStore();
    constexpr int burst = 6;
    std::vector<void*> pages;

    for (int i = 0; i < burst; ++i)
        pages.push_back (store->allocate());

    for (auto* page : pages)
        PagedFreeStore::deallocate (page);

    int steps = 0;
    int previous = store->getSystemPageCount();

    // The limit of 28 steps lets a store that stops draining fail the test instead of looping for
    // ever.
    while (store->getSystemPageCount() > 0 && steps < 4 * burst + 4)
    {
        store->recycle();
        ++steps;

        const int now = store->getSystemPageCount();
        EXPECT_TRUE (now == previous || now == previous - 1) << "step " << steps;
        previous = now;
    }

    EXPECT_EQ (store->getSystemPageCount(), 0);
    // Six pages at no more than one per step need at least six steps.
    EXPECT_GE (steps, burst);
}

TEST (PagedFreeStore, PagesInUseKeepTheStoreAlive)
{
    const int before = PagedFreeStore::getProcessSystemPageCount();
    auto store = makeStore();
    auto* page = store->allocate();

    // Drops the test's own reference; the page still in use has to keep the store and its count
    // alive.
    store.reset();
    EXPECT_EQ (PagedFreeStore::getProcessSystemPageCount(), before + 1);

    // The last page in use releases the store, which returns every page.
    PagedFreeStore::deallocate (page);
    EXPECT_EQ (PagedFreeStore::getProcessSystemPageCount(), before);
}

} // namespace
