#pragma once

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Where long work runs, so the user-interface thread never waits for it. A job is a function run on one of
// the runner's worker threads; when it takes a `QPromise<T>&` as its first argument it reports progress
// through it (`setProgressRange`, `setProgressValueAndText`) and looks at `isCanceled()` between items, so
// Cancel stops it after the item in hand. What a job brings back reaches the window through the future's
// continuation on the window's thread (`future.then(window, ...)`), or a `QFutureWatcher`; neither blocks.
//
// A job that touches the music database opens its own connection on its thread; nothing a window owns is
// handed to a worker by reference unless it outlives the runner.
class JobRunner {
public:
    explicit JobRunner(int maxThreads = 4);
    // Cancels what still runs, then waits for the jobs to reach their next cancel check.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    template <class Fn, class... Args>
    auto run(Fn&& fn, Args&&... args)
    {
        auto future = QtConcurrent::run(&pool_, std::forward<Fn>(fn), std::forward<Args>(args)...);
        remember(QFuture<void>(future));
        return future;
    }

    // Asks every job still running to stop at its next check.
    void cancelAll();
    // For tests and the end of the program: returns once no job runs. Never call from a window's slot.
    void waitForDone();

private:
    void remember(QFuture<void> future);

    QThreadPool pool_;
    QMutex lock_;
    QList<QFuture<void>> jobs_;
};
