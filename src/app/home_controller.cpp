/*
 * Maps menu keys and access levels to page addresses, and carries the main window's start-up and
 * navigation logic. It works through the profile, session, browser and prompts it holds by
 * reference. formCreate loads the profile and decides the signed-in state from what was stored.
 * When not signed in it fills first-run defaults; then it sets the session address and opens the
 * start page. Relative pages are joined to the session's address and refused until the session is
 * connected. The first load of a calendar page counts as a completed sign-in.
 */
#include "home_controller.h"

#include "browser.h"
#include "profile_store.h"
#include "prompts.h"
#include "session.h"

#include <QDir>
#include <QHash>
#include <QUrl>

namespace {

QString encoded(const QString& value)
{
    // Everything except unreserved characters is escaped. Example: "a&b" becomes "a%26b".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString credentialsQuery(const Tprofile& p)
{
    // Example: user "dj" with password "p+1" gives "user=dj&pass=p%2B1".
    return "user=" + encoded(p.user) + "&pass=" + encoded(p.password);
}

}  // namespace

MenuPage menuPage(const QString& key, const Tprofile& profile, const ServiceSettings& settings)
{
    // Keys are lower-case because menuClick lower-cases the item name before the lookup.
    static const QHash<QString, QString> relativePages = {
        {"menureporting", "reports.html"},
        {"menuconfig", "setup.html"},
        {"menuwebtools", "websetup.html"},
        {"menucalendar", "cal.html"},
        {"menuviewnew", "eventsnew?openview"},
        {"menupending", "eventspending?openview"},
        {"menubooked", "eventsconfirmed?openview"},
        {"menuappointments", "appointments?openview"},
        {"menucreateclient", "client?openform"},
        {"menucreatevenue", "venue?openform"},
        {"menucreateresource", "resource?openform"},
        {"menucreateevent", "event?openform"},
        {"menucreateappointment", "appointment?openform"},
        {"menublackouts", "blackouts?openview"},
        {"menuchangerequests", "eventChanges?openview"},
        {"menutasks", "tasks?open"},
        {"menunextactions", "actions?openview"},
        {"menumusictitle", "musicByTitle?open"},
        {"menumusicartist", "musicByArtist?open"},
        {"menumusicdb", "musicdb.html"},
    };
    // These two keys are checked before the table and open absolute pages.
    if (key == "menuinstructions")
        return {instructionsPage(settings), false};
    if (key == "menufacebook")
        return {settings.communityPage, false};
    if (const auto it = relativePages.find(key); it != relativePages.end())
        return {*it, true};
    // Any other key, such as "menuhome", opens the index page with credentials, under the
    // session's address.
    return {"index.html?open&" + credentialsQuery(profile), true};
}

QString instructionsPage(const ServiceSettings& settings)
{
    return settings.publicSite + "/index.nsf/instructions.html";
}

StartPage userStartPage(const Tprofile& profile, const QString& serviceAddress, const ServiceSettings& settings)
{
    // Admin gets the session address with credentials and Mp3 Sync. Employee gets the public
    // site's page, without Mp3 Sync. Any other level gets an empty page.
    if (profile.access == "admin")
        return {serviceAddress + "?open&" + credentialsQuery(profile), true};
    if (profile.access == "employee")
        return {settings.publicSite + "/gigs.nsf?open&" + credentialsQuery(profile), false};
    return {};
}

QString browserStartFailureMessage(std::uint32_t code)
{
    // Example: 255 becomes "000000FF", zero-padded to eight digits and upper-cased.
    return "Windows 8 or higher required - Install Microsoft Edge! - Error initializing WebView: $" +
           QString("%1").arg(code, 8, 16, QChar('0')).toUpper();
}

HomeController::HomeController(Tprofile& profile, const ServiceSettings& settings, const ProfileStore& store,
                               Session& session, Browser& browser, Prompts& prompts)
    : profile_(profile), settings_(settings), store_(store), session_(session), browser_(browser), prompts_(prompts)
{
}

HomeController::StartUp HomeController::formCreate()
{
    // A folder that cannot be made shows up later, when the music database cannot be created.
    QDir().mkpath(roamingDataFolder());

    // A damaged profile is no reason to stop: what could not be used reads as empty, and the DJ is told
    // which values to enter again.
    if (const QStringList refused = store_.getProfile(profile_); !refused.isEmpty())
        prompts_.inform("Some values of your stored profile could not be used:\n" + refused.join('\n') +
                        "\nCheck them under File > App Settings and save them again.");
    // Judged on the profile as it was stored, before any first-run default.
    session_.setConnected(storedSignIn(profile_));
    // First-run defaults are applied only when the stored sign-in fails, and they are stored right
    // away.
    if (!session_.isConnected()) {
        applyFirstRunDefaults(profile_, settings_);
        store_.saveProfile(profile_);
    }

    StartUp result;
    result.startPage = instructionsPage(settings_);
    // The address is set after the defaults, since the defaults may have set the domain or the
    // path.
    session_.setAddress(profile_.domain, profile_.path);
    const StartPage user = userStartPage(profile_, session_.url(), settings_);
    // An empty page keeps the instructions page.
    if (!user.page.isEmpty())
        result.startPage = user.page;
    result.showMp3Sync = user.showMp3Sync;

    // Without usable settings the start page has no host; the entry reports the settings themselves,
    // and a browser failure message on top would point the user at the wrong cause.
    if (!settings_.startUpProblem().isEmpty())
        return result;
    result.navigated = browser_.navigate(result.startPage);
    // navigate returns false when the browser cannot load the page.
    if (!result.navigated)
        prompts_.inform("You must install MICROSOFT EDGE to use browser features");
    return result;
}

bool HomeController::settingsSaved(const QString& notedAddress)
{
    // The address is updated before the early return, so later relative pages use the new path.
    session_.setAddress(profile_.domain, profile_.path);
    // Example: a password "x" returns false, with no navigation and no Mp3 Sync.
    if (!notedAddress.contains("instructions.html") || profile_.password.size() < 2)
        return false;
    const StartPage start = userStartPage(profile_, session_.url(), settings_);
    if (!start.page.isEmpty())
        browser_.navigate(start.page);
    return start.showMp3Sync;
}

void HomeController::menuClick(const QString& itemName)
{
    const QString key = itemName.toLower();
    const MenuPage page = menuPage(key, profile_, settings_);
    goURL(page.page, page.relative);
}

void HomeController::goURL(const QString& url, bool flag)
{
    if (!flag) {
        browser_.navigate(url);
        return;
    }
    // Relative pages need a connected session; otherwise the user is told to log in first and
    // nothing is opened.
    if (!session_.isConnected()) {
        prompts_.inform("You must first login to Quorvel");
        return;
    }
    // Example: "reports.html" opens as the session address followed by "/reports.html".
    browser_.navigate(session_.url() + "/" + url);
}

void HomeController::contentLoading(const QString& currentUrl)
{
    // Only the first calendar page loaded while not connected gets past this check.
    if (session_.isConnected() || !currentUrl.contains("/cal/"))
        return;
    // The session is marked connected, the profile stored, the address set again, and the browser
    // sent to the service's base address.
    session_.setConnected(true);
    store_.saveProfile(profile_);
    session_.setAddress(profile_.domain, profile_.path);
    browser_.navigate(session_.url());
}

void HomeController::createCompleted(std::uint32_t code)
{
    // A code of 0 means the browser started, and nothing is shown.
    if (code != 0)
        prompts_.inform(browserStartFailureMessage(code));
}
