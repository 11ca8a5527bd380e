/*
 * Runs the real windows (main window, settings window, the window that reads a database file's
 * first song, message dialogs) against one demo service shared by all tests, and checks menus,
 * start pages, sign-in, certificate handling, browser storage and what reaches Qt's message log.
 * Windows builds the core, the main window and the settings window on a temporary profile,
 * optionally storing a profile first, and links them. Pages load asynchronously, so tests wait
 * with waitUntil on page addresses, page markers read by script, signals or the service's request
 * log. Tests that script the demo service's answers clear that script afterwards, since every
 * later test uses the same service.
 */
#include "application.h"
#include "calendar_view.h"
#include "certificate_store.h"
#include "certificate_trust.h"
#include "demo_fixture.h"
#include "dialog_prompts.h"
#include "frm_home.h"
#include "frm_settings.h"
#include "frm_vdj.h"
#include "job_runner.h"
#include "profile_store.h"
#include "scripted_prompts.h"
#include "song_repository.h"
#include "temp_profile.h"
#include "test_env.h"
#include "virtualdj_database.h"
#include "web_browser.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

// A function-local static, so the demo service starts on first use and lives across all tests;
// tests read its request log and install answer scripts on it.
DemoFixture& demoService()
{
    static DemoFixture demo;
    return demo;
}

// The main window and the settings window on a profile of their own, pointed at the demo service.
struct Windows {
    // Declared first, because the store reference and every window below depend on it.
    TempProfile keys;
    const ProfileStore& store = keys.store;
    ServiceSettings settings = demoService().settings();
    ScriptedPrompts prompts;
    // Built in the constructor after the optional profile is stored, so the core reads that
    // profile; members are destroyed in reverse order, the settings window first, then the main
    // window, then the core.
    std::unique_ptr<TandrelCore> core;
    std::unique_ptr<TfrmHome> home;
    std::unique_ptr<TfrmSettings> frmSettings;

    // A null access stores nothing and gives a first start; any other value, the empty one
    // included, stores the demo user's profile with that access on the demo's domain.
    explicit Windows(const QString& access = QString(), const QString& password = "demo&mix+1")
    {
        if (!access.isNull()) {
            Tprofile p;
            p.user = "demo";
            p.password = password;
            p.path = "djs/demo.nsf";
            p.domain = demoService().domain();
            p.access = access;
            store.saveProfile(p);
        }
        core = std::make_unique<TandrelCore>(settings, prompts, store);
        home = std::make_unique<TfrmHome>(*core);
        frmSettings = std::make_unique<TfrmSettings>(*home, settings, store, prompts);
        // Only the settings window is given; the three other window slots stay null.
        home->setWindows(frmSettings.get(), nullptr, nullptr, nullptr);
    }
    // What the store holds now, not the profile the core keeps in memory.
    Tprofile stored() const { return keys.load(); }
    template <typename T>
    T* control(const char* name) const
    {
        // Looks a control up by object name among the settings window's children; null when there
        // is none.
        return frmSettings->findChild<T*>(name);
    }
    // Waits for the answer to Authenticate.
    bool signedIn() const
    {
        // signingIn stays true from Authenticate until its answer; false after 30 s when it never
        // came.
        return waitUntil([&] { return !frmSettings->signingIn(); }, 30000);
    }
    bool waitForPage(const QString& part)
    {
        // Any part of the main browser's url will do, so a path fragment is enough.
        return waitUntil([&] { return home->webBrowser()->url().toString().contains(part); }, 20000);
    }
};

// Runs `script` in the browser's page and waits for its result, as text; empty when none came.
QString evaluate(WebBrowser* browser, const QString& script)
{
    // The answer may come after a navigation, when this call has long returned.
    auto answer = std::make_shared<std::optional<QString>>();
    // The shared pointer keeps the result slot alive when the callback runs after this function
    // has returned, for instance after the wait gave up.
    browser->page()->runJavaScript(script, [answer](const QVariant& v) { *answer = v.toString(); });
    waitUntil([&] { return answer->has_value(); });
    // Empty when no answer came in time, and also when the result turns into empty text.
    return answer->value_or(QString());
}

// Waits until the browser shows the demo page `id` (its "quorvel-page" marker), loaded to the end.
bool waitForDemoPage(WebBrowser* browser, const QString& id)
{
    // The script gives empty text until readyState is complete, so the marker of a page still
    // loading is never taken; each poll runs a fresh script.
    return waitUntil(
        [&] {
            return evaluate(browser, "document.readyState == 'complete' ? "
                                     "document.querySelector('meta[name=quorvel-page]')?.content ?? '' : ''") == id;
        },
        30000);
}

// Records every Qt message, and where it says it came from, while it lives.
class MessageLog {
public:
    // all joins text, category and file so one check searches every part of a message.
    struct Entry {
        QtMsgType type;
        QString text, category, file;
        QString all() const { return text + " | " + category + " | " + file; }
    };

    // current() points at this log before record is installed, and the destructor puts the
    // previous handler back before clearing it, so record always finds a log while it is
    // installed; a second log made meanwhile would take over as current.
    MessageLog()
    {
        current() = this;
        previous_ = qInstallMessageHandler(&MessageLog::record);
    }
    ~MessageLog()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QList<Entry> entries() const
    {
        // Copied under the lock, since the handler may be called from other threads while a test
        // reads.
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    // A static slot for the one live log, which the static handler has no other way to reach.
    static MessageLog*& current()
    {
        static MessageLog* log = nullptr;
        return log;
    }
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        MessageLog* log = current();
        std::lock_guard lock(log->mutex_);
        log->entries_ << Entry{type, text, QString::fromUtf8(context.category), QString::fromUtf8(context.file)};
    }

    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QList<Entry> entries_;
};

// Flattens a menu into lines: "-" for a separator; a submenu's object name and title, followed by
// its items indented two more spaces; an action's object name and text with "&&" turned back into
// "&", so "Web Tools && Setup" reads "Web Tools & Setup".
QStringList menuLayout(QMenu* menu, const QString& indent = QString())
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            out << indent + "-";
        else if (a->menu())
            out << indent + a->menu()->objectName() + " " + a->text() << menuLayout(a->menu(), indent + "  ");
        else
            out << indent + a->objectName() + " " + a->text().replace("&&", "&");
    }
    return out;
}

// Top-level titles keep their mnemonic "&"; every line below is object name and caption, so the
// check pins both the names other code finds items by and the texts shown.
TEST(MainWindow, CaptionSizesAndTheWholeMenu)
{
    Windows w;
    EXPECT_EQ(w.home->windowTitle(), "Quorvel Tandrel - Alpha 2");
    EXPECT_EQ(w.home->minimumSize(), QSize(1024, 800));

    QStringList layout;
    for (QAction* top : w.home->menuBar()->actions())
        layout << top->text() << menuLayout(top->menu(), "  ");
    const QStringList expected = {
        "&File",
        "  Calendar1 Calendar",
        "  menuHome Dashboard (Home)",
        "  menuConfig System Configuration",
        "  menuWebTools Web Tools & Setup",
        "  -",
        "  Config1 App Settings",
        "  -",
        "  Exit1 Exit",
        "&View",
        "  menuViewNew New Requests",
        "  menuPending Pending Events",
        "  menuBooked Booked Events",
        "  -",
        "  Reminders1 Reminders",
        "    menuAppointments Meetings",
        "    menuNextActions Next Actions",
        "    menuTasks Tasks",
        "    menuBlackouts Blackouts",
        "    menuChangeRequests Change Requests",
        "&Create",
        "  menuCreateAppointment Appointment",
        "  menuCreateEvent Event",
        "  Resource1 Resource",
        "    menuCreateClient Client",
        "    menuCreateVenue Venue",
        "    menuCreateResource Employee",
        "&Music",
        "  menuMusicTitle Music by Title",
        "  menumusicartist Music by Artist",
        "  menumusicdb Quorvel Database",
        "  ManageMusic1 This Computer",
        "&Tools",
        "  menuCalendar Calendar",
        "  menuReporting Reporting",
        "  Mp3Sync1 Mp3 Sync",
        "  menuOutbox Outbox",
        "  est1 Test",
        "&Help",
        "  menuFacebook Quorvel Facebook Group",
        "  menuInstructions Instructions",
    };
    EXPECT_EQ(layout, expected);
}

// With no stored profile Mp3 Sync is hidden, the browser goes to the instructions and nothing is
// told.
TEST(MainWindow, FirstStartHidesMp3SyncAndOpensTheInstructions)
{
    Windows w;
    EXPECT_FALSE(w.home->menuItem("Mp3Sync1")->isVisible());
    EXPECT_TRUE(w.waitForPage("/index.nsf/instructions.html"));
    EXPECT_TRUE(w.prompts.informed.isEmpty());
}

// The first load must succeed, which needs the demo's certificate authority accepted; then the
// "cal" marker and the session element's flag show the credentials in the start page arrived
// unchanged.
TEST(MainWindow, AdminStartPageArrivesWithItsCredentialsIntact)
{
    Windows w("admin");
    EXPECT_TRUE(w.home->menuItem("Mp3Sync1")->isVisible());
    QSignalSpy loaded(w.home->webBrowser()->page(), &QWebEnginePage::loadFinished);
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 30000));
    EXPECT_TRUE(loaded.first().first().toBool()) << "the page signed by the demo's authority was refused";

    // Only matching credentials sign the browser in and lead on to the calendar.
    ASSERT_TRUE(waitForDemoPage(w.home->webBrowser(), "cal"));
    EXPECT_EQ(evaluate(w.home->webBrowser(), "document.getElementById('session').dataset.signedIn"), "yes");
}

// The File menu's Calendar shows the native day panel and hides the browser; Tools > Calendar does
// the reverse and loads the web calendar page.
TEST(MainWindow, CalendarViewAndCalendarPageAreDifferentItems)
{
    Windows w("admin");
    w.home->show();
    w.home->menuItem("Calendar1")->trigger();
    EXPECT_TRUE(w.home->panelToday()->isVisible());
    EXPECT_FALSE(w.home->webBrowser()->isVisible());

    w.home->menuItem("menuCalendar")->trigger();
    EXPECT_FALSE(w.home->panelToday()->isVisible());
    EXPECT_TRUE(w.home->webBrowser()->isVisible());
    EXPECT_TRUE(w.waitForPage("/djs/demo.nsf/cal.html"));
}

// A song database in a fresh folder backs a calendar view whose callback runs Calendar1Click.
// getEvents counts the demo's requests whose body names getEvents; settled waits until the count
// is reached and the view is idle, so the exact count checked after it is final. Each Calendar1
// trigger must add exactly one request.
TEST(MainWindow, FileCalendarShowsTheViewAndLoadsTheDayEveryTime)
{
    Windows w("admin");
    SongRepository db;
    db.conMDBBeforeConnect(freshFolder("home-calendar") + "/qvmusic.db");
    db.openMusicDatabase();
    JobRunner jobs;
    auto* view = new TCalendarView(w.home->service(), w.home->profile(), db, jobs, w.prompts);
    w.home->setCalendarView(view, [view] { view->Calendar1Click(); });
    w.home->show();
    auto getEvents = [] {
        int n = 0;
        for (const auto& r : demoService().service().requests())
            n += r.body.find("\"getEvents\"") != std::string::npos;
        return n;
    };
    const int before = getEvents();
    const auto settled = [&](int sent) {
        return waitUntil([&] { return getEvents() >= sent && !view->logic().isBusy(); });
    };
    w.home->menuItem("Calendar1")->trigger();
    EXPECT_TRUE(view->isVisible());
    ASSERT_TRUE(settled(before + 1));
    EXPECT_EQ(getEvents(), before + 1);
    EXPECT_GT(view->logic().events().rowCount(), 0);
    // Shown again with the date unchanged, it still asks for the day's events.
    w.home->menuItem("menuReporting")->trigger();
    w.home->menuItem("Calendar1")->trigger();
    ASSERT_TRUE(settled(before + 2));
    EXPECT_EQ(getEvents(), before + 2);
}

// A second service with certificates made in a fresh folder has an authority nothing was told to
// trust; its page fails and the service records no request, so the browser refused before sending.
// The first load is awaited and cleared so only the stranger's load is checked.
TEST(MainWindow, BrowserRefusesAnAuthorityTheInstallationDoesNotName)
{
    demo::Options options;
    options.certDir = freshFolder("stranger-certs").toStdString();
    demo::DemoService stranger(options);
    stranger.start();

    Windows w("none");
    QSignalSpy loaded(w.home->webBrowser()->page(), &QWebEnginePage::loadFinished);
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 30000));
    loaded.clear();
    w.home->webBrowser()->navigate(QString::fromStdString(stranger.baseUrl()) + "/index.nsf/instructions.html");
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 30000));
    EXPECT_FALSE(loaded.first().first().toBool());
    EXPECT_TRUE(stranger.requests().empty());
}

TEST(MainWindow, BrowserRefusesACertificateForAnotherHost)
{
    // Made by the demo's own code and trusted like the demo's authority, but naming only another address.
    const QString certs = freshFolder("other-host-certs");
    demo::ServerCertificateSpec otherHost;
    otherHost.names = "IP:127.0.0.2";
    ServiceSettings trust;
    trust.caCertificates = QString::fromStdString(demo::makeCertificates(certs.toStdString(), otherHost).caFile);
    ASSERT_TRUE(trustExtraAuthorities(trust));
    demo::Options options;
    options.certDir = certs.toStdString();
    demo::DemoService elsewhere(options);
    elsewhere.start();

    Windows w("none");
    QSignalSpy loaded(w.home->webBrowser()->page(), &QWebEnginePage::loadFinished);
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 30000));
    EXPECT_TRUE(loaded.first().first().toBool()) << "the demo's own page was refused";
    loaded.clear();
    w.home->webBrowser()->navigate(QString::fromStdString(elsewhere.baseUrl()) + "/index.nsf/instructions.html");
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 30000));
    EXPECT_FALSE(loaded.first().first().toBool());
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(MainWindow, NothingLogsTheCredentialsOfItsPages)
{
    // A page that quotes its own address on the console, the way scripts and Chromium's own errors do.
    auto& demo = demoService().service();
    // Only the start page's path is scripted; any other request gets the demo's usual answer.
    demo.setOverride([](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
        if (r.path != "/djs/demo.nsf")
            return std::nullopt;
        return demo::ScriptedAnswer{200, "text/html; charset=utf-8",
                                    "<!DOCTYPE html><title>start</title><script>console.error('Start page at ' + "
                                    "location.href); console.warn(document.URL); throw new Error(location.search);"
                                    "</script>",
                                    0};
    });
    // Clears the script in its destructor, so an ASSERT that leaves the test early still hands the
    // shared service back unscripted.
    struct Restore {
        demo::DemoService& demo;
        ~Restore() { demo.setOverride({}); }
    } restore{demo};

    // Made before the windows so every message from their start is captured.
    MessageLog log;
    Windows w("admin", "Sup3r&Secret");
    QSignalSpy loaded(w.home->webBrowser()->page(), &QWebEnginePage::loadFinished);
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 30000));
    // Without the password in the page's address the clean log below would prove nothing.
    ASSERT_TRUE(evaluate(w.home->webBrowser(), "location.href").contains("Sup3r")) << "the page must hold the password";

    for (const MessageLog::Entry& e : log.entries())
        EXPECT_FALSE(e.all().contains("Sup3r")) << e.all().toStdString();
}

TEST(MainWindow, NewUserSignsInThroughTheSettingsAndOpensTheServicePages)
{
    Windows w;  // first start
    QStringList addresses;
    // The connection's context object, so the connection ends with the test.
    QObject listening;
    QObject::connect(w.home->webBrowser(), &WebBrowser::contentLoading, &listening,
                     [&](const QString& url) { addresses << url; });
    ASSERT_TRUE(waitForDemoPage(w.home->webBrowser(), "instructions"));

    w.frmSettings->show();
    QTest::keyClicks(w.control<QLineEdit>("fldUser"), "demo");
    QTest::keyClicks(w.control<QLineEdit>("fldPassword"), "demo&mix+1");
    // Button2 is Authenticate and Button1 is Save; Save closes the window.
    QTest::mouseClick(w.control<QPushButton>("Button2"), Qt::LeftButton);
    ASSERT_TRUE(w.signedIn());
    ASSERT_EQ(w.prompts.informed, QStringList{"Authenticated - Close Window"});
    QTest::mouseClick(w.control<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_FALSE(w.frmSettings->isVisible());

    // The start page signs the browser in and moves on to the calendar, which marks the profile connected;
    // the program then opens its url once more, and stays there.
    ASSERT_TRUE(waitUntil([&] { return w.home->session().isConnected(); }, 30000))
        << addresses.join("\n").toStdString();
    EXPECT_TRUE(std::any_of(addresses.begin(), addresses.end(),
                            [](const QString& a) { return a.contains("/djs/demo.nsf/cal/"); }));
    ASSERT_TRUE(waitForDemoPage(w.home->webBrowser(), "start"));
    // The browser ends on the session's url after the program opened it again.
    EXPECT_EQ(w.home->webBrowser()->currentUrl(), w.home->session().url());

    w.home->menuItem("menuReporting")->trigger();
    ASSERT_TRUE(waitForDemoPage(w.home->webBrowser(), "reports"));
    EXPECT_EQ(evaluate(w.home->webBrowser(), "document.getElementById('session')?.dataset.signedIn ?? 'missing'"),
              "yes");
    // No message was told beyond the one from Authenticate.
    EXPECT_EQ(w.prompts.informed, QStringList{"Authenticated - Close Window"});
}

TEST(Browser, AcceptsOnlyAnUnknownAuthorityTheInstallationVouchesFor)
{
    using Error = QWebEngineCertificateError;
    const QString demoCerts = QFileInfo(QString::fromStdString(demoService().service().caFile())).path();
    const QList<QSslCertificate> demo = QSslCertificate::fromPath(demoCerts + "/server.pem");
    ASSERT_EQ(demo.size(), 1);

    // Chromium names only the unknown authority when a chain has several faults; these hide behind it.
    demo::ServerCertificateSpec pastItsTime;
    // Both bounds lie in the past: ten days and one day, counted in seconds.
    pastItsTime.validFrom = -10 * 86400;
    pastItsTime.validUntil = -86400;
    const demo::CertificateFiles expiredSet = demo::makeCertificates(freshFolder("expired").toStdString(), pastItsTime);
    ServiceSettings trust;
    trust.caCertificates = QString::fromStdString(expiredSet.caFile);
    // The expired set's authority is trusted, so its expiry is the only thing against that chain.
    ASSERT_TRUE(trustExtraAuthorities(trust));
    const QList<QSslCertificate> expired = QSslCertificate::fromPath(QString::fromStdString(expiredSet.certFile));
    const QList<QSslCertificate> stranger = QSslCertificate::fromPath(
        QString::fromStdString(demo::makeCertificates(freshFolder("stranger").toStdString(), {}).certFile));

    const struct {
        const char* name;
        Error::Type type;
        QList<QSslCertificate> chain;
        QString host;
        bool accepted;
    } cases[] = {
        {"the demo's certificate", Error::CertificateAuthorityInvalid, demo, "127.0.0.1", true},
        {"the demo's certificate by name", Error::CertificateAuthorityInvalid, demo, "localhost", true},
        {"the demo's certificate over IPv6", Error::CertificateAuthorityInvalid, demo, "::1", true},
        {"served to another host", Error::CertificateAuthorityInvalid, demo, "127.0.0.2", false},
        {"expired", Error::CertificateAuthorityInvalid, expired, "127.0.0.1", false},
        {"an authority nobody named", Error::CertificateAuthorityInvalid, stranger, "127.0.0.1", false},
        {"no chain", Error::CertificateAuthorityInvalid, {}, "127.0.0.1", false},
        {"name refused by Chromium", Error::CertificateCommonNameInvalid, demo, "127.0.0.1", false},
        {"date refused by Chromium", Error::CertificateDateInvalid, demo, "127.0.0.1", false},
        {"weak signature", Error::CertificateWeakSignatureAlgorithm, demo, "127.0.0.1", false},
        {"revoked", Error::CertificateRevoked, demo, "127.0.0.1", false},
        {"no transparency", Error::CertificateTransparencyRequired, demo, "127.0.0.1", false},
        {"valid too long", Error::CertificateValidityTooLong, demo, "127.0.0.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebBrowser::acceptsCertificateError(c.type, c.chain, c.host), c.accepted) << c.name;
}

// The start pages' addresses carry the password; no HTTP cache keeps them on disk, not even one an
// earlier version left there.
TEST(Browser, KeepsItsHttpCacheInMemory)
{
    // A cache folder holding an entry with a credential-bearing address is planted before the
    // browser is made; constructing WebBrowser must delete that folder, keep its HTTP cache in
    // memory and still keep cookies in the storage folder.
    const QString earlierCache = WebBrowser::storageFolder() + "/cache";
    QDir().mkpath(earlierCache + "/Cache/Cache_Data");
    QFile entry(earlierCache + "/Cache/Cache_Data/f_000001");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("https://127.0.0.1/djs/demo.nsf?open&user=demo&pass=demo%26mix%2B1");
    entry.close();

    WebBrowser browser;
    const QWebEngineProfile* profile = browser.page()->profile();
    EXPECT_EQ(profile->httpCacheType(), QWebEngineProfile::MemoryHttpCache);
    EXPECT_FALSE(QFileInfo::exists(earlierCache));
    // The sign-in still survives a restart.
    EXPECT_EQ(profile->persistentStoragePath(), WebBrowser::storageFolder());
    EXPECT_EQ(profile->persistentCookiesPolicy(), QWebEngineProfile::ForcePersistentCookies);
}

TEST(Browser, GoesAwayWithoutWarnings)
{
    MessageLog log;
    {
        // Inner scope, so the browser is destroyed while the log still records.
        WebBrowser browser;
        QSignalSpy loaded(browser.page(), &QWebEnginePage::loadFinished);
        browser.navigate(QString::fromStdString(demoService().service().baseUrl()) + "/index.nsf/instructions.html");
        ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 30000));
        EXPECT_TRUE(loaded.first().first().toBool());
    }
    // Destroying a browser just after a load must log no "still not deleted" message.
    for (const MessageLog::Entry& e : log.entries())
        EXPECT_FALSE(e.text.contains("still not deleted")) << e.all().toStdString();
}

// Going straight to a /cal/ page of the demo's database marks the session connected and sends the
// browser to the first-run profile's login page.
TEST(MainWindow, ReachingTheWebCalendarMarksTheProfileConnected)
{
    Windows w;  // first run
    ASSERT_FALSE(w.home->session().isConnected());
    w.home->webBrowser()->navigate(QString::fromStdString(demoService().service().baseUrl()) +
                                   "/djs/demo.nsf/cal/index.html");
    ASSERT_TRUE(waitUntil([&] { return w.home->session().isConnected(); }, 20000));
    EXPECT_TRUE(w.waitForPage("/index.nsf/login.html"));
}

// FormActivate fills the fields from the core's profile, the password masked and the path
// read-only. chkVDJ stays hidden while folder_vdj is empty yet still holds the stored choice,
// which Save writes back; it shows once folder_vdj is set. Fields carry accessible names and the
// user label points at its field.
TEST(SettingsWindow, ShowsTheProfileAndItsVirtualDjChoice)
{
    Windows w("admin");
    Tprofile& p = w.home->profile();
    p.folder = "/music";
    p.playlist = "/lists";
    p.use_vdj = true;
    p.folder_vdj.clear();
    w.frmSettings->FormActivate();
    EXPECT_EQ(w.control<QLineEdit>("fldUser")->text(), "demo");
    EXPECT_EQ(w.control<QLineEdit>("fldPassword")->text(), "demo&mix+1");
    EXPECT_EQ(w.control<QLineEdit>("fldPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.control<QLineEdit>("fldPath")->text(), "djs/demo.nsf");
    EXPECT_TRUE(w.control<QLineEdit>("fldPath")->isReadOnly());
    EXPECT_EQ(w.control<QLineEdit>("fldMusicPath")->text(), "/music");
    EXPECT_EQ(w.control<QLineEdit>("fldMusicPlaylist")->text(), "/lists");
    EXPECT_TRUE(w.control<QCheckBox>("chkVDJ")->isChecked());
    EXPECT_TRUE(w.control<QCheckBox>("chkVDJ")->isHidden());

    // Without VirtualDJ the hidden box still carries the stored choice into Save.
    w.frmSettings->Button1Click();
    EXPECT_TRUE(w.stored().use_vdj);

    p.folder_vdj = "/vdj/database.xml";
    w.frmSettings->FormActivate();
    EXPECT_FALSE(w.control<QCheckBox>("chkVDJ")->isHidden());

    for (const char* name : {"fldUser", "fldPassword", "fldPath", "fldMusicPath", "fldMusicPlaylist"})
        EXPECT_FALSE(w.control<QLineEdit>(name)->accessibleName().isEmpty()) << name;
    EXPECT_EQ(w.control<QLabel>("Label3")->buddy(), w.control<QLineEdit>("fldUser"));
}

// The two extra playlist boxes sit in the form rows just below chkVDJ and show whatever folder_vdj
// holds. For all four combinations, Save stores what the boxes show; the boxes are then inverted
// so FormActivate must reset them from the profile.
TEST(SettingsWindow, OtherPlaylistFormatsLoadAndStoreWithTheProfile)
{
    Windows w("admin");
    auto* m3u8 = w.control<QCheckBox>("chkM3U8");
    auto* rekordbox = w.control<QCheckBox>("chkRekordbox");
    ASSERT_TRUE(m3u8 && rekordbox);
    EXPECT_EQ(m3u8->text(), "Also write M3U8");
    EXPECT_EQ(rekordbox->text(), "Also write rekordbox XML");
    EXPECT_FALSE(m3u8->accessibleName().isEmpty());
    EXPECT_FALSE(rekordbox->accessibleName().isEmpty());
    // Below the VirtualDJ choice, in that order, and shown whether VirtualDJ is there or not.
    auto* form = w.frmSettings->findChild<QFormLayout*>();
    ASSERT_TRUE(form);
    // -1 when the widget is not in the form.
    const auto rowOf = [&](QWidget* widget) {
        int row = -1;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(widget, &row, &role);
        return row;
    };
    EXPECT_EQ(rowOf(m3u8), rowOf(w.control<QCheckBox>("chkVDJ")) + 1);
    EXPECT_EQ(rowOf(rekordbox), rowOf(m3u8) + 1);

    Tprofile& p = w.home->profile();
    p.folder_vdj.clear();
    w.frmSettings->FormActivate();
    EXPECT_FALSE(m3u8->isChecked());
    EXPECT_FALSE(rekordbox->isChecked());
    EXPECT_FALSE(m3u8->isHidden());
    EXPECT_FALSE(rekordbox->isHidden());

    struct Case {
        bool m3u8, rekordbox;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(std::to_string(c.m3u8) + " " + std::to_string(c.rekordbox));
        // Save stores what the boxes show.
        m3u8->setChecked(c.m3u8);
        rekordbox->setChecked(c.rekordbox);
        w.frmSettings->Button1Click();
        EXPECT_EQ(w.stored().write_m3u8, c.m3u8);
        EXPECT_EQ(w.stored().write_rekordbox, c.rekordbox);
        // Opening the window again shows what the profile holds.
        m3u8->setChecked(!c.m3u8);
        rekordbox->setChecked(!c.rekordbox);
        w.frmSettings->FormActivate();
        EXPECT_EQ(m3u8->isChecked(), c.m3u8);
        EXPECT_EQ(rekordbox->isChecked(), c.rekordbox);
    }
}

// The scripted answers play in order; an empty answer empties the field rather than keeping it,
// all three pickers use one caption, and Save stores the emptied music folder.
TEST(SettingsWindow, FolderPickerFillsOrEmptiesItsField)
{
    Windows w("admin");
    w.frmSettings->FormActivate();
    w.prompts.folderAnswers = {"/picked/music", "", "/picked/lists"};
    w.frmSettings->fldMusicPathClick();
    EXPECT_EQ(w.control<QLineEdit>("fldMusicPath")->text(), "/picked/music");
    w.frmSettings->fldMusicPathClick();
    EXPECT_EQ(w.control<QLineEdit>("fldMusicPath")->text(), "");
    w.frmSettings->fldMusicPlaylistClick();
    EXPECT_EQ(w.control<QLineEdit>("fldMusicPlaylist")->text(), "/picked/lists");
    EXPECT_EQ(w.prompts.pickerCaptions, QStringList(3, "Select Folder Containing Music"));

    w.frmSettings->Button1Click();
    EXPECT_EQ(w.stored().folder, "");
    EXPECT_EQ(w.stored().playlist, "/picked/lists");
}

// Three rounds: a wrong password is told, kept in its field, and nothing is stored; a 200 answer
// without "type" changes the path in memory only and is told as a failure; the real answer stores
// every value, access included, and shows the path. Authenticate alone leaves Mp3 Sync hidden and
// the endpoints unchanged.
TEST(SettingsWindow, AuthenticateStoresTheAnswerOnlyWhenItIsComplete)
{
    Windows w;  // first run
    auto& demo = demoService().service();
    w.frmSettings->FormActivate();
    w.control<QLineEdit>("fldUser")->setText("demo");

    w.control<QLineEdit>("fldPassword")->setText("wrong");
    w.control<QPushButton>("Button2")->click();
    ASSERT_TRUE(w.signedIn());
    EXPECT_EQ(w.prompts.informed.last(), "Unable to login - check username/password and try again");
    EXPECT_EQ(w.control<QLineEdit>("fldPassword")->text(), "wrong");
    EXPECT_EQ(w.stored().user, "");

    // A 200 answer that lacks "type": what came before it changes in memory, nothing is stored.
    demo.setOverride([](const demo::RecordedRequest&) {
        return std::optional(demo::ScriptedAnswer{
            200, "application/json",
            R"({"status":1,"path":"djs/other.nsf","firstName":"A","lastName":"B","company":"C"})", 0});
    });
    w.control<QLineEdit>("fldPassword")->setText("demo&mix+1");
    w.frmSettings->Button2Click();
    ASSERT_TRUE(w.signedIn());
    demo.setOverride({});
    EXPECT_EQ(w.prompts.informed.last(), "Unable to login - check username/password and try again");
    EXPECT_EQ(w.home->profile().path, "djs/other.nsf");
    EXPECT_EQ(w.stored().path, "/index.nsf/login.html/");

    w.frmSettings->Button2Click();
    ASSERT_TRUE(w.signedIn());
    EXPECT_EQ(w.prompts.informed.last(), "Authenticated - Close Window");
    const Tprofile stored = w.stored();
    EXPECT_EQ(stored.user, "demo");
    EXPECT_EQ(stored.password, "demo&mix+1");
    EXPECT_EQ(stored.path, "djs/demo.nsf");
    EXPECT_EQ(stored.access, "admin");
    EXPECT_EQ(w.control<QLineEdit>("fldPath")->text(), "djs/demo.nsf");
    // Authenticate alone changes neither the menu nor the endpoints.
    EXPECT_FALSE(w.home->menuItem("Mp3Sync1")->isVisible());
    EXPECT_FALSE(w.home->service().commandClient().url().contains("djs/demo.nsf"));
}

// Authenticate sends and returns; the window shows that it waits and takes no second Authenticate or a
// Save until the answer is in.
TEST(SettingsWindow, AuthenticateWaitsForTheAnswerWithoutHoldingTheWindow)
{
    // Only the login path is scripted, with a delay, so the waiting state can be checked: both
    // buttons off, busy cursor, nothing told; after the answer both buttons are back, the cursor
    // is normal and the access is stored.
    Windows w;
    auto& demo = demoService().service();
    demo.setOverride([](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
        if (r.path != "/index.nsf/login")
            return std::nullopt;
        return demo::ScriptedAnswer{200, "application/json",
                                    R"({"status":1,"path":"djs/demo.nsf","firstName":"D","lastName":"J",)"
                                    R"("company":"C","type":"admin"})",
                                    1500};
    });
    w.frmSettings->FormActivate();
    w.control<QLineEdit>("fldUser")->setText("demo");
    w.control<QLineEdit>("fldPassword")->setText("demo&mix+1");
    w.control<QPushButton>("Button2")->click();
    EXPECT_TRUE(w.frmSettings->signingIn()) << "the click waited for the answer";
    EXPECT_FALSE(w.control<QPushButton>("Button2")->isEnabled());
    EXPECT_FALSE(w.control<QPushButton>("Button1")->isEnabled());
    EXPECT_EQ(w.frmSettings->cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(w.prompts.informed.isEmpty());

    ASSERT_TRUE(w.signedIn());
    demo.setOverride({});
    EXPECT_EQ(w.prompts.informed, QStringList{"Authenticated - Close Window"});
    EXPECT_TRUE(w.control<QPushButton>("Button2")->isEnabled());
    EXPECT_TRUE(w.control<QPushButton>("Button1")->isEnabled());
    EXPECT_NE(w.frmSettings->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(w.stored().access, "admin");
}

// A 503 is no failed login: the default handler tells one message naming the login path and the
// status, and nothing is stored.
TEST(SettingsWindow, ServerErrorDuringSignInGoesToTheDefaultHandler)
{
    Windows w;
    auto& demo = demoService().service();
    demo.setOverride([](const demo::RecordedRequest&) {
        return std::optional(demo::ScriptedAnswer{503, "text/plain", "maintenance", 0});
    });
    w.frmSettings->FormActivate();
    w.control<QLineEdit>("fldUser")->setText("demo");
    w.control<QLineEdit>("fldPassword")->setText("demo&mix+1");
    w.control<QPushButton>("Button2")->click();
    ASSERT_TRUE(w.signedIn());
    demo.setOverride({});
    ASSERT_EQ(w.prompts.informed.size(), 1);
    EXPECT_TRUE(w.prompts.informed.first().contains("/index.nsf/login")) << w.prompts.informed.first().toStdString();
    EXPECT_TRUE(w.prompts.informed.first().contains("503"));
    EXPECT_EQ(w.stored().user, "");
}

TEST(SettingsWindow, SaveFromTheInstructionsPageOpensTheStartPage)
{
    Windows w;  // first run: the browser shows the instructions
    ASSERT_TRUE(w.waitForPage("instructions.html"));
    auto& demo = demoService().service();
    // Cleared first, so only the requests made after Save can match.
    demo.clearRequests();
    w.home->profile().access = "admin";
    w.frmSettings->FormActivate();
    w.control<QLineEdit>("fldUser")->setText("demo");
    w.control<QLineEdit>("fldPassword")->setText("demo&mix+1");
    w.home->profile().path = "djs/demo.nsf";
    w.control<QLineEdit>("fldPath")->setText("djs/demo.nsf");
    w.home->profile().domain = demoService().domain();
    // Saving from the instructions page with admin access accepts the dialog, shows Mp3 Sync,
    // points the endpoints at the demo and has the browser ask for the start page with the encoded
    // credentials.
    w.control<QPushButton>("Button1")->click();

    EXPECT_EQ(w.frmSettings->result(), QDialog::Accepted);
    EXPECT_TRUE(w.home->menuItem("Mp3Sync1")->isVisible());
    EXPECT_EQ(w.home->service().commandClient().url(),
              QString::fromStdString(demoService().service().baseUrl()) + "/djs/demo.nsf/ajax?open");
    // The start page signs the browser in and moves on at once, so the service tells what the browser asked.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto requests = demo.requests();
            return std::any_of(requests.begin(), requests.end(), [](const demo::RecordedRequest& r) {
                return r.path == "/djs/demo.nsf" && r.query == "open&user=demo&pass=demo%26mix%2B1";
            });
        },
        20000));
    EXPECT_EQ(w.stored().password, "demo&mix+1");
}

TEST(VirtualDjWindow, ShowsTheFirstSongsFilePath)
{
    const QString folder = freshFolder("vdj");
    QFile xml(folder + "/database.xml");
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<VirtualDJ_Database Version="8.2">
 <Other FilePath="not me"/>
 <Song FilePath="C:\Music\Fírst.mp3" FileSize="1"><Tags Author="A"/></Song>
 <Song FilePath="C:\Music\Second.mp3"/>
</VirtualDJ_Database>
)");
    xml.close();

    Tprofile profile;
    ScriptedPrompts prompts;
    TfrmVDJ window(profile, prompts);
    // On show the window tells the FilePath of the first Song element, skipping elements of other
    // kinds and keeping the non-ASCII character intact.
    EXPECT_EQ(window.windowTitle(), "frmVDJ");

    profile.folder_vdj = folder + "/database.xml";
    window.show();
    EXPECT_EQ(prompts.informed, QStringList{QString::fromUtf8("C:\\Music\\Fírst.mp3")});

    // A missing file is an error for the default handler; the window stays open.
    profile.folder_vdj = folder + "/missing.xml";
    // Hidden and shown again so the show handling runs once more, now on a missing file.
    window.hide();
    window.show();
    ASSERT_EQ(prompts.informed.size(), 2);
    EXPECT_TRUE(prompts.informed.last().contains("missing.xml"));
    EXPECT_TRUE(window.isVisible());
}

// Messages quote tags, file names and the service's answers, in which "<" is no markup.
TEST(DialogPrompts, MessagesShowTheirTextAsItIs)
{
    const QString text = "Cannot read \"A <b>B</b> & C.mp3\"";
    struct Seen {
        bool shown = false;
        Qt::TextFormat format = Qt::AutoText;
        QString text;
    };
    // Reads the message box once it is up, then answers it with `button`.
    const auto answering = [](Seen& seen, QMessageBox::StandardButton button) {
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, &seen, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = {true, box->textFormat(), box->text()};
            box->button(button)->click();
            poll->deleteLater();
        });
        poll->start();
    };
    DialogPrompts dialogs;

    Seen informed;
    answering(informed, QMessageBox::Ok);
    dialogs.inform(text);
    ASSERT_TRUE(informed.shown);
    EXPECT_EQ(informed.format, Qt::PlainText);
    EXPECT_EQ(informed.text, text);

    // confirm gives true for Yes and false for No, each shown as plain text.
    for (const bool yes : {true, false}) {
        Seen asked;
        answering(asked, yes ? QMessageBox::Yes : QMessageBox::No);
        EXPECT_EQ(dialogs.confirm(text), yes);
        ASSERT_TRUE(asked.shown);
        EXPECT_EQ(asked.format, Qt::PlainText);
        EXPECT_EQ(asked.text, text);
    }
}

TEST(SettingsWindow, LabelsShowTheirTextAsItIs)
{
    Windows w("admin");
    const QList<QLabel*> labels = w.frmSettings->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    // Every label of the settings window must use plain text.
    for (const QLabel* label : labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

TEST(VirtualDjWindow, ReadsNoFurtherThanTheFirstSong)
{
    // A database of any size answers at once; what is broken further down is for Add Music to find.
    const QString file = freshFolder("vdj") + "/database.xml";
    QFile xml(file);
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<VirtualDJ_Database Version="8.2">
 <Song FilePath="/music/first.mp3"><Tags Author="A" Title="T"/></Song>
 <Song FilePath="/music/second.mp3"><Tags Author="B" Title="&undefined;"/></Song>
 <Song FilePath=)");
    xml.close();
    EXPECT_EQ(firstSongFilePath(file), std::optional<QString>("/music/first.mp3"));

    Tprofile profile;
    profile.folder_vdj = file;
    ScriptedPrompts prompts;
    TfrmVDJ window(profile, prompts);
    window.show();
    EXPECT_EQ(prompts.informed, QStringList{"/music/first.mp3"});
}

TEST(DefaultErrorHandler, ShowsTheTextAndTheLoopGoesOn)
{
    // Throws from its event handler for a user event only.
    struct Throwing : QObject {
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User)
                throw std::runtime_error("disk on fire");
            return QObject::event(e);
        }
    } target;
    ScriptedPrompts prompts;
    auto* app = qobject_cast<TApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // The application tells the exception's text through these prompts; they are taken off again
    // before the local goes out of scope.
    app->setPrompts(&prompts);
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&target, &event);
    app->setPrompts(nullptr);
    EXPECT_EQ(prompts.informed, QStringList{"disk on fire"});
}

}  // namespace
