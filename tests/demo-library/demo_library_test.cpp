// The demo library and profile of scripts/run, made by their scripts and read back the way the program,
// the demo service and other players read them.
#include "browser.h"
#include "history_file.h"
#include "home_controller.h"
#include "mpeg_file.h"
#include "profile_store.h"
#include "sample_data.h"
#include "scripted_prompts.h"
#include "service_commands.h"
#include "session.h"
#include "tag_columns.h"
#include "test_env.h"
#include "virtualdj_database.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

#ifdef TANDREL_TEST_TAGLIB
#include <id3v1tag.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#endif

// Failures show texts rather than bytes.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Prints a list as its items joined by ", " inside braces, so a failing comparison shows the
// entries.
void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << "{" << list.join(", ").toStdString() << "}";
}

// Prints each entry on its own indented line in key order, so two fileStates maps can be told
// apart line by line.
void PrintTo(const QMap<QString, QString>& map, std::ostream* out)
{
    for (auto it = map.begin(); it != map.end(); ++it)
        *out << "\n  " << it.key().toStdString() << ": " << it.value().toStdString();
}

namespace {

using tandrel::id3::TID3v1LoadResult;
using tandrel::id3::TID3v2LoadResult;

// Collects the exit code and the merged output of one script run.
struct ScriptRun {
    // Stays -1 when the script timed out or did not exit normally, so an expectation of 0 fails in
    // both cases.
    int exitCode = -1;
    QString output;
};

// HOME, the XDG folders, TMPDIR and the working folder of the script all lie in `sandbox`, so that
// whatever it writes beside its destination shows up there. `extra` adds to the environment.
void prepareScript(QProcess& process, const QString& name, const QStringList& args, const QString& sandbox,
                   const QMap<QString, QString>& extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each variable gets a folder named after it in lower case, for example XDG_CONFIG_HOME
    // becomes sandbox/xdg_config_home. These are the five folders WritesNothingOutsideItsFolder
    // expects.
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        const QString dir = sandbox + "/" + QString::fromLatin1(var).toLower();
        QDir().mkpath(dir);
        env.insert(var, dir);
    }
    // Removed so that values from the test's own environment cannot point the script at another
    // build or demo home. DemoRun sets them again through `extra`, which is applied after this.
    env.remove("TANDREL_BUILD_DIR");
    env.remove("TANDREL_DEMO_HOME");
    for (auto it = extra.begin(); it != extra.end(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(sandbox);
    // Merged channels keep stdout and stderr in one stream, so the output quoted on failure shows
    // both in order.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProgram(QStringLiteral(TANDREL_SCRIPTS "/") + name);
    process.setArguments(args);
}

ScriptRun runScript(const QString& name, const QStringList& args, const QString& sandbox,
                    const QMap<QString, QString>& extra = {})
{
    QProcess process;
    prepareScript(process, name, args, sandbox, extra);
    process.start();
    ScriptRun run;
    // Waits up to 90 s. On timeout the process is killed, the output starts with a note, and
    // exitCode stays -1. A crash, which is not a NormalExit, also leaves -1.
    if (!process.waitForFinished(90000)) {
        process.kill();
        process.waitForFinished();
        run.output = "still running after 90 s\n";
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    // Reading after the process ends collects everything still buffered on the merged channel.
    run.output += QString::fromUtf8(process.readAll());
    return run;
}

// Every file and folder below `dir`, relative to it.
QStringList entriesBelow(const QString& dir)
{
    QStringList names;
    // Hidden and system entries are included so that dotfiles the script writes are not missed.
    // Sorting makes two lists comparable.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(dir).relativeFilePath(it.next());
    names.sort();
    return names;
}

// Content and modification time of every file below `dir`: a file written again, even with the same
// bytes, shows up as changed.
QMap<QString, QString> fileStates(const QString& dir)
{
    QMap<QString, QString> states;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened reads as empty content, not as an error.
        file.open(QIODevice::ReadOnly);
        const QByteArray hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
        // Each value is "md5hex mtime-in-ms".
        const auto time = QFileInfo(path).lastModified().toMSecsSinceEpoch();
        states[QDir(dir).relativeFilePath(path)] = QString::fromLatin1(hash) + " " + QString::number(time);
    }
    return states;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which then shows up as a mismatch in the
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    // Creates the parent folders first, and names the path in the failure message if the file
    // cannot be opened.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

// The attributes of one Song element of the VirtualDJ database. songLength is kept as text so that
// its format can be checked.
struct Song {
    QString filePath;
    QString author, title, genre, album, year;
    QString songLength;
};

struct Database {
    QString root;
    QString version;
    std::vector<Song> songs;
    QString problem;  // empty for a well-formed document of the expected shape
};

// Tracks element depth by hand. At depth 1 the root's name and Version are taken; a Song at depth
// 2 starts a new entry; Tags and Infos at depth 3 fill the last Song. need records only the first
// missing attribute, with its line, and yields an empty string for it. An XML error found
// afterwards replaces any earlier problem.
Database readDatabase(const QString& file)
{
    Database db;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        db.problem = "cannot open " + file;
        return db;
    }
    QXmlStreamReader xml(&f);
    int depth = 0;
    const auto need = [&](const QXmlStreamAttributes& a, const char* name) {
        if (!a.hasAttribute(name) && db.problem.isEmpty())
            db.problem = QString("line %1: %2 has no %3").arg(xml.lineNumber()).arg(xml.name()).arg(name);
        return a.value(name).toString();
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            --depth;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        ++depth;
        const QXmlStreamAttributes a = xml.attributes();
        if (depth == 1) {
            db.root = xml.name().toString();
            db.version = need(a, "Version");
        } else if (depth == 2 && xml.name() == QLatin1String("Song")) {
            // Only FilePath is set here. The other fields start empty and are filled by the Song's
            // children.
            db.songs.push_back({need(a, "FilePath")});
        } else if (depth == 3 && !db.songs.empty() && xml.name() == QLatin1String("Tags")) {
            Song& s = db.songs.back();
            s.author = need(a, "Author");
            s.title = need(a, "Title");
            s.genre = need(a, "Genre");
            s.album = need(a, "Album");
            s.year = need(a, "Year");
        } else if (depth == 3 && !db.songs.empty() && xml.name() == QLatin1String("Infos")) {
            db.songs.back().songLength = need(a, "SongLength");
        }
    }
    if (xml.hasError())
        db.problem = QString("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return db;
}

// A clip's tags as the music import sees them, plus the raw ID3v2 texts the import does not use.
struct ClipTags {
    bool hasV1 = false;
    bool hasV2 = false;
    tandrel::library::TagColumns columns;
    QString v2Title, v2Artist;
};

// Loads the clip with the program's own ID3 reader and takes the import's columns from
// chooseTagColumns. TIT2 and TPE1 are the ID3v2 title and artist frames, kept separately for the
// clip the import skips.
ClipTags readTags(const QString& path)
{
    tandrel::id3::TMpegFile file;
    file.LoadFromFile(path.toStdString());
    ClipTags tags;
    tags.hasV1 = file.ID3v1Result() == TID3v1LoadResult::Loaded;
    tags.hasV2 = file.ID3v2Result() == TID3v2LoadResult::Loaded;
    tags.columns = tandrel::library::chooseTagColumns(file, path.toStdU16String());
    tags.v2Title = QString::fromStdU16String(file.ID3v2().GetUnicodeText("TIT2"));
    tags.v2Artist = QString::fromStdU16String(file.ID3v2().GetUnicodeText("TPE1"));
    return tags;
}

// Turns the UTF-16 strings of TagColumns into QString for comparison with the database.
QString q(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

struct Pcm {
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;
};

// A 16-bit PCM WAV file as lame's decoder writes it.
std::optional<Pcm> readWav(const QString& path)
{
    const QByteArray bytes = readAll(path);
    const auto u16 = [&](qsizetype at) { return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8); };
    const auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    Pcm pcm;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        // A size larger than the bytes left is cut down to what remains, so a short file cannot
        // read past its end.
        const qsizetype size = std::min<qsizetype>(u32(at + 4), bytes.size() - at - 8);
        if (id == "fmt " && size >= 16) {
            if (u16(at + 8) != 1 || u16(at + 22) != 16)
                return std::nullopt;
            pcm.channels = u16(at + 10);
            pcm.rate = static_cast<int>(u32(at + 12));
        } else if (id == "data") {
            pcm.samples.resize(static_cast<std::size_t>(size / 2));
            for (std::size_t i = 0; i < pcm.samples.size(); ++i)
                pcm.samples[i] = static_cast<int16_t>(u16(at + 8 + 2 * static_cast<qsizetype>(i)));
        }
        // Chunks of odd size are followed by one pad byte, which is skipped.
        at += 8 + size + (size & 1);
    }
    // Without a fmt chunk, channels and rate stay 0, so the file is refused.
    if (pcm.channels == 0 || pcm.rate == 0)
        return std::nullopt;
    return pcm;
}

// The songs the demo service's events request within thirty days of today, by title and artist, with the
// service's identifier of each.
std::map<std::pair<QString, QString>, QString> requestedSongs()
{
    const demo::SampleData data(demo::SampleData::localToday());
    std::map<std::pair<QString, QString>, QString> songs;
    for (int offset = -30; offset <= 30; ++offset)
        for (const demo::SampleEvent& event : data.eventsOn(data.today() + std::chrono::days{offset}))
            for (const demo::SampleSong& song : data.requestsFor(event.unid))
                songs[{QString::fromStdString(song.title), QString::fromStdString(song.artist)}] =
                    QString::fromStdString(song.unid);
    return songs;
}

class DemoLibrary : public ::testing::Test {
protected:
    // One library for every case: making it takes seconds. The folder's name holds what XML and INI
    // files must escape.
    static void SetUpTestSuite()
    {
        // The library is made once and shared by all cases. Its path holds quotes, an ampersand,
        // an apostrophe, a comma, '#', ';', a non-ASCII letter and a backslash.
        parent_ = freshFolder("demo \"home\" & it's, #1; é \\ x");
        dest_ = parent_ + "/library";
        sandbox_ = parent_ + "/sandbox";
        // The date is taken both before and after the script runs, so todaysHistory can find the
        // file when the run crosses midnight.
        runDays_[0] = QDate::currentDate();
        firstRun_ = runScript("make-demo-library", {"--qvtag", QVTAG_PATH, dest_}, sandbox_);
        runDays_[1] = QDate::currentDate();
        db_ = readDatabase(dest_ + "/VirtualDJ/database.xml");
    }
    void SetUp() override
    {
        // If the one shared run failed, every case stops here with the script's output, not with a
        // mismatch of its own.
        ASSERT_EQ(firstRun_.exitCode, 0) << firstRun_.output.toStdString();
        ASSERT_TRUE(db_.problem.isEmpty()) << db_.problem.toStdString();
        ASSERT_FALSE(db_.songs.empty());
    }

    static QString music() { return dest_ + "/Music"; }

    // The history file of the day the script ran, below `dest`; a run may span midnight.
    static QString todaysHistory(const QString& dest = dest_)
    {
        for (const QDate& day : runDays_) {
            const QString file = dest + "/VirtualDJ/history/" + historyFileName(day);
            if (QFile::exists(file))
                return file;
        }
        return dest + "/VirtualDJ/history/" + historyFileName(runDays_[1]);
    }

    // Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
    // value. On failure the list may come back empty or partial.
    static std::vector<PlayedSong> readPlayed(const QString& file)
    {
        std::vector<PlayedSong> songs;
        QFile history(file);
        EXPECT_TRUE(history.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_EQ(readHistory(history, songs), HistoryRead::complete);
        return songs;
    }

    // Every clip with the columns the import gives it.
    static std::vector<std::pair<Song, ClipTags>> clips()
    {
        std::vector<std::pair<Song, ClipTags>> all;
        for (const Song& song : db_.songs)
            all.emplace_back(song, readTags(song.filePath));
        return all;
    }

    // Shared by all cases of the suite and set once in SetUpTestSuite.
    static inline QString parent_, dest_, sandbox_;
    static inline QDate runDays_[2];
    static inline ScriptRun firstRun_;
    static inline Database db_;
};

TEST_F(DemoLibrary, WritesNothingOutsideItsFolder)
{
    QStringList beside = entriesBelow(parent_);
    // Everything below library/ belongs to the script. What remains must be exactly the sandbox
    // folders that prepareScript made.
    beside.removeIf([](const QString& entry) { return entry.startsWith("library/"); });
    EXPECT_EQ(beside, (QStringList{"library", "sandbox", "sandbox/home", "sandbox/tmpdir", "sandbox/xdg_cache_home",
                                   "sandbox/xdg_config_home", "sandbox/xdg_data_home"}))
        << "the generator wrote beside its destination";
    QStringList top = QDir(dest_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // .demo-library is the stamp the script leaves. The rest of the top level must be exactly
    // Music and VirtualDJ.
    top.removeAll(".demo-library");
    EXPECT_EQ(top, (QStringList{"Music", "VirtualDJ"})) << "a stamp and the two folders, no leftovers";
}

TEST_F(DemoLibrary, DatabaseListsEveryClipOnDisk)
{
    EXPECT_EQ(db_.root, "VirtualDJ_Database");
    EXPECT_FALSE(db_.version.isEmpty());

    QStringList onDisk;
    QDirIterator it(music(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        onDisk << it.next();
    for (const QString& path : onDisk)
        EXPECT_TRUE(path.endsWith(".mp3", Qt::CaseInsensitive)) << path.toStdString();
    QStringList listed;
    QSet<QString> artistFolders;
    for (const Song& song : db_.songs) {
        listed << song.filePath;
        const QFileInfo info(song.filePath);
        EXPECT_TRUE(info.isAbsolute()) << song.filePath.toStdString();
        // The clip's folder must be a direct child of Music, which rules out clips at Music's top
        // level or nested deeper.
        EXPECT_EQ(info.dir().absolutePath(), music() + "/" + info.dir().dirName())
            << "each clip lies in an artist folder: " << song.filePath.toStdString();
        artistFolders.insert(info.dir().dirName());
    }
    onDisk.sort();
    listed.sort();
    // Equal sorted lists mean the database and the disk hold the same set. A return of 0 from
    // removeDuplicates rules out a path listed twice.
    EXPECT_EQ(listed, onDisk);
    EXPECT_EQ(listed.removeDuplicates(), 0);
    EXPECT_GE(db_.songs.size(), 10u) << "about a dozen clips";
    EXPECT_GE(artistFolders.size(), 2);

    // What the program's VirtualDJ test shows.
    EXPECT_EQ(firstSongFilePath(dest_ + "/VirtualDJ/database.xml").value_or("(none)"), db_.songs.front().filePath);
    EXPECT_TRUE(QDir(dest_ + "/VirtualDJ/MyLists").isEmpty());
    EXPECT_EQ(QDir(dest_ + "/VirtualDJ/history").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(todaysHistory()).fileName()})
        << "today's play history alone";
}

TEST_F(DemoLibrary, TagsAsTheImportReadsThem)
{
    int withoutV1 = 0;
    for (const auto& [song, tags] : clips()) {
        SCOPED_TRACE(song.filePath.toStdString());
        if (!tags.hasV1) {
            // The import passes it by, though its ID3v2 tag names it as the database does.
            ++withoutV1;
            EXPECT_TRUE(tags.columns.skip);
            EXPECT_TRUE(tags.hasV2);
            EXPECT_EQ(tags.v2Title, song.title);
            EXPECT_EQ(tags.v2Artist, song.author);
            continue;
        }
        EXPECT_FALSE(tags.columns.skip);
        EXPECT_EQ(q(tags.columns.title), song.title);
        EXPECT_EQ(q(tags.columns.artist), song.author);
        EXPECT_EQ(q(tags.columns.album), song.album);
        EXPECT_EQ(q(tags.columns.year), song.year);
        EXPECT_EQ(q(tags.columns.genre), song.genre);
        if (tags.hasV2) {
            EXPECT_EQ(tags.v2Artist, song.author);
        }
    }
    // Exactly one clip in the library is made without an ID3v1 tag.
    EXPECT_EQ(withoutV1, 1);
}

TEST_F(DemoLibrary, EdgeCasesTheImportMeets)
{
    // Matches any character above U+007F.
    const QRegularExpression nonAscii("[^\\x{0}-\\x{7f}]");
    struct Case {
        const char* what;
        std::function<bool(const Song&, const ClipTags&)> holds;
    };
    using S = const Song&;
    using T = const ClipTags&;
    // Each case is a predicate, and the test only needs some clip the import keeps to satisfy it.
    const Case cases[] = {
        {"a file name ending in upper-case .MP3", [](S s, T) { return s.filePath.endsWith(".MP3"); }},
        {"an imported title with an apostrophe", [](S s, T) { return s.title.contains('\''); }},
        {"an imported title with an ampersand", [](S s, T) { return s.title.contains('&'); }},
        {"an imported title with non-ASCII letters", [&](S s, T) { return s.title.contains(nonAscii); }},
        {"an imported artist with non-ASCII letters", [&](S s, T) { return s.author.contains(nonAscii); }},
        {"an imported clip with an ID3v1 tag only", [](S, T t) { return !t.hasV2; }},
        {"an imported clip without an album", [](S s, T) { return s.album.isEmpty(); }},
    };
    const auto all = clips();
    for (const Case& c : cases) {
        const bool found = std::any_of(all.begin(), all.end(), [&](const auto& clip) {
            // Clips the import skips do not count, so each edge case has to be one the import
            // actually meets.
            return !clip.second.columns.skip && c.holds(clip.first, clip.second);
        });
        EXPECT_TRUE(found) << "no clip has " << c.what;
    }
}

TEST_F(DemoLibrary, RequestedSongsFindTheirClips)
{
    const auto requested = requestedSongs();
    int imported = 0, withUnid = 0, withoutUnid = 0;
    for (const auto& [song, tags] : clips()) {
        SCOPED_TRACE(song.filePath.toStdString());
        const QString unid = q(tags.columns.unid);
        if (!unid.isEmpty()) {
            // A TMED frame holds the service's identifier of exactly this song.
            const std::string service = demo::SampleData::songUnid(song.title.toStdString(), song.author.toStdString());
            EXPECT_EQ(unid.toStdString(), service);
        }
        // Which songs are requested depends on the day; the window holds most of the demo's.
        const auto request = requested.find({song.title, song.author});
        // Songs not requested within the window, and clips the import skips, are left out of the
        // counts.
        if (request == requested.end() || tags.columns.skip)
            continue;
        // An identifier, when present, must be the requested song's. A clip without one is matched
        // by title and artist alone.
        EXPECT_TRUE(unid.isEmpty() || unid == request->second);
        ++imported;
        // The ternary picks which counter to increment.
        ++(unid.isEmpty() ? withoutUnid : withUnid);
    }
    EXPECT_GE(imported, 5);
    EXPECT_GE(withUnid, 2) << "some requests are found by the service's identifier";
    EXPECT_GE(withoutUnid, 1) << "and some by title and artist alone";
}

// Today's play history, read the way Upload Played List reads it, and its information lines as
// VirtualDJ writes them.
TEST_F(DemoLibrary, TodaysHistoryListsClipsAsVirtualDjPlayedThem)
{
    const QString file = todaysHistory();
    const std::vector<PlayedSong> songs = readPlayed(file);
    ASSERT_GE(songs.size(), 3u);
    const auto requested = requestedSongs();
    // A 24-hour HH:mm time, 00:00 to 23:59.
    const QRegularExpression clock(R"(^([01][0-9]|2[0-3]):[0-5][0-9]$)");
    const QRegularExpression nonAscii("[^\\x{0}-\\x{7f}]");
    int requestedCount = 0;
    bool withNonAscii = false;
    QString previous;
    for (const PlayedSong& played : songs) {
        SCOPED_TRACE(played.path.toStdString());
        const auto song =
            std::find_if(db_.songs.begin(), db_.songs.end(), [&](const Song& s) { return s.filePath == played.path; });
        ASSERT_NE(song, db_.songs.end()) << "a clip of the library";
        EXPECT_EQ(played.title, song->title);
        EXPECT_EQ(played.artist, song->author);
        EXPECT_TRUE(clock.match(played.playTime).hasMatch()) << played.playTime.toStdString();
        // Plain string comparison works because zero-padded HH:mm sorts like time. Equal times
        // fail, so no two plays may share a minute.
        EXPECT_GT(played.playTime, previous) << "in the order played";
        previous = played.playTime;
        requestedCount += requested.count({played.title, played.artist}) ? 1 : 0;
        withNonAscii = withNonAscii || played.artist.contains(nonAscii) || played.title.contains(nonAscii);
    }
    EXPECT_GE(requestedCount, 3) << "songs the demo's events request";
    EXPECT_TRUE(withNonAscii) << "a song whose UTF-8 the upload must read";

    // The base name is the date as yyyy-MM-d, with no leading zero on the day, as in 2024-08-5.
    const QDate day = QDate::fromString(QFileInfo(file).completeBaseName(), "yyyy-MM-d");
    ASSERT_TRUE(day.isValid()) << file.toStdString();
    const QStringList lines = QString::fromUtf8(readAll(file)).split('\n');
    // Two lines per song plus the empty string after the final line break: three songs give seven
    // items.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(2 * songs.size() + 1));
    EXPECT_EQ(lines.last(), "") << "each line ends with a line break";
    const QRegularExpression information("^#EXTVDJ:<time>([0-9:]+)</time><lastplaytime>([0-9]+)</lastplaytime>"
                                         "<filesize>([0-9]+)</filesize><artist>[^<]*</artist><title>[^<]*</title>$");
    for (std::size_t i = 0; i < songs.size(); ++i) {
        // The information lines are the even-numbered ones. The line after each is not checked
        // here.
        const QRegularExpressionMatch m = information.match(lines[static_cast<qsizetype>(2 * i)]);
        ASSERT_TRUE(m.hasMatch()) << lines[static_cast<qsizetype>(2 * i)].toStdString();
        // lastplaytime is seconds since the epoch. Read in local time, it must fall on the file's
        // day and match the time element to the minute.
        const QDateTime playedAt = QDateTime::fromSecsSinceEpoch(m.captured(2).toLongLong());
        EXPECT_EQ(playedAt.date(), day);
        EXPECT_EQ(playedAt.time().toString("HH:mm"), m.captured(1));
        // filesize must equal the clip's size on disk in bytes.
        EXPECT_EQ(m.captured(3).toLongLong(), QFileInfo(songs[i].path).size());
    }
}

TEST_F(DemoLibrary, ClipsAreAudibleAndAsLongAsListed)
{
    const QString decoded = freshFolder("decoded");
    const QRegularExpression seconds(R"(^\d+\.\d+$)");
    for (const Song& song : db_.songs) {
        SCOPED_TRACE(song.filePath.toStdString());
        // SongLength as digits, a dot and digits.
        ASSERT_TRUE(seconds.match(song.songLength).hasMatch()) << song.songLength.toStdString();
        const QString wav = decoded + "/clip.wav";
        QProcess lame;
        lame.start("lame", {"--quiet", "--decode", song.filePath, wav});
        ASSERT_TRUE(lame.waitForFinished(30000) && lame.exitCode() == 0) << "lame could not decode the clip";
        const std::optional<Pcm> pcm = readWav(wav);
        ASSERT_TRUE(pcm);
        EXPECT_EQ(pcm->rate, 44100);
        // The sample count includes every channel, so dividing by channels and then by rate gives
        // seconds. For example, 441000 stereo samples at 44100 Hz last 5 s.
        const double length = double(pcm->samples.size()) / pcm->channels / pcm->rate;
        // Must match the listed length to within 5 ms.
        EXPECT_NEAR(length, song.songLength.toDouble(), 0.005);
        EXPECT_GE(length, 2.0);
        EXPECT_LE(length, 8.0);

        // Samples are scaled to -1..1 by 32768. An RMS above 0.02 rules out near silence, and a
        // peak below 0.9 keeps the clip clear of clipping.
        double peak = 0, sum = 0;
        for (const int16_t s : pcm->samples) {
            peak = std::max(peak, std::abs(s / 32768.0));
            sum += (s / 32768.0) * (s / 32768.0);
        }
        const double rms = std::sqrt(sum / double(pcm->samples.size()));
        EXPECT_GT(rms, 0.02) << "close to silence";
        EXPECT_LT(peak, 0.9) << "loud enough to clip";
    }
}

#ifdef TANDREL_TEST_TAGLIB
TEST_F(DemoLibrary, TagLibReadsTheSameTags)
{
    const auto text = [](const TagLib::String& s) { return QString::fromStdWString(s.toWString()); };
    for (const auto& [song, tags] : clips()) {
        SCOPED_TRACE(song.filePath.toStdString());
        // The false turns off reading audio properties, since only the tags are compared.
        TagLib::MPEG::File file(song.filePath.toUtf8().constData(), false);
        ASSERT_TRUE(file.isValid());
        EXPECT_EQ(file.hasID3v1Tag(), tags.hasV1);
        EXPECT_EQ(file.hasID3v2Tag(), tags.hasV2);
        if (file.hasID3v1Tag()) {
            EXPECT_EQ(text(file.ID3v1Tag()->title()), song.title);
            EXPECT_EQ(text(file.ID3v1Tag()->artist()), song.author);
        }
        if (file.hasID3v2Tag()) {
            TagLib::ID3v2::Tag* v2 = file.ID3v2Tag();
            EXPECT_EQ(text(v2->title()), song.title);
            EXPECT_EQ(text(v2->artist()), song.author);
            EXPECT_EQ(text(v2->album()), song.album);
            const TagLib::ID3v2::FrameList tmed = v2->frameListMap()["TMED"];
            // When present, TMED must hold the same text as the import's unid column. When absent,
            // unid must be empty.
            EXPECT_EQ(tmed.isEmpty() ? QString() : text(tmed.front()->toString()), q(tags.columns.unid));
        }
    }
}
#endif

// Runs after the cases above have read the library, and leaves it as it found it.
TEST_F(DemoLibrary, RunsAgainOnlyForWhatIsMissingOrMoved)
{
    const auto rerun = [](const QString& dest) {
        const ScriptRun run = runScript("make-demo-library", {"--qvtag", QVTAG_PATH, dest}, sandbox_);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    };
    const QString database = "VirtualDJ/database.xml";
    // Drops the database, the stamp and today's history, which a rerun may write again, leaving
    // the clips. A comparison of these maps then shows only clip writes.
    const auto clipStates = [&](const QString& dest) {
        QMap<QString, QString> states = fileStates(dest);
        states.remove(database);
        states.remove(".demo-library");
        states.remove(QDir(dest).relativeFilePath(todaysHistory(dest)));
        return states;
    };
    const QMap<QString, QString> before = fileStates(dest_);
    const QByteArray databaseBytes = readAll(dest_ + "/" + database);

    rerun(dest_);
    // Every file, the database, stamp and history included, keeps both its content and its
    // modification time.
    EXPECT_EQ(fileStates(dest_), before) << "a complete library is left untouched";

    // Today's history is made again when lost; another day's stays as it was.
    const QString history = todaysHistory();
    const QByteArray historyBytes = readAll(history);
    // Another day's history, under a fixed past date.
    const QString otherDay = dest_ + "/VirtualDJ/history/2024-08-5.m3u";
    writeFile(otherDay, "<title>Earlier</title>\n/elsewhere/earlier.mp3\n");
    ASSERT_TRUE(QFile::remove(history));
    rerun(dest_);
    // The remade history is byte for byte the one that was lost.
    EXPECT_EQ(readAll(history), historyBytes);
    EXPECT_EQ(readAll(otherDay), "<title>Earlier</title>\n/elsewhere/earlier.mp3\n");
    ASSERT_TRUE(QFile::remove(otherDay));

    // A lost clip is made again, the same as before, and no other clip is written; a file of the
    // user's stays.
    const QString lost = db_.songs.back().filePath;
    const QByteArray lostBytes = readAll(lost);
    QMap<QString, QString> othersBefore = clipStates(dest_);
    // The lost clip is left out because its modification time changes when it is made again.
    othersBefore.remove(QDir(dest_).relativeFilePath(lost));
    ASSERT_TRUE(QFile::remove(lost));
    // A file of the user's in a new artist folder, and not an MP3, must survive. The database
    // stays byte for byte as before, so the file does not enter it.
    const QString own = music() + "/Mine/own.mp3";
    writeFile(own, "not an mp3");
    rerun(dest_);
    EXPECT_EQ(readAll(lost), lostBytes);
    EXPECT_EQ(readAll(dest_ + "/" + database), databaseBytes);
    EXPECT_EQ(readAll(own), "not an mp3");
    // Removed so that later checks see the library as the script made it.
    ASSERT_TRUE(QDir(music() + "/Mine").removeRecursively());
    QMap<QString, QString> othersAfter = clipStates(dest_);
    othersAfter.remove(QDir(dest_).relativeFilePath(lost));
    EXPECT_EQ(othersAfter, othersBefore);

    // A moved library lists the clips where they are now, without making them again.
    const QMap<QString, QString> clipsBeforeMove = clipStates(dest_);
    const QString moved = parent_ + "/moved";
    ASSERT_TRUE(QDir().rename(dest_, moved));
    rerun(moved);
    const Database there = readDatabase(moved + "/" + database);
    ASSERT_EQ(there.songs.size(), db_.songs.size());
    for (std::size_t i = 0; i < there.songs.size(); ++i)
        EXPECT_EQ(there.songs[i].filePath, moved + db_.songs[i].filePath.mid(dest_.size()));
    EXPECT_EQ(clipStates(moved), clipsBeforeMove);
    for (const PlayedSong& played : readPlayed(todaysHistory(moved)))
        EXPECT_TRUE(played.path.startsWith(moved + "/Music/")) << played.path.toStdString();
    // Moved back and run once more, the database and history return to their first bytes, which
    // leaves the library as the other cases read it.
    ASSERT_TRUE(QDir().rename(moved, dest_));
    rerun(dest_);
    EXPECT_EQ(readAll(dest_ + "/" + database), databaseBytes);
    EXPECT_EQ(readAll(history), historyBytes);
}

// The profile script, read back by the program's profile store.
class DemoProfile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each case gets a fresh root whose name holds characters that XML and INI files must
        // escape.
        root_ = freshFolder("profile \"x\" & y's, #1; é \\ z");
        library_ = root_ + "/library";
        config_ = root_ + "/config";
        data_ = root_ + "/data";
        QDir().mkpath(library_ + "/Music");
    }

    // An empty config or data means the fixture's own folders. The script's sandbox lies inside
    // root_.
    ScriptRun make(const QString& domain, const QString& config = {}, const QString& data = {}) const
    {
        return runScript("make-demo-profile",
                         {config.isEmpty() ? config_ : config, data.isEmpty() ? data_ : data, library_, domain},
                         root_ + "/sandbox");
    }

    QString profileFile() const { return config_ + "/Quorvel/Tandrel.conf"; }
    QString vdjFile() const { return config_ + "/VirtualDJ.conf"; }

    // The keys the program opens on Linux, at the places it opens them.
    ProfileStore store() const
    {
        // Both settings files are opened in INI format at the fixture's paths, and the key file
        // lies in root_.
        return ProfileStore([f = profileFile()] { return std::make_unique<QSettings>(f, QSettings::IniFormat); },
                            [f = vdjFile()] { return std::make_unique<QSettings>(f, QSettings::IniFormat); },
                            root_ + "/Tandrel.key");
    }

    Tprofile load() const
    {
        Tprofile p;
        store().getProfile(p);
        return p;
    }

    // The main window's start-up on the stored profile, first-start defaults and all; then the profile
    // as stored afterwards.
    Tprofile startProgram(const QString& defaultDomain) const
    {
        // A browser that accepts every navigation and reports no current URL, so formCreate can
        // run without a page.
        struct : Browser {
            bool navigate(const QString&) override { return true; }
            QString currentUrl() const override { return {}; }
        } browser;
        ServiceSettings settings;
        // Every host the program uses is the demo's domain.
        settings.loginHost = settings.defaultDomain = defaultDomain;
        settings.publicSite = "https://" + defaultDomain;
        settings.communityPage = settings.publicSite + "/community.html";
        settings.accountUser = "tandrel-app";
        settings.accountPassword = "app";
        Session session;
        ScriptedPrompts prompts;
        const ProfileStore keys = store();
        Tprofile live;
        // formCreate works on `live` and stores the result. What is returned is the profile read
        // back from the files, not `live`.
        HomeController(live, settings, keys, session, browser, prompts).formCreate();
        return load();
    }

    QString root_, library_, config_, data_;
};

TEST_F(DemoProfile, FreshProfileIsTheDemosAndSurvivesTheFirstStart)
{
    const ScriptRun run = make("127.0.0.1:40123");
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The script writes no password key.
    EXPECT_FALSE(QSettings(profileFile(), QSettings::IniFormat).contains("password"));
    const Tprofile p = startProgram("127.0.0.1:40123");
    EXPECT_TRUE(storedSignIn(p));
    EXPECT_EQ(p.folder, library_ + "/Music");
    EXPECT_EQ(p.domain, "127.0.0.1:40123");
    EXPECT_EQ(p.path, "/index.nsf/login.html/");
    EXPECT_EQ(p.musicdb, data_ + "/Quorvel/qvmusic.db");
    EXPECT_EQ(p.folder_vdj, library_ + "/VirtualDJ/database.xml");
    EXPECT_EQ(p.playlist, library_ + "/VirtualDJ/MyLists");
    EXPECT_EQ(p.history_vdj, library_ + "/VirtualDJ/history");
    EXPECT_EQ(p.access, "none");
    EXPECT_FALSE(p.use_vdj);
    EXPECT_TRUE(p.user.isEmpty());
    EXPECT_TRUE(p.password.isEmpty());
}

TEST_F(DemoProfile, LandsWhereTheProgramLooks)
{
    // Written into the test environment's XDG folders, where a ProfileStore built with no
    // arguments is expected to read.
    const ScriptRun run =
        make("127.0.0.1:40123", qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_DATA_HOME"));
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    Tprofile p;
    ProfileStore().getProfile(p);
    EXPECT_EQ(p.folder, library_ + "/Music");
    EXPECT_EQ(p.musicdb, defaultMusicDatabase());
    EXPECT_EQ(p.folder_vdj, library_ + "/VirtualDJ/database.xml");
}

TEST_F(DemoProfile, TheUsersFilesAreKept)
{
    const QByteArray edited = "[General]\npath=/index.nsf/login.html/\ndomain=127.0.0.1:40123\nuser=dj\n"
                              "folder=/srv/music\nuse_vdj=1\naccess=none\n";
    // Drops the folder= and domain= lines, the only two the script may change.
    const auto withoutMoved = [](QByteArray ini) {
        QList<QByteArray> lines = ini.split('\n');
        lines.removeIf([](const QByteArray& line) { return line.startsWith("folder=") || line.startsWith("domain="); });
        return lines.join('\n');
    };
    // The /home folder stands for what a first start wrote before the library existed. The script
    // is expected to replace it with the library's Music.
    const QByteArray oldDemo = "[General]\npath=/index.nsf/login.html/\ndomain=127.0.0.1:40123\nuser=\n"
                               "folder=/home\nuse_vdj=0\naccess=none\n";
    struct Case {
        const char* what;
        QByteArray profile, vdj;
        QString folder, vdjDatabase;
    };
    const Case cases[] = {
        {"a profile the user changed", edited, {}, "/srv/music", library_ + "/VirtualDJ/database.xml"},
        {"a demo profile from before the library, with the first start's /home",
         oldDemo,
         {},
         library_ + "/Music",
         library_ + "/VirtualDJ/database.xml"},
        {"a VirtualDJ home of the user's",
         {},
         "[General]\nHomeFolder=/opt/vdj\n",
         library_ + "/Music",
         "/opt/vdj/database.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty config folder, so one case's files cannot reach the next.
        QDir(config_).removeRecursively();
        if (!c.profile.isEmpty())
            writeFile(profileFile(), c.profile);
        if (!c.vdj.isEmpty())
            writeFile(vdjFile(), c.vdj);
        // Another port than the profiles hold, 40999.
        const ScriptRun run = make("127.0.0.1:40999");
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        const Tprofile p = load();
        EXPECT_EQ(p.folder, c.folder);
        EXPECT_EQ(p.folder_vdj, c.vdjDatabase);
        // The demo service moved to another port; the address follows it.
        EXPECT_EQ(p.domain, "127.0.0.1:40999");
        if (!c.profile.isEmpty()) {
            EXPECT_EQ(withoutMoved(readAll(profileFile())).toStdString(), withoutMoved(c.profile).toStdString())
                << "only the folder and the address may change";
        }
        if (!c.vdj.isEmpty()) {
            EXPECT_EQ(readAll(vdjFile()).toStdString(), c.vdj.toStdString());
        }
    }
}

// The address follows the demo service to another port; any other address is the DJ's.
TEST_F(DemoProfile, TheAddressFollowsTheDemoToAnotherPortOnly)
{
    struct Case {
        const char* stored;
        const char* after;  // the address the profile holds afterwards
        bool untouched;     // the file stays byte for byte
    };
    for (const Case c :
         {Case{"127.0.0.1:40123", "127.0.0.1:40999", false}, Case{"\"127.0.0.1:40123\"", "127.0.0.1:40999", false},
          Case{"127.0.0.1:40999", "127.0.0.1:40999", true}, Case{"127.0.0.10:40123", "127.0.0.10:40123", true},
          Case{"quorvel.example.com", "quorvel.example.com", true},
          Case{"127.0.0.1:40123/x", "127.0.0.1:40123/x", true}}) {
        SCOPED_TRACE(c.stored);
        QDir(config_).removeRecursively();
        const QByteArray profile = "[General]\nuser=dj\ndomain=" + QByteArray(c.stored) +
                                   "\npassword=@ByteArray(\\x1sealed)\nfolder=/srv/music\n";
        writeFile(profileFile(), profile);
        const ScriptRun run = make("127.0.0.1:40999");
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_EQ(load().domain, c.after);
        if (c.untouched) {
            EXPECT_EQ(readAll(profileFile()), profile);
        } else {
            // The rewritten file differs only in the address, which the script writes quoted.
            EXPECT_EQ(readAll(profileFile()), QByteArray(profile).replace(c.stored, "\"127.0.0.1:40999\""));
        }
    }
}

TEST_F(DemoProfile, RefusesADomainTheFirstStartWouldReplace)
{
    struct Case {
        const char* domain;
        bool accepted;
    };
    // A domain without a port, or with an empty one, is refused and no profile is written. With
    // ":1" the script succeeds and the first start keeps the library folder.
    for (const Case c : {Case{"127.0.0.1", false}, Case{"127.0.0.1:", false}, Case{"127.0.0.1:1", true}}) {
        SCOPED_TRACE(c.domain);
        QDir(config_).removeRecursively();
        const ScriptRun run = make(c.domain);
        EXPECT_EQ(run.exitCode == 0, c.accepted) << run.output.toStdString();
        EXPECT_EQ(QFile::exists(profileFile()), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(startProgram(c.domain).folder, library_ + "/Music");
        }
    }
}

// scripts/run on a build folder of stand-ins: the real demo service and qvtag, and a program that notes
// its start and stays up while its build folder holds the file "hold". All runs share one demo home.
class DemoRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Shared by all cases of the suite, so every run uses the same demo home.
        root_ = freshFolder("demo run");
        home_ = root_ + "/demo-home";
    }

    // A build folder whose demo service is `service`.
    static QString makeBuild(const QString& name, const QString& service = DEMO_SERVICE_PATH)
    {
        const QString build = root_ + "/" + name;
        QDir().mkpath(build + "/src/app");
        QDir().mkpath(build + "/tools/demo-service");
        QDir().mkpath(build + "/tools/qvtag");
        QFile::link(QVTAG_PATH, build + "/tools/qvtag/qvtag");
        QFile::link(service, build + "/tools/demo-service/quorvel-demo-service");
        const QString program = build + "/src/app/quorvel-tandrel";
        writeFile(program, "#!/bin/sh\n"
                           "echo started >>'" +
                               build.toUtf8() +
                               "/started'\n"
                               "while [ -e '" +
                               build.toUtf8() + "/hold' ]; do sleep 0.1; done\n");
        // The owner's execute bit lets run start the program.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return build;
    }

    static QMap<QString, QString> environment(const QString& build)
    {
        // Points run at this build and at the shared demo home.
        return {{"TANDREL_BUILD_DIR", build}, {"TANDREL_DEMO_HOME", home_}};
    }
    static ScriptRun run(const QString& build)
    {
        // --no-build makes the script use the build folder as it is.
        return runScript("run", {"--no-build"}, root_ + "/sandbox", environment(build));
    }

    static QString profileFile() { return home_ + "/config/Quorvel/Tandrel.conf"; }
    // The port the demo home records, or 0 if the file is missing or not a number.
    static int demoPort() { return readAll(home_ + "/port").trimmed().toInt(); }
    // True if something accepts a connection on the local port within 3 s.
    static bool answers(int port)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        return socket.waitForConnected(3000);
    }

    static inline QString root_, home_;
};

TEST_F(DemoRun, ASecondRunLeavesTheRunningDemoAlone)
{
    const QString build = makeBuild("build");
    // hold keeps the first program running until the test removes it.
    writeFile(build + "/hold", "");
    QProcess first;
    prepareScript(first, "run", {"--no-build"}, root_ + "/sandbox", environment(build));
    first.start();
    // Waits until the program has started or the script has ended, so a failing script does not
    // keep the test waiting for the full 90 s.
    ASSERT_TRUE(
        waitUntil([&] { return QFile::exists(build + "/started") || first.state() == QProcess::NotRunning; }, 90000));
    ASSERT_TRUE(QFile::exists(build + "/started")) << first.readAll().toStdString();
    const QByteArray profile = readAll(profileFile());
    ASSERT_FALSE(profile.isEmpty());
    const int port = demoPort();

    const ScriptRun second = run(build);
    EXPECT_NE(second.exitCode, 0) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains("The demo is already running")) << second.output.toStdString();
    // The started file still holds one line, so the second run did not start the program.
    EXPECT_EQ(readAll(build + "/started"), "started\n") << "a second program on the same database";
    EXPECT_EQ(readAll(profileFile()), profile);
    EXPECT_EQ(demoPort(), port);
    EXPECT_TRUE(answers(port)) << "the first demo's service";

    // Removing hold lets the first program end. The script then ends, and its service must be
    // gone.
    QFile::remove(build + "/hold");
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAll().toStdString();
    EXPECT_FALSE(answers(port)) << "the service outlived its program";
}

// Another program on the demo's port: the demo moves to a free one, and of the DJ's profile only the
// service's address changes.
TEST_F(DemoRun, ATakenPortMovesOnlyTheServicesAddress)
{
    const QString build = makeBuild("build");
    // Without hold the program ends at once, so run returns as soon as the demo is set up.
    QFile::remove(build + "/hold");
    const ScriptRun before = run(build);
    ASSERT_EQ(before.exitCode, 0) << before.output.toStdString();

    // Takes a free local port and holds it for the rest of the test.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost));
    const QString taken = QString::number(squatter.serverPort());
    // The demo home's port file now names the taken port.
    writeFile(home_ + "/port", taken.toUtf8() + "\n");
    {
        QSettings profile(profileFile(), QSettings::IniFormat);
        profile.setValue("domain", "127.0.0.1:" + taken);
        profile.setValue("user", "dj");
        // 17 bytes, including the NUL inside.
        profile.setValue("password", QByteArray("\x01sealed\x00password", 17));
        profile.setValue("folder", "/srv/music");
        profile.setValue("firstName", "Sam");
        profile.setValue("access", "admin");
    }
    const QByteArray edited = readAll(profileFile());
    const auto withoutDomain = [](const QByteArray& ini) {
        QList<QByteArray> lines = ini.split('\n');
        lines.removeIf([](const QByteArray& line) { return line.startsWith("domain="); });
        return lines.join('\n').toStdString();
    };

    const ScriptRun moved = run(build);
    ASSERT_EQ(moved.exitCode, 0) << moved.output.toStdString();
    EXPECT_TRUE(moved.output.contains("port " + taken + " is taken")) << moved.output.toStdString();
    const QString port = QString::number(demoPort());
    EXPECT_NE(port, taken);
    // Every line except domain= stays byte for byte as the DJ left it.
    EXPECT_EQ(withoutDomain(readAll(profileFile())), withoutDomain(edited));
    EXPECT_EQ(QSettings(profileFile(), QSettings::IniFormat).value("domain").toString(), "127.0.0.1:" + port);
    EXPECT_EQ(QSettings(home_ + "/config/Quorvel/service.ini", QSettings::IniFormat).value("loginHost").toString(),
              "127.0.0.1:" + port);
}

// A demo service that does not come up in time is stopped, not left serving behind a failed start.
TEST_F(DemoRun, AServiceThatDoesNotComeUpIsStopped)
{
    const QString stub = root_ + "/slow-service";
    const QString pidFile = root_ + "/slow-service.pid";
    // Like a service stuck in its start-up, it does not heed SIGTERM.
    writeFile(stub, "#!/bin/sh\ntrap '' TERM\necho $$ >'" + pidFile.toUtf8() + "'\nexec sleep 600\n");
    QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A build whose service never becomes reachable.
    const QString build = makeBuild("slow", stub);

    const ScriptRun slow = run(build);
    EXPECT_NE(slow.exitCode, 0) << slow.output.toStdString();
    EXPECT_FALSE(QFile::exists(build + "/started")) << "the program started without a service";
    // The process id the service wrote. 0 would mean it never started.
    const pid_t pid = readAll(pidFile).trimmed().toInt();
    ASSERT_GT(pid, 0);
    // Signal 0 only checks whether the process still exists.
    const bool alive = ::kill(pid, 0) == 0;
    EXPECT_FALSE(alive) << "the demo service still runs";
    // Killed here so that a failing case does not leave sleep 600 running.
    if (alive)
        ::kill(pid, SIGKILL);
}

}  // namespace
