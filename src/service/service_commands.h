#pragma once

#include "http_client.h"
#include "service_settings.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <vector>

class JsonTable;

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

// Hands the named member of a table-filling answer to its table. An empty answer empties the table;
// an answer that is not JSON empties it unless its content type claims JSON, which is an error, as is a
// JSON answer without the member. On an error the table keeps its rows. An empty `member` means the
// whole answer object.
void fillTableFromAnswer(JsonTable& table, const HttpAnswer& answer, const char* member, const QString& address);

// The main window's two clients: the command endpoint and the requests feed, both signed in with the
// installation's service account.
class ServiceCommands {
public:
    explicit ServiceCommands(const ServiceSettings& settings);

    void setEndpoints(const QString& url);
    HttpClient& commandClient() { return command_; }
    HttpClient& feedClient() { return feed_; }

    void getEvents(const QString& user, const QString& access, const QDate& day, JsonTable& events);
    void getFields(const QString& user, const QString& access, const QString& unid, JsonTable& details);
    void requestsFeed(const QString& unid, JsonTable& requests);

private:
    HttpClient command_;
    HttpClient feed_;
};

// Sends the sign-in request through the caller's own client with the typed credentials. Transport
// failures and server errors throw; every other answer is handed back for the caller to judge.
HttpAnswer signIn(HttpClient& client, const ServiceSettings& settings, const QString& user, const QString& password);

// Posts the played songs of an event with the DJ's own credentials; the answer is not read.
void savePlaylist(const QString& domain, const QString& path, const QString& user, const QString& password,
                  const QString& unid, const std::vector<PlayedSong>& songs,
                  std::chrono::milliseconds timeout = HttpClient::defaultTimeout);
