#pragma once

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <type_traits>
#include <utility>

// Where long work runs, so the user-interface thread never waits for it. A job is a function run on one of
// the runner's worker threads. `run` takes a function of no arguments; `runWithPromise<T>` one that takes
// a `QPromise<T>&`, reports progress through it (`setProgressRange`, `setProgressValueAndText`) and looks
// at `isCanceled()` between items, so Cancel stops it after the item in hand. What a job brings back
// reaches the window through the future's continuation on the window's thread (`future.then(window,
// ...)`), or a `QFutureWatcher`; neither blocks. An exception a job throws reaches the future as it was
// thrown (a DatabaseError stays one), for `onFailed` or `result()` to meet.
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

    template <class Fn>
    auto run(Fn fn)
    {
        using Result = std::invoke_result_t<Fn&>;
        return runWithPromise<Result>([fn = std::move(fn)](QPromise<Result>& promise) mutable {
            if constexpr (std::is_void_v<Result>)
                fn();
            else
                promise.addResult(fn());
        });
    }

    template <class T, class Fn>
    QFuture<T> runWithPromise(Fn fn)
    {
        // QtConcurrent would wrap a plain exception into QUnhandledException and lose its type.
        QFuture<T> future = QtConcurrent::run(&pool_, [fn = std::move(fn)](QPromise<T>& promise) mutable {
            try {
                fn(promise);
            } catch (...) {
                promise.setException(std::current_exception());
            }
        });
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
