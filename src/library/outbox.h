#pragma once

#include "profile.h"
#include "song_repository.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <vector>

// A request that could not reach the service was kept in the outbox to be sent later; its text is what
// the DJ reads in place of an error.
class QueuedForLater : public std::runtime_error {
public:
    QueuedForLater();
};

// What must reach the service but could not yet (a venue without internet): the played lists and the
// tag editor's songs wait in the music database and go out in the background, in the order queued, as
// the user they belong to, with that user's password as the profile holds it when they go.
//
// A request whose first send never reached the service is queued to be sent again on its own. One that
// was sent but got no answer may have arrived: it is kept "not confirmed" and goes again only when the
// DJ says so (sendNow), so that a played list is not saved twice behind the DJ's back. A request leaves
// the outbox only once the service answered it with a status below 500.
//
// Lives on the user-interface thread; its sending and its writes run on a thread of its own, one at a
// time, so the window never waits and two sends of the same row never overlap.
class Outbox : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds firstPause{15000};
    static constexpr std::chrono::milliseconds longestPause{600000};

    // The database and the profile outlive the outbox.
    Outbox(SongRepository& database, const Tprofile& profile, QObject* parent = nullptr);
    // Stops a send in progress and waits for its thread.
    ~Outbox() override;

    // The pauses between rounds while the service cannot be reached: the first, doubled each time up to
    // the longest. Tests shorten them.
    void setPauses(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    std::chrono::milliseconds timeout() const { return timeout_; }

    // Once the database is open: what waits from an earlier run is sent now.
    void start();

    // Given the failure of a request's first send, on any thread but the user-interface thread (it writes
    // the database): an unreachable service queues the request and gives back QueuedForLater; a send
    // without an answer queues it not confirmed and gives back the failure itself, as does any other
    // failure, which queues nothing.
    std::exception_ptr keep(QueuedRequest request, std::exception_ptr failure);

    // A call to the service succeeded, so it can be reached: what waits goes at once. Any thread.
    void serviceAnswered();

    // A round now: the signed-in user's waiting requests, in the order queued, until one finds the
    // service unreachable. The future finishes when the round has ended.
    QFuture<void> sendWaiting();
    // Sends this request now, a "not confirmed" one too; fails with what the send failed with.
    QFuture<void> sendNow(std::int64_t id);
    // Forgets the request without sending it.
    QFuture<void> discard(std::int64_t id);

    // Every queued request, of every user, in the order queued.
    std::vector<QueuedRequest> requests();
    // How many requests of the signed-in user wait, "not confirmed" ones included.
    int waitingCount() { return waitingCount(profile_.user); }
    // The same for a user named by the caller, for a thread that must not read the profile.
    int waitingCount(const QString& user);

signals:
    // A request was queued, sent, discarded or failed again. Emitted from the thread that changed it.
    void changed();

private:
    enum class RoundEnd { Done, Unreachable };
    RoundEnd round(const QString& user, const QString& password);
    // Sends one request as its user with this password; throws ServiceError, or Stopped when the outbox
    // is going away.
    void post(const QueuedRequest& request, const QString& password);
    void sent(const QueuedRequest& request, const QString& password);
    void roundEnded(RoundEnd end);
    void schedule();

    SongRepository& database_;
    const Tprofile& profile_;
    std::chrono::milliseconds first_ = firstPause;
    std::chrono::milliseconds longest_ = longestPause;
    std::chrono::milliseconds pause_ = firstPause;
    std::chrono::milliseconds timeout_{30000};
    QTimer timer_;
    bool roundRunning_ = false;
    bool roundAgain_ = false;
    QFuture<void> round_;
    std::atomic<bool> stopping_ = false;
    QThreadPool thread_;
};
