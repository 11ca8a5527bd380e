#include "event_records.h"

#include "http_client.h"
#include "json_table.h"

#include <nlohmann/json.hpp>

namespace {

std::vector<QStringList> rowsOf(const nlohmann::json& value, const QList<JsonTable::Column>& columns)
{
    std::vector<QStringList> rows;
    if (value.is_array()) {
        for (const auto& element : value)
            rows.push_back(JsonTable::valuesOf(element, columns));
    } else if (value.is_object()) {
        rows.push_back(JsonTable::valuesOf(value, columns));
    }
    return rows;
}

// The document of an answer, or nothing when the answer holds no records.
std::optional<nlohmann::json> documentOf(const HttpAnswer& answer, const QString& address)
{
    if (answer.body.trimmed().isEmpty())
        return std::nullopt;
    nlohmann::json doc = nlohmann::json::parse(answer.utf8().toStdString(), nullptr, false);
    if (doc.is_discarded()) {
        if (answer.claimsJson())
            throw ServiceError(
                QString("The answer from %1 is not valid JSON").arg(HttpClient::printable(address)).toStdString());
        return std::nullopt;
    }
    return doc;
}

std::optional<nlohmann::json> memberOf(const HttpAnswer& answer, const char* member, const QString& address)
{
    std::optional<nlohmann::json> doc = documentOf(answer, address);
    if (!doc)
        return std::nullopt;
    if (!doc->is_object() || !doc->contains(member))
        throw ServiceError(QString("The answer from %1 has no member \"%2\"")
                               .arg(HttpClient::printable(address), QString::fromLatin1(member))
                               .toStdString());
    return doc->at(member);
}

}  // namespace

std::vector<Event> eventsFrom(const nlohmann::json& value)
{
    std::vector<Event> events;
    for (const QStringList& v : rowsOf(value, eventListColumns()))
        events.push_back({v[0], v[1], v[2], v[3], v[4]});
    return events;
}

std::vector<EventRequest> requestsFrom(const nlohmann::json& value)
{
    std::vector<EventRequest> requests;
    for (const QStringList& v : rowsOf(value, requestListColumns()))
        requests.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
    return requests;
}

std::optional<EventDetails> detailsFrom(const nlohmann::json& value)
{
    const std::vector<QStringList> rows = rowsOf(value, eventDetailsColumns());
    if (rows.empty())
        return std::nullopt;
    return EventDetails{rows.front()[0], rows.front()[1], rows.front()[4]};
}

std::vector<Event> eventsFromAnswer(const HttpAnswer& answer, const QString& address)
{
    const std::optional<nlohmann::json> events = memberOf(answer, "events", address);
    return events ? eventsFrom(*events) : std::vector<Event>{};
}

std::optional<EventDetails> detailsFromAnswer(const HttpAnswer& answer, const QString& address)
{
    const std::optional<nlohmann::json> doc = documentOf(answer, address);
    if (!doc)
        return std::nullopt;
    if (!doc->is_object())
        throw ServiceError(
            QString("The answer from %1 is not a JSON object").arg(HttpClient::printable(address)).toStdString());
    return detailsFrom(*doc);
}

std::vector<EventRequest> requestsFromAnswer(const HttpAnswer& answer, const QString& address)
{
    const std::optional<nlohmann::json> songs = memberOf(answer, "songs", address);
    return songs ? requestsFrom(*songs) : std::vector<EventRequest>{};
}
