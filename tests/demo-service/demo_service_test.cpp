/*
 * Tests a local HTTPS demo service end to end with gtest. Each fixture test starts a fresh
 * DemoService over a certificate folder shared by the whole suite, then talks to it through a test
 * Client that trusts the service's CA file. Commands travel as JSON POSTs to the ajax and feed
 * targets, and pages are fetched with GETs. The tests check status codes, JSON shapes, headers,
 * redirects and cookies in the replies, and also what the service keeps in memory: recorded
 * requests, saved playlists and synced songs. Tests that need other Options must go through
 * startWith, which replaces the running service and its client in a fixed order.
 */
#include "demo_service.h"
#include "sample_data.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

namespace demo {
namespace {

using json = nlohmann::json;
using test::basicHeader;
using test::Client;
using test::Reply;
using test::TempDir;
using namespace std::chrono;

// The DJ's own credentials. By default the sign-in page and the DJ commands (savePlaylist,
// syncSong) accept only these. The password holds '&' and '+', so its form and query encodings get
// exercised.
const std::string kUser = basicHeader("demo", "demo&mix+1");
// Service-account credentials. Per EachCommandTakesItsOwnCredentials, getEvents, getFields and the
// requests feed answer 200 only to these.
const std::string kAccount = basicHeader("tandrel-app", "app:secret#2");
// JSON commands posted here are dispatched by their "cmd" member; the feed target on the next line
// takes A/F/P bodies instead.
const std::string kAjax = "/djs/demo.nsf/ajax?open";
const std::string kFeed = "/djs/demo.nsf/rss_qmdb?open";

// A unid is exactly 32 uppercase hex digits; regex_match must cover the whole string, so
// lowercase, shorter or longer text fails.
bool isUnid(const std::string& text)
{
    return std::regex_match(text, std::regex("[0-9A-F]{32}"));
}

// Formats the local day offset days from today with SampleData's service format.
// RefusesMalformedCommands shows that format has no leading zeros and a four-digit year, e.g.
// 3/5/2025.
std::string dayText(int offset)
{
    return SampleData::formatServiceDate(SampleData::localToday() + days{offset});
}

// The user defaults to the demo DJ, since only that user's events exist; another name gets an
// empty list.
json getEventsBody(const std::string& date, const std::string& user = "demo")
{
    return {{"user", user}, {"access", "admin"}, {"cmd", "getEvents"}, {"date", date}};
}
// fn names the fields asked for; FieldsAndRequestsDescribeThePickedEvent checks that each comes
// back as a string.
json getFieldsBody(const std::string& uid)
{
    return {{"cmd", "getFields"},
            {"user", "demo"},
            {"access", "admin"},
            {"uid", uid},
            {"fn", "eventName,locationName,type,startdatetime,enddatetime"}};
}
// The service refuses any A other than "4" with 400, and P carries the event unid whose song
// requests are listed.
json feedBody(const std::string& unid)
{
    return {{"A", "4"}, {"F", "all"}, {"P", unid}};
}
// The unid is left empty so the service assigns one. SyncSongGivesEachSongOneIdentifier compares
// the recorded song with this exact body, so any member change shows up there.
json syncBody(const std::string& title, const std::string& artist)
{
    return {{"cmd", "syncSong"},          {"title", title}, {"artist", artist}, {"album", ""}, {"time", "03:30"},
            {"location", "/music/x.mp3"}, {"genre", "Pop"}, {"year", "2017"},   {"unid", ""}};
}

// Fixture that gives every test a running service and a client that trusts it. The service is
// destroyed and rebuilt per test, so in-memory state such as recorded requests and sessions never
// leaks between tests.
class DemoServiceTest : public ::testing::Test {
protected:
    // One certificate folder for the whole suite. It outlives each test's service and is deleted
    // only in TearDownTestSuite.
    static void SetUpTestSuite() { certs_ = new TempDir; }
    static void TearDownTestSuite()
    {
        delete certs_;
        certs_ = nullptr;
    }
    void SetUp() override { startWith(Options{}); }

    // The client is reset before the service so no connection outlives its server. certDir is
    // always overwritten with the shared folder, so a caller's certDir is ignored. The client is
    // built only after start(), from the running service's port and CA file.
    void startWith(Options options)
    {
        client_.reset();
        service_.reset();
        options.certDir = certs_->path().string();
        service_ = std::make_unique<DemoService>(std::move(options));
        service_->start();
        client_ = std::make_unique<Client>(service_->port(), service_->caFile());
    }

    // The body is serialized with dump(). Bodies that must stay raw or invalid go through
    // client_->post directly.
    Reply command(const json& body, const std::string& auth, const std::string& target = kAjax)
    {
        return client_->post(target, body.dump(), auth);
    }

    // EXPECT_EQ rather than ASSERT_EQ, because ASSERT_* only works in functions returning void; a
    // non-200 reply is reported and the events member is still read.
    std::vector<json> todaysEvents()
    {
        const Reply r = command(getEventsBody(dayText(0)), kAccount);
        EXPECT_EQ(r.status, 200);
        return r.json()["events"].get<std::vector<json>>();
    }

    // Raw pointer owned by the suite hooks: created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static TempDir* certs_;
    std::unique_ptr<DemoService> service_;
    std::unique_ptr<Client> client_;
};
TempDir* DemoServiceTest::certs_ = nullptr;

// The fixture client passes because it trusts the service's own CA file. A plain SSL client that
// verifies against the system authorities gets no response, and its error is
// SSLServerVerification.
TEST_F(DemoServiceTest, ServesOnlyClientsThatTrustItsAuthority)
{
    EXPECT_EQ(service_->baseUrl(), "https://127.0.0.1:" + std::to_string(service_->port()));
    EXPECT_EQ(client_->get("/index.nsf/instructions.html").status, 200);

    // A client with only the system's authorities must refuse the demo certificate.
    httplib::SSLClient stranger("127.0.0.1", service_->port());
    stranger.enable_server_certificate_verification(true);
    const auto refused = stranger.Get("/index.nsf/instructions.html");
    // The result converts to false when no response came back at all, as opposed to an error
    // status.
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);
}

// Each credential is tried once on the login page. Every refusal must be 401 with a Basic
// challenge and no "path" member. The cut-password case shows the whole password, including what
// follows '&', is compared, and the capitalised user name shows names are case-sensitive.
TEST_F(DemoServiceTest, SignInAnswersOnlyTheDemoUser)
{
    const struct {
        const char* name;
        std::string authorization;
        int status;
    } cases[] = {
        {"demo user", kUser, 200},
        {"wrong password", basicHeader("demo", "demo&mix+2"), 401},
        {"password cut at '&'", basicHeader("demo", "demo"), 401},
        {"wrong user", basicHeader("Demo", "demo&mix+1"), 401},
        {"service account", kAccount, 401},
        {"no credentials", "", 401},
        {"not basic", "Bearer abc", 401},
        {"garbled basic", "Basic !!!!", 401},
    };
    for (const auto& c : cases) {
        // Labels any failure inside this iteration with the case name, since the loop body is
        // shared.
        SCOPED_TRACE(c.name);
        const Reply r = client_->get("/index.nsf/login?open", c.authorization);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
        if (c.status != 200) {
            EXPECT_FALSE(r.json().contains("path"));
            EXPECT_EQ(r.challenge, "Basic realm=\"Quorvel\"");
            continue;
        }
        // Only a successful sign-in describes the DJ: an integer status, the data path, the access
        // type and non-empty name and company strings.
        const json answer = r.json();
        ASSERT_TRUE(answer.is_object());
        EXPECT_TRUE(answer["status"].is_number_integer());
        EXPECT_EQ(answer["path"], "djs/demo.nsf");
        EXPECT_EQ(answer["type"], "admin");
        for (const char* member : {"firstName", "lastName", "company"}) {
            ASSERT_TRUE(answer[member].is_string()) << member;
            EXPECT_FALSE(answer[member].get<std::string>().empty()) << member;
        }
    }
}

// The configured user, password, data path and access flow straight into the login answer, and the
// default DJ is then refused. The password mixes a quote, '#', '&', '+', a space and a non-ASCII
// letter, so none of them may be mangled on the way.
TEST_F(DemoServiceTest, SignInAnswersTheConfiguredAccount)
{
    Options options;
    options.user = "ana";
    options.password = "p\"#&+ é";
    options.dataPath = "agency/ana-lopez.nsf";
    options.access = "employee";
    startWith(options);
    const json answer = client_->get("/index.nsf/login?open", basicHeader("ana", "p\"#&+ é")).json();
    EXPECT_EQ(answer["path"], "agency/ana-lopez.nsf");
    EXPECT_EQ(answer["type"], "employee");
    EXPECT_EQ(client_->get("/index.nsf/login?open", kUser).status, 401);
}

// Cross product of 5 commands and 4 credentials, i.e. 20 requests. forAccount picks which status
// column applies. For example, syncSong with the service account takes userStatus, 401, while
// getEvents with the same account takes accountStatus, 200.
TEST_F(DemoServiceTest, EachCommandTakesItsOwnCredentials)
{
    // A real event unid from today, so getFields, the feed and savePlaylist refer to an existing
    // event; at(0) throws if today has no events.
    const std::string eventUnid = todaysEvents().at(0)["unid"];
    const struct {
        const char* name;
        json body;
        std::string target;
        bool forAccount;  // false: the DJ's own credentials
    } commands[] = {
        {"getEvents", getEventsBody(dayText(0)), kAjax, true},
        {"getFields", getFieldsBody(eventUnid), kAjax, true},
        {"requests feed", feedBody(eventUnid), kFeed, true},
        {"savePlaylist", {{"cmd", "savePlaylist"}, {"unid", eventUnid}, {"songs", json::array()}}, kAjax, false},
        {"syncSong", syncBody("Levitating", "Dua Lipa"), kAjax, false},
    };
    const struct {
        const char* name;
        std::string authorization;
        int accountStatus;  // status for a command of the service account
        int userStatus;     // status for a command of the DJ
    } credentials[] = {
        {"service account", kAccount, 200, 401},
        {"demo user", kUser, 401, 200},
        {"none", "", 401, 401},
        {"account name, user password", basicHeader("tandrel-app", "demo&mix+1"), 401, 401},
    };
    for (const auto& cmd : commands) {
        for (const auto& cred : credentials) {
            SCOPED_TRACE(std::string(cmd.name) + " with " + cred.name);
            const Reply r = command(cmd.body, cred.authorization, cmd.target);
            const int expected = cmd.forAccount ? cred.accountStatus : cred.userStatus;
            EXPECT_EQ(r.status, expected);
            EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
            // A WWW-Authenticate challenge must come with every 401 and with nothing else.
            EXPECT_EQ(r.challenge.empty(), expected != 401);
        }
    }
}

// All 17 bodies must get 400 with an "error" member. Afterwards nothing may be stored, so a
// refused savePlaylist or syncSong must not leave a partial record behind.
TEST_F(DemoServiceTest, RefusesMalformedCommands)
{
    const struct {
        const char* name;
        std::string body;
        std::string authorization;
        std::string target;
    } cases[] = {
        {"not JSON", "cmd=getEvents", kAccount, kAjax},
        {"array", "[]", kAccount, kAjax},
        {"no cmd", R"({"user":"demo"})", kAccount, kAjax},
        {"cmd not a string", R"({"cmd":7})", kAccount, kAjax},
        {"unknown cmd", R"({"cmd":"getEverything"})", kAccount, kAjax},
        {"cmd differs in case", R"({"user":"demo","access":"admin","cmd":"getevents","date":"3/5/2025"})", kAccount,
         kAjax},
        {"getEvents without date", R"({"user":"demo","access":"admin","cmd":"getEvents"})", kAccount, kAjax},
        {"date with leading zeros", getEventsBody("03/05/2025").dump(), kAccount, kAjax},
        {"two-digit year", getEventsBody("3/5/25").dump(), kAccount, kAjax},
        {"no such day", getEventsBody("2/30/2025").dump(), kAccount, kAjax},
        {"getFields without uid", R"({"cmd":"getFields","user":"demo","access":"admin"})", kAccount, kAjax},
        {"songs not an array", R"({"cmd":"savePlaylist","unid":"x","songs":{}})", kUser, kAjax},
        {"song not an object", R"({"cmd":"savePlaylist","unid":"x","songs":["a"]})", kUser, kAjax},
        {"syncSong without artist", R"({"cmd":"syncSong","title":"x"})", kUser, kAjax},
        {"feed with other A", R"({"A":"5","F":"all","P":"x"})", kAccount, kFeed},
        {"feed without P", R"({"A":"4","F":"all"})", kAccount, kFeed},
        {"feed not JSON", "A=4", kAccount, kFeed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Posted directly because the bodies are raw text, some of them not JSON at all.
        const Reply r = client_->post(c.target, c.body, c.authorization);
        EXPECT_EQ(r.status, 400);
        EXPECT_TRUE(r.json().contains("error"));
    }
    EXPECT_TRUE(service_->savedPlaylists().empty());
    EXPECT_TRUE(service_->syncedSongs().empty());
}

// Walks the 29 days from two weeks before to two weeks after today. It checks that events are well
// formed, stable between calls and unique by unid across the whole span.
TEST_F(DemoServiceTest, EventsAreSpreadOverTheDaysAroundToday)
{
    std::set<std::string> unids;
    int emptyDays = 0, busyDays = 0;
    for (int offset = -14; offset <= 14; ++offset) {
        SCOPED_TRACE(dayText(offset));
        const Reply r = command(getEventsBody(dayText(offset)), kAccount);
        ASSERT_EQ(r.status, 200);
        const json events = r.json()["events"];
        ASSERT_TRUE(events.is_array());
        if (offset == 0) {
            EXPECT_GE(events.size(), 2u) << "today must be busy";
        }
        (events.empty() ? emptyDays : busyDays) += offset == 0 ? 0 : 1;
        for (const json& e : events) {
            for (const char* member : {"start", "end", "title", "status", "unid"}) {
                ASSERT_TRUE(e[member].is_string()) << member;
                EXPECT_FALSE(e[member].get<std::string>().empty()) << member;
            }
            // Statuses are at most 9 characters, and start times look like "9:05 PM" or "12:30
            // PM".
            EXPECT_LE(e["status"].get<std::string>().size(), 9u);
            EXPECT_TRUE(std::regex_match(e["start"].get<std::string>(), std::regex("1?[0-9]:[0-5][0-9] [AP]M")));
            EXPECT_TRUE(isUnid(e["unid"])) << e["unid"];
            // set::insert returns false in .second for a unid already seen, so a unid repeated on
            // any two days fails.
            EXPECT_TRUE(unids.insert(e["unid"]).second) << "unid seen twice";
        }
        // A second identical request must give a byte-identical body, so the sample data can't be
        // random per call.
        EXPECT_EQ(command(getEventsBody(dayText(offset)), kAccount).body, r.body) << "answers must be stable";
    }
    // At least one empty day and at least four busy days besides today.
    EXPECT_GE(emptyDays, 1);
    EXPECT_GE(busyDays, 4);

    // Dates far from today are still well-formed requests; they just have no events.
    for (const char* date : {"12/31/2025", "1/1/2026", "1/1/1990"}) {
        const Reply r = command(getEventsBody(date), kAccount);
        EXPECT_EQ(r.status, 200) << date;
        EXPECT_TRUE(r.json()["events"].is_array()) << date;
    }
    // The events belong to the demo DJ; another user name, even one with a quote, gets none.
    const Reply other = command(getEventsBody(dayText(0), "dj \"quoted\""), kAccount);
    EXPECT_EQ(other.status, 200);
    EXPECT_TRUE(other.json()["events"].empty());
}

// For each of today's events, checks that getFields and the requests feed agree with the event
// list, with the song members inside their length limits and the categories and sort orders fully
// covered.
TEST_F(DemoServiceTest, FieldsAndRequestsDescribeThePickedEvent)
{
    const auto events = todaysEvents();
    ASSERT_FALSE(events.empty());
    // Today in zero-padded MM/DD/YYYY, e.g. March 5, 2025 gives "03/05/2025". This differs from
    // the unpadded request format, and each startdatetime must begin with it.
    const std::string todayPadded = [] {
        const year_month_day ymd{SampleData::localToday()};
        char text[16];
        std::snprintf(text, sizeof text, "%02u/%02u/%04d", unsigned(ymd.month()), unsigned(ymd.day()), int(ymd.year()));
        return std::string(text);
    }();
    // Compared by set equality, so each event's feed must hold all five categories and all six
    // sort orders, and nothing else.
    const std::set<std::string> categories{"mustPlay", "ceremony", "cocktail", "dinner", "shouldPlay"};
    const std::set<std::string> sortorders{"1", "2", "3", "4", "5", "6"};
    for (const json& event : events) {
        const std::string unid = event["unid"];
        SCOPED_TRACE(event["title"].get<std::string>());

        const Reply fields = command(getFieldsBody(unid), kAccount);
        ASSERT_EQ(fields.status, 200);
        const json details = fields.json();
        EXPECT_EQ(details["eventName"], event["title"]);
        for (const char* member : {"eventName", "locationName", "type", "startdatetime", "enddatetime"})
            ASSERT_TRUE(details[member].is_string()) << member;
        EXPECT_LE(details["startdatetime"].get<std::string>().size(), 20u);
        // rfind with position 0 only looks for a match at the very start, so a result of 0 means
        // startdatetime begins with today's padded date.
        EXPECT_EQ(details["startdatetime"].get<std::string>().rfind(todayPadded, 0), 0u);

        const Reply feed = command(feedBody(unid), kAccount, kFeed);
        ASSERT_EQ(feed.status, 200);
        const json songs = feed.json()["songs"];
        std::set<std::string> seenCategories, seenSortorders;
        bool withPath = false, withoutPath = false;
        for (const json& song : songs) {
            const struct {
                const char* member;
                std::size_t max;
            } limits[] = {{"title", 100}, {"artist", 100},   {"album", 100}, {"category", 15},
                          {"unid", 32},   {"sortorder", 20}, {"path", 100}};
            for (const auto& [member, max] : limits) {
                ASSERT_TRUE(song[member].is_string()) << member;
                EXPECT_LE(song[member].get<std::string>().size(), max) << member;
            }
            EXPECT_FALSE(song["title"].get<std::string>().empty());
            EXPECT_TRUE(isUnid(song["unid"]));
            // A song's unid is derived only from its title and artist by SampleData::songUnid, so
            // the feed and syncSong can agree on identifiers.
            EXPECT_EQ(song["unid"], SampleData::songUnid(song["title"], song["artist"]));
            seenCategories.insert(song["category"].get<std::string>());
            seenSortorders.insert(song["sortorder"].get<std::string>());
            (song["path"].get<std::string>().empty() ? withoutPath : withPath) = true;
        }
        EXPECT_EQ(seenCategories, categories);
        EXPECT_EQ(seenSortorders, sortorders);
        EXPECT_TRUE(withPath && withoutPath);
        EXPECT_EQ(command(feedBody(unid), kAccount, kFeed).body, feed.body) << "answers must be stable";
    }

    // Thirty-two zeros are well-formed but match no event. getFields answers 404, while the feed
    // answers 200 with an empty song list.
    const std::string unknown(32, '0');
    EXPECT_EQ(command(getFieldsBody(unknown), kAccount).status, 404);
    const Reply none = command(feedBody(unknown), kAccount, kFeed);
    EXPECT_EQ(none.status, 200);
    EXPECT_EQ(none.json(), json({{"songs", json::array()}}));
}

// The same title and artist yield the same unid, even when posted under another database path, and
// the second sync reports "updated". A different artist gives another unid.
TEST_F(DemoServiceTest, SyncSongGivesEachSongOneIdentifier)
{
    const json first = command(syncBody("Perfect", "Ed Sheeran"), kUser).json();
    const json again = command(syncBody("Perfect", "Ed Sheeran"), kUser, "/other/first-run.nsf/ajax?open").json();
    const json cover = command(syncBody("Perfect", "Boyce Avenue"), kUser).json();
    for (const json* answer : {&first, &again, &cover})
        for (const char* member : {"status", "unid", "action"})
            ASSERT_TRUE((*answer)[member].is_string()) << member;
    EXPECT_TRUE(isUnid(first["unid"]));
    EXPECT_EQ(first["unid"], again["unid"]);
    EXPECT_NE(first["unid"], cover["unid"]);
    EXPECT_EQ(first["action"], "created");
    EXPECT_EQ(again["action"], "updated");

    // Every sync is kept in order, including the repeat, so three calls leave three entries, and
    // the first equals the body exactly as sent.
    const auto synced = service_->syncedSongs();
    ASSERT_EQ(synced.size(), 3u);
    EXPECT_EQ(synced[0], syncBody("Perfect", "Ed Sheeran"));
    EXPECT_EQ(synced[2]["artist"], "Boyce Avenue");
}

// A quote, a newline and a non-ASCII letter must survive storage unchanged. An empty song list and
// an unknown unid are both accepted, and playlists are kept in arrival order.
TEST_F(DemoServiceTest, SavePlaylistKeepsWhatWasPlayed)
{
    const json played{{"cmd", "savePlaylist"},
                      {"unid", "621246A780840E989C60CE35868B9504"},
                      {"songs",
                       {{{"title", "Valerie"}, {"artist", "Mark Ronson"}, {"path", "/m/v.mp3"}, {"time", "21:14"}},
                        {{"title", "Say \"Yes\"\n"}, {"artist", "Bey\u00f6nce"}, {"path", ""}, {"time", "21:18"}}}}};
    const json empty{{"cmd", "savePlaylist"}, {"unid", "X"}, {"songs", json::array()}};
    EXPECT_EQ(command(played, kUser).status, 200);
    EXPECT_EQ(command(empty, kUser).status, 200);
    const auto saved = service_->savedPlaylists();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], played);
    EXPECT_EQ(saved[1], empty);
}

// The record file lives in a test-local temp dir. A POST, a page GET and an unknown path are each
// recorded, both in memory and as one JSON line per request in the file.
TEST_F(DemoServiceTest, RecordsEveryRequestInMemoryAndInTheRecordFile)
{
    TempDir dir;
    const auto recordFile = dir.path() / "requests.jsonl";
    Options options;
    options.recordFile = recordFile.string();
    startWith(options);

    const std::string body = R"({"user":"demo","access":"admin","cmd":"getEvents","date":"1/1/2026"})";
    // Unusual Accept values, with a trailing comma and mixed spacing, must be recorded verbatim.
    httplib::Headers headers{{"Authorization", kAccount},
                             {"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
                             {"Accept-Charset", "utf-8, *;q=0.8"}};
    // raw() is used so these exact headers go out; the Client wrapper's post takes only a body and
    // authorization.
    ASSERT_TRUE(client_->raw().Post(kAjax, headers, body, "application/json"));
    client_->get("/djs/demo.nsf/index.html?open&user=demo&pass=demo%26mix%2B1");
    client_->get("/no/such/page");

    const auto requests = service_->requests();
    ASSERT_EQ(requests.size(), 3u);
    // The path and query are split at '?' and stored separately.
    const RecordedRequest& post = requests[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/djs/demo.nsf/ajax");
    EXPECT_EQ(post.query, "open");
    EXPECT_EQ(post.body, body);
    // Collects every value sent under a header name, so comparing with a one-element vector also
    // rules out a duplicate header.
    auto header = [&](const RecordedRequest& r, const std::string& name) {
        std::vector<std::string> values;
        for (const auto& [n, v] : r.headers)
            if (n == name)
                values.push_back(v);
        return values;
    };
    EXPECT_EQ(header(post, "Authorization"), std::vector<std::string>{kAccount});
    EXPECT_EQ(header(post, "Accept"),
              std::vector<std::string>{"application/json, text/plain; q=0.9, text/html;q=0.8,"});
    EXPECT_EQ(header(post, "Accept-Charset"), std::vector<std::string>{"utf-8, *;q=0.8"});
    EXPECT_EQ(header(post, "Content-Type"), std::vector<std::string>{"application/json"});
    EXPECT_TRUE(header(post, "REMOTE_ADDR").empty()) << "only headers that crossed the wire";
    EXPECT_EQ(requests[1].query, "open&user=demo&pass=demo%26mix%2B1") << "the query stays raw";
    EXPECT_EQ(requests[2].path, "/no/such/page");

    service_->stop();  // closes the record file
    std::ifstream in(recordFile);
    std::vector<json> lines;
    // Each line of the file must parse as one JSON value on its own.
    for (std::string line; std::getline(in, line);)
        lines.push_back(json::parse(line));
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], toJson(requests[i]));
    EXPECT_EQ(lines[0]["body"], body);
    EXPECT_EQ(lines[0]["method"], "POST");
    struct stat st {};
    ASSERT_EQ(::stat(recordFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the record holds credentials";

    // clearRequests empties only the in-memory list.
    service_->clearRequests();
    EXPECT_TRUE(service_->requests().empty());
}

// The override sees each recorded request and returns nullopt to fall through to the normal
// answer. The scripted answer supplies the status, content type, body and a delay; the 300 shows
// up as at least 300 ms of waiting.
TEST_F(DemoServiceTest, OverrideReplacesTheAnswerButTheRequestIsStillRecorded)
{
    service_->setOverride([](const RecordedRequest& r) -> std::optional<ScriptedAnswer> {
        if (r.path != "/djs/demo.nsf/ajax")
            return std::nullopt;
        return ScriptedAnswer{503, "text/html", "<h1>down</h1>", 300};
    });
    const auto began = steady_clock::now();
    const Reply r = command(getEventsBody(dayText(0)), kAccount);
    EXPECT_GE(steady_clock::now() - began, milliseconds(300));
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, "<h1>down</h1>");
    EXPECT_EQ(r.contentType, "text/html");
    EXPECT_EQ(command(feedBody("x"), kAccount, kFeed).status, 200) << "other paths answer normally";
    // The overridden request is recorded too, first, before the feed request.
    ASSERT_EQ(service_->requests().size(), 2u);
    EXPECT_EQ(service_->requests()[0].path, "/djs/demo.nsf/ajax");

    // Passing nullptr removes the override, so the same command answers normally again.
    service_->setOverride(nullptr);
    EXPECT_EQ(command(getEventsBody(dayText(0)), kAccount).status, 200);
}

// Scripts a 60-second delay for every request. The caller's read timeout of 90 is longer than
// that, so only stop() can end the wait early.
TEST_F(DemoServiceTest, StopDoesNotWaitForAScriptedDelay)
{
    service_->setOverride([](const RecordedRequest&) { return std::optional<ScriptedAnswer>({200, "", "", 60000}); });
    std::atomic<bool> answered{false};
    std::thread caller([&] {
        Client slow(service_->port(), service_->caFile());
        slow.raw().set_read_timeout(90);
        slow.get("/index.nsf/instructions.html");
        // Set whenever get returns, whatever the outcome, so the test checks that the caller was
        // released, not that it got a 200.
        answered = true;
    });
    // Once the request is recorded, the service is inside the scripted delay, so stop() really has
    // a waiting answer to cut short.
    while (service_->requests().empty())
        std::this_thread::sleep_for(milliseconds(10));
    const auto began = steady_clock::now();
    service_->stop();
    // stop() must return well before the 60-second delay runs out.
    EXPECT_LT(steady_clock::now() - began, seconds(10));
    caller.join();
    EXPECT_TRUE(answered);
}

// With latency set to 1500, each of 16 concurrent syncs is answered only after the delay. Every
// caller must already see all 16 requests recorded when its answer arrives. If requests were
// handled one after another, the first answer would come back while fewer than 16 had been
// recorded.
TEST_F(DemoServiceTest, LatencyHoldsEveryAnswerBackWithoutQueueingTheRequests)
{
    Options options;
    options.latencyMs = 1500;
    startWith(options);
    // As a sync run with 16 requests in flight: 16 kept-alive connections at once, each posting a song.
    constexpr int connections = 16;
    // Each thread writes only its own slot, and the vectors are read only after join(), so no lock
    // is needed.
    std::vector<std::size_t> seenAtAnswer(connections);
    std::vector<int> status(connections);
    std::vector<std::thread> callers;
    const auto began = steady_clock::now();
    for (int i = 0; i < connections; ++i)
        callers.emplace_back([&, i] {
            Client client(service_->port(), service_->caFile());
            client.raw().set_keep_alive(true);
            client.raw().set_read_timeout(30);
            status[i] = client.post(kAjax, syncBody("Song " + std::to_string(i), "Band").dump(), kUser).status;
            seenAtAnswer[i] = service_->requests().size();
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_GE(steady_clock::now() - began, milliseconds(1500));
    for (int i = 0; i < connections; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(status[i], 200);
        EXPECT_EQ(seenAtAnswer[i], std::size_t{connections}) << "answered before every request had come in";
    }
}

// Every page, including each 404, is HTML carrying a page marker. The lowercase "eventchanges"
// failing shows that page names are matched case-sensitively.
TEST_F(DemoServiceTest, ServesEveryPageTheProgramOpens)
{
    const struct {
        std::string target;
        int status;
        std::string page;  // the page's "quorvel-page" marker
    } cases[] = {
        {"/index.nsf/instructions.html", 200, "instructions"},
        {"/index.nsf/signin", 200, "signin"},
        {"/gigs.nsf?open&user=demo&pass=wrong", 200, "gigs"},
        {"/djs/demo.nsf?open&user=demo&pass=wrong", 200, "start"},
        {"/djs/demo.nsf", 200, "start"},
        {"/djs/demo.nsf/index.html?open&user=demo&pass=demo%26mix%2B1", 200, "dashboard"},
        {"/djs/demo.nsf/cal/index.html", 200, "cal"},
        {"/djs/demo.nsf/cal/2026/week?open", 200, "cal"},
        {"/djs/demo.nsf/reports.html", 200, "reports"},
        {"/djs/demo.nsf/setup.html", 200, "setup"},
        {"/djs/demo.nsf/websetup.html", 200, "websetup"},
        {"/djs/demo.nsf/cal.html", 200, "calendar"},
        {"/djs/demo.nsf/eventsnew?openview", 200, "eventsnew"},
        {"/djs/demo.nsf/eventspending?openview", 200, "eventspending"},
        {"/djs/demo.nsf/eventsconfirmed?openview", 200, "eventsconfirmed"},
        {"/djs/demo.nsf/appointments?openview", 200, "appointments"},
        {"/djs/demo.nsf/client?openform", 200, "client"},
        {"/djs/demo.nsf/venue?openform", 200, "venue"},
        {"/djs/demo.nsf/resource?openform", 200, "resource"},
        {"/djs/demo.nsf/event?openform", 200, "event"},
        {"/djs/demo.nsf/appointment?openform", 200, "appointment"},
        {"/djs/demo.nsf/blackouts?openview", 200, "blackouts"},
        {"/djs/demo.nsf/eventChanges?openview", 200, "eventChanges"},
        {"/djs/demo.nsf/tasks?open", 200, "tasks"},
        {"/djs/demo.nsf/actions?openview", 200, "actions"},
        {"/djs/demo.nsf/musicByTitle?open", 200, "musicByTitle"},
        {"/djs/demo.nsf/musicByArtist?open", 200, "musicByArtist"},
        {"/djs/demo.nsf/musicdb.html", 200, "musicdb"},
        {"/community.html", 200, "community"},
        {"/djs/demo.nsf/eventchanges?openview", 404, "notfound"},
        {"/djs/other.nsf/index.html", 404, "notfound"},
        {"/index.nsf/login.html", 404, "notfound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const Reply r = client_->get(c.target);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
        EXPECT_NE(r.body.find("<meta name=\"quorvel-page\" content=\"" + c.page + "\">"), std::string::npos);
    }
    // The root answers with a redirect to the instructions page.
    EXPECT_EQ(client_->get("/").location, "/index.nsf/instructions.html");
    // Extra or different segments after the database path are 404, even for an authorised DJ.
    EXPECT_EQ(client_->post("/djs/demo.nsf/elsewhere?open", "{}", kUser).status, 404);
    EXPECT_EQ(client_->post("/djs/demo.nsf/ajax/more", "{}", kUser).status, 404);
    // A PUT to the known ajax path is refused as 405, not 404; raw() is used because the wrapper
    // has no put.
    const auto put = client_->raw().Put("/djs/demo.nsf/ajax", "{}", "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 405);
}

// Reads the data-match attribute of the credentials element. It returns "missing" when the element
// is absent, so a changed page fails visibly rather than matching by accident.
std::string credentialMatch(const std::string& html)
{
    std::smatch m;
    if (!std::regex_search(html, m, std::regex("id=\"credentials\" data-match=\"([a-z]+)\"")))
        return "missing";
    return m[1];
}

// The password contains '#', '&', '+', '=', a space and '%', so every query encoding rule matters.
// Matching uses percent-decoding with either hex case, '+' read as a blank, any parameter order
// and an encoded user name. "none" means no user or password was given at all.
TEST_F(DemoServiceTest, PagesDecodeTheCredentialsInTheirAddress)
{
    Options options;
    options.password = "a#b&c+d=e %";
    startWith(options);
    const struct {
        const char* query;
        const char* match;
    } cases[] = {
        {"open&user=demo&pass=a%23b%26c%2Bd%3De%20%25", "yes"},
        {"open&user=demo&pass=a%23b%26c%2bd%3de+%25", "yes"},
        {"open&user=d%65mo&pass=a%23b%26c%2Bd%3De%20%25", "yes"},
        {"open&pass=a%23b%26c%2Bd%3De%20%25&user=demo", "yes"},
        {"open&user=demo&pass=a", "no"},                      // '#' unencoded: the rest never reaches the service
        {"open&user=demo&pass=a%23b&c+d=e", "no"},            // '&' unencoded splits the password
        {"open&user=demo&pass=a%23b%26c+d%3De%20%25", "no"},  // '+' unencoded reads as a blank
        {"open&user=demo&pass=", "no"},
        {"open&user=demo", "no"},
        {"open", "none"},
    };
    const struct {
        std::string page;
        bool signsIn;  // matching credentials sign in and move on instead of showing the page
    } pages[] = {{"/djs/demo.nsf?", true}, {"/gigs.nsf?", true}, {"/djs/demo.nsf/index.html?", false}};
    for (const auto& page : pages) {
        for (const auto& c : cases) {
            SCOPED_TRACE(page.page + c.query);
            const Reply r = client_->get(page.page + c.query);
            // The decoded password's start must never be echoed in any page, whatever the outcome.
            EXPECT_EQ(r.body.find("a#b"), std::string::npos) << "a page never shows the password";
            // Start pages turn matching credentials into a 303 with a session cookie. The
            // dashboard only reports the match and never sets a cookie.
            if (page.signsIn && std::string(c.match) == "yes") {
                EXPECT_EQ(r.status, 303);
                EXPECT_FALSE(r.setCookie.empty());
                continue;
            }
            ASSERT_EQ(r.status, 200);
            EXPECT_EQ(credentialMatch(r.body), c.match);
            EXPECT_TRUE(r.setCookie.empty());
        }
    }
}

// Same approach as credentialMatch, for the session element's data-signed-in attribute.
std::string sessionMark(const std::string& html)
{
    std::smatch m;
    if (!std::regex_search(html, m, std::regex("id=\"session\" data-signed-in=\"([a-z]+)\"")))
        return "missing";
    return m[1];
}

// "QuorvelSession=abc; Path=/; ..." gives "QuorvelSession=abc", as a browser sends it back.
std::string cookieOf(const std::string& setCookie)
{
    return setCookie.substr(0, setCookie.find(';'));
}

// Both start pages sign in with a 303 to the calendar and set a session cookie with Path=/, Secure
// and HttpOnly. That cookie then marks the calendar, the start page and other pages as signed in.
TEST_F(DemoServiceTest, StartPagesSignTheBrowserInAndMoveOnToTheCalendar)
{
    for (const std::string start :
         {"/djs/demo.nsf?open&user=demo&pass=demo%26mix%2B1", "/gigs.nsf?open&user=demo&pass=demo%26mix%2B1"}) {
        SCOPED_TRACE(start);
        const Reply signIn = client_->get(start);
        EXPECT_EQ(signIn.status, 303);
        EXPECT_EQ(signIn.location, "/djs/demo.nsf/cal/index.html");
        EXPECT_EQ(signIn.setCookie.rfind("QuorvelSession=", 0), 0u) << signIn.setCookie;
        for (const char* attribute : {"; Path=/", "; Secure", "; HttpOnly"})
            EXPECT_NE(signIn.setCookie.find(attribute), std::string::npos) << attribute;
        // Strips the cookie attributes so the cookie can be sent back the way a browser would.
        const std::string cookie = cookieOf(signIn.setCookie);

        const Reply calendar = client_->get(signIn.location, "", cookie);
        EXPECT_EQ(calendar.status, 200);
        EXPECT_EQ(sessionMark(calendar.body), "yes");
        // The program opens its url once more after reaching the calendar: no credentials, no second redirect.
        const Reply again = client_->get("/djs/demo.nsf", "", cookie);
        EXPECT_EQ(again.status, 200);
        EXPECT_EQ(sessionMark(again.body), "yes");
        EXPECT_EQ(sessionMark(client_->get("/djs/demo.nsf/reports.html", "", cookie).body), "yes");
    }

    // No cookie, an unknown session id or an unrelated cookie each leave a page unsigned, and all
    // still get 200.
    const struct {
        const char* name;
        std::string cookie;
    } strangers[] = {
        {"no cookie", ""},
        {"a made-up session", "QuorvelSession=0123456789abcdef0123456789abcdef"},
        {"another cookie", "other=1"},
    };
    for (const auto& s : strangers) {
        SCOPED_TRACE(s.name);
        const Reply page = client_->get("/djs/demo.nsf/reports.html", "", s.cookie);
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(sessionMark(page.body), "no");
    }

    // A session lives as long as the service that set it.
    const std::string cookie = cookieOf(client_->get("/djs/demo.nsf?open&user=demo&pass=demo%26mix%2B1").setCookie);
    // startWith builds a new service, which doesn't know the cookie the old one issued.
    startWith(Options{});
    EXPECT_EQ(sessionMark(client_->get("/djs/demo.nsf/reports.html", "", cookie).body), "no");
}

// A form POST with the right password gives a 303 to a calendar page plus a working session
// cookie. A wrong one gets a 200 page with an error message, no redirect and no cookie.
TEST_F(DemoServiceTest, WebSignInLeadsToACalendarPage)
{
    const std::string form = "application/x-www-form-urlencoded";
    const Reply good = client_->post("/index.nsf/signin", "user=demo&pass=demo%26mix%2B1", "", form);
    EXPECT_EQ(good.status, 303);
    EXPECT_EQ(good.location.rfind("/djs/demo.nsf/cal/", 0), 0u) << good.location;
    const Reply calendar = client_->get(good.location, "", cookieOf(good.setCookie));
    EXPECT_EQ(calendar.status, 200);
    EXPECT_EQ(sessionMark(calendar.body), "yes");

    const Reply bad = client_->post("/index.nsf/signin", "user=demo&pass=demo", "", form);
    EXPECT_EQ(bad.status, 200);
    EXPECT_TRUE(bad.location.empty());
    EXPECT_TRUE(bad.setCookie.empty());
    EXPECT_NE(bad.body.find("Wrong user name or password"), std::string::npos);

    const std::string instructions = client_->get("/index.nsf/instructions.html").body;
    // The instructions page must link to the web sign-in form.
    EXPECT_NE(instructions.find("href=\"/index.nsf/signin\""), std::string::npos);
}

// Without a certDir the service makes its own folder for the CA. Once the service is destroyed at
// the end of the inner block, the folder containing caFile is gone.
TEST(DemoServiceAlone, WithoutACertificateFolderUsesAPrivateOneAndRemovesIt)
{
    std::filesystem::path caFile;
    {
        DemoService service{Options{}};
        service.start();
        caFile = service.caFile();
        ASSERT_TRUE(std::filesystem::exists(caFile));
        Client client(service.port(), service.caFile());
        EXPECT_EQ(client.get("/index.nsf/login?open", kUser).status, 200);
    }
    EXPECT_FALSE(std::filesystem::exists(caFile.parent_path()));
}

// A second service on the running service's port must throw from start(). certDir is set by hand
// here because startWith isn't used.
TEST_F(DemoServiceTest, StartFailsWhenThePortIsTaken)
{
    Options options;
    options.certDir = certs_->path().string();
    options.port = service_->port();
    DemoService second(options);
    EXPECT_THROW(second.start(), std::runtime_error);
}

}  // namespace
}  // namespace demo
