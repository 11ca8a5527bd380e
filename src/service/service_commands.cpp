/*
 * Builds the JSON request bodies and endpoint addresses the service takes, and sends them through
 * HttpClient objects. ServiceCommands owns two clients, one for the command endpoint and one for
 * the requests feed, and gives both the account credentials at construction. When it is built with
 * a Session, it points both clients under the session's address and moves them again whenever the
 * session emits changed. Each command posts a body and, in a continuation, turns the answer into
 * records. signIn reuses the caller's client, while savePlaylist sets up a local client of its own
 * on each call.
 */
#include "service_commands.h"

#include "session.h"

#include <nlohmann/json.hpp>

using ordered_json = nlohmann::ordered_json;

namespace {

std::string utf8(const QString& s)
{
    // QString::toStdString yields UTF-8, which is the encoding nlohmann::json expects in its
    // strings.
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
    // The month and day are not padded, so a single-digit month stays one digit; only the year is
    // padded with '0' to at least four digits, so year 5 gives "0005".
    return QString("%1/%2/%3").arg(day.month()).arg(day.day()).arg(day.year(), 4, 10, QChar('0'));
}

QByteArray getEventsBody(const QString& user, const QString& access, const QDate& day)
{
    // ordered_json keeps insertion order, so the order of these assignments is the order on the
    // wire: user, access, cmd, date.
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
    // Here "cmd" leads, unlike in getEventsBody, and the unid argument is sent under the key
    // "uid".
    body["cmd"] = "getFields";
    body["user"] = utf8(user);
    body["access"] = utf8(access);
    body["uid"] = utf8(unid);
    // The requested fields go as one comma-separated string, not as a JSON array.
    body["fn"] = "eventName,locationName,type,startdatetime,enddatetime";
    return compactBody(body);
}

QByteArray requestsFeedBody(const QString& unid)
{
    ordered_json body;
    // All three values are JSON strings, including "4".
    body["A"] = "4";
    body["F"] = "all";
    body["P"] = utf8(unid);
    return compactBody(body);
}

QByteArray savePlaylistBody(const QString& unid, const std::vector<PlayedSong>& songs)
{
    // Starting from an explicit array makes an empty song list send "songs": [] rather than null.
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
    // Nothing is trimmed or checked, so a path that already starts with "/" gives a double slash.
    return "https://" + domain + "/" + path;
}

QString commandEndpoint(const QString& url)
{
    // Appended straight onto the base, so a base ending in "/" would give "//ajax?open".
    return url + "/ajax?open";
}

QString requestsFeedEndpoint(const QString& url)
{
    return url + "/rss_qmdb?open";
}

QString signInEndpoint(const ServiceSettings& settings)
{
    // Sign-in goes to the settings' loginHost and ignores the profile's domain and path.
    return "https://" + settings.loginHost + "/index.nsf/login?open";
}

// Both clients get the same account; their URLs stay unset until setEndpoints runs.
ServiceCommands::ServiceCommands(const ServiceSettings& settings)
{
    command_.setCredentials(settings.accountUser, settings.accountPassword);
    feed_.setCredentials(settings.accountUser, settings.accountPassword);
}

ServiceCommands::ServiceCommands(const ServiceSettings& settings, const Session& session) : ServiceCommands(settings)
{
    setEndpoints(session.url());
    // The lambda holds this and the session by reference and has no context object; the
    // destructor's disconnect is what stops it from reaching a destroyed ServiceCommands.
    following_ = QObject::connect(&session, &Session::changed, [this, &session] { setEndpoints(session.url()); });
}

ServiceCommands::~ServiceCommands()
{
    // With the first constructor the connection is default-constructed, and disconnecting it does
    // nothing.
    QObject::disconnect(following_);
}

void ServiceCommands::setEndpoints(const QString& url)
{
    command_.setUrl(commandEndpoint(url));
    feed_.setUrl(requestsFeedEndpoint(url));
}

// The answers are read where they arrive, off the caller's thread; only the records come back.
QFuture<std::vector<Event>> ServiceCommands::getEvents(const QString& user, const QString& access, const QDate& day)
{
    // The URL is captured when the request is sent, so a setEndpoints call before the answer
    // arrives does not change the address the answer is read under.
    return command_.post(getEventsBody(user, access, day)).then([address = command_.url()](const HttpAnswer& a) {
        return eventsFromAnswer(a, address);
    });
}

QFuture<std::optional<EventDetails>> ServiceCommands::getFields(const QString& user, const QString& access,
                                                                const QString& unid)
{
    return command_.post(getFieldsBody(user, access, unid)).then([address = command_.url()](const HttpAnswer& a) {
        return detailsFromAnswer(a, address);
    });
}

QFuture<std::vector<EventRequest>> ServiceCommands::requestsFeed(const QString& unid)
{
    return feed_.post(requestsFeedBody(unid)).then([address = feed_.url()](const HttpAnswer& a) {
        return requestsFromAnswer(a, address);
    });
}

QFuture<HttpAnswer> signIn(HttpClient& client, const ServiceSettings& settings, const QString& user,
                           const QString& password)
{
    // The caller's client keeps this URL and these credentials after the call.
    client.setUrl(signInEndpoint(settings));
    client.setCredentials(user, password);
    return client.get();
}

QFuture<HttpAnswer> savePlaylist(const QString& domain, const QString& path, const QString& user,
                                 const QString& password, const QString& unid, const std::vector<PlayedSong>& songs,
                                 std::chrono::milliseconds timeout)
{
    HttpClient client;
    client.setUrl(commandEndpoint(serviceUrl(domain, path)));
    client.setCredentials(user, password);
    // Only this request asks for JSON explicitly through the Accept header.
    client.setAccept("application/json");
    client.setTimeout(timeout);
    return client.post(savePlaylistBody(unid, songs));
}
