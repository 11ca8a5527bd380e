#include "demo_fixture.h"
#include "http_client.h"
#include "json_table.h"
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

class ServiceOverHttps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { demo_ = new DemoFixture; }
    static void TearDownTestSuite()
    {
        delete demo_;
        demo_ = nullptr;
    }
    void SetUp() override
    {
        demo_->service().clearRequests();
        demo_->service().setOverride({});
    }
    demo::DemoService& service() { return demo_->service(); }
    const ServiceSettings& settings() { return demo_->settings(); }
    QString url() { return serviceUrl(demo_->domain(), "djs/demo.nsf"); }
    demo::RecordedRequest onlyRequest()
    {
        const auto all = service().requests();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? demo::RecordedRequest{} : all.back();
    }

    static DemoFixture* demo_;
};
DemoFixture* ServiceOverHttps::demo_ = nullptr;

TEST_F(ServiceOverHttps, CommandsCarryTheirHeadersCredentialsAndBodies)
{
    ServiceCommands commands(settings());
    commands.setEndpoints(url());
    JsonTable events(eventListColumns()), details(eventDetailsColumns()), requests(requestListColumns());
    const std::string account = basic(demo_->options().accountUser, demo_->options().accountPassword);

    commands.getEvents("demo", "admin", QDate::currentDate(), events);
    auto r = onlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/djs/demo.nsf/ajax");
    EXPECT_EQ(r.query, "open");
    EXPECT_EQ(header(r, "Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
    EXPECT_EQ(header(r, "Accept-Charset"), "utf-8, *;q=0.8");
    EXPECT_EQ(header(r, "Content-Type"), "application/json");
    EXPECT_EQ(header(r, "Authorization"), account);
    EXPECT_EQ(r.body, getEventsBody("demo", "admin", QDate::currentDate()).toStdString());
    ASSERT_GT(events.rowCount(), 0) << "the demo has events today";
    const QString unid = events.value(0, "unid");

    service().clearRequests();
    commands.getFields("demo", "admin", unid, details);
    commands.requestsFeed(unid, requests);
    const auto both = service().requests();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].body, getFieldsBody("demo", "admin", unid).toStdString());
    EXPECT_EQ(both[1].path, "/djs/demo.nsf/rss_qmdb");
    EXPECT_EQ(both[1].body, requestsFeedBody(unid).toStdString());
    EXPECT_EQ(header(both[1], "Authorization"), account);
    EXPECT_EQ(details.rowCount(), 1);
    EXPECT_FALSE(details.value(0, "eventName").isEmpty());
    EXPECT_GT(requests.rowCount(), 0);
}

TEST_F(ServiceOverHttps, SavePlaylistUsesTheDjsCredentialsAndPlainJsonAccept)
{
    const std::vector<PlayedSong> songs = {{"Song \"A\"", "Artist", "/music/a.mp3", "03:10"}};
    savePlaylist(demo_->domain(), "djs/demo.nsf", "demo", "demo&mix+1", "EVENT1", songs);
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
    const HttpAnswer ok = signIn(client, settings(), "demo", "demo&mix+1");
    EXPECT_EQ(ok.status, 200);
    const auto r = service().requests().back();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/index.nsf/login");
    EXPECT_EQ(header(r, "Authorization"), basic("demo", "demo&mix+1"));

    EXPECT_EQ(signIn(client, settings(), "demo", "wrong").status, 401);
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
    };
    const Case cases[] = {
        {"server error", {500, "text/html", "<h1>oops</h1>", 0}, 30000ms, true, "500"},
        {"bad gateway", {502, "text/plain", "", 0}, 30000ms, true, "502"},
        {"slow answer", {200, "application/json", "{}", 3000}, 400ms, true, "timed out"},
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
                client.post("{}");
                ADD_FAILURE() << "no error";
            } catch (const ServiceError& e) {
                EXPECT_TRUE(QString(e.what()).contains(address)) << e.what();
                EXPECT_TRUE(QString(e.what()).contains(c.cause)) << e.what();
            }
        } else {
            const HttpAnswer a = client.post("{}");
            EXPECT_EQ(a.status, c.scripted.status);
            EXPECT_EQ(a.body.toStdString(), c.scripted.body);
        }
    }
}

TEST_F(ServiceOverHttps, FailedTableCallLeavesTheTable)
{
    ServiceCommands commands(settings());
    commands.setEndpoints(url());
    JsonTable events(eventListColumns());
    commands.getEvents("demo", "admin", QDate::currentDate(), events);
    const int rows = events.rowCount();
    ASSERT_GT(rows, 0);

    service().setOverride([](const demo::RecordedRequest&) {
        return std::optional(demo::ScriptedAnswer{500, "text/plain", "down", 0});
    });
    EXPECT_THROW(commands.getEvents("demo", "admin", QDate::currentDate(), events), ServiceError);
    EXPECT_EQ(events.rowCount(), rows);

    service().setOverride([](const demo::RecordedRequest&) {
        return std::optional(demo::ScriptedAnswer{200, "application/json", R"({"status":"ok"})", 0});
    });
    EXPECT_THROW(commands.getEvents("demo", "admin", QDate::currentDate(), events), ServiceError);
    EXPECT_EQ(events.rowCount(), rows);
}

TEST_F(ServiceOverHttps, RedirectsAreFollowedAndCookiesComeBack)
{
    service().setOverride([](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
        if (r.path == "/moved")
            return demo::ScriptedAnswer{302, "text/html", "", 0, {{"Location", "/index.nsf/login?open"}}};
        if (r.path == "/cookie")
            return demo::ScriptedAnswer{200, "application/json", "{}", 0, {{"Set-Cookie", "qsession=abc123; Path=/; Secure"}}};
        return std::nullopt;
    });
    HttpClient client;
    client.setCredentials("demo", "demo&mix+1");
    client.setUrl(QString::fromStdString(service().baseUrl()) + "/moved");
    EXPECT_EQ(client.get().status, 200) << "the redirect kept the credentials";

    client.setUrl(QString::fromStdString(service().baseUrl()) + "/cookie");
    client.post("{}");
    client.setUrl(commandEndpoint(url()));
    client.post("{}");
    EXPECT_EQ(header(service().requests().back(), "Cookie"), "qsession=abc123");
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
        client.post("{}");
        ADD_FAILURE() << "no error";
    } catch (const ServiceError& e) {
        EXPECT_TRUE(QString(e.what()).contains(address)) << e.what();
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
    EXPECT_THROW(client.post("{}"), ServiceError);
    QSslConfiguration::setDefaultConfiguration(trusted);
    EXPECT_TRUE(service().requests().empty());
}

}  // namespace
