#pragma once

#include "parlo/FifoFreeStoreWithoutTLS.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

namespace parlo
{

/** An execution context that other threads send calls to: any thread may
    append a bound call; the calls run in order on whichever thread
    synchronizes the queue (its associated thread), one thread at a time.

    The calls form an intrusive multi-producer, single-consumer linked list
    with a permanent stub node; appending is wait-free apart from taking the
    item's memory from the queue's own lock-free FifoFreeStoreWithoutTLS.

    Owners close a queue before destroying it. */
class CallQueue
{
public:
    /** A queued item. Made in a queue's allocator; destroyed, and its memory
        released, right after it has run. */
    class Work
    {
    public:
        virtual ~Work() = default;
        virtual void run() = 0;

    private:
        friend class CallQueue;
        std::atomic<Work*> next { nullptr };
    };

    /** The work item for one bound call. */
    template <class Functor>
    class CallType final : public Work
    {
    public:
        template <class... Args>
        explicit CallType (Args&&... args) : functor (std::forward<Args> (args)...) {}
        void run() override { functor(); }

    private:
        Functor functor;
    };

    explicit CallQueue (std::string name);
    virtual ~CallQueue();

    CallQueue (const CallQueue&) = delete;
    CallQueue& operator= (const CallQueue&) = delete;

    /** Binds function (a free function, a member function followed by its
        object pointer, or any callable) with copies of args and appends it.
        On the associated thread, when no synchronize of this queue is in
        progress, the queue is processed at once, so the call has run when
        call() returns; otherwise it runs at the next synchronize. */
    template <class Function, class... Args>
    void call (Function&& function, Args&&... args)
    {
        callWork<CallType<Bound<std::decay_t<Function>, std::decay_t<Args>...>>> (
            std::forward<Function> (function), std::forward<Args> (args)...);
    }

    /** Like call(), but never processes the queue. */
    template <class Function, class... Args>
    void queue (Function&& function, Args&&... args)
    {
        queueWork<CallType<Bound<std::decay_t<Function>, std::decay_t<Args>...>>> (
            std::forward<Function> (function), std::forward<Args> (args)...);
    }

    /** Makes a WorkType in this queue's allocator and appends it, with the
        processing rule of call(). */
    template <class WorkType, class... Args>
    void callWork (Args&&... args)
    {
        append (allocator.create<WorkType> (std::forward<Args> (args)...));
        processIfAssociated();
    }

    /** Makes a WorkType in this queue's allocator and appends it. */
    template <class WorkType, class... Args>
    void queueWork (Args&&... args)
    {
        append (allocator.create<WorkType> (std::forward<Args> (args)...));
    }

    /** Runs all queued calls on the calling thread, which becomes the
        associated thread; items appended meanwhile run in the same pass.
        Returns false at once when another synchronize of this queue is in
        progress (on any thread, or re-entered from a queued call); otherwise
        whether at least one call ran. */
    bool synchronize();

    /** When the calling thread is the associated thread and no synchronize is
        in progress, processes the queue; returns whether it did. */
    bool processIfAssociated();

    /** Marks the queue closed, then synchronizes it on the calling thread.
        No calls may be added afterwards. */
    void close();

    bool isAssociatedWithCurrentThread() const noexcept;
    bool isBeingSynchronized() const noexcept;
    bool isClosed() const noexcept;
    const std::string& getName() const noexcept { return name; }

protected:
    /** Called by the producer whose append took the queue from empty to
        non-empty: once per such transition. */
    virtual void signal() = 0;

    /** Called at the start of every processing pass. */
    virtual void reset() = 0;

private:
    template <class Function, class... Args>
    class Bound
    {
    public:
        template <class F, class... A>
        explicit Bound (F&& f, A&&... a)
            : function (std::forward<F> (f)), arguments (std::forward<A> (a)...)
        {
        }

        void operator()()
        {
            std::apply ([this] (auto&... a) { std::invoke (function, a...); }, arguments);
        }

    private:
        Function function;
        std::tuple<Args...> arguments;
    };

    class Stub final : public Work
    {
    public:
        void run() override {}
    };

    void append (Work* work);
    Work* link (Work* work) noexcept;
    Work* nextOf (Work* item) const noexcept;
    Work* pop() noexcept;
    bool process();
    void discardPending() noexcept;

    const std::string name;
    FifoFreeStoreWithoutTLS allocator;
    Stub stub;
    std::atomic<Work*> head { &stub };
    Work* tail = &stub;   // consumer side, only under the synchronizing flag
    std::atomic<std::thread::id> associatedThread {};
    std::atomic<int> closed { 0 };
    std::atomic<int> synchronizing { 0 };
};

} // namespace parlo
