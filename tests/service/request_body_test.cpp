#include "http_answer.h"
#include "json_table.h"
#include "service_commands.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestBodies, ByteForByte)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {getEventsBody("dj", "admin", QDate(2025, 12, 31)),
         R"({"user":"dj","access":"admin","cmd":"getEvents","date":"12/31/2025"})"},
        {getEventsBody("dj", "admin", QDate(2026, 1, 1)),
         R"({"user":"dj","access":"admin","cmd":"getEvents","date":"1/1/2026"})"},
        {getEventsBody("dj", "employee", QDate(2025, 3, 5)),
         R"({"user":"dj","access":"employee","cmd":"getEvents","date":"3/5/2025"})"},
        {getEventsBody("O\"Neil\\", "admin", QDate(2025, 3, 5)),
         R"({"user":"O\"Neil\\","access":"admin","cmd":"getEvents","date":"3/5/2025"})"},
        {getFieldsBody("dj\n\t\x01", "none", "0123456789ABCDEF0123456789ABCDEF"),
         R"({"cmd":"getFields","user":"dj\n\t\u0001","access":"none","uid":"0123456789ABCDEF0123456789ABCDEF",)"
         R"("fn":"eventName,locationName,type,startdatetime,enddatetime"})"},
        {requestsFeedBody("E1"), R"({"A":"4","F":"all","P":"E1"})"},
        {savePlaylistBody("E1", {}), R"({"cmd":"savePlaylist","unid":"E1","songs":[]})"},
        {savePlaylistBody("E1", {{"Tìtle \"1\"", "Artist", "C:\\Music\\a.mp3", "03:21"}, {"B", "C", "", ""}}),
         R"({"cmd":"savePlaylist","unid":"E1","songs":[{"title":"Tìtle \"1\"","artist":"Artist",)"
         R"("path":"C:\\Music\\a.mp3","time":"03:21"},{"title":"B","artist":"C","path":"","time":""}]})"},
    };
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(body.toStdString(), expected.toStdString());
}

TEST(RequestBodies, EndpointsFollowTheProfile)
{
    const QString url = serviceUrl("service.example.org", "djs/me.nsf");
    EXPECT_EQ(url, "https://service.example.org/djs/me.nsf");
    EXPECT_EQ(commandEndpoint(url), "https://service.example.org/djs/me.nsf/ajax?open");
    EXPECT_EQ(requestsFeedEndpoint(url), "https://service.example.org/djs/me.nsf/rss_qmdb?open");
    ServiceSettings s;
    s.loginHost = "login.example.org";
    EXPECT_EQ(signInEndpoint(s), "https://login.example.org/index.nsf/login?open");
}

TEST(AnswerRecords, AnswersGiveRecordsOrFail)
{
    const std::vector<Event> events =
        eventsFromAnswer(answer(R"({"events":[{"start":"1","title":"A","unid":"U1"},{"title":"B"}]})"), "x");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].unid, "U1");
    EXPECT_EQ(events[1].start, "");

    struct Case {
        const char* what;
        HttpAnswer answer;
        bool throws;
        std::size_t records;
    };
    const Case cases[] = {
        {"empty answer holds none", answer(""), false, 0},
        {"HTML answer holds none", answer("<html>down</html>", "text/html"), false, 0},
        {"broken JSON that claims JSON fails", answer("{\"events\":[", "application/json; charset=utf-8"), true, 0},
        {"JSON without the member fails", answer(R"({"songs":[]})"), true, 0},
        {"JSON that is not an object fails", answer(R"([1,2])"), true, 0},
        {"one object is one record", answer(R"({"events":{"title":"C"}})"), false, 1},
        {"a member that is no list fails", answer(R"({"events":"none"})"), true, 0},
        {"an element that is no object fails", answer(R"({"events":[{"title":"C"},7]})"), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.throws) {
            try {
                eventsFromAnswer(c.answer, "https://dj:pw@h/p/ajax?open");
                ADD_FAILURE() << "no error";
            } catch (const ServiceError& e) {
                EXPECT_TRUE(QString(e.what()).contains("https://h/p/ajax?open")) << e.what();
            }
        } else {
            EXPECT_EQ(eventsFromAnswer(c.answer, "https://h/p/ajax?open").size(), c.records);
        }
    }
    EXPECT_THROW(requestsFromAnswer(answer(R"({"events":[]})"), "x"), ServiceError);
    EXPECT_EQ(requestsFromAnswer(answer(""), "x").size(), 0u);
}

TEST(AnswerRecords, ValuesAreCutToTheColumnLengthInUtf16Units)
{
    // "𝄞" takes two UTF-16 code units.
    const std::string title = "𝄞" + std::string(30, 'x');
    nlohmann::json doc = {
        {"events", {{{"title", title}, {"status", "12345"}, {"end", nullptr}, {"unid", std::string(40, 'u')}}}}};
    const std::vector<Event> events = eventsFromAnswer(answer(QByteArray::fromStdString(doc.dump())), "x");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, QString::fromUtf8("𝄞") + QString(24, 'x'));
    EXPECT_EQ(events[0].status, "12345");
    EXPECT_EQ(events[0].end, "");
    EXPECT_EQ(events[0].unid.size(), 32);

    const std::vector<EventRequest> requests =
        requestsFrom(nlohmann::json{{{"category", std::string(20, 'c')}, {"sortorder", std::string(25, '1')}}});
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].category.size(), 15);
    EXPECT_EQ(requests[0].sortorder.size(), 20);
}

TEST(AnswerRecords, EventDetailsReadNameAndStartOnly)
{
    const std::optional<EventDetails> details =
        detailsFromAnswer(answer(R"({"eventName":"Wedding","startdatetime":"03/05/2025 06:00 PM","type":"Wedding",)"
                                 R"("locationName":"Hall","enddatetime":"x"})"),
                          "x");
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->name, "Wedding");
    EXPECT_EQ(details->start, "03/05/2025 06:00 PM");

    EXPECT_FALSE(detailsFromAnswer(answer(""), "x").has_value());
    EXPECT_THROW(detailsFromAnswer(answer("[1]"), "x"), ServiceError);
}

TEST(AnswerRecords, AnswerInAnotherCharsetIsDecoded)
{
    HttpAnswer a = answer(QByteArray("{\"songs\":[{\"title\":\"Caf\xe9\"}]}"), "application/json; charset=ISO-8859-1");
    const std::vector<EventRequest> requests = requestsFromAnswer(a, "x");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, QString::fromUtf8("Café"));
}

TEST(AnswerRecords, TheGridTableShowsRecordsCutToItsColumns)
{
    JsonTable details(eventDetailsColumns());
    details.setRows({{"03/05/2025 06:00 PM and more", "Wedding", "ignored", "ignored"}});
    EXPECT_EQ(details.value(0, "startdatetime"), "03/05/2025 06:00 PM ");
    EXPECT_EQ(details.value(0, "eventName"), "Wedding");
    EXPECT_EQ(details.value(0, "type"), "") << "a column answers never fill";
}

}  // namespace
