/*
 * Keeps requests whose first send failed in the music database and sends them again from a pool
 * limited to one thread. keep() stores a failed first send and, on the object's own thread, arms
 * the timer. The timer, start(), serviceAnswered() and sendWaiting() each start a round: round()
 * runs on the pool, and roundEnded() runs back on the object's thread to choose the next pause.
 * roundRunning_ and roundAgain_ turn a call made during a round into one more round afterwards, so
 * rounds never overlap. sendNow() and discard() queue on the same pool, so they never run at the
 * same time as a round, and stopping_ lets the destructor end a pool task that is waiting on a
 * send.
 */
#include "outbox.h"

#include "http_client.h"
#include "song_sender.h"
#include "sync_memory.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// The outbox is going away while a send waits for its answer.
struct Stopped {};

// Runs fn on the pool; what it throws reaches the future as thrown (QtConcurrent would wrap it).
template <class Fn>
auto runOn(QThreadPool& pool, Fn fn)
{
    using Result = std::invoke_result_t<Fn&>;
    // Because the task takes a QPromise and reports through setException, the future's onFailed
    // sees the original exception type, for example the ServiceError that sendNow rethrows.
    return QtConcurrent::run(&pool, [fn = std::move(fn)](QPromise<Result>& promise) mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                fn();
            else
                promise.addResult(fn());
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

}  // namespace

QueuedForLater::QueuedForLater() : std::runtime_error("Saved \u2013 it will be sent when Quorvel can be reached.") {}

Outbox::Outbox(SongRepository& database, const Tprofile& profile, QObject* parent)
    : QObject(parent), database_(database), profile_(profile)
{
    // With a single thread, the pool runs its tasks one at a time in the order they were queued.
    thread_.setMaxThreadCount(1);
    // One thread for the outbox's life: the repository keeps a connection per thread.
    thread_.setExpiryTimeout(-1);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { sendWaiting(); });
}

Outbox::~Outbox()
{
    // This is set before waiting, so a waiting post() throws Stopped within about 20 ms and
    // round() returns before its next request.
    stopping_ = true;
    timer_.stop();
    thread_.waitForDone();
}

void Outbox::setPauses(std::chrono::milliseconds first, std::chrono::milliseconds longest)
{
    first_ = first;
    longest_ = longest;
    // This resets the current pause too, so the next wait uses the new first pause.
    pause_ = first;
}

void Outbox::start()
{
    sendWaiting();
}

std::exception_ptr Outbox::keep(QueuedRequest request, std::exception_ptr failure)
{
    try {
        // The failure is rethrown to sort it by type; anything that is not a ServiceError is
        // handed back unchanged and nothing is stored.
        std::rethrow_exception(failure);
    } catch (const ServiceError& e) {
        if (e.reach() == ServiceError::Reach::Answered)
            return failure;
        request.notConfirmed = e.reach() == ServiceError::Reach::NoAnswer;
        request.lastError = QString::fromUtf8(e.what());
        request.attempts = 1;
    } catch (...) {
        return failure;
    }
    try {
        database_.queueRequest(request);
    } catch (const DatabaseError&) {
        return failure;  // not kept: the DJ is told the send failed, as without an outbox
    }
    emit changed();
    // Rounds skip rows that are not confirmed, so no timer is started for them.
    if (request.notConfirmed)
        return failure;
    // keep() runs off the object's thread, so this call queues the timer start onto the thread the
    // timer belongs to. A round that is already running arms the timer itself in roundEnded().
    QMetaObject::invokeMethod(this, [this] {
        if (!roundRunning_ && !timer_.isActive())
            timer_.start(pause_);
    });
    return std::make_exception_ptr(QueuedForLater());
}

void Outbox::serviceAnswered()
{
    QMetaObject::invokeMethod(this, [this] {
        // Resetting the pause means a later unreachable round waits only the first pause again.
        pause_ = first_;
        sendWaiting();
    });
}

QFuture<void> Outbox::sendWaiting()
{
    timer_.stop();
    // The running round may have read the queue before newer rows arrived, so roundEnded() starts
    // another round. The caller gets the current round's future.
    if (roundRunning_) {
        roundAgain_ = true;
        return round_;
    }
    // The profile is read and copied here, so the pool thread never reads profile_.
    const QString user = profile_.user;
    const QString password = profile_.password;
    // With no signed-in user nothing is sent, and the timer stays stopped until something calls
    // again.
    if (user.isEmpty())
        return QtFuture::makeReadyFuture();
    roundRunning_ = true;
    round_ = runOn(thread_, [this, user, password] {
                 return round(user, password);
             }).then(this, [this](RoundEnd end) {
                   roundEnded(end);
               }).onFailed(this, [this] { roundEnded(RoundEnd::Done); });
    return round_;
}

void Outbox::roundEnded(RoundEnd end)
{
    roundRunning_ = false;
    if (roundAgain_) {
        roundAgain_ = false;
        sendWaiting();
        return;
    }
    if (end == RoundEnd::Unreachable) {
        // With the default pauses, the waits run 15, 30, 60, 120, 240, 480 and then 600 s for each
        // round after that.
        timer_.start(pause_);
        pause_ = std::min(pause_ * 2, longest_);
        return;
    }
    pause_ = first_;
    // What the service answered with an error waits for the next round; nothing to wait for stops the timer.
    try {
        const std::vector<QueuedRequest> all = database_.queuedRequests();
        if (std::any_of(all.begin(), all.end(),
                        [&](const QueuedRequest& r) { return r.user == profile_.user && !r.notConfirmed; }))
            timer_.start(pause_);
    } catch (const DatabaseError&) {
        timer_.start(pause_);
    }
}

Outbox::RoundEnd Outbox::round(const QString& user, const QString& password)
{
    for (const QueuedRequest& request : database_.queuedRequests()) {
        if (stopping_)
            return RoundEnd::Done;
        // Rows of other users and rows that are not confirmed are left for sendNow or for another
        // sign-in.
        if (request.user != user || request.notConfirmed)
            continue;
        try {
            post(request, password);
            sent(request, password);
        } catch (const Stopped&) {
            return RoundEnd::Done;
        } catch (const ServiceError& e) {
            const bool noAnswer = e.reach() == ServiceError::Reach::NoAnswer;
            // After a NoAnswer failure, noAnswer marks the row not confirmed, so later rounds skip
            // it. An Answered error moves on to the next request.
            database_.noteSendFailed(request.id, QString::fromUtf8(e.what()), noAnswer);
            emit changed();
            // Neither unreachable nor silent is likely to be better for the next request.
            if (e.reach() != ServiceError::Reach::Answered)
                return RoundEnd::Unreachable;
        }
    }
    return RoundEnd::Done;
}

void Outbox::post(const QueuedRequest& request, const QString& password)
{
    HttpClient client;
    client.setUrl(request.endpoint);
    client.setCredentials(request.user, password);
    client.setAccept("application/json");
    client.setTimeout(timeout_);
    QFuture<HttpAnswer> answer = client.post(request.body);
    // Looked at now and then rather than waited for whole, so that closing the program need not wait for
    // a time-out.
    while (!answer.isFinished()) {
        if (stopping_)
            throw Stopped{};
        QThread::msleep(20);
    }
    resultOf(answer);
}

void Outbox::sent(const QueuedRequest& request, const QString& password)
{
    // The row is removed before the hash is stored, so if storing the hash fails the row is still
    // not sent twice.
    database_.removeQueuedRequest(request.id);
    if (request.kind == "syncSong" && request.songId > 0) {
        try {
            database_.rememberSentSongs(
                {{request.songId, syncSentHash(SyncAccount{request.endpoint, request.user, password}, request.body)}});
        } catch (const DatabaseError&) {
            // The song was sent all the same; the next Sync Quorvel only sends it once more.
        }
    }
    emit changed();
}

QFuture<void> Outbox::sendNow(std::int64_t id)
{
    const QString user = profile_.user;
    const QString password = profile_.password;
    // As in sendWaiting, the user and password are copied on the calling thread.
    return runOn(thread_, [this, id, user, password] {
        const std::optional<QueuedRequest> request = database_.queuedRequest(id);
        if (!request)
            return;  // sent or discarded meanwhile
        if (request->user != user)
            throw std::runtime_error(QString("This request belongs to %1, so it is sent only while %1 is signed in. "
                                             "Sign in as %1 in Settings, then choose Send Now again.")
                                         .arg(request->user)
                                         .toStdString());
        try {
            post(*request, password);
        } catch (const Stopped&) {
            return;
        } catch (const ServiceError& e) {
            // The failure is recorded before it is rethrown, so the row's error and its
            // not-confirmed flag match what the caller reports.
            database_.noteSendFailed(id, QString::fromUtf8(e.what()), e.reach() == ServiceError::Reach::NoAnswer);
            emit changed();
            throw;
        }
        sent(*request, password);
    });
}

QFuture<void> Outbox::discard(std::int64_t id)
{
    return runOn(thread_, [this, id] {
        // changed() is emitted only when a row was actually removed.
        if (database_.removeQueuedRequest(id))
            emit changed();
    });
}

std::vector<QueuedRequest> Outbox::requests()
{
    return database_.queuedRequests();
}

int Outbox::waitingCount(const QString& user)
{
    const std::vector<QueuedRequest> all = database_.queuedRequests();
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [&](const QueuedRequest& r) { return r.user == user; }));
}
