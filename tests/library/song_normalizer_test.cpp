// How requests typed on a phone and the library's tags come to read alike.
#include "qt_printers.h"
#include "song_normalizer.h"

#include <gtest/gtest.h>

// Each case exercises one rule of normalizedText, and its rule string is streamed into the failure
// message so a failing row names itself. Some rules join letters and some part them: "R.E.M."
// loses its dots and becomes "rem", but the hyphen in "Salt‐N‐Pepa" turns into a space, giving
// "salt n pepa".
TEST(SongNormalizer, EachRuleOfOneText)
{
    struct Case {
        const char* rule;
        QString text;
        QString normalized;
    };
    // Folding goes beyond lower-casing: "Straße" becomes "strasse" and the ligature "ﬁ" becomes
    // "fi". The last row shows that text made only of punctuation comes out as an empty string.
    const Case cases[] = {
        {"case folded", "ABBA Dancing QUEEN", "abba dancing queen"},
        {"case folded beyond A to Z", QString::fromUtf8("STRASSE Straße"), "strasse strasse"},
        {"accents removed", QString::fromUtf8("Beyoncé Sigur Rós Mötley Crüe"), "beyonce sigur ros motley crue"},
        {"compatibility forms", QString::fromUtf8("ﬁre Ⅱ"), "fire ii"},
        {"curly apostrophes joined", QString::fromUtf8("Don’t Stop Believin’"), "dont stop believin"},
        {"plain apostrophes joined", "Don't Stop Believin'", "dont stop believin"},
        {"dots joined", "R.E.M. Mr. Brightside", "rem mr brightside"},
        {"dashes of any kind part words", QString::fromUtf8("Salt‐N‐Pepa Jay–Z Jay-Z"), "salt n pepa jay z jay z"},
        {"& read as and", "Simon & Garfunkel", "simon and garfunkel"},
        {"+ read as and", "Florence+the Machine", "florence and the machine"},
        {"punctuation removed", "Hello, Goodbye! (Yeah?)", "hello goodbye yeah"},
        {"curly quotes removed", QString::fromUtf8("“Heroes”"), "heroes"},
        {"runs of white space made one", "  Take \t On   Me  ", "take on me"},
        {"digits kept", "99 Luftballons", "99 luftballons"},
        {"nothing left", "?!", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizedText(c.text), c.normalized) << c.rule;
}

// normalizedSong splits one artist and title into normalized artist and title, the featured
// artists, the version words, and the raw pieces it cut out. Rows that give only five fields leave
// the three lists empty, so those rows also assert that nothing was featured, set aside or
// removed.
TEST(SongNormalizer, EachRuleOfAnArtistAndTitle)
{
    struct Case {
        const char* rule;
        QString artist, title;
        QString normArtist, normTitle;
        // removed keeps the cut-out pieces in their original spelling and brackets, such as
        // "(feat. Bruno Mars)". The dashed row lists "- Radio Edit" with a plain hyphen although
        // its title uses an en dash.
        QStringList featured, versionWords, removed;
    };
    const Case cases[] = {
        {"a leading The dropped", "The Killers", "The Man", "killers", "man"},
        {"feat. in the title moved out",
         "Mark Ronson",
         "Uptown Funk (feat. Bruno Mars)",
         "mark ronson",
         "uptown funk",
         {"bruno mars"},
         {},
         {"(feat. Bruno Mars)"}},
        {"ft. unbracketed in the title",
         "Mark Ronson",
         "Uptown Funk ft. Bruno Mars",
         "mark ronson",
         "uptown funk",
         {"bruno mars"},
         {},
         {"ft. Bruno Mars"}},
        {"featuring in the artist",
         "Mark Ronson featuring Bruno Mars",
         "Uptown Funk",
         "mark ronson",
         "uptown funk",
         {"bruno mars"},
         {},
         {"featuring Bruno Mars"}},
        {"with in the artist",
         "Calvin Harris with Dua Lipa",
         "One Kiss",
         "calvin harris",
         "one kiss",
         {"dua lipa"},
         {},
         {"with Dua Lipa"}},
        {"with in a title stays", "Billy Idol", "Dancing with Myself", "billy idol", "dancing with myself"},
        {"bracketed with in a title moves out",
         "Anne-Marie",
         "Rockabye (with Sean Paul)",
         "anne marie",
         "rockabye",
         {"sean paul"},
         {},
         {"(with Sean Paul)"}},
        {"bracketed version set aside",
         "The Isley Brothers",
         "Shout (Remastered 2009)",
         "isley brothers",
         "shout",
         {},
         {"remastered 2009"},
         {"(Remastered 2009)"}},
        {"dashed version set aside",
         "Journey",
         QString::fromUtf8("Don’t Stop Believin’ – Radio Edit"),
         "journey",
         "dont stop believin",
         {},
         {"radio edit"},
         {"- Radio Edit"}},
        {"square brackets", "Cardi B", "Bodak Yellow [Clean]", "cardi b", "bodak yellow", {}, {"clean"}, {"[Clean]"}},
        {"live and original mix",
         "Avicii",
         "Levels (Original Mix) (Live)",
         "avicii",
         "levels",
         {},
         {"original mix", "live"},
         {"(Original Mix)", "(Live)"}},
        {"featured and version together",
         "Daft Punk",
         "Get Lucky (feat. Pharrell Williams) [Radio Edit]",
         "daft punk",
         "get lucky",
         {"pharrell williams"},
         {"radio edit"},
         {"(feat. Pharrell Williams)", "[Radio Edit]"}},
        {"a bracket that names no version stays", "The Rolling Stones", "(I Can't Get No) Satisfaction",
         "rolling stones", "i cant get no satisfaction"},
        {"a dash that names no version stays", "Queen", "Hammer to Fall - Part One", "queen",
         "hammer to fall part one"},
    };
    for (const Case& c : cases) {
        // The trace labels every EXPECT below with the rule, so one failing field still says which
        // row it came from.
        SCOPED_TRACE(c.rule);
        const NormalizedSong song = normalizedSong(c.artist, c.title);
        EXPECT_EQ(song.artist, c.normArtist);
        EXPECT_EQ(song.title, c.normTitle);
        EXPECT_EQ(song.featured, c.featured);
        EXPECT_EQ(song.versionWords, c.versionWords);
        EXPECT_EQ(song.removed, c.removed);
    }
}

// Only artist and title are compared, so a request that names a featured artist or a version still
// matches a tag without one. For example, "Earth, Wind & Fire" loses its commas and turns & into
// "and", giving "earth wind and fire", the same as the typed request.
TEST(SongNormalizer, RequestsAsClientsTypeThemReadAsTheTags)
{
    struct Case {
        QString requestArtist, requestTitle, tagArtist, tagTitle;
    };
    const Case cases[] = {
        {"Beyonce", "Crazy in Love", QString::fromUtf8("Beyoncé"), "Crazy in Love (feat. Jay-Z)"},
        {"Journey", "Dont Stop Believin", "Journey", "Don't Stop Believin'"},
        {"The Killers", "Mr Brightside", "Killers", "Mr. Brightside"},
        {"Mark Ronson", "Uptown Funk feat. Bruno Mars", "Mark Ronson", "Uptown Funk"},
        {"Isley Brothers", "Shout (Remastered 2009)", "The Isley Brothers", "Shout"},
        {"Simon and Garfunkel", "Mrs Robinson", "Simon & Garfunkel", "Mrs. Robinson"},
        {"earth wind and fire", "september", "Earth, Wind & Fire", "September"},
    };
    for (const Case& c : cases) {
        // The request title is converted to std::string because SCOPED_TRACE takes a plain string
        // here.
        SCOPED_TRACE(c.requestTitle.toStdString());
        const NormalizedSong request = normalizedSong(c.requestArtist, c.requestTitle);
        const NormalizedSong tag = normalizedSong(c.tagArtist, c.tagTitle);
        EXPECT_EQ(request.artist, tag.artist);
        EXPECT_EQ(request.title, tag.title);
    }
}

// artists splits on &, on commas and on +, and drops a leading The from each piece. "Florence +
// The Machine" therefore gives "florence" and "machine", while a single name gives a list of one.
// The title plays no part, so "x" stands in.
TEST(SongNormalizer, AListOfArtistsNamesEachOfThem)
{
    EXPECT_EQ(normalizedSong("Simon & Garfunkel", "x").artists, QStringList({"simon", "garfunkel"}));
    EXPECT_EQ(normalizedSong("David Guetta, Sia", "x").artists, QStringList({"david guetta", "sia"}));
    EXPECT_EQ(normalizedSong("Florence + The Machine", "x").artists, QStringList({"florence", "machine"}));
    EXPECT_EQ(normalizedSong("Adele", "x").artists, QStringList({"adele"}));
}
