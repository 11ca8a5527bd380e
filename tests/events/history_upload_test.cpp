/*
 * Drives the played-list upload end to end against the demo service the suite starts. Each test
 * writes a day's history file into a fresh folder and answers the confirm prompt through scripted
 * prompts. It then runs prepareUpload, uploadPlayedList and tell, in that order, and checks what
 * the DJ was asked and told and which requests the service recorded. The history folder lives in
 * profile_, so the file the upload looks for follows whatever a test sets there. Cases cover a
 * full post, refusals before anything is read, unreadable or missing files, too many songs and
 * failing posts.
 */
#include "demo_suite.h"
#include "history_file.h"
#include "history_upload.h"
#include "m3u.h"
#include "qt_printers.h"
#include "sample_data.h"
#include "scripted_prompts.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// The confirm text each upload asks first; tests compare prompts.asked with it exactly.
const char* const question = "Upload Virtual DJ Play History for this event?";
// Told after the file path when no history could be read for the day, and before any failure of
// the post is thrown.
const char* const notFound = "We were unable to locate a playlist for this event.";

std::string header(const demo::RecordedRequest& r, const std::string& name)
{
    for (const auto& [key, value] : r.headers)
        if (QString::fromStdString(key).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            return value;
    return "<none>";
}

class HistoryUpload : public DemoSuite {
protected:
    void SetUp() override
    {
        DemoSuite::SetUp();
        pointAtDemo(profile_);
        // A fresh folder for each test, so no history file from an earlier test is found; the
        // history sub-folder below it exists and starts empty.
        profile_.history_vdj = freshFolder("VirtualDJ") + "/history";
        QDir().mkpath(profile_.history_vdj);
    }

    // The path the upload is expected to look at: the profile's history folder plus the name
    // historyFileName gives the day.
    QString historyFile(const QDate& day) const { return profile_.history_vdj + "/" + historyFileName(day); }
    void writeHistory(const QDate& day, const QByteArray& content) const
    {
        QFile file(historyFile(day));
        // An ASSERT inside a void helper leaves only the helper; the failure is still recorded for
        // the test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Every savePlaylist body the service received.
    std::vector<std::string> postedBodies()
    {
        std::vector<std::string> bodies;
        // Takes every recorded request, not only savePlaylist ones, so an unexpected extra request
        // also fails the comparison.
        for (const demo::RecordedRequest& r : service().requests())
            bodies.push_back(r.body);
        return bodies;
    }

    // Upload Played List as the calendar view runs it: the question and the path first, then the reading
    // and the post (a job there), then what the DJ is told.
    void upload(Prompts& prompts, const QString& start, const QString& unid)
    {
        // An empty optional means the upload stopped before reading, as after a No; a start that
        // is no date throws out of this call instead.
        const std::optional<PlayedListUpload> upload = prepareUpload(prompts, start, unid, profile_);
        if (upload)
            uploadPlayedList(*upload).tell(prompts);
    }
    // The start of an event on `day`, as the calendar view shows it.
    static QString startOn(const QDate& day) { return day.toString("M/d/yyyy") + " 7:00 PM"; }

    Tprofile profile_;
};

TEST_F(HistoryUpload, PostsTheDaysSongsUnderThePickedEvent)
{
    // Today's first demo event, with its start as the calendar view shows it ("MM/DD/YYYY hh:mm PM").
    const demo::SampleData data(demo::SampleData::localToday());
    // The demo data holds events for today; the test needs at least one.
    const auto events = data.eventsOn(data.today());
    ASSERT_FALSE(events.empty());
    const QString eventUnid = QString::fromStdString(events.front().unid);
    const QString eventStart = QString::fromStdString(events.front().startDateTime);
    const QDate today = QDate::currentDate();
    // Two entries with CRLF line ends, a UTF-8 artist and a quoted title, plus tags other than
    // time, artist and title that must not reach the body.
    writeHistory(today, "#EXTVDJ:<time>21:04</time><lastplaytime>1765836243</lastplaytime><filesize>123</filesize>"
                        "<artist>Maroon 5</artist><title>Sunday Morning</title>\r\n"
                        "/music/Maroon 5/Sunday Morning.mp3\r\n"
                        "#EXTVDJ:<time>21:08</time><artist>Beyonc\xC3\xA9</artist><title>Crazy in \"Love\"</title>\r\n"
                        "/music/Beyonc\xC3\xA9/Crazy in Love.mp3\r\n");

    ScriptedPrompts prompts;
    prompts.confirmAnswers = {true};
    upload(prompts, eventStart, eventUnid);

    EXPECT_EQ(prompts.asked, QStringList{question});
    // Only the path is told: a readable history gives no not-found text.
    EXPECT_EQ(prompts.informed, QStringList{historyFile(today)});
    const auto requests = service().requests();
    ASSERT_EQ(requests.size(), 1u);
    const demo::RecordedRequest& r = requests.front();
    EXPECT_EQ(r.path, "/djs/demo.nsf/ajax");
    // Basic authorization built from the demo profile's user and password, joined by a colon and
    // base64-encoded.
    EXPECT_EQ(header(r, "Authorization"), "Basic " + QByteArray("demo:demo&mix+1").toBase64().toStdString());
    EXPECT_EQ(header(r, "Accept"), "application/json");
    // The exact body: command, event unid, then the songs in file order with title, artist, path
    // and time; the extra tags are dropped, the quotes in the title are escaped and the UTF-8
    // letters pass through unescaped.
    EXPECT_EQ(r.body, R"({"cmd":"savePlaylist","unid":")" + eventUnid.toStdString() +
                          R"(","songs":[{"title":"Sunday Morning","artist":"Maroon 5",)"
                          R"("path":"/music/Maroon 5/Sunday Morning.mp3","time":"21:04"},)"
                          "{\"title\":\"Crazy in \\\"Love\\\"\",\"artist\":\"Beyonc\xC3\xA9\","
                          "\"path\":\"/music/Beyonc\xC3\xA9/Crazy in Love.mp3\",\"time\":\"21:08\"}]}");
    // The demo service stored one playlist, under the picked event.
    ASSERT_EQ(service().savedPlaylists().size(), 1u);
    EXPECT_EQ(service().savedPlaylists().front()["unid"], eventUnid.toStdString());
}

TEST_F(HistoryUpload, NothingIsSentWithoutAYesAndADate)
{
    // A real file for the date of the one valid start, so a read that should not happen would show
    // in the informed list.
    writeHistory(QDate(2024, 8, 5), "<title>A</title>\n/a.mp3\n");
    // Every case ends before the history file is looked for; throws marks the starts that are
    // rejected with invalid_argument.
    const struct {
        const char* what;
        bool answer;
        const char* start;
        bool throws;
    } cases[] = {
        {"the DJ says No", false, "8/5/2024 7:00 PM", false},
        {"no event is picked", true, "", true},
        {"a start that is no date", true, "2024-08-05 19:00", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPrompts prompts;
        prompts.confirmAnswers = {c.answer};
        if (c.throws) {
            EXPECT_THROW(upload(prompts, c.start, "EVENT1"), std::invalid_argument);
        } else {
            EXPECT_NO_THROW(upload(prompts, c.start, "EVENT1"));
        }
        // The question comes before the start is checked: even the cases that throw have asked it
        // once.
        EXPECT_EQ(prompts.asked, QStringList{question});
        EXPECT_TRUE(prompts.informed.isEmpty()) << "the file was looked for";
        // Requests are not cleared between cases, so an empty list proves that no case sent
        // anything.
        EXPECT_TRUE(service().requests().empty());
    }
}

TEST_F(HistoryUpload, AHistoryThatCannotBeReadIsSaidAndTheReadSongsStillPosted)
{
    const QDate day(2024, 11, 10);
    const struct {
        const char* what;
        std::function<void()> make;
        const char* songs;
    } cases[] = {
        {"no history that day", [] {}, "[]"},
        {"a folder in its place", [&] { QDir().mkpath(historyFile(day)); }, "[]"},
        {"a binary file after one song",
         [&] {
             // One entry followed by 14 raw bytes; the explicit length keeps the embedded zero
             // bytes in the QByteArray.
             writeHistory(day, QByteArray("<title>A</title>\n/a.mp3\n") + QByteArray("\x89PNG\0\0\0\rIHDR\n\x1a", 14));
         },
         R"([{"title":"A","artist":"","path":"/a.mp3","time":""}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the history folder so one case's file or directory does not carry into the next.
        QDir(profile_.history_vdj).removeRecursively();
        QDir().mkpath(profile_.history_vdj);
        c.make();
        // Only this case's post is compared.
        service().clearRequests();
        ScriptedPrompts prompts;
        prompts.confirmAnswers = {true};
        upload(prompts, startOn(day), "EVENT1");
        // Spelled out instead of taken from historyFile, so the name format itself is checked for
        // this day.
        const QString fullFile = profile_.history_vdj + "/2024-11-10.m3u";
        // Path first, then the not-found text: a read that fails is told as no playlist found, yet
        // the post goes ahead.
        EXPECT_EQ(prompts.informed, (QStringList{fullFile, notFound}));
        // Exactly one savePlaylist body per case, with an empty songs array or the one song read
        // before the raw bytes; a missing artist or time is sent as an empty string.
        EXPECT_EQ(postedBodies(), std::vector<std::string>{R"({"cmd":"savePlaylist","unid":"EVENT1","songs":)" +
                                                           std::string(c.songs) + "}"});
    }
}

TEST_F(HistoryUpload, WithoutVirtualDjTheFileIsLookedForAtTheRoot)
{
    // With no history folder, only the separator stands before the file name.
    profile_.history_vdj.clear();
    ScriptedPrompts prompts;
    prompts.confirmAnswers = {true};
    upload(prompts, startOn(QDate(2024, 8, 5)), "EVENT1");
    // For 8/5/2024 the name is 2024-08-5.m3u: the month is two digits, the day is not padded.
    const QString fullFile = QDir::separator() + QString("2024-08-5.m3u");
    EXPECT_EQ(prompts.informed, (QStringList{fullFile, notFound}));
    // The empty list is still posted.
    EXPECT_EQ(service().requests().size(), 1u);
}

TEST_F(HistoryUpload, MoreSongsThanADayHoldsAreNotSent)
{
    const QDate day(2024, 8, 5);
    // One entry more than maxHistorySongs.
    writeHistory(day, QByteArray("<title>T</title>\n/t.mp3\n").repeated(maxHistorySongs + 1));
    ScriptedPrompts prompts;
    prompts.confirmAnswers = {true};
    // A runtime_error comes out after the path was told and before any post.
    EXPECT_THROW(upload(prompts, startOn(day), "EVENT1"), std::runtime_error);
    EXPECT_EQ(prompts.informed, QStringList{historyFile(day)});
    EXPECT_TRUE(service().requests().empty());
}

TEST_F(HistoryUpload, AFailingPostIsLeftToTheDefaultHandler)
{
    const QDate day(2024, 8, 5);
    writeHistory(day, "<title>A</title>\n/a.mp3\n");
    ScriptedPrompts prompts;
    // Two Yes answers, one for each upload call below.
    prompts.confirmAnswers = {true, true};

    // Every request gets a 500 text answer, so the post fails as a ServiceError instead of being
    // taken as sent.
    service().setOverride([](const demo::RecordedRequest&) {
        return std::optional(demo::ScriptedAnswer{500, "text/plain", "down", 0});
    });
    // The ServiceError leaves tell and reaches the caller.
    EXPECT_THROW(upload(prompts, startOn(day), "EVENT1"), ServiceError);
    EXPECT_EQ(service().requests().size(), 1u);

    // Binding a loopback port and closing it again leaves the profile's domain naming a port
    // nothing listens on, so the second post fails on connecting, again as a ServiceError.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    profile_.domain = QString("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    EXPECT_THROW(upload(prompts, startOn(day), "EVENT1"), ServiceError);
    // Both uploads told only the path; neither told not-found.
    EXPECT_EQ(prompts.informed, (QStringList{historyFile(day), historyFile(day)})) << "the file itself was read";
}

// The reading and the post run away from the window; what it is told keeps the order it always had.
TEST_F(HistoryUpload, AMissingHistoryIsSaidBeforeAFailingPost)
{
    // Every request fails with 500.
    service().setOverride([](const demo::RecordedRequest&) {
        return std::optional(demo::ScriptedAnswer{500, "text/plain", "down", 0});
    });
    ScriptedPrompts prompts;
    prompts.confirmAnswers = {true};
    const QDate day(2024, 8, 6);
    try {
        upload(prompts, startOn(day), "EVENT1");
        ADD_FAILURE() << "the failing post was not told";
    } catch (const ServiceError& e) {
        // The status code is part of the message.
        EXPECT_TRUE(QString(e.what()).contains("500")) << e.what();
    }
    // Not-found is told before the failure is thrown.
    EXPECT_EQ(prompts.informed, (QStringList{historyFile(day), notFound}));
    EXPECT_EQ(service().requests().size(), 1u);
}

}  // namespace
