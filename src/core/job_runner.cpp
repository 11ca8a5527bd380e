#include "job_runner.h"

#include <QMutexLocker>

JobRunner::JobRunner(int maxThreads)
{
    pool_.setMaxThreadCount(maxThreads);
}

JobRunner::~JobRunner()
{
    cancelAll();
    waitForDone();
}

void JobRunner::remember(QFuture<void> future)
{
    QMutexLocker locker(&lock_);
    // Finished jobs are dropped here rather than by a signal, so the runner needs no event loop of its own.
    jobs_.removeIf([](const QFuture<void>& job) { return job.isFinished(); });
    jobs_.append(std::move(future));
}

void JobRunner::cancelAll()
{
    QMutexLocker locker(&lock_);
    // A finished job is not cancelled: Qt 6.4 follows a finished future's link to a continuation whose
    // future may be gone by then, and crashes.
    for (QFuture<void>& job : jobs_)
        if (!job.isFinished())
            job.cancel();
}

void JobRunner::waitForDone()
{
    pool_.waitForDone();
    QMutexLocker locker(&lock_);
    jobs_.clear();
}
