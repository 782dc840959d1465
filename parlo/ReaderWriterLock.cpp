/*
 * Readers and writers each raise their own counter before checking the other's, so one of them
 * notices; the mutex separates writers and parks readers.
 */
#include "parlo/ReaderWriterLock.h"

#include "parlo/Backoff.h"

namespace parlo
{

void ReaderWriterLock::enterRead() const noexcept
{
    for (;;)
    {
        readers.fetch_add (1);

        if (writers.load() == 0)
            return;

        readers.fetch_sub (1);

        // Wait for the writer that holds the critical section.
        criticalSection.lock();
        criticalSection.unlock();
    }
}

void ReaderWriterLock::exitRead() const noexcept
{
    readers.fetch_sub (1);
}

void ReaderWriterLock::enterWrite() const noexcept
{
    writers.fetch_add (1);
    criticalSection.lock();

    Backoff backoff;

    while (readers.load() > 0)
        backoff.pause();
}

void ReaderWriterLock::exitWrite() const noexcept
{
    // A reader released here may still see the writer counted and go round again.
    criticalSection.unlock();
    writers.fetch_sub (1);
}

} // namespace parlo
