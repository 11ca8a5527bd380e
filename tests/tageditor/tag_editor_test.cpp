/*
 * Exercises the tag editor end to end: each test encodes a short MP3 clip with lame, stores a song
 * row in a fresh SQLite music database, lets the search grid hand that row to the editor, then
 * loads and saves tags and checks the file, the row, the songs the demo service received and the
 * messages shown. The fixture wires the search, the sender and the editor to one repository,
 * profile and prompt recorder. Each test follows the window's order: open, formActivate, loadTags,
 * edits in the fields, then saveTags. The failure tests together pin the save's order as file
 * tags, then the row, then the send, then the grid refresh, with a failed later step leaving the
 * earlier ones done. Where TagLib is built in, a second reader checks the written frames, and the
 * last test pins the genre box's list.
 */
#include "demo_suite.h"
#include "editor_fixture.h"
#include "future_result.h"
#include "http_client.h"
#include "job_runner.h"
#include "music_file_lock.h"
#include "music_search.h"
#include "qt_printers.h"
#include "scripted_prompts.h"
#include "song_repository.h"
#include "song_sender.h"
#include "tag_editor.h"
#include "test_env.h"

#include <QFile>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#ifdef TANDREL_HAVE_TAGLIB
#include <attachedpictureframe.h>
#include <commentsframe.h>
#include <id3v1tag.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#endif

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace editortest;
using namespace tandrel::id3;

// gtest calls this overload when it prints a TagPage in a failure message, so a mismatched page
// shows its seven texts instead of raw bytes.
void PrintTo(const TagPage& p, std::ostream* out)
{
    *out << '{';
    // The texts are printed in one fixed order, each quoted, so an empty text still shows as a
    // pair of quotes.
    for (const QString* t : {&p.title, &p.artist, &p.album, &p.year, &p.comment, &p.genre, &p.track})
        *out << '"' << t->toStdString() << "\" ";
    *out << '}';
}

namespace {

// Holds everything the window would: the repository, the search over it, the sender and the
// editor, all sharing the fixture's profile and prompt recorder so tests can read what was shown.
class TagEditorTest : public DemoSuite {
protected:
    // The test is skipped when no clip can be made, before any database is opened.
    void SetUp() override
    {
        DemoSuite::SetUp();
        // An empty path from LameClip is read as lame being absent.
        clip_ = tagtest::LameClip((testRoot() + "/clips").toStdString());
        if (clip_.empty())
            GTEST_SKIP() << "lame is not installed";
        // Taken before the test sends anything; synced() drops this many songs from the front.
        syncedBefore_ = service().syncedSongs().size();
        pointAtDemo(profile_);
        // The database goes into a folder made fresh for this test, so songs from other tests
        // never show in the grid.
        db_.conMDBBeforeConnect(freshFolder("editor-db") + "/qvmusic.db");
        db_.openMusicDatabase();
        // The songs table must exist before handOver inserts rows.
        db_.createSongsTable();
    }
    // The songs the demo accepted during this test; it keeps those of earlier tests too.
    std::vector<nlohmann::json> synced()
    {
        std::vector<nlohmann::json> all = service().syncedSongs();
        // Iterator arithmetic wants a signed difference, hence the cast; the slice holds the songs
        // sent after SetUp, in the order received.
        return {all.begin() + static_cast<std::ptrdiff_t>(syncedBefore_), all.end()};
    }

    // Makes the file and its row (beside another song), shows only that row in the grid and clicks it,
    // as the music database window does before it shows the editor; then the editor is activated.
    void handOver(const tagtest::Mp3Tags& tags)
    {
        file_ = freshFolder("editor-music") + "/song.mp3";
        // A fatal assertion here leaves only this helper; gtest still marks the test failed, and
        // the caller's later checks run.
        ASSERT_TRUE(tagtest::WriteMp3(clip_, file_.toStdString(), tags));
        // A second row, so a grid listing every row shows two songs; that is how the save test
        // tells a full refresh from the search's one-row view.
        Tsong other;
        other.title = "Other Song";
        other.artist = "Someone";
        other.path = "/music/other.mp3";
        db_.insertSong(other);
        Tsong row;
        // The row's texts differ from every tag text, and its time differs from the clip's play
        // time, so a check can tell whether a value came from the row or from the file.
        row.title = "Row Title";
        row.artist = "Row Artist";
        row.time = "09:09";
        row.path = file_;
        row.unid = "ROW-UNID";
        // The id is kept so row() can find this song after a save changes its texts.
        songId_ = static_cast<std::int32_t>(db_.insertSong(row));
        // Searching for the row's title narrows the grid to this one song, so index 0 below is it.
        search_.btnSearchClick("Row Title");
        ASSERT_EQ(search_.grid().songs().size(), 1u);
        // formActivate follows open as when the window is shown; loadTags is left to each test.
        editor_.open(search_.songAt(0));
        editor_.formActivate();
    }
    // Looks the song up by the id kept in handOver; ADD_FAILURE does not stop the test, and the
    // empty Tsong returned makes the later field checks fail too.
    Tsong row()
    {
        for (const Tsong& s : db_.readAllSongs())
            if (s.id == songId_)
                return s;
        ADD_FAILURE() << "no row " << songId_;
        return {};
    }
    TagEditorFields& fields() { return editor_.fields(); }

    std::size_t syncedBefore_ = 0;
    std::string clip_;
    ScriptedPrompts prompts_;
    Tprofile profile_;
    SongRepository db_;
    // Members are built in declaration order, so the repository, profile and prompts exist before
    // the search, sender and editor that are given them are constructed.
    MusicSearch search_{db_, profile_, prompts_};
    JobRunner jobs_;
    HttpsSongSender sender_{profile_};
    TagEditor editor_{db_, sender_, prompts_};
    QString file_;
    std::int32_t songId_ = 0;
};

TEST_F(TagEditorTest, LoadShowsBothTagsTheCommentKeysAndTheAudio)
{
    handOver(bothTags());
    EXPECT_EQ(fields().filename, file_);
    // Save stays off after activation until a load has read the file.
    EXPECT_FALSE(editor_.saveEnabled());
    editor_.loadTags();
    EXPECT_EQ(fields().v1, (TagPage{"V1 Title", "V1 Artist", "V1 Album", "1999", "v1 note", "Jazz", "5"}));
    // The genre reference shows as the genre's name.
    EXPECT_EQ(fields().v2, (TagPage{"V2 Title", "V2 Artist", "V2 Album", "2004", "v2 note", "Rock", "3/12"}));
    // The comment frame's language and description are shown beside the page, and a save writes
    // them back as loaded.
    EXPECT_EQ(fields().languageId, "eng");
    EXPECT_EQ(fields().commentDescription, "liner");
    // Bitrate and play time come from the clip's audio, not from any tag or from the row's 09:09.
    EXPECT_EQ(fields().bitrate, "64 kbps");
    EXPECT_EQ(fields().playTime, "00:02");
    EXPECT_TRUE(editor_.saveEnabled());
}

TEST_F(TagEditorTest, SaveWritesTheFileTheRowAndTheServiceThenListsEveryRow)
{
    handOver(bothTags());
    editor_.loadTags();
    fields().v1.title = "New V1";
    fields().v2.title = "New V2";
    fields().v2.comment = "changed";
    // Only three texts change; every other value checked below must survive the save as loaded.
    settle(editor_.saveTags());
    // An empty prompt list means neither tag save reported an error.
    EXPECT_TRUE(prompts_.informed.isEmpty()) << prompts_.informed.join("; ").toStdString();

    const auto v1 = readV1(file_);
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->title, u"New V1");
    // The ID3v1 comment was not edited, so the old one stays; genre and track are written back as
    // the tag stores them, the genre as a name and the track as a number.
    EXPECT_EQ(v1->comment, u"v1 note");
    EXPECT_EQ(v1->genre, u"Jazz");
    EXPECT_EQ(v1->track, 5);
    const auto v2 = readV2(file_);
    ASSERT_TRUE(v2);
    EXPECT_EQ(v2->title, u"New V2");
    EXPECT_EQ(v2->genre, u"Rock") << "the name shown is stored, not the reference";
    EXPECT_EQ(v2->track, u"3/12");
    EXPECT_EQ(v2->comment, u"changed");
    EXPECT_EQ(v2->language, u"eng");
    EXPECT_EQ(v2->description, u"liner");

    const Tsong r = row();
    // The row takes its texts from the ID3v2 page, not the ID3v1 one.
    EXPECT_EQ(r.title, "New V2");
    EXPECT_EQ(r.artist, "V2 Artist");
    EXPECT_EQ(r.album, "V2 Album");
    EXPECT_EQ(r.year, "2004");
    EXPECT_EQ(r.genre, "Rock");
    // The save never touches these three columns.
    EXPECT_EQ(r.time, "09:09");
    EXPECT_EQ(r.path, file_);
    EXPECT_EQ(r.unid, "ROW-UNID");

    const auto sent = synced();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["title"], "New V2");
    EXPECT_EQ(sent[0]["artist"], "V2 Artist");
    EXPECT_EQ(sent[0]["genre"], "Rock");
    // The send carries the play time read from the audio while the row keeps 09:09; location is
    // the file path and unid is the row's.
    EXPECT_EQ(sent[0]["time"], "00:02");
    EXPECT_EQ(sent[0]["location"], file_.toStdString());
    EXPECT_EQ(sent[0]["unid"], "ROW-UNID");
    EXPECT_EQ(search_.grid().songs().size(), 2u) << "the grid lists every row again";
}

TEST_F(TagEditorTest, AFileWithOnlyAnID3v2TagIsSavedWithoutGettingAnID3v1Tag)
{
    tagtest::Mp3Tags tags = bothTags();
    tags.v1 = false;
    handOver(tags);
    // Typed before the load to show that loading replaces the whole ID3v1 page with an empty one
    // when the file has no such tag.
    fields().v1.title = "typed before";
    editor_.loadTags();
    EXPECT_EQ(fields().v1, TagPage{});
    EXPECT_EQ(fields().v2.title, "V2 Title");
    ASSERT_TRUE(editor_.saveEnabled());
    fields().v2.title = "Saved V2";
    settle(editor_.saveTags());
    // The save adds no ID3v1 tag.
    EXPECT_FALSE(readV1(file_));
    ASSERT_TRUE(readV2(file_));
    EXPECT_EQ(readV2(file_)->title, u"Saved V2");
}

TEST_F(TagEditorTest, EachLoadShowsOnlyTheFileItReadAndSaysWhyItCannotBeSaved)
{
    // Each step opens a new file on the same editor, so the table shows that no state carries from
    // one load to the next; the last step reloads the first file after the failures.
    const QString folder = freshFolder("editor-loads");
    tagtest::Mp3Tags v2Only = bothTags();
    v2Only.v1 = false;
    // With no album in the ID3v2 tag and no ID3v1 tag, the song record's album stays empty.
    v2Only.talb.clear();
    tagtest::Mp3Tags v1Only = bothTags();
    v1Only.v2 = false;
    const QString both = folder + "/both.mp3";
    const QString v2File = folder + "/v2.mp3";
    const QString v1File = folder + "/v1.mp3";
    const QString pipe = folder + "/pipe.mp3";
    const QString v25File = folder + "/v25.mp3";
    // A tag with major version 5 and a single title frame; the editor refuses versions it cannot
    // read.
    ASSERT_TRUE(writeTaggedClip(clip_, v25File, tagtest::Tag(5, 0, tagtest::Frame24("TIT2", tagtest::S("\0Next")))));
    ASSERT_TRUE(tagtest::WriteMp3(clip_, both.toStdString(), bothTags()));
    ASSERT_TRUE(tagtest::WriteMp3(clip_, v2File.toStdString(), v2Only));
    ASSERT_TRUE(tagtest::WriteMp3(clip_, v1File.toStdString(), v1Only));
    // Opening a named pipe for reading waits for a writer that never comes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    const TagPage v1Page{"V1 Title", "V1 Artist", "V1 Album", "1999", "v1 note", "Jazz", "5"};
    const TagPage v2Page{"V2 Title", "V2 Artist", "V2 Album", "2004", "v2 note", "Rock", "3/12"};
    TagPage v2NoAlbum = v2Page;
    v2NoAlbum.album.clear();
    const QString noV2 = "This file has no ID3v2 tag, so Save Tags is off: the tag editor saves only files that "
                         "have an ID3v2 tag, and adds no tag a file does not have.";
    const QString missing = "This file could not be found: it may have been moved, renamed or deleted. Check that "
                            "the file is there, or add the music again to list it where it is now.";
    const QString notAFile = "This is not an ordinary file (it may be a folder or a device), so the tag editor "
                             "does not read it.";
    // One load: the file, what both pages, the audio fields and the status should show, whether
    // save ends up on, and the album the song record takes.
    struct Step {
        const char* name;
        QString file;
        TagPage v1;
        TagPage v2;
        QString bitrate;
        QString playTime;
        QString status;
        bool saveEnabled;
        QString recordAlbum;  // what the row and the service would take
    };
    // The record's album comes from the ID3v2 page and falls back to the ID3v1 one: both tags give
    // V2 Album, ID3v1 only gives V1 Album, and ID3v2 without an album and no ID3v1 gives an empty
    // album.
    const Step steps[] = {
        {"both tags", both, v1Page, v2Page, "64 kbps", "00:02", "", true, "V2 Album"},
        {"ID3v2 only, no album", v2File, {}, v2NoAlbum, "64 kbps", "00:02", "", true, ""},
        {"ID3v1 only", v1File, v1Page, {}, "--", "--", noV2, false, "V1 Album"},
        {"missing", folder + "/gone.mp3", {}, {}, "--", "--", missing, false, ""},
        {"a folder", folder, {}, {}, "--", "--", notAFile, false, ""},
        {"a named pipe", pipe, {}, {}, "--", "--", notAFile, false, ""},
        {"an ID3v2.5 tag",
         v25File,
         {},
         {},
         "--",
         "--",
         "This file's ID3v2 tag is of a version the tag editor cannot read, so Save Tags is off.",
         false,
         ""},
        {"both tags again", both, v1Page, v2Page, "64 kbps", "00:02", "", true, "V2 Album"},
    };
    // The handed song carries only a path, unlike handOver's row, so these loads show that loading
    // reads the file alone.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // What the grid's click and the activation that shows the editor do.
        Tsong handed;
        handed.path = step.file;
        editor_.open(handed);
        editor_.formActivate();
        editor_.loadTags();
        EXPECT_EQ(fields().v1, step.v1);
        EXPECT_EQ(fields().v2, step.v2);
        // A file that cannot be read as ID3v2 shows -- for bitrate and play time even though the
        // audio is there, as the ID3v1-only step shows.
        EXPECT_EQ(fields().bitrate, step.bitrate);
        EXPECT_EQ(fields().playTime, step.playTime);
        EXPECT_EQ(fields().status, step.status);
        EXPECT_EQ(editor_.saveEnabled(), step.saveEnabled);
        EXPECT_EQ(editor_.songRecord().album, step.recordAlbum);
    }
}

TEST_F(TagEditorTest, ID3v1TrackAndGenreAreStoredAsTheTagCanHoldThem)
{
    handOver(bothTags());
    editor_.loadTags();
    struct Case {
        const char* track;
        const char* genre;
        int storedTrack;
        const char16_t* storedGenre;
    };
    // Track text becomes one byte: 300 wraps to 300 − 256 = 44, -1 becomes 255, and text that is
    // not a number, or is empty, becomes 0. A genre the tag's list does not name exactly is stored
    // as Other.
    const Case cases[] = {
        {"7", "Rock", 7, u"Rock"},
        {"300", "Drum & Base", 44, u"Other"},  // the editor's spelling is not the
                                               // tag's
        {"seven", "Alt. Rock", 0, u"Other"},
        {"", "Thrash Metal", 0, u"Other"},
        {"-1", "Synthpop", 255, u"Other"},
        {"12", "Jazz", 12, u"Jazz"},
    };
    // Each case saves the same loaded file again with only the ID3v1 track and genre changed, then
    // reads the tag back.
    for (const Case& c : cases) {
        fields().v1.track = c.track;
        fields().v1.genre = c.genre;
        settle(editor_.saveTags());
        const auto v1 = readV1(file_);
        ASSERT_TRUE(v1);
        EXPECT_EQ(v1->track, c.storedTrack) << c.track;
        EXPECT_EQ(v1->genre, c.storedGenre) << c.genre;
    }
}

TEST_F(TagEditorTest, EmptiedID3v2TextsAreTakenFromTheID3v1Page)
{
    handOver(bothTags());
    editor_.loadTags();
    // A cleared ID3v2 title and album make the row and the send fall back to the ID3v1 page, while
    // the artist still comes from the ID3v2 page.
    fields().v2.title.clear();
    fields().v2.album.clear();
    settle(editor_.saveTags());
    EXPECT_EQ(row().title, "V1 Title");
    EXPECT_EQ(row().album, "V1 Album");
    EXPECT_EQ(row().artist, "V2 Artist");
    const auto sent = synced();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["title"], "V1 Title");
    // The file's ID3v2 title is written as cleared; the fallback applies only to the row and the
    // service.
    EXPECT_EQ(readV2(file_)->title, u"");
}

TEST_F(TagEditorTest, ActivationTurnsSaveOffAndTheNextLoadDropsUnsavedEdits)
{
    handOver(bothTags());
    editor_.loadTags();
    fields().v2.title = "Unsaved";
    // A second activation without a new open turns save off and clears the comment keys.
    editor_.formActivate();
    EXPECT_FALSE(editor_.saveEnabled());
    EXPECT_EQ(fields().languageId, "");
    EXPECT_EQ(fields().commentDescription, "");
    // Reloading reads the file again, so the unsaved title is gone and save comes back on.
    editor_.loadTags();
    EXPECT_TRUE(editor_.saveEnabled());
    EXPECT_EQ(fields().v2.title, "V2 Title");
    EXPECT_EQ(fields().languageId, "eng");
}

TEST_F(TagEditorTest, CopyButtonsCopyFiveTextsAndLeaveCommentsTracksAndTheFile)
{
    handOver(bothTags());
    editor_.loadTags();
    fields().v1.title = "Typed";
    // Copying to ID3v2 takes title, artist, album, year and genre from the ID3v1 page and leaves
    // the ID3v2 comment and the 3/12 track.
    editor_.copyToV2();
    EXPECT_EQ(fields().v2, (TagPage{"Typed", "V1 Artist", "V1 Album", "1999", "v2 note", "Jazz", "3/12"}));
    fields().v2.artist = "Changed Artist";
    // The reverse copy does the same the other way, keeping the ID3v1 comment and track 5.
    editor_.copyToV1();
    EXPECT_EQ(fields().v1, (TagPage{"Typed", "Changed Artist", "V1 Album", "1999", "v1 note", "Jazz", "5"}));
    // The copy buttons change only the fields; the file keeps its tags until a save.
    EXPECT_EQ(readV2(file_)->title, u"V2 Title");
    EXPECT_EQ(readV1(file_)->title, u"V1 Title");
}

TEST_F(TagEditorTest, TheSavedSongIsTheOneTheGridHandedOver)
{
    handOver(bothTags());
    editor_.loadTags();
    settle(editor_.saveTags());
    const auto sent = synced();
    ASSERT_EQ(sent.size(), 1u);
    // The send and the row both keep the unid of the row the grid handed over.
    EXPECT_EQ(sent[0]["unid"], "ROW-UNID");
    EXPECT_EQ(row().unid, "ROW-UNID");

    // A click into an empty grid hands no song: nothing identifies one to the service.
    search_.grid().clear();
    // songAt with -1 stands for a click that hit no row.
    editor_.open(search_.songAt(-1));
    EXPECT_EQ(editor_.songRecord().unid, "");
}

TEST_F(TagEditorTest, AFailingSendStopsTheSaveBeforeTheGridAndTheFileKeepsItsTags)
{
    handOver(bothTags());
    editor_.loadTags();
    fields().v2.title = "Written";
    // Every request to the demo service now gets a 500 answer, which surfaces from the save as a
    // ServiceError.
    service().setOverride([](const demo::RecordedRequest&) {
        return demo::ScriptedAnswer{500, "application/json", "{}"};
    });
    // settle lets the save's exception out to the test.
    EXPECT_THROW(settle(editor_.saveTags()), ServiceError);
    EXPECT_EQ(readV2(file_)->title, u"Written");
    // The file and the row were written before the send failed; the grid is refreshed only after a
    // send, so it still shows the one searched row.
    EXPECT_EQ(row().title, "Written");
    EXPECT_EQ(search_.grid().songs().size(), 1u) << "the grid was refreshed";
}

TEST_F(TagEditorTest, AFailingDatabaseUpdateStopsTheSaveBeforeTheSend)
{
    handOver(bothTags());
    editor_.loadTags();
    fields().v2.title = "Written";
    // Dropping the table behind the repository's back makes the row update fail.
    SQLite::Database(db_.fileName().toStdString(), SQLite::OPEN_READWRITE).exec("DROP TABLE songs;");
    EXPECT_THROW(settle(editor_.saveTags()), DatabaseError);
    EXPECT_EQ(readV2(file_)->title, u"Written");
    // The file was written first, and no request reached the service.
    EXPECT_TRUE(service().requests().empty());
}

TEST_F(TagEditorTest, AnID3v2SaveRefusedWhileAnotherProgramReadsTheFileIsReportedAndTheSaveGoesOn)
{
    handOver(bothTags());
    editor_.loadTags();
    fields().v1.title = "V1 Saved";
    // Too long for the old tag's room: the file must be rewritten, which a reader elsewhere prevents.
    fields().v2.comment = QString(5000, 'x');
    // A second open file holding a shared flock stands for another program reading the file.
    const int reader = ::open(QFile::encodeName(file_).constData(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    // The save runs while the lock is held; the lock is dropped only afterwards.
    settle(editor_.saveTags());
    ::close(reader);
    // A refused ID3v2 write is reported with its result code and does not stop the save: the ID3v1
    // tag is written, the ID3v2 comment stays as loaded, and the song is still sent.
    EXPECT_EQ(prompts_.informed, QStringList{"Error saving ID3v2 tag, error code: " +
                                             QString::number(ResultCode(TID3v2SaveResult::FileInUse))});
    EXPECT_EQ(readV1(file_)->title, u"V1 Saved");
    EXPECT_EQ(readV2(file_)->comment, u"v2 note");
    EXPECT_EQ(synced().size(), 1u);
}

TEST_F(TagEditorTest, AReadOnlyFileReportsBothFailedSavesAndTheSaveGoesOn)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes read-only files; run as another user to test a read-only file";
    handOver(bothTags());
    editor_.loadTags();
    fields().v2.title = "Not Written";
    // The file is read-only for everyone, so opening it for writing fails for both tags.
    QFile::setPermissions(file_, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    settle(editor_.saveTags());
    // Both failures are reported, ID3v1 first, each with its own result code.
    EXPECT_EQ(prompts_.informed, QStringList({"Error saving ID3v1 tag, error code: " +
                                                  QString::number(ResultCode(TID3v1SaveResult::OpenFailed)),
                                              "Error saving ID3v2 tag, error code: " +
                                                  QString::number(ResultCode(TID3v2SaveResult::OpenFailed))}));
    EXPECT_EQ(readV2(file_)->title, u"V2 Title");
    // The row and the service still get the edits even though the file kept its old tags.
    EXPECT_EQ(row().title, "Not Written");
    EXPECT_EQ(synced().size(), 1u);
}

TEST_F(TagEditorTest, SaveAfterAResetLeavesTheSongThatNowHasTheIdAloneAndSaysSo)
{
    handOver(bothTags());
    editor_.loadTags();
    fields().v2.title = "Edited";
    // Reset Database and a new import: the editor's ID now names another song.
    db_.resetSongs();
    Tsong first;
    first.title = "Imported First";
    first.path = "/music/first.mp3";
    db_.insertSong(first);
    Tsong second;
    second.title = "Imported Second";
    second.artist = "Second Artist";
    second.path = "/music/second.mp3";
    // handOver inserted the other song and then the row, and the two imports repeat that order, so
    // the second import's id equals songId_, as the assertion confirms.
    ASSERT_EQ(db_.insertSong(second), songId_);

    // The save still succeeds: the row under that id now belongs to another song, so it is left
    // alone and the user is told why.
    EXPECT_TRUE(settle(editor_.saveTags()));
    EXPECT_EQ(prompts_.informed,
              QStringList{"The song's row is no longer in the music database (was it reset?), so no row was changed. "
                          "The tags were saved into the file; add the music again to list it."});
    const std::vector<Tsong> rows = db_.readAllSongs();
    ASSERT_EQ(rows.size(), 2u);
    // The update does not go by id alone; the imported song under the old id keeps all its
    // columns.
    EXPECT_EQ(rows[1].id, songId_);
    EXPECT_EQ(rows[1].title, "Imported Second");
    EXPECT_EQ(rows[1].artist, "Second Artist");
    EXPECT_EQ(rows[1].path, "/music/second.mp3");
    EXPECT_EQ(readV2(file_)->title, u"Edited");
    // The file's song is still the service's song.
    const auto sent = synced();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["title"], "Edited");
    EXPECT_EQ(sent[0]["unid"], "ROW-UNID");
}

TEST_F(TagEditorTest, SaveWritesNothingWhileSyncMusicHoldsTheFile)
{
    handOver(bothTags());
    editor_.loadTags();
    fields().v1.title = "Edited V1";
    fields().v2.title = "Edited V2";
    // A byte copy of the file, to show below that nothing at all was written.
    const QByteArray before = fileBytes(file_);
    {
        // While this MusicFileLock lives it stands for Sync Music writing the file.
        const MusicFileLock syncMusic(file_);
        // With the lock held, the save returns false and touches neither the file, the row nor the
        // service.
        EXPECT_FALSE(settle(editor_.saveTags()));
    }
    EXPECT_EQ(fields().status, "Sync Music is writing this file right now. Try Save Tags again in a moment.");
    EXPECT_TRUE(editor_.saveEnabled()) << "the edits can be saved once Sync Music lets go";
    EXPECT_TRUE(fileBytes(file_) == before) << "the file changed";
    EXPECT_EQ(row().title, "Row Title");
    EXPECT_TRUE(service().requests().empty());
    EXPECT_TRUE(prompts_.informed.isEmpty());

    // Once the lock's scope has ended, the same edits save and the status line is cleared.
    EXPECT_TRUE(settle(editor_.saveTags()));
    EXPECT_EQ(fields().status, "");
    EXPECT_EQ(readV1(file_)->title, u"Edited V1");
    EXPECT_EQ(readV2(file_)->title, u"Edited V2");
}

// The tag library tells the editor that the tag was not read whole; the editor shows what it read and
// writes nothing, neither at once nor when the file changes between the load and the save.
TEST_F(TagEditorTest, ATagThatWasNotReadWholeIsShownButNeverSaved)
{
    handOver(bothTags());
    const QString notWhole = "This file's ID3v2 tag could not be read whole, so it cannot be saved here: saving "
                             "would lose the parts that could not be read.";
    const QString notWholeAnyMore = "Nothing was saved: this file's ID3v2 tag can no longer be read whole (another "
                                    "program may have changed it), and saving would lose the parts that could not "
                                    "be read.";
    struct Case {
        const char* name;
        bool changedAfterLoad;  // the partial tag appears between Load Tags and Save Tags
        QString loadStatus;
        QString saveStatus;
    };
    const Case cases[] = {
        {"when loaded", false, notWhole, notWhole},
        {"when saved", true, "", notWholeAnyMore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case loads a file whose ID3v2 frame runs past the tag's end; the second loads
        // a good file and swaps in the partial tag only after the load.
        if (!c.changedAfterLoad)
            ASSERT_TRUE(writeTaggedClip(clip_, file_, frameRunsPastTheTag()));
        else
            ASSERT_TRUE(tagtest::WriteMp3(clip_, file_.toStdString(), bothTags()));
        // formActivate before each load turns save off and clears what the previous case left, as
        // the activation test shows.
        editor_.formActivate();
        editor_.loadTags();
        EXPECT_EQ(fields().status, c.loadStatus);
        // A partial tag turns save off at load; a good file leaves it on.
        EXPECT_EQ(editor_.saveEnabled(), c.changedAfterLoad);
        if (!c.changedAfterLoad)
            EXPECT_EQ(fields().v2.title, "Cut Title") << "what could be read is shown";
        else
            ASSERT_TRUE(writeTaggedClip(clip_, file_, frameRunsPastTheTag()));
        fields().v1.title = "Edited V1";
        fields().v2.title = "Edited V2";
        const QByteArray before = fileBytes(file_);
        const auto requests = service().requests().size();

        // saveTags is called even with save off, so the refusal is checked in the save itself,
        // which rereads the file and finds the partial tag in the second case.
        EXPECT_FALSE(settle(editor_.saveTags()));
        EXPECT_EQ(fields().status, c.saveStatus);
        // A refused save leaves save off.
        EXPECT_FALSE(editor_.saveEnabled());
        EXPECT_TRUE(fileBytes(file_) == before) << "the file changed";
        EXPECT_EQ(row().title, "Row Title");
        EXPECT_EQ(service().requests().size(), requests);
    }
}

TEST_F(TagEditorTest, APictureWithAPlainSizeKeepsEveryFrameThroughASave)
{
    handOver(bothTags());
    // Replaces handOver's file with a tag whose picture frame carries a plain size, then reloads
    // it.
    ASSERT_TRUE(writeTaggedClip(clip_, file_, plainSizedPictureTag()));
    editor_.formActivate();
    editor_.loadTags();
    EXPECT_EQ(fields().v2.title, "Plain Title");
    EXPECT_EQ(fields().v2.artist, "Plain Artist");
    EXPECT_EQ(fields().v2.album, "Plain Album");
    EXPECT_EQ(fields().status, "");
    ASSERT_TRUE(editor_.saveEnabled());
    fields().v2.title = "Saved Title";
    // Only the title changes; the artist, album and picture must come through the save.
    EXPECT_TRUE(settle(editor_.saveTags()));
    const auto v2 = readV2(file_);
    ASSERT_TRUE(v2);
    EXPECT_EQ(v2->title, u"Saved Title");
    EXPECT_EQ(v2->artist, u"Plain Artist");
    EXPECT_EQ(v2->album, u"Plain Album");
#ifdef TANDREL_HAVE_TAGLIB
    TagLib::MPEG::File file(QFile::encodeName(file_).constData());
    ASSERT_TRUE(file.hasID3v2Tag());
    const TagLib::ID3v2::FrameListMap& frames = file.ID3v2Tag()->frameListMap();
    EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), "Saved Title");
    EXPECT_EQ(file.ID3v2Tag()->artist().to8Bit(true), "Plain Artist");
    EXPECT_EQ(file.ID3v2Tag()->album().to8Bit(true), "Plain Album");
    ASSERT_EQ(frames["APIC"].size(), 1u);
    const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frames["APIC"].front());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->mimeType().to8Bit(), "image/jpeg");
    EXPECT_EQ(picture->picture().size(), 525u - 14u);
#endif
}

#ifdef TANDREL_HAVE_TAGLIB
TEST_F(TagEditorTest, TagLibReadsTheSavedTagsAsTheEditorMeantThem)
{
    handOver(bothTags());
    editor_.loadTags();
    fields().v1.track = "300";
    fields().v1.genre = "Drum & Base";
    // A non-ASCII comment checks that the text reaches the file without being narrowed.
    fields().v2.comment = "Caf\u00e9 note";
    settle(editor_.saveTags());

    TagLib::MPEG::File file(QFile::encodeName(file_).constData());
    ASSERT_TRUE(file.isValid());
    ASSERT_TRUE(file.hasID3v1Tag());
    // Read by a second library: track 300 is stored as 44, and the genre number is the one the
    // earlier test reads back as Other.
    EXPECT_EQ(file.ID3v1Tag()->track(), 44u);
    EXPECT_EQ(file.ID3v1Tag()->genreNumber(), 12u);
    ASSERT_TRUE(file.hasID3v2Tag());
    const TagLib::ID3v2::FrameListMap& frames = file.ID3v2Tag()->frameListMap();
    ASSERT_FALSE(frames["COMM"].isEmpty());
    const auto* comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(frames["COMM"].front());
    ASSERT_NE(comment, nullptr);
    // Language and description are kept from the load.
    EXPECT_EQ(comment->language(), TagLib::ByteVector("eng"));
    EXPECT_EQ(comment->description().to8Bit(true), "liner");
    EXPECT_EQ(comment->text().to8Bit(true), "Caf\u00e9 note");
    ASSERT_FALSE(frames["TCON"].isEmpty());
    // TCON holds the name Rock rather than a genre reference, and the track keeps its n/total
    // form.
    EXPECT_EQ(frames["TCON"].front()->toString().to8Bit(true), "Rock");
    EXPECT_EQ(frames["TRCK"].front()->toString().to8Bit(true), "3/12");
}
#endif

}  // namespace

TEST(EditorGenres, TheBoxOffersTheGenresAsItAlwaysHas)
{
    // The 148 names in the order the box has always listed them.
    const QStringList expected = {
        "A Cappella",
        "Acid",
        "Acid Jazz",
        "Acid Punk",
        "Acoustic",
        "Alt. Rock",
        "Alternative",
        "Ambient",
        "Anime",
        "Avantgarde",
        "Ballad",
        "Bass",
        "Beat",
        "Bebob",
        "Big Band",
        "Black Metal",
        "Bluegrass",
        "Blues",
        "Booty Bass",
        "BritPop",
        "Cabaret",
        "Celtic",
        "Chamber Music",
        "Chanson",
        "Chorus",
        "Christian Gangsta",
        "Christian Rap",
        "Christian Rock",
        "Classic Rock",
        "Classical",
        "Club",
        "Club-House",
        "Comedy",
        "Contemporary Christian",
        "Country",
        "Crossover",
        "Cult",
        "Dance",
        "Dance Hall",
        "Darkwave",
        "Death Metal",
        "Disco",
        "Dream",
        "Drum & Base",
        "Drum Solo",
        "Duet",
        "Easy Listening",
        "Electronic",
        "Ethnic",
        "Eurodance",
        "Euro-House",
        "Euro-Techno",
        "Fast-Fusion",
        "Folk",
        "Folk/Rock",
        "Folklore",
        "Freestyle",
        "Funk",
        "Fusion",
        "Game",
        "Gangsta Rap",
        "Goa",
        "Gospel",
        "Gothic",
        "Gothic Rock",
        "Grunge",
        "Hard Rock",
        "Hardcore",
        "Heavy Metal",
        "Hip-Hop",
        "House",
        "Humour",
        "Indie",
        "Industrial",
        "Instrumental",
        "Instrumental Pop",
        "Instrumental Rock",
        "Jazz",
        "Jazz+Funk",
        "JPop",
        "Jungle",
        "Latin",
        "Lo-Fi",
        "Meditative",
        "Merengue",
        "Metal",
        "Musical",
        "National Folk",
        "Native American",
        "Negerpunk",
        "New Age",
        "New Wave",
        "Noise",
        "Oldies",
        "Opera",
        "Other",
        "Polka",
        "Polsk Punk",
        "Pop",
        "Pop/Funk",
        "Pop-Folk",
        "Porn Groove",
        "Power Ballad",
        "Pranks",
        "Primus",
        "Progressive Rock",
        "Psychedelic",
        "Psychedelic Rock",
        "Punk",
        "Punk Rock",
        "R&B",
        "Rap",
        "Rave",
        "Reggae",
        "Retro",
        "Revival",
        "Rhythmic Soul",
        "Rock",
        "Rock & Roll",
        "Salsa",
        "Samba",
        "Satire",
        "Showtunes",
        "Ska",
        "Slow Jam",
        "Slow Rock",
        "Sonata",
        "Soul",
        "Sound Clip",
        "Soundtrack",
        "Southern Rock",
        "Space",
        "Speech",
        "Swing",
        "Symphonic Rock",
        "Symphony",
        "Synthpop",
        "Tango",
        "Techno",
        "Techno-Industrial",
        "Terror",
        "Thrash Metal",
        "Top 40",
        "Trailer",
        "Trance",
        "Tribal",
        "Trip-Hop",
        "Vocal",
    };
    // Compared as one list, so an added, dropped or reordered name fails the test.
    EXPECT_EQ(editorGenres(), expected);
}
