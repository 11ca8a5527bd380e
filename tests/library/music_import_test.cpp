/*
 * Tests Add Music, which takes songs from the MP3 files under the profile's folder or from a
 * VirtualDJ database.xml and inserts them into the songs table of an SQLite music database. The
 * Import fixture ties a repository, a profile, scripted prompts and a MusicSearch together and
 * runs the import the way the window does. It calls MusicSearch::importMusic, tells each message
 * through the prompts, throws a failure, and fills the grid with the matches of the last song. The
 * optional progress callback gets a phase, a count done, a total and the current item, and
 * answering false cancels the import. The tests cover which tag fields become columns, the
 * duplicate rule, column cuts, walking past links, FIFOs and locked folders, cancelling in each
 * phase, database failures, and damaged or unusual XML.
 */
#include "mp3_builder.h"
#include "music_import.h"
#include "music_search.h"
#include "qt_printers.h"
#include "scripted_prompts.h"
#include "song_repository.h"
#include "song_titles.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using tagtest::Mp3Tags;

namespace {

QString clipFolder()
{
    // Static: one folder per test process, shared by every test that needs the clip.
    static const QString folder = freshFolder("clips");
    return folder;
}

std::string clip()
{
    // lame runs once per process. An empty result means it is missing, and NEED_LAME then skips
    // the test.
    static const std::string made = tagtest::LameClip(clipFolder().toStdString());
    return made;
}

// An unbraced if, so the macro must stand as a complete statement at the top of a test body.
#define NEED_LAME()                                                                                                    \
    if (clip().empty())                                                                                                \
    GTEST_SKIP() << "lame is not installed"

// A music folder, a database and Add Music over them.
struct Import {
    QString music = freshFolder("music");
    QString dbFile = freshFolder("db") + "/qvmusic.db";
    SongRepository db;
    Tprofile profile;
    ScriptedPrompts prompts;
    // Members are initialised in declaration order, so db, profile and prompts exist before search
    // is built with references to them; declaring search above them would hand it unconstructed
    // objects.
    MusicSearch search{db, profile, prompts};

    // The profile's folder and the songs table are in place before any test runs an import.
    Import()
    {
        profile.folder = music;
        db.conMDBBeforeConnect(dbFile);
        db.openMusicDatabase();
        db.createSongsTable();
    }
    QString mp3(const QString& name, const Mp3Tags& tags)
    {
        const QString path = music + "/" + name;
        // EXPECT, not ASSERT: gtest's ASSERT returns from the enclosing function, which is only
        // allowed in functions returning void.
        EXPECT_TRUE(tagtest::WriteMp3(clip(), QFile::encodeName(path).toStdString(), tags)) << name.toStdString();
        return path;
    }
    // Add Music as the window has it done, here on this thread: the import's messages are told in order,
    // a failure is thrown as the window's error handler would show it, and the grid shows the matches.
    MusicImport::Result run(const MusicImport::Progress& progress = {})
    {
        const MusicSearch::AddedMusic added = MusicSearch::importMusic(db, profile, progress);
        for (const QString& message : added.import.messages)
            prompts.inform(message);
        // The failure is thrown only after the messages were told, so a test that catches it still
        // finds them in prompts.informed.
        if (!added.import.failure.isEmpty())
            throw std::runtime_error(added.import.failure.toStdString());
        // Also reached after a cancel, so the grid shows the matches of the last song handled.
        search.showImported(added);
        return added.import;
    }
    std::vector<Tsong> rows() { return db.readAllSongs(); }
    // Returns a pointer into a static copy that every call refills, so the pointer holds only
    // until the next call to row. The first row with the title wins, and no match gives null.
    const Tsong* row(const QString& title)
    {
        static std::vector<Tsong> kept;
        kept = rows();
        for (const Tsong& s : kept)
            if (s.title == title)
                return &s;
        return nullptr;
    }
};

Mp3Tags tags(const std::u16string& title, const std::u16string& artist)
{
    // Only title and artist are set; every other field keeps the defaults of Mp3Tags.
    Mp3Tags t;
    t.title = title;
    t.artist = artist;
    return t;
}

TEST(MusicImport, ColumnsComeFromBothTagsAsTheImportChoosesThem)
{
    NEED_LAME();
    Import im;
    Mp3Tags both = tags(u"V1 Title", u"The Artist");
    both.album = u"V1 Album";
    both.year = u"1990";
    both.genre = u"Rock";
    both.tit2 = u"V2 Title";
    // A TPE1 that differs from the ID3v1 artist shows which tag the artist column is taken from.
    both.tpe1 = u"Not Read";
    both.tcon = u"(17)";
    both.tmed = u"SERVICE-UNID-1";
    const QString bothPath = im.mp3("artist/both.mp3", both);

    Mp3Tags onlyV2;
    // No ID3v1 tag at all, only ID3v2 frames.
    onlyV2.v1 = false;
    onlyV2.tit2 = u"No V1";
    onlyV2.tpe1 = u"Somebody";
    im.mp3("artist/only-v2.mp3", onlyV2);

    Mp3Tags noArtist = tags(u"Lonely Title", u"");
    im.mp3("no-artist.mp3", noArtist);

    Mp3Tags upper = tags(u"Loud", u"Windows Copy");
    // The upper-case extension is still found.
    im.mp3("LOUD.MP3", upper);
    // An empty file that is not an MP3 and is not counted.
    QFile(im.music + "/notes.txt").open(QIODevice::WriteOnly);

    const MusicImport::Result r = im.run();
    // Four MP3 files are found, but only two give rows: the file without ID3v1 and the one with an
    // empty artist give none.
    EXPECT_EQ(r.found, 4);
    EXPECT_EQ(im.prompts.informed, QStringList{"4 Songs Found"});
    EXPECT_EQ(im.rows().size(), 2u);

    // The title comes from TIT2; artist, album, year and genre come from the ID3v1 fields, and the
    // UNID from TMED.
    const Tsong* s = im.row("V2 Title");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->artist, "The Artist");
    EXPECT_EQ(s->album, "V1 Album");
    EXPECT_EQ(s->year, "1990");
    EXPECT_EQ(s->genre, "Rock");  // genre 17 of the ID3v1 list
    EXPECT_EQ(s->unid, "SERVICE-UNID-1");
    // The path is stored with the platform's native separators.
    EXPECT_EQ(s->path, QDir::toNativeSeparators(bothPath));
    EXPECT_EQ(s->time, "00:02");
    ASSERT_NE(im.row("Loud"), nullptr);
    EXPECT_EQ(im.row("Loud")->unid, "");
    EXPECT_EQ(im.row("No V1"), nullptr);
}

TEST(MusicImport, SecondImportInsertsNothingAndTheGridShowsTheLastSongsMatches)
{
    NEED_LAME();
    Import im;
    im.mp3("a.mp3", tags(u"Alpha", u"First"));
    im.mp3("b.mp3", tags(u"Beta", u"Second"));
    im.run();
    ASSERT_EQ(im.rows().size(), 2u);
    // A second import of the same files inserts nothing and still tells the count.
    const MusicImport::Result again = im.run();
    EXPECT_EQ(again.inserted, 0);
    EXPECT_EQ(im.rows().size(), 2u);
    EXPECT_EQ(im.prompts.informed, QStringList({"2 Songs Found", "2 Songs Found"}));
    // The grid holds one row, the match of the last song handled, even when nothing was inserted.
    ASSERT_EQ(im.search.grid().rowCount(), 1);
    EXPECT_EQ(im.search.grid().songs().front().title, again.lastTitle);
    EXPECT_EQ(im.search.grid().songs().front().artist, again.lastArtist);
}

TEST(MusicImport, DuplicateTestIsContainmentBothWays)
{
    NEED_LAME();
    struct Case {
        const char* name;
        std::u16string stored, incoming;
        bool inserted;
    };
    // An incoming title contained in a stored one counts as a duplicate, but a longer one does
    // not. Only ASCII letters are compared without regard to case.
    const Case cases[] = {
        {"shorter title of a stored one", u"Hello Again", u"Hello", false},
        {"longer title than the stored one", u"Hello", u"Hello Again", true},
        {"other letter case", u"HELLO AGAIN", u"hello again", false},
        {"non-ASCII letters do not fold", u"ÉTÉ", u"été", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Import im;
        im.mp3("stored.mp3", tags(c.stored, u"Adele"));
        im.run();
        // The stored file goes away, so the second import handles only the incoming one; the
        // stored row stays in the table.
        QFile::remove(im.music + "/stored.mp3");
        im.mp3("incoming.mp3", tags(c.incoming, u"Adele"));
        im.run();
        // Two rows when the incoming song was added, one when it was taken as a duplicate.
        EXPECT_EQ(im.rows().size(), c.inserted ? 2u : 1u);
    }
}

TEST(MusicImport, LongTextsAreCutWhereTheColumnsEnd)
{
    NEED_LAME();
    Import im;
    Mp3Tags t = tags(u"short", u"Artist");
    t.tit2 = std::u16string(150, u'T');
    t.talb = std::u16string(150, u'A');
    // Two folder names of 120 characters make the path longer than 200 characters, the width of
    // the path column.
    const QString deep = QString(120, u'd') + "/" + QString(120, u'e');
    im.mp3(deep + "/song.mp3", t);
    im.run();
    ASSERT_EQ(im.rows().size(), 1u);
    const Tsong s = im.rows().front();
    // Title and album are cut to their 100-character columns, and the path keeps its first 200
    // characters, so it is a prefix of the real one.
    EXPECT_EQ(s.title, QString(100, u'T'));
    EXPECT_EQ(s.album, QString(100, u'A'));
    EXPECT_EQ(s.path.size(), 200);
    EXPECT_TRUE((im.music + "/" + deep + "/song.mp3").startsWith(s.path));
}

TEST(MusicImport, FolderProblemsStopBeforeAnyFileIsRead)
{
    struct Case {
        const char* name;
        std::function<QString(const QString& base)> folder;
        const char* message;
    };
    // Each case makes the folder unusable in its own way, and the error message must contain the
    // given text.
    const Case cases[] = {
        {"no folder set", [](const QString&) { return QString(); }, "No music folder is set"},
        {"missing", [](const QString& base) { return base + "/gone"; }, "does not exist"},
        {"a file",
         [](const QString& base) {
             QFile(base + "/file").open(QIODevice::WriteOnly);
             return base + "/file";
         },
         "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Import im;
        im.db.createSongsTable();
        im.profile.folder = c.folder(im.music);
        try {
            im.run();
            // Reached only if run did not throw.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Nothing was told and nothing was added: the import stops before it reads any file.
        EXPECT_TRUE(im.prompts.informed.isEmpty());
        EXPECT_TRUE(im.rows().empty());
    }

    // An empty folder is no error, and the count of zero is still told.
    Import empty;
    const MusicImport::Result r = empty.run();
    EXPECT_EQ(r.found, 0);
    EXPECT_EQ(empty.prompts.informed, QStringList{"0 Songs Found"});
}

TEST(MusicImport, WalkSurvivesLoopsAndUnreadableFolders)
{
    NEED_LAME();
    Import im;
    im.mp3("top.mp3", tags(u"Top", u"A"));
    im.mp3("inner/deep.mp3", tags(u"Deep", u"B"));
    // inner/loop points back at the music folder, so a walk that followed it would revisit every
    // folder without end.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(im.music).constData(), QFile::encodeName(im.music + "/inner/loop").constData()), 0);
    QDir().mkpath(im.music + "/locked");
    im.mp3("locked/hidden.mp3", tags(u"Hidden", u"C"));
    ::chmod(QFile::encodeName(im.music + "/locked").constData(), 0);
    const MusicImport::Result r = im.run();
    ::chmod(QFile::encodeName(im.music + "/locked").constData(), 0755);
    // Root reads the locked folder all the same.
    EXPECT_EQ(r.found, ::geteuid() == 0 ? 3 : 2);
    // Top and Deep count once each: without root, found is 2, so no file is counted a second time
    // through the loop.
    EXPECT_NE(im.row("Top"), nullptr);
    EXPECT_NE(im.row("Deep"), nullptr);
}

// Runs `fn` on a thread of its own and answers whether it ended within the time. A run stuck opening
// the FIFO is freed by opening it from here, so a test fails rather than hangs.
bool endsInTime(const std::function<void()>& fn, const QString& fifo)
{
    std::promise<void> ended;
    std::future<void> end = ended.get_future();
    std::exception_ptr error;
    // Captured by reference; the join below keeps fn, ended and error alive for as long as the
    // worker runs.
    std::thread worker([&] {
        try {
            fn();
        } catch (...) {
            // An exception from fn is kept and rethrown on the calling thread after the join,
            // where gtest reports it.
            error = std::current_exception();
        }
        // Set on both paths, so the waits below always end once fn returns.
        ended.set_value();
    });
    // The answer is fixed after 20 seconds, whatever happens afterwards.
    const bool inTime = end.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    while (end.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        // On Linux, opening a FIFO read-write succeeds at once and provides both ends, so a run
        // blocked opening it can go on. This repeats every 100 ms until the worker ends.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    worker.join();
    if (error)
        std::rethrow_exception(error);
    return inTime;
}

TEST(MusicImport, WalkListsRegularFilesAndLinksToThemOnly)
{
    Import im;
    const auto path = [&](const char* name) { return QFile::encodeName(im.music + "/" + name); };
    // Only plain.mp3 and the link to it are regular files. Every other entry named .mp3 is a FIFO,
    // a link to one, a device, a broken link or a socket.
    QFile(im.music + "/plain.mp3").open(QIODevice::WriteOnly);
    ASSERT_EQ(::symlink(path("plain.mp3").constData(), path("link to plain.mp3").constData()), 0);
    ASSERT_EQ(::mkfifo(path("fifo.mp3").constData(), 0644), 0);
    ASSERT_EQ(::symlink(path("fifo.mp3").constData(), path("link to fifo.mp3").constData()), 0);
    ASSERT_EQ(::symlink("/dev/null", path("device.mp3").constData()), 0);
    ASSERT_EQ(::symlink(path("gone.mp3").constData(), path("broken link.mp3").constData()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    // Zeroed, so the path copied below stays NUL-terminated; the length check makes sure there is
    // room for that.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = path("socket.mp3");
    ASSERT_LT(static_cast<std::size_t>(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<std::size_t>(socketPath.size()));
    // bind creates the socket file in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    // The socket stays open until the walk has run.
    QStringList files = MusicImport::findMp3Files(im.music);
    ::close(sock);
    // Sorted, because the order of the walk is not what is tested.
    files.sort();
    EXPECT_EQ(files, QStringList({im.music + "/link to plain.mp3", im.music + "/plain.mp3"}));
}

TEST(MusicImport, AFifoNamedMp3IsPassedByAndTheRestIsAdded)
{
    NEED_LAME();
    Import im;
    im.mp3("song.mp3", tags(u"Real Song", u"Band"));
    const QString fifo = im.music + "/x.mp3";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    MusicImport::Result r;
    // A bare MusicImport run, without the window's steps; endsInTime frees it if it blocks opening
    // the FIFO.
    EXPECT_TRUE(endsInTime([&] { r = MusicImport(im.db, im.profile).run(); }, fifo)) << "Add Music hung on the FIFO";
    // The FIFO is not counted, and the real song is added.
    EXPECT_EQ(r.found, 1);
    EXPECT_EQ(titles(im.rows()), QStringList{"Real Song"});
}

TEST(MusicImport, CancelStopsAfterTheCurrentSongAndKeepsWhatWasInserted)
{
    NEED_LAME();
    Import im;
    for (int i = 0; i < 6; ++i)
        im.mp3(QString("song%1.mp3").arg(i), tags(u"Song " + QString::number(i).toStdU16String(), u"Band"));
    QList<int> seen;
    const MusicImport::Result r = im.run([&](MusicImport::Phase phase, qint64 done, qint64 total, const QString&) {
        if (phase != MusicImport::Phase::Adding)
            return true;
        EXPECT_EQ(total, 6);
        seen << static_cast<int>(done);
        // Answers true for done 0 and 1 and false at 2, so two songs are inserted and the third is
        // not.
        return done < 2;
    });
    EXPECT_TRUE(r.cancelled);
    // The callback runs once more after the second song, with done at 2, and that false answer
    // stops the import.
    EXPECT_EQ(seen, QList<int>({0, 1, 2}));
    EXPECT_EQ(im.rows().size(), 2u);
    // The last step still runs: the grid shows the matches of the last song handled.
    ASSERT_EQ(im.search.grid().rowCount(), 1);
    EXPECT_EQ(im.search.grid().songs().front().title, r.lastTitle);
}

// What an import reported, phase by phase.
struct Reports {
    struct Step {
        MusicImport::Phase phase;
        qint64 done, total;
        QString current;
    };
    QList<Step> steps;
    // The step to answer false to, if any.
    std::function<bool(const Step&)> cancelAt = [](const Step&) { return false; };

    MusicImport::Progress progress()
    {
        // Captures this, so the Reports object must outlive the run and must not move while the
        // callback is in use.
        return [this](MusicImport::Phase phase, qint64 done, qint64 total, const QString& current) {
            steps.push_back({phase, done, total, current});
            // The step is recorded first, so the answer that cancels is also in steps.
            return !cancelAt(steps.back());
        };
    }
    // The steps of one phase, in the order they were reported.
    QList<Step> of(MusicImport::Phase phase) const
    {
        QList<Step> out;
        for (const Step& s : steps)
            if (s.phase == phase)
                out << s;
        return out;
    }
};

TEST(MusicImport, TheWalkReportsWhatItFoundAndACancelThereAddsNothing)
{
    NEED_LAME();
    using Phase = MusicImport::Phase;
    Import im;
    im.mp3("a/one.mp3", tags(u"One", u"Band"));
    im.mp3("b/two.mp3", tags(u"Two", u"Band"));
    im.mp3("b/c/three.mp3", tags(u"Three", u"Band"));

    Reports cancelled;
    // Cancels at the very first report, which belongs to the walk.
    cancelled.cancelAt = [](const Reports::Step& s) { return s.phase == Phase::Looking; };
    EXPECT_TRUE(im.run(cancelled.progress()).cancelled);
    // One step: the import stops at once, adds nothing and tells nothing.
    EXPECT_EQ(cancelled.steps.size(), 1);
    EXPECT_TRUE(im.rows().empty());
    EXPECT_TRUE(im.prompts.informed.isEmpty());

    Reports watched;
    im.run(watched.progress());
    const QList<Reports::Step> looking = watched.of(Phase::Looking);
    ASSERT_FALSE(looking.isEmpty());
    // The walk reports before the count, and the count follows it.
    EXPECT_EQ(watched.steps.front().phase, Phase::Looking);
    // Four steps besides those of the walk: for three songs, the Adding phase reports done 0 to 3,
    // just as 2000 songs give 2001 reports in the VirtualDJ test.
    EXPECT_EQ(watched.steps.size(), looking.size() + 4);
    qint64 found = 0;
    QStringList folders;
    for (const Reports::Step& s : looking) {
        // The walk's count never goes down and carries no total, since the number of files is not
        // yet known.
        EXPECT_GE(s.done, found);
        EXPECT_EQ(s.total, 0);
        found = s.done;
        if (!folders.contains(s.current))
            folders << s.current;
    }
    // The last report of the walk counts all three files.
    EXPECT_EQ(found, 3);
    // current names the folder being walked, and each of the three subfolders must appear.
    for (const char* sub : {"/a", "/b", "/b/c"})
        EXPECT_TRUE(folders.contains(im.music + sub)) << sub << " in " << folders.join(", ").toStdString();
    EXPECT_EQ(im.rows().size(), 3u);
}

TEST(MusicImport, UnreadableTableIsCreatedAfterQueryFailed)
{
    Import im;
    // resetSongs runs first, then a second connection drops the table, so the import meets a
    // database without it.
    im.db.resetSongs();
    {
        SQLite::Database other(im.dbFile.toStdString(), SQLite::OPEN_READWRITE);
        other.exec("DROP TABLE songs;");
    }
    const MusicImport::Result r = im.run();
    // The failed query is told first, then the table is made anew and the import counts zero
    // songs.
    EXPECT_EQ(im.prompts.informed, QStringList({"query failed", "0 Songs Found"}));
    EXPECT_EQ(r.found, 0);
    EXPECT_TRUE(im.db.hasSongsTable());
}

// VirtualDJ's database.xml
struct VirtualDj : Import {
    QString xml = freshFolder("vdj") + "/database.xml";
    VirtualDj()
    {
        // Switches the import from the music folder to the XML file.
        profile.use_vdj = true;
        profile.folder_vdj = xml;
    }
    void write(const QByteArray& text)
    {
        QFile f(xml);
        // Truncate, so a second write replaces the whole file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
};

// The titles in the songs table, read by a connection of their own, whatever shape the table has.
QStringList storedTitles(const QString& file)
{
    // A read-only connection separate from the repository's, so it sees only what was committed.
    SQLite::Database check(file.toStdString(), SQLite::OPEN_READONLY);
    // Ordered by title, so comparisons do not depend on row order.
    SQLite::Statement query(check, "select TITLE from songs order by TITLE;");
    QStringList got;
    while (query.executeStep())
        got << QString::fromStdString(query.getColumn(0).getString());
    return got;
}

// Songs "First", "Second" and "Third", as MP3 files or in VirtualDJ's database.
void addThreeSongs(VirtualDj& im, bool files)
{
    const QString names[] = {"First", "Second", "Third"};
    const QString artists[] = {"A", "B", "C"};
    if (files) {
        // With files, the VirtualDJ source is turned off, so the import walks the music folder.
        im.profile.use_vdj = false;
        for (int i = 0; i < 3; ++i) {
            im.mp3(names[i] + ".mp3", tags(names[i].toStdU16String(), artists[i].toStdU16String()));
        }
        return;
    }
    QString xml = "<VirtualDJ_Database>\n";
    // %1 fills both the path and the title.
    for (int i = 0; i < 3; ++i)
        xml += QString(R"( <Song FilePath="/%1.mp3"><Tags Author="%2" Title="%1"/></Song>)"
                       "\n")
                   .arg(names[i], artists[i]);
    im.write((xml + "</VirtualDJ_Database>\n").toUtf8());
}

// The songs table as we create it, with something of another program's added.
std::string songsTableWith(const std::string& extra)
{
    // The widths match the cuts checked in the truncation tests: 100 for title, artist and album,
    // 10 for year, 40 for genre and 200 for the path. extra goes just before the closing
    // parenthesis.
    return "DROP TABLE songs; CREATE TABLE songs (ID INTEGER PRIMARY KEY AUTOINCREMENT, TITLE VARCHAR(100), "
           "ARTIST VARCHAR(100), ALBUM VARCHAR(100), RELEASED VARCHAR(10), GENRE VARCHAR(40), RUNTIME VARCHAR(30), "
           "LOCATION VARCHAR(200), UNID VARCHAR(60)" +
           extra + ");";
}

TEST(AddMusic, DatabaseFailuresStopTheImportOrAreCountedSongBySong)
{
    using Other = std::unique_ptr<SQLite::Database>;
    // A second connection runs the statement and is returned, so anything it holds, such as a
    // lock, lasts until the test resets it.
    const auto otherProgram = [](VirtualDj& im, const std::string& statement) {
        auto other = std::make_unique<SQLite::Database>(im.dbFile.toStdString(), SQLite::OPEN_READWRITE);
        other->exec(statement);
        return other;
    };
    struct Case {
        const char* name;
        int breakAt;  // the songs handled when the database breaks
        std::function<Other(VirtualDj&)> breakIt;
        const char* error;  // a part of the database's message
        bool stops;
        QStringList kept;  // what the table holds afterwards, when the import goes on
        // The rows that stay when it stops; -1: those of the songs before it.
        int staying = -1;
    };
    const Case cases[] = {
        // The import holds the write lock through each batch: another program can take it only before.
        {"another program holds the write lock", 0, [&](VirtualDj& im) { return otherProgram(im, "BEGIN EXCLUSIVE;"); },
         "database is locked", true},
        // The file may not grow past its size (a limit below it means its size), and every next song brings
        // more than fits in the pages there are. SQLite takes back that song's statement alone, so the
        // song before it stays, as the message says.
        {"disk full", 1,
         [](VirtualDj& im) {
             im.db.execOnThisThreadsConnection(
                 "CREATE TABLE filler (x); CREATE TRIGGER fill AFTER INSERT ON songs BEGIN INSERT INTO filler "
                 "VALUES (zeroblob(65536)); END; PRAGMA max_page_count = 1;");
             // Nothing to keep open: the change is made on the import's own connection.
             return Other();
         },
         "database or disk is full", true},
        {"read-only", 1,
         [](VirtualDj& im) {
             // query_only makes this connection refuse every write.
             im.db.execOnThisThreadsConnection("PRAGMA query_only = ON;");
             return Other();
         },
         "readonly database", true},
        {"an older songs table", 0,
         [&](VirtualDj& im) {
             // A table without UNID and several other columns, so the insert names columns that do
             // not exist.
             return otherProgram(im, "DROP TABLE songs; CREATE TABLE songs (ID INTEGER PRIMARY KEY, TITLE, ARTIST, "
                                     "ALBUM, LOCATION);");
         },
         "no column named UNID", true},
        {"another program's column the import cannot fill", 0,
         [&](VirtualDj& im) { return otherProgram(im, songsTableWith(", BPM INTEGER NOT NULL")); },
         "NOT NULL constraint failed: songs.BPM", true},
        {"a trigger refuses one song",
         0,
         [&](VirtualDj& im) {
             // Only the song titled Second is refused; First and Third get in.
             return otherProgram(im, "CREATE TRIGGER refuse BEFORE INSERT ON songs WHEN NEW.TITLE = 'Second' "
                                     "BEGIN SELECT RAISE(ABORT, 'no second songs here'); END;");
         },
         "no second songs here",
         false,
         {"First", "Third"}},
        {"a check refuses one song",
         0,
         [&](VirtualDj& im) {
             return otherProgram(im, songsTableWith(", CONSTRAINT notSecond CHECK (TITLE <> 'Second')"));
         },
         "CHECK constraint failed: notSecond",
         false,
         {"First", "Third"}},
    };
    // Every case runs with the VirtualDJ source first, then with MP3 files when lame exists.
    for (const bool files : {false, true}) {
        if (files && clip().empty())
            continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(files ? "files: " : "VirtualDJ: ") + c.name);
            VirtualDj im;
            addThreeSongs(im, files);
            Other other;
            QList<int> steps;
            std::string stopMessage;
            try {
                im.run([&](MusicImport::Phase phase, qint64 done, qint64, const QString&) {
                    if (phase != MusicImport::Phase::Adding)
                        return true;
                    steps << static_cast<int>(done);
                    // The break comes at the report with done == breakAt, before that song is
                    // added. With breakAt 1, First is already in and Second meets the broken
                    // database.
                    if (done == c.breakAt)
                        other = c.breakIt(im);
                    return true;
                });
                EXPECT_FALSE(c.stops) << "no error";
            } catch (const std::exception& e) {
                stopMessage = e.what();
                EXPECT_TRUE(c.stops) << e.what();
                EXPECT_TRUE(QString(e.what()).startsWith("Add Music stopped")) << e.what();
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
            // Closed before storedTitles reads, so any lock it holds no longer stands in the way.
            other.reset();
            if (c.stops) {
                // The import gives up at the first song that fails: the songs before it stay.
                QList<int> handled;
                // Steps 0 to breakAt: no report follows the song that failed.
                for (int i = 0; i <= c.breakAt; ++i)
                    handled << i;
                EXPECT_EQ(steps, handled);
                // For disk full, breakAt is 1, so one title stays and the message must say it
                // stays. For the lock, breakAt is 0, so nothing stays and the message must not
                // claim otherwise.
                const int staying = c.staying < 0 ? c.breakAt : c.staying;
                EXPECT_EQ(storedTitles(im.dbFile).size(), staying);
                // What the message says stays is what stays.
                const bool saysSongsStay = QString::fromStdString(stopMessage).contains("stay in the database") ||
                                           QString::fromStdString(stopMessage).contains("stays in the database");
                EXPECT_EQ(saysSongsStay, staying > 0) << stopMessage;
                // From files, the count is told before adding; from VirtualDJ, nothing is told
                // when the import stops.
                EXPECT_EQ(im.prompts.informed, files ? QStringList{"3 Songs Found"} : QStringList());
            } else {
                // All three songs plus the closing report: a refused song is counted, and the rest
                // go on.
                EXPECT_EQ(steps, QList<int>({0, 1, 2, 3}));
                EXPECT_EQ(storedTitles(im.dbFile), c.kept);
                const QString shown = im.prompts.informed.join("\n");
                EXPECT_TRUE(shown.startsWith("3 Songs Found\n")) << shown.toStdString();
                EXPECT_TRUE(shown.contains("1 song could not be added")) << shown.toStdString();
                EXPECT_TRUE(shown.contains("\"Second\" by B")) << shown.toStdString();
                EXPECT_TRUE(shown.contains(c.error)) << shown.toStdString();
            }
        }
    }
}

TEST(VirtualDjImport, SongsAndTheirPartsAsTheFileHoldsThem)
{
    VirtualDj vdj;
    // Five direct Song children are counted; the one under Other and the lower-case song are not.
    // Three give rows: the untagged song gives none, and dup repeats Hello in different letter
    // case.
    vdj.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<VirtualDJ_Database Version="8.5">
 <Song FilePath="/music/missing file.mp3" FileSize="1">
  <Tags Author="Adele" Title="Hello" Genre="Pop" Album="25" Year="2015" />
  <Infos SongLength="215.64" />
 </Song>
 <Song FilePath="C:\Music\not an mp3.wav">
  <Infos SongLength="61" />
  <Tags Author="Nobody" Title="" />
 </Song>
 <Song FilePath="/music/untagged.mp3" />
 <Other><Song FilePath="/nested/is/ignored.mp3"><Tags Author="X" Title="Y"/></Song></Other>
 <song FilePath="/lower/case/ignored.mp3"><Tags Author="X" Title="Y"/></song>
 <Song FilePath="/music/dup.mp3"><Tags Author="ADELE" Title="hello"/></Song>
 <Song FilePath="/music/quote.mp3"><Tags Author="O'Neil &amp; Co" Title="&quot;100%&quot;"/></Song>
</VirtualDJ_Database>
)");
    const MusicImport::Result r = vdj.run();
    EXPECT_EQ(vdj.prompts.informed, QStringList{"5 Songs Found"});
    EXPECT_EQ(r.found, 5);
    EXPECT_EQ(vdj.rows().size(), 3u);
    const Tsong* hello = vdj.row("Hello");
    ASSERT_NE(hello, nullptr);
    // The path is stored as the XML gives it, even though no such file exists.
    EXPECT_EQ(hello->path, "/music/missing file.mp3");
    // A SongLength of 215.64 is 215 whole seconds, which is 3 minutes 35; 61 gives 01:01.
    EXPECT_EQ(hello->time, "03:35");
    EXPECT_EQ(hello->genre, "Pop");
    EXPECT_EQ(hello->album, "25");
    EXPECT_EQ(hello->year, "2015");
    EXPECT_EQ(hello->unid, "");
    // An empty title with an artist still makes a row.
    const Tsong* noTitle = vdj.row("");
    ASSERT_NE(noTitle, nullptr);
    EXPECT_EQ(noTitle->artist, "Nobody");
    EXPECT_EQ(noTitle->path, "C:\\Music\\not an mp3.wav");
    EXPECT_EQ(noTitle->time, "01:01");
    EXPECT_EQ(noTitle->genre, "");
    // XML entities are decoded before the texts are stored.
    ASSERT_NE(vdj.row("\"100%\""), nullptr);
    EXPECT_EQ(vdj.row("\"100%\"")->artist, "O'Neil & Co");
}

TEST(VirtualDjImport, TextsLongerThanTheirColumnsAreAddedOnce)
{
    VirtualDj vdj;
    const QString title(150, u'T');
    const QString artist(120, u'A');
    const QString genre(60, u'G');
    const QString album(130, u'L');
    const QString year = "1981-01-01T00:00";
    const QString path = "/" + QString(250, u'p') + ".mp3";
    // arg fills %1 to %6 in order: artist, title, genre, album, year and path.
    vdj.write(QString(R"(<VirtualDJ_Database>
 <Song FilePath="%6"><Tags Author="%1" Title="%2" Genre="%3" Album="%4" Year="%5"/></Song>
</VirtualDJ_Database>)")
                  .arg(artist, title, genre, album, year, path)
                  .toUtf8());
    EXPECT_EQ(vdj.run().inserted, 1);
    // The second run inserts nothing, so the duplicate test compares the cut texts with the stored
    // ones.
    const MusicImport::Result again = vdj.run();
    EXPECT_EQ(again.inserted, 0);
    ASSERT_EQ(vdj.rows().size(), 1u);
    EXPECT_EQ(vdj.rows().front().title, title.left(100));
    EXPECT_EQ(vdj.rows().front().artist, artist.left(100));
    EXPECT_EQ(vdj.rows().front().genre, genre.left(40));
    EXPECT_EQ(vdj.rows().front().album, album.left(100));
    // The year is cut to its 10 characters, giving 1981-01-01.
    EXPECT_EQ(vdj.rows().front().year, year.left(10));
    EXPECT_EQ(vdj.rows().front().path, path.left(200));
    // The grid shows the row of the last song handled, as after any import.
    EXPECT_EQ(vdj.search.grid().rowCount(), 1);
}

TEST(VirtualDjImport, TheCountingPassReportsBytesReadAndACancelThereAddsNothing)
{
    using Phase = MusicImport::Phase;
    VirtualDj vdj;
    QByteArray xml = "<VirtualDJ_Database>\n";
    for (int i = 0; i < 2000; ++i)
        xml += QString(R"( <Song FilePath="/music/%1.mp3"><Tags Author="Band" Title="Song %1"/></Song>)"
                       "\n")
                   .arg(i)
                   .toUtf8();
    vdj.write(xml + "</VirtualDJ_Database>\n");
    // The file size in bytes, the total every Reading report must carry.
    const qint64 size = QFileInfo(vdj.xml).size();

    Reports cancelled;
    // Cancels at the first report of the counting pass.
    cancelled.cancelAt = [](const Reports::Step& s) { return s.phase == Phase::Reading; };
    EXPECT_TRUE(vdj.run(cancelled.progress()).cancelled);
    EXPECT_EQ(cancelled.steps.size(), 1);
    EXPECT_TRUE(vdj.rows().empty());
    EXPECT_TRUE(vdj.prompts.informed.isEmpty());

    Reports watched;
    vdj.run(watched.progress());
    const QList<Reports::Step> reading = watched.of(Phase::Reading);
    // A file of 2000 songs gives at least two Reading reports, so progress is reported during the
    // pass and not only once.
    ASSERT_GE(reading.size(), 2);
    EXPECT_EQ(watched.steps.front().phase, Phase::Reading);
    qint64 read = 0;
    for (const Reports::Step& s : reading) {
        EXPECT_GE(s.done, read);
        EXPECT_LE(s.done, size);
        EXPECT_EQ(s.total, size);
        EXPECT_EQ(s.current, vdj.xml);
        read = s.done;
    }
    EXPECT_GT(read, 0);
    // 2000 songs give 2001 Adding reports, done 0 to 2000.
    EXPECT_EQ(watched.of(Phase::Adding).size(), 2001);
    EXPECT_EQ(vdj.rows().size(), 2000u);
}

TEST(VirtualDjImport, SongLengthReadsAPointInAnyLocaleAndTheLocalesOwnSeparator)
{
    // The default locale is saved here and set back at the end, so later tests see it unchanged.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Both a point and the German comma are read. Fractions are dropped, not rounded, so 59.999
    // gives 00:59.
    EXPECT_EQ(MusicImport::songLengthPlayTime("215.64"), "03:35");
    EXPECT_EQ(MusicImport::songLengthPlayTime("215,64"), "03:35");
    EXPECT_EQ(MusicImport::songLengthPlayTime("59.999"), "00:59");
    // Minutes and seconds are not a number, so this throws.
    EXPECT_THROW(MusicImport::songLengthPlayTime("3:35"), std::exception);
    QLocale::setDefault(before);
}

TEST(VirtualDjImport, BadSongLengthStopsTheImportKeepingEarlierRows)
{
    VirtualDj vdj;
    vdj.write(R"(<VirtualDJ_Database>
 <Song FilePath="/a.mp3"><Tags Author="A" Title="First"/><Infos SongLength="100"/></Song>
 <Song FilePath="/b.mp3"><Tags Author="B" Title="Second"/><Infos SongLength="three minutes"/></Song>
 <Song FilePath="/c.mp3"><Tags Author="C" Title="Third"/></Song>
</VirtualDJ_Database>)");
    try {
        vdj.run();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        // The message quotes the value that could not be read.
        EXPECT_NE(std::string(e.what()).find("three minutes"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(vdj.prompts.informed.isEmpty());
    // First was added before Second stopped the import, and it stays; Third is never reached.
    EXPECT_EQ(titles(vdj.rows()), QStringList{"First"});
}

TEST(VirtualDjImport, ADamagedDatabaseSaysHowFarItGotAndAddsNothing)
{
    VirtualDj vdj;
    vdj.write("<VirtualDJ_Database>\n"
              " <Song FilePath=\"/a.mp3\"><Tags Author=\"A\" Title=\"One\"/></Song>\n"
              " <Song FilePath=\"/b.mp3\"><Tags Author=\"B\" Title=\"Two\"/></Song>\n"
              " <Song FilePath=\"/c.mp3\"><Tags Author=\"C\" Title=\"Three\"></Song>\n"
              "</VirtualDJ_Database>\n");
    // Calls importMusic directly, so its failure text can be compared whole instead of being
    // thrown.
    const MusicImport::Result r = MusicSearch::importMusic(vdj.db, vdj.profile, {}).import;
    EXPECT_EQ(r.failure, QString("The VirtualDJ database \"%1\" cannot be read: Opening and ending tag mismatch. "
                                 "(line 4, column 63), after 2 songs, at 0 of 1 KB.\n"
                                 "Nothing was added to the music database. Repair or replace the file, or let "
                                 "VirtualDJ save its database again, then press Add Music again.")
                             .arg(vdj.xml));
    // The songs read before the error are not added either.
    EXPECT_TRUE(vdj.rows().empty());
}

TEST(VirtualDjImport, UnreadableFilesStopWithTheTableUnchanged)
{
    // Eleven entities, each expanding to ten copies of the one before: a is 32 characters, b is
    // 320, and l, used as the title, is 32 × 10^11.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE d [\n<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n";
    for (int i = 1; i < 12; ++i)
        laughs += QString("<!ENTITY %1 \"&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;\">\n")
                      .arg(QChar('a' + i))
                      .arg(QChar('a' + i - 1))
                      .toLatin1();
    laughs += "]>\n<VirtualDJ_Database><Song FilePath=\"/x.mp3\"><Tags Author=\"A\" Title=\"&l;\"/></Song>"
              "</VirtualDJ_Database>";
    struct Case {
        const char* name;
        QByteArray content;  // empty: no file at all
    };
    // The empty-file case holds one space, because empty content means no file at all. The last
    // case has an entity that names a file outside the database.
    const Case cases[] = {
        {"missing", {}},
        {"truncated", "<VirtualDJ_Database><Song FilePath=\"/a.mp3\"><Tags Author=\"A\" Title=\"T\"/></Song><Song Fi"},
        {"not XML", "this is not XML at all"},
        {"empty file", " "},
        {"entity expansion", laughs},
        {"external entity",
         "<!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><VirtualDJ_Database><Song FilePath=\"/p\">"
         "<Tags Author=\"&x;\" Title=\"T\"/></Song></VirtualDJ_Database>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualDj vdj;
        if (!c.content.isEmpty())
            vdj.write(c.content);
        try {
            vdj.run();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            // Each message names the file database.xml.
            EXPECT_NE(std::string(e.what()).find("database.xml"), std::string::npos) << e.what();
        }
        // Nothing is added and nothing is told.
        EXPECT_TRUE(vdj.rows().empty());
        EXPECT_TRUE(vdj.prompts.informed.isEmpty());
    }
}

}  // namespace
