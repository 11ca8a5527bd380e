#include "demo_suite.h"
#include "http_client.h"
#include "service_commands.h"

#include <QSslConfiguration>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

std::string header(const demo::RecordedRequest& r, const std::string& name)
{
    for (const auto& [key, value] : r.headers)
        if (QString::fromStdString(key).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            return value;
    return "<none>";
}

std::string basic(const std::string& user, const std::string& password)
{
    return "Basic " + QByteArray::fromStdString(user + ":" + password).toBase64().toStdString();
}

class ServiceOverHttps : public DemoSuite {
protected:
    void SetUp() override { DemoSuite::SetUp(); }
    const ServiceSettings& settings() { return demo_->settings(); }
    QString url() { return serviceUrl(demo_->domain(), "djs/demo.nsf"); }
    demo::RecordedRequest onlyRequest()
    {
        const auto all = service().requests();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? demo::RecordedRequest{} : all.back();
    }
};

TEST_F(ServiceOverHttps, CommandsCarryTheirHeadersCredentialsAndBodies)
{
    ServiceCommands commands(settings());
    commands.setEndpoints(url());
    const std::string account = basic(demo_->options().accountUser, demo_->options().accountPassword);

    const std::vector<Event> events = resultOf(commands.getEvents("demo", "admin", QDate::currentDate()));
    auto r = onlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/djs/demo.nsf/ajax");
    EXPECT_EQ(r.query, "open");
    EXPECT_EQ(header(r, "Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
    EXPECT_EQ(header(r, "Accept-Charset"), "utf-8, *;q=0.8");
    EXPECT_EQ(header(r, "Content-Type"), "application/json");
    EXPECT_EQ(header(r, "Authorization"), account);
    EXPECT_EQ(r.body, getEventsBody("demo", "admin", QDate::currentDate()).toStdString());
    ASSERT_GT(events.size(), 0u) << "the demo has events today";
    const QString unid = events[0].unid;

    service().clearRequests();
    const std::optional<EventDetails> details = resultOf(commands.getFields("demo", "admin", unid));
    const std::vector<EventRequest> requests = resultOf(commands.requestsFeed(unid));
    const auto both = service().requests();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].body, getFieldsBody("demo", "admin", unid).toStdString());
    EXPECT_EQ(both[1].path, "/djs/demo.nsf/rss_qmdb");
    EXPECT_EQ(both[1].body, requestsFeedBody(unid).toStdString());
    EXPECT_EQ(header(both[1], "Authorization"), account);
    ASSERT_TRUE(details.has_value());
    EXPECT_FALSE(details->name.isEmpty());
    EXPECT_GT(requests.size(), 0u);
}

TEST_F(ServiceOverHttps, SavePlaylistUsesTheDjsCredentialsAndPlainJsonAccept)
{
    const std::vector<PlayedSong> songs = {{"Song \"A\"", "Artist", "/music/a.mp3", "03:10"}};
    resultOf(savePlaylist(demo_->domain(), "djs/demo.nsf", "demo", "demo&mix+1", "EVENT1", songs));
    const auto r = onlyRequest();
    EXPECT_EQ(header(r, "Accept"), "application/json");
    EXPECT_EQ(header(r, "Authorization"), basic("demo", "demo&mix+1"));
    EXPECT_EQ(r.body, savePlaylistBody("EVENT1", songs).toStdString());
    ASSERT_FALSE(service().savedPlaylists().empty());
    EXPECT_EQ(service().savedPlaylists().back()["unid"], "EVENT1");
}

TEST_F(ServiceOverHttps, SignInAnswersByCredentials)
{
    HttpClient client;
    const HttpAnswer ok = resultOf(signIn(client, settings(), "demo", "demo&mix+1"));
    EXPECT_EQ(ok.status, 200);
    const auto r = service().requests().back();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/index.nsf/login");
    EXPECT_EQ(header(r, "Authorization"), basic("demo", "demo&mix+1"));

    EXPECT_EQ(resultOf(signIn(client, settings(), "demo", "wrong")).status, 401);
}

TEST_F(ServiceOverHttps, FailuresNameTheAddressAndTheCause)
{
    HttpClient client;
    client.setUrl(commandEndpoint(url()));
    const QString address = commandEndpoint(url());

    struct Case {
        const char* what;
        demo::ScriptedAnswer scripted;
        std::chrono::milliseconds timeout;
        bool throws;
        const char* cause;
        ServiceError::Reach reach = ServiceError::Reach::Answered;
    };
    const Case cases[] = {
        {"server error", {500, "text/html", "<h1>oops</h1>", 0}, 30000ms, true, "500"},
        {"bad gateway", {502, "text/plain", "", 0}, 30000ms, true, "502"},
        // Sent, and no answer: the service may have acted on it.
        {"slow answer", {200, "application/json", "{}", 3000}, 400ms, true, "timed out", ServiceError::Reach::NoAnswer},
        {"not found is handed on", {404, "text/html", "missing", 0}, 30000ms, false, ""},
        {"unauthorised is handed on", {401, "text/plain", "no", 0}, 30000ms, false, ""},
        {"bad request is handed on", {400, "text/plain", "bad", 0}, 30000ms, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service().setOverride([&](const demo::RecordedRequest&) { return std::optional(c.scripted); });
        client.setTimeout(c.timeout);
        if (c.throws) {
            try {
                resultOf(client.post("{}"));
                ADD_FAILURE() << "no error";
            } catch (const ServiceError& e) {
                EXPECT_TRUE(QString(e.what()).contains(address)) << e.what();
                EXPECT_TRUE(QString(e.what()).contains(c.cause)) << e.what();
                EXPECT_EQ(e.reach(), c.reach) << e.what();
            }
        } else {
            const HttpAnswer a = resultOf(client.post("{}"));
            EXPECT_EQ(a.status, c.scripted.status);
            EXPECT_EQ(a.body.toStdString(), c.scripted.body);
        }
    }
}

TEST(HttpClientAddress, AnAddressThatDoesNotParseIsNamedAsItStandsWithoutUserInformation)
{
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"https://127.0.0.1:8443djs/demo.nsfajax?open", "https://127.0.0.1:8443djs/demo.nsfajax?open"},
        {"https://dj:secret@host:99x/ajax", "https://host:99x/ajax"},
    };
    for (const Case& c : cases) {
        HttpClient client;
        client.setUrl(c.url);
        try {
            resultOf(client.post("{}"));
            ADD_FAILURE() << "no error for " << c.url;
        } catch (const ServiceError& e) {
            EXPECT_EQ(std::string(e.what()), "The service address \"" + std::string(c.shown) + "\" is not valid");
        }
    }
    EXPECT_EQ(HttpClient::printable("https://dj:secret@example.com/x"), "https://example.com/x");
}

TEST_F(ServiceOverHttps, FailedTableCallLeavesTheTable)
{
    ServiceCommands commands(settings());
    commands.setEndpoints(url());
    std::vector<Event> events = resultOf(commands.getEvents("demo", "admin", QDate::currentDate()));
    const std::size_t rows = events.size();
    ASSERT_GT(rows, 0u);

    service().setOverride([](const demo::RecordedRequest&) {
        return std::optional(demo::ScriptedAnswer{500, "text/plain", "down", 0});
    });
    EXPECT_THROW(events = resultOf(commands.getEvents("demo", "admin", QDate::currentDate())), ServiceError);
    EXPECT_EQ(events.size(), rows);

    service().setOverride([](const demo::RecordedRequest&) {
        return std::optional(demo::ScriptedAnswer{200, "application/json", R"({"status":"ok"})", 0});
    });
    EXPECT_THROW(events = resultOf(commands.getEvents("demo", "admin", QDate::currentDate())), ServiceError);
    EXPECT_EQ(events.size(), rows);
}

TEST_F(ServiceOverHttps, RedirectsAreFollowedAndCookiesComeBack)
{
    service().setOverride([](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
        if (r.path == "/moved")
            return demo::ScriptedAnswer{
                302,
                "text/html",
                "",
                0,
                {{"Location", "/index.nsf/login?open"}, {"Set-Cookie", "hop=1; Path=/index.nsf"}}};
        if (r.path == "/cookie")
            return demo::ScriptedAnswer{
                200, "application/json", "{}", 0, {{"Set-Cookie", "qsession=abc123; Path=/; Secure"}}};
        return std::nullopt;
    });
    HttpClient client;
    client.setCredentials("demo", "demo&mix+1");
    client.setUrl(QString::fromStdString(service().baseUrl()) + "/moved");
    EXPECT_EQ(resultOf(client.get()).status, 200) << "the redirect kept the credentials";
    EXPECT_EQ(header(service().requests().back(), "Cookie"), "hop=1") << "a cookie set by the redirect itself";

    client.setUrl(QString::fromStdString(service().baseUrl()) + "/cookie");
    resultOf(client.post("{}"));
    client.setUrl(commandEndpoint(url()));
    resultOf(client.post("{}"));
    EXPECT_EQ(header(service().requests().back(), "Cookie"), "qsession=abc123");
}

TEST_F(ServiceOverHttps, CredentialsFollowRedirectsOnlyWithinTheOrigin)
{
    DemoFixture elsewhere;  // the same authority on another port: another origin
    elsewhere.service().setOverride([](const demo::RecordedRequest&) {
        return std::optional(demo::ScriptedAnswer{200, "application/json", "{}", 0});
    });
    const std::string credentials = basic("demo", "demo&mix+1");
    const std::string body = R"({"cmd":"getEvents"})";

    struct Case {
        const char* what;
        const char* method;
        int status;
        bool otherOrigin;
        const char* arrivesAs;
        bool bodyKept;
    };
    const Case cases[] = {
        {"302 within the origin", "GET", 302, false, "GET", false},
        {"302 to another origin", "GET", 302, true, "GET", false},
        {"307 within the origin keeps the POST", "POST", 307, false, "POST", true},
        {"307 to another origin keeps the POST", "POST", 307, true, "POST", true},
        {"308 to another origin keeps the POST", "POST", 308, true, "POST", true},
        {"301 turns a POST into a GET", "POST", 301, false, "GET", false},
        {"302 elsewhere turns a POST into a GET", "POST", 302, true, "GET", false},
        {"303 turns a POST into a GET", "POST", 303, false, "GET", false},
    };
    HttpClient client;
    client.setCredentials("demo", "demo&mix+1");
    client.setUrl(QString::fromStdString(service().baseUrl()) + "/start");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service().clearRequests();
        elsewhere.service().clearRequests();
        const std::string location = (c.otherOrigin ? elsewhere.service().baseUrl() : "") + "/landing?from=start";
        service().setOverride([&](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
            if (r.path == "/start")
                return demo::ScriptedAnswer{c.status, "text/html", "", 0, {{"Location", location}}};
            if (r.path == "/landing")
                return demo::ScriptedAnswer{200, "application/json", "{}", 0};
            return std::nullopt;
        });

        const HttpAnswer answer =
            resultOf(std::string(c.method) == "POST" ? client.post(QByteArray::fromStdString(body)) : client.get());
        EXPECT_EQ(answer.status, 200);
        const auto here = service().requests();
        const auto there = c.otherOrigin ? elsewhere.service().requests() : here;
        if (here.empty() || there.empty() || there.back().path != "/landing") {
            ADD_FAILURE() << "the redirect was not followed";
            continue;
        }
        EXPECT_EQ(header(here.front(), "Authorization"), credentials);
        const demo::RecordedRequest& landed = there.back();
        EXPECT_EQ(landed.query, "from=start");
        EXPECT_EQ(landed.method, c.arrivesAs);
        EXPECT_EQ(landed.body, c.bodyKept ? body : "");
        EXPECT_EQ(header(landed, "Content-Type"), c.bodyKept ? "application/json" : "<none>");
        EXPECT_EQ(header(landed, "Authorization"), c.otherOrigin ? "<none>" : credentials);
    }
}

TEST_F(ServiceOverHttps, RedirectsThatMustNotBeFollowedFail)
{
    QTcpServer plainHttp;
    ASSERT_TRUE(plainHttp.listen(QHostAddress::LocalHost));
    const std::string insecure = "http://127.0.0.1:" + std::to_string(plainHttp.serverPort()) + "/landing";
    service().setOverride([&](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
        if (r.path == "/downgrade")
            return demo::ScriptedAnswer{302, "text/html", "", 0, {{"Location", insecure}}};
        if (r.path == "/loop")
            return demo::ScriptedAnswer{307, "text/html", "", 0, {{"Location", "/loop"}}};
        return std::nullopt;
    });
    HttpClient client;
    client.setCredentials("demo", "demo&mix+1");
    // Bounds a faulty run that did follow to the plain listener, which never answers.
    client.setTimeout(3000ms);

    const QString downgrade = QString::fromStdString(service().baseUrl()) + "/downgrade";
    client.setUrl(downgrade);
    try {
        resultOf(client.get());
        ADD_FAILURE() << "a redirect from https to http was followed";
    } catch (const ServiceError& e) {
        EXPECT_TRUE(QString(e.what()).contains(downgrade)) << e.what();
        EXPECT_FALSE(QString(e.what()).contains("timed out")) << e.what();
    }
    plainHttp.waitForNewConnection(0);
    EXPECT_FALSE(plainHttp.hasPendingConnections()) << "the credentials went out unencrypted";

    service().clearRequests();
    client.setUrl(QString::fromStdString(service().baseUrl()) + "/loop");
    EXPECT_THROW(resultOf(client.post("{}")), ServiceError);
    EXPECT_EQ(service().requests().size(), static_cast<std::size_t>(HttpClient::maxRedirects + 1));
}

TEST(HttpClientAddress, CredentialsAreNeverSentToAnAddressThatIsNotHttps)
{
    QTcpServer plainHttp;
    ASSERT_TRUE(plainHttp.listen(QHostAddress::LocalHost));
    const QString port = QString::number(plainHttp.serverPort());
    for (const QString& address : {"http://127.0.0.1:" + port + "/djs/demo.nsf/ajax?open",
                                   "HTTP://127.0.0.1:" + port + "/djs/demo.nsf/ajax?open"}) {
        SCOPED_TRACE(address.toStdString());
        HttpClient client;
        client.setCredentials("demo", "demo&mix+1");
        client.setUrl(address);
        // Bounds a faulty client that did connect to the listener, which never answers.
        client.setTimeout(2000ms);
        try {
            resultOf(client.post(R"({"cmd":"syncSong"})"));
            ADD_FAILURE() << "the request went out";
        } catch (const ServiceError& e) {
            EXPECT_TRUE(QString(e.what()).contains("http://127.0.0.1:" + port + "/djs/demo.nsf/ajax?open")) << e.what();
            EXPECT_TRUE(QString(e.what()).contains("https")) << e.what();
            EXPECT_FALSE(QString(e.what()).contains("timed out")) << e.what();
        }
        plainHttp.waitForNewConnection(100);
        EXPECT_FALSE(plainHttp.hasPendingConnections()) << "the credentials went out unencrypted";
    }
}

// An answer past the limit is refused and its connection closed, whether its length was said or not.
TEST_F(ServiceOverHttps, AnAnswerLargerThanTheLimitIsRefused)
{
    HttpClient client;
    client.setUrl(commandEndpoint(url()));
    client.setMaxBodyBytes(64 * 1024);
    const struct {
        std::size_t bytes;
        bool refused;
    } cases[] = {{64 * 1024, false}, {64 * 1024 + 1, true}, {4 * 1024 * 1024, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        service().setOverride([&](const demo::RecordedRequest&) {
            return std::optional(demo::ScriptedAnswer{200, "application/json", std::string(c.bytes, ' '), 0});
        });
        if (!c.refused) {
            EXPECT_EQ(resultOf(client.post("{}")).body.size(), static_cast<qsizetype>(c.bytes));
            continue;
        }
        try {
            resultOf(client.post("{}"));
            ADD_FAILURE() << "no error";
        } catch (const ServiceError& e) {
            EXPECT_TRUE(QString(e.what()).contains("is larger than 64 kB")) << e.what();
            EXPECT_EQ(e.reach(), ServiceError::Reach::Answered);
        }
    }
}

TEST_F(ServiceOverHttps, NoServiceListening)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    HttpClient client;
    const QString address = QString("https://127.0.0.1:%1/p/ajax?open").arg(port);
    client.setUrl(address);
    try {
        resultOf(client.post("{}"));
        ADD_FAILURE() << "no error";
    } catch (const ServiceError& e) {
        EXPECT_TRUE(QString(e.what()).contains(address)) << e.what();
        EXPECT_TRUE(e.unreachable()) << e.what();
    }
}

TEST_F(ServiceOverHttps, CertificateFromAnUntrustedAuthorityIsRefused)
{
    const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    QSslConfiguration systemOnly = trusted;
    systemOnly.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(systemOnly);

    HttpClient client;
    client.setUrl(commandEndpoint(url()));
    try {
        resultOf(client.post("{}"));
        ADD_FAILURE() << "no error";
    } catch (const ServiceError& e) {
        // The handshake never completed, so nothing of the request left.
        EXPECT_TRUE(e.unreachable()) << e.what();
    }
    QSslConfiguration::setDefaultConfiguration(trusted);
    EXPECT_TRUE(service().requests().empty());
}

}  // namespace
