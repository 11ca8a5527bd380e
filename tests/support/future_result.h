#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>

#include <stdexcept>

// Runs the test thread's event loop until the future is finished, so that continuations bound to objects
// of this thread can run, then gives what it brought (or throws what it failed with). Only tests wait so;
// the program attaches continuations instead.
template <typename T>
T settle(QFuture<T> future, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished()) {
        if (deadline.hasExpired())
            throw std::runtime_error("the future did not finish in time");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();  // throws what the future failed with
    else
        return future.result();
}
