// A song's columns from a file's ID3v1 and ID3v2 tags, as the import and Sync Music take them, and the
// play-time text.
#include <gtest/gtest.h>

#include "mpeg_file.h"
#include "tag_builder.h"
#include "tag_columns.h"
#include "temp_dir.h"

using namespace tagtest;
using namespace tandrel;
using library::chooseTagColumns;
using library::formatPlayTime;
using library::TagColumns;

namespace {

// Builds an ID3v2 text-frame body: encoding byte 1 (UTF-16 with byte-order mark), the
// little-endian mark FF FE, the value in UTF-16LE and a two-byte zero terminator.
Bytes Text(const std::u16string& Value)
{
    return B({1, 0xFF, 0xFE}) + Utf16LE(Value) + B({0, 0});
}

// About two seconds of 128 kbit/s frames with an Info header: a running time of exactly
// (100 × 1152 − 576 − 1260) / 44100 s, 2.57 s.
Bytes AudioOf100Frames()
{
    Bytes audio = MpegFrame(Mpeg1Header, Mpeg1FrameSize, XingBody("Info", 100, B({0x24, 0x04, 0xEC})));
    // The other 99 frames are plain, so the file holds exactly the 100 frames the Info header
    // counts. The 2.57 s running time then formats as "00:02", because the seconds are not rounded
    // up.
    for (int i = 1; i < 100; ++i)
        audio = audio + MpegFrame(Mpeg1Header, Mpeg1FrameSize);
    return audio;
}

// The column path comes from Location, not from the temp file's real path, which is why every
// expected path is "/music/x.mp3" or the given location. Each call writes under the same name,
// song.mp3.
TagColumns Choose(const TempDir& Dir, const Bytes& Content, const std::u16string& Location = u"/music/x.mp3",
                  const library::SongPolicy& Policy = library::importPolicy)
{
    const auto path = Dir.Write("song.mp3", Content);
    id3::TMpegFile file;
    file.LoadFromFile(path);
    return chooseTagColumns(file, Location, Policy);
}

// Compares field by field so a failure names the column. The case tables give values in this same
// order: title, artist, album, year, genre, unid, time, path, skip.
void ExpectColumns(const TagColumns& got, const TagColumns& want)
{
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.artist, want.artist);
    EXPECT_EQ(got.album, want.album);
    EXPECT_EQ(got.year, want.year);
    EXPECT_EQ(got.genre, want.genre);
    EXPECT_EQ(got.unid, want.unid);
    EXPECT_EQ(got.time, want.time);
    EXPECT_EQ(got.path, want.path);
    EXPECT_EQ(got.skip, want.skip);
}

}  // namespace

TEST(FormatPlayTime, MinutesAndSeconds)
{
    // Minutes are shown modulo 60 and seconds are truncated. For example, 3725000 ms is 3725 s,
    // which is 62 min 5 s and shows as "02:05". 4294967296 ms is 4294967 s, which is 71582 min 47
    // s and shows as "02:47". A negative time keeps its signs: -61000 ms is -61 s, which gives -1
    // min and -1 s, so "-1:-1". The value 4294967295 shows "00:00" even though one more gives
    // "02:47".
    const std::pair<int64_t, const char16_t*> cases[] = {
        {0, u"00:00"},       {999, u"00:00"},          {59999, u"00:59"},        {60000, u"01:00"},
        {3725000, u"02:05"}, {4294967295LL, u"00:00"}, {4294967296LL, u"02:47"}, {599000, u"09:59"},
        {-61000, u"-1:-1"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(formatPlayTime(ms), text) << ms;
    // Seconds become whole milliseconds by rounding, not truncation, so 215.64 s gives 215640. A
    // value too large to convert, such as 1e300, gives 0.
    EXPECT_EQ(library::playTimeMilliseconds(215.64), 215640);
    EXPECT_EQ(library::playTimeMilliseconds(-0.0015), -1);
    EXPECT_EQ(library::playTimeMilliseconds(1e300), 0);
}

TEST(TagColumns, WhichTagFillsWhichColumn)
{
    const Bytes v1 =
        V1Tag({.Title = "V1 Title", .Artist = "V1 Artist", .Album = "V1 Album", .Year = "1999", .Genre = 35});
    // The ID3v2 tag sets its own artist (TPE1) and genre "(17)", but the expectations show that
    // the artist still comes from ID3v1. The genre number maps through the ID3v1 list: 17 is Rock
    // and 35 is House.
    const Bytes v2 = Tag(3, 0,
                         Frame23("TIT2", Text(u"V2 Title")) + Frame23("TPE1", Text(u"V2 Artist")) +
                             Frame23("TALB", Text(u"V2 Album")) + Frame23("TYER", Text(u"2021")) +
                             Frame23("TCON", Text(u"(17)")) + Frame23("TMED", Text(u"98765")));
    // An empty title and an album of one space: both leave the ID3v1 values in place, so text that
    // is only blank counts as empty.
    const Bytes v2Empty = Tag(3, 0, Frame23("TIT2", Text(u"")) + Frame23("TALB", Text(u" ")));
    struct Case {
        const char* name;
        Bytes content;
        TagColumns expected;
    };
    // A song is skipped when its title or its artist ends up empty. Time is "00:00" whenever no
    // audio frames are found.
    const Case cases[] = {
        {"ID3v1 only",
         v1,
         {u"V1 Title", u"V1 Artist", u"V1 Album", u"1999", u"House", u"", u"00:00", u"/music/x.mp3", false}},
        {"ID3v2 texts replace, the artist stays ID3v1's, TMED gives the unid",
         v2 + v1,
         {u"V2 Title", u"V1 Artist", u"V2 Album", u"2021", u"Rock", u"98765", u"00:00", u"/music/x.mp3", false}},
        {"empty ID3v2 texts replace nothing",
         v2Empty + v1,
         {u"V1 Title", u"V1 Artist", u"V1 Album", u"1999", u"House", u"", u"00:00", u"/music/x.mp3", false}},
        {"ID3v2 only: no artist, skipped",
         v2,
         {u"V2 Title", u"", u"V2 Album", u"2021", u"Rock", u"98765", u"00:00", u"/music/x.mp3", true}},
        {"no title: skipped", V1Tag({.Artist = "A"}), {u"", u"A", u"", u"", u"", u"", u"00:00", u"/music/x.mp3", true}},
        {"no tags at all: skipped", Zeros(300), {u"", u"", u"", u"", u"", u"", u"00:00", u"/music/x.mp3", true}},
        {"running time also without tags",
         AudioOf100Frames(),
         {u"", u"", u"", u"", u"", u"", u"00:02", u"/music/x.mp3", true}},
        {"running time with ID3v1 only",
         AudioOf100Frames() + v1,
         {u"V1 Title", u"V1 Artist", u"V1 Album", u"1999", u"House", u"", u"00:02", u"/music/x.mp3", false}},
    };
    // One directory serves every case.
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectColumns(Choose(dir, c.content), c.expected);
    }
}

TEST(SongPolicy, ImportAndMp3SyncPartWays)
{
    const Bytes v1 =
        V1Tag({.Title = "V1 Title", .Artist = "V1 Artist", .Album = "V1 Album", .Year = "1999", .Genre = 35});
    // The year carries a time of day, and both policies keep only the date part, "2021-06-01".
    const Bytes v2 = Tag(3, 0,
                         Frame23("TIT2", Text(u"V2 Title")) + Frame23("TALB", Text(u"V2 Album")) +
                             Frame23("TYER", Text(u"2021-06-01T12:00")) + Frame23("TCON", Text(u"(17)")) +
                             Frame23("TMED", Text(u"98765")));
    const std::u16string at = u"/music/x.mp3";
    struct Case {
        const char* name;
        Bytes content;
        TagColumns import, mp3Sync;
    };
    // Under Sync Music the album always comes from ID3v1 and the genre is empty. The running time
    // is given only when an ID3v2 tag is present. The song is skipped when the artist is 1 or 2
    // characters, even with a 3-character title; import keeps these songs.
    const Case cases[] = {
        {"both tags: the album stays ID3v1's and there is no genre for Sync Music",
         v2 + AudioOf100Frames() + v1,
         {u"V2 Title", u"V1 Artist", u"V2 Album", u"2021-06-01", u"Rock", u"98765", u"00:02", at, false},
         {u"V2 Title", u"V1 Artist", u"V1 Album", u"2021-06-01", u"", u"98765", u"00:02", at, false}},
        {"ID3v1 only: Sync Music has no running time",
         AudioOf100Frames() + v1,
         {u"V1 Title", u"V1 Artist", u"V1 Album", u"1999", u"House", u"", u"00:02", at, false},
         {u"V1 Title", u"V1 Artist", u"V1 Album", u"1999", u"", u"", u"", at, false}},
        {"artist of 2 characters: Sync Music passes the song by",
         V1Tag({.Title = "Song", .Artist = "AB"}),
         {u"Song", u"AB", u"", u"", u"", u"", u"00:00", at, false},
         {u"Song", u"AB", u"", u"", u"", u"", u"", at, true}},
        {"title of 3 characters and artist of 1",
         V1Tag({.Title = "Hey", .Artist = "X"}),
         {u"Hey", u"X", u"", u"", u"", u"", u"00:00", at, false},
         {u"Hey", u"X", u"", u"", u"", u"", u"", at, true}},
        {"title and artist of 3 characters",
         V1Tag({.Title = "Hey", .Artist = "XYZ"}),
         {u"Hey", u"XYZ", u"", u"", u"", u"", u"00:00", at, false},
         {u"Hey", u"XYZ", u"", u"", u"", u"", u"", at, false}},
        {"no tags",
         AudioOf100Frames(),
         {u"", u"", u"", u"", u"", u"", u"00:02", at, true},
         {u"", u"", u"", u"", u"", u"", u"", at, true}},
    };
    // Each case is chosen twice from the same bytes, once per policy, so the two expectations
    // differ only by policy.
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("import");
            ExpectColumns(Choose(dir, c.content, at, library::importPolicy), c.import);
        }
        {
            SCOPED_TRACE("Sync Music");
            ExpectColumns(Choose(dir, c.content, at, library::mp3SyncPolicy), c.mp3Sync);
        }
    }
}

TEST(TagColumns, CutsCountUTF16Units)
{
    // 99 letters and a character outside the BMP: the cut at 100 units splits the pair.
    const std::u16string longTitle = std::u16string(99, u'a') + u"\U0001F3B5" + u"tail";
    // The genre "(17)" expands to "Rock" followed by the rest of the text, and the result is cut
    // to 40 units.
    const std::u16string longGenre = u"(17)" + std::u16string(60, u'g');
    const std::u16string longUnid(80, u'7');
    const Bytes content = Tag(4, 0,
                              Frame24("TIT2", Text(longTitle)) + Frame24("TYER", Text(u"2019-05-01T10:00")) +
                                  Frame24("TCON", Text(longGenre)) + Frame24("TALB", Text(std::u16string(120, u'b'))) +
                                  Frame24("TMED", Text(longUnid))) +
                          V1Tag({.Title = "t", .Artist = "a"});
    TempDir dir;
    // A path of 251 units, which is cut to 200.
    const std::u16string location = u"/" + std::u16string(250, u'p');
    const TagColumns got = Choose(dir, content, location);
    // The cut counts UTF-16 units, so the title keeps 99 letters plus only the high half of the
    // surrogate pair.
    EXPECT_EQ(got.title, longTitle.substr(0, 100));
    EXPECT_EQ(got.title.size(), 100u);
    EXPECT_EQ(got.year, u"2019-05-01");
    EXPECT_EQ(got.genre, (u"Rock " + std::u16string(60, u'g')).substr(0, 40));
    EXPECT_EQ(got.album, std::u16string(100, u'b'));
    // The unid keeps all 80 units, while title and album are cut at 100.
    EXPECT_EQ(got.unid, longUnid);  // not cut
    EXPECT_EQ(got.path, location.substr(0, 200));
    EXPECT_FALSE(got.skip);
}
