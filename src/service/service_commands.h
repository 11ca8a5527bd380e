#pragma once

#include "event_records.h"
#include "http_client.h"
#include "service_settings.h"

#include <QByteArray>
#include <QDate>
#include <QFuture>
#include <QMetaObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

class Session;

// A song as the play-history upload reports it.
struct PlayedSong {
    QString title;
    QString artist;
    QString path;
    QString playTime;
};

// A request body as sent: compact JSON, members in the order they were set.
QByteArray compactBody(const nlohmann::ordered_json& body);

// Request bodies: compact JSON, members in the order the service expects.
QByteArray getEventsBody(const QString& user, const QString& access, const QDate& day);
QByteArray getFieldsBody(const QString& user, const QString& access, const QString& unid);
QByteArray requestsFeedBody(const QString& unid);
QByteArray savePlaylistBody(const QString& unid, const std::vector<PlayedSong>& songs);

// "M/D/YYYY" without leading zeros, as the service reads a day.
QString serviceDate(const QDate& day);

// The service base URL of a profile and the endpoints below it.
QString serviceUrl(const QString& domain, const QString& path);
QString commandEndpoint(const QString& url);
QString requestsFeedEndpoint(const QString& url);
QString signInEndpoint(const ServiceSettings& settings);

// The main window's two clients: the command endpoint and the requests feed, both signed in with the
// installation's service account. Each command hands back a future of the answer's records; it fails
// with ServiceError when the request or the answer fails (see event_records.h).
class ServiceCommands {
public:
    // Endpoints set by hand with setEndpoints().
    explicit ServiceCommands(const ServiceSettings& settings);
    // Endpoints under the session's address, following it when it changes; the session outlives this.
    ServiceCommands(const ServiceSettings& settings, const Session& session);
    ~ServiceCommands();
    ServiceCommands(const ServiceCommands&) = delete;
    ServiceCommands& operator=(const ServiceCommands&) = delete;

    void setEndpoints(const QString& url);
    HttpClient& commandClient() { return command_; }
    HttpClient& feedClient() { return feed_; }

    QFuture<std::vector<Event>> getEvents(const QString& user, const QString& access, const QDate& day);
    QFuture<std::optional<EventDetails>> getFields(const QString& user, const QString& access, const QString& unid);
    QFuture<std::vector<EventRequest>> requestsFeed(const QString& unid);

private:
    HttpClient command_;
    HttpClient feed_;
    QMetaObject::Connection following_;
};

// Sends the sign-in request through the caller's own client with the typed credentials. Transport
// failures and server errors fail the future; every other answer is handed back for the caller to judge.
QFuture<HttpAnswer> signIn(HttpClient& client, const ServiceSettings& settings, const QString& user,
                           const QString& password);

// Posts the played songs of an event with the DJ's own credentials; the answer is not read.
QFuture<HttpAnswer> savePlaylist(const QString& domain, const QString& path, const QString& user,
                                 const QString& password, const QString& unid, const std::vector<PlayedSong>& songs,
                                 std::chrono::milliseconds timeout = HttpClient::defaultTimeout);
