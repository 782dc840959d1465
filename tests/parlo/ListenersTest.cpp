/*
 * Checks a listener list that delivers each notification through the queue its listener was added
 * with. The tests issue notifications on the list and then synchronize the queues by hand, so they
 * decide when delivery happens and can change the list in between. Listeners on the same queue
 * form one group. The stress test replaces this single-threaded control with several producers, a
 * worker thread and a listener that is added and removed all the time.
 */
#include "parlo/Listeners.h"
#include "parlo/ManualCallQueue.h"
#include "parlo/ThreadWithCallQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using parlo::Listeners;
using parlo::ManualCallQueue;

// Records notifications, also into a log shared by several listeners.
struct Recorder
{
    std::string name;
    // Optional; several recorders writing to one log make the order between listeners visible,
    // which their separate values cannot show.
    std::vector<std::string>* log = nullptr;
    std::vector<int> values;
    std::thread::id thread;

    void changed (int value)
    {
        values.push_back (value);
        thread = std::this_thread::get_id();

        if (log != nullptr)
            log->push_back (name + std::to_string (value));
    }
};

struct Lists : ::testing::Test
{
    ManualCallQueue queue { "Listeners" };
    ManualCallQueue other { "Other" };
    std::vector<std::string> log;
    Recorder a { "a", &log }, b { "b", &log }, c { "c", &log };
    Listeners<Recorder> listeners;

    // The body runs before any member is destroyed, so both queues are closed while the list and
    // the recorders still exist. The members then go in reverse order, the list first and the
    // queues last.
    ~Lists() override
    {
        queue.close();
        other.close();
    }
};

TEST_F (Lists, ListenerAddedAfterANotificationWasIssuedDoesNotReceiveIt)
{
    listeners.add (&a, queue);
    listeners.queue (&Recorder::changed, 1);
    // At this point notification 1 is issued but not delivered, so the set of receivers has to be
    // settled by the time of issue, not of delivery.
    listeners.add (&b, queue);

    queue.synchronize();
    EXPECT_EQ (a.values, std::vector<int> { 1 });
    EXPECT_TRUE (b.values.empty());

    listeners.queue (&Recorder::changed, 2);
    queue.synchronize();
    EXPECT_EQ (b.values, std::vector<int> { 2 });
}

TEST_F (Lists, ListenersOfOneQueueShareAGroupAndKeepTheirOrder)
{
    listeners.add (&a, queue);
    listeners.add (&c, other);
    listeners.add (&b, queue);
    EXPECT_EQ (listeners.getGroupCount(), 2);

    listeners.queue (&Recorder::changed, 1);
    listeners.queue (&Recorder::changed, 2);
    queue.synchronize();
    other.synchronize();

    // Within a queue both listeners get notification 1 before either gets 2, in the order they
    // were added, although c came between them. The entries of c follow because its queue is
    // synchronized second.
    EXPECT_EQ (log, (std::vector<std::string> { "a1", "b1", "a2", "b2", "c1", "c2" }));
}

TEST_F (Lists, RemovingTheLastListenerOfAQueueRemovesItsGroup)
{
    listeners.add (&a, queue);
    listeners.add (&b, queue);
    listeners.add (&c, other);

    listeners.remove (&a);
    // b still uses the queue, so its group stays; it goes only with b.
    EXPECT_EQ (listeners.getGroupCount(), 2);
    listeners.remove (&b);
    EXPECT_EQ (listeners.getGroupCount(), 1);
    listeners.remove (&c);
    EXPECT_EQ (listeners.getGroupCount(), 0);

    // A list that has become empty must accept listeners again and build a new group for the same
    // queue.
    listeners.add (&a, queue);
    EXPECT_EQ (listeners.getGroupCount(), 1);
    listeners.queue (&Recorder::changed, 3);
    queue.synchronize();
    EXPECT_EQ (a.values, std::vector<int> { 3 });
}

TEST_F (Lists, RemovedListenerMissesNotificationsStillQueued)
{
    listeners.add (&a, queue);
    listeners.add (&b, queue);
    listeners.queue (&Recorder::changed, 5);
    // Removal takes effect on a notification already in the queue, and b, in the same group, must
    // still get it.
    listeners.remove (&a);

    queue.synchronize();
    EXPECT_TRUE (a.values.empty());
    EXPECT_EQ (b.values, std::vector<int> { 5 });
}

TEST_F (Lists, CallNotifiesListenersOfTheCallingThreadAtOnceQueueNever)
{
    queue.synchronize();   // this thread now services queue
    listeners.add (&a, queue);
    listeners.add (&c, other);

    // One call, two outcomes: a is served by this thread and is notified before call returns,
    // while c has to wait until its own queue is synchronized.
    listeners.call (&Recorder::changed, 1);
    EXPECT_EQ (a.values, std::vector<int> { 1 });
    EXPECT_TRUE (c.values.empty());

    // Even on the servicing thread, queue defers delivery, so a still holds only the first value.
    listeners.queue (&Recorder::changed, 2);
    EXPECT_EQ (a.values, std::vector<int> { 1 });

    queue.synchronize();
    other.synchronize();
    EXPECT_EQ (a.values, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (c.values, (std::vector<int> { 1, 2 }));
}

TEST_F (Lists, CallDuringASynchronizeRunsLaterInTheSamePass)
{
    queue.synchronize();
    listeners.add (&a, queue);

    std::vector<int> seenInsideTheCall;
    // This thread services the queue, so the function runs before queue.call returns. The
    // notification issued inside it must wait until the function has finished, yet still arrive
    // without another synchronize: nothing is seen inside, and 4 is there afterwards.
    queue.call ([&]
    {
        listeners.call (&Recorder::changed, 4);
        seenInsideTheCall = a.values;
    });

    EXPECT_TRUE (seenInsideTheCall.empty());
    EXPECT_EQ (a.values, std::vector<int> { 4 });
}

TEST_F (Lists, Queue1NotifiesOneListener)
{
    listeners.add (&a, queue);
    listeners.add (&b, queue);
    listeners.queue1 (&b, &Recorder::changed, 9);

    queue.synchronize();
    EXPECT_TRUE (a.values.empty());
    EXPECT_EQ (b.values, std::vector<int> { 9 });
}

// A listener may change the list from inside a notification delivered
// synchronously by call().
struct SelfRemover
{
    Listeners<SelfRemover>* list = nullptr;
    // If set, this listener is added to the list from inside the notification; null means only the
    // removal takes place.
    SelfRemover* toAdd = nullptr;
    parlo::CallQueue* queue = nullptr;
    int calls = 0;

    void changed (int)
    {
        ++calls;
        list->remove (this);

        if (toAdd != nullptr)
            list->add (toAdd, *queue);
    }
};

TEST_F (Lists, ListenerMayRemoveItselfAndAddOthersWhileNotified)
{
    Listeners<SelfRemover> list;
    SelfRemover added;
    // Filled in declaration order: list, toAdd, queue. added keeps a null toAdd, so it removes
    // itself without a replacement.
    SelfRemover first { &list, &added, &queue };
    added.list = &list;

    queue.synchronize();
    list.add (&first, queue);
    // During this call first takes itself out and adds the other listener, which must not receive
    // the notification already under way.
    list.call (&SelfRemover::changed, 1);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (added.calls, 0);

    // Only added is registered now. It gets this one and removes itself, which leaves no group.
    list.call (&SelfRemover::changed, 2);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (added.calls, 1);
    EXPECT_EQ (list.getGroupCount(), 0);
}

TEST_F (Lists, DestroyedListDropsPendingNotifications)
{
    {
        Listeners<Recorder> shortLived;
        shortLived.add (&a, queue);
        // Still queued when the scope ends and destroys the list; the later synchronize must skip
        // it without reaching a.
        shortLived.queue (&Recorder::changed, 1);
    }

    queue.synchronize();
    EXPECT_TRUE (a.values.empty());
}

// Producers issue numbered notifications while listeners on a worker thread
// and on this thread receive them, and a third listener comes and goes.
TEST (ListenersStress, EachListenerGetsEveryNotificationInOrderOnItsThread)
{
    constexpr int producers = 3;
    constexpr int notificationsPerProducer = 5000;
    constexpr int expected = producers * notificationsPerProducer;

    struct Counter
    {
        // One sequence per producer, as order is promised only among notifications of the same
        // producer. No lock is needed, since each counter is notified on a single thread and read
        // after delivery has ended.
        std::vector<std::vector<int>> sequences = std::vector<std::vector<int>> (producers);
        std::atomic<int> total { 0 };
        std::thread::id thread;
        std::atomic<int> wrongThread { 0 };
        std::atomic<bool> registered { false };
        std::atomic<int> afterRemoval { 0 };

        void notify (int producer, int sequence)
        {
            if (thread != std::thread::id() && std::this_thread::get_id() != thread)
                wrongThread.fetch_add (1);

            // The churn thread sets the flag before add and clears it after remove has returned. A
            // cleared flag seen here therefore means that a notification ran on after remove
            // returned.
            if (! registered.load())
                afterRemoval.fetch_add (1);

            sequences[static_cast<std::size_t> (producer)].push_back (sequence);
            // Counted after the append, so a total that has reached the expected value covers
            // completed entries only.
            total.fetch_add (1);
        }
    };

    ManualCallQueue local ("Local");
    // Makes this thread the one that services the queue, which the thread check for onLocal
    // depends on.
    local.synchronize();
    parlo::ThreadWithCallQueue worker ("ParloTestWorker");
    worker.start();

    std::promise<std::thread::id> workerId;
    worker.call ([&] { workerId.set_value (std::this_thread::get_id()); });

    Counter onWorker, onLocal, churning;
    // Waits until the worker has run the call above. The plain thread fields are thus set before
    // any listener is added and notifications can read them.
    onWorker.thread = workerId.get_future().get();
    onLocal.thread = std::this_thread::get_id();
    churning.thread = onWorker.thread;
    onWorker.registered = onLocal.registered = true;

    Listeners<Counter> listeners;
    listeners.add (&onWorker, worker);
    listeners.add (&onLocal, local);

    std::atomic<bool> producing { true };

    std::thread churn ([&]
    {
        while (producing.load())
        {
            churning.registered.store (true);
            listeners.add (&churning, worker);
            std::this_thread::yield();
            listeners.remove (&churning);
            churning.registered.store (false);
        }
    });

    std::vector<std::thread> threads;

    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([&, p]
        {
            for (int i = 0; i < notificationsPerProducer; ++i)
                listeners.queue (&Counter::notify, p, i);
        });

    // No other thread services the local queue, so this loop has to deliver its 15000
    // notifications itself while it waits for the worker to receive as many.
    while (onLocal.total.load() < expected || onWorker.total.load() < expected)
        if (! local.synchronize())
            std::this_thread::yield();

    for (auto& thread : threads)
        thread.join();

    // Cleared only after the producers have finished, so listeners come and go throughout
    // production. The churn loop ends with a remove, which leaves its counter unregistered.
    producing.store (false);
    churn.join();

    listeners.remove (&onWorker);
    listeners.remove (&onLocal);
    // The worker must have ended before the sequences are read below, because they have no lock of
    // their own.
    worker.stop();
    local.close();

    for (auto* counter : { &onWorker, &onLocal })
    {
        EXPECT_EQ (counter->wrongThread.load(), 0);

        for (const auto& sequence : counter->sequences)
        {
            ASSERT_EQ (sequence.size(), static_cast<std::size_t> (notificationsPerProducer));

            // Together with the size check this demands exactly 0 to 4999, so a lost, repeated or
            // reordered notification fails.
            for (int i = 0; i < notificationsPerProducer; ++i)
                ASSERT_EQ (sequence[static_cast<std::size_t> (i)], i);
        }
    }

    EXPECT_EQ (churning.wrongThread.load(), 0);
    EXPECT_EQ (churning.afterRemoval.load(), 0);

    // The churning listener gets an increasing subsequence per producer.
    for (const auto& sequence : churning.sequences)
        for (std::size_t i = 1; i < sequence.size(); ++i)
            ASSERT_LT (sequence[i - 1], sequence[i]);
}

} // namespace
