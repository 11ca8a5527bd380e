/*
 * Builds the sample DJ business so that every choice is reproducible. pick reads a number out of
 * the MD5-based unidFor of a text naming the choice, so a given day or identifier always yields
 * the same events and songs. eventsOn decides how many events a day has, chooses templates and
 * formats their times and dates. findEvent locates an event by rebuilding every day in range, and
 * requestsFor confirms the event that way before drawing fifteen songs from the catalog. The
 * service's M/D/YYYY date form is also parsed and written here, and SampleData holds only the day
 * it treats as today.
 */
#include "sample_data.h"

#include "http_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace demo {
namespace {

using namespace std::chrono;

// Events exist this many days either side of today; the calendar shows nothing further out.
constexpr int kSpanDays = 400;

// One kind of event. A day's events copy these, adding only the date, an identifier, a status and
// formatted times.
struct EventTemplate {
    const char* title;
    const char* location;
    const char* type;
    int startMinutes;     // after midnight
    int durationMinutes;  // may run past midnight
};

// Some titles are longer than the event list's 26 characters on purpose, and some carry characters
// that need escaping in JSON or HTML.
constexpr std::array<EventTemplate, 14> kEvents{{
    {"Martinez-Whitfield Wedding Reception", "The Grand Oak Ballroom, Austin", "Wedding", 17 * 60 + 30, 330},
    {"Chen Sweet 16", "Skyline Rooftop Lounge", "Birthday", 19 * 60, 240},
    {"Northwind Logistics Holiday Party", "Hilton Downtown - Salon B", "Corporate", 18 * 60, 300},
    {"Quinceañera de Sofía García", "Salón Los Arcos", "Quinceañera", 18 * 60 + 30, 330},
    {"O'Brien & Daughters Retirement", "Riverside Country Club", "Private Party", 16 * 60, 240},
    {"Lakeside High Prom", "Lakeside High School Gym", "School Dance", 20 * 60, 240},
    {"Patel 25th Anniversary", "Bombay Garden Banquet Hall", "Anniversary", 19 * 60 + 30, 270},
    {"Okafor / Lindqvist Wedding", "Willow Creek Vineyard", "Wedding", 15 * 60, 420},
    {"Friday Night at Club Velvet", "Club Velvet", "Club Night", 22 * 60, 240},
    {"St. Mark's Fall Fundraiser Gala", "St. Mark's Parish Hall", "Fundraiser", 18 * 60, 240},
    {"Brewer Bar Mitzvah", "Temple Beth Shalom Social Hall", "Bar Mitzvah", 18 * 60, 300},
    {"Kowalski Rehearsal Dinner", "Trattoria Bella", "Rehearsal Dinner", 19 * 60, 180},
    {"Acme Corp Summer Picnic", "Zilker Park Pavilion 3", "Corporate", 11 * 60, 300},
    {"Nguyen Wedding Ceremony & Reception", "Magnolia Hall", "Wedding", 16 * 60 + 30, 390},
}};

// An upcoming event takes one of these by a hash of its identifier; a past one is always
// "Completed".
constexpr std::array<const char*, 5> kUpcomingStatus{"Booked", "Pending", "Confirmed", "Tentative", "Hold"};

// The part of an event a song suits. The catalog holds five ceremony, five cocktail, five dinner
// and twenty-one dance songs, which covers the counts requestsFor asks for.
enum class Kind { ceremony, cocktail, dinner, dance };

struct CatalogSong {
    const char* title;
    const char* artist;
    const char* album;
    Kind kind;
};

// Most are spelled as the songs' tags spell them; a few as a client types them on a phone ("Beyonce",
// "Dont Stop Believin", "Tonite"), which the DJ's matching has to see through.
constexpr std::array<CatalogSong, 36> kCatalog{{
    {"Canon in D", "Johann Pachelbel", "", Kind::ceremony},
    {"A Thousand Years", "Christina Perri", "The Twilight Saga: Breaking Dawn - Part 1", Kind::ceremony},
    {"Can't Help Falling in Love", "Elvis Presley", "Blue Hawaii", Kind::ceremony},
    {"Marry You", "Bruno Mars", "Doo-Wops & Hooligans", Kind::ceremony},
    {"At Last", "Etta James", "At Last!", Kind::ceremony},
    {"Fly Me to the Moon", "Frank Sinatra", "It Might as Well Be Swing", Kind::cocktail},
    {"Valerie", "Mark Ronson feat. Amy Winehouse", "Version", Kind::cocktail},
    {"Sunday Morning", "Maroon 5", "Songs About Jane", Kind::cocktail},
    {"The Girl from Ipanema", "Stan Getz & João Gilberto", "Getz/Gilberto", Kind::cocktail},
    {"Feeling Good", "Michael Bublé", "It's Time", Kind::cocktail},
    {"La Vie en rose", "Louis Armstrong", "", Kind::dinner},
    {"The Way You Look Tonite", "Frank Sinatra", "", Kind::dinner},
    {"Perfect", "Ed Sheeran", "÷", Kind::dinner},
    {"Make You Feel My Love", "Adele", "19", Kind::dinner},
    {"Thinking Out Loud", "Ed Sheeran", "x", Kind::dinner},
    {"September", "Earth, Wind & Fire", "The Best of Earth, Wind & Fire, Vol. 1", Kind::dance},
    {"Uptown Funk (feat. Bruno Mars)", "Mark Ronson", "Uptown Special", Kind::dance},
    {"Dont Stop Believin", "Journey", "Escape", Kind::dance},
    {"Mr. Brightside", "The Killers", "Hot Fuss", Kind::dance},
    {"Shut Up and Dance", "WALK THE MOON", "Talking Is Hard", Kind::dance},
    {"I Wanna Dance with Somebody (Who Loves Me)", "Whitney Houston", "Whitney", Kind::dance},
    {"Crazy in Love ft Jay Z", "Beyonce", "Dangerously in Love", Kind::dance},
    {"Despacito", "Luis Fonsi & Daddy Yankee", "Vida", Kind::dance},
    {"Dancing Queen", "ABBA", "Arrival", Kind::dance},
    {"Shout", "The Isley Brothers", "Shout", Kind::dance},
    {"Cupid Shuffle", "Cupid", "Time for a Change", Kind::dance},
    {"Happy", "Pharrell Williams", "G I R L", Kind::dance},
    {"Levitating", "Dua Lipa", "Future Nostalgia", Kind::dance},
    {"Yeah! (feat. Lil Jon & Ludacris)", "Usher", "Confessions", Kind::dance},
    {"Sweet Caroline", "Neil Diamond", "Brother Love's Travelling Salvation Show", Kind::dance},
    {"Livin' on a Prayer", "Bon Jovi", "Slippery When Wet", Kind::dance},
    {"Blinding Lights", "The Weeknd", "After Hours", Kind::dance},
    {"Wonderwall", "Oasis", "(What's the Story) Morning Glory?", Kind::dance},
    {"Billie Jean", "Michael Jackson", "Thriller", Kind::dance},
    {"Bohemian Rhapsody", "Queen", "A Night at the Opera", Kind::dance},
    {"Love Shack", "The B-52's", "Cosmic Thing", Kind::dance},
}};

// A stable number from a text, for choices that must come out the same on every run.
unsigned pick(const std::string& seed)
{
    // Seven hex digits are 28 bits, at most 0xFFFFFFF, so the value fits in 32 bits and stoul
    // cannot overflow.
    const std::string hex = unidFor(seed);
    return static_cast<unsigned>(std::stoul(hex.substr(0, 7), nullptr, 16));
}

// YYYY-MM-DD with zero padding, used inside seeds so that every day's choices differ.
std::string isoDate(sys_days day)
{
    const year_month_day ymd{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return text;
}

// Twelve-hour clock, with the hour wrapping at midnight. 1290 gives "9:30 PM", 0 gives "12:00 AM",
// and with padHour 420 gives "07:00 AM".
std::string clockText(int minutes, bool padHour)
{
    const int hour24 = (minutes / 60) % 24;
    const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
    char text[16];
    std::snprintf(text, sizeof text, padHour ? "%02d:%02d %s" : "%d:%02d %s", hour12, minutes % 60,
                  hour24 < 12 ? "AM" : "PM");
    return text;
}

// MM/DD/YYYY with zero padding, the event details' form, unlike the unpadded form of
// formatServiceDate.
std::string paddedDate(sys_days day)
{
    const year_month_day ymd{day};
    char text[16];
    std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()));
    return text;
}

// Number of events on a day, from 0 to 3. Days beyond kSpanDays have none, five days around today
// are fixed, and all other days come from a hash of the date.
int eventCount(sys_days day, sys_days today)
{
    const int offset = static_cast<int>((day - today).count());
    if (offset < -kSpanDays || offset > kSpanDays)
        return 0;
    // Fixed near today so that a first look at the calendar always finds a busy today, a quiet day
    // soon after, and something on either side.
    switch (offset) {
    case 0:
        return 3;
    case 1:
        return 2;
    case -1:
        return 1;
    case 2:
        return 0;
    case 3:
        return 1;
    default:
        break;
    }
    // r runs from 0 to 9. Values 0-3 give no event, 4-7 give one, 8 gives two and 9 gives three,
    // so about 40% of days are empty and a day averages 0.9 events.
    const unsigned r = pick("count|" + isoDate(day)) % 10;
    if (r < 4)
        return 0;
    if (r < 8)
        return 1;
    return r < 9 ? 2 : 3;
}

// Turns characters that file paths treat specially into '-', so "A/B" stays one folder name,
// "A-B".
std::string fileName(std::string text)
{
    for (char& c : text)
        if (c == '/' || c == '\\' || c == ':' || c == '?' || c == '*' || c == '"')
            c = '-';
    return text;
}

}  // namespace

// today_ fixes the whole sample, so any day can be passed in and everything follows from it.
SampleData::SampleData(sys_days today) : today_(today) {}

// The date in the local time zone via localtime_r, so the sample turns over at local midnight, not
// at UTC midnight.
sys_days SampleData::localToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return sys_days{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                    day{static_cast<unsigned>(local.tm_mday)}};
}

std::vector<SampleEvent> SampleData::eventsOn(sys_days day) const
{
    std::vector<SampleEvent> events;
    const int count = eventCount(day, today_);
    if (count == 0)
        return events;
    const std::string iso = isoDate(day);
    // Chooses the day's first template. The seed includes the date, so choices differ from day to
    // day but repeat across runs.
    const unsigned first = pick("events|" + iso);
    for (int i = 0; i < count; ++i) {
        // Steps of 5 through 14 templates never repeat a template on the same day.
        const EventTemplate& t = kEvents[(first + static_cast<unsigned>(i) * 5) % kEvents.size()];
        SampleEvent e;
        // The identifier hashes the date and the event's position in generation order, before
        // sorting. It cannot be reversed, which is why findEvent has to rebuild days to find an
        // event.
        e.unid = unidFor("event|" + iso + "|" + std::to_string(i));
        e.title = t.title;
        e.location = t.location;
        e.type = t.type;
        e.day = day;
        e.startMinutes = t.startMinutes;
        // Today's events count as upcoming; only days before today are Completed.
        e.status = day < today_ ? "Completed" : kUpcomingStatus[pick(e.unid) % kUpcomingStatus.size()];
        const int endMinutes = t.startMinutes + t.durationMinutes;
        // An event that runs past midnight ends on a later day: 22:00 plus 240 minutes is 1560
        // minutes, giving day + 1 and an end of "2:00 AM".
        const sys_days endDay = day + days{endMinutes / (24 * 60)};
        e.start = clockText(t.startMinutes, false);
        e.end = clockText(endMinutes % (24 * 60), false);
        e.startDateTime = paddedDate(day) + " " + clockText(t.startMinutes, true);
        e.endDateTime = paddedDate(endDay) + " " + clockText(endMinutes % (24 * 60), true);
        events.push_back(std::move(e));
    }
    // stable_sort keeps generation order among events that start at the same minute.
    std::stable_sort(events.begin(), events.end(),
                     [](const SampleEvent& a, const SampleEvent& b) { return a.startMinutes < b.startMinutes; });
    return events;
}

std::optional<SampleEvent> SampleData::findEvent(const std::string& unid) const
{
    // Every event identifier is 32 characters, so other lengths are refused without searching.
    if (unid.size() != 32)
        return std::nullopt;
    // Rebuilds each of the 801 days from -kSpanDays to +kSpanDays and stops at the first match. No
    // event exists outside that span.
    for (int offset = -kSpanDays; offset <= kSpanDays; ++offset)
        for (SampleEvent& e : eventsOn(today_ + days{offset}))
            if (e.unid == unid)
                return std::move(e);
    return std::nullopt;
}

std::vector<SampleSong> SampleData::requestsFor(const std::string& eventUnid) const
{
    std::vector<SampleSong> songs;
    // An unknown identifier gets no requests. This check is itself a full findEvent search.
    if (!findEvent(eventUnid))
        return songs;

    // How many requests of each kind an event gets, in the order the list shows them.
    struct Want {
        const char* category;
        Kind kind;
        int count;
    };
    constexpr std::array<Want, 5> wants{{{"mustPlay", Kind::dance, 5},
                                         {"ceremony", Kind::ceremony, 2},
                                         {"cocktail", Kind::cocktail, 3},
                                         {"dinner", Kind::dinner, 2},
                                         {"shouldPlay", Kind::dance, 3}}};
    std::vector<bool> used(kCatalog.size(), false);
    const unsigned seed = pick("requests|" + eventUnid);
    unsigned step = 0;
    for (const Want& want : wants) {
        for (int n = 0; n < want.count; ++n) {
            // Walk the catalog from a seeded start; the catalog holds enough of each kind.
            for (std::size_t k = 0; k < kCatalog.size(); ++k) {
                // The start moves by 7 for each request asked for, found or not, and k walks on
                // from there, wrapping round the 36 songs, to the first unused song of the wanted
                // kind. used keeps any song from appearing twice in one event.
                const std::size_t i = (seed + step * 7 + k) % kCatalog.size();
                if (used[i] || kCatalog[i].kind != want.kind)
                    continue;
                used[i] = true;
                const CatalogSong& c = kCatalog[i];
                SampleSong s;
                s.title = c.title;
                s.artist = c.artist;
                s.album = c.album;
                s.category = want.category;
                s.unid = songUnid(c.title, c.artist);
                // Fifteen requests per event run through every sortorder value at least twice.
                s.sortorder = std::to_string(1 + (songs.size() + seed) % 6);
                // Every third request, at positions 2, 5, 8 and so on, has no file path.
                if (songs.size() % 3 != 2) {
                    std::string path = "/home/dj/Music/" + fileName(c.artist) + "/" + fileName(c.title) + ".mp3";
                    // Long paths are cut to 96 characters plus ".mp3", 100 in all.
                    if (path.size() > 100)
                        path = path.substr(0, 96) + ".mp3";
                    s.path = path;
                }
                songs.push_back(std::move(s));
                break;
            }
            ++step;
        }
    }
    return songs;
}

std::string SampleData::songUnid(const std::string& title, const std::string& artist)
{
    // The 0x1F separator keeps ("ab", "c") apart from ("a", "bc"). The same pair gives the same
    // identifier in every event.
    return unidFor("song|" + title + "\x1f" + artist);
}

// Parses the M/D/YYYY form digit by digit. A month of "03" is refused for its leading zero, and
// "2/30" passes the digit checks but fails ok().
std::optional<sys_days> SampleData::parseServiceDate(const std::string& text)
{
    unsigned parts[3] = {0, 0, 0};
    std::size_t digits[3] = {0, 0, 0};
    int part = 0;
    for (const char c : text) {
        if (c == '/') {
            // A third '/' is refused at once, so part never passes 2 and stays inside the arrays.
            if (++part > 2)
                return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            if (digits[part] == 0 && c == '0' && part < 2)
                return std::nullopt;  // leading zero
            // More than four digits in any part fail here, before the part can grow large.
            if (++digits[part] > 4)
                return std::nullopt;
            parts[part] = parts[part] * 10 + static_cast<unsigned>(c - '0');
        } else {
            return std::nullopt;
        }
    }
    // Requires exactly two slashes, a month and day of one or two digits each, and a year of
    // exactly four. "//" or a trailing '/' leaves a part with no digits and is refused.
    if (part != 2 || digits[0] == 0 || digits[0] > 2 || digits[1] == 0 || digits[1] > 2 || digits[2] != 4)
        return std::nullopt;
    const year_month_day ymd{year{static_cast<int>(parts[2])}, month{parts[0]}, day{parts[1]}};
    // ok() refuses month 13 or a day the month lacks, such as 2/30.
    if (!ymd.ok())
        return std::nullopt;
    return sys_days{ymd};
}

// The inverse of parseServiceDate: numbers without padding, so for a four-digit year the output
// parses back to the same day.
std::string SampleData::formatServiceDate(sys_days day)
{
    const year_month_day ymd{day};
    return std::to_string(static_cast<unsigned>(ymd.month())) + "/" + std::to_string(static_cast<unsigned>(ymd.day())) +
           "/" + std::to_string(static_cast<int>(ymd.year()));
}

}  // namespace demo
