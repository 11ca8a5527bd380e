// The outbox against a demo service that is stopped and started again, on real SQLite files: what could
// not be sent goes once when the service is back, also after a restart of the program's objects.
#include "demo_fixture.h"
#include "future_result.h"
#include "history_upload.h"
#include "outbox.h"
#include "qt_printers.h"
#include "scripted_prompts.h"
#include "service_commands.h"
#include "song_repository.h"
#include "song_sender.h"
#include "test_env.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

// The text for a request kept for a later send; it is both told to the DJ and carried by
// QueuedForLater.
const QString queuedText = QString::fromUtf8("Saved \u2013 it will be sent when Quorvel can be reached.");

// A port nothing listens on now, for a service that must come back on the same one.
int freePort()
{
    // Binding port 0 on loopback makes the system pick a free port; the number is read back with
    // getsockname and the socket is closed so the demo service can listen there.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(s);
    // Converts the port from network to host byte order.
    return ntohs(a.sin_port);
}

// A fixed port, so a demo service started again after stop listens where the profile's domain
// still points.
demo::Options onFixedPort()
{
    demo::Options o;
    o.port = freePort();
    return o;
}

// The program's pieces as it makes them at start-up; made anew on the same file, they are a restart.
struct Program {
    // db is declared before outbox, so it is constructed first and outbox is handed a built
    // repository.
    SongRepository db;
    Outbox outbox;

    Program(const QString& file, const Tprofile& profile) : outbox(db, profile)
    {
        // The file is set before it is opened; a second Program on the same file sees the rows the
        // first one queued.
        db.conMDBBeforeConnect(file);
        db.openMusicDatabase();
        // Two seconds per request; the time-out test shortens it.
        outbox.setTimeout(std::chrono::milliseconds(2000));
    }
};

class OutboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = freshFolder("outbox") + "/qvmusic.db";
        profile_.domain = demo_.domain();
        profile_.path = QString::fromStdString(demo_.options().dataPath);
        profile_.user = QString::fromStdString(demo_.options().user);
        profile_.password = QString::fromStdString(demo_.options().password);
        // Built after the profile is filled, so the outbox is handed the demo's domain and
        // credentials.
        program_ = std::make_unique<Program>(file_, profile_);
    }
    // make_unique builds the new Program before the assignment destroys the old one, so both
    // briefly hold the same file.
    void restart() { program_ = std::make_unique<Program>(file_, profile_); }

    PlayedListUpload upload(const QString& unid)
    {
        // A history folder with no files, so only an empty list is posted; the date and the event
        // name make up the queued label.
        PlayedListUpload u{QDate(2025, 12, 31), freshFolder("no-history"), unid, profile_.domain, profile_.path,
                           profile_.user,       profile_.password};
        u.eventName = "New Year's Eve";
        // With an outbox set, a post that cannot reach the service is queued instead of only
        // failing.
        u.outbox = &program_->outbox;
        return u;
    }
    std::vector<demo::RecordedRequest> commands(const std::string& cmd)
    {
        // Picks the recorded requests whose JSON body contains "cmd":"<name>".
        std::vector<demo::RecordedRequest> found;
        for (const auto& r : demo_.service().requests())
            if (r.body.find("\"cmd\":\"" + cmd + "\"") != std::string::npos)
                found.push_back(r);
        return found;
    }
    static Tsong song()
    {
        Tsong s;
        // Id 3 is the key looked for in the sent-song hashes.
        s.id = 3;
        s.title = "Night";
        s.artist = "DJ Ann";
        s.path = "/music/night.mp3";
        return s;
    }

    // Initialized before SetUp runs, so demo_.domain() already carries the fixed port.
    DemoFixture demo_{onFixedPort()};
    QString file_;
    Tprofile profile_;
    std::unique_ptr<Program> program_;
};

TEST_F(OutboxTest, WhatCouldNotReachTheServiceIsSentOnceWhenItIsBackAlsoAfterARestart)
{
    // Stopped before anything is sent, so both the playlist and the song end up queued.
    demo_.service().stop();

    const UploadOutcome outcome = uploadPlayedList(upload("EVT1"));
    ScriptedPrompts prompts;
    EXPECT_NO_THROW(outcome.tell(prompts));
    // An empty history gives not-found, then the queued text instead of an error.
    EXPECT_EQ(prompts.informed, QStringList({"We were unable to locate a playlist for this event.", queuedText}));

    HttpsSongSender sender(profile_, &program_->db, &program_->outbox);
    try {
        // settle waits on the returned future; the song send ends in QueuedForLater, not in
        // success.
        settle(sender.sendSong(song()));
        ADD_FAILURE() << "the song was taken as sent";
    } catch (const QueuedForLater& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), queuedText);
    }

    const std::vector<QueuedRequest> queued = program_->db.queuedRequests();
    // Queued in the order they failed, playlist first; the label is the event name, a comma and
    // the date.
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].kind, "savePlaylist");
    EXPECT_EQ(queued[0].body, savePlaylistBody("EVT1", {}));
    EXPECT_EQ(queued[0].label, "New Year's Eve, 12/31/2025");
    EXPECT_EQ(queued[1].kind, "syncSong");
    EXPECT_EQ(queued[1].body, syncSongBody(song()));
    // Each row belongs to the profile's user, is not marked as possibly arrived, keeps its last
    // error and holds no password in its body.
    for (const QueuedRequest& r : queued) {
        EXPECT_EQ(r.user, profile_.user);
        EXPECT_FALSE(r.notConfirmed);
        EXPECT_FALSE(r.lastError.isEmpty());
        EXPECT_FALSE(r.body.contains(profile_.password.toUtf8())) << "a password was stored";
    }
    // A round while the service is still away leaves both queued.
    settle(program_->outbox.sendWaiting());
    EXPECT_EQ(program_->db.queuedRequests().size(), 2u);

    // The program restarts before the service comes back, so what is sent comes from the rows in
    // the file, not from objects in memory.
    restart();
    demo_.service().start();
    program_->outbox.start();
    settle(program_->outbox.sendWaiting());

    ASSERT_EQ(commands("savePlaylist").size(), 1u);
    EXPECT_EQ(commands("savePlaylist")[0].body, savePlaylistBody("EVT1", {}).toStdString());
    EXPECT_EQ(commands("syncSong").size(), 1u);
    // A playlist saved on the service shows the queued request was accepted there, not only
    // received.
    EXPECT_EQ(demo_.service().savedPlaylists().size(), 1u) << "not sent with the profile's credentials";
    EXPECT_TRUE(program_->db.queuedRequests().empty());
    EXPECT_EQ(program_->outbox.waitingCount(), 0);
    // The song sent from the outbox counts as sent for the next Sync Quorvel.
    EXPECT_EQ(program_->db.sentSongHashes().count(3), 1u);

    // Sent is sent: another round and another restart send nothing more.
    restart();
    settle(program_->outbox.sendWaiting());
    EXPECT_EQ(commands("savePlaylist").size(), 1u);
    EXPECT_EQ(commands("syncSong").size(), 1u);
}

TEST_F(OutboxTest, TheTimerSendsWhatWaitsOnceTheServiceIsBack)
{
    // Short pauses between rounds, so several rounds fail within the 400 ms below.
    program_->outbox.setPauses(std::chrono::milliseconds(50), std::chrono::milliseconds(200));
    demo_.service().stop();
    uploadPlayedList(upload("EVT2"));
    ASSERT_EQ(program_->db.queuedRequests().size(), 1u);
    // The event loop must run for the outbox's timer to fire.
    QDeadlineTimer away(400);  // a few rounds fail meanwhile
    while (!away.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // At least two failed attempts are counted on the row.
    EXPECT_GE(program_->db.queuedRequests()[0].attempts, 2);

    demo_.service().start();
    // Up to ten seconds for a round to send it.
    QDeadlineTimer deadline(10000);
    while (!program_->db.queuedRequests().empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(program_->db.queuedRequests().empty());
    EXPECT_EQ(commands("savePlaylist").size(), 1u);
}

TEST_F(OutboxTest, ATimeOutAfterSendingIsKeptNotConfirmedAndSentOnlyBySendNow)
{
    // A 300 ms time-out, far under the 1500 in the last field of the answer below, so the post is
    // sent but no answer comes in time.
    program_->outbox.setTimeout(std::chrono::milliseconds(300));
    demo_.service().setOverride([](const demo::RecordedRequest&) {
        return demo::ScriptedAnswer{200, "application/json", "{}", 1500};
    });
    const UploadOutcome outcome = uploadPlayedList(upload("EVT3"), std::chrono::milliseconds(300));
    // The DJ is told of the failure as before: the list may have arrived.
    ScriptedPrompts prompts;
    EXPECT_THROW(outcome.tell(prompts), ServiceError);

    std::vector<QueuedRequest> queued = program_->db.queuedRequests();
    ASSERT_EQ(queued.size(), 1u);
    // notConfirmed marks a request that may have arrived.
    EXPECT_TRUE(queued[0].notConfirmed);
    EXPECT_EQ(program_->outbox.waitingCount(), 1);

    // The service answers normally again and the outbox is told so; still, neither a round nor a
    // restart sends the unconfirmed row.
    demo_.service().setOverride({});
    demo_.service().clearRequests();
    program_->outbox.serviceAnswered();
    settle(program_->outbox.sendWaiting());
    restart();
    settle(program_->outbox.sendWaiting());
    EXPECT_TRUE(commands("savePlaylist").empty()) << "a list that may have arrived was sent again on its own";
    ASSERT_EQ(program_->db.queuedRequests().size(), 1u);

    // Only sendNow with its id sends it, and then the row is gone.
    settle(program_->outbox.sendNow(queued[0].id));
    EXPECT_EQ(commands("savePlaylist").size(), 1u);
    EXPECT_TRUE(program_->db.queuedRequests().empty());
}

TEST_F(OutboxTest, OnlyTheSignedInUsersRequestsAreSent)
{
    // Two rows for the same endpoint, one under another user; the other user's row is queued
    // first.
    QueuedRequest mine{0,
                       "savePlaylist",
                       commandEndpoint(serviceUrl(profile_.domain, profile_.path)),
                       savePlaylistBody("MINE", {}),
                       profile_.user,
                       "Mine"};
    QueuedRequest theirs = mine;
    theirs.user = "another-dj";
    theirs.body = savePlaylistBody("THEIRS", {});
    program_->db.queueRequest(theirs);
    program_->db.queueRequest(mine);
    // waitingCount counts only the signed-in user's rows.
    EXPECT_EQ(program_->outbox.waitingCount(), 1);

    settle(program_->outbox.sendWaiting());
    ASSERT_EQ(commands("savePlaylist").size(), 1u);
    EXPECT_EQ(commands("savePlaylist")[0].body, savePlaylistBody("MINE", {}).toStdString());
    const std::vector<QueuedRequest> left = program_->db.queuedRequests();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].user, "another-dj");
    // Send Now does not send it as the wrong user either.
    EXPECT_THROW(settle(program_->outbox.sendNow(left[0].id)), std::runtime_error);
    EXPECT_EQ(commands("savePlaylist").size(), 1u);

    // discard removes the row whoever it belongs to.
    settle(program_->outbox.discard(left[0].id));
    EXPECT_TRUE(program_->db.queuedRequests().empty());
}

TEST_F(OutboxTest, AServerErrorKeepsTheRequestAndTheRoundGoesOn)
{
    // A status from 500 up is an answer: the request stays for a later round, the next one goes now.
    QueuedRequest first{0,
                        "savePlaylist",
                        commandEndpoint(serviceUrl(profile_.domain, profile_.path)),
                        savePlaylistBody("FIRST", {}),
                        profile_.user,
                        "First"};
    QueuedRequest second = first;
    second.body = savePlaylistBody("SECOND", {});
    program_->db.queueRequest(first);
    program_->db.queueRequest(second);
    // Only the body with FIRST gets a 503; nullopt lets the demo service answer the others as
    // usual.
    demo_.service().setOverride([](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
        if (r.body.find("FIRST") != std::string::npos)
            return demo::ScriptedAnswer{503, "text/plain", "busy"};
        return std::nullopt;
    });
    settle(program_->outbox.sendWaiting());
    const std::vector<QueuedRequest> left = program_->db.queuedRequests();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].body, first.body);
    // The 503 counts as one attempt and does not mark the row as possibly arrived, since an answer
    // came; both requests went out in the same round.
    EXPECT_EQ(left[0].attempts, 1);
    EXPECT_FALSE(left[0].notConfirmed);
    EXPECT_EQ(commands("savePlaylist").size(), 2u);
}

}  // namespace
