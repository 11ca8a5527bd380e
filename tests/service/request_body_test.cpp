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

HttpAnswer answer(const QByteArray& body, const QByteArray& type = "application/json")
{
    HttpAnswer a;
    a.status = 200;
    a.body = body;
    a.contentType = type;
    return a;
}

TEST(TableFilling, AnswersFillReplaceOrLeaveTheTable)
{
    JsonTable events(eventListColumns());
    fillTableFromAnswer(events, answer(R"({"events":[{"start":"1","title":"A","unid":"U1"},{"title":"B"}]})"), "events",
                        "x");
    ASSERT_EQ(events.rowCount(), 2);
    EXPECT_EQ(events.value(0, "unid"), "U1");
    EXPECT_EQ(events.value(1, "start"), "");

    struct Case {
        const char* what;
        HttpAnswer answer;
        bool throws;
        int rowsAfter;
    };
    const Case cases[] = {
        {"empty answer empties", answer(""), false, 0},
        {"HTML answer empties", answer("<html>down</html>", "text/html"), false, 0},
        {"broken JSON that claims JSON fails", answer("{\"events\":[", "application/json; charset=utf-8"), true, 2},
        {"JSON without the member fails", answer(R"({"songs":[]})"), true, 2},
        {"JSON that is not an object fails", answer(R"([1,2])"), true, 2},
        {"new answer replaces the rows", answer(R"({"events":[{"title":"C"}]})"), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillTableFromAnswer(events, answer(R"({"events":[{"title":"A"},{"title":"B"}]})"), "events", "x");
        if (c.throws)
            EXPECT_THROW(fillTableFromAnswer(events, c.answer, "events", "https://h/p/ajax?open"), std::runtime_error);
        else
            EXPECT_NO_THROW(fillTableFromAnswer(events, c.answer, "events", "https://h/p/ajax?open"));
        EXPECT_EQ(events.rowCount(), c.rowsAfter);
    }
}

TEST(TableFilling, ValuesAreCutToTheColumnLengthInUtf16Units)
{
    JsonTable events(eventListColumns());
    // "𝄞" takes two UTF-16 code units.
    const std::string title = "𝄞" + std::string(30, 'x');
    nlohmann::json doc = {
        {"events", {{{"title", title}, {"status", 12345}, {"end", nullptr}, {"unid", std::string(40, 'u')}}}}};
    fillTableFromAnswer(events, answer(QByteArray::fromStdString(doc.dump())), "events", "x");
    EXPECT_EQ(events.value(0, "title"), QString::fromUtf8("𝄞") + QString(24, 'x'));
    EXPECT_EQ(events.value(0, "status"), "12345");
    EXPECT_EQ(events.value(0, "end"), "");
    EXPECT_EQ(events.value(0, "unid").size(), 32);
}

TEST(TableFilling, EventDetailsReadNameAndStartOnly)
{
    JsonTable details(eventDetailsColumns());
    fillTableFromAnswer(details,
                        answer(R"({"eventName":"Wedding","startdatetime":"03/05/2025 06:00 PM","type":"Wedding",)"
                               R"("locationName":"Hall","enddatetime":"x"})"),
                        "", "x");
    ASSERT_EQ(details.rowCount(), 1);
    EXPECT_EQ(details.value(0, "eventName"), "Wedding");
    EXPECT_EQ(details.value(0, "startdatetime"), "03/05/2025 06:00 PM");
    EXPECT_EQ(details.value(0, "type"), "");
    EXPECT_EQ(details.value(0, "locationName"), "");
}

TEST(TableFilling, AnswerInAnotherCharsetIsDecoded)
{
    JsonTable requests(requestListColumns());
    HttpAnswer a = answer(QByteArray("{\"songs\":[{\"title\":\"Caf\xe9\"}]}"), "application/json; charset=ISO-8859-1");
    fillTableFromAnswer(requests, a, "songs", "x");
    EXPECT_EQ(requests.value(0, "title"), QString::fromUtf8("Café"));
}

}  // namespace
