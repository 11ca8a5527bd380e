// Which song of the library a request gets, by which tier, and why.
#include "music_fixture.h"
#include "qt_printers.h"
#include "request_matcher.h"

#include <gtest/gtest.h>

// Googletest calls this to print a MatchTier in a failed EXPECT_EQ. None shows as "not found" and
// every other tier as its tierText.
void PrintTo(MatchTier tier, std::ostream* out)
{
    *out << (tier == MatchTier::None ? std::string("not found") : tierText(tier).toStdString());
}

namespace {

// One request and what the matcher must answer for it: the tier, the file's path, and optionally a
// piece of text that the reason must contain.
struct Expect {
    const char* what;
    QString artist;
    QString title;
    MatchTier tier;
    QString location;     // empty: not in the library
    QString reason = {};  // when set, the reason must hold it
};

// One RequestMatcher serves every case. Each check streams the case's name and the matcher's
// reason, so a failure says which request failed and why the matcher chose as it did.
void expectMatches(MusicFixture& music, const std::vector<Expect>& cases)
{
    RequestMatcher matcher(music.db);
    for (const Expect& c : cases) {
        const SongMatch m = matcher.match(c.artist, c.title);
        EXPECT_EQ(m.tier, c.tier) << c.what << ": " << m.reason.toStdString();
        // When nothing is found, the path compared is empty, which matches a case whose location
        // is empty.
        EXPECT_EQ(m.found() ? m.song.path : QString(), c.location) << c.what << ": " << m.reason.toStdString();
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(m.reason.contains(c.reason)) << c.what << ": " << m.reason.toStdString();
        }
        // Whatever is found must come with a reason; only a miss may have an empty one.
        if (m.found()) {
            EXPECT_FALSE(m.reason.isEmpty()) << c.what;
        }
    }
}

}  // namespace

TEST(RequestMatcher, EachTierFindsWhatTheOnesBeforeItMiss)
{
    MusicFixture music;
    music.add("Crazy in Love (feat. Jay-Z)", "Beyoncé", "/m/crazy");
    music.add("Don't Stop Believin'", "Journey", "/m/journey");
    music.add("Mr. Brightside", "The Killers", "/m/brightside");
    music.add("Uptown Funk (feat. Bruno Mars)", "Mark Ronson", "/m/uptown");
    music.add("Shout", "The Isley Brothers", "/m/shout");
    music.add("Sweet Child O' Mine", "Guns N' Roses", "/m/sweetchild");
    music.add("September", "Earth, Wind & Fire", "/m/september");
    music.add("Despacito", "Luis Fonsi & Daddy Yankee", "/m/despacito");
    music.add("Hello", "Adele", "/m/hello-adele");
    music.add("Hello", "Lionel Richie", "/m/hello-lionel");

    using T = MatchTier;
    // The cases climb the tiers, and each later one is missed by the tiers before it. "Beyonce"
    // without its accent gets past the lookup only at Normalized, since the lookup folds only A to
    // Z. "Dont Stop Beleivin" needs Close, because removing apostrophes still leaves the typo.
    // "Taylor Swift"/"Hello" must find nothing, although two songs carry that title.
    expectMatches(
        music,
        {
            {"as tagged", "Journey", "Don't Stop Believin'", T::Lookup, "/m/journey", "begin as requested"},
            {"a prefix", "Mark", "Uptown", T::Lookup, "/m/uptown"},
            {"letter case of A to Z", QString::fromUtf8("bEYONCé"), "crazy in love", T::Lookup, "/m/crazy"},
            {"no accent", "Beyonce", "Crazy in Love", T::Normalized, "/m/crazy", "ignoring accents"},
            {"no apostrophes", "Journey", "Dont Stop Believin", T::Normalized, "/m/journey"},
            {"curly apostrophes", "Journey", QString::fromUtf8("Don’t Stop Believin’"), T::Normalized, "/m/journey"},
            {"The dropped", "Killers", "Mr Brightside", T::Normalized, "/m/brightside", "'The'"},
            {"feat. in the artist rather than the title", "Mark Ronson feat. Bruno Mars", "Uptown Funk", T::Normalized,
             "/m/uptown", "removing 'feat. Bruno Mars'"},
            {"version words added", "The Isley Brothers", "Shout (Remastered 2009)", T::Normalized, "/m/shout",
             "removing '(Remastered 2009)'"},
            {"& written and", "Earth Wind and Fire", "September", T::Normalized, "/m/september"},
            {"a typo in the title", "Journey", "Dont Stop Beleivin", T::Close, "/m/journey"},
            {"a title shortened", "Guns N Roses", "Sweet Child", T::Close, "/m/sweetchild"},
            {"one artist of a duet", "Daddy Yankee", "Despacito", T::Close, "/m/despacito",
             "artist 'Luis Fonsi & Daddy Yankee'"},
            {"the featured artist asked for", "Bruno Mars", "Uptown Funk", T::Close, "/m/uptown"},
            {"the same title by another artist is not taken", "Taylor Swift", "Hello", T::None, ""},
            {"an artist a letter off, the title the same", "Lionel Ritchie", "Hello", T::Close, "/m/hello-lionel",
             "artist 'Lionel Richie' for 'Lionel Ritchie'"},
            {"a song not in the library", "Journey", "Open Arms", T::None, ""},
        });
}

// Tier 1 is the lookup Create Playlists always made: whatever it finds stays found, even where a later tier
// would have found a better song.
TEST(RequestMatcher, TheLookupsAnswerIsNeverReplaced)
{
    // In each request the lookup's prefix match takes a song that a later tier might have ranked
    // below another. "Shout" is a prefix of "Shout (Live)", which has the lower id, so the lookup
    // takes it over the exact "Shout". The tier must stay Lookup, with the path plainLocalPath
    // gives.
    MusicFixture music;
    music.add("Shout (Live)", "The Isley Brothers", "/m/shout-live");
    music.add("Shout", "The Isley Brothers", "/m/shout");
    music.add("Hello Again", "Adele", "/m/hello-again");
    music.add("Hello", "Adele", "/m/hello");
    const std::pair<QString, QString> requests[] = {
        {"The Isley Brothers", "Shout"}, {"Adele", "Hello"}, {"", "Hello"}, {"", ""}, {"The Isley", "Sh"}};
    RequestMatcher matcher(music.db);
    for (const auto& [artist, title] : requests) {
        const SongMatch m = matcher.match(artist, title);
        EXPECT_EQ(m.tier, MatchTier::Lookup) << artist.toStdString() << " / " << title.toStdString();
        EXPECT_EQ(m.song.path, music.db.plainLocalPath(artist, title));
    }
}

TEST(RequestMatcher, AmongSongsThatQualifyTheFittingVersionThenTheShortestThenTheFirst)
{
    // Here the library's artist lacks "The", so "The Isley Brothers" is no prefix of it, every
    // request misses the lookup, and the choice among versions falls to Normalized. "Shout!" names
    // no version, so the plain "Shout" inserted first wins over its copy. The reason must then say
    // one other song matches as well. "Hey Jude" has no plain recording, so the remaster is taken
    // over the remix and the live take.
    MusicFixture music;
    music.add("Shout (Club Remix)", "Isley Brothers", "/m/remix");
    music.add("Shout (Live)", "Isley Brothers", "/m/live");
    music.add("Shout - 2009 Remaster", "Isley Brothers", "/m/remaster");
    music.add("Shout", "Isley Brothers", "/m/original");
    music.add("Shout", "Isley Brothers", "/m/original-copy");
    music.add("Hey Jude (Remix)", "Beatles", "/m/jude-remix");
    music.add("Hey Jude - Remastered", "Beatles", "/m/jude-remaster");
    music.add("Hey Jude (Live)", "Beatles", "/m/jude-live");

    using T = MatchTier;
    expectMatches(music,
                  {
                      {"the original when the request names no version", "The Isley Brothers",
                       QString::fromUtf8("Shout!"), T::Normalized, "/m/original", "1 other song matches as well"},
                      {"the version named", "The Isley Brothers", "Shout (live)", T::Normalized, "/m/live"},
                      {"a remix named", "The Isley Brothers", "Shout [Club Remix]", T::Normalized, "/m/remix"},
                      {"a remaster over a remix when no version is named", "The Beatles", "Hey Jude", T::Normalized,
                       "/m/jude-remaster"},
                  });
}

TEST(RequestMatcher, AFileChosenByHandWinsOverEveryTierAndOutlivesAReset)
{
    MusicFixture music;
    music.add("Hello", "Adele", "/m/hello");
    music.add("Hello (Live at the BBC)", "Adele", "/m/hello-live");
    // The choice is remembered for the request as typed, and for spellings that read the same.
    music.db.rememberChosenFile(requestKey("Adele", "Hello"), {"Adele", "Hello", "/m/hello-live"});
    {
        // The choice was stored under requestKey("Adele", "Hello"). Here "ADELE" and "Adèle" reach
        // it too, so the key ignores letter case and accents. The title returned is the library's
        // title for the chosen file, not the "Hello" stored with the choice.
        RequestMatcher matcher(music.db);
        for (const QString& artist : {QString("Adele"), QString("ADELE"), QString::fromUtf8("Adèle")}) {
            const SongMatch m = matcher.match(artist, "Hello");
            EXPECT_EQ(m.tier, MatchTier::ByHand);
            EXPECT_EQ(m.song.path, "/m/hello-live");
            EXPECT_EQ(m.song.title, "Hello (Live at the BBC)");
            EXPECT_EQ(m.reason, "chosen by hand");
        }
        // Another version asked for is another request.
        EXPECT_EQ(matcher.match("Adele", "Hello (Live)").tier, MatchTier::Normalized);
    }
    // Reset Database renumbers the rows; the choice names the file, so it still holds, and says when the
    // file has left the library.
    music.db.resetSongs();
    {
        // After the reset neither file is in the library. The choice still returns its path, and
        // the reason says the file has gone. Once the choice is forgotten, nothing else matches.
        RequestMatcher matcher(music.db);
        const SongMatch m = matcher.match("Adele", "Hello");
        EXPECT_EQ(m.tier, MatchTier::ByHand);
        EXPECT_EQ(m.song.path, "/m/hello-live");
        EXPECT_TRUE(m.reason.contains("no longer in the library")) << m.reason.toStdString();
    }
    music.db.forgetChosenFile(requestKey("Adele", "Hello"));
    EXPECT_EQ(RequestMatcher(music.db).match("Adele", "Hello").tier, MatchTier::None);
}

TEST(RequestMatcher, AnUnreadableLibraryIsAnErrorNotAMiss)
{
    MusicFixture music;
    music.add("Hello", "Adele", "/m/hello");
    // Dropping the table through a second connection makes the matcher's query fail. That failure
    // must surface as DatabaseError rather than as a miss.
    music.other().exec("DROP TABLE songs;");
    RequestMatcher matcher(music.db);
    EXPECT_THROW(matcher.match("Adele", "Hello"), DatabaseError);
}
