// The service's answers read into their records: getEvents, getFields, the requests feed and the sign-in
// answer. The first byte picks the answer and whether it claims to be JSON; the rest is its body. An
// answer gives whole records whose texts fit their columns, never more than one answer may hold, or a
// ServiceError; nothing else may come out of it.
#include "event_records.h"
#include "http_client.h"
#include "json_table.h"
#include "sign_in.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace {

// The most records one answer may hold.
constexpr std::size_t mostRecords = 10000;

// The texts of a record, in the order of its table's columns, each within its column's width.
void checkWidths(std::initializer_list<const QString*> texts, const QList<JsonTable::Column>& columns)
{
    qsizetype column = 0;
    for (const QString* text : texts) {
        while (!columns[column].filled)
            ++column;
        if (text->size() > columns[column].maxLength)
            std::abort();
        ++column;
    }
}

void readAnswer(std::uint8_t kind, const HttpAnswer& answer)
{
    const QString address = QStringLiteral("https://quorvel.example/fuzz");
    switch (kind % 4) {
    case 0: {
        const std::vector<Event> events = eventsFromAnswer(answer, address);
        if (events.size() > mostRecords)
            std::abort();
        for (const Event& e : events)
            checkWidths({&e.start, &e.end, &e.title, &e.status, &e.unid}, eventListColumns());
        break;
    }
    case 1:
        if (const std::optional<EventDetails> details = detailsFromAnswer(answer, address))
            checkWidths({&details->start, &details->name, &details->end}, eventDetailsColumns());
        break;
    case 2: {
        const std::vector<EventRequest> requests = requestsFromAnswer(answer, address);
        if (requests.size() > mostRecords)
            std::abort();
        for (const EventRequest& r : requests)
            checkWidths({&r.title, &r.artist, &r.album, &r.category, &r.unid, &r.path, &r.sortorder},
                        requestListColumns());
        break;
    }
    default: {
        TResults results;
        Tprofile profile;
        readSignInAnswer(answer, results, profile);
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    HttpAnswer answer;
    answer.status = 200;
    answer.contentType = Data[0] & 0x10 ? "application/json; charset=utf-8" : "text/html";
    answer.body = QByteArray(reinterpret_cast<const char*>(Data + 1), static_cast<qsizetype>(Size - 1));
    try {
        readAnswer(Data[0], answer);
    } catch (const ServiceError&) {
        // A clear refusal is a right answer to a broken body.
    }
    return 0;
}
