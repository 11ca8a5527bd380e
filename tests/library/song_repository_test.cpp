/*
 * Tests the SQLite song table behind SongRepository and the search window logic in MusicSearch,
 * each test using database files in freshly made folders. A repository is always pointed at its
 * file with conMDBBeforeConnect and only then opened with openMusicDatabase. Most tests fill the
 * table through insertSong and read it back through the repository, or through the grid after a
 * search. Others open the same file with a separate SQLiteCpp connection to inspect the schema or
 * to hold locks. The later tests cover schema upgrades and refusals, the duplicate test's
 * agreement with LIKE, and use from several threads at once.
 */
#include "music_search.h"
#include "qt_printers.h"
#include "scripted_prompts.h"
#include "song_repository.h"
#include "song_titles.h"
#include "test_env.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <future>
#include <thread>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Without an explicit path, the location is built from artist and title: song("Only", "One") is
// stored at "/music/One/Only.mp3". Tests that match rows by location therefore pass their own
// path.
Tsong song(const QString& title, const QString& artist, const QString& path = {})
{
    Tsong s;
    s.title = title;
    s.artist = artist;
    s.path = path.isEmpty() ? "/music/" + artist + "/" + title + ".mp3" : path;
    return s;
}

// A music database on a new file of its own, and the window's logic over it.
struct Library {
    // Members are built in declaration order. file must be set before the constructor body opens
    // it, and search must come after db, profile and prompts, whose references it takes.
    QString file = freshFolder("library") + "/qvmusic.db";
    SongRepository db;
    Tprofile profile;
    ScriptedPrompts prompts;
    MusicSearch search{db, profile, prompts};

    // The file is named first and opened second, the order every test below keeps.
    Library()
    {
        db.conMDBBeforeConnect(file);
        db.openMusicDatabase();
    }
    // The songs table is created only when it is missing, so add({}) simply makes sure the table
    // exists.
    void add(std::initializer_list<Tsong> songs)
    {
        if (!db.hasSongsTable())
            db.createSongsTable();
        for (const Tsong& s : songs)
            db.insertSong(s);
    }
    QStringList gridTitles() { return titles(search.grid().songs()); }
};

TEST(SongRepository, SongsTableKeepsItsColumnsBesideTheProgramsOwnTables)
{
    Library lib;
    lib.db.createSongsTable();
    SQLite::Database check(lib.file.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement columns(check, "PRAGMA table_info(songs);");
    QStringList got;
    while (columns.executeStep())
        got << QString::fromStdString(columns.getColumn(1).getString() + " " + columns.getColumn(2).getString());
    EXPECT_EQ(got, QStringList({"ID INTEGER", "TITLE VARCHAR(100)", "ARTIST VARCHAR(100)", "ALBUM VARCHAR(100)",
                                "RELEASED VARCHAR(10)", "GENRE VARCHAR(40)", "RUNTIME VARCHAR(30)",
                                "LOCATION VARCHAR(200)", "UNID VARCHAR(60)"}));
    SQLite::Statement tables(check, "select name from sqlite_master where type in ('table','index','view','trigger') "
                                    "and name not like 'sqlite_%';");
    QStringList names;
    while (tables.executeStep())
        names << QString::fromStdString(tables.getColumn(0).getString());
    names.sort();
    EXPECT_EQ(names, QStringList({"outbox", "request_choices", "scan_cache", "songs", "sync_sent"}));
}

// The first activation makes the table and reports it once. The second activation finds the table,
// so the list of informed messages stays at one entry, and the grid now shows the inserted row.
TEST(SongRepository, FirstActivationCreatesTheTableOnce)
{
    Library lib;
    lib.profile.access = "admin";
    EXPECT_TRUE(lib.search.formActivate());
    EXPECT_EQ(lib.prompts.informed, QStringList{"Database Created"});
    EXPECT_TRUE(lib.db.hasSongsTable());
    EXPECT_EQ(lib.search.grid().rowCount(), 0);

    lib.db.insertSong(song("Only", "One"));
    EXPECT_TRUE(lib.search.formActivate());
    EXPECT_EQ(lib.prompts.informed, QStringList{"Database Created"});
    EXPECT_EQ(lib.gridTitles(), QStringList{"Only"});
}

// The table is made before each activation so that formActivate's result depends on the access
// string alone. Only the exact string "admin" returns true; "Admin" and "admin " with a trailing
// space do not.
TEST(SongRepository, OnlyExactlyAdminShowsSync)
{
    for (const auto& [access, shown] : {std::pair{"admin", true},
                                        {"Admin", false},
                                        {"none", false},
                                        {"", false},
                                        {"employee", false},
                                        {"admin ", false}}) {
        Library lib;
        lib.add({});
        lib.profile.access = access;
        EXPECT_EQ(lib.search.formActivate(), shown) << access;
    }
}

// Search text goes to LIKE as typed, so % and _ act as wildcards and only A to Z fold case. For
// example, " love" matches only "Whole Lotta love", the one title with a space before love. "_B"
// matches "A_B" and both "Ébène" spellings because _ stands for any one character before a b of
// either case. The injection text matches nothing, and the table still exists afterwards.
TEST(SongRepository, SearchIsLikeWithAsciiCaseFoldingAndWildcards)
{
    Library lib;
    lib.add({song("Love Me Do", "Beatles"), song("Whole Lotta love", "Led Zeppelin"), song("LOVE", "Nat King Cole"),
             song("Lovely", "Billie Eilish"), song("Glove", "X"), song("Hymn", "Y"), song("100% Pure", "Z"),
             song("A_B", "W"), song("Ébène", "V"), song("ébène", "U")});
    struct Case {
        QString text;
        QStringList found;  // in the grid's order
    };
    const Case cases[] = {
        {"love", {"Glove", "LOVE", "Love Me Do", "Lovely", "Whole Lotta love"}},
        {"LOVE", {"Glove", "LOVE", "Love Me Do", "Lovely", "Whole Lotta love"}},
        {" love", {"Whole Lotta love"}},
        {"",
         {"100% Pure", "A_B", "Glove", "Hymn", "LOVE", "Love Me Do", "Lovely", "Whole Lotta love", "Ébène", "ébène"}},
        {"%",
         {"100% Pure", "A_B", "Glove", "Hymn", "LOVE", "Love Me Do", "Lovely", "Whole Lotta love", "Ébène", "ébène"}},
        {"L_ve", {"Glove", "LOVE", "Love Me Do", "Lovely", "Whole Lotta love"}},
        {"y%n", {"Hymn"}},
        {"_B", {"A_B", "Ébène", "ébène"}},
        // Only A to Z fold: É and é are different letters to LIKE.
        {"é", {"ébène"}},
        {"'; drop table songs; --", {}},
    };
    for (const Case& c : cases) {
        lib.search.btnSearchClick(c.text);
        EXPECT_EQ(lib.gridTitles(), c.found) << c.text.toStdString();
    }
    EXPECT_TRUE(lib.db.hasSongsTable());
}

// The grid sorts by title and then by artist, comparing character codes. Since 'B' comes before
// 'a', "B/a" is first, and among the "b" titles the artist "Z" precedes "a", which precedes "z".
// Each of the three fills must give that order, whatever order its query returns.
TEST(SongRepository, GridOrdersByTitleThenArtistCaseSensitively)
{
    Library lib;
    lib.add({song("b", "z"), song("B", "a"), song("a", "m"), song("b", "a"), song("b", "Z")});
    // searchSongs asks for no order, loadSongs orders by title only, findSongMatches by title: the grid
    // puts them all in its own order.
    for (const auto& fill :
         {std::function([&] { lib.search.btnSearchClick(""); }), std::function([&] { lib.search.formActivate(); }),
          std::function([&] { lib.search.showQuery([&] { return lib.db.findSongMatches("", ""); }); })}) {
        fill();
        QStringList got;
        for (const Tsong& s : lib.search.grid().songs())
            got << s.title + "/" + s.artist;
        EXPECT_EQ(got, QStringList({"B/a", "a/m", "b/Z", "b/a", "b/z"}));
    }
}

// A refused confirmation leaves both rows in place. An accepted one empties the grid and restarts
// the ID counter, so the next insert gets 1. An unrelated file on disk is left alone, and the
// schema version is written back.
TEST(SongRepository, ResetAsksAndLeavesAnEmptyTableStartingAtIdOne)
{
    Library lib;
    lib.add({song("One", "A"), song("Two", "B")});
    const QString songFile = freshFolder("files") + "/kept.mp3";
    // An empty file is created only so its survival can be checked after the reset.
    QFile(songFile).open(QIODevice::WriteOnly);

    lib.prompts.confirmAnswers = {false};
    lib.search.btnDeleteSongsClick();
    EXPECT_EQ(lib.prompts.asked, QStringList{"Delete local Quorvel Database - your files will not be affected?"});
    EXPECT_EQ(lib.db.loadSongs().size(), 2u);

    lib.prompts.confirmAnswers = {true};
    lib.search.btnDeleteSongsClick();
    EXPECT_EQ(lib.search.grid().rowCount(), 0);
    EXPECT_EQ(lib.db.insertSong(song("Three", "C")), 1);
    EXPECT_TRUE(QFile::exists(songFile));
    EXPECT_EQ(lib.db.storedSchemaVersion(), SongRepository::schemaVersion());
}

// songAt returns the row's path with its apostrophe and % untouched, along with its ID and UNID.
// After a search that finds nothing, songAt(-1) gives an empty song with ID 0.
TEST(SongRepository, ACellClickHandsOverTheRowsSong)
{
    Library lib;
    Tsong s = song("Title", "Artist", "/music/it's 100%.mp3");
    s.unid = "ABC123";
    lib.add({s});
    lib.search.formActivate();
    const Tsong clicked = lib.search.songAt(0);
    EXPECT_EQ(clicked.path, "/music/it's 100%.mp3");
    EXPECT_EQ(clicked.id, 1);
    EXPECT_EQ(clicked.unid, "ABC123");

    lib.search.btnSearchClick("no such title");
    const Tsong none = lib.search.songAt(-1);
    EXPECT_TRUE(none.path.isEmpty());
    EXPECT_EQ(none.id, 0);
    EXPECT_TRUE(none.unid.isEmpty());
}

// A "no such table" error while the table exists must leave the rows alone. Once another
// connection has really dropped the table, showQuery still throws but leaves a new, empty songs
// table behind.
TEST(SongRepository, QueryErrorCreatesOnlyAMissingSongsTable)
{
    Library lib;
    lib.add({song("Kept", "Row")});
    lib.search.conMDBQueryError(DatabaseError("no such table: songs"));
    EXPECT_EQ(titles(lib.db.loadSongs()), QStringList{"Kept"});

    {
        SQLite::Database other(lib.file.toStdString(), SQLite::OPEN_READWRITE);
        other.exec("DROP TABLE songs;");
    }
    EXPECT_THROW(lib.search.showQuery([&] { return lib.db.loadSongs(); }), DatabaseError);
    EXPECT_TRUE(lib.db.hasSongsTable());
    EXPECT_TRUE(lib.db.loadSongs().empty());
}

// The title is well over 100 characters and the path well over 200, beyond the declared VARCHAR
// sizes. Values also carry quotes, %, _, SQL text and a character outside the Basic Multilingual
// Plane, and each must come back unchanged. bpm, never set, reads back as "0". Editing the tags
// keeps the stored path.
TEST(SongRepository, ValuesGoInAndComeBackIntact)
{
    Library lib;
    Tsong s;
    s.title = QString("Don't \"Stop\" 100% _now_ ") + QString(210, u'é');
    s.artist = QString::fromUtf8("Sigur Rós; DROP TABLE songs; --");
    s.album = "O'Brien & Sons";
    s.year = "1999";
    s.genre = "Drum & Bass";
    s.time = "03:35";
    s.path = "/music/" + QString(250, u'x') + "/\u00e6\u00f8\u00e5 \U0001F3B5.mp3";
    s.unid = "0123456789ABCDEF0123456789ABCDEF";
    lib.add({s});
    const std::vector<Tsong> rows = lib.db.readAllSongs();
    ASSERT_EQ(rows.size(), 1u);
    const Tsong& r = rows.front();
    EXPECT_EQ(r.title, s.title);
    EXPECT_EQ(r.artist, s.artist);
    EXPECT_EQ(r.album, s.album);
    EXPECT_EQ(r.year, s.year);
    EXPECT_EQ(r.genre, s.genre);
    EXPECT_EQ(r.time, s.time);
    EXPECT_EQ(r.path, s.path);
    EXPECT_EQ(r.unid, s.unid);
    EXPECT_EQ(r.bpm, "0");
    EXPECT_EQ(r.id, 1);

    Tsong edited = s;
    edited.title = "New \"title\"";
    edited.genre = "Rock";
    lib.db.updateSongTags(1, edited);
    EXPECT_EQ(lib.db.readAllSongs().front().title, "New \"title\"");
    EXPECT_EQ(lib.db.readAllSongs().front().genre, "Rock");
    EXPECT_EQ(lib.db.readAllSongs().front().path, s.path);
}

// All cases run on the same two rows, and only the last case changes anything. The earlier cases
// must therefore leave "Second" as it was, including the empty album that song() gives it. A
// location that differs only in letter case does not match.
TEST(SongRepository, TagUpdateChangesOnlyTheRowWithBothTheIdAndTheLocation)
{
    Library lib;
    lib.add({song("First", "One", "/music/first.mp3"), song("Second", "Two", "/music/second.mp3")});
    struct Case {
        const char* name;
        std::int32_t id;
        QString location;
        bool changed;
    };
    const Case cases[] = {
        {"another song's ID", 1, "/music/second.mp3", false},
        {"no such ID", 7, "/music/second.mp3", false},
        {"the location differs in case", 2, "/music/Second.mp3", false},
        {"ID and location", 2, "/music/second.mp3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tsong edited = song("Edited", "Editor", c.location);
        edited.album = "Album";
        EXPECT_EQ(lib.db.updateSongTags(c.id, edited), c.changed);
        const std::vector<Tsong> rows = lib.db.readAllSongs();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].title, "First");
        EXPECT_EQ(rows[0].artist, "One");
        EXPECT_EQ(rows[1].title, QString(c.changed ? "Edited" : "Second"));
        EXPECT_EQ(rows[1].artist, QString(c.changed ? "Editor" : "Two"));
        EXPECT_EQ(rows[1].album, QString(c.changed ? "Album" : ""));
    }
}

// Each file fails at open, and the thrown DatabaseError carries SQLite's own message text. The
// repository reports not open afterwards.
TEST(SongRepository, FilesThatCannotServeFailToOpenWithTheDatabasesMessage)
{
    const QString folder = freshFolder("bad-db");
    struct Case {
        const char* name;
        std::function<QString()> make;
        const char* message;
    };
    const Case cases[] = {
        {"not a database",
         [&] {
             const QString f = folder + "/text.db";
             QFile file(f);
             file.open(QIODevice::WriteOnly);
             // 4096 bytes of 'x' give a file with no SQLite header.
             file.write(QByteArray(4096, 'x'));
             return f;
         },
         "file is not a database"},
        {"folder missing", [&] { return folder + "/no/such/folder/qvmusic.db"; }, "unable to open database file"},
        {"read-only file",
         [&] {
             const QString f = folder + "/readonly.db";
             {
                 SQLite::Database db(f.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                 db.exec("create table t(x);");
             }
             ::chmod(QFile::encodeName(f).constData(), 0444);
             return f;
         },
         "readonly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "read-only file" && ::geteuid() == 0) {
            // Root writes to a read-only file all the same; the case needs another user.
            continue;
        }
        SongRepository db;
        db.conMDBBeforeConnect(c.make());
        try {
            db.openMusicDatabase();
            ADD_FAILURE() << "opened";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(db.isOpen());
    }
}

// other stays open for the whole test, holding an exclusive lock and an open write transaction, so
// the repository's open meets a locked file.
TEST(SongRepository, FileLockedByAnotherProgramFailsToOpen)
{
    const QString file = freshFolder("locked") + "/qvmusic.db";
    SQLite::Database other(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    other.exec("create table t(x); PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; insert into t values(1);");
    SongRepository db;
    db.conMDBBeforeConnect(file);
    try {
        db.openMusicDatabase();
        ADD_FAILURE() << "opened";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("database is locked"), std::string::npos) << e.what();
    }
}

// The import's duplicate test must answer exactly what the LIKE query answers, or a song would be taken
// for a duplicate (lost) or inserted twice.
TEST(DuplicateTest, AgreesWithLikeOnEveryProbe)
{
    Library lib;
    lib.db.createSongsTable();
    const std::vector<std::pair<QString, QString>> rows = {
        {"ABBA", "Dancing Queen"},
        {"abba", "Waterloo"},
        {"The Beatles", "Hello, Goodbye"},
        {"Adele", "Hello"},
        {"Adele", "Hello Again"},
        {"Sigur Rós", "Hoppípolla"},
        {"SIGUR RÓS", "Glósóli"},
        {"U2", "One"},
        {"", "Untitled"},
        {"100% Band", "50_50"},
        {"Daft Punk", "One More Time"},
        {QString("Lone ") + QChar(0xD800) + " surrogate", "X"},
        {"Björk", "Army of Me"},
    };
    for (const auto& [artist, title] : rows)
        lib.db.insertSong(song(title, artist));
    // The duplicate test is taken once, here. Rows inserted later reach it only through
    // inserted(), as the random loop below does.
    SongRepository::DuplicateTest test = lib.db.duplicateTest();

    // The probes include empty strings, wildcards, a lone surrogate and letters outside A to Z in
    // another case. The test never needs to know the answer, only that present() and the LIKE
    // query give the same one.
    const std::vector<std::pair<QString, QString>> probes = {
        {"ABBA", "Dancing Queen"},
        {"abba", "queen"},
        {"BB", "Water"},
        {"adele", "hello"},
        {"Adele", "Hello Again"},
        {"Adele", "Again"},
        {"Adele", "Hello Agai"},
        {"rós", "hopp"},
        {"RÓS", "HOPP"},
        {"ós", "gl"},
        {"U2", ""},
        {"", ""},
        {"", "Untitled"},
        {"%", "One"},
        {"_2", "o_e"},
        {"1_0%", "50_5"},
        {"100% Band", "50_50"},
        {"daft%punk", "one%time"},
        {"Daft Punk", "One More Times"},
        {QString(QChar(0xD800)), "X"},
        {QString("Lone ") + QChar(0xD800) + " sur", ""},
        {"BJÖRK", "army"},
        {"Björk", "ARMY OF ME"},
        {"Queen", "Bohemian Rhapsody"},
        {"e", "e"},
        {"ele", "llo"},
        {"The Beatles", "Hello, Goodbye!"},
    };
    for (const auto& [artist, title] : probes) {
        const bool like = !lib.db.findSongMatches(artist, title).empty();
        const bool indexed = test.present(artist, title);
        EXPECT_EQ(indexed, like) << artist.toStdString() << " / " << title.toStdString();
    }

    // And over random texts from a small alphabet, where pieces repeat and overlap.
    const QString alphabet = QString::fromUtf8("aAbB%_é ");
    // Texts are drawn from letters in both cases, the two wildcards, é and a space. Probes are 0
    // to 5 characters long, so short pieces often overlap inserted rows.
    auto random = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += alphabet[QRandomGenerator::global()->bounded(alphabet.size())];
        return s;
    };
    for (int i = 0; i < 300; ++i) {
        const QString artist = random(QRandomGenerator::global()->bounded(6));
        const QString title = random(QRandomGenerator::global()->bounded(6));
        // Every third round inserts a random 8-character song and reports its new ID to the test,
        // so its view keeps pace with the table.
        if (i % 3 == 0) {
            const Tsong added = song(random(8), random(8));
            test.inserted(lib.db.insertSong(added), added);
        }
        const bool like = !lib.db.findSongMatches(artist, title).empty();
        const bool indexed = test.present(artist, title);
        EXPECT_EQ(indexed, like) << artist.toStdString() << " / " << title.toStdString();
    }
}

// What earlier builds ran on a new file, word for word: other programs read this table, and a file made
// this way must open with every row.
constexpr const char* earlierSongsTable =
    "CREATE TABLE songs (ID INTEGER PRIMARY KEY AUTOINCREMENT, TITLE VARCHAR(100), ARTIST VARCHAR(100), "
    "ALBUM VARCHAR(100), RELEASED VARCHAR(10), GENRE VARCHAR(40), RUNTIME VARCHAR(30), LOCATION VARCHAR(200), "
    "UNID VARCHAR(60));";

// Lists every schema entry as "type name: sql", sorted by name, so a reopen can be shown to change
// nothing.
QStringList schemaObjects(const QString& file)
{
    SQLite::Database check(file.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement objects(check, "select type, name, sql from sqlite_master order by name;");
    QStringList got;
    while (objects.executeStep())
        got << QString::fromStdString(objects.getColumn(0).getString() + " " + objects.getColumn(1).getString() + ": " +
                                      objects.getColumn(2).getString());
    return got;
}

// Gives an empty array when the file cannot be read, which is why the caller asserts the bytes are
// non-empty before comparing.
QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SongRepository, FilesOfEarlierBuildsOpenWithEveryRowAtTheCurrentSchema)
{
    // SQLite stores a CREATE statement without its trailing semicolon, so the semicolon is chopped
    // off to match the stored entry.
    const QString earlierTable = QString("table songs: ") + QString(earlierSongsTable).chopped(1);
    struct Case {
        const char* name;
        // Makes the file (or leaves it missing); returns nothing.
        std::function<void(const QString&)> make;
        QStringList titles;  // the rows after the open
        bool made;           // whether the open made the songs table
        QString songsTable;  // the songs table's entry in the schema afterwards
    };
    // Builds a maker that creates the file in WAL journal mode and runs the given statements on
    // it, as an earlier build would have.
    const auto earlier = [](std::vector<const char*> statements) {
        return [statements](const QString& file) {
            SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("PRAGMA journal_mode = WAL;");
            for (const char* statement : statements)
                db.exec(statement);
        };
    };
    // made is true only where no songs table existed before: a missing file, an empty file, or a
    // database holding other tables. A songs table of another shape is kept with its own
    // definition and rows.
    const Case cases[] = {
        {"a file with rows",
         earlier({earlierSongsTable, "INSERT INTO songs(TITLE, ARTIST, LOCATION) VALUES('One', 'A', '/1.mp3');",
                  "INSERT INTO songs(TITLE, ARTIST, LOCATION, UNID) VALUES('Two', 'B', '/2.mp3', 'U2');",
                  "DELETE FROM songs WHERE TITLE = 'One';",
                  "INSERT INTO songs(TITLE, ARTIST, LOCATION) VALUES('Three', 'C', '/3.mp3');"}),
         {"Three", "Two"},
         false,
         earlierTable},
        {"a file whose table another program emptied", earlier({earlierSongsTable}), {}, false, earlierTable},
        {"a file of schema version 1",
         earlier({earlierSongsTable, "INSERT INTO songs(TITLE, ARTIST, LOCATION) VALUES('One', 'A', '/1.mp3');",
                  "INSERT INTO songs(TITLE, ARTIST, LOCATION, UNID) VALUES('Two', 'B', '/2.mp3', 'U2');",
                  "PRAGMA user_version = 1;"}),
         {"One", "Two"},
         false,
         earlierTable},
        {"a songs table of an older shape, kept as it is",
         earlier({"CREATE TABLE songs (ID INTEGER PRIMARY KEY, TITLE, ARTIST, ALBUM, LOCATION);",
                  "INSERT INTO songs(TITLE, ARTIST) VALUES('Old', 'Shape');"}),
         {"Old"},
         false,
         "table songs: CREATE TABLE songs (ID INTEGER PRIMARY KEY, TITLE, ARTIST, ALBUM, LOCATION)"},
        {"a database without a songs table", earlier({"CREATE TABLE notes (x);"}), {}, true, earlierTable},
        {"an empty file",
         [](const QString& file) {
             QFile f(file);
             f.open(QIODevice::WriteOnly);
         },
         {},
         true,
         earlierTable},
        {"no file yet", [](const QString&) {}, {}, true, earlierTable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = freshFolder("earlier") + "/qvmusic.db";
        c.make(file);
        SongRepository db;
        db.conMDBBeforeConnect(file);
        db.openMusicDatabase();
        EXPECT_EQ(db.madeSongsTable(), c.made);
        EXPECT_EQ(db.storedSchemaVersion(), SongRepository::schemaVersion());
        QStringList got;
        {
            SQLite::Database check(file.toStdString(), SQLite::OPEN_READONLY);
            SQLite::Statement rows(check, "select TITLE from songs order by TITLE;");
            while (rows.executeStep())
                got << QString::fromStdString(rows.getColumn(0).getString());
        }
        EXPECT_EQ(got, c.titles);
        EXPECT_TRUE(schemaObjects(file).contains(c.songsTable)) << schemaObjects(file).join("\n").toStdString();
        // Nothing is remembered as sent yet: every row goes to the service at the next Sync Quorvel.
        EXPECT_TRUE(db.sentSongHashes().empty());

        // Opened again, the file is up to date: nothing is made or changed.
        const QStringList schema = schemaObjects(file);
        SongRepository again;
        again.conMDBBeforeConnect(file);
        again.openMusicDatabase();
        EXPECT_FALSE(again.madeSongsTable());
        EXPECT_EQ(schemaObjects(file), schema);
    }
}

// A file whose user_version is 7 must be refused without a single byte written, in both journal
// modes. The message names that version and the file's path. Afterwards the repository is closed,
// and loadSongs throws.
TEST(SongRepository, AFileOfANewerSchemaIsRefusedAndLeftByteForByte)
{
    for (const char* journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        const QString file = freshFolder("newer") + "/qvmusic.db";
        {
            SQLite::Database newer(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            newer.exec(std::string("PRAGMA journal_mode = ") + journal + ";");
            newer.exec(earlierSongsTable);
            newer.exec("CREATE TABLE crates (ID INTEGER PRIMARY KEY, NAME TEXT);");
            newer.exec("INSERT INTO songs(TITLE, ARTIST) VALUES('Kept', 'As it was');");
            newer.exec("PRAGMA user_version = 7;");
        }
        const QByteArray before = bytesOf(file);
        ASSERT_FALSE(before.isEmpty());

        SongRepository db;
        db.conMDBBeforeConnect(file);
        try {
            db.openMusicDatabase();
            ADD_FAILURE() << "opened";
        } catch (const DatabaseError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains("newer version of Quorvel Tandrel")) << e.what();
            EXPECT_TRUE(message.contains("schema 7")) << e.what();
            EXPECT_TRUE(message.contains(file)) << e.what();
        }
        EXPECT_FALSE(db.isOpen());
        EXPECT_THROW(db.loadSongs(), DatabaseError);
        EXPECT_EQ(bytesOf(file), before);
    }
}

// Each thread has its own connection: the import's thread inserting while another reads and inserts
// must lose no row and meet no "database is locked".
TEST(SongRepository, TwoThreadsReadAndInsertAtOnceWithoutLosingARow)
{
    Library lib;
    constexpr int perThread = 300;
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    const auto work = [&](const QString& band) {
        start.wait();
        SongRepository::DuplicateTest duplicates = lib.db.duplicateTest();
        std::size_t seen = 0;
        for (int i = 0; i < perThread; ++i) {
            const Tsong s = song(QString("Song %1").arg(i), band);
            if (!duplicates.present(s.artist, s.title))
                duplicates.inserted(lib.db.insertSong(s), s);
            if (i % 25 == 0)
                seen = std::max(seen, lib.db.loadSongs().size());
        }
        return seen;
    };
    auto first = std::async(std::launch::async, work, QString("First Band"));
    auto second = std::async(std::launch::async, work, QString("Second Band"));
    go.set_value();
    EXPECT_NO_THROW(first.get());
    EXPECT_NO_THROW(second.get());

    const std::vector<Tsong> rows = lib.db.readAllSongs();
    ASSERT_EQ(rows.size(), 2u * perThread);
    QSet<QString> names;
    for (const Tsong& r : rows)
        names.insert(r.artist + "/" + r.title);
    EXPECT_EQ(names.size(), 2 * perThread);
}

// A reset drops the table while another thread's connection holds prepared statements on it; that
// thread's next insert and duplicate test must work on the new table.
TEST(SongRepository, AResetWhileAnotherThreadHoldsPreparedStatements)
{
    Library lib;
    lib.add({song("Before", "Reset")});
    std::promise<void> prepared, resetDone;
    auto worker = std::async(std::launch::async, [&] {
        SongRepository::DuplicateTest duplicates = lib.db.duplicateTest();
        EXPECT_FALSE(duplicates.present("Worker", "Worker Song"));
        const Tsong mine = song("Worker Song", "Worker");
        duplicates.inserted(lib.db.insertSong(mine), mine);
        // Found through a prepared statement that stopped at its first row.
        EXPECT_TRUE(duplicates.present("Worker", "Worker Song"));
        prepared.set_value();
        resetDone.get_future().wait();
        const std::int64_t id = lib.db.insertSong(song("After", "Worker"));
        return std::pair{id, lib.db.duplicateTest().present("Worker", "After")};
    });
    prepared.get_future().wait();
    lib.db.resetSongs();
    resetDone.set_value();
    const auto [id, found] = worker.get();
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(found);
    EXPECT_EQ(titles(lib.db.readAllSongs()), QStringList{"After"});
}

// The lambda is connected without a context object, so it runs on the thread that emits. Recording
// thread IDs shows which thread sent each signal. Inserts and tag edits emit nothing; only
// announceChanges and a reset do, each once and on the changing thread.
TEST(SongRepository, SongsChangedFollowsAResetOrAnAnnouncedChangeFromTheThreadThatMadeIt)
{
    Library lib;
    lib.add({song("One", "A", "/music/one.mp3")});
    std::vector<std::thread::id> emittedOn;
    QObject::connect(&lib.db, &SongRepository::songsChanged, [&] { emittedOn.push_back(std::this_thread::get_id()); });
    struct Case {
        const char* name;
        std::function<void()> change;
        bool emitted;
    };
    const Case cases[] = {
        {"an insert", [&] { lib.db.insertSong(song("Two", "B")); }, false},
        {"an edit of no row", [&] { lib.db.updateSongTags(1, song("Edited", "A", "/music/elsewhere.mp3")); }, false},
        // The tag editor announces its edit once the service has it too.
        {"an edit", [&] { lib.db.updateSongTags(1, song("Edited", "A", "/music/one.mp3")); }, false},
        {"an announced change", [&] { lib.db.announceChanges(); }, true},
        {"a reset", [&] { lib.db.resetSongs(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emittedOn.clear();
        std::thread::id ranOn;
        // get() waits for the change to finish before the emitted list is compared.
        std::async(std::launch::async, [&] {
            ranOn = std::this_thread::get_id();
            c.change();
        }).get();
        EXPECT_EQ(emittedOn, c.emitted ? std::vector{ranOn} : std::vector<std::thread::id>{});
    }
}

}  // namespace
