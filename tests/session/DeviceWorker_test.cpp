/*
 * Drives a worker that runs posted jobs on a thread of its own and checks their order, the folding
 * of keyed jobs, blocking runs and stopping. Where a test needs a job to be running at a known
 * moment, it posts a Gate's job, waits on the entered future, arranges the queue behind it and
 * then sets open.
 */
#include "session/DeviceWorker.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds the worker in a job until released.
struct Gate {
    // A promise can be set once and hand out its future once, so one Gate serves one job and one
    // waiting test.
    std::promise<void> entered;
    std::promise<void> open;
    DeviceWorker::Job Job()
    {
        // The future is taken when Job() is called, not when the job runs. Sharing it keeps the
        // closure copyable; the captured this means the Gate must outlive the job.
        return [this, opened = open.get_future().share()] {
            entered.set_value();
            opened.wait();
        };
    }
};

TEST(DeviceWorker, RunsJobsOneAtATimeInTheOrderPostedOnOneThread)
{
    DeviceWorker worker;
    std::vector<int> order;  // touched only by the worker
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 5; ++i)
        worker.Post([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    // The two vectors have no lock, so they must not be read before the worker is idle.
    worker.WaitUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(DeviceWorker, AKeyedJobIsNotQueuedTwiceWhileOneWaitsButMayFollowARunningOne)
{
    DeviceWorker worker;
    Gate gate;
    int detections = 0;
    ASSERT_TRUE(worker.Post(gate.Job(), "detection"));
    gate.entered.get_future().wait();
    EXPECT_FALSE(worker.IsWaiting("detection")) << "the running one is not waiting";
    // A running job does not hold its key, so this one is queued. The next finds it waiting and is
    // folded, which leaves detections at 1, not 2.
    EXPECT_TRUE(worker.Post([&] { ++detections; }, "detection"));
    EXPECT_FALSE(worker.Post([&] { ++detections; }, "detection"));
    EXPECT_TRUE(worker.Post([] {}, "other"));
    EXPECT_TRUE(worker.Post([] {}));
    EXPECT_TRUE(worker.Post([] {}));  // jobs without a key are never folded
    EXPECT_FALSE(worker.IsIdle());
    gate.open.set_value();
    worker.WaitUntilIdle();
    EXPECT_EQ(detections, 1);
    EXPECT_TRUE(worker.IsIdle());
}

TEST(DeviceWorker, RunWaitsForItsJobAndRunsInPlaceFromAJob)
{
    DeviceWorker worker;
    bool onWorker = false;
    bool nestedInPlace = false;
    ASSERT_TRUE(worker.Run([&] {
        onWorker = worker.IsWorkerThread();
        bool inner = false;
        worker.Run([&] { inner = true; });  // would deadlock if it queued behind itself
        nestedInPlace = inner;
    }));
    EXPECT_TRUE(onWorker);
    EXPECT_TRUE(nestedInPlace);
    EXPECT_FALSE(worker.IsWorkerThread());
}

TEST(DeviceWorker, StopDropsWaitingJobsLetsTheRunningOneEndAndRefusesLaterOnes)
{
    DeviceWorker worker;
    Gate gate;
    bool droppedRan = false;
    bool runningEnded = false;
    worker.Post([&] {
        gate.Job()();
        runningEnded = true;
    });
    gate.entered.get_future().wait();
    worker.Post([&] { droppedRan = true; });
    // Run blocks its caller until its job has run or been dropped, so it needs a thread of its
    // own.
    auto waitingRun = std::async(std::launch::async, [&] { return worker.Run([&] { droppedRan = true; }); });
    // Stop waits for the running job, and that job waits for this test to open the gate; calling
    // Stop here directly would hang.
    std::thread stopper([&] { worker.Stop(); });
    // The empty key matches the keyless job posted above. Opening the gate before it is dropped
    // would let the worker run it.
    while (worker.IsWaiting({}))  // until Stop has dropped the waiting jobs
        std::this_thread::yield();
    gate.open.set_value();
    stopper.join();
    EXPECT_TRUE(runningEnded);
    EXPECT_FALSE(droppedRan);
    EXPECT_FALSE(waitingRun.get()) << "a Run whose job was dropped says so instead of hanging";
    EXPECT_FALSE(worker.Post([] {}));
    EXPECT_FALSE(worker.Run([] {}));
}

}  // namespace
