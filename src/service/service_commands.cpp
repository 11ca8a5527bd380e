#include "service_commands.h"

#include "json_table.h"

#include <nlohmann/json.hpp>

using ordered_json = nlohmann::ordered_json;

namespace {

std::string utf8(const QString& s)
{
    return s.toStdString();
}

}  // namespace

QByteArray compactBody(const ordered_json& body)
{
    // Replacement keeps a body valid even if a text carried a broken surrogate pair.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

QString serviceDate(const QDate& day)
{
    return QString("%1/%2/%3").arg(day.month()).arg(day.day()).arg(day.year(), 4, 10, QChar('0'));
}

QByteArray getEventsBody(const QString& user, const QString& access, const QDate& day)
{
    ordered_json body;
    body["user"] = utf8(user);
    body["access"] = utf8(access);
    body["cmd"] = "getEvents";
    body["date"] = utf8(serviceDate(day));
    return compactBody(body);
}

QByteArray getFieldsBody(const QString& user, const QString& access, const QString& unid)
{
    ordered_json body;
    body["cmd"] = "getFields";
    body["user"] = utf8(user);
    body["access"] = utf8(access);
    body["uid"] = utf8(unid);
    body["fn"] = "eventName,locationName,type,startdatetime,enddatetime";
    return compactBody(body);
}

QByteArray requestsFeedBody(const QString& unid)
{
    ordered_json body;
    body["A"] = "4";
    body["F"] = "all";
    body["P"] = utf8(unid);
    return compactBody(body);
}

QByteArray savePlaylistBody(const QString& unid, const std::vector<PlayedSong>& songs)
{
    ordered_json list = ordered_json::array();
    for (const PlayedSong& s : songs) {
        ordered_json song;
        song["title"] = utf8(s.title);
        song["artist"] = utf8(s.artist);
        song["path"] = utf8(s.path);
        song["time"] = utf8(s.playTime);
        list.push_back(std::move(song));
    }
    ordered_json body;
    body["cmd"] = "savePlaylist";
    body["unid"] = utf8(unid);
    body["songs"] = std::move(list);
    return compactBody(body);
}

QString serviceUrl(const QString& domain, const QString& path)
{
    return "https://" + domain + "/" + path;
}

QString commandEndpoint(const QString& url)
{
    return url + "/ajax?open";
}

QString requestsFeedEndpoint(const QString& url)
{
    return url + "/rss_qmdb?open";
}

QString signInEndpoint(const ServiceSettings& settings)
{
    return "https://" + settings.loginHost + "/index.nsf/login?open";
}

void fillTableFromAnswer(JsonTable& table, const HttpAnswer& answer, const char* member, const QString& address)
{
    if (answer.body.trimmed().isEmpty()) {
        table.clear();
        return;
    }
    const nlohmann::json doc = nlohmann::json::parse(answer.utf8().toStdString(), nullptr, false);
    if (doc.is_discarded()) {
        if (answer.claimsJson())
            throw ServiceError(
                QString("The answer from %1 is not valid JSON").arg(HttpClient::printable(address)).toStdString());
        table.clear();
        return;
    }
    if (!member || !*member) {
        if (!doc.is_object())
            throw ServiceError(
                QString("The answer from %1 is not a JSON object").arg(HttpClient::printable(address)).toStdString());
        table.fill(doc);
        return;
    }
    if (!doc.is_object() || !doc.contains(member))
        throw ServiceError(QString("The answer from %1 has no member \"%2\"")
                               .arg(HttpClient::printable(address), QString::fromLatin1(member))
                               .toStdString());
    table.fill(doc.at(member));
}

ServiceCommands::ServiceCommands(const ServiceSettings& settings)
{
    command_.setCredentials(settings.accountUser, settings.accountPassword);
    feed_.setCredentials(settings.accountUser, settings.accountPassword);
}

void ServiceCommands::setEndpoints(const QString& url)
{
    command_.setUrl(commandEndpoint(url));
    feed_.setUrl(requestsFeedEndpoint(url));
}

void ServiceCommands::getEvents(const QString& user, const QString& access, const QDate& day, JsonTable& events)
{
    fillTableFromAnswer(events, command_.post(getEventsBody(user, access, day)), "events", command_.url());
}

void ServiceCommands::getFields(const QString& user, const QString& access, const QString& unid, JsonTable& details)
{
    fillTableFromAnswer(details, command_.post(getFieldsBody(user, access, unid)), "", command_.url());
}

void ServiceCommands::requestsFeed(const QString& unid, JsonTable& requests)
{
    fillTableFromAnswer(requests, feed_.post(requestsFeedBody(unid)), "songs", feed_.url());
}

HttpAnswer signIn(HttpClient& client, const ServiceSettings& settings, const QString& user, const QString& password)
{
    client.setUrl(signInEndpoint(settings));
    client.setCredentials(user, password);
    return client.get();
}

void savePlaylist(const QString& domain, const QString& path, const QString& user, const QString& password,
                  const QString& unid, const std::vector<PlayedSong>& songs, std::chrono::milliseconds timeout)
{
    HttpClient client;
    client.setUrl(commandEndpoint(serviceUrl(domain, path)));
    client.setCredentials(user, password);
    client.setAccept("application/json");
    client.setTimeout(timeout);
    client.post(savePlaylistBody(unid, songs));
}
