#include "song_sender.h"

#include "outbox.h"
#include "service_commands.h"
#include "song_repository.h"
#include "sync_memory.h"

#include <nlohmann/json.hpp>

using ordered_json = nlohmann::ordered_json;

namespace {

QByteArray syncBody(const Tsong& song, bool withGenre)
{
    ordered_json body;
    body["cmd"] = "syncSong";
    body["title"] = song.title.toStdString();
    body["artist"] = song.artist.toStdString();
    body["album"] = song.album.toStdString();
    body["time"] = song.time.toStdString();
    body["location"] = song.path.toStdString();
    if (withGenre)
        body["genre"] = song.genre.toStdString();
    body["year"] = song.year.toStdString();
    body["unid"] = song.unid.toStdString();
    return compactBody(body);
}

}  // namespace

SyncAccount songSenderAccount(const Tprofile& profile)
{
    return {commandEndpoint(serviceUrl(profile.domain, profile.path)), profile.user, profile.password};
}

namespace {

// Exactly one "/" where two pieces of an address meet. The public site is a scheme and host, and the
// service path comes without slashes at its ends; joined as they stand they would run into each other
// ("https://hostdjs/db.nsfajax?open"). Pieces that already bring their slash are joined unchanged.
QString joinAddress(const QString& head, const QString& tail)
{
    const bool headSlash = head.endsWith('/');
    const bool tailSlash = tail.startsWith('/');
    if (headSlash && tailSlash)
        return head + tail.mid(1);
    if (headSlash || tailSlash)
        return head + tail;
    return head + '/' + tail;
}

}  // namespace

SyncAccount mp3SyncAccount(const QString& publicSite, const Tprofile& profile)
{
    return {joinAddress(joinAddress(publicSite, profile.path), "ajax?open"), profile.user, profile.password};
}

QByteArray syncSongBody(const Tsong& song)
{
    return syncBody(song, true);
}

QByteArray mp3SyncSongBody(const Tsong& song)
{
    return syncBody(song, false);
}

QFuture<HttpAnswer> postSyncSong(HttpClient& client, const SyncAccount& account, const QByteArray& body)
{
    client.setUrl(account.endpoint);
    client.setCredentials(account.user, account.password);
    client.setAccept("application/json");
    return client.post(body);
}

void sendSyncSong(HttpClient& client, const SyncAccount& account, Tsong song)
{
    resultOf(postSyncSong(client, account, syncSongBody(song)));
}

QFuture<void> HttpsSongSender::sendSong(const Tsong& song)
{
    const SyncAccount to = songSenderAccount(profile_);
    const QByteArray body = syncSongBody(song);
    QFuture<void> sent = send(to, body, song);
    if (!outbox_)
        return sent;
    QueuedRequest request;
    request.kind = "syncSong";
    request.endpoint = to.endpoint;
    request.body = body;
    request.user = to.user;
    request.label = song.artist + " \u2013 " + song.title;
    request.songId = song.id > 0 ? song.id : 0;
    // On a thread of the pool: queuing writes the database, which the network thread must not wait for.
    return sent.then(QtFuture::Launch::Async, [outbox = outbox_, request](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (const ServiceError&) {
            std::rethrow_exception(outbox->keep(request, std::current_exception()));
        }
        outbox->serviceAnswered();
    });
}

QFuture<void> HttpsSongSender::send(const SyncAccount& to, const QByteArray& body, const Tsong& song)
{
    QFuture<HttpAnswer> answered = postSyncSong(client_, to, body);
    if (!database_ || song.id <= 0)
        return answered.then([](const HttpAnswer&) {});
    // Written on a thread of the pool rather than the network thread the answer arrives on, which a wait
    // for the database (Add Music holding it) would hold up; the repository gives each thread a connection.
    return answered.then(
        QtFuture::Launch::Async,
        [database = database_, sent = std::pair{std::int64_t{song.id}, syncSentHash(to, body)}](const HttpAnswer&) {
            try {
                database->rememberSentSongs({sent});
            } catch (const DatabaseError&) {
                // The song was sent all the same; the next Sync Quorvel only sends it once more.
            }
        });
}

QString syncAnswerUnid(const HttpAnswer& answer, const QString& address)
{
    const auto body = nlohmann::json::parse(answer.utf8().toStdString(), nullptr, false);
    const auto fail = [&](const QString& what) {
        return ServiceError(QString("The service at %1 answered the song with %2")
                                .arg(HttpClient::printable(address), what)
                                .toStdString());
    };
    if (body.is_discarded() || !body.is_object())
        throw fail("something that is not a JSON object");
    for (const char* member : {"status", "unid", "action"})
        if (!body.contains(member))
            throw fail(QString("no \"%1\"").arg(member));
    const auto& unid = body["unid"];
    // The service sends texts; a number is taken as the text it reads as.
    if (unid.is_string())
        return QString::fromStdString(unid.get<std::string>());
    if (unid.is_null())
        return {};
    return QString::fromStdString(unid.dump());
}
