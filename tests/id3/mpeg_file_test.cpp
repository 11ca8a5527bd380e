// The file facade: both tags and the audio from one open, answering as each tag's own load does.
//
// This file counts the opens of the process: it defines open() itself, which the tag library then
// calls, and hands every call on to the C library's. The fortified inline open() of <fcntl.h> would
// clash with that definition, so this file does without it.
#undef _FORTIFY_SOURCE
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <string>
#include <vector>
#ifndef _WIN32
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "id3v1_tag.h"
#include "id3v2_tag.h"
#include "mpeg_file.h"
#include "tag_builder.h"
#include "temp_dir.h"

using namespace tandrel::id3;
using namespace tagtest;

// The opens are counted by standing in for the C library's open, which only a POSIX system allows.
#ifndef _WIN32
namespace {

// The name whose opens are counted; empty counts none.
std::string CountedName;
std::atomic<int> CountedOpens{0};

}  // namespace

extern "C" int open(const char* Path, int Flags, ...)
{
    using TOpen = int (*)(const char*, int, ...);
    static const auto real = reinterpret_cast<TOpen>(::dlsym(RTLD_NEXT, "open"));
    mode_t mode = 0;
    if (Flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, Flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (!CountedName.empty() && CountedName == Path)
        ++CountedOpens;
    return real(Path, Flags, mode);
}

namespace {

// Counts the opens of one file for as long as it lives.
class OpenCount {
public:
    explicit OpenCount(const std::string& Name)
    {
        CountedName = Name;
        CountedOpens = 0;
    }
    ~OpenCount() { CountedName.clear(); }
    int operator()() const { return CountedOpens; }
};

}  // namespace
#endif

namespace {

Bytes Text(const std::string& Value)
{
    return B({0}) + S(Value);
}

// Two 128 kbit/s frames, then zero bytes up to Size: audio without a frame count, whose running time
// is counted from its bytes, up to where an ID3v1 tag begins.
Bytes CbrAudio(size_t Size)
{
    Bytes audio = MpegFrame(Mpeg1Header, Mpeg1FrameSize) + MpegFrame(Mpeg1Header, Mpeg1FrameSize);
    audio.resize(Size, 0);
    return audio;
}

// 50 frames behind an Info header: the running time comes from the frame count.
Bytes InfoAudio()
{
    Bytes audio = MpegFrame(Mpeg1Header, Mpeg1FrameSize, XingBody("Info", 50, B({0x24, 0x04, 0xEC})));
    for (int i = 1; i < 50; ++i)
        audio = audio + MpegFrame(Mpeg1Header, Mpeg1FrameSize);
    return audio;
}

// The facts a caller reads after a load, from the facade or from the two tags loaded each alone.
struct Facts {
    TID3v1LoadResult v1Result;
    bool v1Loaded;
    std::u16string title, artist, album, year, comment, genre;
    uint8_t track;
    uint32_t lyricsSize;
    std::string v1Source;
    TID3v2LoadResult v2Result;
    bool v2Loaded, readWhole;
    int frames;
    uint8_t major;
    uint32_t size;
    std::u16string tit2;
    std::string v2Source;
    TSourceFileType type;
    double playTime;
    int32_t bitRate;
    bool vbr;

    bool operator==(const Facts&) const = default;
};

Facts FactsOf(TID3v1LoadResult R1, const TID3v1Tag& V1, TID3v2LoadResult R2, TID3v2Tag& V2,
              const TAudioProperties& Audio)
{
    return {R1,
            V1.Loaded,
            V1.Title,
            V1.Artist,
            V1.Album,
            V1.Year,
            V1.Comment,
            V1.Genre,
            V1.Track,
            V1.LyricsSize(),
            V1.SourceFileName,
            R2,
            V2.Loaded,
            V2.ReadWhole(),
            V2.FrameCount(),
            V2.MajorVersion,
            V2.Size,
            V2.GetUnicodeText("TIT2"),
            V2.SourceFileName,
            V2.SourceFileType(),
            Audio.PlayTime,
            Audio.BitRate,
            Audio.VBR};
}

Facts EachAlone(const std::string& Name)
{
    TID3v1Tag v1;
    TID3v2Tag v2;
    const TID3v1LoadResult r1 = v1.LoadFromFile(Name);
    const TID3v2LoadResult r2 = v2.LoadFromFile(Name, true);
    const TAudioProperties audio{v2.PlayTime(), v2.BitRate(), v2.MPEGInfo.VBR};
    return FactsOf(r1, v1, r2, v2, audio);
}

Facts Together(TMpegFile& File, const std::string& Name)
{
    File.LoadFromFile(Name);
    return FactsOf(File.ID3v1Result(), File.ID3v1(), File.ID3v2Result(), File.ID3v2(), File.Audio());
}

void PrintTo(const Facts& F, std::ostream* Out)
{
    *Out << "v1 " << F.v1Result << " v2 " << F.v2Result << " whole " << F.readWhole << " frames " << F.frames
         << " time " << F.playTime << " bitrate " << F.bitRate;
}

const Bytes V1 = V1Tag({.Title = "V1 Title", .Artist = "V1 Artist", .Year = "1999", .Track = 7, .Genre = 17});
const Bytes V2 = Tag(3, 0, Frame23("TIT2", Text("V2 Title")) + Frame23("TPE1", Text("V2 Artist")), 64);

}  // namespace

TEST(MpegFile, AnswersAsEachTagLoadedAlone)
{
    struct Case {
        const char* name;
        Bytes content;
    };
    const Case cases[] = {
        {"empty file", {}},
        {"audio bytes only", Bytes(300, 0xAA)},
        {"ID3v1 only", Bytes(300, 0xAA) + V1},
        {"ID3v1 with a Lyrics3 block", Bytes(300, 0xAA) + Lyrics3({{"IND", "01"}, {"ETT", "Lyrics Title"}}) + V1},
        {"Lyrics3 block with a broken size", Bytes(300, 0xAA) + Lyrics3({{"IND", "01"}}) + S("12x456LYRICS200") + V1},
        {"ID3v2 only", V2 + Bytes(300, 0xAA)},
        {"both tags", V2 + Bytes(300, 0xAA) + V1},
        {"ID3v2 frame running past the tag's end",
         Tag(3, 0, Frame23("TIT2", Text("Cut")) + S("TPE1") + BigEndian(5000) + B({0, 0}) + Text("x")) + V1},
        {"ID3v2 version 5", S("ID3") + B({5, 0, 0}) + SyncSafe(20) + Zeros(20) + V1},
        {"ID3v2 header cut short", S("ID3") + B({3, 0})},
        {"byte-counted audio ending in an ID3v1 tag", V2 + CbrAudio(40000) + V1},
        {"byte-counted audio ending in Lyrics3 and ID3v1",
         V2 + CbrAudio(40000) + Lyrics3({{"IND", "01"}, {"LYR", std::string(900, 'l')}}) + V1},
        {"byte-counted audio without an ID3v2 tag", CbrAudio(40000) + V1},
        {"byte-counted audio behind a tag of version 5",
         S("ID3") + B({5, 0, 0}) + SyncSafe(20) + Zeros(20) + CbrAudio(40000) + V1},
        {"audio with an Info header", V2 + InfoAudio() + V1},
    };
    TempDir dir;
    TMpegFile file;  // one facade for every file, as the import keeps one
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(std::string(c.name) + ".mp3", c.content);
        EXPECT_EQ(Together(file, path), EachAlone(path));
    }
    // What is no regular file: a missing name, a folder and a FIFO, which must not be waited for.
    std::vector<std::string> notFiles = {dir.File("missing.mp3"), dir.File("")};
#ifndef _WIN32
    const std::string fifo = dir.File("fifo.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    notFiles.push_back(fifo);
#endif
    for (const std::string& path : notFiles) {
        SCOPED_TRACE(path);
        const Facts together = Together(file, path);
        EXPECT_EQ(together, EachAlone(path));
        EXPECT_EQ(together.v1Result, TID3v1LoadResult::FileMissing);
        EXPECT_EQ(together.v2Result, TID3v2LoadResult::OpenFailed);
        EXPECT_FALSE(together.readWhole);
    }
}

#ifndef _WIN32
TEST(MpegFile, ReadsEverythingFromOneOpen)
{
    TempDir dir;
    // Byte-counted audio: its running time needs the ID3v1 tag's size, which a tag loaded alone learns
    // by opening the file once more.
    const std::string path = dir.Write("song.mp3", V2 + CbrAudio(40000) + V1);
    {
        const OpenCount opens(path);
        EachAlone(path);
        ASSERT_EQ(opens(), 3) << "the count does not see the library's opens";
    }
    const OpenCount opens(path);
    TMpegFile file;
    file.LoadFromFile(path);
    EXPECT_EQ(opens(), 1);
    EXPECT_GT(file.Audio().PlayTime, 0);
    EXPECT_EQ(file.ID3v2().PlayTime(), file.Audio().PlayTime);
    EXPECT_EQ(opens(), 1) << "the running time asked again opened the file";
}

#endif

TEST(MpegFile, LeavesTheFileClosedForASave)
{
    TempDir dir;
    const std::string path = dir.Write("song.mp3", V2 + Bytes(300, 0xAA) + V1);
    TMpegFile file;
    file.LoadFromFile(path);
    ASSERT_TRUE(file.HasID3v2());
    // Larger than the old tag and its padding: the save rewrites the file, which it does only when no
    // one else holds it open.
    file.ID3v2().SetUnicodeText("TIT3", std::u16string(500, u'x'));
    EXPECT_EQ(file.ID3v2().SaveToFile(path, true), TID3v2SaveResult::Saved);
    file.ID3v1().Title = u"New";
    EXPECT_EQ(file.ID3v1().SaveToFile(path), TID3v1SaveResult::Saved);

    TMpegFile again;
    again.LoadFromFile(path);
    EXPECT_EQ(again.ID3v2().GetUnicodeText("TIT3"), std::u16string(500, u'x'));
    EXPECT_EQ(again.ID3v1().Title, u"New");
    EXPECT_EQ(again.ID3v1().Artist, u"V1 Artist");
}
