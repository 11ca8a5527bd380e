/*
 * Recognises MPEG audio frame headers in a TStream and measures the first frame, its Xing, Info or
 * VBRI header with the LAME fields that follow, and an APEv2 tag at the end of the file.
 * PeekHeader reads the four header bytes big-endian, and VersionOf, LayerOf, BitRateOf and
 * SampleRateOf cut that word into fields. MPEGFrameSize and DecodeMPEGHeader both build on those
 * helpers, and MPEGFrameLength turns the fields into a byte count. SeekFirstMPEGFrame calls
 * MPEGFrameSize twice, confirming a frame by finding the next header exactly one frame length
 * later. ReadVBRHeader expects the stream at a frame start and a Header already filled by
 * DecodeMPEGHeader, because it takes the version and channel mode from it.
 */
#include "mpeg_header.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "file_failure.h"
#include "id3v2_types.h"

namespace tandrel::id3 {

// The names are the enumerator spellings. The trailing return covers a value outside the
// enumeration, which a switch over an enum class can still receive.
const char* MPEGVersionName(TMPEGVersion Version)
{
    switch (Version) {
    case TMPEGVersion::tmpegvUnknown:
        return "tmpegvUnknown";
    case TMPEGVersion::tmpegv1:
        return "tmpegv1";
    case TMPEGVersion::tmpegv2:
        return "tmpegv2";
    case TMPEGVersion::tmpegv25:
        return "tmpegv25";
    }
    return "tmpegvUnknown";
}

const char* MPEGLayerName(TMPEGLayer Layer)
{
    switch (Layer) {
    case TMPEGLayer::tmpeglUnknown:
        return "tmpeglUnknown";
    case TMPEGLayer::tmpegl1:
        return "tmpegl1";
    case TMPEGLayer::tmpegl2:
        return "tmpegl2";
    case TMPEGLayer::tmpegl3:
        return "tmpegl3";
    }
    return "tmpeglUnknown";
}

const char* MPEGChannelModeName(TMPEGChannelMode Mode)
{
    switch (Mode) {
    case TMPEGChannelMode::tmpegcmUnknown:
        return "tmpegcmUnknown";
    case TMPEGChannelMode::tmpegcmMono:
        return "tmpegcmMono";
    case TMPEGChannelMode::tmpegcmDualChannel:
        return "tmpegcmDualChannel";
    case TMPEGChannelMode::tmpegcmJointStereo:
        return "tmpegcmJointStereo";
    case TMPEGChannelMode::tmpegcmStereo:
        return "tmpegcmStereo";
    }
    return "tmpegcmUnknown";
}

namespace {

// Second header bytes that may start a frame: MPEG-1 Layer III and II (with and without CRC),
// MPEG-2 Layer III, MPEG-2.5 Layer III without CRC, and MPEG-1 with the reserved layer code, which
// the size check then rejects. Nothing else is ever taken for a frame.
constexpr bool IsCandidate(uint8_t Byte)
{
    switch (Byte) {
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFD:
    case 0xF2:
    case 0xF3:
    case 0xE3:
    case 0xF9:
        return true;
    default:
        return false;
    }
}

// Published bitrates in kbit/s by index 1 to 14; index 0 (free format) and 15 are handled apart.
constexpr uint16_t BitRates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 Layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2/2.5 Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 Layer II, III
};

constexpr uint32_t SampleRates[3][3] = {
    {44100, 48000, 32000},  // MPEG-1
    {22050, 24000, 16000},  // MPEG-2
    {11025, 12000, 8000},   // MPEG-2.5
};

// Bits 20 and 19. For the header 0xFFFB9064 they are 11, which is MPEG-1. The code 01 is reserved
// and reads as unknown.
TMPEGVersion VersionOf(uint32_t Header)
{
    switch ((Header >> 19) & 3) {
    case 0:
        return TMPEGVersion::tmpegv25;
    case 2:
        return TMPEGVersion::tmpegv2;
    case 3:
        return TMPEGVersion::tmpegv1;
    default:
        return TMPEGVersion::tmpegvUnknown;
    }
}

TMPEGLayer LayerOf(uint32_t Header)
{
    switch ((Header >> 17) & 3) {
    case 1:
        return TMPEGLayer::tmpegl3;
    case 2:
        return TMPEGLayer::tmpegl2;
    case 3:
        return TMPEGLayer::tmpegl1;
    default:
        return TMPEGLayer::tmpeglUnknown;
    }
}

uint32_t BitRateOf(uint32_t Header, TMPEGVersion Version, TMPEGLayer Layer)
{
    if (Version == TMPEGVersion::tmpegvUnknown || Layer == TMPEGLayer::tmpeglUnknown)
        return 0;
    // Bits 15 to 12. In 0xFFFB9064 the index is 9, which gives 128 kbit/s in the MPEG-1 Layer III
    // row.
    const uint32_t index = (Header >> 12) & 0xF;
    // Free format returns 65535, not 0, so it stays distinct from the bad index 15, which returns
    // 0.
    if (index == 0)
        return 65535;  // free format: no size can be known
    if (index == 15)
        return 0;
    // MPEG-2 and MPEG-2.5 share rows: row 3 for Layer I, and row 4 for Layers II and III.
    int table;
    if (Version == TMPEGVersion::tmpegv1)
        table = Layer == TMPEGLayer::tmpegl1 ? 0 : Layer == TMPEGLayer::tmpegl2 ? 1 : 2;
    else
        table = Layer == TMPEGLayer::tmpegl1 ? 3 : 4;
    return BitRates[table][index];
}

uint32_t SampleRateOf(uint32_t Header, TMPEGVersion Version)
{
    // Bits 11 and 10, where 3 is reserved. The header 0xFFFB9064 has 0, which with MPEG-1 is 44100
    // Hz.
    const uint32_t index = (Header >> 10) & 3;
    if (Version == TMPEGVersion::tmpegvUnknown || index == 3)
        return 0;
    const int row = Version == TMPEGVersion::tmpegv1 ? 0 : Version == TMPEGVersion::tmpegv2 ? 1 : 2;
    return SampleRates[row][index];
}

// Reads four bytes without moving; bytes past the end read as zero.
uint32_t PeekHeader(TStream& Stream, uint8_t Bytes[4])
{
    // The position is restored even when fewer than four bytes were there, so callers can peek
    // right at the end of the file.
    const int64_t start = Stream.Position();
    std::memset(Bytes, 0, 4);
    Stream.Read(Bytes, 4);
    Stream.SetPosition(start);
    return ReadBigEndian(Bytes, 4);
}

// The byte starts at zero, so at the end of the stream this returns 0, which IsCandidate rejects.
uint8_t ReadByteOrZero(TStream& Stream)
{
    uint8_t b = 0;
    Stream.Read(&b, 1);
    return b;
}

// Thrown by the probing reads when the stream ends; what was set before stays.
struct TShortRead {};

// Wraps the stream for the fixed-layout reads of a VBR header. Each short read throws TShortRead,
// so the caller stops at the first missing field instead of testing every read.
class TProbe {
public:
    explicit TProbe(TStream& Stream) : FStream(Stream) {}
    void Bytes(uint8_t* Out, int Count)
    {
        if (!FStream.ReadBuffer(Out, Count))
            throw TShortRead();
    }
    // Count is 1 to 4, because b holds four bytes.
    uint32_t BigEndian(int Count)
    {
        uint8_t b[4];
        Bytes(b, Count);
        return ReadBigEndian(b, Count);
    }
    // A plain seek that never throws, even past the end; the next read then fails.
    void Skip(int Count) { FStream.Seek(Count, TSeekOrigin::soCurrent); }

private:
    TStream& FStream;
};

// Leaves the stream just after the four marker bytes, which is where the field reads that follow a
// match begin.
bool Matches(TStream& Stream, int64_t Position, const char (&Marker)[5])
{
    Stream.SetPosition(Position);
    char got[4];
    return Stream.ReadBuffer(got, 4) && std::memcmp(got, Marker, 4) == 0;
}

// The Xing/Info fields, then the LAME extension, which is read whatever the flags and the
// encoder text say.
void ReadXingBody(TMPEGHeader& Header, TProbe& In)
{
    // Flag bits: 1 is the frame count, 2 the byte count, 4 a 100-byte table of contents that is
    // skipped, and 8 the quality. A field whose flag is clear is absent, so the later fields move
    // up.
    const uint32_t flags = In.BigEndian(4);
    if (flags & 1)
        Header.FrameCount = In.BigEndian(4);
    if (flags & 2)
        Header.Bytes = In.BigEndian(4);
    if (flags & 4)
        In.Skip(100);
    if (flags & 8)
        Header.Quality = In.BigEndian(4);
    uint8_t version[9];
    In.Bytes(version, 9);
    // Each of the nine bytes is widened, as it stands, to one UTF-16 unit.
    Header.EncoderShortVersionString.assign(version, version + 9);
    const uint32_t method = In.BigEndian(1);
    // The high nibble is the revision and the low nibble the method.
    Header.InfoTagRevision = static_cast<uint8_t>(method >> 4);
    Header.VBRMethod = static_cast<uint8_t>(method & 0xF);
    // The byte counts hundreds of hertz, so 195 gives 19500.
    Header.LowpassFilterValue = static_cast<int32_t>(In.BigEndian(1)) * 100;
    // The four bytes are taken as the bit pattern of a float.
    Header.PeakSignalSmplitude = std::bit_cast<float>(In.BigEndian(4));
    Header.RadioReplayGain = static_cast<uint16_t>(In.BigEndian(2));
    Header.AudiophileReplayGain = static_cast<uint16_t>(In.BigEndian(2));
    const uint32_t ath = In.BigEndian(1);
    Header.EncodingFlags = static_cast<uint8_t>(ath >> 4);
    Header.ATHType = static_cast<uint8_t>(ath & 0xF);
    Header.ABROrMinimalBitrate = static_cast<uint8_t>(In.BigEndian(1));
    uint8_t delay[3];
    In.Bytes(delay, 3);
    // Three bytes hold two 12-bit values. For 24 05 3C, the delay is 0x24 * 16 + 0 = 576 and the
    // padding is 5 * 256 + 0x3C = 1340.
    Header.EncoderDelay = delay[0] * 16 + (delay[1] >> 4);
    Header.EncoderPadding = (delay[1] & 0x0F) * 256 + delay[2];
    Header.Misc = static_cast<uint8_t>(In.BigEndian(1));
    Header.MP3Gain = static_cast<uint8_t>(In.BigEndian(1));
    Header.PresetAndSurroundInfo = static_cast<uint16_t>(In.BigEndian(2));
    Header.MusicLength = In.BigEndian(4);
    Header.MusicCRC = static_cast<uint16_t>(In.BigEndian(2));
    Header.CRC16OfInfoTag = static_cast<uint16_t>(In.BigEndian(2));
}

}  // namespace

int32_t MPEGFrameLength(TMPEGVersion Version, TMPEGLayer Layer, uint32_t BitRate, uint32_t SampleRate, bool Padding)
{
    if (SampleRate == 0)
        return 0;
    // The products are formed in 64 bits, because 144000 times a bit rate such as 65535 exceeds 32
    // bits.
    const int64_t pad = Padding ? 1 : 0;
    const int64_t rate = BitRate;
    if (Layer == TMPEGLayer::tmpegl1)
        return static_cast<int32_t>((12000 * rate / SampleRate + pad) * 4);
    // Covers MPEG-1 Layers II and III and MPEG-2/2.5 Layer II. At 128 kbit/s and 44100 Hz, 144000
    // * 128 / 44100 truncates to 417 bytes, or 418 with padding.
    if (Version == TMPEGVersion::tmpegv1 || Layer == TMPEGLayer::tmpegl2)
        return static_cast<int32_t>(144000 * rate / SampleRate + pad);
    // MPEG-2/2.5 Layer III uses half the factor. At 64 kbit/s and 22050 Hz it gives 208 bytes.
    if (Layer == TMPEGLayer::tmpegl3)
        return static_cast<int32_t>(72000 * rate / SampleRate + pad);
    // Reached only when the layer is unknown and the version is not MPEG-1.
    return 0;
}

int MPEGSamplesPerFrame(TMPEGVersion Version, TMPEGLayer Layer)
{
    if (Version == TMPEGVersion::tmpegvUnknown || Layer == TMPEGLayer::tmpeglUnknown)
        return 0;
    if (Layer == TMPEGLayer::tmpegl1)
        return 384;
    // The remaining case, MPEG-2 and MPEG-2.5 Layer III, carries 576 samples.
    if (Layer == TMPEGLayer::tmpegl2 || Version == TMPEGVersion::tmpegv1)
        return 1152;
    return 576;
}

int32_t MPEGFrameSize(TStream& Stream)
{
    uint8_t b[4];
    const uint32_t header = PeekHeader(Stream, b);
    // Both bytes are checked before any field is parsed, so only the second-byte patterns in
    // IsCandidate are ever measured.
    if (b[0] != 0xFF || !IsCandidate(b[1]))
        return 0;
    const TMPEGVersion version = VersionOf(header);
    const TMPEGLayer layer = LayerOf(header);
    const uint32_t bitRate = BitRateOf(header, version, layer);
    const uint32_t sampleRate = SampleRateOf(header, version);
    // A reserved version or layer code, bit-rate index 15 or a reserved sample-rate code makes the
    // size 0.
    if (version == TMPEGVersion::tmpegvUnknown || layer == TMPEGLayer::tmpeglUnknown || bitRate == 0 || sampleRate == 0)
        return 0;
    // Bit 9 is the padding bit.
    return MPEGFrameLength(version, layer, bitRate, sampleRate, header & 0x200);
}

bool SeekFirstMPEGFrame(TStream& Stream, int32_t SearchLength)
{
    // Counts the bytes tried as frame starts. The loop runs while step <= SearchLength, so
    // SearchLength + 1 bytes are tried.
    int64_t step = 0;
    do {
        uint8_t first = 0;
        // Past the end every step would read a zero byte and find nothing: stop at once rather
        // than ask the file thousands of times.
        if (Stream.Read(&first, 1) == 0)
            return false;
        if (first == 0xFF) {
            // A second byte that is no candidate is consumed with the step, so a frame starting
            // at a second 0xFF (FF FF FB) is not seen.
            if (IsCandidate(ReadByteOrZero(Stream))) {
                // Steps back to the 0xFF so the header is measured where it begins.
                Stream.Seek(-2, TSeekOrigin::soCurrent);
                const int32_t firstSize = MPEGFrameSize(Stream);
                if (firstSize > 0) {
                    // p is the start of this frame. On success the stream is put back here, which
                    // is where the header documents it is left.
                    const int64_t p = Stream.Position();
                    Stream.SetPosition(p + firstSize);
                    // Only a second valid header at exactly p + firstSize confirms the first, so a
                    // byte pattern that merely looks like a header is passed over.
                    const int32_t second = MPEGFrameSize(Stream);
                    Stream.SetPosition(p);
                    if (second > 0)
                        return true;
                }
                // Moves back past the two bytes just tried, so the search continues after them.
                Stream.Seek(2, TSeekOrigin::soCurrent);
            }
        }
        ++step;
    } while (step <= SearchLength);
    return false;
}

void DecodeMPEGHeader(TStream& Stream, TMPEGHeader& Header)
{
    // Resetting first clears the VBR and LAME fields of any earlier decode.
    Header = TMPEGHeader();
    Header.Position = Stream.Position();
    uint8_t b[4];
    const uint32_t h = PeekHeader(Stream, b);
    Header.Header = h;
    Header.Version = VersionOf(h);
    Header.Layer = LayerOf(h);
    // Bit 16 set means no CRC follows the header.
    Header.CRC = !(h & 0x10000);
    Header.BitRate = BitRateOf(h, Header.Version, Header.Layer);
    Header.SampleRate = SampleRateOf(h, Header.Version);
    Header.Padding = h & 0x200;
    Header.Private = h & 0x100;
    // Bits 7 and 6: 00 is stereo, 01 joint stereo, 10 dual channel and 11 mono. The header
    // 0xFFFB9064 has 01.
    switch ((h >> 6) & 3) {
    case 0:
        Header.ChannelMode = TMPEGChannelMode::tmpegcmStereo;
        break;
    case 1:
        Header.ChannelMode = TMPEGChannelMode::tmpegcmJointStereo;
        break;
    case 2:
        Header.ChannelMode = TMPEGChannelMode::tmpegcmDualChannel;
        break;
    default:
        Header.ChannelMode = TMPEGChannelMode::tmpegcmMono;
        break;
    }
    // Outside joint stereo the mode-extension bits are ignored and the field stays None.
    Header.ModeExtension = TMPEGModeExtension::tmpegmeNone;
    if (Header.ChannelMode == TMPEGChannelMode::tmpegcmJointStereo) {
        // Bits 5 and 4. The header 0xFFFB9064 has 10, mid/side.
        switch ((h >> 4) & 3) {
        case 0:
            Header.ModeExtension = TMPEGModeExtension::tmpegmeNone;
            break;
        case 1:
            Header.ModeExtension = TMPEGModeExtension::tmpegmeIntensity;
            break;
        case 2:
            Header.ModeExtension = TMPEGModeExtension::tmpegmeMS;
            break;
        default:
            Header.ModeExtension = TMPEGModeExtension::tmpegmeIntensityMS;
            break;
        }
    }
    Header.Copyrighted = h & 0x8;
    Header.Original = h & 0x4;
    // Code 2 is reserved and kept as Unknown.
    switch (h & 3) {
    case 0:
        Header.Emphasis = TMPEGEmphasis::tmpegeNo;
        break;
    case 1:
        Header.Emphasis = TMPEGEmphasis::tmpege5015;
        break;
    case 2:
        Header.Emphasis = TMPEGEmphasis::tmpegeUnknown;
        break;
    default:
        Header.Emphasis = TMPEGEmphasis::tmpegeCCITJ17;
        break;
    }
    // This is 0 when the sample rate is unknown.
    Header.FrameSize = MPEGFrameLength(Header.Version, Header.Layer, Header.BitRate, Header.SampleRate, Header.Padding);
}

bool ReadVBRHeader(TMPEGHeader& Header, TStream& Stream)
{
    Header.VBR = false;
    Header.FrameCount = 0;
    Header.Quality = 0;
    Header.Bytes = 0;
    // The length of the side information, by version and channel mode; the Xing or Info marker
    // follows the 4-byte header and this block. With an unknown version or mode the length is 0,
    // and the marker is looked for right after the header.
    const bool mono = Header.ChannelMode == TMPEGChannelMode::tmpegcmMono;
    int sideInfo = 0;
    if (Header.Version != TMPEGVersion::tmpegvUnknown && Header.ChannelMode != TMPEGChannelMode::tmpegcmUnknown) {
        if (Header.Version == TMPEGVersion::tmpegv1)
            sideInfo = mono ? 17 : 32;
        else
            sideInfo = mono ? 9 : 17;
    }
    const int64_t start = Stream.Position();
    bool found = false;
    TProbe in(Stream);
    try {
        // The marker falls at start + 36 for MPEG-1 stereo, at start + 21 for MPEG-1 mono and
        // MPEG-2/2.5 stereo, and at start + 13 for MPEG-2/2.5 mono.
        if (Matches(Stream, start + 4 + sideInfo, "Xing")) {
            Header.HasXing = true;
            Header.VBR = true;
            found = true;
            ReadXingBody(Header, in);
        } else if (Matches(Stream, start + 4 + sideInfo, "Info")) {
            Header.HasInfo = true;
            // Info is read with the same layout as Xing, but VBR is left false.
            Header.VBR = false;
            found = true;
            ReadXingBody(Header, in);
        } else if (Matches(Stream, start + 36, "VBRI")) {
            Header.HasVBRI = true;
            Header.VBR = true;
            found = true;
            in.Skip(4);  // version and delay
            Header.Quality = in.BigEndian(2);
            Header.Bytes = in.BigEndian(4);
            Header.FrameCount = in.BigEndian(4);
        }
    } catch (const TShortRead&) {
    }
    // Restored in every case: a tag found, read in part, or absent.
    Stream.SetPosition(start);
    return found;
}

int32_t GetAPEv2TagSize(TStream& Stream)
{
    const int64_t start = Stream.Position();
    int32_t result = 0;
    try {
        // The last 160 bytes hold both places a footer can be: one read serves either.
        const int64_t size = Stream.GetSize();
        // For a file shorter than 160 bytes the whole file is read.
        const int64_t tailStart = std::max<int64_t>(0, size - 160);
        uint8_t tail[160] = {};
        Stream.SetPosition(tailStart);
        const int64_t got = Stream.Read(tail, size - tailStart);
        // Returns the record that starts FromEnd bytes before the end, or null when its 32 bytes
        // are not all in the buffer. With a 100-byte file, at(32) is offset 68, and 68 + 32 = 100
        // fits.
        const auto at = [&](int64_t FromEnd) -> const uint8_t* {
            const int64_t offset = size - FromEnd - tailStart;
            return offset >= 0 && offset + 32 <= got ? tail + offset : nullptr;
        };
        const uint8_t* v1 = size >= 128 ? at(128) : nullptr;
        const bool hasV1 = v1 && std::memcmp(v1, "TAG", 3) == 0;
        // After an ID3v1 tag, the 32-byte footer sits just before its 128 bytes, at 160 from the
        // end; otherwise it is the last 32 bytes.
        const uint8_t* b = at(hasV1 ? 160 : 32);
        if (b && std::memcmp(b, "APETAGEX", 8) == 0) {
            // Bytes 12 to 15 of the footer are the size, little-endian. A value with the top bit
            // set becomes negative here, and that is reported as 0.
            const int32_t value = static_cast<int32_t>(uint32_t(b[12]) | uint32_t(b[13]) << 8 | uint32_t(b[14]) << 16 |
                                                       uint32_t(b[15]) << 24);
            result = value < 0 ? 0 : value;
        }
        Stream.SetPosition(start);
    } catch (...) {
        // Any exception goes to RethrowUnlessFileFailure; when that returns, the size is reported
        // as 0.
        RethrowUnlessFileFailure();
        result = 0;
    }
    return result;
}

}  // namespace tandrel::id3
