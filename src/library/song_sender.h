#pragma once

#include "http_client.h"
#include "profile.h"
#include "song.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

class Outbox;
class SongRepository;

// Where songs are sent and as whom. Read from the profile on the thread that owns the profile, then
// handed to whichever thread posts.
struct SyncAccount {
    QString endpoint;
    QString user;
    QString password;
};

// The service's command endpoint of the profile, with the DJ's own credentials.
SyncAccount songSenderAccount(const Tprofile& profile);
// The MP3 sync window's address: the service path and "ajax?open" under the public site, one "/" between
// the pieces.
SyncAccount mp3SyncAccount(const QString& publicSite, const Tprofile& profile);

// The syncSong command of a library song: every value a string, with its genre.
QByteArray syncSongBody(const Tsong& song);
// The syncSong command of the MP3 sync window, which sends no genre.
QByteArray mp3SyncSongBody(const Tsong& song);

// Posts a syncSong body through the caller's client to the account's address, as the account's user, and
// hands the answer back. Transport failures and statuses from 500 up fail it with ServiceError.
QFuture<HttpAnswer> postSyncSong(HttpClient& client, const SyncAccount& account, const QByteArray& body);

// Posts one library song through the caller's client and waits for the answer without reading it: a
// refused song counts as sent. Transport failures and statuses from 500 up throw ServiceError. It
// waits, so it belongs on a worker thread.
void sendSyncSong(HttpClient& client, const SyncAccount& account, Tsong song);

// What sends a library song to the service, as the tag editor needs it: its tests send nowhere, or to the
// demo service, without a window. The future finishes once the service answered and fails with what
// sendSyncSong would throw; a refused song counts as sent.
class SongSender {
public:
    virtual ~SongSender() = default;
    virtual QFuture<void> sendSong(const Tsong& song) = 0;
};

// Sends to the service's command endpoint of the profile, with the DJ's own credentials as the profile
// holds them at each send. Given the music database, a song of a row that the service took is
// remembered there as Sync Quorvel remembers what it sent, so that the next Sync Quorvel leaves the row
// out while it stays as sent.
//
// Given an outbox, a song the service could not be reached for is queued there and the future fails with
// QueuedForLater; one sent without an answer is queued "not confirmed" and the future fails as it did.
class HttpsSongSender : public SongSender {
public:
    // The database and the outbox, when given, outlive the sender.
    explicit HttpsSongSender(const Tprofile& profile, SongRepository* sentTo = nullptr, Outbox* outbox = nullptr)
        : profile_(profile), database_(sentTo), outbox_(outbox)
    {
    }
    QFuture<void> sendSong(const Tsong& song) override;

private:
    QFuture<void> send(const SyncAccount& to, const QByteArray& body, const Tsong& song);

    const Tprofile& profile_;
    SongRepository* database_;
    Outbox* outbox_;
    HttpClient client_;
};

// The identifier in a status-200 answer to syncSong. Throws ServiceError when the answer is not a JSON
// object or lacks one of status, unid and action.
QString syncAnswerUnid(const HttpAnswer& answer, const QString& address);
