// What the two sync runs remember of what the service took, and how a later run leaves out what did not
// change: real SQLite files, real MP3 files and the demo service's recorded requests.

#include "demo_suite.h"
#include "id3v2_tag.h"
#include "job_runner.h"
#include "mp3_builder.h"
#include "music_sync.h"
#include "qt_printers.h"
#include "scripted_prompts.h"
#include "song_repository.h"
#include "sync_files.h"
#include "sync_memory.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace tandrel::id3;
using synctest::clip;

namespace {

// Gives each test fresh music and database folders, an open SQLite database, the demo service and
// a job runner. The database run keeps its memory of sent rows in that database; the MP3 run keeps
// its memory in a file.
class SyncMemory : public DemoSuite {
protected:
    void SetUp() override
    {
        DemoSuite::SetUp();
        pointAtDemo(profile_);
        // Fresh folders per test, so no earlier test's files or rows leak in.
        profile_.folder = freshFolder("memory-music");
        profile_.musicdb = freshFolder("memory-db") + "/qvmusic.db";
        // Names the database file first and opens it second, the order SetUp keeps.
        database_.conMDBBeforeConnect(profile_.musicdb);
        database_.openMusicDatabase();
        // Queues a hundred yes answers, so any confirmation a run asks, such as the MP3 run's
        // question before writing identifiers, goes ahead without each test scripting it.
        prompts_.confirmAnswers.assign(100, true);
    }
    void TearDown() override
    {
        // Drops any scripted answer so the next test gets the demo's normal replies. It then waits
        // for background jobs, so none still runs against profile_ or database_ once the fixture
        // goes.
        service().setOverride({});
        jobs_.waitForDone();
    }

    // Derives path and unid from each title, e.g. "One" gives /music/One.mp3 and U-One, so rows
    // differ in more than the title.
    void insertRows(const QStringList& titles)
    {
        for (const QString& title : titles) {
            Tsong s;
            s.title = title;
            s.artist = "Band";
            s.path = "/music/" + title + ".mp3";
            s.unid = "U-" + title;
            database_.insertSong(s);
        }
    }
    // Searches all rows by title. On no match it records a failure and returns an empty song, so
    // the test goes on and its later checks fail visibly.
    Tsong row(const QString& title)
    {
        for (const Tsong& s : database_.readAllSongs())
            if (s.title == title)
                return s;
        ADD_FAILURE() << "no row " << title.toStdString();
        return {};
    }
    // One value of each song the service received since the last look (whether it took the song or
    // refused it), in their order.
    static QStringList received(const char* key = "title")
    {
        // Parses each recorded body as JSON and reads key as a string. Clearing afterwards means
        // each call sees only what arrived since the previous one, which is why several tests call
        // received() just to empty the log.
        QStringList values;
        for (const auto& request : service().requests())
            values << QString::fromStdString(nlohmann::json::parse(request.body)[key].get<std::string>());
        service().clearRequests();
        return values;
    }

    // Collects what the run's callbacks report: a count of finished calls and the texts of
    // failures. unchanged stays -1 until runDb reads it from the run.
    struct DbEnd {
        int finished = 0;
        QStringList failed;
        int unchanged = -1;
    };
    // One Sync Quorvel run to its end.
    DbEnd runDb(SyncScope scope, std::function<void(DatabaseSync&)> meanwhile = {})
    {
        DbEnd end;
        // The callbacks capture end by reference. The wait below keeps both end and sync alive
        // until one of the callbacks has fired.
        DatabaseSync sync(database_, jobs_, profile_,
                          {.finished = [&] { ++end.finished; }, .failed = [&](const QString& e) { end.failed << e; }});
        // syncLibrary returns true on starting, and the run goes on in jobs_ after it returns.
        EXPECT_TRUE(sync.syncLibrary(scope));
        // Runs while the run is in progress, e.g. to stop it once the first request is recorded.
        if (meanwhile)
            meanwhile(sync);
        // A run ends with either the finished callback or a failure.
        EXPECT_TRUE(waitUntil([&] { return end.finished > 0 || !end.failed.isEmpty(); }));
        // Read after the end, when the count of rows left out is final.
        end.unchanged = sync.unchanged();
        return end;
    }

    QString mp3(const QString& name, const std::u16string& title)
    {
        const QString path = profile_.folder + "/" + name;
        // Every file is built from the same lame clip; only its title and artist differ.
        EXPECT_TRUE(tagtest::WriteMp3(clip(), path.toStdString(), {.title = title, .artist = u"Band", .v2 = false}));
        return path;
    }
    // The default account for MP3 runs: the demo's public site joined with profile_.path, as
    // mp3SyncAccount joins them.
    SyncAccount mp3Account() const { return mp3SyncAccount(demo_->settings().publicSite, profile_); }

    struct Mp3End {
        std::optional<Mp3SyncReport> report;
        QStringList failed;
        // found stays -1 if the run never reported how many files it found.
        int found = -1;
    };
    // One Sync Music run to its end, against the demo's address unless another is given.
    Mp3End runMp3(SyncScope scope, std::optional<SyncAccount> account = {},
                  std::function<void(Mp3Sync&)> meanwhile = {})
    {
        Mp3End end;
        Mp3Sync sync(jobs_, profile_, prompts_,
                     {.found = [&](int n) { end.found = n; },
                      .complete = [&](const Mp3SyncReport& r) { end.report = r; },
                      .failed = [&](const QString& e) { end.failed << e; }});
        // Uses the given account if any, otherwise the default one.
        sync.setAccount(account.value_or(mp3Account()));
        EXPECT_TRUE(sync.syncMusicFolder(scope));
        if (meanwhile)
            meanwhile(sync);
        // An MP3 run ends with a report, which stopped runs also deliver, or with a failure.
        EXPECT_TRUE(waitUntil([&] { return end.report || !end.failed.isEmpty(); }));
        return end;
    }
    // Where the files the service received lie, sorted.
    static QStringList receivedFiles()
    {
        // The location key carries each file's path. Sorting the paths makes the comparison
        // independent of the order files were sent.
        QStringList paths = received("location");
        paths.sort();
        return paths;
    }

    Tprofile profile_;
    SongRepository database_;
    ScriptedPrompts prompts_;
    JobRunner jobs_;
};

// ---- Sync Quorvel -------------------------------------------------------------------------------

TEST_F(SyncMemory, SyncQuorvelAgainSendsOnlyChangedAndNewRows)
{
    // The first run sends all three rows and remembers each one.
    insertRows({"One", "Two", "Three"});
    DbEnd first = runDb(SyncScope::OnlyChanged);
    EXPECT_EQ(first.finished, 1);
    EXPECT_EQ(first.unchanged, 0);
    EXPECT_EQ(received(), (QStringList{"One", "Two", "Three"}));

    // Nothing changed, so all three are left out and the service sees no request.
    DbEnd again = runDb(SyncScope::OnlyChanged);
    EXPECT_EQ(again.finished, 1);
    EXPECT_EQ(again.unchanged, 3);
    EXPECT_EQ(service().requests().size(), 0u);

    // A changed row and a new one; the others stay as sent.
    Tsong two = row("Two");
    // A new album changes what the row would send, so Two goes again. Four is new, so it goes as
    // well.
    two.album = "New Album";
    ASSERT_TRUE(database_.updateSongTags(two.id, two));
    insertRows({"Four"});
    DbEnd changed = runDb(SyncScope::OnlyChanged);
    EXPECT_EQ(changed.unchanged, 2);
    EXPECT_EQ(received(), (QStringList{"Two", "Four"}));
    // After that run all four rows are remembered.
    EXPECT_EQ(runDb(SyncScope::OnlyChanged).unchanged, 4);
    EXPECT_EQ(service().requests().size(), 0u);
}

TEST_F(SyncMemory, SyncQuorvelSendsEveryRowToAnotherAccountOrWhenToldTo)
{
    const QStringList all{"One", "Two", "Three"};
    struct Case {
        const char* name;
        std::function<void(Tprofile&)> change;
        SyncScope scope;
    };
    const Case cases[] = {
        {"another user", [](Tprofile& p) { p.user = "other-dj"; }, SyncScope::OnlyChanged},
        {"another address", [](Tprofile& p) { p.path = "djs/other.nsf"; }, SyncScope::OnlyChanged},
        {"everything", [](Tprofile&) {}, SyncScope::Everything},
    };
    insertRows(all);
    // A first run to remember all three rows; received() then empties the log.
    runDb(SyncScope::OnlyChanged);
    received();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the original profile so each case starts from the same account.
        const Tprofile before = profile_;
        c.change(profile_);
        // A different user or path counts as a different account, and nothing counts as sent
        // there. Everything sends every row no matter what.
        EXPECT_EQ(runDb(c.scope).unchanged, 0);
        EXPECT_EQ(received(), all);
        // What went there now stands for each row in place of what went before.
        EXPECT_EQ(runDb(SyncScope::OnlyChanged).unchanged, 3);
        EXPECT_EQ(received(), QStringList{});
        profile_ = before;
        // Back on the original account. After a user or path change, that account's record was
        // replaced, so all three go again. The Everything case never changed the account, so
        // nothing goes.
        runDb(SyncScope::OnlyChanged);
        EXPECT_EQ(received(), c.scope == SyncScope::Everything ? QStringList{} : all);
    }
    // The password is no part of what is remembered: a new one sends nothing again.
    profile_.password = "a new password";
    EXPECT_EQ(runDb(SyncScope::OnlyChanged).unchanged, 3);
}

TEST_F(SyncMemory, SyncQuorvelRemembersWhatWentThroughBeforeAStopOrAFailure)
{
    insertRows({"One", "Two", "Three"});
    struct Case {
        const char* name;
        bool stop;
        int status;  // of the second answer
    };
    const Case cases[] = {{"stopped", true, 200}, {"failed at the second row", false, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // resetSongs clears the rows and the sent memory, so each case starts with nothing
        // remembered.
        database_.resetSongs();
        insertRows({"One", "Two", "Three"});
        int seen = 0;
        // seen counts requests. In the failure case the second request gets the scripted status.
        // In the stop case every answer is delayed 300 ms, which holds the run at its first row.
        service().setOverride([&](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> {
            if (++seen == 2 && !c.stop)
                return demo::ScriptedAnswer{c.status, "text/plain", "down"};
            return demo::ScriptedAnswer{200, "application/json", R"({"status":"ok"})", c.stop ? 300 : 0};
        });
        const DbEnd end = runDb(SyncScope::OnlyChanged, [&](DatabaseSync& sync) {
            if (c.stop) {
                // Stops once the first request is recorded, while its answer is still delayed.
                ASSERT_TRUE(waitUntil([&] { return service().requests().size() == 1; }));
                sync.stop();
            }
        });
        // A stop reports no failure; the 500 reports exactly one.
        EXPECT_EQ(end.failed.size(), c.stop ? 0 : 1);
        service().setOverride({});
        service().clearRequests();
        // Either way only One is remembered, so unchanged is 1 and Two and Three go now. The
        // stopped run still kept its first answer; the failed run kept what came before the
        // failure.
        EXPECT_EQ(runDb(SyncScope::OnlyChanged).unchanged, 1);
        EXPECT_EQ(received(), (QStringList{"Two", "Three"}));
    }
}

TEST_F(SyncMemory, SyncQuorvelRemembersRunsLargerThanOneWrite)
{
    QStringList titles;
    // SentSongs::batch + 7 rows, so remembering the run takes more than one write, with 7 rows
    // past the last full one.
    for (int i = 0; i < static_cast<int>(SentSongs::batch) + 7; ++i)
        titles << QString("Song %1").arg(i);
    insertRows(titles);
    runDb(SyncScope::OnlyChanged);
    // One stored hash per row, none lost where one write ends and the next begins.
    EXPECT_EQ(database_.sentSongHashes().size(), static_cast<std::size_t>(titles.size()));
    service().clearRequests();
    EXPECT_EQ(runDb(SyncScope::OnlyChanged).unchanged, titles.size());
    EXPECT_EQ(service().requests().size(), 0u);
}

TEST_F(SyncMemory, TheTagEditorsSendIsRememberedForItsRow)
{
    insertRows({"One", "Two"});
    runDb(SyncScope::OnlyChanged);
    received();
    // The tag editor saves a row's new texts, then sends the song.
    Tsong edited = row("One");
    edited.title = "One (edit)";
    ASSERT_TRUE(database_.updateSongTags(edited.id, edited));
    // Given the database, the sender records what it sent for that row, so the next run finds the
    // edited row unchanged.
    HttpsSongSender sender(profile_, &database_);
    sender.sendSong(edited).waitForFinished();
    EXPECT_EQ(received(), QStringList{"One (edit)"});
    // Two left out: One through the sender's record and Two from the first run.
    EXPECT_EQ(runDb(SyncScope::OnlyChanged).unchanged, 2);
    EXPECT_EQ(received(), QStringList{});

    // A refused song counts as sent, as for the runs; a failed one is not remembered.
    Tsong again = row("Two");
    again.title = "Two (edit)";
    ASSERT_TRUE(database_.updateSongTags(again.id, again));
    service().setOverride([](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> {
        return demo::ScriptedAnswer{500, "text/plain", "down"};
    });
    // A 500 fails the future, so the edit of Two is not recorded.
    EXPECT_THROW(sender.sendSong(again).waitForFinished(), ServiceError);
    service().setOverride({});
    service().clearRequests();
    // Only One is left out; Two (edit) goes with this run.
    EXPECT_EQ(runDb(SyncScope::OnlyChanged).unchanged, 1);
    EXPECT_EQ(received(), QStringList{"Two (edit)"});
}

TEST_F(SyncMemory, ResetDatabaseForgetsWhatWasSent)
{
    insertRows({"One", "Two"});
    runDb(SyncScope::OnlyChanged);
    received();
    database_.resetSongs();
    // Resetting clears the stored hashes, not only the rows.
    EXPECT_TRUE(database_.sentSongHashes().empty());
    // The same songs again get the same IDs: still, they go to the service again.
    insertRows({"One", "Two"});
    // None left out, because the hashes went with the reset.
    EXPECT_EQ(runDb(SyncScope::OnlyChanged).unchanged, 0);
    EXPECT_EQ(received(), (QStringList{"One", "Two"}));
}

TEST(SyncQuorvelEnd, SaysHowManyRowsWereLeftOut)
{
    // Zero left out gives the bare word. One takes "song" and more take "songs", with the count
    // written without separators.
    EXPECT_EQ(databaseSyncFinished(0), "FINISHED");
    EXPECT_EQ(databaseSyncFinished(1), "FINISHED – 1 song unchanged since the last sync, not sent");
    EXPECT_EQ(databaseSyncFinished(50000), "FINISHED – 50000 songs unchanged since the last sync, not sent");
}

// ---- Sync Music ---------------------------------------------------------------------------------

TEST_F(SyncMemory, SyncMusicAgainSendsOnlyEditedRenamedAndNewFiles)
{
    // Skips when lame made no clip, since every file here is built from it.
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    const QString one = mp3("one.mp3", u"One"), two = mp3("two.mp3", u"Two");
    mp3("three.mp3", u"Three");
    // A title too short to be sent: the file gives no song until it changes.
    mp3("short.mp3", u"Hi");
    // Four files are found and three are sent; the file with the short title gives no request.
    Mp3End first = runMp3(SyncScope::OnlyChanged);
    ASSERT_TRUE(first.report);
    // files counts the files this run went through, the short-titled one included.
    EXPECT_EQ(first.report->files, 4);
    EXPECT_EQ(receivedFiles().size(), 3);
    // Kept in the data folder, never with the password.
    QFile kept(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/sync-music-sent.json");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The stored memory must not hold the password's UTF-8 bytes.
    EXPECT_FALSE(kept.readAll().contains(profile_.password.toUtf8()));

    // Nothing changed: nothing is sent, and there is nothing to ask about.
    prompts_.asked.clear();
    Mp3End again = runMp3(SyncScope::OnlyChanged);
    ASSERT_TRUE(again.report);
    EXPECT_EQ(again.found, 4);
    EXPECT_EQ(again.report->files, 0);
    // All four are left out, and the status text says so.
    EXPECT_EQ(again.report->unchanged, 4);
    EXPECT_EQ(mp3SyncStatus(*again.report), "Sync Complete – 4 files unchanged since the last sync, not sent");
    EXPECT_EQ(service().requests().size(), 0u);
    // No file is to be written, so no confirmation is asked.
    EXPECT_EQ(prompts_.asked, QStringList{});

    // One edited by another program that keeps the file's time, one renamed, one new.
    TID3v2Tag other;
    // Edits One's title through the tag library while keeping the file's time. The run must notice
    // the change by something other than the timestamp.
    ASSERT_EQ(other.LoadFromFile(QFile::encodeName(one).toStdString()), TID3v2LoadResult::Loaded);
    other.SetUnicodeText("TIT2", u"One, edite");
    other.PreserveFileDateTime = true;
    ASSERT_EQ(other.SaveToFile(QFile::encodeName(one).toStdString()), TID3v2SaveResult::Saved);
    const QString renamed = profile_.folder + "/two renamed.mp3";
    // Under its new path the renamed file is sent again.
    ASSERT_TRUE(QFile::rename(two, renamed));
    const QString four = mp3("four.mp3", u"Four");
    Mp3End changed = runMp3(SyncScope::OnlyChanged);
    ASSERT_TRUE(changed.report);
    // Three and the short one stay unchanged, giving 2. One, the renamed file and Four are sent.
    EXPECT_EQ(changed.report->unchanged, 2);
    EXPECT_EQ(receivedFiles(), (QStringList{four, one, renamed}));
    // All five files are remembered now.
    EXPECT_EQ(runMp3(SyncScope::OnlyChanged).report->unchanged, 5);
    EXPECT_EQ(service().requests().size(), 0u);
}

TEST_F(SyncMemory, SyncMusicSendsEveryFileToAnotherAccountOrWhenToldTo)
{
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    mp3("one.mp3", u"One");
    mp3("two.mp3", u"Two");
    // A first run to remember both files; receivedFiles() then empties the log.
    runMp3(SyncScope::OnlyChanged);
    receivedFiles();
    struct Case {
        const char* name;
        std::function<void(SyncAccount&)> change;
        SyncScope scope;
    };
    const Case cases[] = {
        {"another user", [](SyncAccount& a) { a.user = "other-dj"; }, SyncScope::OnlyChanged},
        {"another address", [](SyncAccount& a) { a.endpoint.replace("demo.nsf", "other.nsf"); },
         SyncScope::OnlyChanged},
        {"everything", [](SyncAccount&) {}, SyncScope::Everything},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the default account and changes one part of it.
        SyncAccount account = mp3Account();
        c.change(account);
        const Mp3End end = runMp3(c.scope, account);
        ASSERT_TRUE(end.report);
        // Neither file counts as sent to the changed account, or under Everything, so both go.
        EXPECT_EQ(end.report->unchanged, 0);
        EXPECT_EQ(receivedFiles().size(), 2);
    }
    // The last run wrote new identifiers into both files, and the memory knows them as they are now.
    EXPECT_EQ(runMp3(SyncScope::OnlyChanged).report->unchanged, 2);
    EXPECT_EQ(service().requests().size(), 0u);
}

TEST_F(SyncMemory, ADamagedSyncMusicMemorySendsEverythingAndIsWrittenAnew)
{
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    mp3("one.mp3", u"One");
    mp3("two.mp3", u"Two");
    // The memory file's path, which each case replaces with damaged content in turn.
    const QString memory = SentFiles::defaultFile();
    // The account's real hash as hex, so the last JSON case fails only on its entry's shape.
    const QByteArray accountHex = syncAccountHash(mp3Account()).toHex();
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"not JSON", "\x01\x02garbage"},
        {"cut short", R"({"format":"Quorvel Tandrel: files sent by Sync Music","version":1,"files":[["/a)"},
        {"of another version", R"({"format":"Quorvel Tandrel: files sent by Sync Music","version":99,"files":[]})"},
        {"an entry of another shape",
         R"({"format":"Quorvel Tandrel: files sent by Sync Music","version":1,"files":[["/a.mp3","12",3,")" +
             accountHex + R"("]]})"},
        {"a directory in its place", {}},
    };
    // A first run, then receivedFiles() to empty the log.
    runMp3(SyncScope::OnlyChanged);
    receivedFiles();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes whatever file the previous case or run left at the path.
        QFile::remove(memory);
        // Empty content marks the directory case: a directory takes the file's place.
        if (c.content.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(memory));
        } else {
            QFile file(memory);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        const Mp3End end = runMp3(SyncScope::OnlyChanged);
        // Damaged memory never fails the run. It reads as nothing remembered, so both files go.
        EXPECT_EQ(end.failed, QStringList{});
        ASSERT_TRUE(end.report);
        EXPECT_EQ(end.report->unchanged, 0);
        EXPECT_EQ(receivedFiles().size(), 2);
        // Removes a directory left at the path. A file there is removed at the start of the next
        // case.
        QDir(memory).removeRecursively();
    }
    // Once written again whole, it is read again.
    runMp3(SyncScope::OnlyChanged);
    receivedFiles();
    EXPECT_EQ(runMp3(SyncScope::OnlyChanged).report->unchanged, 2);
    EXPECT_EQ(service().requests().size(), 0u);
}

TEST_F(SyncMemory, SyncMusicRemembersWhatWentThroughAndSendsAgainWhatItCouldNotWrite)
{
    if (clip().empty())
        GTEST_SKIP() << "lame is not installed";
    QStringList files;
    // Each file's title is its own name, e.g. "a.mp3".
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        files << mp3(name, QString(name).toStdU16String());
    // Stopped while the first file is on its way.
    service().setOverride([](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> {
        QThread::msleep(300);
        return std::nullopt;
    });
    const Mp3End stopped = runMp3(SyncScope::OnlyChanged, {}, [&](Mp3Sync& sync) {
        ASSERT_TRUE(waitUntil([&] { return service().requests().size() == 1; }));
        sync.stop();
    });
    ASSERT_TRUE(stopped.report);
    // A stopped run still reports, and marks itself stopped.
    EXPECT_TRUE(stopped.report->stopped);
    const QStringList first = receivedFiles();
    // Only one file reached the service before the stop.
    ASSERT_EQ(first.size(), 1);
    service().setOverride({});

    // The rest goes now; one of them is held by a player, so its identifier is not written.
    QStringList rest = files;
    // The two unsent files stay in a, b, c order. That order is already sorted, so rest can be
    // compared with receivedFiles() as it stands.
    rest.removeOne(first[0]);
    {
        // Holds a shared lock on rest[0] for this block only.
        const synctest::HeldOpen player(rest[0]);
        ASSERT_TRUE(player.holds());
        const Mp3End end = runMp3(SyncScope::OnlyChanged);
        ASSERT_TRUE(end.report);
        // The file from the stopped run is left out, giving 1. The held file is counted as not
        // written, also 1.
        EXPECT_EQ(end.report->unchanged, 1);
        EXPECT_EQ(end.report->notWritten, 1);
        // Both remaining files are still sent; only writing the identifier back into the held one
        // failed.
        EXPECT_EQ(receivedFiles(), rest);
    }
    // The file that could not be written goes again, as the run's message promised.
    const Mp3End end = runMp3(SyncScope::OnlyChanged);
    ASSERT_TRUE(end.report);
    // The stopped run's file and the written file are remembered. Only the held file goes again.
    EXPECT_EQ(end.report->unchanged, 2);
    EXPECT_EQ(receivedFiles(), QStringList{rest[0]});
}

TEST(Mp3SyncEndUnchanged, TheStatusSaysHowManyFilesWereLeftOut)
{
    const struct {
        Mp3SyncReport report;
        const char* status;
    } cases[] = {
        {{.files = 2, .done = 2, .unchanged = 1}, "Sync Complete – 1 file unchanged since the last sync, not sent"},
        {{.files = 4, .done = 1, .stopped = true, .unchanged = 10},
         "Sync stopped after 1 of 4 files – 10 files unchanged since the last sync, not sent"},
        {{.files = 2, .done = 2, .notWritten = 1, .unchanged = 3},
         "Sync Complete – 1 file could not be written; 3 files unchanged since the last sync, not sent"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mp3SyncStatus(c.report), c.status);
}

}  // namespace
