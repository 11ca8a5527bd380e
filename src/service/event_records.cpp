/*
 * Turns the service's JSON answers into Event, EventRequest and EventDetails records. memberOf
 * reads an answer's document through answerDocument and picks out the named member. rowsOf takes
 * an object as one record or an array of objects, refusing lists longer than maxAnswerRecords.
 * textsOf then reads each filled column as a text cut to its length. Each failure throws
 * ServiceError, and the column order of the lists in json_table.cpp fixes the indexes the record
 * structs are built from.
 */
#include "event_records.h"

#include "answer_document.h"
#include "http_client.h"
#include "json_table.h"

#include <nlohmann/json.hpp>

namespace {

// Names a value's kind for error texts; integer, unsigned and floating numbers all read as "a
// number".
QString kindOf(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        return "a text";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return "a number";
    case nlohmann::json::value_t::boolean:
        return "true or false";
    case nlohmann::json::value_t::array:
        return "a list";
    case nlohmann::json::value_t::object:
        return "an object";
    case nlohmann::json::value_t::null:
        return "null";
    default:
        return "of no kind the program reads";
    }
}

// Marked noreturn because it always throws, so textsOf can read the member as a string right after
// the kind check.
[[noreturn]] void unusable(const QString& address, const QString& what)
{
    throw ServiceError(QString("%1 is not usable: %2.").arg(answerFrom(address), what).toStdString());
}

// A record's texts for these columns, cut to their lengths. A member that is missing or null reads as
// empty; any other kind than a text is an error naming the member and `record` ("request 3").
QStringList textsOf(const nlohmann::json& object, const QList<JsonTable::Column>& columns, const QString& record,
                    const QString& address)
{
    QStringList row;
    row.reserve(columns.size());
    for (const JsonTable::Column& c : columns) {
        QString text;
        // An unfilled column, such as type or locationName of the details, stays empty even when
        // the answer holds that member, and its kind is never checked.
        if (c.filled) {
            const auto it = object.find(c.name.toStdString());
            if (it != object.end() && !it->is_null()) {
                // For a request whose title is 5, the error reads that "title" of request 3 is a
                // number, where a text is expected.
                if (!it->is_string())
                    unusable(address,
                             QString("\"%1\" of %2 is %3, where a text is expected").arg(c.name, record, kindOf(*it)));
                text = QString::fromStdString(it->get_ref<const std::string&>());
            }
        }
        // The cut counts UTF-16 code units: a 30-unit title in the event list, whose title column
        // is 26, keeps its first 26, while a shorter text is kept whole.
        row << text.left(c.maxLength);
    }
    return row;
}

// The records of a list (or of one object): `record` names one of them ("request"), `records` all.
std::vector<QStringList> rowsOf(const nlohmann::json& value, const QList<JsonTable::Column>& columns,
                                const char* member, const QString& record, const QString& records,
                                const QString& address)
{
    std::vector<QStringList> rows;
    if (value.is_object()) {
        // A lone object is a list of one, named "event 1" or "request 1".
        rows.push_back(textsOf(value, columns, record + " 1", address));
    } else if (value.is_array()) {
        // Checked before reserving, so an oversized list is refused before anything is allocated
        // for it.
        if (value.size() > maxAnswerRecords)
            throwTooManyRecords(address, value.size(), records);
        rows.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Records count from 1: the element at index 2 is "request 3".
            const QString name = QString("%1 %2").arg(record).arg(i + 1);
            if (!value[i].is_object())
                unusable(address, QString("%1 is %2, where an object is expected").arg(name, kindOf(value[i])));
            rows.push_back(textsOf(value[i], columns, name, address));
        }
    } else if (!value.is_null()) {
        // A null list is an empty one, as a null text is an empty text.
        unusable(address, QString("\"%1\" is %2, where a list of %3 is expected")
                              .arg(QString::fromLatin1(member), kindOf(value), records));
    }
    return rows;
}

std::optional<nlohmann::json> memberOf(const HttpAnswer& answer, const char* member, const QString& records,
                                       const QString& address)
{
    std::optional<nlohmann::json> doc = answerDocument(answer, address, records);
    // No document means no records; the callers turn nullopt into an empty list.
    if (!doc)
        return std::nullopt;
    // A document that is an array or a text counts as one lacking the member.
    if (!doc->is_object() || !doc->contains(member))
        throw ServiceError(QString("The answer from %1 has no member \"%2\"")
                               .arg(HttpClient::printable(address), QString::fromLatin1(member))
                               .toStdString());
    // Moves the member out of the local document rather than copying it.
    return std::move(doc->at(member));
}

}  // namespace

std::vector<Event> eventsFrom(const nlohmann::json& value, const QString& address)
{
    std::vector<Event> events;
    // The indexes follow eventListColumns: start, end, title, status, unid.
    for (const QStringList& v : rowsOf(value, eventListColumns(), "events", "event", "events", address))
        events.push_back({v[0], v[1], v[2], v[3], v[4]});
    return events;
}

std::vector<EventRequest> requestsFrom(const nlohmann::json& value, const QString& address)
{
    std::vector<EventRequest> requests;
    // The indexes follow requestListColumns, in the same order as EventRequest's fields.
    for (const QStringList& v : rowsOf(value, requestListColumns(), "songs", "request", "requests", address))
        requests.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
    return requests;
}

std::optional<EventDetails> detailsFrom(const nlohmann::json& value, const QString& address)
{
    // A value that is not an object gives no details rather than an error.
    if (!value.is_object())
        return std::nullopt;
    const QStringList v = textsOf(value, eventDetailsColumns(), "the event's details", address);
    // Index 4 is enddatetime: indexes 2 and 3 are the unfilled type and locationName columns,
    // which read as empty.
    return EventDetails{v[0], v[1], v[4]};
}

std::vector<Event> eventsFromAnswer(const HttpAnswer& answer, const QString& address)
{
    const std::optional<nlohmann::json> events = memberOf(answer, "events", "events", address);
    return events ? eventsFrom(*events, address) : std::vector<Event>{};
}

std::optional<EventDetails> detailsFromAnswer(const HttpAnswer& answer, const QString& address)
{
    const std::optional<nlohmann::json> doc = answerDocument(answer, address);
    if (!doc)
        return std::nullopt;
    // detailsFrom alone would return nullopt for an array; here a JSON answer that is no object is
    // an error instead.
    if (!doc->is_object())
        throw ServiceError(
            QString("The answer from %1 is not a JSON object").arg(HttpClient::printable(address)).toStdString());
    return detailsFrom(*doc, address);
}

std::vector<EventRequest> requestsFromAnswer(const HttpAnswer& answer, const QString& address)
{
    const std::optional<nlohmann::json> songs = memberOf(answer, "songs", "requests", address);
    return songs ? requestsFrom(*songs, address) : std::vector<EventRequest>{};
}
