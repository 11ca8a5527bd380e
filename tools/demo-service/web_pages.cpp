/*
 * Renders the demo service's web pages as whole HTML documents with a status, given a path, query
 * and Cookie header. get tries the public pages first and then the start pages, where a matching
 * user and pass in the query sign the visitor in through a redirect that sets a session cookie.
 * After that it tries the dashboard, calendar and menu pages under the account's data path, and
 * otherwise answers 404. postSignIn handles the sign-in form the same way. Credentials and
 * sessions are compared with sameSecret against the WebAccount, and event tables come from
 * SampleData, so pages change with the day but not between requests.
 */
#include "web_pages.h"

#include "http_text.h"

#include <array>
#include <functional>
#include <utility>

namespace demo {
namespace {

using namespace std::chrono;

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:2em;max-width:60em;color:#222}"
    "h1{font-size:1.6em}table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:.3em .6em;text-align:left}"
    ".ok{color:#185e20}.bad{color:#a11}.note{color:#555;font-size:.9em}nav a{margin-right:1em}";

// Wraps a body in a full page, with a meta tag carrying id so a client can tell pages apart
// without reading titles. id goes in unescaped and comes from a constant at every call here; title
// is escaped, and body must already be HTML.
std::string document(const std::string& id, const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"quorvel-page\" content=\"" +
           id + "\"><title>" + htmlEscape(title) + " - Quorvel demo</title><style>" + kStyle +
           "</style></head><body>\n<h1>" + htmlEscape(title) + "</h1>\n" + body +
           "\n<p class=\"note\">Quorvel demo service: sample data, nothing is kept.</p>\n</body></html>\n";
}

constexpr const char* kSessionCookie = "QuorvelSession";

// Both user and pass must be present and match; a missing one fails. The text may be a query or a
// form body, since the two share the same encoding.
bool credentialsMatch(const std::string& formOrQuery, const WebAccount& account)
{
    const auto items = parseQuery(formOrQuery);
    const auto user = queryValue(items, "user");
    const auto pass = queryValue(items, "pass");
    return user && pass && sameSecret(*user, account.user) && sameSecret(*pass, account.password);
}

// Whether the Cookie header ("a=1; b=2") carries this service's session.
bool signedIn(const std::string& cookies, const WebAccount& account)
{
    // Splits on ';', trims the leading blanks of each pair and compares the name exactly. An empty
    // account session never matches, so an empty cookie value never signs anyone in.
    std::size_t at = 0;
    while (at < cookies.size()) {
        std::size_t end = cookies.find(';', at);
        if (end == std::string::npos)
            end = cookies.size();
        std::string pair = cookies.substr(at, end - at);
        pair.erase(0, pair.find_first_not_of(' '));
        const std::size_t eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == kSessionCookie && !account.session.empty() &&
            sameSecret(pair.substr(eq + 1), account.session))
            return true;
        at = end + 1;
    }
    return false;
}

// What the service's web sign-in does: a session cookie for the whole site, and on to the calendar, the
// address at which the program counts itself connected.
WebPage signInAndGoToCalendar(const WebAccount& account)
{
    // With dataPath "djs/demo.nsf" the target is "/djs/demo.nsf/cal/index.html", which get serves
    // through its /cal/ prefix.
    const std::string target = "/" + account.dataPath + "/cal/index.html";
    // 303 sends the browser on with a GET. The cookie's Path=/ covers both the public pages and
    // the data-path pages.
    return {303, document("redirect", "Signed in", "<p><a href=\"" + htmlEscape(target) + "\">Calendar</a></p>"),
            target, std::string(kSessionCookie) + "=" + account.session + "; Path=/; Secure; HttpOnly; SameSite=Lax"};
}

// The id and data-signed-in attributes let a client read the session state from the page.
std::string sessionNote(bool signedIn)
{
    if (signedIn)
        return "<p id=\"session\" data-signed-in=\"yes\" class=\"ok\">You are signed in on the web.</p>";
    return "<p id=\"session\" data-signed-in=\"no\" class=\"bad\">You are not signed in on the web: "
           "<a href=\"/index.nsf/signin\">sign in</a>.</p>";
}

// Reported without ever echoing the password: its length is enough to see an encoding fault.
std::string credentialCheck(const std::string& rawQuery, const WebAccount& account)
{
    const auto items = parseQuery(rawQuery);
    const auto user = queryValue(items, "user");
    const auto pass = queryValue(items, "pass");
    // "none" appears only when both are absent; either one alone is reported as a mismatch.
    if (!user && !pass)
        return "<p id=\"credentials\" data-match=\"none\">No user name or password in this address.</p>";
    if (credentialsMatch(rawQuery, account))
        return "<p id=\"credentials\" data-match=\"yes\" class=\"ok\">Signed in as <b>" + htmlEscape(*user) +
               "</b>: the user name and password match the demo account.</p>";
    return "<p id=\"credentials\" data-match=\"no\" class=\"bad\">The user name or password in this address does not "
           "match the demo account (user name received: <b>" +
           htmlEscape(user.value_or("")) + "</b>, password received: " + std::to_string(pass.value_or("").size()) +
           " characters).</p>";
}

// Dates use the unpadded service form and times the list form. Title and location are escaped;
// status comes from a fixed list.
std::string eventTable(const std::vector<SampleEvent>& events)
{
    if (events.empty())
        return "<p>No events.</p>";
    std::string html =
        "<table><tr><th>Date</th><th>Start</th><th>End</th><th>Event</th><th>Venue</th><th>Status</th></tr>";
    for (const SampleEvent& e : events)
        html += "<tr><td>" + SampleData::formatServiceDate(e.day) + "</td><td>" + e.start + "</td><td>" + e.end +
                "</td><td>" + htmlEscape(e.title) + "</td><td>" + htmlEscape(e.location) + "</td><td>" + e.status +
                "</td></tr>";
    return html + "</table>";
}

// Both ends are inclusive, with eventsOn called once per day, so today to today + 14 covers 15
// days.
std::vector<SampleEvent> eventsBetween(const SampleData& sample, sys_days from, sys_days to,
                                       const std::function<bool(const SampleEvent&)>& keep)
{
    std::vector<SampleEvent> out;
    for (sys_days d = from; d <= to; d += days{1})
        for (SampleEvent& e : sample.eventsOn(d))
            if (keep(e))
                out.push_back(std::move(e));
    return out;
}

struct MenuPage {
    const char* page;  // relative page as the program's menu opens it, without its query
    const char* id;
    const char* title;
    const char* about;
};

// Each of these pages is served at the data path plus its page and linked from the navigation in
// this order.
constexpr std::array<MenuPage, 20> kMenuPages{{
    {"reports.html", "reports", "Reporting", "Bookings, revenue and payments by month."},
    {"setup.html", "setup", "System Configuration", "Company details, event types, packages and taxes."},
    {"websetup.html", "websetup", "Web Tools & Setup", "Request forms and widgets for the DJ's own web site."},
    {"cal.html", "calendar", "Calendar", "The month at a glance."},
    {"eventsnew", "eventsnew", "New Requests", "Enquiries that nobody has answered yet."},
    {"eventspending", "eventspending", "Pending Events", "Events waiting for a contract or a deposit."},
    {"eventsconfirmed", "eventsconfirmed", "Booked Events", "Events with a signed contract."},
    {"appointments", "appointments", "Meetings", "Meetings with clients and venues."},
    {"client", "client", "Create Client", "A new client record."},
    {"venue", "venue", "Create Venue", "A new venue record."},
    {"resource", "resource", "Create Employee", "A new employee or piece of equipment."},
    {"event", "event", "Create Event", "A new event."},
    {"appointment", "appointment", "Create Appointment", "A new meeting."},
    {"blackouts", "blackouts", "Blackouts", "Days on which nobody can be booked."},
    {"eventChanges", "eventChanges", "Change Requests", "Changes that clients asked for."},
    {"tasks", "tasks", "Tasks", "Things to do before the next events."},
    {"actions", "actions", "Next Actions", "Follow-ups by due date."},
    {"musicByTitle", "musicByTitle", "Music by Title", "The DJ's song database, by title."},
    {"musicByArtist", "musicByArtist", "Music by Artist", "The DJ's song database, by artist."},
    {"musicdb.html", "musicdb", "Quorvel Database", "The song database that Mp3 Sync fills."},
}};

}  // namespace

WebPages::WebPages(WebAccount account, SampleData sample) : account_(std::move(account)), sample_(std::move(sample)) {}

WebPage WebPages::get(const std::string& path, const std::string& rawQuery, const std::string& cookies) const
{
    // Every page address below is built from base; href is its escaped form, for use inside
    // attributes.
    const std::string base = "/" + account_.dataPath;
    const std::string href = htmlEscape(base);
    const sys_days today = sample_.today();
    const std::string signInLink = "<p><a href=\"/index.nsf/signin\">Sign in on the web</a></p>";
    // Computed for every request, including those that end in a redirect.
    const std::string session = sessionNote(signedIn(cookies, account_));

    // The bare root sends visitors on to the instructions with a 302.
    if (path == "/")
        return {302, document("redirect", "Moved", "<p><a href=\"/index.nsf/instructions.html\">Instructions</a></p>"),
                "/index.nsf/instructions.html"};

    if (path == "/index.nsf/instructions.html")
        return {200,
                document("instructions", "Instructions",
                         "<p>Welcome to Quorvel Tandrel. Open <b>File &gt; App Settings</b>, enter your Quorvel user "
                         "name and password, press <b>Authenticate</b>, then <b>Save</b>.</p>"
                         "<p>Save opens your start page, which signs you in on the web; from then on the program "
                         "opens the service's own pages.</p>" +
                             signInLink)};

    if (path == "/index.nsf/signin")
        return {200,
                document("signin", "Web sign-in",
                         "<form method=\"post\" action=\"/index.nsf/signin\"><p><label>User name <input name=\"user\">"
                         "</label></p><p><label>Password <input name=\"pass\" type=\"password\"></label></p>"
                         "<p><button type=\"submit\">Sign in</button></p></form>")};

    // The start pages: the employee's on the public site, the administrator's at the data path.
    const bool startPage = path == "/gigs.nsf" || path == base;
    // A start page whose query carries a matching user and pass signs in at once. Without them, or
    // with wrong ones, it renders below and reports the mismatch.
    if (startPage && credentialsMatch(rawQuery, account_))
        return signInAndGoToCalendar(account_);

    if (path == "/gigs.nsf")
        return {200, document("gigs", "Gigs (employee start page)",
                              credentialCheck(rawQuery, account_) + session + "<h2>Your next gigs</h2>" +
                                  eventTable(eventsBetween(sample_, today, today + days{14},
                                                           [](const SampleEvent&) { return true; })))};

    if (path == "/community.html")
        return {200, document("community", "Quorvel DJs community group",
                              "<p>Tips, questions and gig stories from DJs who run their business on Quorvel.</p>")};

    // The navigation, built only for requests that get past the public pages: a dashboard link,
    // then one link per menu page in table order.
    const std::string nav = [&] {
        std::string html = "<nav><a href=\"" + href + "/index.html?open\">Dashboard</a>";
        for (const MenuPage& m : kMenuPages)
            html += "<a href=\"" + href + "/" + m.page + "\">" + htmlEscape(m.title) + "</a>";
        return html + "</nav>";
    }();

    if (path == base)
        return {200, document("start", "Start page (administrator)",
                              credentialCheck(rawQuery, account_) + session + "<p><a href=\"" + href +
                                  "/index.html?open\">Go to the dashboard</a></p>" + signInLink)};

    if (path == base + "/index.html")
        return {200,
                document("dashboard", "Dashboard",
                         credentialCheck(rawQuery, account_) + session + nav + "<h2>Today, " +
                             SampleData::formatServiceDate(today) + "</h2>" + eventTable(sample_.eventsOn(today)))};

    // Any address under /cal/, whatever its file name or query, shows the month of the sample's
    // today from its first day to its last.
    if (path.rfind(base + "/cal/", 0) == 0) {
        const year_month_day ymd{today};
        const sys_days first{ymd.year() / ymd.month() / day{1}};
        const sys_days last{ymd.year() / ymd.month() / last_spec{}};
        return {200,
                document("cal", "Calendar",
                         session + nav + "<h2>This month</h2>" +
                             eventTable(eventsBetween(sample_, first, last, [](const SampleEvent&) { return true; })))};
    }

    for (const MenuPage& m : kMenuPages) {
        // Menu pages must match the whole path exactly, and their query is ignored.
        if (path != base + "/" + m.page)
            continue;
        std::string body = "<p>" + htmlEscape(m.about) + "</p>" + session + nav;
        const std::string page = m.page;
        // Upcoming pages cover today through today + 60, inclusive, filtered by status.
        auto upcoming = [&](std::function<bool(const SampleEvent&)> keep) {
            return eventTable(eventsBetween(sample_, today, today + days{60}, std::move(keep)));
        };
        // Status filters: new means Tentative or Hold, pending means Pending, and booked means
        // Booked or Confirmed. The window starts today, so no Completed event appears in it.
        if (page == "eventsnew")
            body += upcoming([](const SampleEvent& e) { return e.status == "Tentative" || e.status == "Hold"; });
        else if (page == "eventspending")
            body += upcoming([](const SampleEvent& e) { return e.status == "Pending"; });
        else if (page == "eventsconfirmed")
            body += upcoming([](const SampleEvent& e) { return e.status == "Booked" || e.status == "Confirmed"; });
        else if (page == "cal.html")
            body += upcoming([](const SampleEvent&) { return true; });
        else if (page == "client" || page == "venue" || page == "resource" || page == "event" || page == "appointment")
            body += "<form><p><label>Name <input name=\"name\"></label></p><p><button type=\"button\" disabled>Save"
                    "</button> (the demo keeps nothing)</p></form>";
        // Pages without a branch above, such as reports, show only their description, the session
        // note and the navigation.
        return {200, document(m.id, m.title, body)};
    }

    // Anything not matched, including every path outside the data path, answers 404.
    return notFound(path);
}

WebPage WebPages::notFound(const std::string& path) const
{
    // The requested path is escaped before it is shown.
    return {404, document("notfound", "Page not found",
                          "<p>There is no page at <code>" + htmlEscape(path) +
                              "</code>.</p><p><a href=\"/index.nsf/instructions.html\">Instructions</a></p>")};
}

WebPage WebPages::postSignIn(const std::string& body) const
{
    // The form body is read as a query, since form posts use the same encoding. Success gives the
    // same redirect and cookie as a start page with credentials.
    if (credentialsMatch(body, account_))
        return signInAndGoToCalendar(account_);
    // A failed sign-in answers 200, not an error status, and shows the form again.
    return {200, document("signin", "Web sign-in",
                          "<p class=\"bad\">Wrong user name or password.</p>"
                          "<form method=\"post\" action=\"/index.nsf/signin\"><p><label>User name <input name=\"user\">"
                          "</label></p><p><label>Password <input name=\"pass\" type=\"password\"></label></p>"
                          "<p><button type=\"submit\">Sign in</button></p></form>")};
}

}  // namespace demo
