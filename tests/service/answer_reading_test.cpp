/*
 * Feeds crafted HTTP answers to the functions that read the service's event, request, event-detail
 * and sign-in answers, and checks the record count or the exact error text. outcome and the three
 * adaptors give every reader one shape, a count from an answer and an address, and turn a
 * ServiceError into its message, so each case compares one string. The cases probe the limits
 * every answer is read within: body size, nesting depth, record and value counts, byte-order mark,
 * NUL bytes and UTF-8. Others check the messages that name a member of the wrong kind and its
 * record, counted from 1.
 */
#include "answer_document.h"
#include "event_records.h"
#include "http_answer.h"
#include "http_client.h"
#include "profile.h"
#include "sign_in.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const QString address = "https://dj:secret@h/p/ajax?open";

// "3 records", or the error's text.
template <class Read>
std::string outcome(Read read, const HttpAnswer& a)
{
    // A successful read becomes "N records" and a ServiceError becomes its text, so both outcomes
    // compare as strings.
    try {
        return std::to_string(read(a, address)) + " records";
    } catch (const ServiceError& e) {
        return e.what();
    }
}

std::size_t events(const HttpAnswer& a, const QString& where)
{
    return eventsFromAnswer(a, where).size();
}

std::size_t requests(const HttpAnswer& a, const QString& where)
{
    return requestsFromAnswer(a, where).size();
}

// Details hold at most one record: 1 when present, 0 when absent.
std::size_t details(const HttpAnswer& a, const QString& where)
{
    return detailsFromAnswer(a, where).has_value() ? 1 : 0;
}

QByteArray repeated(const QByteArray& part, int times)
{
    return part.repeated(times);
}

// `n` event objects, "{}" each, as the list of a getEvents answer.
QByteArray eventList(int n, const QByteArray& each = "{}")
{
    // Chopping the trailing comma keeps the list valid. For n = 0 the list is empty and chop has
    // nothing to remove.
    QByteArray list = repeated(each + ",", n);
    list.chop(1);
    return "{\"events\":[" + list + "]}";
}

// A document nesting `levels` deep: the answer's object and list, and lists in a member of its event.
QByteArray nested(int levels)
{
    // The answer's object, its events list and the event object make three levels, so 64 levels
    // means 61 opening brackets in "more".
    return "{\"events\":[{\"title\":\"A\",\"more\":" + repeated("[", levels - 3) + repeated("]", levels - 3) + "}]}";
}

TEST(AnswerDocument, BoundsAndEncodingsOfAGetEventsAnswer)
{
    // In the too-many-values case each event carries 41 members, so 10,000 events, still within
    // the event limit, exceed 400,000 values.
    const std::string at = "The answer from https://h/p/ajax?open";
    // maxBodyBytes of text plus the surrounding document puts the body past the size limit.
    const QByteArray tooLarge = "{\"events\":[{\"title\":\"" + QByteArray(HttpClient::maxBodyBytes, 'x') + "\"}]}";
    // The NUL cases use explicit lengths, 15 and 28, so the NUL and what follows stay in the
    // QByteArray. A body that does not claim JSON yields 0 records when it fails to parse, yet the
    // nesting limit still refuses it.
    const struct {
        const char* what;
        HttpAnswer answer;
        std::string expected;  // "n records" or the start of the error after the address
    } cases[] = {
        {"a byte-order mark before the document", answer("\xEF\xBB\xBF{\"events\":[{\"title\":\"A\"}]}"), "1 records"},
        {"only a byte-order mark and space", answer("\xEF\xBB\xBF \n"), "0 records"},
        {"cut short", answer("{\"events\":[{\"title\":\"A\"}"), at + " is not valid JSON"},
        {"cut short, not claiming JSON", answer("{\"events\":[{\"tit", "text/plain"), "0 records"},
        {"a NUL byte after the document", answer(QByteArray("{\"events\":[]}\0{", 15)), at + " is not valid JSON"},
        {"a NUL byte in a text", answer(QByteArray("{\"events\":[{\"title\":\"A\0B\"}]}", 28)),
         at + " is not valid JSON"},
        {"a NUL byte, not claiming JSON", answer(QByteArray("{\"events\":[]}\0", 14), "text/html"), "0 records"},
        {"bytes that are no UTF-8", answer("{\"events\":[{\"title\":\"Caf\xE9\"}]}"), at + " is not valid JSON"},
        {"an overlong UTF-8 form", answer("{\"events\":[{\"title\":\"\xC0\xAF\"}]}"), at + " is not valid JSON"},
        {"64 levels", answer(nested(64)), "1 records"},
        {"65 levels", answer(nested(65)),
         at + " nests more than 64 levels deep, far deeper than any answer of the service; it was refused."},
        {"65 levels, not claiming JSON", answer(nested(65), "text/plain"), at + " nests more than 64 levels deep"},
        {"four million levels", answer(repeated("[", 4 << 20)), at + " nests more than 64 levels deep"},
        {"brackets in texts do not nest",
         answer("{\"events\":[{\"title\":\"" + repeated("[{", 100) + "\\\"" + repeated("[", 100) + "\"}]}"),
         "1 records"},
        {"10 000 events", answer(eventList(10000)), "10000 records"},
        {"10 001 events", answer(eventList(10001)),
         at + " holds 10,001 events, more than the 10,000 the program reads; it was not read."},
        {"a long list inside an event", answer("{\"events\":[{\"more\":[" + eventList(10001) + "]}]}"),
         at + " holds 10,001 events"},
        {"too many values", answer(eventList(10000, "{" + repeated("\"a\":\"\",", 40) + "\"title\":\"T\"}")),
         at + " holds more than 400,000 values, far more than any answer of the service; it was refused."},
        {"larger than 16 MB", answer(tooLarge),
         at + " is larger than 16 MB, more than any answer of the service should be; it was refused."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string got = outcome(events, c.answer);
        // Only the start of each message is compared, and a failure prints at most 300 characters,
        // since some inputs are megabytes long.
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << got.substr(0, 300);
    }
}

TEST(AnswerDocument, RecordsBoundedAlikeInTheRequestsFeed)
{
    // 10,001 empty objects, one past the 10,000 requests read.
    QByteArray songs = repeated("{},", 10001);
    songs.chop(1);
    EXPECT_EQ(outcome(requests, answer("{\"songs\":[" + songs + "]}")),
              "The answer from https://h/p/ajax?open holds 10,001 requests, more than the 10,000 the program "
              "reads; it was not read.");
    // A list handed over already parsed is held to the same bound.
    EXPECT_THROW(requestsFrom(nlohmann::json::array_t(10001, nlohmann::json::object())), ServiceError);
}

TEST(AnswerRecords, AMemberOfTheWrongKindNamesTheMemberAndTheRecord)
{
    using Read = std::function<std::size_t(const HttpAnswer&, const QString&)>;
    // A "songs" object in place of a list is read as a single request, so its error names request
    // 1.
    const std::string at = "The answer from https://h/p/ajax?open is not usable: ";
    const struct {
        const char* body;
        Read read;
        std::string expected;
    } cases[] = {
        {R"({"songs":[{"title":"A"},{"title":"B"},{"title":3}]})", requests,
         at + R"("title" of request 3 is a number, where a text is expected.)"},
        {R"({"songs":[{"title":"A"},{"artist":true}]})", requests,
         at + R"("artist" of request 2 is true or false, where a text is expected.)"},
        {R"({"songs":[{"path":[]}]})", requests, at + R"("path" of request 1 is a list, where a text is expected.)"},
        {R"({"songs":{"unid":{"a":"b"}}})", requests,
         at + R"("unid" of request 1 is an object, where a text is expected.)"},
        {R"({"songs":[{},"x"]})", requests, at + "request 2 is a text, where an object is expected."},
        {R"({"songs":[null]})", requests, at + "request 1 is null, where an object is expected."},
        {R"({"songs":5})", requests, at + R"("songs" is a number, where a list of requests is expected.)"},
        {R"({"events":[{"start":"1"},{"start":1.5}]})", events,
         at + R"("start" of event 2 is a number, where a text is expected.)"},
        {R"({"events":[[]]})", events, at + "event 1 is a list, where an object is expected."},
        {R"({"eventName":5,"startdatetime":"1/1/2026"})", details,
         at + R"("eventName" of the event's details is a number, where a text is expected.)"},
        {R"({"eventName":"A","enddatetime":{}})", details,
         at + R"("enddatetime" of the event's details is an object, where a text is expected.)"},
        // Missing and null read as empty; members the program does not read are not looked at.
        {R"({"songs":[{"title":null,"extra":5},{}]})", requests, "2 records"},
        {R"({"events":[{"title":"A","unid":null,"more":[1,{"x":true}]}]})", events, "1 records"},
        {R"({"eventName":"A","type":5,"locationName":[],"enddatetime":null})", details, "1 records"},
        // A null list is an empty one.
        {R"({"events":null})", events, "0 records"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(outcome(c.read, answer(c.body)), c.expected);
    }
}

// The sign-in answer keeps its own rule, false for anything but the expected object, and is read within
// the same bounds.
TEST(SignInAnswer, ReadWithinTheBoundsOfEveryAnswer)
{
    const QByteArray good =
        R"({"status":200,"path":"djs/me.nsf","firstName":"Dana","lastName":"R","company":"C","type":"admin"})";
    const struct {
        const char* what;
        QByteArray body;
        bool read;
    } cases[] = {
        {"the expected answer", good, true},
        {"after a byte-order mark", "\xEF\xBB\xBF" + good, true},
        {"cut short", good.left(good.size() - 1), false},
        {"nested too deep", "{\"status\":200,\"x\":" + repeated("[", 100) + repeated("]", 100) + "}", false},
        {"larger than 16 MB",
         good.left(good.size() - 1) + ",\"x\":\"" + QByteArray(HttpClient::maxBodyBytes, 'x') + "\"}", false},
        {"a number where a text is expected", R"({"status":200,"path":[]})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TResults results;
        Tprofile profile;
        // The sign-in reader returns false instead of throwing. The profile is checked only when
        // the read succeeds.
        EXPECT_EQ(readSignInAnswer(answer(c.body), results, profile), c.read);
        if (c.read) {
            EXPECT_EQ(profile.firstName, "Dana");
        }
    }
}

}  // namespace
