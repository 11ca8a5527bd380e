// Times "Create Playlists" for one event of 500 requests over a music database of 50 000 songs, and
// the same lookups through the plain statement alone, whose answers it must repeat exactly.
//   playlist_bench [ROUNDS]      default 7; prints each round and the median
// The database and the playlists go to a temporary folder that is removed at the end. Run by hand.
#include "playlist_builder.h"
#include "request_matcher.h"
#include "song_repository.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Seconds since Start, read from the steady clock.
double Since(Clock::time_point Start)
{
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

// Sorts a copy and takes the middle element; for an even count that is the upper one: {1, 2, 3, 4}
// gives 3. rounds is at least 1, so Values is never empty.
double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

// Some names and title words hold letters outside ASCII, which gives the accent removal in Typed
// something to remove.
const QStringList FirstNames = {"Adele",  "Bruno",  "Taylor", "Ed",    "Whitney", "Elton",   "Aretha", "Marvin",
                                "Stevie", "Dua",    "Billie", "Harry", "Lionel",  "Celine",  "Björn",  "Beyoncé",
                                "Frank",  "Ella",   "Nina",   "Ray",   "Diana",   "Michael", "Janet",  "Shania",
                                "Kylie",  "Robbie", "Sade",   "Chaka", "Luther",  "Norah",   "Amy",    "John"};
const QStringList LastNames = {"Mars",    "Swift",      "Sheeran", "Houston",  "John",   "Franklin",  "Gaye",
                               "Wonder",  "Lipa",       "Eilish",  "Styles",   "Richie", "Dion",      "Ulvaeus",
                               "Sinatra", "Fitzgerald", "Simone",  "Charles",  "Ross",   "Jackson",   "Twain",
                               "Minogue", "Williams",   "Khan",    "Vandross", "Jones",  "Winehouse", "Legend"};
const QStringList BandWords = {"Rolling", "Black",    "Arctic",  "Foo",         "Red",     "Hot",      "Chili",
                               "Kings",   "Florence", "Machine", "Killers",     "Strokes", "Cure",     "Smiths",
                               "Police",  "Eagles",   "Queen",   "Doors",       "Monkeys", "Fighters", "Peppers",
                               "Leon",    "Stones",   "Sabbath", "Cranberries", "Verve",   "Oasis",    "Blur",
                               "Pulp",    "Suede",    "Garbage", "Muse"};
const QStringList TitleWords = {
    "Love",   "Night",   "Dancing", "Heart",    "Baby",    "Time",     "Fire",      "Sweet",  "Dream",     "Rain",
    "Summer", "Forever", "Crazy",   "Little",   "Home",    "Girl",     "Moon",      "Light",  "Queen",     "Wild",
    "Blue",   "Golden",  "River",   "Stay",     "Tonight", "Together", "Celebrate", "Shout",  "Happy",     "September",
    "Angel",  "Street",  "Café",    "Señorita", "Über",    "Coração",  "Amour",     "Fiesta", "Wonderful", "Tequila"};
const QStringList Linkers = {"in the", "of", "and", "for", "on the", "with", "to", "me", "you", "my"};
// Five of the eleven tails are empty, so about half the titles have no version text.
const QStringList Tails = {"",
                           "",
                           "",
                           "",
                           "",
                           " (Remix)",
                           " (Live)",
                           " - Radio Edit",
                           " (feat. DJ Tandrel)",
                           " (Acoustic)",
                           " - 2011 Remaster"};
const QStringList Categories = {"mustPlay", "ceremony", "cocktail", "dinner", "shouldPlay", "doNotPlay"};

// Title and artist as stored in the library, kept so that requests can be drawn from real songs.
struct Row {
    QString title;
    QString artist;
};

QString Pick(QRandomGenerator& Random, const QStringList& From)
{
    return From[Random.bounded(From.size())];
}

// The three shapes are equally likely; the two band words are drawn on their own and may be the
// same.
QString Artist(QRandomGenerator& Random)
{
    switch (Random.bounded(3)) {
    case 0:
        return Pick(Random, FirstNames) + " " + Pick(Random, LastNames);
    case 1:
        return "The " + Pick(Random, BandWords) + " " + Pick(Random, BandWords);
    default:
        return Pick(Random, BandWords) + " " + Pick(Random, BandWords);
    }
}

// One to four title words, each after the first preceded half the time by a linker, then a tail.
QString Title(QRandomGenerator& Random)
{
    QString title = Pick(Random, TitleWords);
    const int words = Random.bounded(4);
    for (int i = 0; i < words; ++i)
        title += " " + (Random.bounded(2) ? Pick(Random, Linkers) + " " : QString()) + Pick(Random, TitleWords);
    return title + Pick(Random, Tails);
}

// The fixed seed writes the same 50 000 songs on each run. The inner block ends the second
// connection, with its 2000 ms busy timeout, before the rows are returned.
std::vector<Row> FillLibrary(SongRepository& Db, int Songs)
{
    QRandomGenerator random(50000);
    std::vector<Row> rows;
    // Written beside the program, in one transaction: the program itself never writes in bulk.
    {
        SQLite::Database Connection(QFile::encodeName(Db.fileName()).toStdString(), SQLite::OPEN_READWRITE, 2000);
        SQLite::Transaction transaction(Connection);
        SQLite::Statement insert(Connection,
                                 "INSERT INTO songs(TITLE,ARTIST,ALBUM,LOCATION,UNID,GENRE,RELEASED,RUNTIME) "
                                 "VALUES(?,?,?,?,?,?,?,?)");
        for (int i = 0; i < Songs; ++i) {
            const Row row{Title(random), Artist(random)};
            rows.push_back(row);
            const QString location = "/home/dj/Music/" + row.artist + "/" + row.title + ".mp3";
            // Values are bound in the order of the INSERT column list, so the two must change
            // together. The year runs 1960–2024 and the runtime is zero-padded: 7 gives "03:07".
            int index = 1;
            for (const QString& value : {row.title, row.artist, Pick(random, TitleWords) + " Hits", location, QString(),
                                         QString("Pop"), QString::number(1960 + random.bounded(65)),
                                         QString("03:%1").arg(random.bounded(60), 2, 10, QChar('0'))})
                insert.bind(index++, sqlText(value));
            insert.exec();
            // reset lets the one prepared statement be run again for the next row.
            insert.reset();
        }
        transaction.commit();
    }
    return rows;
}

// A library song as a client on a phone types it, so that the matcher's tiers 2 and 3 run: accents left
// out, "The" left out, all lower case, two letters of the title swapped, a version the library lacks.
EventRequest Typed(QRandomGenerator& Random, const Row& Song)
{
    EventRequest r;
    r.artist = Song.artist;
    r.title = Song.title;
    const auto withoutAccents = [](const QString& Text) {
        QString out;
        for (const QChar c : Text.normalized(QString::NormalizationForm_D))
            if (c.category() != QChar::Mark_NonSpacing)
                out += c;
        return out;
    };
    // Each of the five changes has equal chance and only one is applied per request.
    switch (Random.bounded(5)) {
    case 0:
        r.artist = withoutAccents(r.artist);
        r.title = withoutAccents(r.title);
        break;
    case 1:
        // Adds "The " where the library has none and removes it where it does.
        r.artist = r.artist.startsWith("The ") ? r.artist.mid(4) : "The " + r.artist;
        break;
    case 2:
        r.artist = r.artist.toLower();
        r.title = r.title.toLower().remove('(').remove(')');
        break;
    case 3:
        if (r.title.size() > 4) {
            // at runs from 1 to size − 3, so the first and last characters never move; a title of
            // length 10 swaps a pair within positions 1 to 8. Equal neighbours make the swap
            // change nothing.
            const int at = 1 + Random.bounded(int(r.title.size()) - 3);
            std::swap(r.title[at], r.title[at + 1]);
        }
        break;
    default:
        r.title += " (Extended Mix)";
        break;
    }
    return r;
}

// Mostly songs of the library as clients type them (whole or the first words of the title, the artist
// in other case or cut short, or spelled with a client's slips), some the DJ does not have, some without
// an artist.
std::vector<EventRequest> Requests(const std::vector<Row>& Library, int Count)
{
    QRandomGenerator random(500);
    std::vector<EventRequest> requests;
    for (int i = 0; i < Count; ++i) {
        EventRequest r;
        // Kinds 0–2 (30%) are typed with slips; 3–6 (40%) are library songs, whole or cut; 7–8
        // (20%) have titles starting "Unknown", which no library title does; 9 (10%) has no
        // artist.
        const int kind = random.bounded(10);
        if (kind < 3) {
            r = Typed(random, Library[random.bounded(int(Library.size()))]);
        } else if (kind < 7) {
            const Row& row = Library[random.bounded(int(Library.size()))];
            // Two in three keep the whole title, the rest its first two words; three in four keep
            // the artist, the rest its first word in small letters.
            r.title = random.bounded(3) ? row.title : row.title.section(' ', 0, 1);
            r.artist = random.bounded(4) ? row.artist : row.artist.section(' ', 0, 0).toLower();
        } else if (kind < 9) {
            r.title = "Unknown " + Title(random);
            r.artist = Artist(random);
        } else {
            r.title = Title(random);
        }
        r.album = Pick(random, TitleWords);
        r.category = Pick(random, Categories);
        r.sortorder = QString::number(1 + random.bounded(6));
        r.path = random.bounded(2) ? "https://cdn.example.com/songs/" + QString::number(i) + ".mp3" : QString();
        requests.push_back(r);
    }
    return requests;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules("tandrel.playlist.debug=false");
    // A COUNT-like argument that is not a number, or below 1, gives one round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    constexpr int songs = 50000;
    constexpr int requestCount = 500;

    QTemporaryDir work;
    SongRepository db;
    // The database path must be set before opening; FillLibrary then writes into its songs table
    // through a second connection to the same file.
    db.conMDBBeforeConnect(work.filePath("qvmusic.db"));
    db.openMusicDatabase();
    auto start = Clock::now();
    const std::vector<Row> library = FillLibrary(db, songs);
    std::printf("library: %d songs written in %.2f s\n", songs, Since(start));
    const std::vector<EventRequest> requests = Requests(library, requestCount);

    // The plain statement once, as the reference of the answers and of the time.
    start = Clock::now();
    // One plainLocalPath answer per request, in request order, as the reference for the comparison
    // below.
    QStringList plain;
    for (const EventRequest& r : requests)
        plain << db.plainLocalPath(r.artist, r.title);
    const double plainSeconds = Since(start);
    start = Clock::now();
    SongRepository::PlaylistLookup lookup = db.playlistLookup();
    QStringList narrowed;
    double firstSeconds = 0;
    for (const EventRequest& r : requests) {
        narrowed << lookup.localPath(r.artist, r.title);
        // Taken after the first answer, so it includes any work the lookup does on its first call.
        if (narrowed.size() == 1)
            firstSeconds = Since(start);
    }
    const double lookupSeconds = Since(start);
    int found = 0, different = 0;
    // The two lists are compared element by element; any difference makes the exit status 1.
    for (int i = 0; i < requestCount; ++i) {
        found += narrowed[i].isEmpty() ? 0 : 1;
        different += narrowed[i] == plain[i] ? 0 : 1;
    }
    std::printf("lookups: %d of %d found, %d differ from the plain statement\n", found, requestCount, different);
    {
        // What the matcher makes of the same requests, tier by tier, with the time of one run.
        start = Clock::now();
        RequestMatcher matcher(db);
        // std::map prints the tiers in name order; an empty tier text is printed as "none".
        std::map<QString, int> tiers;
        for (const EventRequest& r : requests)
            ++tiers[tierText(matcher.match(r.artist, r.title).tier)];
        std::printf("matcher: %.3f s;", Since(start));
        for (const auto& [tier, count] : tiers)
            std::printf(" %s %d;", tier.isEmpty() ? "none" : qPrintable(tier), count);
        std::printf("\n");
    }
    std::printf("lookups: %.3f s through the plain statement, %.3f s through the builder's lookup (its first, which "
                "reads the library, %.3f s)\n",
                plainSeconds, lookupSeconds, firstSeconds);

    // One builder makes the playlists in every round, writing them into the temporary folder.
    PlaylistBuilder builder(db);
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        start = Clock::now();
        builder.createPlaylists("Benchmark Wedding", requests, work.path());
        times.push_back(Since(start));
        std::printf("Create Playlists, round %d: %.3f s\n", round + 1, times.back());
    }
    std::printf("Create Playlists: median %.3f s over %d rounds (goal: under 0.5 s)\n", Median(times), rounds);
    // The exit status only reflects whether the lookup matched the plain statement, not whether
    // the 0.5 s goal was met.
    return different == 0 ? 0 : 1;
}
