/*
 * Exercises a FIFO block allocator that carves its blocks out of pages from a paged store: the
 * page and request sizes it accepts, the placement of its blocks, and the return of its pages to
 * the system. Each test wraps a paged store made by makePagedStore, while blocks go back through
 * the static deallocate, which takes the block alone and so also works once the allocator is gone.
 * The tests of page accounting compare a process-wide count with a value read beforehand, so they
 * rely on no other code taking or returning pages meanwhile.
 */
#include "parlo/Error.h"
#include "parlo/FifoFreeStoreWithoutTLS.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{

using parlo::FifoFreeStoreWithoutTLS;
using parlo::PagedFreeStore;

parlo::SharedObjectPtr<PagedFreeStore> makePagedStore (std::size_t pageBytes = PagedFreeStore::defaultPageBytes)
{
    return new PagedFreeStore (pageBytes, PagedFreeStore::defaultPageBudget, PagedFreeStore::Recycling::byOwner);
}

TEST (FifoFreeStoreWithoutTLS, NeedsPagesOfAtLeast280UsableBytes)
{
    struct Case { std::size_t pageBytes; bool accepted; };

    // The two sizes bracket the limit without pinning it down: any smallest accepted size above
    // 256 and up to 304 would pass.
    for (const auto c : { Case { 256, false }, Case { 304, true } })
    {
        try
        {
            FifoFreeStoreWithoutTLS store (makePagedStore (c.pageBytes));
            // Reached only if the constructor did not throw; a rejected size goes straight to the
            // handler below.
            EXPECT_TRUE (c.accepted) << c.pageBytes;
        }
        catch (const parlo::Error& error)
        {
            EXPECT_FALSE (c.accepted) << c.pageBytes;
            EXPECT_EQ (error.getReason(), parlo::Error::blockSizeTooSmall);
        }
    }
}

TEST (FifoFreeStoreWithoutTLS, RejectsRequestsLargerThanAPage)
{
    FifoFreeStoreWithoutTLS store (makePagedStore());
    const auto maximum = store.getMaximumBlockBytes();
    // A default page has 8176 usable bytes, so these bounds leave between 1 and 75 of them for the
    // allocator's own use.
    EXPECT_GT (maximum, 8100u);
    EXPECT_LT (maximum, 8176u);

    auto* block = store.allocate (maximum);
    std::memset (block, 0xab, maximum);
    FifoFreeStoreWithoutTLS::deallocate (block);

    // One byte over the maximum is the smallest request that must fail; 8200 would not even fit
    // into an empty page.
    for (const std::size_t bytes : { maximum + 1, std::size_t (8200) })
    {
        try
        {
            store.allocate (bytes);
            ADD_FAILURE() << bytes << " bytes were allocated";
        }
        catch (const parlo::Error& error)
        {
            EXPECT_EQ (error.getReason(), parlo::Error::memoryRequestTooLarge);
        }
    }
}

TEST (FifoFreeStoreWithoutTLS, BlocksAreAlignedAndDisjointAcrossPages)
{
    FifoFreeStoreWithoutTLS store (makePagedStore());
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;

    for (std::size_t i = 0; i < 2000; ++i)
    {
        // Gives sizes from 1 to 300, such as 1, 38 and 75 for the first three blocks. As 37 and
        // 300 share no factor, 300 rounds in a row hit each size once, and the whole run needs
        // more than 33 pages.
        const auto bytes = 1 + (i * 37) % 300;
        auto* block = static_cast<unsigned char*> (store.allocate (bytes));
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (block) % 8, 0u);
        std::memset (block, static_cast<int> (i & 0xff), bytes);
        blocks.emplace_back (block, bytes);
    }

    // Checking starts only after the last block was written and while all are still held, so a
    // later block that overlapped either end of an earlier one would have replaced its pattern.
    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        const auto [block, bytes] = blocks[i];
        EXPECT_EQ (block[0], i & 0xff);
        EXPECT_EQ (block[bytes - 1], i & 0xff);
        FifoFreeStoreWithoutTLS::deallocate (block);
    }
}

TEST (FifoFreeStoreWithoutTLS, EveryPageGoesBackOnceItsBlocksAreFreed)
{
    const int before = PagedFreeStore::getProcessSystemPageCount();
    std::vector<void*> blocks;

    {
        FifoFreeStoreWithoutTLS store (makePagedStore());

        for (int i = 0; i < 1000; ++i)
            blocks.push_back (store.allocate (100));

        // 1000 blocks of 100 bytes are 100000 bytes, which takes at least 13 pages of 8176.
        EXPECT_GT (PagedFreeStore::getProcessSystemPageCount(), before + 10);
    }

    // The blocks outlive their store; freeing the last one releases the
    // paged store and with it every page.
    for (auto* block : blocks)
        FifoFreeStoreWithoutTLS::deallocate (block);

    EXPECT_EQ (PagedFreeStore::getProcessSystemPageCount(), before);
}

TEST (FifoFreeStoreWithoutTLS, ConcurrentAllocationAndFreeing)
{
    const int before = PagedFreeStore::getProcessSystemPageCount();

    {
        FifoFreeStoreWithoutTLS store (makePagedStore());
        std::vector<std::thread> threads;
        std::atomic<int> corrupted { 0 };

        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back ([&store, &corrupted, t]
            {
                std::mt19937 random (static_cast<unsigned> (t));
                std::deque<std::pair<unsigned char*, std::size_t>> live;

                for (int i = 0; i < 20000; ++i)
                {
                    const auto bytes = 8 + random() % 200;
                    auto* block = static_cast<unsigned char*> (store.allocate (bytes));
                    // Each thread writes its own value, 1 to 4, so a block handed to two threads
                    // at once can be noticed when it is freed.
                    std::memset (block, t + 1, bytes);
                    live.emplace_back (block, bytes);

                    // Past 64 blocks a free is forced, otherwise it happens about every third
                    // round. Freeing the oldest first lets pages empty in roughly the order they
                    // were filled.
                    if (live.size() > 64 || random() % 3 == 0)
                    {
                        const auto [oldest, oldBytes] = live.front();
                        live.pop_front();

                        if (oldest[0] != t + 1 || oldest[oldBytes - 1] != t + 1)
                            corrupted.fetch_add (1);

                        FifoFreeStoreWithoutTLS::deallocate (oldest);
                    }
                }

                // What is left must go back as well, or the page count after the join would stay
                // above its starting value.
                for (const auto& [block, bytes] : live)
                    FifoFreeStoreWithoutTLS::deallocate (block);
            });
        }

        for (auto& thread : threads)
            thread.join();

        EXPECT_EQ (corrupted.load(), 0);
    }

    EXPECT_EQ (PagedFreeStore::getProcessSystemPageCount(), before);
}

} // namespace
