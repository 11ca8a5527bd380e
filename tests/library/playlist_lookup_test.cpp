#include "music_fixture.h"
#include "qt_printers.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct Probe {
    QString artist;
    QString title;
};

void expectAgreement(MusicFixture& music, const std::vector<Probe>& probes)
{
    SongRepository::PlaylistLookup lookup = music.db.playlistLookup();
    for (const Probe& p : probes) {
        const QString plain = music.db.plainLocalPath(p.artist, p.title);
        EXPECT_EQ(lookup.localPath(p.artist, p.title), plain)
            << "artist " << p.artist.toStdString() << ", title " << p.title.toStdString();
    }
}

}  // namespace

TEST(PlaylistLookup, MatchesLikePrefixesFirstRowById)
{
    MusicFixture music;
    music.add("Hello Again", "Adele", "/m/1");
    music.add("Hello", "Adele", "/m/2");
    music.add("Hello", "Lionel Richie", "/m/3");
    music.add("Björk Song", "BJÖRK", "/m/4");
    music.add("100% Pure Love", "Crystal Waters", "/m/5");
    music.add("A-B", "Under_Score", "/m/6");
    music.add("Zombie", "The Cranberries", "/m/7");
    music.addRaw(std::string("Untitled"), std::nullopt, std::string("/m/8"));
    music.addRaw(std::string("No Location"), std::string("Nobody"), std::nullopt);
    struct Case {
        QString artist;
        QString title;
        QString location;
    };
    const Case cases[] = {
        {"Adele", "Hello", "/m/1"},  // a prefix, and the lower ID wins over the exact title
        {"Adele", "Hello Again", "/m/1"},
        {"Lionel", "Hello", "/m/3"},
        {"ADELE", "hello again", "/m/1"},  // A to Z fold
        {"björk", "", ""},                 // other letters do not
        {"BJÖRK", "björk", "/m/4"},
        {"", "Hello", "/m/1"},  // any artist
        {"", "", "/m/1"},       // the first row
        {"Crystal Waters", "100% Love", "/m/5"},
        {"Crystal Waters", "%Love", "/m/5"},
        {"Under_Score", "A_B", "/m/6"},  // "_" is any one character on both sides
        {"Unde__Score", "A-B", "/m/6"},
        {"Under\\_Score", "", ""},  // no escape character
        {"The Cranberries ", "Zombie", ""},
        {"Cranberries", "Zombie", ""},  // a prefix, not a substring
        {"", "Untitled", ""},           // a missing artist is never LIKE anything
        {"Nobody", "No Location", ""},  // a missing location reads as empty
        {"Adele", "Goodbye", ""},
    };
    SongRepository::PlaylistLookup lookup = music.db.playlistLookup();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.artist.toStdString() + " / " + c.title.toStdString());
        EXPECT_EQ(lookup.localPath(c.artist, c.title), c.location);
        EXPECT_EQ(music.db.plainLocalPath(c.artist, c.title), c.location);
    }
}

// The lookup answers from its own narrowing; any row it leaves out that SQLite would match, or a
// different first row, puts the wrong file in a playlist. So it is held to the plain statement over rows
// built to trip a narrowing: folded and unfolded letters, wildcards in values and patterns, non-ASCII
// text, broken UTF-8 and NULs as another program may leave them, missing values and duplicates.
TEST(PlaylistLookup, AgreesWithThePlainStatement)
{
    MusicFixture music;
    QRandomGenerator random(20240611);
    const QStringList pieces = {"a", "A", "b", "B", "ab", "The ", "the", " ", "é", "É",   "ß",
                                "%", "_", "-", "1", "ü",  "Ü",    "z",   "Z", "🎵", "x_y", "\\"};
    const auto randomText = [&](int most) {
        QString s;
        const int n = random.bounded(most + 1);
        for (int i = 0; i < n; ++i)
            s += pieces[random.bounded(pieces.size())];
        return s;
    };
    const std::string broken[] = {"\xa9", "\xc3", "\xc1\x81", "\xe0\x83\xa9", "\xff", "a\xc3", std::string("a\0b", 3)};
    std::vector<std::pair<QString, QString>> values;
    for (int i = 0; i < 1500; ++i) {
        const QString artist = randomText(4);
        const QString title = randomText(4);
        values.push_back({artist, title});
        if (i % 50 == 7) {
            const std::string raw = broken[random.bounded(int(std::size(broken)))];
            music.addRaw(title.toStdString() + raw, raw + artist.toStdString(), "/raw/" + std::to_string(i));
        } else if (i % 97 == 3) {
            music.addRaw(std::nullopt, artist.toStdString(), "/null/" + std::to_string(i));
        } else {
            music.add(title, artist, "/m/" + QString::number(i));
        }
    }

    std::vector<Probe> probes = {{"", ""},  {"%", "%"}, {"_", ""}, {"", "é"},
                                 {"é", ""}, {"É", ""},  {"©", ""}, {"", "©"}};
    for (int i = 0; i < 1500; ++i) {
        const auto& [artist, title] = values[random.bounded(int(values.size()))];
        // Heads of stored values, as requests mostly are, sometimes with their letters' case changed.
        QString a = artist.left(random.bounded(artist.size() + 1));
        QString t = title.left(random.bounded(title.size() + 1));
        if (random.bounded(4) == 0)
            a = a.toUpper();
        if (random.bounded(4) == 0)
            t = t.toLower();
        if (random.bounded(8) == 0)
            t = randomText(3);
        probes.push_back({a, t});
    }
    expectAgreement(music, probes);

    // Nothing of the narrowing stays in the file.
    SQLite::Database check(music.file.toStdString(), SQLite::OPEN_READONLY);
    // Besides the program's own table of what Sync Quorvel sent, which the lookup does not touch.
    SQLite::Statement objects(check, "select type, name from sqlite_master;");
    QStringList names;
    while (objects.executeStep())
        names << QString::fromStdString(objects.getColumn(0).getString() + " " + objects.getColumn(1).getString());
    names.sort();
    EXPECT_EQ(names, QStringList({"table outbox", "table request_choices", "table scan_cache", "table songs",
                                  "table sqlite_sequence", "table sync_sent"}));
}

TEST(PlaylistLookup, PatternTooLongForSqliteFailsAsThePlainStatementDoes)
{
    MusicFixture music;
    music.add("Song", "Band", "/m/1");
    const QString huge(100000, 'x');
    SongRepository::PlaylistLookup lookup = music.db.playlistLookup();
    EXPECT_THROW(music.db.plainLocalPath("Band", huge), DatabaseError);
    EXPECT_THROW(lookup.localPath("Band", huge), DatabaseError);
    EXPECT_EQ(lookup.localPath("Band", QString(20000, 'x')), "");
}
