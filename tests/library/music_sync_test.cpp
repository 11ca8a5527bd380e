/*
 * Tests the program's two sync runs: the database run, which posts each song row to the service,
 * and Sync Music, which reads each MP3 file's tags, posts them and writes the identifier the
 * service answers into the file's TMED frame. Each SyncRun test gets a fresh profile, music folder
 * and database against the demo service. The service's override lets a test script each answer's
 * status, body and delay, and Traffic records what arrives and how many requests are answered at
 * once. A test starts a run, waits until its hook log says it ended, then checks the requests, the
 * file bytes and the report. Tests that need MP3 files skip, or leave the files out, when clip()
 * gives no audio.
 */
#include "demo_suite.h"
#include "id3v1_tag.h"
#include "id3v2_tag.h"
#include "job_runner.h"
#include "mp3_builder.h"
#include "mpeg_file.h"
#include "music_file_lock.h"
#include "music_import.h"
#include "music_sync.h"
#include "qt_printers.h"
#include "scripted_prompts.h"
#include "song_repository.h"
#include "sync_files.h"
#include "tag_builder.h"
#include "tag_columns.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#ifdef TANDREL_HAVE_TAGLIB
#include <id3v1tag.h>
#include <id3v2frame.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#endif

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>

using namespace tandrel::id3;
using synctest::bytes;
using synctest::clip;
using synctest::rawFrames;
using synctest::tagEnd;

namespace {

// Loads the file into a TMpegFile and hands it to mp3SyncSong, so a test sees the song Sync Music
// would send for that file, or nullopt where it would not send it.
std::optional<Tsong> songOf(const QString& path)
{
    TMpegFile file;
    file.LoadFromFile(QFile::encodeName(path).toStdString());
    return mp3SyncSong(file, path);
}

// Returns the TMED text, or a marker in angle brackets when there is no ID3v2 tag or no TMED
// frame. The markers are 14 and 9 characters long, so a size check of 32 tells a written
// identifier apart from them.
QString tmedOf(const QString& path)
{
    TID3v2Tag v2;
    if (v2.LoadFromFile(QFile::encodeName(path).toStdString()) != TID3v2LoadResult::Loaded)
        return "<no ID3v2 tag>";
    // A negative result means the frame is absent, so GetUnicodeText is asked only for a TMED that
    // is there.
    if (v2.FrameExists(TextToFrameID("TMED")) < 0)
        return "<no TMED>";
    return QString::fromStdU16String(v2.GetUnicodeText("TMED"));
}

// Reads one text frame of a file's ID3v2 tag as a QString. Tests use it to check frames that an
// edit or a run should have kept or changed.
QString textOf(const QString& path, const char* frame)
{
    TID3v2Tag v2;
    v2.LoadFromFile(QFile::encodeName(path).toStdString());
    return QString::fromStdU16String(v2.GetUnicodeText(frame));
}

// Changes one text frame of a file through a tag object of its own, as the tag editor or another program
// would.
void editFrame(const QString& path, const char* frame, const std::u16string& text, int growBy = 0)
{
    TID3v2Tag other;
    const std::string name = QFile::encodeName(path).toStdString();
    // An ASSERT here returns from editFrame only, not from the calling test; the test's later
    // checks on the file then fail instead.
    ASSERT_EQ(other.LoadFromFile(name), TID3v2LoadResult::Loaded);
    other.SetUnicodeText(frame, text);
    // A frame larger than the padding makes the save rewrite the whole file under a new inode.
    if (growBy > 0)
        other.SetUnicodeText("TXXX", std::u16string(growBy, u'g'));
    // The save goes through this object alone, so a run that wrote back its own earlier copy of
    // the tag would drop this TPE1 change; the edit test checks that it is kept.
    ASSERT_EQ(other.SaveToFile(name), TID3v2SaveResult::Saved);
}

#ifdef TANDREL_HAVE_TAGLIB
// Every ID3v2 frame TagLib reads, each as TagLib renders its content, by identifier.
std::map<std::string, std::string> taglibFrames(const QString& path)
{
    // Stays empty when TagLib cannot open the file or finds no ID3v2 tag, so a caller comparing
    // maps sees every frame as gone.
    std::map<std::string, std::string> frames;
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    if (!file.isValid() || !file.hasID3v2Tag())
        return frames;
    for (const TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList()) {
        // Without the header, whose size field differs between the versions a tag is written in.
        const TagLib::ByteVector fields = frame->render().mid(10);
        // Keyed by identifier, so a second frame with the same identifier replaces the first; each
        // fixture compared here carries one frame per identifier.
        frames[std::string(frame->frameID().data(), frame->frameID().size())] =
            std::string(fields.data(), fields.size());
    }
    return frames;
}
#endif

// Checks which files mp3SyncSong accepts and which tag each field comes from, then shows that the
// import chooses album and genre differently on the same file.
TEST(Mp3SyncSong, TheWindowsOwnTagRules)
{
    // An empty clip means no encoder is available to make MP3 files, so the test cannot run.
    const std::string source = clip();
    if (source.empty())
        GTEST_SKIP() << "lame is not installed";
    const QString folder = freshFolder("mp3-rules");
    // sent is whether mp3SyncSong gives a song at all; title, album and year are the expected
    // fields, checked only when it does.
    struct Case {
        const char* name;
        tagtest::Mp3Tags tags;
        bool sent;
        std::u16string title;
        std::u16string album;
        std::u16string year;
        bool timed;  // a running time, which only an ID3v2 tag gives
    };
    using T = tagtest::Mp3Tags;
    // One character over the 100 the run keeps: the "TIT2 replaces a short title" case expects 100
    // x's back.
    const std::u16string long101(101, u'x');
    // From the cases: an ID3v1 title or artist of two characters is refused and three are enough;
    // with no ID3v1 tag nothing is sent even with TIT2 and TPE1; a TYER of "2024-01-02 extra" is
    // cut to its first 10 characters, "2024-01-02".
    const Case cases[] = {
        {"two-character artist", T{.title = u"Song", .artist = u"AB"}, false},
        {"two-character title", T{.title = u"So", .artist = u"ABC"}, false},
        {"three characters each", T{.title = u"Son", .artist = u"ABC", .v2 = false}, true, u"Son", u"", u"", false},
        // The artist comes from the ID3v1 tag only.
        {"ID3v2 only", T{.v1 = false, .tit2 = u"Title", .tpe1 = u"Artist"}, false},
        // A long TIT2 gives the title even where the ID3v1 title was too short.
        {"TIT2 replaces a short title",
         T{.title = u"No", .artist = u"Band", .tit2 = long101, .tyer = u"2024-01-02 extra"}, true,
         std::u16string(100, u'x'), u"", u"2024-01-02", true},
        // Unlike the import: the album from the ID3v1 tag, no genre, the ID3v1 year kept.
        {"album from ID3v1 only",
         T{.title = u"Tune",
           .artist = u"Band",
           .album = u"V1 Album",
           .year = u"1999",
           .genre = u"Rock",
           .talb = u"V2 Album",
           .tcon = u"House",
           .tmed = u"U-OLD"},
         true, u"Tune", u"V1 Album", u"1999", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + "/" + c.name + ".mp3";
        ASSERT_TRUE(tagtest::WriteMp3(source, path.toStdString(), c.tags));
        const auto song = songOf(path);
        // ASSERT ends the whole test at the first case whose acceptance differs, since the field
        // checks below need a song.
        ASSERT_EQ(song.has_value(), c.sent);
        if (!c.sent)
            continue;
        EXPECT_EQ(song->title, QString::fromStdU16String(c.title));
        EXPECT_EQ(song->album, QString::fromStdU16String(c.album));
        EXPECT_EQ(song->year, QString::fromStdU16String(c.year));
        // Sync Music sends no genre, whatever TCON or the ID3v1 genre say.
        EXPECT_EQ(song->genre, "");
        EXPECT_EQ(song->path, path);
        // The streamed text shows the time found when a case expected none.
        EXPECT_EQ(song->time.isEmpty(), !c.timed) << song->time.toStdString();
        // The unid is the TMED text as the file holds it; cases that write no TMED expect an empty
        // unid.
        EXPECT_EQ(song->unid, QString::fromStdU16String(c.tags.tmed));
    }

    // The import, on the same files, reads the album and genre from the ID3v2 tag and a time without it.
    TMpegFile file;
    // The file from the last case, whose ID3v1 and ID3v2 albums and genres all differ.
    file.LoadFromFile((folder + "/album from ID3v1 only.mp3").toStdString());
    const auto columns = tandrel::library::chooseTagColumns(file, u"x");
    // "V2 Album" here against the "V1 Album" mp3SyncSong gave for the same file above.
    EXPECT_EQ(columns.album, u"V2 Album");
    EXPECT_EQ(columns.genre, u"House");
}

// What the demo service sees of the songs sent to it: how many it answers at once and which, in the order
// they arrive and in the order their answers leave. Each song's answer follows a plan made from the order
// of its arrival and its body: how long it takes, and a status to fail it with (0: the usual answer).
class Traffic : public std::enable_shared_from_this<Traffic> {
public:
    // delayMs is how long answer() sleeps before it returns; a status of 0 makes answer() return
    // nullopt, so the demo gives its usual answer.
    struct Plan {
        int delayMs = 0;
        int status = 0;
    };
    using Planner = std::function<Plan(int arrival, const nlohmann::json& body)>;

    // The override captures the shared pointer, so the Traffic object lives as long as the service
    // keeps the override, even after the test drops its own pointer; TearDown's setOverride({})
    // releases it.
    static std::shared_ptr<Traffic> watch(demo::DemoService& service, Planner planner)
    {
        auto traffic = std::make_shared<Traffic>();
        traffic->planner_ = std::move(planner);
        service.setOverride([traffic](const demo::RecordedRequest& r) { return traffic->answer(r); });
        return traffic;
    }

    // The largest number of requests that were inside answer() at the same time.
    int most() const
    {
        std::lock_guard lock(lock_);
        return most_;
    }
    // What identifies a song: its title for a database row, its file for Sync Music.
    QStringList arrived(const char* member = "title") const { return listed(arrivedBodies(), member); }
    // Bodies in the order their answers left, that is after each plan's delay, which may differ
    // from the order of arrival.
    QStringList answered(const char* member = "title") const { return listed(answered_, member); }

private:
    // Runs for each request the service receives. The arrival index is the count before this body
    // is added, so the first request is 0. The lock is held only for the bookkeeping, not for the
    // sleep, so requests sleeping together overlap and inside_ counts them.
    std::optional<demo::ScriptedAnswer> answer(const demo::RecordedRequest& r)
    {
        const auto body = nlohmann::json::parse(r.body);
        int arrival = 0;
        {
            std::lock_guard lock(lock_);
            arrival = static_cast<int>(arrived_.size());
            arrived_.push_back(body);
            // Three requests asleep at once raise inside_ to 3 and most_ to at least 3.
            most_ = std::max(most_, ++inside_);
        }
        // The planner is called outside the lock, so a slow planner does not hold back other
        // arrivals.
        const Plan plan = planner_(arrival, body);
        QThread::msleep(plan.delayMs);
        {
            std::lock_guard lock(lock_);
            --inside_;
            answered_.push_back(body);
        }
        if (plan.status == 0)
            return std::nullopt;
        return demo::ScriptedAnswer{plan.status, "application/json", "{}"};
    }
    // Returns a copy taken under the lock, so listed() works on a snapshot while requests still
    // arrive.
    std::vector<nlohmann::json> arrivedBodies() const
    {
        std::lock_guard lock(lock_);
        return arrived_;
    }
    // body[member].get<std::string>() throws when the member is missing or is not a string, so
    // every body listed must carry it.
    static QStringList listed(const std::vector<nlohmann::json>& bodies, const char* member)
    {
        QStringList list;
        for (const auto& body : bodies)
            list << QString::fromStdString(body[member].get<std::string>());
        return list;
    }

    Planner planner_;
    mutable std::mutex lock_;
    // Requests currently inside answer(): raised on arrival, lowered once the delay is over.
    int inside_ = 0;
    int most_ = 0;
    // Bodies in order of arrival; its size gives the next arrival index.
    std::vector<nlohmann::json> arrived_;
    std::vector<nlohmann::json> answered_;
};

// Takes the list by value and sorts that copy, for comparing which songs were sent where the order
// depends on timing.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Against the demo service, with a fresh music folder and database per test.
class SyncRun : public DemoSuite {
protected:
    // Each test starts with the profile pointed at the demo, an empty music folder and a database
    // file in its own fresh folder.
    void SetUp() override
    {
        DemoSuite::SetUp();
        pointAtDemo(profile_);
        profile_.folder = freshFolder("sync-music");
        profile_.musicdb = freshFolder("sync-db") + "/qvmusic.db";
        // The path is set, the database opened and then the songs table created, so insertRows and
        // readAllSongs work from the first test line.
        database_.conMDBBeforeConnect(profile_.musicdb);
        database_.openMusicDatabase();
        database_.createSongsTable();
        // Every MP3 run asks once before it writes.
        prompts_.confirmAnswers.assign(100, true);
    }
    void TearDown() override
    {
        // Cleared before the wait, so a late request gets the demo's usual answer rather than an
        // override that refers to a test's locals, which are gone by now.
        service().setOverride({});
        // Every run of the test has ended before the next one starts.
        jobs_.waitForDone();
    }
    // Request bodies in the order the service recorded them.
    std::vector<std::string> bodies()
    {
        std::vector<std::string> result;
        for (const auto& r : service().requests())
            result.push_back(r.body);
        return result;
    }
    // Each row gets the same album, genre, time and year, a path "/music/<title>.mp3" and a unid
    // "U-<title>", so a row is told apart by its title; an empty title gives "/music/.mp3".
    void insertRows(const std::vector<std::pair<QString, QString>>& titleAndArtist)
    {
        for (const auto& [title, artist] : titleAndArtist) {
            Tsong s;
            s.title = title;
            s.artist = artist;
            s.album = "Album";
            s.path = "/music/" + title + ".mp3";
            s.genre = "House";
            s.time = "03:00";
            s.year = "2020";
            s.unid = "U-" + title;
            database_.insertSong(s);
        }
    }
    // EXPECT rather than ASSERT: a failed write is reported and the path is still returned for the
    // caller to use.
    QString mp3(const QString& name, const tagtest::Mp3Tags& tags)
    {
        const QString path = profile_.folder + "/" + name;
        EXPECT_TRUE(tagtest::WriteMp3(clip(), path.toStdString(), tags)) << name.toStdString();
        return path;
    }
    // A song with every tag the files carry.
    static tagtest::Mp3Tags fullTags(const std::u16string& title)
    {
        return {.title = title,
                .artist = u"Band",
                .album = u"Record",
                .year = u"2001",
                .genre = u"Rock",
                .tit2 = title + u" (v2)",
                .tpe1 = u"Band v2",
                .talb = u"Record v2",
                .tyer = u"2002",
                .tcon = u"Jazz",
                .tmed = u"U-OLD"};
    }
    // The address is the public site and the path joined as they stand, so the site's own "/" ends it.
    SyncAccount mp3Account() const { return mp3SyncAccount(demo_->settings().publicSite, profile_); }

    // ended() turns true once the run has called finished or failed; tests wait on it.
    struct DbLog {
        QStringList sent;
        int finished = 0;
        QStringList failed;
        bool ended() const { return finished > 0 || !failed.isEmpty(); }
    };
    // The hooks hold a reference to log, so the log must outlive every callback the run makes.
    DatabaseSync::Hooks dbHooks(DbLog& log)
    {
        return {.sent = [&log](const QString& t) { log.sent << t; },
                .finished = [&log] { ++log.finished; },
                .failed = [&log](const QString& e) { log.failed << e; }};
    }
    struct Mp3Log {
        // -1 until the found hook fires, so "never counted" differs from a count of zero files.
        int found = -1;
        std::vector<Tsong> shown;
        int complete = 0;
        std::vector<Mp3SyncReport> reports;
        int declined = 0;
        QStringList failed;
        // complete, declined and failed are the ways a Sync Music run ends; a stopped run also
        // ends through complete.
        bool ended() const { return complete > 0 || declined > 0 || !failed.isEmpty(); }
        // Returns the latest run's report, or a static one with files -1 when no run has
        // completed, so checks on it fail plainly rather than reading an empty vector.
        const Mp3SyncReport& report() const
        {
            static const Mp3SyncReport none{.files = -1};
            return reports.empty() ? none : reports.back();
        }
    };
    Mp3Sync::Hooks mp3Hooks(Mp3Log& log)
    {
        return {.found = [&log](int n) { log.found = n; },
                .sending = [&log](const Tsong& s) { log.shown.push_back(s); },
                .complete =
                    [&log](const Mp3SyncReport& r) {
                        ++log.complete;
                        log.reports.push_back(r);
                    },
                .declined = [&log] { ++log.declined; },
                .failed = [&log](const QString& e) { log.failed << e; }};
    }
    // One Sync Music run to its end, against the demo's address.
    void runMp3Sync(Mp3Log& log)
    {
        // The run object is local: it is destroyed on return, after its run has ended.
        Mp3Sync sync(jobs_, profile_, prompts_, mp3Hooks(log));
        sync.setAccount(mp3Account());
        ASSERT_TRUE(sync.syncMusicFolder());
        ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
    }

    Tprofile profile_;
    SongRepository database_;
    ScriptedPrompts prompts_;
    // Declared last, so it is destroyed first, before the profile, database and prompts its jobs
    // use.
    JobRunner jobs_;
};

// A row with an empty title is sent like any other, the rows go out in table order, and each
// request goes to the demo's ajax path.
TEST_F(SyncRun, DatabaseRunSendsEveryRowInOrderAlsoEmptyTitles)
{
    insertRows({{"First", "A"}, {"", "No Title"}, {"Third", ""}, {"Fourth", "D"}});
    // Read before the run, so the expected bodies are built from the same rows in the same order.
    const std::vector<Tsong> rows = database_.readAllSongs();
    DbLog log;
    DatabaseSync sync(database_, jobs_, profile_, dbHooks(log));
    ASSERT_TRUE(sync.syncLibrary());
    // syncLibrary returns as soon as the run has started; the rows go out on a job while this
    // thread waits.
    EXPECT_TRUE(sync.running());
    ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
    EXPECT_EQ(log.failed, QStringList{});
    EXPECT_EQ(log.finished, 1);
    EXPECT_FALSE(sync.running());
    EXPECT_EQ(log.sent, (QStringList{"First", "", "Third", "Fourth"}));
    std::vector<std::string> expected;
    for (const Tsong& row : rows)
        expected.push_back(syncSongBody(row).toStdString());
    EXPECT_EQ(bodies(), expected);
    for (const auto& r : service().requests())
        EXPECT_EQ(r.path, "/djs/demo.nsf/ajax");
}

TEST_F(SyncRun, DatabaseRunRefusesASecondStartAndReadsTheProfileAtEachRow)
{
    insertRows({{"One", "A"}, {"Two", "B"}});
    service().setOverride([](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> {
        // Each answer takes 400 ms, long enough for the second start and the profile change to
        // happen while the first row is on its way.
        return demo::ScriptedAnswer{200, "application/json", R"({"status":"ok"})", 400};
    });
    DbLog log;
    DatabaseSync sync(database_, jobs_, profile_, dbHooks(log));
    ASSERT_TRUE(sync.syncLibrary());
    // Refused while the first run is still going; the run itself goes on.
    EXPECT_FALSE(sync.syncLibrary());
    // A sign-in on the UI thread while the first row is on its way takes effect at the next row.
    ASSERT_TRUE(waitUntil([&] { return service().requests().size() == 1; }));
    // "djs/other.nsf" makes the second row go to "/djs/other.nsf/ajax".
    profile_.path = "djs/other.nsf";
    sync.refreshAccount();
    ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
    const auto requests = service().requests();
    // Two requests for two rows: the refused start sent nothing.
    ASSERT_EQ(requests.size(), 2u) << "one run only";
    EXPECT_EQ(requests[0].path, "/djs/demo.nsf/ajax");
    EXPECT_EQ(requests[1].path, "/djs/other.nsf/ajax");
    // Once finished, a new run may start.
    ASSERT_TRUE(sync.syncLibrary());
    ASSERT_TRUE(waitUntil([&] { return log.finished == 2; }));
    // Two rows per run over two runs gives 4 requests in all.
    EXPECT_EQ(service().requests().size(), 4u);
}

// The row on its way is still answered and reported, no further row is taken, and the run ends
// through finished, not failed.
TEST_F(SyncRun, DatabaseRunStopsBeforeItsNextRowAndEndsAsFinished)
{
    insertRows({{"One", "A"}, {"Two", "B"}, {"Three", "C"}});
    service().setOverride([](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> {
        // 300 ms leaves time to stop while the first row is on its way.
        return demo::ScriptedAnswer{200, "application/json", R"({"status":"ok"})", 300};
    });
    DbLog log;
    DatabaseSync sync(database_, jobs_, profile_, dbHooks(log));
    ASSERT_TRUE(sync.syncLibrary());
    // Stopped while the first row is on its way.
    ASSERT_TRUE(waitUntil([&] { return service().requests().size() == 1; }));
    sync.stop();
    ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
    EXPECT_EQ(log.sent, QStringList{"One"});
    EXPECT_EQ(log.finished, 1);
    EXPECT_EQ(service().requests().size(), 1u);
}

TEST_F(SyncRun, DatabaseRunEndsAtTheFailingRow)
{
    insertRows({{"One", "A"}, {"Two", "B"}, {"Three", "C"}});
    struct Case {
        const char* name;
        int status;
        int delayMs;
        bool unreachable;
    };
    // The time-out case delays 3000 ms against the client's 500 ms time-out set below; the
    // unreachable one points the profile at port 1 on loopback.
    const Case cases[] = {
        {"server error", 500, 0, false},
        {"time-out", 200, 3000, false},
        {"no service", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service().clearRequests();
        // Counts the requests that reach the demo in this case, across both runs below.
        int seen = 0;
        // The second row fails.
        service().setOverride([&](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> {
            // Only the second request fails; the first gets the demo's usual answer.
            if (++seen == 2)
                return demo::ScriptedAnswer{c.status, "application/json", "{}", c.delayMs};
            return std::nullopt;
        });
        // Kept to restore once the run has ended, so the restart below and later cases reach the
        // demo.
        const QString domain = profile_.domain;
        if (c.unreachable)
            profile_.domain = "127.0.0.1:1";
        DbLog log;
        DatabaseSync sync(database_, jobs_, profile_, dbHooks(log));
        // Called with each HTTP client the run posts through, here to bring the time-out down to
        // 500 ms.
        sync.setClientSetup([](HttpClient& client) { client.setTimeout(std::chrono::milliseconds(500)); });
        ASSERT_TRUE(sync.syncLibrary());
        ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
        profile_.domain = domain;
        EXPECT_EQ(log.finished, 0);
        ASSERT_EQ(log.failed.size(), 1);
        EXPECT_FALSE(sync.running());
        if (c.unreachable) {
            // Out of reach, the first row already fails, so nothing is reported as sent.
            EXPECT_EQ(log.sent, QStringList{});
        } else {
            EXPECT_EQ(log.sent, QStringList{"One"});
            EXPECT_EQ(service().requests().size(), 2u);
        }
        // In all three cases the message names the address, which here is on 127.0.0.1.
        EXPECT_TRUE(log.failed[0].contains("127.0.0.1")) << log.failed[0].toStdString();
        // Out of reach, the run ends with what to do rather than the transport's text.
        if (c.unreachable) {
            EXPECT_EQ(log.failed[0], QString("Quorvel cannot be reached at 127.0.0.1:1. Check the internet "
                                             "connection, then run Sync Quorvel again."));
        }
        // The run can be started again at once.
        EXPECT_TRUE(sync.syncLibrary());
        ASSERT_TRUE(waitUntil([&] { return !sync.running(); }));
        // Waits for the restart's jobs so they do not spill into the next case's requests.
        jobs_.waitForDone();
    }
}

TEST_F(SyncRun, ARunWhoseOwnerGoesAwayNeitherDeadlocksNorCallsBack)
{
    insertRows({{"One", "A"}, {"Two", "B"}, {"Three", "C"}});
    const std::string source = clip();
    // Without an encoder the folder stays empty and only the database run has work to hold.
    if (!source.empty())
        for (const char* name : {"a.mp3", "b.mp3"})
            mp3(name, fullTags(u"Tune"));
    bool gone = false;
    int calledAfter = 0;
    // Counts a hook call only once gone is set, that is after both runs were destroyed.
    const auto after = [&] { calledAfter += gone ? 1 : 0; };
    auto db = std::make_unique<DatabaseSync>(database_, jobs_, profile_,
                                             DatabaseSync::Hooks{.sent = [&](const QString&) { after(); },
                                                                 .finished = after,
                                                                 .failed = [&](const QString&) { after(); }});
    auto files = std::make_unique<Mp3Sync>(jobs_, profile_, prompts_,
                                           Mp3Sync::Hooks{.found = [&](int) { after(); },
                                                          .sending = [&](const Tsong&) { after(); },
                                                          .complete = [&](const Mp3SyncReport&) { after(); },
                                                          .declined = after,
                                                          .failed = [&](const QString&) { after(); }});
    files->setAccount(mp3Account());
    // Slow answers: each worker holds a song when its owner goes.
    service().setOverride([](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> {
        // Each answer takes 400 ms, longer than the 300 ms this thread waits before destroying the
        // runs.
        QThread::msleep(400);
        return std::nullopt;
    });
    ASSERT_TRUE(db->syncLibrary());
    ASSERT_TRUE(files->syncMusicFolder());
    // No event is handled meanwhile: what the workers hand back waits for this thread, and neither
    // worker waits for it.
    QThread::msleep(300);
    // Destroying the runs while their workers are blocked on requests; the test passes only if
    // this neither waits on events this thread would handle nor lets a queued hook reach the
    // destroyed owner.
    db.reset();
    files.reset();
    gone = true;
    jobs_.waitForDone();
    // Delivers anything the workers queued for this thread; none of it may reach a hook.
    QCoreApplication::processEvents();
    EXPECT_EQ(calledAfter, 0);
    // At most one request per worker: the one each held when its owner went.
    EXPECT_LE(service().requests().size(), 2u) << "each worker posts at most the song it held";
}

TEST_F(SyncRun, Mp3RunSendsWhatTheTagsGiveAndWritesOnlyTheAnsweredTmed)
{
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    const QString full = mp3("full.mp3", fullTags(u"Tune"));
    // The upper-case extension is still found: the count below is 4.
    const QString v1Only = mp3("v1only.MP3", {.title = u"Plain", .artist = u"Solo", .album = u"Demo", .v2 = false});
    // A two-character artist: not sent, and not written.
    const QString shortArtist = mp3("short.mp3", {.title = u"Song", .artist = u"AB", .tmed = u"U-SHORT"});
    // No ID3v1 tag: not sent, and not written.
    const QString v2Only = mp3("v2only.mp3", {.v1 = false, .tit2 = u"Only Two", .tpe1 = u"Band"});
    const QByteArray fullBefore = bytes(full), v1OnlyBefore = bytes(v1Only);
    const QByteArray shortBefore = bytes(shortArtist), v2OnlyBefore = bytes(v2Only);

    Mp3Log log;
    Mp3Sync sync(jobs_, profile_, prompts_, mp3Hooks(log));
    sync.setAccount(mp3Account());
    ASSERT_TRUE(sync.syncMusicFolder());
    // Refused while the first run is still going.
    EXPECT_FALSE(sync.syncMusicFolder());
    ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
    ASSERT_EQ(log.failed, QStringList{});
    // Four files counted, though only two qualify to be sent.
    EXPECT_EQ(log.found, 4);
    ASSERT_EQ(log.shown.size(), 2u);

    // The bodies as the service received them: the keys of the MP3 window, without genre.
    std::map<std::string, nlohmann::ordered_json> byTitle;
    for (const auto& r : service().requests()) {
        EXPECT_EQ(r.path, "/djs/demo.nsf/ajax");
        const auto body = nlohmann::ordered_json::parse(r.body);
        std::vector<std::string> keys;
        for (const auto& item : body.items())
            keys.push_back(item.key());
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"cmd", "title", "artist", "album", "time", "location", "year", "unid"}));
        // Keyed by title; the size check below shows that two distinct titles arrived.
        byTitle[body["title"]] = body;
    }
    ASSERT_EQ(service().requests().size(), 2u);
    ASSERT_EQ(byTitle.size(), 2u);
    // The title from TIT2, the artist and album from the ID3v1 tag, the year from TYER, a running
    // time because there is an ID3v2 tag, and the unid from TMED.
    const auto& a = byTitle.at("Tune (v2)");
    EXPECT_EQ(a["artist"], "Band");
    EXPECT_EQ(a["album"], "Record");
    EXPECT_EQ(a["year"], "2002");
    EXPECT_EQ(a["time"], "00:02");
    EXPECT_EQ(a["unid"], "U-OLD");
    EXPECT_EQ(a["location"], full.toStdString());
    const auto& b = byTitle.at("Plain");
    // No ID3v2 tag: no time, and no TMED to send as unid.
    EXPECT_EQ(b["time"], "");
    EXPECT_EQ(b["unid"], "");
    EXPECT_EQ(b["location"], v1Only.toStdString());

    // The identifiers the demo answered, now in the files.
    const QString unidA = tmedOf(full), unidB = tmedOf(v1Only);
    EXPECT_EQ(unidA.size(), 32) << unidA.toStdString();
    EXPECT_EQ(unidB.size(), 32) << unidB.toStdString();
    // The service answered each file with its own identifier.
    EXPECT_NE(unidA, unidB);

    // Nothing else changed: every other frame and everything after the ID3v2 tag is byte for byte the same.
    auto before = rawFrames(fullBefore), now = rawFrames(bytes(full));
    // Six frames: TIT2, TPE1, TALB, TYER, TCON and TMED from fullTags.
    ASSERT_EQ(before.size(), 6u);
    before.erase("TMED");
    now.erase("TMED");
    EXPECT_EQ(now, before);
    // tagEnd gives the offset where the ID3v2 tag ends, so this compares the audio and ID3v1 tag
    // after it.
    EXPECT_EQ(bytes(full).mid(tagEnd(bytes(full))), fullBefore.mid(tagEnd(fullBefore)));
    // The file without an ID3v2 tag has one now, holding only TMED, before its unchanged audio and ID3v1 tag.
    EXPECT_EQ(tagEnd(v1OnlyBefore), 0);
    const auto frames = rawFrames(bytes(v1Only));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames.begin()->first, "TMED");
    // The whole old file follows the new tag unchanged.
    EXPECT_EQ(bytes(v1Only).mid(tagEnd(bytes(v1Only))), v1OnlyBefore);
    // Not sent, not touched.
    EXPECT_EQ(bytes(shortArtist), shortBefore);
    EXPECT_EQ(bytes(v2Only), v2OnlyBefore);
    // The database is no part of it.
    EXPECT_TRUE(database_.readAllSongs().empty());

#ifdef TANDREL_HAVE_TAGLIB
    // An independent reader sees the new tag the same way.
    TagLib::MPEG::File file(QFile::encodeName(v1Only).constData());
    ASSERT_TRUE(file.isValid());
    ASSERT_TRUE(file.hasID3v2Tag());
    const auto& list = file.ID3v2Tag()->frameList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front()->frameID(), TagLib::ByteVector("TMED"));
    // TagLib reads the same 32-character identifier this file's TMED holds.
    EXPECT_EQ(QString::fromStdString(list.front()->toString().to8Bit(true)), unidB);
    EXPECT_TRUE(file.hasID3v1Tag());
    EXPECT_EQ(file.ID3v1Tag()->title(), TagLib::String("Plain"));
#endif
}

TEST_F(SyncRun, Mp3RunAnswersThatWriteNothingOrAnEmptyIdentifier)
{
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* tmed;  // nullptr: the file stays byte for byte as it was
    };
    const Case cases[] = {
        {"empty unid", 200, R"({"status":"ok","unid":"","action":"updated"})", ""},
        {"refused", 404, R"({"status":"error"})", nullptr},
        {"not signed in", 401, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service().clearRequests();
        // A fresh folder per case, so files written in an earlier case do not join this run.
        profile_.folder = freshFolder("sync-answers");
        const QString one = mp3("one.mp3", fullTags(u"One"));
        const QString two = mp3("two.mp3", fullTags(u"Two"));
        const QByteArray oneBefore = bytes(one), twoBefore = bytes(two);
        // Captures c by reference; runMp3Sync has ended before the loop moves c on.
        service().setOverride([&](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> {
            return demo::ScriptedAnswer{c.status, "application/json", c.body};
        });
        Mp3Log log;
        ASSERT_NO_FATAL_FAILURE(runMp3Sync(log));
        EXPECT_EQ(log.failed, QStringList{});
        // Every file is sent: the run goes on after each of these answers.
        EXPECT_EQ(service().requests().size(), 2u);
        for (const auto& [file, before] : {std::pair{one, oneBefore}, std::pair{two, twoBefore}}) {
            if (c.tmed) {
                EXPECT_EQ(tmedOf(file), c.tmed);
                EXPECT_NE(bytes(file), before);
            } else {
                EXPECT_EQ(bytes(file), before);
            }
        }
    }
}

TEST_F(SyncRun, Mp3RunLeavesAFileItCannotWriteGoesOnAndCountsIt)
{
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    struct Case {
        const char* name;
        bool inUse;  // else read-only
        const char* why;
    };
    const Case cases[] = {
        {"in use", true, "in use by another program"},
        {"read-only", false, "cannot be opened for writing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service().clearRequests();
        profile_.folder = freshFolder("sync-unwritable");
        // Without an ID3v2 tag, so that writing one rewrites the whole file. Sorted so that the locked
        // file is not the last one the walk yields, whatever its order.
        const QString locked = mp3("locked.mp3", {.title = u"Locked", .artist = u"Band", .v2 = false});
        const QString free1 = mp3("free1.mp3", {.title = u"Free One", .artist = u"Band", .v2 = false});
        const QString free2 = mp3("free2.mp3", {.title = u"Free Two", .artist = u"Band", .v2 = false});
        const QByteArray lockedBefore = bytes(locked);
        // Only the chosen one is made; it keeps the file in use or read-only until the end of this
        // iteration.
        std::optional<synctest::HeldOpen> held;
        std::optional<synctest::Unwritable> readOnly;
        if (c.inUse)
            held.emplace(locked);
        else
            readOnly.emplace(locked);
        // holds() is false where the platform gives no way to make a file so; the case is skipped
        // with a note.
        if (!(c.inUse ? held->holds() : readOnly->holds())) {
            std::cerr << "skipped: no way to make a file " << c.name << " here\n";
            continue;
        }
        Mp3Log log;
        ASSERT_NO_FATAL_FAILURE(runMp3Sync(log));
        EXPECT_EQ(log.complete, 1);
        // The locked file is sent like the others; only its write is left out.
        EXPECT_EQ(service().requests().size(), 3u);
        EXPECT_EQ(bytes(locked), lockedBefore);
        EXPECT_EQ(tmedOf(free1).size(), 32);
        EXPECT_EQ(tmedOf(free2).size(), 32);
        const Mp3SyncReport& report = log.report();
        EXPECT_EQ(report.files, 3);
        // done counts the unwritten file too: 3 of 3, with notWritten 1.
        EXPECT_EQ(report.done, 3);
        EXPECT_FALSE(report.stopped);
        EXPECT_EQ(report.notWritten, 1);
        EXPECT_EQ(report.notReadWhole, 0);
        ASSERT_EQ(report.examples.size(), 1);
        // Each example starts with the file's path and says why it was not written.
        EXPECT_TRUE(report.examples[0].startsWith(locked)) << report.examples[0].toStdString();
        EXPECT_TRUE(report.examples[0].contains(c.why)) << report.examples[0].toStdString();
        EXPECT_EQ(mp3SyncStatus(report), "Sync Complete – 1 file could not be written");
    }
}

TEST_F(SyncRun, Mp3RunAsksOnceTheFilesAreCountedAndNoLeavesThemAlone)
{
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    const QString one = mp3("one.mp3", fullTags(u"One"));
    const QString two = mp3("sub/two.mp3", {.title = u"Two", .artist = u"Band", .v2 = false});
    const QByteArray oneBefore = bytes(one), twoBefore = bytes(two);
    // The question names the count of files found and the folder, here 2.
    const QString question =
        "Sync Music will write the service's song identifier into 2 files under " + profile_.folder + ". Go on?";

    // A single No: the run is declined before anything is sent.
    prompts_.confirmAnswers = {false};
    Mp3Log log;
    Mp3Sync sync(jobs_, profile_, prompts_, mp3Hooks(log));
    sync.setAccount(mp3Account());
    ASSERT_TRUE(sync.syncMusicFolder());
    ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
    EXPECT_EQ(prompts_.asked, QStringList{question});
    // The count reaches the hook before the question is asked.
    EXPECT_EQ(log.found, 2) << "the files are counted before the question";
    EXPECT_EQ(log.declined, 1);
    EXPECT_EQ(log.complete, 0);
    EXPECT_EQ(log.failed, QStringList{});
    EXPECT_TRUE(log.shown.empty());
    EXPECT_FALSE(sync.running());
    EXPECT_EQ(service().requests().size(), 0u);
    EXPECT_EQ(bytes(one), oneBefore);
    EXPECT_EQ(bytes(two), twoBefore);

    // Yes: the same run goes through.
    prompts_.confirmAnswers = {true};
    ASSERT_TRUE(sync.syncMusicFolder());
    ASSERT_TRUE(waitUntil([&] { return log.complete == 1; }));
    // The same question again, since the folder still holds 2 files.
    EXPECT_EQ(prompts_.asked, (QStringList{question, question}));
    EXPECT_EQ(service().requests().size(), 2u);
    EXPECT_EQ(tmedOf(two).size(), 32);
    EXPECT_EQ(mp3SyncStatus(log.report()), "Sync Complete");

    // Nothing to write into: nothing to ask.
    profile_.folder = freshFolder("sync-empty");
    ASSERT_TRUE(sync.syncMusicFolder());
    ASSERT_TRUE(waitUntil([&] { return log.complete == 2; }));
    // An empty folder counts 0 files, so no new question is asked and the run completes at once.
    EXPECT_EQ(prompts_.asked.size(), 2);
    // The report of the third run, which found no file.
    EXPECT_EQ(log.report().files, 0);
}

TEST_F(SyncRun, Mp3RunStopsAfterTheCurrentFileAndSaysHowFarItGot)
{
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    QStringList files;
    for (int i = 1; i <= 4; ++i)
        files << mp3(QString("song%1.mp3").arg(i),
                     {.title = QString("Tune %1").arg(i).toStdU16String(), .artist = u"Band", .v2 = false});
    std::map<QString, QByteArray> before;
    for (const QString& file : files)
        before[file] = bytes(file);
    // The answers take long enough for the DJ to stop while the first song is on its way.
    service().setOverride([](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> {
        QThread::msleep(300);
        return std::nullopt;
    });
    Mp3Log log;
    std::unique_ptr<Mp3Sync> sync;
    Mp3Sync::Hooks hooks = mp3Hooks(log);
    // Replaces the usual sending hook, so the run is stopped from inside the hook for the first
    // file it sends.
    hooks.sending = [&](const Tsong& song) {
        log.shown.push_back(song);
        // The DJ closes the window and answers Yes while the first song is on its way.
        sync->stop();
        // stopping() turns true at once, while the first file is still on its way.
        EXPECT_TRUE(sync->stopping());
    };
    sync = std::make_unique<Mp3Sync>(jobs_, profile_, prompts_, hooks);
    sync->setAccount(mp3Account());
    ASSERT_TRUE(sync->syncMusicFolder());
    ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
    EXPECT_EQ(log.failed, QStringList{});
    // A stopped run still ends through complete, with stopped set in its report.
    ASSERT_EQ(log.complete, 1);
    EXPECT_FALSE(sync->running());
    // Both flags are clear once the run has ended.
    EXPECT_FALSE(sync->stopping());
    ASSERT_EQ(log.shown.size(), 1u);
    EXPECT_EQ(service().requests().size(), 1u);
    // The song on its way was sent and written to the end; the others were not touched.
    const QString first = log.shown[0].path;
    for (const QString& file : files) {
        if (file == first)
            EXPECT_EQ(tmedOf(file).size(), 32);
        else
            EXPECT_EQ(bytes(file), before[file]) << file.toStdString();
    }
    const Mp3SyncReport& report = log.report();
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.done, 1);
    EXPECT_EQ(report.files, 4);
    // The status counts files done against files found: 1 of 4.
    EXPECT_EQ(mp3SyncStatus(report), "Sync stopped after 1 of 4 files");

    // The next run starts afresh.
    ASSERT_TRUE(sync->syncMusicFolder());
    ASSERT_TRUE(waitUntil([&] { return log.complete == 2; }));
    // The new run's first song stops it again through the same hook, so it too is done after 1.
    EXPECT_EQ(log.report().done, 1) << "stopped again at its first song";
}

TEST(Mp3SyncEnd, WhatTheStatusAndTheMessageSay)
{
    struct Case {
        const char* name;
        Mp3SyncReport report;
        const char* status;
        std::vector<const char*> inMessage;
    };
    const QStringList six = {"/m/1.mp3 – in use by another program", "/m/2.mp3 – in use by another program",
                             "/m/3.mp3 – in use by another program", "/m/4.mp3 – tag not read whole, left as it was",
                             "/m/5.mp3 – in use by another program"};
    const Case cases[] = {
        {"clean", {.files = 812, .done = 812}, "Sync Complete", {}},
        {"stopped", {.files = 812, .done = 40, .stopped = true}, "Sync stopped after 40 of 812 files", {}},
        {"one of one", {.files = 1, .done = 0, .stopped = true}, "Sync stopped after 0 of 1 file", {}},
        {"not written and skipped",
         {.files = 9, .done = 9, .notWritten = 3, .notReadWhole = 1, .examples = six.mid(0, 4)},
         "Sync Complete – 3 files could not be written, 1 skipped (tag not read whole)",
         {"/m/1.mp3 – in use by another program", "/m/4.mp3 – tag not read whole", "make them writable",
          "nothing in their tag is lost"}},
        {"skipped only",
         {.files = 2, .done = 2, .notReadWhole = 1, .examples = six.mid(3, 1)},
         "Sync Complete – 1 file skipped (tag not read whole)",
         {"/m/4.mp3", "nothing in their tag is lost"}},
        {"more than listed",
         {.files = 90, .done = 90, .notWritten = 7, .examples = six},
         "Sync Complete – 7 files could not be written",
         {"/m/5.mp3", "...and 2 more"}},
        {"stopped with a file left",
         {.files = 812, .done = 40, .stopped = true, .notWritten = 1, .examples = six.mid(0, 1)},
         "Sync stopped after 40 of 812 files – 1 file could not be written",
         {"/m/1.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mp3SyncStatus(c.report), c.status);
        // A report is clean exactly when the message adds nothing to the status.
        EXPECT_EQ(c.report.clean(), c.inMessage.empty());
        const QString message = mp3SyncProblems(c.report);
        // The message starts with the status line and a blank line before the problems.
        EXPECT_TRUE(message.startsWith(QString(c.status) + "\n\n")) << message.toStdString();
        for (const char* part : c.inMessage)
            EXPECT_TRUE(message.contains(part)) << part << " not in " << message.toStdString();
    }
    // The question counts the files and names the folder as given.
    EXPECT_EQ(mp3SyncQuestion(812, "/home/dj/Music"),
              "Sync Music will write the service's song identifier into 812 files under /home/dj/Music. Go on?");
}

TEST_F(SyncRun, Mp3RunKeepsAnEditMadeWhileTheSongWasOnItsWay)
{
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    struct Case {
        const char* name;
        int growBy;  // 0: the edit fits the tag's padding and is written in place
    };
    // 8000 characters in TXXX go beyond the tag's padding, so the second edit rewrites the whole
    // file.
    const Case cases[] = {{"edited in place", 0}, {"edited by a rewrite", 8000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service().clearRequests();
        profile_.folder = freshFolder("sync-edited");
        const QString file = mp3("song.mp3", fullTags(u"Tune"));
        // The answer takes long enough for the edit to land before it.
        service().setOverride([](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> {
            QThread::msleep(300);
            return std::nullopt;
        });
        Mp3Log log;
        Mp3Sync::Hooks hooks = mp3Hooks(log);
        // The edit lands from the sending hook, after the run read the tag and before the 300 ms
        // answer comes back.
        hooks.sending = [&](const Tsong& song) {
            log.shown.push_back(song);
            // After the run read the tag and before the answer came back.
            editFrame(file, "TPE1", u"Edited Artist", c.growBy);
        };
        Mp3Sync sync(jobs_, profile_, prompts_, hooks);
        sync.setAccount(mp3Account());
        ASSERT_TRUE(sync.syncMusicFolder());
        ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
        EXPECT_EQ(log.failed, QStringList{});
        EXPECT_EQ(textOf(file, "TPE1"), "Edited Artist");
        // With growBy 0 no TXXX is written, and the check expects empty text.
        EXPECT_EQ(textOf(file, "TXXX").size(), c.growBy);
        // A frame neither the edit nor the run touched is kept too.
        EXPECT_EQ(textOf(file, "TALB"), "Record v2");
        // The run's TMED is still written on top of the edited file.
        EXPECT_EQ(tmedOf(file).size(), 32) << tmedOf(file).toStdString();
    }
}

TEST_F(SyncRun, Mp3RunWaitsWhileAnotherPartOfTheProgramHoldsTheFile)
{
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    const QString file = mp3("song.mp3", fullTags(u"Tune"));
    const std::string name = QFile::encodeName(file).toStdString();
    // The tag editor, say: it takes the file, reads the tag, and saves from that copy later.
    std::optional<MusicFileLock> held;
    TID3v2Tag editor;
    // The answer takes long enough for the editor to take the file before it.
    service().setOverride([](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> {
        QThread::msleep(200);
        return std::nullopt;
    });
    Mp3Log log;
    Mp3Sync::Hooks hooks = mp3Hooks(log);
    hooks.sending = [&](const Tsong& song) {
        log.shown.push_back(song);
        // The lock is taken only if free; held keeps it until the reset below.
        if (auto taken = MusicFileLock::tryTake(file))
            held.emplace(std::move(*taken));
        // The editor's copy of the tag is read while the run waits for its answer.
        editor.LoadFromFile(name);
    };
    Mp3Sync sync(jobs_, profile_, prompts_, hooks);
    sync.setAccount(mp3Account());
    ASSERT_TRUE(sync.syncMusicFolder());
    // The request may reach a quick service before this thread has handled the song going out.
    ASSERT_TRUE(waitUntil([&] { return service().requests().size() == 1 && !log.shown.empty(); }));
    // The hook ran and took the file before the run could.
    ASSERT_TRUE(held.has_value());
    // Time for the answer to come back and for a run that did not wait to write.
    QTest::qWait(400);
    EXPECT_EQ(tmedOf(file), "U-OLD") << "written while another writer held the file";
    // The editor saves from its older copy while it still holds the file.
    editor.SetUnicodeText("TPE1", u"Edited Artist");
    ASSERT_EQ(editor.SaveToFile(name), TID3v2SaveResult::Saved);
    // Releasing the file lets the waiting run write; the checks below show it kept the editor's
    // TPE1 and added its own TMED.
    held.reset();
    ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
    EXPECT_EQ(log.failed, QStringList{});
    EXPECT_EQ(textOf(file, "TPE1"), "Edited Artist");
    EXPECT_EQ(tmedOf(file).size(), 32) << tmedOf(file).toStdString();
}

// A v1-only file of the clip with the given ID3v2 tag bytes put in front.
QString withRawTag(const QString& path, const tagtest::Bytes& tag)
{
    // Writes a file with an ID3v1 tag only; the empty path returned on any failure makes the
    // caller's check fail.
    if (!tagtest::WriteMp3(clip(), path.toStdString(), {.title = u"Tune", .artist = u"Band", .v2 = false}))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return {};
    // Reads the whole file, then writes the tag and the old content from the start; the file only
    // grows, so nothing needs truncating.
    const QByteArray rest = file.readAll();
    file.seek(0);
    file.write(reinterpret_cast<const char*>(tag.data()), static_cast<qint64>(tag.size()));
    file.write(rest);
    return path;
}

TEST_F(SyncRun, Mp3RunNeverWritesATagItDidNotReadWhole)
{
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    using namespace tagtest;
    // Each text frame starts with a text-encoding byte before its text.
    const Bytes title = Frame24("TIT2", B({0}) + S("Tune"));
    const Bytes artist = Frame24("TPE1", B({0}) + S("Tag Artist"));
    const Bytes album = Frame24("TALB", B({0}) + S("Tag Album"));
    // A picture of 525 bytes whose size is written plainly (00 00 02 0D), as one widely used player wrote
    // version 2.4 tags for years; read sync-safe it claims 269 bytes and ends inside the picture.
    Bytes picture = B({0}) + S("image/jpeg") + B({0, 3, 0});
    while (picture.size() < 525)
        picture.push_back('x');
    // The size written as a plain big-endian number where version 2.4 expects a sync-safe one.
    const Bytes plainApic = S("APIC") + BigEndian(525) + B({0, 0}) + picture;
    // A frame whose size runs 5000 bytes past the end of the tag.
    const Bytes pastTheEnd = S("TPE1") + SyncSafe(5000) + B({0, 0}) + B({0}) + S("Band");

    struct Case {
        const char* name;
        Bytes tag;
        // Read whole, the tag may be written, and then every frame must still be there.
        bool mayBeWrittenWhole;
    };
    const Case cases[] = {
        {"a v2.4 picture with a plain size", Tag(4, 0, title + plainApic + artist + album), true},
        {"a frame running past the tag", Tag(4, 0, title + pastTheEnd + album, 64), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service().clearRequests();
        profile_.folder = freshFolder("sync-partly-read");
        const QString file = withRawTag(profile_.folder + "/song.mp3", c.tag);
        ASSERT_FALSE(file.isEmpty());
        const QByteArray before = bytes(file);
#ifdef TANDREL_HAVE_TAGLIB
        const auto framesBefore = taglibFrames(file);
        if (c.mayBeWrittenWhole) {
            // TagLib reads all four frames of the APIC fixture, so it gives the frame list the run
            // must keep.
            ASSERT_EQ(framesBefore.size(), 4u) << "TagLib reads every frame of the fixture";
        }
#endif
        Mp3Log log;
        ASSERT_NO_FATAL_FAILURE(runMp3Sync(log));
        EXPECT_EQ(log.failed, QStringList{});
        // An unchanged file must also not have been sent, and is counted as skipped for a tag not
        // read whole.
        if (bytes(file) == before) {
            EXPECT_EQ(service().requests().size(), 0u) << "a file that is not written is not sent either";
            EXPECT_EQ(log.report().notReadWhole, 1);
            EXPECT_EQ(log.report().notWritten, 0);
            EXPECT_EQ(mp3SyncStatus(log.report()), "Sync Complete – 1 file skipped (tag not read whole)");
            continue;
        }
        // Changed, but its tag could not be read whole: a failure.
        if (!c.mayBeWrittenWhole) {
            ADD_FAILURE() << "a tag that cannot be read whole was written";
            continue;
        }
#ifdef TANDREL_HAVE_TAGLIB
        const auto framesAfter = taglibFrames(file);
        // Every frame TagLib read before the run is still there, with the same content.
        for (const auto& [id, frame] : framesBefore) {
            const auto kept = framesAfter.find(id);
            if (kept == framesAfter.end())
                ADD_FAILURE() << id << " is gone";
            else
                EXPECT_EQ(kept->second, frame) << id << " changed";
        }
        // The run's own TMED frame is there as well.
        EXPECT_TRUE(framesAfter.contains("TMED"));
#else
        ADD_FAILURE() << "without TagLib the frames after the save cannot be checked";
#endif
    }
}

TEST_F(SyncRun, Mp3RunEndsAtAFileTheServiceFailsAndLeavesItUntouched)
{
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    // A plain listener where a public site without https points: whatever reaches it went out unencrypted.
    QTcpServer plainHttp;
    // Listens on loopback on a free port; any connection it gets came from the run.
    ASSERT_TRUE(plainHttp.listen(QHostAddress::LocalHost));
    const QString httpSite = QString("http://127.0.0.1:%1").arg(plainHttp.serverPort());
    struct Case {
        const char* name;
        int status;
        const char* body;
        int delayMs;
        QString endpoint;  // empty: the demo's
        QString inError;
    };
    // The time-out case waits 3000 ms against the 500 ms client time-out; "no service" targets
    // port 1; the last takes the endpoint mp3SyncAccount builds from an http site, and its message
    // must name that endpoint.
    const Case cases[] = {
        {"server error", 500, "{}", 0, {}, "500"},
        {"service unavailable", 503, "", 0, {}, "503"},
        {"not JSON", 200, "<html>busy</html>", 0, {}, "not a JSON object"},
        {"no action", 200, R"({"status":"ok","unid":"U1"})", 0, {}, "no \"action\""},
        {"no unid", 200, R"({"status":"ok","action":"created"})", 0, {}, "no \"unid\""},
        {"time-out", 200, R"({"status":"ok","unid":"U1","action":"created"})", 3000, {}, "127.0.0.1"},
        {"no service", 0, "", 0, "https://127.0.0.1:1/djs/demo.nsf/ajax?open", "127.0.0.1:1"},
        {"a public site without https", 200, "", 0, mp3SyncAccount(httpSite, profile_).endpoint,
         httpSite + "/djs/demo.nsf/ajax?open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service().clearRequests();
        profile_.folder = freshFolder("sync-failing");
        const QString one = mp3("one.mp3", fullTags(u"One"));
        const QString two = mp3("two.mp3", {.title = u"Two", .artist = u"Band", .v2 = false});
        const QByteArray oneBefore = bytes(one), twoBefore = bytes(two);
        service().setOverride([&](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> {
            return demo::ScriptedAnswer{c.status, "application/json", c.body, c.delayMs};
        });
        Mp3Log log;
        Mp3Sync sync(jobs_, profile_, prompts_, mp3Hooks(log));
        // Each HTTP client the run posts through gets a 500 ms time-out.
        sync.setClientSetup([](HttpClient& client) { client.setTimeout(std::chrono::milliseconds(500)); });
        SyncAccount account = mp3Account();
        // Only the last two cases replace the endpoint; the others keep the demo's.
        if (!c.endpoint.isEmpty())
            account.endpoint = c.endpoint;
        sync.setAccount(account);
        ASSERT_TRUE(sync.syncMusicFolder());
        ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
        EXPECT_EQ(log.complete, 0);
        ASSERT_EQ(log.failed.size(), 1);
        EXPECT_TRUE(log.failed[0].contains(c.inError)) << log.failed[0].toStdString();
        if (std::string(c.name) == "no service") {
            EXPECT_EQ(log.failed[0], QString("Quorvel cannot be reached at 127.0.0.1:1. Check the internet "
                                             "connection, then run Sync Music again."));
        }
        EXPECT_FALSE(sync.running());
        // One file shown: the run ends at the first file, whichever the walk yields first.
        EXPECT_EQ(log.shown.size(), 1u) << "the run ends at the first file";
        // Only with the demo's endpoint does a request reach the service.
        EXPECT_EQ(service().requests().size(), c.endpoint.isEmpty() ? 1u : 0u);
        // Polls for a pending connection without waiting.
        plainHttp.waitForNewConnection(0);
        EXPECT_FALSE(plainHttp.hasPendingConnections()) << "the credentials went out unencrypted";
        EXPECT_EQ(bytes(one), oneBefore);
        EXPECT_EQ(bytes(two), twoBefore);
        // Usable again at once.
        service().setOverride({});
        sync.setAccount(mp3Account());
        ASSERT_TRUE(sync.syncMusicFolder());
        ASSERT_TRUE(waitUntil([&] { return log.complete == 1; }));
        EXPECT_EQ(tmedOf(two).size(), 32);
        jobs_.waitForDone();
    }
}

TEST_F(SyncRun, BothRunsAndTheTagEditorsSenderPostTogether)
{
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    std::vector<std::pair<QString, QString>> rows;
    for (int i = 0; i < 20; ++i)
        rows.emplace_back(QString("Row %1").arg(i), "Artist");
    insertRows(rows);
    QStringList files;
    for (int i = 0; i < 8; ++i)
        files << mp3(QString("song%1.mp3").arg(i),
                     {.title = QString("File %1").arg(i).toStdU16String(), .artist = u"Band", .v2 = false});
    service().setOverride([](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> {
        // 10 ms per answer keeps both runs going while the sender posts.
        QThread::msleep(10);
        return std::nullopt;
    });
    DbLog dbLog;
    Mp3Log mp3Log;
    DatabaseSync db(database_, jobs_, profile_, dbHooks(dbLog));
    Mp3Sync sync(jobs_, profile_, prompts_, mp3Hooks(mp3Log));
    sync.setAccount(mp3Account());
    ASSERT_TRUE(db.syncLibrary());
    ASSERT_TRUE(sync.syncMusicFolder());
    // The tag editor posts meanwhile.
    HttpsSongSender sender(profile_);
    int editorSent = 0;
    // Posts until both runs have ended, at most 200 times.
    while (!(dbLog.ended() && mp3Log.ended()) && editorSent < 200) {
        Tsong edited;
        edited.title = QString("Edited %1").arg(editorSent++);
        edited.artist = "Editor";
        // Each post is waited for here, so the editor's posts go one at a time.
        sender.sendSong(edited).waitForFinished();
        // Lets the runs' hook calls reach this thread, so ended() can turn true.
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return dbLog.ended() && mp3Log.ended(); }));
    EXPECT_EQ(dbLog.finished, 1);
    EXPECT_EQ(mp3Log.complete, 1);
    EXPECT_GT(editorSent, 0);
    int fromDb = 0, fromFiles = 0, fromEditor = 0;
    // Counts by title prefix; rfind(prefix, 0) == 0 tests whether the title starts with it.
    for (const auto& body : service().syncedSongs()) {
        const std::string title = body["title"];
        fromDb += title.rfind("Row ", 0) == 0;
        fromFiles += title.rfind("File ", 0) == 0;
        fromEditor += title.rfind("Edited ", 0) == 0;
    }
    // Each source's songs arrive exactly once: 20 rows, 8 files and every editor post.
    EXPECT_EQ(fromDb, 20);
    EXPECT_EQ(fromFiles, 8);
    EXPECT_EQ(fromEditor, editorSent);
    for (const QString& file : files)
        EXPECT_EQ(tmedOf(file).size(), 32) << file.toStdString();
}

// The song a run takes first takes far longer to answer than the rest, so that a run keeping several in
// flight finishes it last.
Traffic::Planner slow(const char* member, const QString& first)
{
    return [member, first = first.toStdString()](int, const nlohmann::json& body) {
        // 1000 ms for the first song, 250 ms for the rest.
        return Traffic::Plan{body[member] == first ? 1000 : 250};
    };
}

TEST_F(SyncRun, DatabaseRunKeepsRowsInFlightAndReportsThemAsTheyFinish)
{
    std::vector<std::pair<QString, QString>> titles;
    QStringList rows;
    for (int i = 0; i < 10; ++i) {
        rows << QString("Row %1").arg(i);
        titles.emplace_back(rows.back(), "Artist");
    }
    insertRows(titles);
    // The row order of the table, whatever order the rows were inserted in.
    QStringList inTable;
    for (const Tsong& row : database_.readAllSongs())
        inTable << row.title;
    struct Case {
        int inFlight;
        int mostAtOnce;  // at least
    };
    // 16 in flight need more than one client: one client keeps at most 6 connections to a host.
    for (const Case c : {Case{1, 1}, Case{6, 2}, Case{16, 7}}) {
        SCOPED_TRACE(c.inFlight);
        service().clearRequests();
        const auto traffic = Traffic::watch(service(), slow("title", inTable.first()));
        DbLog log;
        DatabaseSync sync(database_, jobs_, profile_, dbHooks(log));
        std::set<HttpClient*> clients;
        // Records each client the run sets up; 16 in flight at 6 per client needs 3.
        sync.setClientSetup([&](HttpClient& client) { clients.insert(&client); });
        sync.setRequestsInFlight(c.inFlight);
        ASSERT_TRUE(sync.syncLibrary());
        ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
        EXPECT_EQ(log.failed, QStringList{});
        EXPECT_EQ(log.finished, 1);
        EXPECT_EQ(sorted(traffic->arrived()), sorted(rows)) << "every row sent once";
        EXPECT_EQ(sorted(log.sent), sorted(rows)) << "every row reported once";
        EXPECT_EQ(clients.size(), c.inFlight > 6 ? 3u : 1u) << "each client the run posts through is set up";
        // With one in flight the rows leave and are reported in table order.
        if (c.inFlight == 1) {
            EXPECT_EQ(traffic->most(), 1);
            EXPECT_EQ(traffic->arrived(), inTable);
            EXPECT_EQ(log.sent, inTable);
        } else {
            EXPECT_GE(traffic->most(), c.mostAtOnce);
            // With several in flight the slow first row is reported after the others.
            EXPECT_EQ(log.sent.last(), inTable.first()) << "the slow first row is reported last";
        }
    }
}

TEST_F(SyncRun, Mp3RunKeepsFilesInFlightAndWritesEachOnceAnswered)
{
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    for (const int inFlight : {1, 6}) {
        SCOPED_TRACE(inFlight);
        service().clearRequests();
        profile_.folder = freshFolder("sync-in-flight");
        QStringList files;
        for (int i = 0; i < 8; ++i)
            files << mp3(QString("song%1.mp3").arg(i),
                         {.title = QString("Tune %1").arg(i).toStdU16String(), .artist = u"Band", .v2 = false});
        // In the order the run takes them.
        const QStringList walked = MusicImport::findMp3Files(profile_.folder);
        // The first file the walk yields takes 1000 ms, the rest 250 ms.
        const auto traffic = Traffic::watch(service(), slow("location", walked.first()));
        Mp3Log log;
        Mp3Sync sync(jobs_, profile_, prompts_, mp3Hooks(log));
        sync.setAccount(mp3Account());
        sync.setRequestsInFlight(inFlight);
        ASSERT_TRUE(sync.syncMusicFolder());
        ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
        EXPECT_EQ(log.failed, QStringList{});
        EXPECT_EQ(mp3SyncStatus(log.report()), "Sync Complete");
        EXPECT_EQ(log.report().done, 8);
        QStringList shown;
        for (const Tsong& song : log.shown)
            shown << song.path;
        EXPECT_EQ(sorted(traffic->arrived("location")), sorted(files)) << "every file sent once";
        EXPECT_EQ(sorted(shown), sorted(files));
        for (const QString& file : files)
            EXPECT_EQ(tmedOf(file).size(), 32) << file.toStdString();
        if (inFlight == 1) {
            EXPECT_EQ(traffic->most(), 1);
            // With one in flight each file is shown and sent in walk order.
            EXPECT_EQ(shown, walked) << "each file shown as it goes out, in turn";
            EXPECT_EQ(traffic->arrived("location"), walked);
        } else {
            EXPECT_GE(traffic->most(), 2);
            // The slow first file's answer leaves after all the others.
            EXPECT_EQ(traffic->answered("location").last(), walked.first()) << "the slow first file ends last";
        }
    }
}

// The third song to arrive fails at once, the fifth a little later; the others take long enough to be on
// their way still when the first failure comes back.
const Traffic::Planner thirdAndFifthFail = [](int arrival, const nlohmann::json&) {
    // Arrival index 2 fails with 500 after 100 ms, index 4 with 503 after 300 ms, and the rest
    // take 700 ms to answer as usual.
    if (arrival == 2)
        return Traffic::Plan{100, 500};
    if (arrival == 4)
        return Traffic::Plan{300, 503};
    return Traffic::Plan{700};
};

TEST_F(SyncRun, DatabaseRunFailingWithRowsInFlightLetsThemFinishAndReportsTheFirstFailure)
{
    std::vector<std::pair<QString, QString>> titles;
    for (int i = 0; i < 10; ++i)
        titles.emplace_back(QString("Row %1").arg(i), "Artist");
    insertRows(titles);
    // With 6 in flight, arrivals 0 to 5 are all on their way when index 2 fails at 100 ms; no
    // further row is taken.
    const auto traffic = Traffic::watch(service(), thirdAndFifthFail);
    DbLog log;
    qsizetype sentBeforeTheEnd = -1;
    DatabaseSync::Hooks hooks = dbHooks(log);
    hooks.failed = [&](const QString& error) {
        log.failed << error;
        // Records how many rows were reported when the run ended as failed.
        sentBeforeTheEnd = log.sent.size();
    };
    DatabaseSync sync(database_, jobs_, profile_, hooks);
    sync.setRequestsInFlight(6);
    ASSERT_TRUE(sync.syncLibrary());
    ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
    jobs_.waitForDone();
    EXPECT_EQ(log.finished, 0);
    ASSERT_EQ(log.failed.size(), 1);
    // Only the first failure is reported: the 500 of index 2, not the later 503 of index 4.
    EXPECT_TRUE(log.failed[0].contains("HTTP status 500")) << log.failed[0].toStdString();
    const QStringList arrived = traffic->arrived();
    ASSERT_EQ(arrived.size(), 6) << "no row taken after the failure";
    // Arrivals 0, 1, 3 and 5 answer at 700 ms and are reported; 2 and 4 failed.
    EXPECT_EQ(sorted(log.sent), sorted({arrived[0], arrived[1], arrived[3], arrived[5]}));
    // The failure is reported only after the four rows still on their way were reported.
    EXPECT_EQ(sentBeforeTheEnd, 4) << "the rows on their way ended before the run did";
}

TEST_F(SyncRun, Mp3RunFailingWithFilesInFlightWritesThoseAnsweredAndReportsTheFirstFailure)
{
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    std::map<QString, QByteArray> before;
    for (int i = 0; i < 10; ++i) {
        const QString file = mp3(QString("song%1.mp3").arg(i),
                                 {.title = QString("Tune %1").arg(i).toStdU16String(), .artist = u"Band", .v2 = false});
        before[file] = bytes(file);
    }
    const auto traffic = Traffic::watch(service(), thirdAndFifthFail);
    Mp3Log log;
    Mp3Sync sync(jobs_, profile_, prompts_, mp3Hooks(log));
    sync.setAccount(mp3Account());
    sync.setRequestsInFlight(6);
    ASSERT_TRUE(sync.syncMusicFolder());
    ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
    // Waits for every job, so the written files are checked only after the run's last write.
    jobs_.waitForDone();
    EXPECT_EQ(log.complete, 0);
    ASSERT_EQ(log.failed.size(), 1);
    EXPECT_TRUE(log.failed[0].contains("HTTP status 500")) << log.failed[0].toStdString();
    const QStringList arrived = traffic->arrived("location");
    ASSERT_EQ(arrived.size(), 6) << "no file taken after the failure";
    EXPECT_EQ(log.shown.size(), 6u);
    // Those answered without failure are written; the two failed files and the four never taken
    // stay as they were.
    const std::set<QString> written = {arrived[0], arrived[1], arrived[3], arrived[5]};
    for (const auto& [file, bytesBefore] : before) {
        if (written.contains(file))
            EXPECT_EQ(tmedOf(file).size(), 32) << file.toStdString();
        else
            EXPECT_EQ(bytes(file), bytesBefore) << file.toStdString();
    }
}

TEST_F(SyncRun, StoppedOrLeftWithSongsInFlightBothRunsTakeNoMoreAndFinishThose)
{
    const bool withFiles = !clip().empty();
    enum How { Stop, OwnerGoes };
    for (const How how : {Stop, OwnerGoes}) {
        SCOPED_TRACE(how == Stop ? "stopped" : "owner gone");
        service().clearRequests();
        // SetUp ran only once, so each case makes its own database and folder.
        profile_.musicdb = freshFolder("sync-db") + "/qvmusic.db";
        database_.conMDBBeforeConnect(profile_.musicdb);
        database_.openMusicDatabase();
        database_.createSongsTable();
        profile_.folder = freshFolder("sync-stopped");
        std::vector<std::pair<QString, QString>> titles;
        std::map<QString, QByteArray> before;
        for (int i = 0; i < 10; ++i) {
            titles.emplace_back(QString("Row %1").arg(i), "Artist");
            if (withFiles) {
                const QString file =
                    mp3(QString("song%1.mp3").arg(i),
                        {.title = QString("Tune %1").arg(i).toStdU16String(), .artist = u"Band", .v2 = false});
                before[file] = bytes(file);
            }
        }
        insertRows(titles);
        // Answers late enough that both runs have all their first songs on the way before the first answer
        // lets either send more, however busy the machine.
        const auto traffic = Traffic::watch(service(), [](int, const nlohmann::json&) { return Traffic::Plan{1500}; });
        bool gone = false;
        int calledAfter = 0;
        DbLog dbLog;
        Mp3Log mp3Log;
        DatabaseSync::Hooks dbHooks = this->dbHooks(dbLog);
        dbHooks.sent = [&](const QString& title) {
            dbLog.sent << title;
            // A bool added to an int: counts 1 only for a call after the owners went.
            calledAfter += gone;
        };
        Mp3Sync::Hooks mp3Hooks = this->mp3Hooks(mp3Log);
        mp3Hooks.complete = [&](const Mp3SyncReport& report) {
            mp3Log.reports.push_back(report);
            ++mp3Log.complete;
            calledAfter += gone;
        };
        auto db = std::make_unique<DatabaseSync>(database_, jobs_, profile_, dbHooks);
        auto files = std::make_unique<Mp3Sync>(jobs_, profile_, prompts_, mp3Hooks);
        db->setRequestsInFlight(6);
        files->setRequestsInFlight(6);
        files->setAccount(mp3Account());
        ASSERT_TRUE(db->syncLibrary());
        if (withFiles) {
            ASSERT_TRUE(files->syncMusicFolder());
        }
        // Six rows plus six files on their way, or six rows alone without files.
        const std::size_t onTheirWay = withFiles ? 12 : 6;
        ASSERT_TRUE(waitUntil([&] { return service().requests().size() == onTheirWay; }));
        if (how == Stop) {
            db->stop();
            files->stop();
            // Stopped runs finish what is on its way: six rows reported, and six files counted as
            // done.
            ASSERT_TRUE(waitUntil([&] { return dbLog.ended() && (!withFiles || mp3Log.ended()); }));
            EXPECT_EQ(dbLog.finished, 1);
            EXPECT_EQ(dbLog.sent.size(), 6);
            if (withFiles) {
                EXPECT_TRUE(mp3Log.report().stopped);
                // Six files done of the ten found.
                EXPECT_EQ(mp3SyncStatus(mp3Log.report()), "Sync stopped after 6 of 10 files");
            }
        } else {
            // Destroying the runs with songs on their way; the queued results below must reach no
            // hook.
            db.reset();
            files.reset();
            gone = true;
            jobs_.waitForDone();
            QCoreApplication::processEvents();
            EXPECT_EQ(calledAfter, 0);
        }
        jobs_.waitForDone();
        // Both cases take no song after the stop or the owners going.
        EXPECT_EQ(service().requests().size(), onTheirWay) << "no song taken after the stop";
        // The files on their way were answered and written; the others were not touched.
        const QStringList sentFiles = traffic->arrived("location").filter(profile_.folder);
        // The six files on their way when the runs were stopped or went.
        EXPECT_EQ(sentFiles.size(), withFiles ? 6 : 0);
        for (const auto& [file, bytesBefore] : before) {
            if (sentFiles.contains(file))
                EXPECT_EQ(tmedOf(file).size(), 32) << file.toStdString();
            else
                EXPECT_EQ(bytes(file), bytesBefore) << file.toStdString();
        }
    }
}

}  // namespace
