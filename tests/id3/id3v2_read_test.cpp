/*
 * Exercises ID3v2 loading from memory streams and files: header results, where the frame list
 * ends, sizes and flags, extended headers, unsynchronisation, tags inside WAVE, RF64, AIFF, DSF
 * and DFF containers, searching, frame limits, and when ReadWhole may report that nothing was
 * skipped. LoadV2 keeps each load's result next to its tag. Most cases run both with and without
 * buffering, so both read paths must agree. Tags are assembled with the tag_builder helpers Tag
 * and Frame22/23/24, and plain audio bytes are often appended after the tag so that reading past
 * the tag's end would show up in the results.
 */
#include <gtest/gtest.h>

#include "id3v2_tag.h"
#include "memory_stream.h"
#include "tag_builder.h"
#include "temp_dir.h"

using namespace tandrel::id3;
using namespace tagtest;

namespace {

// Filler that does not start with ID3: on its own it loads as NoTag, and after a tag it tests that
// the reader stops at the tag's end.
const Bytes Audio = Bytes(64, 0x55);

// Pairs the load result with the tag it filled, so a single helper call gives both.
struct Loaded {
    TID3v2LoadResult Result = TID3v2LoadResult::Loaded;
    TID3v2Tag Tag;
};

// Buffered is passed straight to LoadFromStream; the stream is read from its start.
std::unique_ptr<Loaded> LoadV2(const Bytes& Content, bool Buffered = true)
{
    auto loaded = std::make_unique<Loaded>();
    TMemoryStream stream(Content);
    loaded->Result = loaded->Tag.LoadFromStream(stream, Buffered);
    return loaded;
}

std::vector<std::string> Ids(TID3v2Frames& Frames)
{
    std::vector<std::string> ids;
    for (const auto& f : Frames.Frames)
        ids.push_back(FrameIDToText(f->ID));
    return ids;
}

// at() throws on a bad index, so a wrong frame count fails the test instead of reading out of
// bounds.
Bytes Content(TID3v2Tag& Tag, int Index)
{
    return Tag.Frames.at(static_cast<size_t>(Index))->Stream.Bytes();
}

// Text frame content: encoding byte 0 followed by the text, so Title is 6 bytes long.
const Bytes Title = B({0}) + S("Title");
const Bytes Artist = B({0}) + S("Artist");

}  // namespace

TEST(ID3v2Load, HeaderResults)
{
    struct Case {
        const char* name;
        Bytes content;
        TID3v2LoadResult result;
        int major;
        bool loaded;
    };
    // major is the MajorVersion expected afterwards. It stays 3 when no tag or no complete header
    // is found, but takes the version read when that version is unsupported (5 and 1).
    const Case cases[] = {
        {"no ID3 at offset 0", Audio, TID3v2LoadResult::NoTag, 3, false},
        {"empty stream", {}, TID3v2LoadResult::NoTag, 3, false},
        {"version 5", S("ID3") + B({5, 0, 0}) + SyncSafe(0), TID3v2LoadResult::UnsupportedVersion, 5, false},
        {"version 1", S("ID3") + B({1, 0, 0}) + SyncSafe(0), TID3v2LoadResult::UnsupportedVersion, 1, false},
        {"header cut after the version", S("ID3") + B({3, 0}), TID3v2LoadResult::HeaderReadFailed, 3, false},
        {"header cut in the size", S("ID3") + B({3, 0, 0, 0}), TID3v2LoadResult::HeaderReadFailed, 3, false},
        {"empty 2.3 tag", Tag(3, 0, {}) + Audio, TID3v2LoadResult::Loaded, 3, true},
        {"2.4 tag", Tag(4, 0, Frame24("TIT2", Title)), TID3v2LoadResult::Loaded, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool buffered : {true, false}) {
            auto v2 = LoadV2(c.content, buffered);
            EXPECT_EQ(v2->Result, c.result);
            EXPECT_EQ(v2->Tag.MajorVersion, c.major);
            EXPECT_EQ(v2->Tag.Loaded, c.loaded);
            if (c.result != TID3v2LoadResult::Loaded) {
                // A load that does not succeed must leave no frames behind.
                EXPECT_EQ(v2->Tag.FrameCount(), 0);
            }
        }
    }
}

TEST(ID3v2Load, FrameListEnds)
{
    struct Case {
        const char* name;
        Bytes content;
        std::vector<std::string> ids;
        bool error;
    };
    const Bytes two = Frame23("TIT2", Title) + Frame23("TPE1", Artist);
    // Of these, only a frame whose size overruns the tag sets FError. A lower-case ID, zero
    // padding or a frame cut by the end of the stream ends the list quietly, and a size-0 tag
    // reads nothing even though frame bytes follow it.
    const Case cases[] = {
        {"zero padding ends the list", Tag(3, 0, two, 100) + Audio, {"TIT2", "TPE1"}, false},
        {"garbage id ends the list",
         Tag(3, 0, two + S("tit2") + BigEndian(1) + B({0, 0, 'x'})) + Audio,
         {"TIT2", "TPE1"},
         false},
        {"frame larger than the tag ends the list",
         Tag(3, 0,
             Frame23("TIT2", Title) + S("TPE1") + BigEndian(100000) + B({0, 0}) + Zeros(40) + Frame23("TALB", Artist)) +
             Audio,
         {"TIT2", "TPE1"},
         true},
        {"zero-size frame stays, empty",
         Tag(3, 0, Frame23("TMED", {}) + Frame23("TIT2", Title)),
         {"TMED", "TIT2"},
         false},
        {"frame cut by the end of the stream",
         Tag(3, 0, Frame23("TIT2", Title) + S("TPE1") + BigEndian(30) + B({0, 0, 1, 2, 3})),
         {"TIT2", "TPE1"},
         false},
        {"tag of size 0 reads no frames even if some follow", Tag(3, 0, {}) + Frame23("TIT2", Title), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v2 = LoadV2(c.content);
        EXPECT_EQ(v2->Result, TID3v2LoadResult::Loaded);
        EXPECT_EQ(Ids(v2->Tag), c.ids);
        EXPECT_EQ(v2->Tag.FError, c.error);
    }
}

TEST(ID3v2Load, OversizedAndTruncatedFramesAreEmpty)
{
    // The frame whose size runs past the tag is still listed, but with empty content.
    auto big = LoadV2(Tag(3, 0, Frame23("TIT2", Title) + S("TPE1") + BigEndian(100000) + B({0, 0}) + Zeros(40)));
    ASSERT_EQ(big->Tag.FrameCount(), 2);
    EXPECT_TRUE(Content(big->Tag, 1).empty());
    // The same holds for a frame cut off by the end of the stream, and the frame before it stays
    // intact.
    auto cut = LoadV2(Tag(3, 0, Frame23("TIT2", Title) + S("TPE1") + BigEndian(30) + B({0, 0, 1, 2, 3})));
    ASSERT_EQ(cut->Tag.FrameCount(), 2);
    EXPECT_TRUE(Content(cut->Tag, 1).empty());
    EXPECT_EQ(Content(cut->Tag, 0), Title);
}

TEST(ID3v2Load, HeaderFieldsAndSizes)
{
    // Flag 0x20 is the experimental bit, and the final 10 is padding.
    auto v2 = LoadV2(Tag(3, 0x20, Frame23("TIT2", Title), 10) + Audio);
    ASSERT_EQ(v2->Result, TID3v2LoadResult::Loaded);
    EXPECT_EQ(v2->Tag.Size, 10u + 10 + Title.size() + 10);
    EXPECT_EQ(v2->Tag.CodedSize, static_cast<uint32_t>(10 + Title.size() + 10));
    EXPECT_TRUE(v2->Tag.Experimental);
    EXPECT_FALSE(v2->Tag.Unsynchronised);
    EXPECT_EQ(v2->Tag.Flags, 0x20);
    // 36 tag bytes plus 64 audio bytes = 100.
    EXPECT_EQ(v2->Tag.FileSize(), static_cast<int64_t>(v2->Tag.Size + Audio.size()));
    EXPECT_EQ(v2->Tag.FPosition, 0);
    EXPECT_EQ(v2->Tag.PaddingSize, 0u);

    // Sync-safe sizes ignore the high bit of every byte.
    const uint8_t coded[4] = {0x81, 0x80, 0x80, 0xFF};
    // Only the low seven bits of each byte count: 0x81 contributes 1 << 21, each 0x80 contributes
    // 0, and 0xFF contributes 0x7F, for 0x20007F.
    EXPECT_EQ(SyncSafeToInt(coded), (1u << 21) | 0x7F);
}

TEST(ID3v2Load, FrameFlagsAndExtraHeaderBytes)
{
    struct Case {
        const char* name;
        int major;
        Bytes frame;
        uint16_t flags;
        Bytes content;
        bool tagAlter, fileAlter, readOnly, compressed, encrypted, grouping, dli;
        uint32_t dliValue;
        int group, method;
    };
    const Bytes data = S("xyz");
    // In every case, Stream holds only the data left after the extra header bytes are stripped,
    // and Size equals its length. In 2.3 the bytes come in the order data length, then encryption
    // method, then group, and the length 00 00 01 00 reads as plain 256. In 2.4 the order is
    // group, encryption method, then data length, and the same four bytes read sync-safe as 128.
    const Case cases[] = {
        {"2.4 status 0x40 is tag-alter only", 4, Frame24("TXXX", data, 0x4000), 0x4000, data, true, false, false, false,
         false, false, false, 0, 0, 0},
        {"2.3 status bits", 3, Frame23("TXXX", data, 0xE000), 0xE000, data, true, true, true, false, false, false,
         false, 0, 0, 0},
        {"2.3 compressed keeps the decompressed size", 3, Frame23("TXXX", B({0, 0, 1, 0}) + data, 0x0080), 0x0080, data,
         false, false, false, true, false, false, true, 256, 0, 0},
        {"2.3 compressed, encrypted and grouped: extras in order", 3,
         Frame23("TXXX", B({0, 0, 0, 9, 0x81, 0x42}) + data, 0x00E0), 0x00E0, data, false, false, false, true, true,
         true, true, 9, 0x42, 0x81},
        {"2.4 grouping, encryption and data length in order", 4,
         Frame24("TXXX", B({0x42, 0x81, 0, 0, 1, 0}) + data, 0x0045), 0x0045, data, false, false, false, false, true,
         true, true, 128, 0x42, 0x81},
        {"2.4 compressed flag without data length", 4, Frame24("TXXX", data, 0x0008), 0x0008, data, false, false, false,
         true, false, false, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A TIT2 follows so that the next frame must be found after the stripped bytes. Its 6-byte
        // size reads the same plain or sync-safe, so Frame23 also works inside the 2.4 tag.
        auto v2 = LoadV2(Tag(c.major, 0, c.frame + Frame23("TIT2", Title)));
        ASSERT_EQ(v2->Tag.FrameCount(), 2);
        const TID3v2Frame& f = *v2->Tag.Frames[0];
        EXPECT_EQ(f.Flags, c.flags);
        EXPECT_EQ(f.Stream.Bytes(), c.content);
        EXPECT_EQ(f.Size, c.content.size());
        EXPECT_EQ(f.TagAlterPreservation, c.tagAlter);
        EXPECT_EQ(f.FileAlterPreservation, c.fileAlter);
        EXPECT_EQ(f.ReadOnly, c.readOnly);
        EXPECT_EQ(f.Compressed, c.compressed);
        EXPECT_EQ(f.Encrypted, c.encrypted);
        EXPECT_EQ(f.GroupingIdentity, c.grouping);
        EXPECT_EQ(f.DataLengthIndicator, c.dli);
        EXPECT_EQ(f.DataLengthIndicatorValue, c.dliValue);
        EXPECT_EQ(f.GroupIdentifier, c.group);
        EXPECT_EQ(f.EncryptionMethod, c.method);
    }
}

TEST(ID3v2Load, ExtraHeaderBytesLargerThanTheFrameLeaveItEmpty)
{
    // Compressed with only two bytes of data: the frame stays empty and the next frame is found.
    auto v2 = LoadV2(Tag(3, 0, Frame23("TXXX", B({1, 2}), 0x0080) + Frame23("TIT2", Title)));
    EXPECT_EQ(Ids(v2->Tag), (std::vector<std::string>{"TXXX", "TIT2"}));
    EXPECT_TRUE(Content(v2->Tag, 0).empty());
    EXPECT_EQ(Content(v2->Tag, 1), Title);
}

TEST(ID3v2Load, ExtendedHeaders)
{
    const Bytes frames = Frame23("TIT2", Title) + Frame23("TPE1", Artist);
    {
        SCOPED_TRACE("flag set but frames start right away");
        // Flag 0x40 is set but no extended header follows. The loader reports none and still reads
        // the frames from that point.
        auto v2 = LoadV2(Tag(3, 0x40, frames));
        EXPECT_FALSE(v2->Tag.ExtendedHeader);
        EXPECT_EQ(Ids(v2->Tag), (std::vector<std::string>{"TIT2", "TPE1"}));
    }
    {
        SCOPED_TRACE("2.3 with CRC");
        // 2.3 extended header: size 10, flags 0x80 0x00 (CRC present), then eight more bytes that
        // end up in Data.
        auto v2 = LoadV2(Tag(3, 0x40, BigEndian(10) + B({0x80, 0, 0, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF}) + frames));
        EXPECT_TRUE(v2->Tag.ExtendedHeader);
        EXPECT_EQ(v2->Tag.ExtendedHeader3->Size, 10u);
        EXPECT_TRUE(v2->Tag.ExtendedHeader3->CRCPresent);
        EXPECT_EQ(v2->Tag.ExtendedHeader3->Data.Bytes(), B({0, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF}));
        EXPECT_EQ(Ids(v2->Tag), (std::vector<std::string>{"TIT2", "TPE1"}));
    }
    {
        SCOPED_TRACE("2.4 with update and restrictions");
        const Bytes f4 = Frame24("TIT2", Title);
        // 2.4 extended header: sync-safe size 9, one flag byte 0x50 (update and restrictions), an
        // empty update field, then a restrictions field of length 1 holding 0x3C. These last three
        // bytes are kept in ExtendedFlagsData.
        auto v2 = LoadV2(Tag(4, 0x40, SyncSafe(9) + B({1, 0x50, 0x00, 0x01, 0x3C}) + f4));
        ASSERT_TRUE(v2->Tag.ExtendedHeader);
        const auto& ext = *v2->Tag.ExtendedHeader4;
        EXPECT_EQ(ext.Size, 9u);
        EXPECT_TRUE(ext.TagIsAnUpdate);
        EXPECT_FALSE(ext.CRCPresent);
        EXPECT_TRUE(ext.TagRestrictions);
        EXPECT_EQ(ext.ExtendedFlagsDataSize, 3u);
        EXPECT_EQ(ext.ExtendedFlagsData, B({0x00, 0x01, 0x3C}));
        EXPECT_EQ(ext.TextEncodingRestrictions, 0);
        EXPECT_EQ(Ids(v2->Tag), std::vector<std::string>{"TIT2"});
    }
    {
        SCOPED_TRACE("2.3 header claiming more than the file");
        // The 0x7F bytes make a size far beyond the stream. The load still succeeds, with no
        // extended-header data kept.
        auto v2 = LoadV2(Tag(3, 0x40, B({0x7F, 0x7F, 0x7F, 0x7F, 0, 0})));
        EXPECT_EQ(v2->Result, TID3v2LoadResult::Loaded);
        EXPECT_EQ(v2->Tag.ExtendedHeader3->Data.GetSize(), 0);
    }
}

TEST(ID3v2Load, Unsynchronisation)
{
    struct Case {
        const char* name;
        Bytes content;
        Bytes expected;
    };
    // Tag flag 0x80 marks unsynchronisation. In 2.2 and 2.3 it affects every frame. In 2.4 only
    // the frame flag 0x0002 does, so the tag bit alone leaves the bytes unchanged. One 00 is
    // dropped after each FF that starts a pair.
    const Case cases[] = {
        {"2.3 tag-wide: FF 00 E0 reads FF E0", Tag(3, 0x80, Frame23("TXXX", B({0xFF, 0x00, 0xE0, 0x41}))),
         B({0xFF, 0xE0, 0x41})},
        {"2.3 tag-wide: trailing FF 00 loses the 00", Tag(3, 0x80, Frame23("TXXX", B({0x41, 0xFF, 0x00}))),
         B({0x41, 0xFF})},
        {"2.3 FF 00 00: only the first 00 goes", Tag(3, 0x80, Frame23("TXXX", B({0xFF, 0x00, 0x00}))), B({0xFF, 0x00})},
        {"2.4 frame with its own bit", Tag(4, 0, Frame24("TXXX", B({0xFF, 0x00, 0xE0}), 0x0002)), B({0xFF, 0xE0})},
        {"2.4 frame without it, tag bit set", Tag(4, 0x80, Frame24("TXXX", B({0xFF, 0x00, 0xE0}))),
         B({0xFF, 0x00, 0xE0})},
        {"2.2 tag-wide", Tag(2, 0x80, Frame22("TXX", B({0xFF, 0x00, 0xE0}))), B({0xFF, 0xE0})},
        {"2.3 without the tag bit is left alone", Tag(3, 0, Frame23("TXXX", B({0xFF, 0x00, 0xE0}))),
         B({0xFF, 0x00, 0xE0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v2 = LoadV2(c.content);
        ASSERT_EQ(v2->Tag.FrameCount(), 1);
        EXPECT_EQ(Content(v2->Tag, 0), c.expected);
        EXPECT_FALSE(v2->Tag.Unsynchronised);
        // Byte 5 of the built tag is its header flags byte. FWasUnsynchronised records the tag
        // bit, while Unsynchronised reads false because the bytes were already restored.
        EXPECT_EQ(v2->Tag.FWasUnsynchronised, (c.content[5] & 0x80) != 0);
        EXPECT_FALSE(v2->Tag.Frames[0]->Unsynchronised);
    }
}

TEST(ID3v2Load, UnsynchronisationKeptWhenNotRemovedAutomatically)
{
    TID3v2Tag tag;
    // With automatic removal off, the raw bytes and the Unsynchronised flag stay until
    // RemoveUnsynchronisationOnAllFrames is called, and that call then marks each frame as having
    // been unsynchronised.
    tag.AutoRemoveUnsynchronisation = false;
    TMemoryStream stream(Tag(3, 0x80, Frame23("TXXX", B({0xFF, 0x00, 0xE0}))));
    ASSERT_EQ(tag.LoadFromStream(stream), TID3v2LoadResult::Loaded);
    EXPECT_TRUE(tag.Unsynchronised);
    EXPECT_EQ(Content(tag, 0), B({0xFF, 0x00, 0xE0}));
    EXPECT_TRUE(tag.RemoveUnsynchronisationOnAllFrames());
    EXPECT_EQ(Content(tag, 0), B({0xFF, 0xE0}));
    EXPECT_TRUE(tag.Frames[0]->FWasUnsynchronised);
}

TEST(ID3v2Load, UnsynchronisationAcrossChunkBoundaries)
{
    // Chunks are 61440 bytes: put FF as the last byte of a chunk and 00 as the first of the next.
    const size_t chunk = 61440;
    struct Case {
        size_t ffAt;
        size_t expectedSize;
    };
    // The FF 00 pair either straddles the boundary, lies wholly in the first chunk, or starts the
    // second. In each case exactly one 00 is dropped from 2 * 61440 bytes, leaving 122879.
    const Case cases[] = {{chunk - 1, 2 * chunk - 1}, {chunk - 2, 2 * chunk - 1}, {chunk, 2 * chunk - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ffAt);
        Bytes data(2 * chunk, 0x11);
        data[c.ffAt] = 0xFF;
        data[c.ffAt + 1] = 0x00;
        TMemoryStream source(data), dest;
        RemoveUnsyncFromStream(source, dest);
        ASSERT_EQ(dest.Bytes().size(), c.expectedSize);
        EXPECT_EQ(dest.Bytes()[c.ffAt], 0xFF);
        // After the dropped 00, the next output byte is the original 0x11.
        EXPECT_EQ(dest.Bytes()[c.ffAt + 1], 0x11);
    }
    // After a dropped 00, the next byte does not count as following an FF.
    TMemoryStream source(B({0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00})), dest;
    RemoveUnsyncFromStream(source, dest);
    EXPECT_EQ(dest.Bytes(), B({0xFF, 0x00, 0xFF, 0xFF}));
}

TEST(ID3v2Load, ReloadingKeepsOnlyTheSecondFile)
{
    TID3v2Tag tag;
    TMemoryStream first(Tag(3, 0, Frame23("TIT2", Title) + Frame23("TPE1", Artist)));
    ASSERT_EQ(tag.LoadFromStream(first), TID3v2LoadResult::Loaded);
    TMemoryStream second(Tag(4, 0, Frame24("TALB", Title)));
    ASSERT_EQ(tag.LoadFromStream(second), TID3v2LoadResult::Loaded);
    EXPECT_EQ(Ids(tag), std::vector<std::string>{"TALB"});
    EXPECT_EQ(tag.MajorVersion, 4);
    TMemoryStream none(Audio);
    // A load that finds no tag clears the frames of the previous load and resets MajorVersion to 3
    // and Loaded to false.
    EXPECT_EQ(tag.LoadFromStream(none), TID3v2LoadResult::NoTag);
    EXPECT_EQ(tag.FrameCount(), 0);
    EXPECT_EQ(tag.MajorVersion, 3);
    EXPECT_FALSE(tag.Loaded);
}

TEST(ID3v2Load, CoverArtSkippedOnRequest)
{
    const Bytes apic = B({0}) + S("image/png") + B({0, 3, 0}) + Bytes(3000, 0x89);
    TID3v2Tag tag;
    // With cover-art parsing off, the APIC frame is listed but its bytes are skipped, which is why
    // ReadWhole must report false.
    tag.ParseCoverArts = false;
    TMemoryStream stream(Tag(3, 0, Frame23("APIC", apic) + Frame23("TIT2", Title)));
    ASSERT_EQ(tag.LoadFromStream(stream), TID3v2LoadResult::Loaded);
    EXPECT_EQ(Ids(tag), (std::vector<std::string>{"APIC", "TIT2"}));
    EXPECT_TRUE(Content(tag, 0).empty());
    EXPECT_EQ(Content(tag, 1), Title);
    // The picture was not read, so saving would drop it.
    EXPECT_FALSE(tag.ReadWhole());
}

TEST(ID3v2Load, FromFile)
{
    TempDir dir;
    TID3v2Tag tag;
    // Both a missing file and a directory give OpenFailed, and ReadWhole stays false.
    EXPECT_EQ(tag.LoadFromFile(dir.File("missing.mp3")), TID3v2LoadResult::OpenFailed);
    EXPECT_FALSE(tag.ReadWhole());
    EXPECT_EQ(tag.LoadFromFile(dir.Path().string()), TID3v2LoadResult::OpenFailed) << "a folder is no file";
    const auto none = dir.Write("plain.mp3", Audio);
    // A readable file without a tag records SourceFileName and counts as read whole.
    EXPECT_EQ(tag.LoadFromFile(none), TID3v2LoadResult::NoTag);
    EXPECT_TRUE(tag.ReadWhole());
    EXPECT_EQ(tag.SourceFileName, none);
    const auto v5 = dir.Write("v5.mp3", S("ID3") + B({5, 0, 0}) + SyncSafe(0));
    EXPECT_EQ(tag.LoadFromFile(v5), TID3v2LoadResult::UnsupportedVersion);
    // An unsupported version clears SourceFileName again.
    EXPECT_TRUE(tag.SourceFileName.empty());
    const auto good = dir.Write("good.mp3", Tag(3, 0, Frame23("TIT2", Title), 2000) + Audio);
    for (const bool buffered : {true, false}) {
        EXPECT_EQ(tag.LoadFromFile(good, buffered), TID3v2LoadResult::Loaded);
        EXPECT_EQ(tag.SourceFileName, good);
        EXPECT_EQ(tag.GetUnicodeText("TIT2"), u"Title");
    }
}

TEST(ID3v2Load, Containers)
{
    const Bytes id3 = Tag(3, 0, Frame23("TIT2", Title));
    // Little-endian 32-bit writer for the RIFF, RF64 and DSF sizes. le64 writes the low half
    // first.
    const auto le32 = [](uint32_t v) {
        return B({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)});
    };
    const auto le64 = [&](uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); };
    const Bytes fmt = S("fmt ") + le32(16) + Zeros(16);
    // A chunk of odd size is followed by one pad byte, which the chunk walk has to skip to reach
    // the id3 chunk.
    const Bytes odd = S("junk") + le32(3) + B({1, 2, 3, 0});  // odd chunk with its pad byte
    const Bytes wave = S("RIFF") + le32(0) + S("WAVE") + fmt + odd + S("id3 ") + le32(uint32_t(id3.size())) + id3;
    // The data chunk's 32-bit size is 0xFFFFFFFF, so its real length, 8, comes from the ds64
    // chunk. The 8 zeros that follow match it.
    const Bytes rf64 = S("RF64") + le32(0xFFFFFFFF) + S("WAVE") + S("ds64") + le32(28) + le64(0) + le64(8) + le64(0) +
                       le32(0) + S("data") + le32(0xFFFFFFFF) + Zeros(8) + S("ID32") + le32(uint32_t(id3.size())) + id3;
    const Bytes aiff = S("FORM") + BigEndian(0) + S("AIFF") + S("COMM") + BigEndian(18) + Zeros(18) + S("ID3 ") +
                       BigEndian(uint32_t(id3.size())) + id3;
    // The last 64-bit field points to offset 28, where the tag starts right after the DSD header.
    const Bytes dsf = S("DSD ") + le64(28) + le64(28 + id3.size()) + le64(28) + id3;
    const Bytes dff = S("FRM8") + Zeros(8) + S("DSD ") + S("FVER") + B({0, 0, 0, 0, 0, 0, 0, 4}) + Zeros(4) +
                      S("ID3 ") + Zeros(4) + BigEndian(uint32_t(id3.size())) + id3;
    const Bytes waveNoTag = S("RIFF") + le32(0) + S("WAVE") + fmt;
    // A chunk size far beyond the stream must end the search with NoTag rather than a failure.
    const Bytes waveHugeChunk = S("RIFF") + le32(0) + S("WAVE") + S("data") + le32(0x7FFFFFF0) + Zeros(8);
    struct Case {
        const char* name;
        Bytes content;
        TSourceFileType type;
        TID3v2LoadResult result;
    };
    const Case cases[] = {
        {"WAVE", wave, TSourceFileType::sftWAVE, TID3v2LoadResult::Loaded},
        {"RF64", rf64, TSourceFileType::sftRF64, TID3v2LoadResult::Loaded},
        {"AIFF", aiff, TSourceFileType::sftAIFF, TID3v2LoadResult::Loaded},
        {"DSF", dsf, TSourceFileType::sftDSF, TID3v2LoadResult::Loaded},
        {"DFF", dff, TSourceFileType::sftDFF, TID3v2LoadResult::Loaded},
        {"WAVE without tag", waveNoTag, TSourceFileType::sftWAVE, TID3v2LoadResult::NoTag},
        {"chunk larger than the file", waveHugeChunk, TSourceFileType::sftWAVE, TID3v2LoadResult::NoTag},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v2 = LoadV2(c.content);
        EXPECT_EQ(v2->Result, c.result);
        EXPECT_EQ(v2->Tag.SourceFileType(), c.type);
        if (c.result == TID3v2LoadResult::Loaded) {
            EXPECT_EQ(v2->Tag.GetUnicodeText("TIT2"), u"Title");
            // In every container the tag is the last thing in the file, so it starts at total size
            // minus tag size.
            EXPECT_EQ(v2->Tag.FPosition, static_cast<int64_t>(c.content.size() - id3.size()));
        }
    }
}

TEST(ID3v2Load, BeginningSearchFindsALaterTag)
{
    TID3v2Tag tag;
    // Searching the first 100 bytes finds the tag after 20 zero bytes. The default tag below does
    // not search and reports NoTag.
    tag.BeginningSearchLength = 100;
    TMemoryStream stream(Bytes(20, 0) + Tag(3, 0, Frame23("TIT2", Title)));
    ASSERT_EQ(tag.LoadFromStream(stream), TID3v2LoadResult::Loaded);
    EXPECT_EQ(tag.FPosition, 20);
    EXPECT_EQ(tag.GetUnicodeText("TIT2"), u"Title");
    TID3v2Tag plain;
    TMemoryStream again(Bytes(20, 0) + Tag(3, 0, Frame23("TIT2", Title)));
    EXPECT_EQ(plain.LoadFromStream(again), TID3v2LoadResult::NoTag);
}

TEST(ID3v2Frames, AddAndFind)
{
    TID3v2Tag tag;
    EXPECT_EQ(tag.FrameExists(TextToFrameID("TIT2")), -1);
    EXPECT_EQ(tag.AddFrame(TextToFrameID("TIT2")), 0);
    // AddFrame allows duplicates and returns the new index, while FrameExists returns the first
    // match, or -1 when there is none.
    EXPECT_EQ(tag.AddFrame(TextToFrameID("TIT2")), 1);
    EXPECT_EQ(tag.FrameExists(TextToFrameID("TIT2")), 0);
    // A character above 0xFF cannot become an ID byte and throws, while text shorter than four
    // characters is padded with zero bytes.
    EXPECT_THROW(TextToFrameID(u"TI\u0100"), std::out_of_range);
    EXPECT_EQ(TextToFrameID(u"TI"), (TFrameID{'T', 'I', 0, 0}));
    EXPECT_TRUE(IsValidFrameID(TextToFrameID("T1Z9")));
    EXPECT_FALSE(IsValidFrameID(TextToFrameID("Tit2")));
    // Lower-case letters are rejected. Three-character IDs count as valid only when the second
    // argument is true.
    EXPECT_TRUE(IsValidFrameID(TextToFrameID("TT2"), true));
    EXPECT_FALSE(IsValidFrameID(TextToFrameID("TT2")));
}

TEST(ID3v2Load, ReadsFromTheCurrentPosition)
{
    for (const bool buffered : {true, false}) {
        TMemoryStream stream(S("junk!") + Tag(3, 0, Frame23("TIT2", Title)));
        // The tag is read from the current position, not from offset 0, and FPosition records 5.
        stream.SetPosition(5);
        TID3v2Tag tag;
        ASSERT_EQ(tag.LoadFromStream(stream, buffered), TID3v2LoadResult::Loaded);
        EXPECT_EQ(tag.FPosition, 5);
        EXPECT_EQ(tag.GetUnicodeText("TIT2"), u"Title");
    }
}

TEST(ID3v2Load, FrameCountIsBounded)
{
    const Bytes empty = Frame23("TXXX", {});
    Bytes body;
    // Five more empty frames than the limit: only MaxLoadedFrames are kept, and ReadWhole turns
    // false because frames were dropped.
    for (int i = 0; i < TID3v2Frames::MaxLoadedFrames + 5; ++i)
        body.insert(body.end(), empty.begin(), empty.end());
    auto v2 = LoadV2(Tag(3, 0, body));
    EXPECT_EQ(v2->Result, TID3v2LoadResult::Loaded);
    EXPECT_EQ(v2->Tag.FrameCount(), TID3v2Frames::MaxLoadedFrames);
    EXPECT_FALSE(v2->Tag.ReadWhole());
}

namespace {

// Content that no reading of a size lands in by chance: every byte has its high bit set, so it is
// neither a frame id nor padding.
Bytes Picture(size_t Size)
{
    // APIC header: encoding 0, MIME type, its zero, picture type 3, and an empty description.
    // Filler bytes are then added up to Size.
    Bytes out = B({0}) + S("image/jpeg") + B({0, 3, 0});
    for (size_t i = out.size(); i < Size; ++i)
        out.push_back(static_cast<uint8_t>(0x80 | (i % 128)));
    return out;
}

Bytes WithoutLast(Bytes Content, size_t Count)
{
    // Count must not exceed the content size.
    Content.resize(Content.size() - Count);
    return Content;
}

using FrameList = std::vector<std::pair<std::string, Bytes>>;

// Pairs each frame's ID text with its content so a whole list can be compared at once.
FrameList Frames(TID3v2Tag& Tag)
{
    FrameList out;
    for (const auto& f : Tag.Frames)
        out.emplace_back(FrameIDToText(f->ID), f->Stream.Bytes());
    return out;
}

}  // namespace

TEST(ID3v2Load, PlainFrameSizesInVersion24)
{
    const Bytes album = B({0}) + S("Album");
    // Its plain size 525 is written as 00 00 02 0D, which read sync-safe gives 2 * 128 + 13 = 269.
    const Bytes picture = Picture(525);  // sync-safe reading of its plain size: 269
    // 200 bytes: the size byte C8 is no sync-safe byte. Its sync-safe reading (72) meets a frame
    // header inside the text, which must not win over the plain reading.
    Bytes tricky = B({0}) + Bytes(71, 'x') + Frame24("TXXX", B({0, 'a'})) + Bytes(116, 'y');
    // A correct sync-safe size of 300 whose plain reading (556) would end the tag as well.
    const Bytes long300 = B({0}) + Bytes(299, 'z');
    const Bytes fill = B({0}) + Bytes(245, 'f');  // 10 + 246 + 300 = 556
    // Lyrics where the sync-safe reading (172) meets text that looks like a frame id.
    Bytes lyrics = B({0}) + S("eng") + B({0}) + Bytes(168, 'a');
    // Pads lyrics to exactly 300 bytes, so the frame ID lookalike lies at the point the sync-safe
    // reading leads to.
    lyrics = lyrics + S("LOVE you so") + Bytes(300 - lyrics.size() - 11, 'b');
    struct Case {
        const char* name;
        Bytes body;
        size_t padding;
        FrameList frames;
    };
    // Frame24Plain writes the size as a plain big-endian number instead of sync-safe. In each case
    // the loader must pick the reading that leads to the next frame, the padding or the tag's end,
    // and must not be misled by text that looks like a frame header.
    const Case cases[] = {
        {"picture with a plain size between frames",
         Frame24("TIT2", Title) + Frame24Plain("APIC", picture) + Frame24("TPE1", Artist) + Frame24("TALB", album),
         0,
         {{"TIT2", Title}, {"APIC", picture}, {"TPE1", Artist}, {"TALB", album}}},
        {"the same before padding",
         Frame24("TIT2", Title) + Frame24Plain("APIC", picture) + Frame24("TPE1", Artist) + Frame24("TALB", album),
         100,
         {{"TIT2", Title}, {"APIC", picture}, {"TPE1", Artist}, {"TALB", album}}},
        {"plain size of the last frame, up to the end",
         Frame24("TIT2", Title) + Frame24Plain("APIC", picture),
         0,
         {{"TIT2", Title}, {"APIC", picture}}},
        {"plain size of the last frame, up to padding",
         Frame24("TIT2", Title) + Frame24Plain("APIC", picture),
         40,
         {{"TIT2", Title}, {"APIC", picture}}},
        {"size bytes that are not sync-safe",
         Frame24Plain("TCOM", tricky) + Frame24("TPE1", Artist),
         0,
         {{"TCOM", tricky}, {"TPE1", Artist}}},
        {"a sync-safe size that lands is kept",
         Frame24("TXXX", long300) + Frame24("TIT2", fill),
         0,
         {{"TXXX", long300}, {"TIT2", fill}}},
        {"text that looks like a frame id is no frame",
         Frame24Plain("USLT", lyrics) + Frame24("TALB", album),
         10,
         {{"USLT", lyrics}, {"TALB", album}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool buffered : {true, false}) {
            auto v2 = LoadV2(Tag(4, 0, c.body, c.padding) + Audio, buffered);
            ASSERT_EQ(v2->Result, TID3v2LoadResult::Loaded);
            EXPECT_EQ(Frames(v2->Tag), c.frames);
            EXPECT_TRUE(v2->Tag.ReadWhole());
            // Choosing between the two size readings must neither skip bytes nor raise the frame
            // error, whether or not the stream is buffered.
            EXPECT_FALSE(v2->Tag.FError);
        }
    }
}

TEST(ID3v2Load, ReadWholeOnlyWhenEveryFrameWasRead)
{
    const Bytes two = Frame23("TIT2", Title) + Frame23("TPE1", Artist);
    const Bytes chapter = S("ch1") + B({0}) + BigEndian(0) + BigEndian(1000) + BigEndian(0xFFFFFFFF) +
                          BigEndian(0xFFFFFFFF) + Frame23("TIT2", Title) + S("junk after the chapter's frames");
    struct Case {
        const char* name;
        Bytes content;
        std::vector<std::string> ids;
        bool whole;
    };
    // ReadWhole is true only when every tag byte was taken up by frames or zero padding, or when
    // there is no tag at all. Garbage IDs, stray bytes inside the padding, sizes that overrun,
    // truncation, extra header bytes that do not fit, and an unsupported or cut header all make it
    // false. Junk inside a CHAP does not, because the chapter keeps its raw bytes.
    const Case cases[] = {
        {"frames and zero padding", Tag(3, 0, two, 100) + Audio, {"TIT2", "TPE1"}, true},
        {"frames up to the end of the tag", Tag(3, 0, two) + Audio, {"TIT2", "TPE1"}, true},
        {"2.4 frames and padding", Tag(4, 0, Frame24("TIT2", Title), 30) + Audio, {"TIT2"}, true},
        {"2.2 frames and padding", Tag(2, 0, Frame22("TT2", Title), 30) + Audio, {"TIT2"}, true},
        {"an empty tag", Tag(3, 0, {}) + Audio, {}, true},
        {"nothing but padding", Tag(3, 0, {}, 50) + Audio, {}, true},
        {"no tag at all", Audio, {}, true},
        {"a frame of size 0 holds nothing to lose",
         Tag(3, 0, Frame23("TMED", {}) + two),
         {"TMED", "TIT2", "TPE1"},
         true},
        {"a chapter keeps its own bytes, whatever follows its frames",
         Tag(3, 0, Frame23("CHAP", chapter) + two),
         {"CHAP", "TIT2", "TPE1"},
         true},
        {"a garbage id, then a frame",
         Tag(3, 0, two + S("tit2") + BigEndian(1) + B({0, 0, 'x'})) + Audio,
         {"TIT2", "TPE1"},
         false},
        {"a garbage id in the middle",
         Tag(3, 0, Frame23("TIT2", Title) + S("ab!x") + Frame23("TPE1", Artist)),
         {"TIT2"},
         false},
        {"junk after zero bytes", Tag(3, 0, two + Zeros(20) + S("junk")) + Audio, {"TIT2", "TPE1"}, false},
        {"one non-zero byte where the padding starts",
         Tag(3, 0, two + B({1}) + Zeros(20)) + Audio,
         {"TIT2", "TPE1"},
         false},
        {"a size that runs past the tag",
         Tag(3, 0, Frame23("TIT2", Title) + S("TPE1") + BigEndian(40) + B({0, 0}) + Artist) + Audio,
         {"TIT2", "TPE1"},
         false},
        {"a size larger than the whole tag",
         Tag(3, 0, Frame23("TIT2", Title) + S("TPE1") + BigEndian(100000) + B({0, 0}) + Zeros(40)) + Audio,
         {"TIT2", "TPE1"},
         false},
        {"a frame cut by the end of the file",
         Tag(3, 0, Frame23("TIT2", Title) + S("TPE1") + BigEndian(30) + B({0, 0})),
         {"TIT2", "TPE1"},
         false},
        {"padding cut by the end of the file", WithoutLast(Tag(3, 0, two, 100), 60), {"TIT2", "TPE1"}, false},
        {"extra header bytes larger than the frame",
         Tag(3, 0, Frame23("TXXX", B({1, 2}), 0x0080) + two),
         {"TXXX", "TIT2", "TPE1"},
         false},
        {"version 5", S("ID3") + B({5, 0, 0}) + SyncSafe(0) + Audio, {}, false},
        {"a header cut short", S("ID3") + B({3, 0, 0, 0}), {}, false},
    };
    // One tag is reloaded for every case to show that ReadWhole reflects only the latest load.
    TID3v2Tag reused;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool buffered : {true, false}) {
            auto v2 = LoadV2(c.content, buffered);
            EXPECT_EQ(Ids(v2->Tag), c.ids);
            EXPECT_EQ(v2->Tag.ReadWhole(), c.whole);
        }
        // Every load answers for itself: nothing carries over from the file before.
        TMemoryStream stream(c.content);
        reused.LoadFromStream(stream);
        EXPECT_EQ(reused.ReadWhole(), c.whole);
    }
}
