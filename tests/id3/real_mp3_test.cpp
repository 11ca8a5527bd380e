// Real MPEG audio made by lame at test time, tagged by lame and by our byte builders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "id3v1_tag.h"
#include "id3v2_tag.h"
#include "id3v2_text.h"
#include "tag_builder.h"
#include "temp_dir.h"

using namespace tandrel::id3;
using namespace tagtest;

namespace {

// Runs lame with its output thrown away; std::system gives 0 only when the command exits with
// status 0, so a machine without lame makes each test below skip rather than fail.
bool HaveLame()
{
    return std::system("lame --version > /dev/null 2>&1") == 0;
}

// One second of a 440 Hz tone as 16-bit mono PCM in a WAVE file.
std::string WriteTone(const TempDir& Dir)
{
    // One second at 44100 Hz, mono, 16 bits: 44100 samples, 88200 bytes of PCM.
    const int rate = 44100;
    Bytes pcm;
    for (int i = 0; i < rate; ++i) {
        const auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
        // Low byte first, since WAVE samples are little-endian.
        pcm.push_back(static_cast<uint8_t>(s & 0xFF));
        pcm.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
    const auto le32 = [](uint32_t v) {
        return B({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)});
    };
    const auto le16 = [](uint16_t v) { return B({v & 0xFF, v >> 8}); };
    // The RIFF size counts what follows its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8
    // for the data header make 36, so one second gives 36 + 88200 = 88236; the byte rate is rate *
    // 2 and the block align 2 for one 16-bit channel.
    const Bytes wav = S("RIFF") + le32(uint32_t(36 + pcm.size())) + S("WAVE") + S("fmt ") + le32(16) + le16(1) +
                      le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16) + S("data") +
                      le32(uint32_t(pcm.size())) + pcm;
    return Dir.Write("tone.wav", wav);
}

std::string Lame(const TempDir& Dir, const std::string& Options, const std::string& Name)
{
    const std::string out = Dir.File(Name);
    // Each call writes a fresh tone; the paths are quoted but the options are pasted as given, so
    // they carry their own quoting.
    const std::string cmd = "lame --quiet " + Options + " '" + WriteTone(Dir) + "' '" + out + "'";
    // An empty name is the only sign of failure, which each caller asserts against.
    if (std::system(cmd.c_str()) != 0)
        return {};
    return out;
}

}  // namespace

TEST(RealMP3, TagsWrittenByLame)
{
    if (!HaveLame())
        GTEST_SKIP() << "lame is not installed";
    TempDir dir;
    const auto path = Lame(dir,
                           "-b 128 --add-id3v2 --tt 'Night Drive' --ta 'DJ Someone' --tl 'Live Set' --ty 2021 "
                           "--tn 7 --tg Techno --tc 'first take'",
                           "lame-tagged.mp3");
    ASSERT_FALSE(path.empty());

    TID3v1Tag v1;
    ASSERT_EQ(v1.LoadFromFile(path), TID3v1LoadResult::Loaded);
    EXPECT_EQ(v1.Title, u"Night Drive");
    EXPECT_EQ(v1.Artist, u"DJ Someone");
    EXPECT_EQ(v1.Album, u"Live Set");
    EXPECT_EQ(v1.Year, u"2021");
    EXPECT_EQ(v1.Comment, u"first take");
    EXPECT_EQ(v1.Genre, u"Techno");
    EXPECT_TRUE(v1.Revision1);
    EXPECT_EQ(v1.Track, 7);

    TID3v2Tag v2;
    ASSERT_EQ(v2.LoadFromFile(path, true), TID3v2LoadResult::Loaded);
    EXPECT_GE(v2.MajorVersion, 3);
    EXPECT_EQ(v2.GetUnicodeText("TIT2"), u"Night Drive");
    EXPECT_EQ(v2.GetUnicodeText("TPE1"), u"DJ Someone");
    EXPECT_EQ(v2.GetUnicodeText("TALB"), u"Live Set");
    EXPECT_EQ(v2.GetUnicodeText("TRCK"), u"7");
    EXPECT_EQ(ExpandContentType(v2.GetUnicodeText("TCON")), u"Techno");
    // GetUnicodeComment fills the language and the description; only the returned text is checked
    // here.
    TLanguageID language{};
    std::u16string description;
    EXPECT_EQ(v2.GetUnicodeComment("COMM", language, description), u"first take");
}

TEST(RealMP3, HandBuiltTagsAroundLameAudio)
{
    if (!HaveLame())
        GTEST_SKIP() << "lame is not installed";
    TempDir dir;
    const auto plain = Lame(dir, "-b 192", "plain.mp3");
    ASSERT_FALSE(plain.empty());
    const Bytes audio = TempDir::Read(plain);
    ASSERT_GT(audio.size(), 10000u);

    // An unsynchronised 2.3 tag whose frame holds FF 00 pairs, a Lyrics3 block and an ID3v1 tag.
    const Bytes title = Unsync(B({1, 0xFF, 0xFE}) + Utf16LE(u"\u00FFber") + B({0, 0}));
    ASSERT_EQ(title.size(), 15u);
    // The v1 artist stops at its 30 bytes, while the Lyrics3 EAR field holds the whole name, which
    // the v1 load is expected to return instead.
    const Bytes file = Tag(3, 0x80, Frame23("TIT2", title) + Frame23("TMED", B({0}) + S("12345")), 512) + audio +
                       Lyrics3({{"IND", "01"}, {"EAR", "The Full Artist Name That Is Long"}}) +
                       V1Tag({.Title = "T", .Artist = "The Full Artist Name That Is L", .Track = 1, .Genre = 35});
    const auto path = dir.Write("built.mp3", file);

    TID3v2Tag v2;
    ASSERT_EQ(v2.LoadFromFile(path, true), TID3v2LoadResult::Loaded);
    EXPECT_TRUE(v2.FWasUnsynchronised);
    EXPECT_EQ(v2.GetUnicodeText("TIT2"), u"\u00FFber");
    EXPECT_EQ(v2.GetUnicodeText("TMED"), u"12345");
    // FileSize counts every byte, the Lyrics3 block and the ID3v1 tag behind the audio included.
    EXPECT_EQ(v2.FileSize(), static_cast<int64_t>(file.size()));

    TID3v1Tag v1;
    ASSERT_EQ(v1.LoadFromFile(path), TID3v1LoadResult::Loaded);
    EXPECT_EQ(v1.Artist, u"The Full Artist Name That Is Long");
    EXPECT_EQ(v1.Genre, u"House");
    EXPECT_TRUE(v1.LyricsHasTimeStamp);
    EXPECT_GT(v1.LyricsSize(), 0u);
}

TEST(RealMP3, RunningTimeAndBitrateOfLameAudio)
{
    if (!HaveLame())
        GTEST_SKIP() << "lame is not installed";
    struct Case {
        const char* options;
        TMPEGVersion version;
        uint32_t sampleRate;
        bool vbr;
        bool xing;
    };
    // One second of audio each time: LAME's delay and padding make the frame count exact.
    const Case cases[] = {
        {"-b 128", TMPEGVersion::tmpegv1, 44100, false, false},
        {"-V 2", TMPEGVersion::tmpegv1, 44100, true, true},
        {"--resample 22.05 -b 64", TMPEGVersion::tmpegv2, 22050, false, false},
        {"--resample 11.025 -b 32", TMPEGVersion::tmpegv25, 11025, false, false},
    };
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const auto path = Lame(dir, c.options, "t" + std::to_string(n++) + ".mp3");
        ASSERT_FALSE(path.empty());
        TID3v2Tag tag;
        // Without tag options lame writes no ID3v2 tag, so the load reports NoTag yet still
        // measures the audio.
        EXPECT_EQ(tag.LoadFromFile(path, true), TID3v2LoadResult::NoTag);
        EXPECT_EQ(tag.SourceFileType(), TSourceFileType::sftMPEG);
        EXPECT_EQ(tag.MPEGInfo.Version, c.version);
        EXPECT_EQ(tag.MPEGInfo.SampleRate, c.sampleRate);
        EXPECT_EQ(tag.MPEGInfo.VBR, c.vbr);
        EXPECT_EQ(tag.MPEGInfo.HasXing, c.xing);
        // The non-VBR cases expect an Info header, so each encoding carries one of the two.
        EXPECT_EQ(tag.MPEGInfo.HasInfo, !c.xing);
        // Taking lame's delay and padding off the frame count brings the time within a millisecond
        // of the tone's one second.
        EXPECT_NEAR(tag.PlayTime(), 1.0, 0.001);
        if (!c.vbr) {
            // With a constant bitrate the average must equal the first frame's.
            EXPECT_EQ(tag.BitRate(), static_cast<int32_t>(tag.MPEGInfo.BitRate));
        }
        // The file's bytes * 8 / 1000 over one second is its bitrate in kbit/s; 40 of slack covers
        // the VBR average and the header frame.
        EXPECT_NEAR(tag.BitRate(), double(TempDir::Read(path).size()) * 8 / 1000, 40);
    }
}
