#include "parlo/ReaderWriterLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// A record written as a whole by one thread and read by several: no reader
// may see half of a write.
TEST (ReaderWriterLock, ReadersNeverSeeAPartialWrite)
{
    parlo::ReaderWriterLock lock;
    long first = 0;
    long second = 0;
    constexpr long writes = 20000;

    std::atomic<bool> done { false };
    std::atomic<int> tornReads { 0 };
    std::atomic<long> reads { 0 };

    std::vector<std::thread> readers;

    for (int r = 0; r < 3; ++r)
    {
        readers.emplace_back ([&]
        {
            long previous = 0;

            while (! done.load())
            {
                const parlo::ReaderWriterLock::ScopedRead read (lock);

                if (first != second || first < previous)
                    tornReads.fetch_add (1);

                previous = first;
                reads.fetch_add (1);
            }
        });
    }

    std::thread writer ([&]
    {
        // Readers are running before the first write, however the threads
        // happen to be scheduled.
        while (reads.load() == 0)
            std::this_thread::yield();

        for (long i = 1; i <= writes; ++i)
        {
            const parlo::ReaderWriterLock::ScopedWrite write (lock);
            first = i;
            second = i;
        }
    });

    writer.join();
    done.store (true);

    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ (tornReads.load(), 0);

    const parlo::ReaderWriterLock::ScopedRead read (lock);
    EXPECT_EQ (first, writes);
}

} // namespace
