/*
 * Tests how one song is sent to the sync service: the JSON body both sync paths build, how the MP3
 * sync joins its endpoint from the public site and the profile's path, how HttpsSongSender posts
 * and which answers it turns into ServiceError, and how a sync answer's identifier is read. The
 * fixture aims its profile at DemoSuite's demo service. The tests then read that service's
 * recorded requests and script its answers through overrides. The plain TEST cases build bodies
 * and accounts with no service at all.
 */
#include "demo_suite.h"
#include "qt_printers.h"
#include "song_sender.h"

#include <gtest/gtest.h>

namespace {

class SongSender : public DemoSuite {
protected:
    void SetUp() override
    {
        DemoSuite::SetUp();
        // Aims profile_ at the demo service, so every fixture send reaches the recorder that
        // service() reads back.
        pointAtDemo(profile_);
    }
    // Sends as the tag editor does, and waits here for the answer.
    void sendSyncSong(const Tprofile& profile, const Tsong& song)
    {
        // Builds a fresh sender for each call, so a change to the profile between calls takes
        // effect on the next send. Waiting on the future makes a failed send throw here as
        // ServiceError, which the EXPECT_THROW cases catch.
        HttpsSongSender(profile).sendSong(song).waitForFinished();
    }

    Tprofile profile_;
};

// Fills every text field, with a quote and a non-ASCII letter in the title so escaping shows in
// the body. bpm and id are set, but the expected bodies below contain neither.
Tsong sample()
{
    Tsong song;
    song.title = "Caf\u00e9 \"Night\"";
    song.artist = "DJ Ann";
    song.album = "Live";
    song.time = "03:15";
    song.path = "/music/a.mp3";
    song.genre = "House";
    song.year = "2024";
    song.unid = "ABC";
    song.bpm = "0";
    song.id = 7;
    return song;
}

TEST(SyncSongBody, KeysInTheServicesOrderAllStrings)
{
    // Every value goes out as a JSON string, year included, and path is sent under the key
    // location. The quote is escaped as \" while é stays as the letter itself.
    EXPECT_EQ(syncSongBody(sample()).toStdString(),
              R"({"cmd":"syncSong","title":"Café \"Night\"","artist":"DJ Ann","album":"Live","time":"03:15",)"
              R"("location":"/music/a.mp3","genre":"House","year":"2024","unid":"ABC"})");
    // The MP3 sync window sends the same keys but genre.
    EXPECT_EQ(mp3SyncSongBody(sample()).toStdString(),
              R"({"cmd":"syncSong","title":"Café \"Night\"","artist":"DJ Ann","album":"Live","time":"03:15",)"
              R"("location":"/music/a.mp3","year":"2024","unid":"ABC"})");
}

TEST(Mp3SyncAccount, ThePublicSiteAndThePathMeetAtOneSlash)
{
    struct Case {
        const char* site;
        const char* path;
        const char* address;
    };
    const Case cases[] = {
        // As the settings and the sign-in give them: a host without a slash, a path without slashes.
        {"https://www.example.com", "djs/demo.nsf", "https://www.example.com/djs/demo.nsf/ajax?open"},
        // Pieces that bring their own slash are joined as they stand.
        {"https://www.example.com/", "djs/demo.nsf/", "https://www.example.com/djs/demo.nsf/ajax?open"},
        {"https://www.example.com/", "/djs/", "https://www.example.com/djs/ajax?open"},
        {"https://www.example.com", "", "https://www.example.com/ajax?open"},
    };
    // Uses a fresh profile per case, so only the case's path differs.
    for (const Case& c : cases) {
        Tprofile profile;
        profile.path = c.path;
        profile.user = "demo";
        profile.password = "pw";
        // The site comes only from the argument here, since the profile's domain is left unset.
        const SyncAccount account = mp3SyncAccount(c.site, profile);
        // Streaming site and path names the failing case in the message.
        EXPECT_EQ(account.endpoint, QString(c.address)) << c.site << " + " << c.path;
        EXPECT_EQ(account.user, "demo");
        EXPECT_EQ(account.password, "pw");
    }
}

TEST_F(SongSender, PostsWithTheDjsCredentialsToTheProfilesEndpointAtEachCall)
{
    // The second send goes through a new sender, so it must pick up the changed path.
    sendSyncSong(profile_, sample());
    // A later sign-in into another path takes effect at the next song.
    profile_.path = "djs/other.nsf";
    Tsong second = sample();
    second.title = "Second";
    sendSyncSong(profile_, second);

    const auto requests = service().requests();
    // Exactly two requests, in send order, none repeated.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/djs/demo.nsf/ajax");
    // The endpoint's "?open" arrives as the query, separate from the path.
    EXPECT_EQ(requests[0].query, "open");
    EXPECT_EQ(requests[1].path, "/djs/other.nsf/ajax");
    EXPECT_EQ(requests[0].body, syncSongBody(sample()).toStdString());
    const auto synced = service().syncedSongs();
    // syncedSongs counts only songs the demo accepted, so two here means both sends carried
    // credentials the demo took.
    ASSERT_EQ(synced.size(), 2u) << "the demo accepts only the DJ's own credentials";
    EXPECT_EQ(synced[1]["title"], "Second");
}

TEST_F(SongSender, RefusalsCountAsSentServerErrorsAndFailuresRaise)
{
    struct Case {
        int status;
        std::string body;
        bool raises;
    };
    // A 200 with a body that isn't JSON, and every 4xx, counts as sent and does not throw. 500 and
    // 503 throw. 499 and 500 pin where the line falls.
    const Case cases[] = {{200, "not json", false}, {400, "{}", false}, {401, "", false}, {404, "", false},
                          {499, "", false},         {500, "", true},    {503, "", true}};
    for (const Case& c : cases) {
        // The override captures c by reference and is replaced before each send, so every send
        // sees its own case.
        service().setOverride([&](const demo::RecordedRequest&) {
            return demo::ScriptedAnswer{c.status, "application/json", c.body};
        });
        if (c.raises)
            EXPECT_THROW(sendSyncSong(profile_, sample()), ServiceError) << c.status;
        else
            EXPECT_NO_THROW(sendSyncSong(profile_, sample())) << c.status;
    }
    // Nothing listens on port 1.
    profile_.domain = "127.0.0.1:1";
    // Nothing answers on port 1 of loopback, so a failed connection also surfaces as ServiceError,
    // not only a 5xx status.
    EXPECT_THROW(sendSyncSong(profile_, sample()), ServiceError);
}

// The sender of the tag editor hands a future back at once and fails it as sendSyncSong throws.
TEST_F(SongSender, TheHttpsSenderPostsWithoutWaitingAndFailsItsFuture)
{
    HttpsSongSender sender(profile_);
    service().setOverride([](const demo::RecordedRequest&) {
        // The fourth field delays the answer by 1000 ms, matching slowOk's delayMs parameter in
        // the window tests.
        return demo::ScriptedAnswer{200, "application/json", "{}", 1000};
    });
    QFuture<void> sent = sender.sendSong(sample());
    // The delay keeps the future unfinished at this check, so a sendSong that blocked on the
    // service would fail here.
    EXPECT_FALSE(sent.isFinished()) << "the send waited for the service";
    EXPECT_NO_THROW(sent.waitForFinished());
    ASSERT_EQ(service().requests().size(), 1u);
    EXPECT_EQ(service().requests()[0].path, "/djs/demo.nsf/ajax");
    EXPECT_EQ(service().requests()[0].body, syncSongBody(sample()).toStdString());

    service().setOverride([](const demo::RecordedRequest&) { return demo::ScriptedAnswer{503, "text/plain", "down"}; });
    // Reuses the same sender: the 503 surfaces as ServiceError once the future is waited on.
    EXPECT_THROW(sender.sendSong(sample()).waitForFinished(), ServiceError);
}

TEST(SyncAnswerUnid, ReadsTheIdentifierAndRefusesIncompleteAnswers)
{
    struct Case {
        const char* body;
        const char* unid;  // nullptr: the answer is refused
    };
    // An answer is taken only as a JSON object holding status, unid and action. An empty unid is
    // returned as empty. A missing key, an array, HTML or an empty body is refused.
    const Case cases[] = {
        {R"({"status":"ok","unid":"U1","action":"created"})", "U1"},
        {R"({"status":"ok","unid":"","action":"updated"})", ""},
        {R"({"status":"ok","action":"created"})", nullptr},
        {R"({"unid":"U1","action":"created"})", nullptr},
        {R"({"status":"ok","unid":"U1"})", nullptr},
        {R"(["ok"])", nullptr},
        {"<html>busy</html>", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        HttpAnswer answer;
        // Status is 200 in every case, so only the body decides between identifier and refusal.
        answer.status = 200;
        answer.body = c.body;
        if (c.unid)
            EXPECT_EQ(syncAnswerUnid(answer, "https://example.test/ajax?open"), QString(c.unid)) << c.body;
        else
            EXPECT_THROW(syncAnswerUnid(answer, "https://example.test/ajax?open"), ServiceError) << c.body;
    }
}

}  // namespace
