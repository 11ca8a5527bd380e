#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

// Calls `handle(future)` on `receiver`'s thread once `future` has finished, with a result, an exception
// or cancelled; never when `receiver` is destroyed first. The receiver's thread never waits for it: this
// is how a window takes the outcome of work that runs elsewhere.
template <class T, class Handle>
void whenFinished(QObject* receiver, const QFuture<T>& future, Handle handle)
{
    // The watcher is the receiver's child, so it goes with the receiver and its handler with it.
    auto* watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, handle = std::move(handle)]() mutable {
        watcher->deleteLater();
        handle(watcher->future());
    });
    watcher->setFuture(future);
}
