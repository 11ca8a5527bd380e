// The audio measured after the tag: the frame search, header decoding, VBR headers, APEv2 size,
// bitrate and running time.
#include <gtest/gtest.h>

#include <cmath>

#include "id3v2_tag.h"
#include "memory_stream.h"
#include "mpeg_header.h"
#include "tag_builder.h"
#include "temp_dir.h"

using namespace tandrel::id3;
using namespace tagtest;

namespace {

const Bytes SmallTag = Tag(3, 0, Frame23("TIT2", B({0}) + S("Song")));

// Two plain CBR frames: the least the search accepts.
const Bytes TwoFrames = MpegFrame(Mpeg1Header, Mpeg1FrameSize) + MpegFrame(Mpeg1Header, Mpeg1FrameSize);

std::unique_ptr<TID3v2Tag> Load(const Bytes& Content)
{
    auto tag = std::make_unique<TID3v2Tag>();
    TMemoryStream stream(Content);
    tag->LoadFromStream(stream, true);
    return tag;
}

}  // namespace

TEST(MPEGFrameSize, HeadersAndTheirSizes)
{
    struct Case {
        const char* name;
        Bytes header;
        int32_t size;
    };
    const Case cases[] = {
        {"MPEG-1 L3 128k 44100", B({0xFF, 0xFB, 0x90, 0x00}), 417},
        {"same with padding", B({0xFF, 0xFB, 0x92, 0x00}), 418},
        {"with CRC", B({0xFF, 0xFA, 0x90, 0x00}), 417},
        {"MPEG-1 L2 128k 48000", B({0xFF, 0xFD, 0x84, 0x00}), 384},
        {"MPEG-2 L3 64k 22050", B({0xFF, 0xF3, 0x80, 0x00}), 208},
        {"MPEG-2.5 L3 32k 11025", B({0xFF, 0xE3, 0x40, 0x00}), 208},
        {"MPEG-2.5 L3 8k 8000", B({0xFF, 0xE3, 0x18, 0x00}), 72},
        {"free format counts as 65535 kbit/s", B({0xFF, 0xFB, 0x00, 0x00}), 213991},
        {"bitrate index 15", B({0xFF, 0xFB, 0xF0, 0x00}), 0},
        {"sampling index 3", B({0xFF, 0xFB, 0x9C, 0x00}), 0},
        {"reserved layer", B({0xFF, 0xF9, 0x90, 0x00}), 0},
        {"MPEG-2 Layer II is no candidate", B({0xFF, 0xF5, 0x80, 0x00}), 0},
        {"Layer I is no candidate", B({0xFF, 0xFF, 0x90, 0x00}), 0},
        {"no sync byte", B({0xFE, 0xFB, 0x90, 0x00}), 0},
        {"cut short: missing bytes read as zero, free format", B({0xFF, 0xFB}), 213991},
    };
    for (const auto& c : cases) {
        TMemoryStream stream(B({0x11}) + c.header);
        stream.SetPosition(1);
        EXPECT_EQ(MPEGFrameSize(stream), c.size) << c.name;
        EXPECT_EQ(stream.Position(), 1) << c.name;
    }
}

TEST(SeekFirstMPEGFrame, StepRules)
{
    const Bytes frame = MpegFrame(Mpeg1Header, Mpeg1FrameSize);
    const Bytes mpeg2 = MpegFrame(B({0xFF, 0xF3, 0x80, 0x00}), 208);
    // A header whose follower is garbage, and a free-format pair whose second frame falls far off.
    const Bytes lonely = MpegFrame(Mpeg1Header, Mpeg1FrameSize) + B({0x12, 0x34});
    const Bytes free =
        MpegFrame(B({0xFF, 0xFB, 0x00, 0x00}), Mpeg1FrameSize) + MpegFrame(B({0xFF, 0xFB, 0x00, 0x00}), 8);
    struct Case {
        const char* name;
        Bytes content;
        int32_t searchLength;
        int64_t found;  // -1: not found
    };
    const Case cases[] = {
        {"pair at the start", TwoFrames, 4096, 0},
        {"after one stray byte", B({0}) + TwoFrames, 4096, 1},
        {"FF FF FB: the frame at the second FF is missed", B({0xFF}) + TwoFrames, 4096, -1},
        {"FF 00 FB: a non-candidate second byte is skipped", B({0xFF, 0x00}) + TwoFrames, 4096, 2},
        {"follower not a header: the search goes on", lonely + TwoFrames, 4096, int64_t(lonely.size())},
        {"free format is never confirmed", free, 4096, -1},
        {"versions need not agree", frame + mpeg2, 4096, 0},
        {"last of 4097 steps", Zeros(4096) + TwoFrames, 4096, 4096},
        {"one step too far", Zeros(4097) + TwoFrames, 4096, -1},
        {"FF bytes take two bytes a step", Bytes(20, 0xFF) + TwoFrames, 10, 20},
        {"other bytes take one", Zeros(20) + TwoFrames, 10, -1},
        {"empty", {}, 4096, -1},
    };
    for (const auto& c : cases) {
        TMemoryStream stream(c.content);
        const bool found = SeekFirstMPEGFrame(stream, c.searchLength);
        EXPECT_EQ(found, c.found >= 0) << c.name;
        if (found && c.found >= 0) {
            EXPECT_EQ(stream.Position(), c.found) << c.name;
        }
    }
}

TEST(DecodeMPEGHeader, Fields)
{
    // MPEG-1 Layer III, CRC, 128k, 44100, padding, private, joint stereo with M/S, copyright,
    // original, emphasis 50/15.
    TMemoryStream stream(B({0xFF, 0xFA, 0x93, 0x6D}));
    TMPEGHeader h;
    h.FrameCount = 99;
    DecodeMPEGHeader(stream, h);
    EXPECT_EQ(h.Header, 0xFFFA936Du);
    EXPECT_EQ(h.Version, TMPEGVersion::tmpegv1);
    EXPECT_EQ(h.Layer, TMPEGLayer::tmpegl3);
    EXPECT_TRUE(h.CRC);
    EXPECT_EQ(h.BitRate, 128u);
    EXPECT_EQ(h.SampleRate, 44100u);
    EXPECT_TRUE(h.Padding);
    EXPECT_TRUE(h.Private);
    EXPECT_EQ(h.ChannelMode, TMPEGChannelMode::tmpegcmJointStereo);
    EXPECT_EQ(h.ModeExtension, TMPEGModeExtension::tmpegmeMS);
    EXPECT_TRUE(h.Copyrighted);
    EXPECT_TRUE(h.Original);
    EXPECT_EQ(h.Emphasis, TMPEGEmphasis::tmpege5015);
    EXPECT_EQ(h.FrameSize, 418);
    EXPECT_EQ(h.FrameCount, 0);  // the record starts empty
    EXPECT_EQ(stream.Position(), 0);

    // Mode extension bits count only in joint stereo.
    TMemoryStream mono(B({0xFF, 0xFB, 0x90, 0xF2}));
    DecodeMPEGHeader(mono, h);
    EXPECT_EQ(h.ChannelMode, TMPEGChannelMode::tmpegcmMono);
    EXPECT_EQ(h.ModeExtension, TMPEGModeExtension::tmpegmeNone);
    EXPECT_EQ(h.Emphasis, TMPEGEmphasis::tmpegeUnknown);
}

TEST(StreamInfo, FrameCountRunningTimeAndBitrate)
{
    struct Case {
        const char* name;
        const char* marker;
        Bytes delay;
        int32_t expectDelay, expectPadding;
        bool vbr;
        double playTime;
        int32_t bitRate;
    };
    // 9993 frames of 1152 samples at 44100 Hz, minus delay and padding; 4176000 bytes of audio.
    const Case cases[] = {
        {"Xing", "Xing", B({0x24, 0x04, 0xEC}), 576, 1260, true, 261.0, 128},
        {"Info is not VBR", "Info", B({0x24, 0x04, 0xEC}), 576, 1260, false, 261.0, 128},
        {"other delay/padding", "Xing", B({0x45, 0x17, 0x20}), 1105, 1824, true, (9993.0 * 1152 - 1105 - 1824) / 44100,
         128},
    };
    for (const auto& c : cases) {
        Bytes audio = MpegFrame(Mpeg1Header, Mpeg1FrameSize, XingBody(c.marker, 9993, c.delay)) +
                      MpegFrame(Mpeg1Header, Mpeg1FrameSize);
        audio.resize(4176000, 0);
        const auto tag = Load(SmallTag + audio);
        EXPECT_EQ(tag->SourceFileType(), TSourceFileType::sftMPEG) << c.name;
        EXPECT_EQ(tag->MPEGInfo.Position, int64_t(SmallTag.size())) << c.name;
        EXPECT_EQ(tag->MPEGInfo.FrameCount, 9993) << c.name;
        EXPECT_EQ(tag->MPEGInfo.EncoderDelay, c.expectDelay) << c.name;
        EXPECT_EQ(tag->MPEGInfo.EncoderPadding, c.expectPadding) << c.name;
        EXPECT_EQ(tag->MPEGInfo.VBR, c.vbr) << c.name;
        EXPECT_EQ(tag->MPEGInfo.HasXing, c.vbr) << c.name;
        EXPECT_EQ(tag->MPEGInfo.HasInfo, !c.vbr) << c.name;
        EXPECT_DOUBLE_EQ(tag->PlayTime(), c.playTime) << c.name;
        EXPECT_EQ(tag->BitRate(), c.bitRate) << c.name;
        EXPECT_EQ(tag->MPEGInfo.EncoderShortVersionString, u"LAME3.100") << c.name;
        EXPECT_EQ(tag->MPEGInfo.InfoTagRevision, 2) << c.name;
        EXPECT_EQ(tag->MPEGInfo.VBRMethod, 4) << c.name;
        EXPECT_EQ(tag->MPEGInfo.LowpassFilterValue, 9000) << c.name;
        EXPECT_EQ(tag->MPEGInfo.ABROrMinimalBitrate, 0x80) << c.name;
    }
}

TEST(StreamInfo, VBRIAndLowSamplingRates)
{
    // VBRI: always at frame start + 36; no delay or padding.
    const Bytes vbri = Zeros(32) + S("VBRI") + B({0, 1, 0, 0}) + B({0, 75}) + BigEndian(123456) + BigEndian(1000);
    auto tag = Load(MpegFrame(Mpeg1Header, Mpeg1FrameSize, vbri) + MpegFrame(Mpeg1Header, Mpeg1FrameSize));
    EXPECT_TRUE(tag->MPEGInfo.HasVBRI);
    EXPECT_TRUE(tag->MPEGInfo.VBR);
    EXPECT_EQ(tag->MPEGInfo.Quality, 75u);
    EXPECT_EQ(tag->MPEGInfo.Bytes, 123456);
    EXPECT_EQ(tag->MPEGInfo.FrameCount, 1000);
    EXPECT_DOUBLE_EQ(tag->PlayTime(), 1000.0 * 1152 / 44100);

    // MPEG-2.5 at 11025 Hz, stereo: 17 bytes of side information and 576 samples a frame.
    const Bytes header25 = B({0xFF, 0xE3, 0x40, 0x00});
    tag = Load(MpegFrame(header25, 208, XingBody("Xing", 500, B({0, 0, 0}), 17)) + MpegFrame(header25, 208));
    EXPECT_EQ(tag->MPEGInfo.Version, TMPEGVersion::tmpegv25);
    EXPECT_EQ(tag->MPEGInfo.SampleRate, 11025u);
    EXPECT_EQ(tag->MPEGInfo.FrameCount, 500);
    EXPECT_DOUBLE_EQ(tag->PlayTime(), 500.0 * 576 / 11025);

    // Delay and padding beyond the sample count: the time is not clamped.
    tag = Load(MpegFrame(Mpeg1Header, Mpeg1FrameSize, XingBody("Info", 1, B({0x24, 0x04, 0xEC}))) +
               MpegFrame(Mpeg1Header, Mpeg1FrameSize));
    EXPECT_DOUBLE_EQ(tag->PlayTime(), (1152.0 - 576 - 1260) / 44100);
    EXPECT_LT(tag->PlayTime(), 0);
}

TEST(StreamInfo, ByteCountRunningTimeFromTheFile)
{
    // Tag of 1000 bytes, 4000000 bytes of 128 kbit/s audio, an ID3v1 tag: 250 seconds.
    TempDir dir;
    Bytes tag = Tag(3, 0, Frame23("TIT2", B({0}) + S("Long")));
    tag = Tag(3, 0, Frame23("TIT2", B({0}) + S("Long")), 1000 - tag.size());
    ASSERT_EQ(tag.size(), 1000u);
    Bytes audio = TwoFrames;
    audio.resize(4000000, 0);
    const auto path = dir.Write("cbr.mp3", tag + audio + V1Tag({.Title = "x"}));

    TID3v2Tag v2;
    ASSERT_EQ(v2.LoadFromFile(path, true), TID3v2LoadResult::Loaded);
    EXPECT_EQ(v2.FileSize(), 4001128);
    EXPECT_EQ(v2.MPEGInfo.Position, 1000);
    EXPECT_FALSE(v2.MPEGInfo.VBR);
    EXPECT_EQ(v2.BitRate(), 128);
    EXPECT_DOUBLE_EQ(v2.PlayTime(), 250.0);
    EXPECT_EQ(static_cast<int64_t>(std::trunc(v2.PlayTime() * 1000.0)), 250000);

    // From a stream nothing names the file, so the ID3v1 bytes count as audio.
    TMemoryStream stream(TempDir::Read(path));
    ASSERT_EQ(v2.LoadFromStream(stream, true), TID3v2LoadResult::Loaded);
    EXPECT_DOUBLE_EQ(v2.PlayTime(), 4000128.0 / 128 * 8 / 1000);

    // A Xing header without a frame count: the bitrate comes from the first frame during the load
    // and the time from the byte count at the first read.
    Bytes xing = MpegFrame(Mpeg1Header, Mpeg1FrameSize, Zeros(32) + S("Xing") + BigEndian(0)) +
                 MpegFrame(Mpeg1Header, Mpeg1FrameSize);
    xing.resize(4000000, 0);
    const auto vbrPath = dir.Write("vbr.mp3", tag + xing + V1Tag({.Title = "x"}));
    ASSERT_EQ(v2.LoadFromFile(vbrPath, true), TID3v2LoadResult::Loaded);
    EXPECT_TRUE(v2.MPEGInfo.VBR);
    EXPECT_EQ(v2.MPEGInfo.FrameCount, 0);
    EXPECT_EQ(v2.BitRate(), 128);
    EXPECT_DOUBLE_EQ(v2.PlayTime(), 250.0);
}

TEST(StreamInfo, APEv2TagSize)
{
    const Bytes footer = ApeFooter(132);
    const Bytes ape = Zeros(100) + footer;
    const Bytes v1 = V1Tag({.Title = "x"});
    struct Case {
        const char* name;
        Bytes tail;
        int32_t size;
    };
    const Case cases[] = {
        {"at the end", ape, 132},
        {"before an ID3v1 tag", ape + v1, 132},
        {"no footer", Zeros(200), 0},
        {"bad preamble", Zeros(100) + S("APETAGEY") + Bytes(footer.begin() + 8, footer.end()), 0},
        {"negative size", Zeros(100) + ApeFooter(0x80000000u), 0},
    };
    for (const auto& c : cases) {
        const auto tag = Load(TwoFrames + c.tail);
        EXPECT_EQ(tag->APEv2TagSize, c.size) << c.name;
        EXPECT_EQ(tag->BitRate(), 128) << c.name;
    }
    // The APE tag is not audio: it shortens the byte-count running time.
    const auto tag = Load(TwoFrames + ape);
    EXPECT_DOUBLE_EQ(tag->PlayTime(), double(TwoFrames.size()) / 128 * 8 / 1000);
}

TEST(StreamInfo, NothingMeasured)
{
    struct Case {
        const char* name;
        Bytes content;
        TSourceFileType type;
    };
    const Case cases[] = {
        {"tag followed by zero bytes", SmallTag + Zeros(10000), TSourceFileType::sftUnknown},
        {"first frame beyond the search", SmallTag + Zeros(5000) + TwoFrames, TSourceFileType::sftUnknown},
        {"WAVE file", S("RIFF") + B({100, 0, 0, 0}) + S("WAVE") + S("data") + B({8, 0, 0, 0}) + TwoFrames,
         TSourceFileType::sftWAVE},
    };
    for (const auto& c : cases) {
        auto tag = Load(c.content);
        EXPECT_EQ(tag->SourceFileType(), c.type) << c.name;
        EXPECT_EQ(tag->BitRate(), 0) << c.name;
        EXPECT_EQ(tag->PlayTime(), 0) << c.name;
        EXPECT_EQ(tag->MPEGInfo.Header, 0u) << c.name;
    }
    auto tag = Load(SmallTag + Zeros(10000));
    EXPECT_EQ(tag->FrameCount(), 1);
    EXPECT_TRUE(tag->Loaded);

    // Without audio parsing only the kind of file is noted.
    TID3v2Tag quick;
    quick.ParseAudioAttributes = false;
    TMemoryStream stream(SmallTag + TwoFrames);
    quick.LoadFromStream(stream, true);
    EXPECT_EQ(quick.SourceFileType(), TSourceFileType::sftMPEG);
    EXPECT_EQ(quick.BitRate(), 0);
    EXPECT_EQ(quick.MPEGInfo.Header, 0u);

    // A later load of a file without audio clears what the previous file measured.
    TMemoryStream again(SmallTag);
    quick.ParseAudioAttributes = true;
    TMemoryStream first(SmallTag + TwoFrames);
    quick.LoadFromStream(first, true);
    EXPECT_EQ(quick.BitRate(), 128);
    quick.LoadFromStream(again, true);
    EXPECT_EQ(quick.BitRate(), 0);
    EXPECT_EQ(quick.SourceFileType(), TSourceFileType::sftUnknown);
}

TEST(StreamInfo, AverageBitrateThatNoIntegerHolds)
{
    // One frame whose delay and padding exceed its samples by one: a running time of -1/44100 s over
    // 8 MB gives an average far beyond 32 bits. The load completes and the first frame's bitrate
    // stands in.
    Bytes audio = MpegFrame(Mpeg1Header, Mpeg1FrameSize, XingBody("Xing", 1, B({0x24, 0x02, 0x41}))) +
                  MpegFrame(Mpeg1Header, Mpeg1FrameSize);
    audio.resize(8000000, 0);
    const auto tag = Load(audio);
    ASSERT_EQ(tag->MPEGInfo.EncoderDelay + tag->MPEGInfo.EncoderPadding, 1153);
    EXPECT_DOUBLE_EQ(tag->PlayTime(), -1.0 / 44100);
    EXPECT_EQ(tag->BitRate(), 128);
}

TEST(StreamInfo, TLENWhenAsked)
{
    const Bytes content = Tag(3, 0, Frame23("TLEN", B({0}) + S("183500"))) + TwoFrames;
    auto tag = std::make_unique<TID3v2Tag>();
    tag->UseTLENForPlaytime = true;
    TMemoryStream stream(content);
    tag->LoadFromStream(stream, true);
    EXPECT_DOUBLE_EQ(tag->PlayTime(), 183.5);
    // By default the frame is not consulted.
    EXPECT_NE(Load(content)->PlayTime(), 183.5);
}

TEST(StreamInfo, SearchStopsAtTheEndOfTheFile)
{
    // A file that ends right after its tag: the search must not ask the file again for each of its
    // 4097 steps.
    struct Counting : TMemoryStream {
        using TMemoryStream::TMemoryStream;
        int Reads = 0;
        int64_t Read(void* Buffer, int64_t Count) override
        {
            ++Reads;
            return TMemoryStream::Read(Buffer, Count);
        }
    };
    for (const bool buffered : {true, false}) {
        Counting stream(SmallTag + B({0xFF}));
        TID3v2Tag tag;
        tag.LoadFromStream(stream, buffered);
        EXPECT_EQ(tag.SourceFileType(), TSourceFileType::sftUnknown);
        EXPECT_LT(stream.Reads, 40) << buffered;
    }
}
