#pragma once

#include <atomic>
#include <mutex>

namespace parlo
{

/** A lock for records written by one thread and read by many, where a
    reader must never hold up a writer for long.

    Write: writers += 1, enter the critical section, wait (spinning, then
    yielding) until no reader is inside, write, leave, writers -= 1.
    Read: readers += 1; while a writer is counted, step back (readers -= 1),
    wait for the writer by entering and leaving the critical section, and
    try again; read; readers -= 1.

    Not re-entrant: a thread inside a read must not start a write. */
class ReaderWriterLock
{
public:
    ReaderWriterLock() = default;
    ReaderWriterLock (const ReaderWriterLock&) = delete;
    ReaderWriterLock& operator= (const ReaderWriterLock&) = delete;

    void enterRead() const noexcept;
    void exitRead() const noexcept;
    void enterWrite() const noexcept;
    void exitWrite() const noexcept;

    /** Holds the lock for reading, or for writing, for its lifetime. */
    template <void (ReaderWriterLock::*enter)() const noexcept, void (ReaderWriterLock::*exit)() const noexcept>
    class Scoped
    {
    public:
        explicit Scoped (const ReaderWriterLock& l) noexcept : lock (l) { (lock.*enter)(); }
        ~Scoped() { (lock.*exit)(); }
        Scoped (const Scoped&) = delete;
        Scoped& operator= (const Scoped&) = delete;

    private:
        const ReaderWriterLock& lock;
    };

    using ScopedRead = Scoped<&ReaderWriterLock::enterRead, &ReaderWriterLock::exitRead>;
    using ScopedWrite = Scoped<&ReaderWriterLock::enterWrite, &ReaderWriterLock::exitWrite>;

private:
    // The counters are sequentially consistent: a reader's increment and a
    // writer's increment must not both pass unseen by the other.
    mutable std::mutex criticalSection;
    mutable std::atomic<int> writers { 0 };
    mutable std::atomic<int> readers { 0 };
};

} // namespace parlo
