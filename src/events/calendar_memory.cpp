/*
 * Stores what the calendar last loaded as JSON files and reads them back: keepDay and day handle
 * one day's event list, and keepEvent and event handle one picked event with its requests. Each
 * file carries a header with a format name, a version and a UTC load time. readFile accepts a file
 * only when all three are sound, and the readers then require every member as text, so a damaged
 * file yields nullopt rather than part of a list. Paths combine folder_, a SHA-256 hash of the
 * account and, for events, a hash of the identifier. Writes go through QSaveFile, so a failed
 * write leaves the previous file in place.
 */
#include "calendar_memory.h"

#include "profile_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <string>

namespace {

// The two format names keep a day file from being read as an event file, and an event file from
// being read as a day file.
constexpr const char* dayFormat = "quorvel-calendar-day";
constexpr const char* eventFormat = "quorvel-calendar-event";
// readFile accepts only files stamped with exactly this number; any other version reads as nothing
// kept.
constexpr int fileVersion = 1;

QString hashed(const QByteArray& bytes)
{
    // A hex SHA-256 is 64 characters of 0-9 and a-f, so it can serve as a file or folder name.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString accountFolderName(const CalendarAccount& account)
{
    // A separator no address or user contains, so that ("ab", "c") and ("a", "bc") differ.
    return hashed(account.address.toUtf8() + QByteArray("\0", 1) + account.user.toUtf8());
}

std::string text(const QString& s)
{
    return s.toStdString();
}

// A member that is missing or not a text reads as a damaged file.
bool readText(const nlohmann::json& object, const char* name, QString& into)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return false;
    into = QString::fromStdString(it->get<std::string>());
    return true;
}

// The load time is converted to UTC and written with milliseconds, the same format readFile parses
// back.
nlohmann::json header(const char* format, const QDateTime& loaded)
{
    return {{"format", format}, {"version", fileVersion}, {"loaded", text(loaded.toUTC().toString(Qt::ISODateWithMs))}};
}

// The file's JSON when it is one of `format` in this version with a valid load time.
std::optional<nlohmann::json> readFile(const QString& path, const char* format, QDateTime& loaded)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The final false turns off exceptions, so malformed JSON becomes a discarded value instead of
    // a throw.
    auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    // A missing format or version member reads as the empty text or 0, which never matches.
    if (json.is_discarded() || !json.is_object() || json.value("format", "") != format ||
        json.value("version", 0) != fileVersion)
        return std::nullopt;
    QString when;
    if (!readText(json, "loaded", when))
        return std::nullopt;
    // The load time is handed back through the out-parameter; a time that does not parse rejects
    // the whole file.
    loaded = QDateTime::fromString(when, Qt::ISODateWithMs);
    if (!loaded.isValid())
        return std::nullopt;
    return json;
}

void writeFile(const QString& path, const nlohmann::json& json)
{
    // Compact output. Invalid UTF-8 in a text is replaced with the replacement character instead
    // of making dump throw.
    const std::string bytes = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Creates the account's folder on its first write; a failure here shows up when the file
    // cannot be opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so a reader sees either the
    // old file whole or the new one whole. If open fails, the old file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.commit();
}

// The member names must match those readEvent requires, or every kept day would read as damaged.
nlohmann::json eventJson(const Event& e)
{
    return {{"start", text(e.start)},
            {"end", text(e.end)},
            {"title", text(e.title)},
            {"status", text(e.status)},
            {"unid", text(e.unid)}};
}

// Stops at the first missing member; the partly filled event is then thrown away by the caller.
bool readEvent(const nlohmann::json& j, Event& e)
{
    return j.is_object() && readText(j, "start", e.start) && readText(j, "end", e.end) &&
           readText(j, "title", e.title) && readText(j, "status", e.status) && readText(j, "unid", e.unid);
}

nlohmann::json requestJson(const EventRequest& r)
{
    return {{"title", text(r.title)},        {"artist", text(r.artist)}, {"album", text(r.album)},
            {"category", text(r.category)},  {"unid", text(r.unid)},     {"path", text(r.path)},
            {"sortorder", text(r.sortorder)}};
}

// The counterpart of requestJson: all seven members must be present as text.
bool readRequest(const nlohmann::json& j, EventRequest& r)
{
    return j.is_object() && readText(j, "title", r.title) && readText(j, "artist", r.artist) &&
           readText(j, "album", r.album) && readText(j, "category", r.category) && readText(j, "unid", r.unid) &&
           readText(j, "path", r.path) && readText(j, "sortorder", r.sortorder);
}

}  // namespace

CalendarMemory::CalendarMemory(QString folder) : folder_(std::move(folder)) {}

QString CalendarMemory::defaultFolder()
{
    return roamingDataFolder() + "/calendar";
}

// For example, "<folder>/<64-character hash>/day-YYYY-MM-DD.json" for one account and day.
QString CalendarMemory::dayFile(const CalendarAccount& account, const QDate& day) const
{
    return folder_ + "/" + accountFolderName(account) + "/day-" + day.toString(Qt::ISODate) + ".json";
}

QString CalendarMemory::eventFile(const CalendarAccount& account, const QString& unid) const
{
    // The identifier comes from the service: hashed like the account, it can name no other folder.
    return folder_ + "/" + accountFolderName(account) + "/event-" + hashed(unid.toUtf8()) + ".json";
}

// Replaces the whole day. An empty vector writes an empty list, which day later returns as a kept
// day with no events rather than as nullopt.
void CalendarMemory::keepDay(const CalendarAccount& account, const QDate& day, const std::vector<Event>& events,
                             const QDateTime& loaded) const
{
    nlohmann::json json = header(dayFormat, loaded);
    nlohmann::json list = nlohmann::json::array();
    for (const Event& e : events)
        list.push_back(eventJson(e));
    json["events"] = std::move(list);
    writeFile(dayFile(account, day), json);
}

std::optional<CalendarMemory::Day> CalendarMemory::day(const CalendarAccount& account, const QDate& day) const
{
    Day kept;
    const auto json = readFile(dayFile(account, day), dayFormat, kept.loaded);
    // Checked first because operator[] on a const JSON object with a missing key is undefined
    // behaviour.
    if (!json || !json->contains("events") || !(*json)["events"].is_array())
        return std::nullopt;
    for (const auto& item : (*json)["events"]) {
        Event e;
        // One bad event rejects the whole day, so a partial list is never shown as the day's
        // events.
        if (!readEvent(item, e))
            return std::nullopt;
        kept.events.push_back(std::move(e));
    }
    return kept;
}

// The file is named after event.id, and event() looks it up by the identifier the caller passes,
// so the two must be the same text.
void CalendarMemory::keepEvent(const CalendarAccount& account, const PickedEvent& event, const QDateTime& loaded) const
{
    nlohmann::json json = header(eventFormat, loaded);
    json["id"] = text(event.id);
    json["name"] = text(event.name);
    json["start"] = text(event.start);
    json["end"] = text(event.end);
    nlohmann::json list = nlohmann::json::array();
    for (const EventRequest& r : event.requests)
        list.push_back(requestJson(r));
    json["requests"] = std::move(list);
    writeFile(eventFile(account, event.id), json);
}

std::optional<CalendarMemory::PickedEventKept> CalendarMemory::event(const CalendarAccount& account,
                                                                     const QString& unid) const
{
    PickedEventKept kept;
    const auto json = readFile(eventFile(account, unid), eventFormat, kept.loaded);
    PickedEvent& e = kept.event;
    // The stored id must equal the requested unid, so a file kept for another event under the same
    // name is not returned.
    if (!json || !readText(*json, "id", e.id) || e.id != unid || !readText(*json, "name", e.name) ||
        !readText(*json, "start", e.start) || !readText(*json, "end", e.end) || !json->contains("requests") ||
        !(*json)["requests"].is_array())
        return std::nullopt;
    for (const auto& item : (*json)["requests"]) {
        EventRequest r;
        // One bad request rejects the whole event.
        if (!readRequest(item, r))
            return std::nullopt;
        e.requests.push_back(std::move(r));
    }
    return kept;
}
