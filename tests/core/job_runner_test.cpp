/*
 * Checks JobRunner's two entry points: run, which takes a plain callable and returns a QFuture of
 * its result, and runWithPromise, whose callable reports progress and polls for cancellation
 * through a QPromise. The tests cover the thread a job runs on, an exception thrown inside a job,
 * cancelling a running job, and destroying the runner while a job is still running.
 */
#include "job_runner.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPromise>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

TEST(JobRunner, AJobRunsOffTheCallingThreadAndHandsItsResultBack)
{
    JobRunner runner;
    QFuture<Qt::HANDLE> job = runner.run([] { return QThread::currentThreadId(); });
    // result() blocks until the job finishes, so the comparison sees the id of the worker thread.
    EXPECT_NE(job.result(), QThread::currentThreadId());
}

TEST(JobRunner, AJobsExceptionReachesTheFutureAsItWasThrown)
{
    JobRunner runner;
    QFuture<int> job = runner.run([]() -> int { throw std::invalid_argument("bad value"); });
    try {
        job.result();
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "bad value");
    }
}

TEST(JobRunner, CancelStopsAJobAtItsNextCheckAndKeepsWhatItReported)
{
    JobRunner runner;
    std::atomic<int> handled{0};
    std::atomic<bool> started{false};
    QFuture<void> job = runner.runWithPromise<void>([&](QPromise<void>& promise) {
        promise.setProgressRange(0, 1000000);
        for (int item = 0; item < 1000000; ++item) {
            if (promise.isCanceled())
                return;
            started = true;
            ++handled;
            promise.setProgressValue(item + 1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    // Spinning until the first item is handled makes sure cancel lands mid-run, so handled ends
    // above zero but below the full million.
    while (!started)
        std::this_thread::yield();
    job.cancel();
    job.waitForFinished();
    EXPECT_TRUE(job.isCanceled());
    EXPECT_GT(handled.load(), 0);
    EXPECT_LT(handled.load(), 1000000);
}

TEST(JobRunner, DestroyingTheRunnerCancelsWhatStillRunsAndWaitsForIt)
{
    std::atomic<bool> ended{false};
    std::atomic<bool> started{false};
    {
        JobRunner runner;
        runner.runWithPromise<void>([&](QPromise<void>& promise) {
            started = true;
            while (!promise.isCanceled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ended = true;
        });
        // Waiting for started makes the runner's destruction meet a running job rather than a
        // queued one. ended can only become true once the loop sees the cancel.
        while (!started)
            std::this_thread::yield();
    }
    EXPECT_TRUE(ended);
}
