/*
 * Checks a worker thread that serves a call queue, and the interruptible thread class with its
 * wait and interrupt. Promises and futures fix the order of events between the threads, so the
 * tests use no sleeps, and most waits on a future are bounded. Results that the other thread
 * writes to plain variables are read only after a future, stop or join has ordered the two
 * threads. Stopping a worker first runs what is queued and then ends its thread.
 */
#include "parlo/InterruptibleThread.h"
#include "parlo/ThreadWithCallQueue.h"
#include "tests/parlo/ThreadCensus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using parlo::ThreadWithCallQueue;

// Deadlock guard for waits on other threads; never expected to expire.
constexpr auto generousBound = 60s;

TEST (ThreadWithCallQueue, RunsCallsAndItsFunctionsOnItsOwnThread)
{
    ThreadWithCallQueue worker ("ParloTestWorker");
    std::thread::id initThread, exitThread, idleThread, callThread;
    int idleCalls = 0;
    std::promise<void> idledFiveTimes;

    // Idle work keeps the loop going while it reports more to do.
    worker.start ([&] { initThread = std::this_thread::get_id(); },
                  [&] { exitThread = std::this_thread::get_id(); },
                  [&]
                  {
                      idleThread = std::this_thread::get_id();

                      // Only the fifth run may set the promise, since setting it twice would throw
                      // and the idle function can run again after later calls.
                      if (++idleCalls == 5)
                          idledFiveTimes.set_value();

                      // True for runs 1 to 4 keeps the loop going; false from the fifth on lets
                      // the worker rest until there is a call.
                      return idleCalls < 5;
                  });

    auto idled = idledFiveTimes.get_future();
    ASSERT_EQ (idled.wait_for (generousBound), std::future_status::ready);

    std::promise<std::string> ran;
    worker.call ([&]
    {
        callThread = std::this_thread::get_id();
        ran.set_value (parlo::InterruptibleThread::getCurrentThread()->getName());
    });

    auto name = ran.get_future();
    ASSERT_EQ (name.wait_for (generousBound), std::future_status::ready);
    EXPECT_EQ (name.get(), "ParloTestWorker");
    EXPECT_THREADS_NAMED ("ParloTestWorker", 1);

    // The exit function runs on the worker as it ends, so exitThread may be read only after stop
    // has returned.
    worker.stop();

    EXPECT_NE (callThread, std::this_thread::get_id());
    EXPECT_EQ (initThread, callThread);
    EXPECT_EQ (idleThread, callThread);
    EXPECT_EQ (exitThread, callThread);
    EXPECT_GE (idleCalls, 5);
    EXPECT_THREADS_NAMED ("ParloTestWorker", 0);
}

TEST (ThreadWithCallQueue, StopRunsQueuedCallsThenTheThreadEnds)
{
    ThreadWithCallQueue worker ("ParloTestWorker");
    worker.start();

    std::promise<void> release;
    // A shared future can be copied, so the function below can hold it by value.
    auto released = release.get_future().share();
    std::atomic<int> runs { 0 };

    // Holds the worker in its first call, so the 100 calls that follow pile up in the queue behind
    // it.
    worker.call ([released] { released.wait(); });

    for (int i = 0; i < 100; ++i)
        worker.call ([&runs] { runs.fetch_add (1); });

    // Stopping needs a second thread, because stop waits for the worker and the worker waits for
    // the release on the next line. Called from here, before the release, it would never return.
    std::thread stopper ([&] { worker.stop(); });
    release.set_value();
    stopper.join();

    EXPECT_EQ (runs.load(), 100);
    EXPECT_TRUE (worker.isClosed());
    EXPECT_THREADS_NAMED ("ParloTestWorker", 0);

    worker.stop();   // joins again, returns at once
}

TEST (ThreadWithCallQueue, StopWithoutStartRunsPendingCallsOnTheCaller)
{
    ThreadWithCallQueue worker ("Idle");
    std::thread::id ranOn;

    // The worker was never started and has no thread of its own, so the call can only run on this
    // one.
    worker.call ([&] { ranOn = std::this_thread::get_id(); });
    worker.stop();

    EXPECT_EQ (ranOn, std::this_thread::get_id());
}

TEST (ThreadWithCallQueue, ManyProducersKeepTheirOrder)
{
    constexpr int producers = 3;
    constexpr int callsPerProducer = 10000;

    ThreadWithCallQueue worker ("ParloTestWorker");
    worker.start();

    // Only the worker appends to these, and they are read after stop, so they stay outside the
    // mutex, which guards the total.
    std::vector<std::vector<int>> received (producers);
    std::mutex mutex;
    std::condition_variable finished;
    int total = 0;

    std::vector<std::thread> threads;

    for (int p = 0; p < producers; ++p)
    {
        threads.emplace_back ([&, p]
        {
            for (int i = 0; i < callsPerProducer; ++i)
            {
                worker.call ([&] (int producer, int sequence)
                             {
                                 received[static_cast<std::size_t> (producer)].push_back (sequence);
                                 const std::lock_guard<std::mutex> lock (mutex);

                                 // Reached once, at 30000, so the waiting test is notified a
                                 // single time.
                                 if (++total == producers * callsPerProducer)
                                     finished.notify_all();
                             },
                             p, i);
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    {
        std::unique_lock<std::mutex> lock (mutex);
        // The predicate also covers a worker that finished before this wait began, when the
        // notification has already passed.
        ASSERT_TRUE (finished.wait_for (lock, generousBound, [&] { return total == producers * callsPerProducer; }));
    }

    worker.stop();

    for (int p = 0; p < producers; ++p)
    {
        const auto& sequence = received[static_cast<std::size_t> (p)];
        ASSERT_EQ (sequence.size(), static_cast<std::size_t> (callsPerProducer));

        for (int i = 0; i < callsPerProducer; ++i)
            ASSERT_EQ (sequence[static_cast<std::size_t> (i)], i) << "producer " << p;
    }
}

TEST (InterruptibleThread, InterruptWakesOrIsKeptPending)
{
    parlo::InterruptibleThread thread ("ParloWaiter");
    std::promise<void> interruptedEarly;
    auto early = interruptedEarly.get_future().share();
    std::promise<void> waitingAgain;
    std::promise<bool> pointAfterWait;

    thread.start ([&]
    {
        // Delays the first wait until an interrupt has been sent, which forces the case where it
        // has to be remembered.
        early.wait();
        thread.wait();                      // consumes the pending interrupt
        waitingAgain.set_value();
        thread.wait();                      // sleeps until the next interrupt
        pointAfterWait.set_value (thread.interruptionPoint());
    });

    thread.interrupt();
    interruptedEarly.set_value();

    // The thread signals just before its second wait, so this interrupt may find it asleep or
    // still on its way there. Both must end the wait, the second through the pending interrupt.
    waitingAgain.get_future().wait();
    thread.interrupt();

    auto point = pointAfterWait.get_future();
    ASSERT_EQ (point.wait_for (generousBound), std::future_status::ready);
    // Two interrupts were sent and each wait used up one, so none is left for the interruption
    // point.
    EXPECT_FALSE (point.get());
    thread.join();
}

TEST (InterruptibleThread, InterruptionPointConsumesOneInterrupt)
{
    parlo::InterruptibleThread thread ("ParloPoller");
    std::promise<void> interrupted;
    auto ready = interrupted.get_future().share();
    std::vector<bool> points;

    thread.start ([&]
    {
        // Holds the thread back until both interrupts have been sent, so neither can fall between
        // the two checks.
        ready.wait();
        points.push_back (thread.interruptionPoint());
        points.push_back (thread.interruptionPoint());
    });

    thread.interrupt();
    thread.interrupt();   // already pending: no second interrupt
    interrupted.set_value();
    thread.join();

    // The first check takes the one pending interrupt and the second finds nothing; had interrupts
    // been counted, both would be true.
    EXPECT_EQ (points, (std::vector<bool> { true, false }));
}

} // namespace
