/*
 * Checks the ID3v1 tag class on bytes built in memory or written to temporary files. Loads go
 * through LoadV1, which parses a memory stream and keeps both the result code and the tag, so one
 * case can check each field. The tests cover how the fixed 128-byte layout is read, how a Lyrics3
 * block before it can replace truncated texts, how genres map between byte and text, and which
 * bytes a save writes and where. A Windows-1252 test checks the text conversion that both
 * directions rely on.
 */
#include <gtest/gtest.h>

#include "id3v1_genres.h"
#include "id3v1_tag.h"
#include "memory_stream.h"
#include "tag_builder.h"
#include "temp_dir.h"
#include "windows1252.h"

using namespace tandrel::id3;
using namespace tagtest;

namespace {

// Each tag in these tests sits after these 500 bytes, so a load has to look at the end of the
// stream and not at its start.
const Bytes Audio = Bytes(500, 0xAA);

// Holds a load's result code together with the tag it filled, so a case can check fields even when
// the load failed.
struct Loaded {
    TID3v1LoadResult Result;
    TID3v1Tag Tag;
};

// Loads a tag from a memory stream over Content and returns the code and the tag together.
std::unique_ptr<Loaded> LoadV1(const Bytes& Content)
{
    auto loaded = std::make_unique<Loaded>();
    TMemoryStream stream(Content);
    loaded->Result = loaded->Tag.LoadFromStream(stream);
    return loaded;
}

}  // namespace

// Title and comment end at their first zero byte or at their full width, and byte 125 decides
// between an ID3v1.1 track and a 30-byte comment.
TEST(ID3v1Load, FieldsTrimmingAndTrackRule)
{
    struct Case {
        const char* name;
        Bytes tag;
        std::u16string title, comment, trackString;
        bool revision1;
        int track;
    };
    Bytes fullTitle = V1Tag({.Title = std::string(30, 'T'), .Track = 3});
    Bytes title10 = V1Tag({.Title = "0123456789ABCDEF"});
    // Offset 3 is the first title byte after "TAG", so index 13 is the title's eleventh byte, and
    // the title ends after ten characters.
    title10[3 + 10] = 0;
    // The comment has 30 bytes, so byte 125 is the 29th 'c', not zero, and byte 126 is 'D', not a
    // track. The tag is then read as ID3v1.0.
    Bytes noTrack = V1Tag({.Title = "x", .Comment = std::string(29, 'c') + "D"});
    Bytes zeroTrack = V1Tag({.Title = "x", .Comment = "abc", .Track = 0});
    // Trimming is expected at both ends: "  hi  " loads as "hi".
    Bytes padded = V1Tag({.Title = "Song   \t", .Comment = "  hi  "});
    const Case cases[] = {
        {"title fills 30 bytes", fullTitle, std::u16string(30, u'T'), u"", u"3", true, 3},
        {"zero at byte 10 ends the title", title10, u"0123456789", u"", u"0", true, 0},
        {"byte 125 not zero: 30-byte comment, no track", noTrack, u"x", std::u16string(29, u'c') + u"D", u"", false, 0},
        {"zero track is still ID3v1.1", zeroTrack, u"x", u"abc", u"0", true, 0},
        {"spaces and control characters trimmed", padded, u"Song", u"hi", u"0", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v1 = LoadV1(Audio + c.tag);
        ASSERT_EQ(v1->Result, TID3v1LoadResult::Loaded);
        EXPECT_TRUE(v1->Tag.Loaded);
        EXPECT_EQ(v1->Tag.Title, c.title);
        EXPECT_EQ(v1->Tag.Comment, c.comment);
        EXPECT_EQ(v1->Tag.TrackString, c.trackString);
        EXPECT_EQ(v1->Tag.Revision1, c.revision1);
        EXPECT_EQ(v1->Tag.Track, c.track);
    }
}

TEST(ID3v1Load, AllFieldsAndWindows1252Text)
{
    // In Windows-1252, 0xE9 reads as é and 0x80 as the euro sign.
    auto v1 = LoadV1(Audio + V1Tag({.Title = "Caf\xE9 \x80",
                                    .Artist = "Art",
                                    .Album = "Alb",
                                    .Year = "1999",
                                    .Comment = "Com",
                                    .Track = 12,
                                    .Genre = 17}));
    ASSERT_EQ(v1->Result, TID3v1LoadResult::Loaded);
    EXPECT_EQ(v1->Tag.Title, u"Caf\u00E9 \u20AC");
    EXPECT_EQ(v1->Tag.Artist, u"Art");
    EXPECT_EQ(v1->Tag.Album, u"Alb");
    EXPECT_EQ(v1->Tag.Year, u"1999");
    EXPECT_EQ(v1->Tag.Genre, u"Rock");
    EXPECT_EQ(v1->Tag.Track, 12);
    // The 500 audio bytes plus the 128-byte tag give 628.
    EXPECT_EQ(v1->Tag.FileSize(), 628);
}

TEST(ID3v1Load, ResultCodes)
{
    struct Case {
        const char* name;
        Bytes content;
        TID3v1LoadResult result;
    };
    // The Lyrics3 block ends with six digits for its size and "LYRICS200", and the 128-byte tag
    // follows.
    Bytes badLyrics = Audio + Lyrics3({{"ETT", "x"}}) + V1Tag({.Title = "t"});
    // The six size digits stand 143 bytes before the end.
    badLyrics[badLyrics.size() - 143 + 2] = 'x';
    Bytes badFieldSize = Audio + Lyrics3({{"ETT", "x"}}) + V1Tag({.Title = "t"});
    // Counting back from the end: 128 tag bytes, 9 of "LYRICS200", 6 size digits, the one data
    // byte "x", then the five digits of the ETT field's size.
    const size_t fieldSizeAt = badFieldSize.size() - 128 - 9 - 6 - 1 - 5;
    badFieldSize[fieldSizeAt] = '?';
    const Case cases[] = {
        {"no TAG", Audio, TID3v1LoadResult::NoTag},
        {"empty stream", {}, TID3v1LoadResult::NoTag},
        {"tag only, no audio", V1Tag({.Title = "t"}), TID3v1LoadResult::Loaded},
        {"TAG too short", S("TAGabc"), TID3v1LoadResult::Loaded},
        {"Lyrics3 size digits not digits", badLyrics, TID3v1LoadResult::ReadFailed},
        {"Lyrics3 field size not digits", badFieldSize, TID3v1LoadResult::ReadFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v1 = LoadV1(c.content);
        EXPECT_EQ(v1->Result, c.result);
        // A failed load must leave no text and no Lyrics3 frames behind.
        if (c.result != TID3v1LoadResult::Loaded) {
            EXPECT_FALSE(v1->Tag.Loaded);
            EXPECT_TRUE(v1->Tag.Title.empty());
            EXPECT_TRUE(v1->Tag.LyricsFrames.empty());
        }
    }
}

TEST(ID3v1Load, FileResultCodes)
{
    TempDir dir;
    TID3v1Tag tag;
    EXPECT_EQ(tag.LoadFromFile(dir.File("missing.mp3")), TID3v1LoadResult::FileMissing);
    // A file without a tag leaves SourceFileName empty, and only a successful load sets it.
    EXPECT_EQ(tag.LoadFromFile(dir.Write("none.mp3", Audio)), TID3v1LoadResult::NoTag);
    EXPECT_TRUE(tag.SourceFileName.empty());
    const auto path = dir.Write("tagged.mp3", Audio + V1Tag({.Title = "t"}));
    EXPECT_EQ(tag.LoadFromFile(path), TID3v1LoadResult::Loaded);
    EXPECT_EQ(tag.SourceFileName, path);
}

TEST(ID3v1Load, Genres)
{
    struct Case {
        int byte;
        std::u16string genre, orOther;
    };
    // With TreatUnknownGenresAsOther, both byte 255 and a byte past the named genres read as
    // "Other". Without it, 255 gives an empty genre and 200 gives its number as text.
    const Case cases[] = {
        {17, u"Rock", u"Rock"},          {255, u"", u"Other"},    {200, u"200", u"Other"},
        {191, u"Psybient", u"Psybient"}, {0, u"Blues", u"Blues"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(LoadV1(V1Tag({.Genre = c.byte}))->Tag.Genre, c.genre);
        auto other = std::make_unique<TID3v1Tag>();
        other->TreatUnknownGenresAsOther = true;
        TMemoryStream stream(V1Tag({.Genre = c.byte}));
        ASSERT_EQ(other->LoadFromStream(stream), TID3v1LoadResult::Loaded);
        EXPECT_EQ(other->Genre, c.orOther);
    }
}

TEST(ID3v1Genres, TextToIndex)
{
    struct Case {
        std::u16string text;
        int index;
    };
    // Matching is case-sensitive: "rock" is not "Rock" and falls back to 12, as do the empty text,
    // a number too large to parse and a negative one. "300" is out of the byte range but gives 44.
    // Both spellings of Psychadelic give 67.
    const Case cases[] = {
        {u"Rock", 17},        {u"rock", 12},        {u"", 12},          {u"200", 200},         {u"300", 44},
        {u"Psychadelic", 67}, {u"Psychedelic", 67}, {u"Psybient", 191}, {u"Drum & Bass", 127}, {u"99999999999", 12},
        {u"-5", 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GenreTextToIndex(c.text), c.index) << std::string(c.text.begin(), c.text.end());
    // Every index from 0 to 191 must survive a trip through its text and back.
    for (int i = 0; i < 192; ++i)
        EXPECT_EQ(GenreTextToIndex(GenreIndexToText(static_cast<uint8_t>(i))), i);
    EXPECT_EQ(ID3v1Genres[14].Name, u"R&B");
    EXPECT_EQ(ID3v1Genres[123].Name, u"A capella");
}

TEST(ID3v1Lyrics3, FieldsReplaceTruncatedTexts)
{
    const std::string longTitle = "A Title That Is Longer Than Thirty Bytes";
    const auto block =
        Lyrics3({{"IND", "011"}, {"ETT", longTitle}, {"EAR", "Someone Else"}, {"EAL", "Album X"}, {"LYR", "la la"}});
    // The ETT title is longer than 30 bytes and starts with what the 30-byte ID3v1 title holds, so
    // it replaces that title. "Someone Else" does not contain "Artist", so the artist stays.
    auto v1 = LoadV1(Audio + block + V1Tag({.Title = longTitle, .Artist = "Artist", .Album = ""}));
    ASSERT_EQ(v1->Result, TID3v1LoadResult::Loaded);
    const TID3v1Tag& tag = v1->Tag;
    EXPECT_EQ(tag.LyricsSize(), block.size());
    EXPECT_EQ(tag.Title, std::u16string(longTitle.begin(), longTitle.end()));
    EXPECT_EQ(tag.Artist, u"Artist") << "EAR does not contain the ID3v1 artist";
    EXPECT_EQ(tag.Album, u"Album X") << "an empty album is always replaced";
    // Both flags are expected to come from the IND field "011".
    EXPECT_TRUE(tag.LyricsHasTimeStamp);
    EXPECT_TRUE(tag.InhibitTracksForRandomSelection);
    ASSERT_EQ(tag.LyricsFrames.size(), 5u);
    EXPECT_EQ(tag.LyricsFrames[4]->ID, u"LYR");
    EXPECT_EQ(tag.LyricsFrames[4]->Data, u"la la");
    // Each frame points back to the tag that loaded it.
    EXPECT_EQ(tag.LyricsFrames[0]->Parent, &tag);
}

TEST(ID3v1Lyrics3, BlockWithoutBeginMarkerKeepsItsSize)
{
    Bytes block = Lyrics3({{"ETT", "Long Title"}});
    // Without "LYRICSBEGIN" no frames are read and the title stays, but the block's size is still
    // counted.
    block[0] = 'X';
    auto v1 = LoadV1(Audio + block + V1Tag({.Title = "Short"}));
    ASSERT_EQ(v1->Result, TID3v1LoadResult::Loaded);
    EXPECT_EQ(v1->Tag.Title, u"Short");
    EXPECT_EQ(v1->Tag.LyricsSize(), block.size());
    EXPECT_TRUE(v1->Tag.LyricsFrames.empty());
}

TEST(ID3v1Lyrics3, FieldClaimingMoreThanTheFileIsBounded)
{
    // A field size of 99999 in a tiny file: the missing bytes read as zero and the load ends.
    Bytes content = S("LYRICSBEGIN") + S("ETT99999") + S("abc");
    // The block here is 11 + 8 + 3 = 22 bytes, so the six size digits are "000022". The array has
    // room for those six and the terminating zero.
    char total[8];
    std::snprintf(total, sizeof total, "%06zu", content.size());
    content = content + S(total) + S("LYRICS200") + V1Tag({.Title = "abc"});
    auto v1 = LoadV1(content);
    ASSERT_EQ(v1->Result, TID3v1LoadResult::Loaded);
    ASSERT_EQ(v1->Tag.LyricsFrames.size(), 1u);
    // The frame still reports the 99999 bytes its field size claims, although the file holds only
    // three of them.
    EXPECT_EQ(v1->Tag.LyricsFrames[0]->Data.size(), 99999u);
}

TEST(ID3v1Save, BytesWritten)
{
    struct Case {
        const char* name;
        std::u16string comment;
        int track;
        uint8_t byte125, byte126;
    };
    const Case cases[] = {
        {"28-byte comment carries the track", std::u16string(28, u'c'), 5, 0, 5},
        {"29-byte comment leaves no room", std::u16string(29, u'c'), 5, 'c', 0},
        {"30-byte comment", std::u16string(30, u'c'), 5, 'c', 'c'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TID3v1Tag tag;
        // In Windows-1252 the title becomes "Caf\xE9 \x80 ?": the Chinese character has no code
        // there and turns into '?'. That is 8 bytes, and the zero at byte 11 pads the rest of the
        // title.
        tag.Title = u"Caf\u00E9 \u20AC \u4E2D";
        tag.Comment = c.comment;
        tag.Track = static_cast<uint8_t>(c.track);
        tag.Genre = u"Rock";
        TMemoryStream stream(Audio);
        ASSERT_EQ(tag.SaveToStream(stream), TID3v1SaveResult::Saved);
        const auto& out = stream.Bytes();
        ASSERT_EQ(out.size(), Audio.size() + 128);
        const uint8_t* t = out.data() + Audio.size();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t), 3), "TAG");
        // The comment starts at byte 97. A 28-byte comment leaves byte 125 zero, so byte 126 holds
        // the track. A 29-byte comment fills byte 125, and byte 126 stays zero because the track
        // is dropped.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 3), 8), "Caf\xE9 \x80 ?");
        EXPECT_EQ(t[11], 0);
        EXPECT_EQ(t[125], c.byte125);
        EXPECT_EQ(t[126], c.byte126);
        EXPECT_EQ(t[127], 17);
    }
}

TEST(ID3v1Save, GenreBytes)
{
    // The save maps genre text to a byte with the same rules that GenreTextToIndex follows.
    const std::pair<std::u16string, int> cases[] = {{u"Rock", 17}, {u"rock", 12}, {u"", 12},
                                                    {u"200", 200}, {u"300", 44},  {u"Psychadelic", 67}};
    for (const auto& [genre, byte] : cases) {
        TID3v1Tag tag;
        tag.Genre = genre;
        TMemoryStream stream;
        // On an empty stream the tag is the whole output, so byte 127 is the genre byte.
        ASSERT_EQ(tag.SaveToStream(stream), TID3v1SaveResult::Saved);
        EXPECT_EQ(stream.Bytes()[127], byte);
    }
}

TEST(ID3v1Save, FilesOverwriteAppendAndCreate)
{
    TempDir dir;
    const Bytes lyrics = Lyrics3({{"ETT", "Long"}});
    const auto withTag = dir.Write("with.mp3", Audio + lyrics + V1Tag({.Title = "Old"}));
    const auto without = dir.Write("without.mp3", Audio);
    const auto missing = dir.File("new.mp3");
    // Three cases: an existing tag is overwritten in place behind the Lyrics3 block, a file
    // without a tag gets one appended, and a missing file is created holding the tag alone.
    for (const auto& path : {withTag, without, missing}) {
        TID3v1Tag tag;
        tag.Title = u"New";
        ASSERT_EQ(tag.SaveToFile(path), TID3v1SaveResult::Saved);
        EXPECT_EQ(tag.SourceFileName, path);
    }
    const auto a = TempDir::Read(withTag);
    EXPECT_EQ(a.size(), Audio.size() + lyrics.size() + 128);
    EXPECT_TRUE(std::equal(lyrics.begin(), lyrics.end(), a.begin() + static_cast<long>(Audio.size())));
    EXPECT_EQ(TempDir::Read(without).size(), Audio.size() + 128);
    EXPECT_EQ(TempDir::Read(missing).size(), 128u);

    TID3v1Tag reread;
    ASSERT_EQ(reread.LoadFromFile(withTag), TID3v1LoadResult::Loaded);
    // On reload the ETT field does not replace the saved title, because "Long" does not contain
    // "New".
    EXPECT_EQ(reread.Title, u"New") << "the ETT field holds 'Long', which does not contain 'New'";

    TID3v1Tag nowhere;
    // The save must neither create the missing folders nor leave anything behind.
    EXPECT_EQ(nowhere.SaveToFile(dir.File("no/such/folder.mp3")), TID3v1SaveResult::OpenFailed);
    EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
}

TEST(Windows1252, RoundTripAndReplacement)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // All 256 bytes must survive the conversion to UTF-16 and back.
    EXPECT_EQ(UnicodeToAnsi(AnsiToUnicode(all)), all);
    EXPECT_EQ(AnsiToUnicode("\x80\x9F\xFF"), u"\u20AC\u0178\u00FF");
    // A character outside Windows-1252 becomes one '?', even when it takes a surrogate pair in
    // UTF-16, as U+1F600 does.
    EXPECT_EQ(UnicodeToAnsi(u"\u4E2D\U0001F600x"), "??x");
}

TEST(ID3v1Save, PreservesTheModificationTimeOnRequest)
{
    TempDir dir;
    const auto path = dir.Write("dated.mp3", Audio);
    // Whole seconds, which every system's file times hold.
    const auto old = std::chrono::floor<std::chrono::seconds>(std::filesystem::file_time_type::clock::now() -
                                                              std::chrono::hours(24 * 30));
    std::filesystem::last_write_time(path, old);
    TID3v1Tag tag;
    tag.PreserveFileDateTime = true;
    tag.Title = u"x";
    ASSERT_EQ(tag.SaveToFile(path), TID3v1SaveResult::Saved);
    EXPECT_EQ(std::filesystem::last_write_time(path), old);
    // With the flag cleared, the same save must move the time away from the old value.
    tag.PreserveFileDateTime = false;
    ASSERT_EQ(tag.SaveToFile(path), TID3v1SaveResult::Saved);
    EXPECT_NE(std::filesystem::last_write_time(path), old);
}
