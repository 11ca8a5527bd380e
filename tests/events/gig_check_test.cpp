/*
 * Tests GigCheck and RequestMatchModel against a MusicFixture library whose song rows point at
 * real files in a fresh folder. GigCheck::check takes a picked event and returns a GigReport. The
 * report holds the must-play and ceremony requests without a usable file, the requests no playlist
 * takes, the summed length of the found songs, and the event's length worked out from its start
 * and end texts. reportText and missingList turn that report into text. The Grid helper writes
 * request rows into a JsonTable and starts a match run. Each model test therefore calls show and
 * then settle before it reads the three added columns.
 */
#include "gig_check.h"
#include "job_runner.h"
#include "json_table.h"
#include "music_fixture.h"
#include "qt_printers.h"
#include "request_match_model.h"
#include "scripted_prompts.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Takes the artist before the title, the order in which the report lines print them, but the
// braces list the title first; besides the category, only the last field is set, to "1".
EventRequest request(const QString& artist, const QString& title, const QString& category)
{
    return {title, artist, {}, category, {}, {}, "1"};
}

void addSong(MusicFixture& music, const QString& artist, const QString& title, const QString& path,
             const QString& runtime)
{
    Tsong s;
    s.artist = artist;
    s.title = title;
    s.path = path;
    // The length is text such as "4:11" or "1:00:00"; an empty one counts in the report as a song
    // without a readable length.
    s.time = runtime;
    music.db.insertSong(s);
}

QString makeFile(const QString& path)
{
    QFile f(path);
    // A failed open is recorded as a test failure, but the path is still returned so the test goes
    // on.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    // Only existence and readability matter to the check, so the content need not be audio.
    f.write("not really an mp3");
    return path;
}

TEST(GigCheck, MissingFilesUnplacedRequestsAndTheLengthOfTheFoundSongs)
{
    MusicFixture music;
    const QString folder = freshFolder("gig-files");
    const QString present = makeFile(folder + "/present.mp3");
    const QString removed = makeFile(folder + "/removed.mp3");
    // Created and then removed, so the library row points at a path that no longer exists, which
    // gives FileGone.
    QFile::remove(removed);
    const QString locked = makeFile(folder + "/locked.mp3");
    // With no permission bits at all the file is unreadable for a normal user, but root bypasses
    // file permissions; this is why the expected lists below depend on the root check.
    QFile::setPermissions(locked, {});
    // A folder where a file should be cannot be read as one, for root too.
    const QString notAFile = folder + "/folder.mp3";
    QDir().mkpath(notAFile);
    const bool root = ::geteuid() == 0;

    // The runtimes that can be read sum to 251 + 295 + 355 + 231 + 3600 = 4732 seconds, or
    // 1:18:52.
    addSong(music, "Journey", "Don't Stop Believin'", present, "4:11");
    addSong(music, "Toto", "Africa", removed, "4:55");
    addSong(music, "Queen", "Bohemian Rhapsody", locked, "5:55");
    addSong(music, "Abba", "Dancing Queen", notAFile, "3:51");
    addSong(music, "Bee Gees", "Stayin' Alive", present, "");
    addSong(music, "Earth, Wind & Fire", "September", present, "1:00:00");

    PickedEvent event;
    event.id = "E1";
    event.name = "Wedding";
    event.start = "12/16/2026 04:30 PM";
    event.end = "12/16/2026 08:30 PM";
    event.requests = {
        request("Journey", "Don't Stop Believin'", "mustPlay"),
        request("Toto", "Africa", "ceremony"),
        request("Queen", "Bohemian Rhapsody", "mustPlay"),
        request("Abba", "Dancing Queen", "ceremony"),
        request("Nobody", "Unknown Song", "mustPlay"),
        request("Bee Gees", "Stayin' Alive", "dinner"),
        request("Earth, Wind & Fire", "September", "shouldPlay"),
        // Compared exactly, as Create Playlists compares them: none of these gets a playlist.
        request("Journey", "Don't Stop Believin'", "party"),
        request("Toto", "Africa", "MustPlay"),
        request("Nobody", "Else", ""),
        // Outside the must-play and ceremony lists a missing song is no missing file.
        request("Nobody", "Cocktail Song", "cocktail"),
    };

    const GigReport report = GigCheck(music.db).check(event);

    struct Want {
        const char* title;
        GigReport::Problem problem;
    };
    // Missing entries come in request order and only for must-play and ceremony requests; Queen's
    // locked file is expected only when not running as root, while the folder named like an mp3 is
    // unreadable in both cases.
    std::vector<Want> want = {{"Africa", GigReport::Problem::FileGone}};
    if (!root)
        want.push_back({"Bohemian Rhapsody", GigReport::Problem::Unreadable});
    want.push_back({"Dancing Queen", GigReport::Problem::Unreadable});
    want.push_back({"Unknown Song", GigReport::Problem::NotInLibrary});
    ASSERT_EQ(report.missing.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].title);
        EXPECT_EQ(report.missing[i].request.title, want[i].title);
        EXPECT_EQ(report.missing[i].problem, want[i].problem);
    }
    // A gone file keeps the path the library gave, while a request not in the library has no file
    // to name.
    EXPECT_EQ(report.missing[0].file, removed);
    EXPECT_EQ(report.missing.back().file, "");

    QStringList unplaced;
    for (const EventRequest& r : report.unplaced)
        unplaced << r.category;
    // Unplaced requests keep their order; the cocktail request is not among them even though its
    // song is not in the library.
    EXPECT_EQ(unplaced, (QStringList{"party", "MustPlay", ""}));

    // Found: six songs of the library; "Stayin' Alive" has no length and stays out of the sum.
    EXPECT_EQ(report.foundSongs, 6);
    // The unplaced repeats of Journey and Toto add nothing to the count or the sum.
    EXPECT_EQ(report.foundSeconds, 251 + 295 + 355 + 231 + 3600);
    ASSERT_EQ(report.withoutLength.size(), 1u);
    EXPECT_EQ(report.withoutLength[0].title, "Stayin' Alive");
    // From 04:30 PM to 08:30 PM on the same date is 14400 seconds.
    EXPECT_EQ(report.durationSeconds, 4 * 3600);

    // The text is split on newlines, so each expected line must match a whole line, indentation
    // included; the shortfall is 14400 − 4732 = 9668 seconds, printed as 2:41:08.
    const QString text = GigCheck::reportText(report);
    for (const QString& line : {
             // The count follows want, so it is 4 for a normal user and 3 for root; for the same
             // reason Queen's own line is not checked.
             QString("Must-play and ceremony songs without a usable file: %1").arg(want.size()),
             QString::fromUtf8("  Toto – Africa (ceremony): the file %1 no longer exists").arg(removed),
             QString::fromUtf8("  Abba – Dancing Queen (ceremony): the file %1 cannot be read").arg(notAFile),
             QString::fromUtf8("  Nobody – Unknown Song (must-play): not in the library"),
             QString("Requests no playlist takes: 3"),
             QString::fromUtf8("  Journey – Don't Stop Believin': category \"party\""),
             QString::fromUtf8("  Nobody – Else: no category"),
             QString("Length of the found songs: 6 songs, together 1:18:52"),
             QString("  1 song without a readable length, not counted:"),
             QString("Length of the event: 4:00:00"),
             QString("  The found songs are 2:41:08 shorter than the event."),
         })
        EXPECT_TRUE(text.split('\n').contains(line)) << line.toStdString() << "\n in:\n" << text.toStdString();

    // Copy List: the missing songs alone, one a line, with an en dash between artist and title.
    QString list = QString::fromUtf8("Toto – Africa\n");
    // The same root rule applies: the copy list holds exactly the missing entries, in report
    // order, with no trailing newline.
    if (!root)
        list += QString::fromUtf8("Queen – Bohemian Rhapsody\n");
    list += QString::fromUtf8("Abba – Dancing Queen\nNobody – Unknown Song");
    EXPECT_EQ(GigCheck::missingList(report), list);
}

TEST(GigCheck, NothingToReportSaysSo)
{
    MusicFixture music;
    const QString file = makeFile(freshFolder("gig-ok") + "/song.mp3");
    addSong(music, "Journey", "Faithfully", file, "4:26");
    // From 7:00 PM to 7:02 PM is 120 seconds; Faithfully's 4:26 is 266 seconds, which leaves 146
    // seconds, 0:02:26, to spare.
    PickedEvent event{
        "E2", "Party", "8/5/2024 7:00 PM", {request("Journey", "Faithfully", "mustPlay")}, "8/5/2024 7:02 PM"};

    const GigReport report = GigCheck(music.db).check(event);
    EXPECT_TRUE(report.missing.empty());
    EXPECT_TRUE(report.unplaced.empty());
    EXPECT_EQ(GigCheck::missingList(report), "");
    const QStringList lines = GigCheck::reportText(report).split('\n');
    // With nothing missing, the first line is a sentence of its own in place of a count.
    EXPECT_EQ(lines.first(), "Every must-play and ceremony song has a file.");
    EXPECT_TRUE(lines.contains("Every request goes into a playlist."));
    EXPECT_TRUE(lines.contains("  The found songs fill the event, with 0:02:26 to spare."));
}

TEST(GigCheck, TheEventsLength)
{
    MusicFixture music;
    const struct {
        const char* start;
        const char* end;
        qint64 seconds;       // -1: unknown
        const char* problem;  // part of the reason when unknown
    } cases[] = {
        {"12/16/2026 04:30 PM", "12/16/2026 08:30 PM", 4 * 3600, ""},
        {"8/5/2024 7:00 PM", "8/5/2024 11:15 pm", 4 * 3600 + 900, ""},
        // Past midnight when the dates say so.
        {"12/31/2026 08:00 PM", "01/01/2027 01:00 AM", 5 * 3600, ""},
        {"12/16/2026 12:00 PM", "12/16/2026 12:30 AM", -1, "comes before the start"},
        {"12/16/2026 20:00", "12/17/2026 02:00", 6 * 3600, ""},
        // What the details keep of a time with seconds: a cut marker still reads, a lost one does not.
        {"12/6/2026 04:30:00 P", "12/6/2026 09:30:00 P", 5 * 3600, ""},
        {"12/16/2026 04:30:00 ", "12/16/2026 09:30:00 ", -1, "cannot be read"},
        {"12/16/2026 04:30 PM", "soon", -1, "the end \"soon\" cannot be read"},
        {"12/16/2026 04:30 PM", "", -1, "the service gave no end"},
        {"2/30/2026 04:30 PM", "3/1/2026 01:00 AM", -1, "the start \"2/30/2026 04:30 PM\" cannot be read"},
        {"12/16/2026 13:30 PM", "12/16/2026 11:00 PM", -1, "the start"},
        {"12/16/2026", "12/16/2026 11:00 PM", -1, "the start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " to " + c.end);
        // The event has no requests, so only its start and end decide the length in the report.
        const GigReport report = GigCheck(music.db).check({"E", "Event", c.start, {}, c.end});
        // A non-negative seconds value is the exact expected length: 7:00 PM to 11:15 pm is 4 ×
        // 3600 + 900 = 15300 seconds, and the lowercase marker reads the same as the uppercase
        // one.
        if (c.seconds >= 0) {
            EXPECT_EQ(report.durationSeconds, c.seconds);
            continue;
        }
        // In the noon case, 12:30 AM is half past midnight on the same date, 11.5 hours before the
        // start, so the report gives no length rather than a negative one.
        EXPECT_FALSE(report.durationSeconds.has_value());
        EXPECT_TRUE(report.durationProblem.contains(c.problem)) << report.durationProblem.toStdString();
        // The reason appears verbatim after "unknown, as" in the text, so durationProblem must
        // read as the end of that sentence.
        EXPECT_TRUE(
            GigCheck::reportText(report).contains("Length of the event: unknown, as " + report.durationProblem));
    }
}

// The requests grid's model over the requests table, with the matches of a run of the job runner.
struct Grid {
    MusicFixture music;
    ScriptedPrompts prompts;
    JobRunner jobs;
    JsonTable requests{requestListColumns()};
    // Must stay after the four members it is built from, because members are constructed in
    // declaration order.
    RequestMatchModel model{requests, music.db, jobs, prompts};

    void show(const std::vector<EventRequest>& rows)
    {
        QList<QStringList> values;
        for (const EventRequest& r : rows)
            values << QStringList{r.title, r.artist, r.album, r.category, r.unid, r.path, r.sortorder};
        // The table is filled first and the run started second, with the same rows, so the matches
        // line up with the table row by row.
        requests.setRows(values);
        model.rematch(rows);
    }
    bool settle()
    {
        // The tests ASSERT on this result before they read any added column.
        return waitUntil([&] { return !model.matching(); });
    }
    QString at(int row, RequestMatchModel::Added added) const
    {
        // column maps an added column to its index after the table's own columns, and the cell's
        // display text is what the grid shows.
        return model.data(model.index(row, model.column(added))).toString();
    }
};

TEST(RequestMatchModel, AddedColumnsForFoundNotFoundAndChosenByHand)
{
    Grid g;
    g.music.add("Halo", "Beyoncé", "/music/halo.mp3");
    g.music.add("Uptown Funk", "Mark Ronson", "/music/uptown.mp3");
    g.music.db.rememberChosenFile(requestKey("Toto", "Africa"), {"Toto", "Africa", "/mine/africa.mp3"});
    g.show({request("Beyoncé", "Halo", "mustPlay"), request("Nobody", "Nothing", "dinner"),
            request("Toto", "Africa", "ceremony"), request("Mark Ronson", "Uptown Funk feat. Bruno Mars", "dinner")});

    // The three added columns come right after the table's columns, while the table's own headers
    // and cells pass through unchanged.
    const int first = g.requests.columnCount();
    ASSERT_EQ(g.model.columnCount(), first + 3);
    EXPECT_EQ(g.model.headerData(first, Qt::Horizontal).toString(), "file");
    EXPECT_EQ(g.model.headerData(first + 1, Qt::Horizontal).toString(), "match");
    EXPECT_EQ(g.model.headerData(first + 2, Qt::Horizontal).toString(), "why");
    EXPECT_EQ(g.model.headerData(0, Qt::Horizontal).toString(), "title");
    EXPECT_EQ(g.model.data(g.model.index(0, 0)).toString(), "Halo");
    // Empty while the matching runs.
    EXPECT_EQ(g.at(0, RequestMatchModel::File), "");

    ASSERT_TRUE(g.settle());
    // Halo matches exactly at tier 1; Nothing has no library song; Africa takes the file
    // remembered under requestKey even though the library holds no Toto song; the Uptown Funk
    // request carries a "feat. Bruno Mars" that the library title lacks and matches at tier 2.
    const struct {
        int row;
        const char* file;
        const char* tier;
        const char* why;  // part of the reason
    } cases[] = {
        {0, "/music/halo.mp3", "tier 1", "begin as requested"},
        {1, "not in library", "", ""},
        {2, "/mine/africa.mp3", "by hand", "chosen by hand"},
        {3, "/music/uptown.mp3", "tier 2", "Bruno Mars"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(g.at(c.row, RequestMatchModel::File), c.file);
        EXPECT_EQ(g.at(c.row, RequestMatchModel::Match), c.tier);
        EXPECT_TRUE(g.at(c.row, RequestMatchModel::Why).contains(c.why))
            << g.at(c.row, RequestMatchModel::Why).toStdString();
    }
    // None of these outcomes, not even a song missing from the library, raises a message.
    EXPECT_TRUE(g.prompts.informed.isEmpty());
}

// The DJ picks one event and then another before the first one's matching is through: the grid shows the
// second one's matches, never the first's on the second's rows.
TEST(RequestMatchModel, TheNewestRunWins)
{
    Grid g;
    // Three thousand near titles make the close-tier search of the first run slow.
    for (int i = 0; i < 3000; ++i)
        g.music.add(QString("Song %1").arg(i), "Band", QString("/music/%1.mp3").arg(i));
    g.music.add("Last", "Other", "/music/last.mp3");
    // As many rows each: the first run's result would fit the second's rows. The first one's requests
    // need the close tier, the second's only the lookup, so the first one's result tends to come last.
    std::vector<EventRequest> slow, fast;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(request("Band", QString("Sng %1").arg(i), "dinner"));
        fast.push_back(request("Other", "Last", "dinner"));
    }
    g.show(slow);
    g.show(fast);
    ASSERT_TRUE(g.settle());
    // settle can return before the superseded run is through; waitForDone lets that run end, and
    // the short wait lets its late result reach the model, which must not show it.
    g.jobs.waitForDone();
    QTest::qWait(100);
    ASSERT_EQ(g.model.rowCount(), 200);
    for (int row : {0, 199})
        EXPECT_EQ(g.at(row, RequestMatchModel::File), "/music/last.mp3");

    // New rows without a run of their own show nothing of the old ones' matches.
    g.requests.setRows({{"X", "Y"}});
    // setRows alone starts no run, so the new row shows an empty file rather than the match of the
    // old row 0.
    EXPECT_EQ(g.at(0, RequestMatchModel::File), "");
}

TEST(RequestMatchModel, ADatabaseThatCannotBeReadIsToldOnce)
{
    Grid g;
    g.music.add("Halo", "Beyoncé", "/music/halo.mp3");
    // A second connection drops the songs table under the model's database, so every lookup fails.
    g.music.other().exec("drop table songs");
    // Two runs over the broken database: both leave the columns empty, but only the first one
    // produces a message.
    for (int i = 0; i < 2; ++i) {
        g.show({request("Beyoncé", "Halo", "mustPlay")});
        ASSERT_TRUE(g.settle());
        EXPECT_EQ(g.at(0, RequestMatchModel::File), "");
        EXPECT_EQ(g.at(0, RequestMatchModel::Match), "");
    }
    ASSERT_EQ(g.prompts.informed.size(), 1);
    EXPECT_TRUE(g.prompts.informed[0].startsWith("The music database could not be read, so the requests show no "
                                                 "local files: "))
        << g.prompts.informed[0].toStdString();
}

}  // namespace
