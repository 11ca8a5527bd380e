/*
 * Drives HomeController through a fixture that wires a temporary profile store, fixed service
 * settings, a session, service commands, a recording browser and scripted prompts, then checks
 * which pages formCreate, menuClick, contentLoading, settingsSaved and createCompleted open and
 * what they tell the user. The browser double records every address it is sent to and can be told
 * to refuse, so each test compares the exact list of visited pages. Each case builds a fresh Home,
 * because the controller shares the profile, session and browser with the fixture and changes
 * them.
 */
#include "browser.h"
#include "home_controller.h"
#include "profile_store.h"
#include "scripted_prompts.h"
#include "service_commands.h"
#include "session.h"
#include "temp_profile.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Browser double: navigate appends each url to visited, makes it the current one and returns
// accept, so a test sets accept to false to make the browser fail to start.
class RecordingBrowser : public Browser {
public:
    bool navigate(const QString& url) override
    {
        visited << url;
        current = url;
        return accept;
    }
    QString currentUrl() const override { return current; }

    QStringList visited;
    QString current;
    bool accept = true;
};

// Settings every Home starts with; the start pages and the service endpoints are built on the
// default domain, and a first-run profile takes it as its own domain.
ServiceSettings sampleSettings()
{
    ServiceSettings s;
    s.loginHost = "login.quorvel.example";
    s.publicSite = "https://www.quorvel.example";
    s.communityPage = "https://community.example/groups/quorvel";
    s.defaultDomain = "app.quorvel.example";
    s.accountUser = "app";
    s.accountPassword = "app-pass";
    return s;
}

// Members are declared in the order they depend on each other: the store is a reference into keys,
// and service and controller are built from the settings, session, store, browser and prompts
// declared above them.
struct Home {
    TempProfile keys;
    const ProfileStore& store = keys.store;
    ServiceSettings settings = sampleSettings();
    Session session;
    ServiceCommands service{settings, session};
    RecordingBrowser browser;
    Tprofile profile;
    ScriptedPrompts prompts;
    HomeController controller{profile, settings, store, session, browser, prompts};

    // Writes a profile straight to the store before formCreate reads it; path and domain are fixed
    // so the tests below can spell out the expected addresses in full.
    void storeProfile(const QString& access, const QString& user = "dj", const QString& password = "pw")
    {
        Tprofile p;
        p.user = user;
        p.password = password;
        p.path = "djs/someone.nsf";
        p.domain = "app.quorvel.example";
        p.access = access;
        store.saveProfile(p);
    }
};

// Worked cases for user "dj" and password "pw": admin opens the profile's own database on its
// domain with the credentials in the query and shows Mp3 Sync; employee opens a page on the public
// site with the same credentials; every other access opens the instructions page, including
// "Admin", so the level is compared case by case exactly.
TEST(HomeController, StartPageFollowsTheAccessLevel)
{
    struct Case {
        QString access;
        QString page;
        bool mp3Sync;
    };
    const Case cases[] = {
        {"admin", "https://app.quorvel.example/djs/someone.nsf?open&user=dj&pass=pw", true},
        {"employee", "https://www.quorvel.example/gigs.nsf?open&user=dj&pass=pw", false},
        {"none", "https://www.quorvel.example/index.nsf/instructions.html", false},
        {"", "https://www.quorvel.example/index.nsf/instructions.html", false},
        {"Admin", "https://www.quorvel.example/index.nsf/instructions.html", false},
    };
    for (const Case& c : cases) {
        // Names the access level in any failure, since all cases run the same checks.
        SCOPED_TRACE(c.access.toStdString());
        Home home;
        home.storeProfile(c.access);
        const HomeController::StartUp start = home.controller.formCreate();
        EXPECT_EQ(start.startPage, c.page);
        EXPECT_EQ(start.showMp3Sync, c.mp3Sync);
        EXPECT_EQ(home.browser.visited, QStringList{c.page});
        // The command and feed endpoints follow the stored domain and path whatever the access
        // level is.
        EXPECT_EQ(home.service.commandClient().url(), "https://app.quorvel.example/djs/someone.nsf/ajax?open");
        EXPECT_EQ(home.service.feedClient().url(), "https://app.quorvel.example/djs/someone.nsf/rss_qmdb?open");
        EXPECT_TRUE(home.prompts.informed.isEmpty());
    }
}

// Worked: a space becomes %20, "&" %26, "#" %23, "+" %2B and "=" %3D, so no character of the user
// or password can end its query value or start another parameter.
TEST(HomeController, CredentialsInStartPagesArePercentEncoded)
{
    Home home;
    home.storeProfile("admin", "dj one", "a&b#c+d=e");
    const HomeController::StartUp start = home.controller.formCreate();
    EXPECT_EQ(start.startPage, "https://app.quorvel.example/djs/someone.nsf?open&user=dj%20one&pass=a%26b%23c%2Bd%3De");

    // The dashboard address is built with the same encoding as the start page.
    home.controller.menuClick("menuHome");
    EXPECT_EQ(home.browser.visited.last(),
              "https://app.quorvel.example/djs/someone.nsf/index.html?open&user=dj%20one&pass=a%26b%23c%2Bd%3De");
}

// With nothing stored, formCreate fills the profile with defaults (the sign-in path, the default
// domain, access "none"), leaves the session disconnected and opens the instructions.
TEST(HomeController, FirstStartStoresDefaultsAndOpensInstructions)
{
    Home home;
    const HomeController::StartUp start = home.controller.formCreate();
    EXPECT_FALSE(home.session.isConnected());
    EXPECT_EQ(home.profile.path, "/index.nsf/login.html/");
    EXPECT_EQ(home.profile.domain, "app.quorvel.example");
    EXPECT_EQ(home.profile.access, "none");
    EXPECT_EQ(start.startPage, "https://www.quorvel.example/index.nsf/instructions.html");
    EXPECT_FALSE(start.showMp3Sync);

    // Read back from the store, so the defaults are shown to be written and not only held in
    // memory.
    Tprofile again;
    home.store.getProfile(again);
    EXPECT_TRUE(storedSignIn(again));
}

// Worked: one character over the limit gives 4096 + 1 = 4097; that value alone is read as empty
// and told in a single message, while the other values, such as access, still load.
TEST(HomeController, AStoredValueTooLongIsToldOnceAndTheRestLoads)
{
    Home home;
    home.storeProfile("admin");
    home.keys.profileKey()->setValue("user", QString(ProfileStore::maxValueCharacters + 1, u'u'));
    home.controller.formCreate();
    EXPECT_EQ(home.prompts.informed,
              QStringList{"Some values of your stored profile could not be used:\n"
                          "The stored value \"user\" is 4097 characters long, more than the 4096 a value may hold, "
                          "so it was read as empty.\n"
                          "Check them under File > App Settings and save them again."});
    EXPECT_TRUE(home.profile.user.isEmpty());
    EXPECT_EQ(home.profile.access, "admin");
}

TEST(HomeController, WithoutUsableSettingsTheBrowserIsNotStarted)
{
    // The entry reports the settings; a browser failure for a page without a host would only mislead.
    for (const QString domain : {"", "short.host"}) {
        // Every setting is cleared except the domain under test, and the browser is set to refuse,
        // so an attempted navigation would both be recorded and produce a message.
        Home home;
        home.settings = ServiceSettings{};
        home.settings.defaultDomain = domain;
        home.browser.accept = false;
        const HomeController::StartUp start = home.controller.formCreate();
        EXPECT_FALSE(start.navigated);
        EXPECT_TRUE(home.browser.visited.isEmpty()) << home.browser.visited.join(' ').toStdString();
        EXPECT_TRUE(home.prompts.informed.isEmpty()) << home.prompts.informed.join(' ').toStdString();
    }
}

// When navigate returns false, formCreate tells the user once.
TEST(HomeController, BrowserThatCannotStartIsReported)
{
    Home home;
    home.browser.accept = false;
    home.controller.formCreate();
    EXPECT_EQ(home.prompts.informed, QStringList{"You must install MICROSOFT EDGE to use browser features"});
}

// Page names sit under the profile's database url; the help items go to the public site and the
// community page; a name the controller does not know falls back to the dashboard with
// credentials.
TEST(HomeController, MenuItemsOpenTheirPages)
{
    const QString url = "https://app.quorvel.example/djs/someone.nsf/";
    const std::pair<const char*, QString> cases[] = {
        {"menuHome", url + "index.html?open&user=dj&pass=pw"},
        {"menuReporting", url + "reports.html"},
        {"menuConfig", url + "setup.html"},
        {"menuWebTools", url + "websetup.html"},
        {"menuCalendar", url + "cal.html"},
        {"menuViewNew", url + "eventsnew?openview"},
        {"menuPending", url + "eventspending?openview"},
        {"menuBooked", url + "eventsconfirmed?openview"},
        {"menuAppointments", url + "appointments?openview"},
        {"menuCreateClient", url + "client?openform"},
        {"menuCreateVenue", url + "venue?openform"},
        {"menuCreateResource", url + "resource?openform"},
        {"menuCreateEvent", url + "event?openform"},
        {"menuCreateAppointment", url + "appointment?openform"},
        {"menuBlackouts", url + "blackouts?openview"},
        {"menuChangeRequests", url + "eventChanges?openview"},
        {"menuTasks", url + "tasks?open"},
        {"menuNextActions", url + "actions?openview"},
        {"menuMusicTitle", url + "musicByTitle?open"},
        {"menumusicartist", url + "musicByArtist?open"},
        {"menumusicdb", url + "musicdb.html"},
        {"menuInstructions", "https://www.quorvel.example/index.nsf/instructions.html"},
        {"menuFacebook", "https://community.example/groups/quorvel"},
        {"someUnknownItem", url + "index.html?open&user=dj&pass=pw"},
    };
    Home home;
    home.storeProfile("admin");
    home.controller.formCreate();
    // One Home serves every item in turn, so each check reads only the last address visited.
    for (const auto& [item, page] : cases) {
        home.controller.menuClick(item);
        EXPECT_EQ(home.browser.visited.last(), page) << item;
    }
    EXPECT_TRUE(home.prompts.informed.isEmpty());
}

// An empty password still gives the pass parameter, with no value after it.
TEST(HomeController, DashboardWithEmptyPasswordEndsInPass)
{
    Home home;
    home.storeProfile("none", "dj", "");
    home.controller.formCreate();
    home.controller.menuClick("menuHome");
    EXPECT_TRUE(home.browser.visited.last().endsWith("index.html?open&user=dj&pass="));
}

// Before connecting, items under the profile's database are refused with a login message and no
// navigation, while absolute pages still open. contentLoading only reacts to "/cal/" in lower
// case: it then marks the session connected and sends the browser to the profile's url, here the
// default sign-in path, which is why the addresses below carry a doubled slash.
TEST(HomeController, RelativePagesNeedAConnectedProfileUntilTheCalendarGuardFires)
{
    Home home;
    home.controller.formCreate();  // first run: not connected
    // Drops the first-run navigation so the counts below start at zero.
    home.browser.visited.clear();

    home.controller.menuClick("menuReporting");
    EXPECT_EQ(home.prompts.informed, QStringList{"You must first login to Quorvel"});
    EXPECT_TRUE(home.browser.visited.isEmpty());

    home.controller.menuClick("menuInstructions");
    home.controller.menuClick("menuFacebook");
    EXPECT_EQ(home.browser.visited.size(), 2);

    home.controller.contentLoading("https://app.quorvel.example/djs/someone.nsf/CAL/x");
    EXPECT_FALSE(home.session.isConnected());

    home.controller.contentLoading("https://app.quorvel.example/djs/someone.nsf/cal/today");
    EXPECT_TRUE(home.session.isConnected());
    EXPECT_EQ(home.browser.visited.last(), "https://app.quorvel.example//index.nsf/login.html/");

    // Once connected the guard leaves loads alone.
    home.controller.contentLoading("https://app.quorvel.example/x/cal/y");
    // Three visits: the instructions, the community page and the one sent by the guard.
    EXPECT_EQ(home.browser.visited.size(), 3);

    home.controller.menuClick("menuReporting");
    EXPECT_EQ(home.browser.visited.last(), "https://app.quorvel.example//index.nsf/login.html//reports.html");
    // Still only the message from the first refused item.
    EXPECT_EQ(home.prompts.informed.size(), 1);
}

// Codes are shown as "$" and eight upper-case hex digits, zero-padded: 5 gives 00000005.
// createCompleted with 0 tells nothing; any other code tells that message.
TEST(HomeController, BrowserStartFailureShowsEightHexDigits)
{
    EXPECT_EQ(browserStartFailureMessage(5),
              "Windows 8 or higher required - Install Microsoft Edge! - Error initializing WebView: $00000005");
    EXPECT_TRUE(browserStartFailureMessage(0x8007000Eu).endsWith("$8007000E"));

    Home home;
    home.controller.createCompleted(0);
    EXPECT_TRUE(home.prompts.informed.isEmpty());
    home.controller.createCompleted(0xabc);
    EXPECT_EQ(home.prompts.informed, QStringList{browserStartFailureMessage(0xabc)});
}

// settingsSaved updates the endpoints in every case but opens the start page only when the noted
// page is the instructions page and the profile is admin or employee; the password "p" also gets
// no navigation and no Mp3 Sync. The result is whether Mp3 Sync is shown.
TEST(HomeController, SavedSettingsOpenTheStartPageOnlyFromTheInstructionsPage)
{
    struct Case {
        QString access, password, noted;
        QString page;  // empty: no navigation
        bool mp3Sync;
    };
    const QString instructions = "https://www.quorvel.example/index.nsf/instructions.html";
    const Case cases[] = {
        {"admin", "pw", instructions, "https://app.quorvel.example/djs/someone.nsf?open&user=dj&pass=pw", true},
        {"employee", "pw", instructions, "https://www.quorvel.example/gigs.nsf?open&user=dj&pass=pw", false},
        {"none", "pw", instructions, "", false},
        {"admin", "p", instructions, "", false},
        {"admin", "pw", "https://app.quorvel.example/djs/someone.nsf/reports.html", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.access + " " + c.password + " " + c.noted).toStdString());
        Home home;
        home.profile.user = "dj";
        home.profile.password = c.password;
        home.profile.access = c.access;
        home.profile.domain = "app.quorvel.example";
        home.profile.path = "djs/someone.nsf";
        EXPECT_EQ(home.controller.settingsSaved(c.noted), c.mp3Sync);
        EXPECT_EQ(home.service.commandClient().url(), "https://app.quorvel.example/djs/someone.nsf/ajax?open");
        EXPECT_EQ(home.browser.visited, c.page.isEmpty() ? QStringList{} : QStringList{c.page});
    }
}

TEST(HomeController, NothingLogsTheCredentials)
{
    // The handler is a lambda without captures, so the list it fills has to be static; it is
    // cleared first because it outlives each run.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
    Home home;
    home.storeProfile("admin", "dj", "Sup3r&Secret");
    home.controller.formCreate();
    home.controller.menuClick("menuHome");
    // The previous handler is back before the checks, so test output is not captured.
    qInstallMessageHandler(previous);
    for (const QString& m : messages)
        EXPECT_FALSE(m.contains("Sup3r")) << m.toStdString();
}

}  // namespace
