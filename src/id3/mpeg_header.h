#pragma once

#include <cstdint>
#include <string>

#include "stream.h"

namespace tandrel::id3 {

enum class TMPEGVersion { tmpegvUnknown, tmpegv1, tmpegv2, tmpegv25 };
enum class TMPEGLayer { tmpeglUnknown, tmpegl1, tmpegl2, tmpegl3 };
enum class TMPEGChannelMode {
    tmpegcmUnknown,
    tmpegcmMono,
    tmpegcmDualChannel,
    tmpegcmJointStereo,
    tmpegcmStereo,
};
enum class TMPEGModeExtension {
    tmpegmeUnknown,
    tmpegmeNone,
    tmpegmeIntensity,
    tmpegmeMS,
    tmpegmeIntensityMS,
};
enum class TMPEGEmphasis { tmpegeUnknown, tmpegeNo, tmpege5015, tmpegeCCITJ17 };

const char* MPEGVersionName(TMPEGVersion Version);
const char* MPEGLayerName(TMPEGLayer Layer);
const char* MPEGChannelModeName(TMPEGChannelMode Mode);

// The first MPEG audio frame after the tag, decoded, with its Xing/Info/VBRI and LAME fields.
// A default-constructed record is the empty state a load starts from.
struct TMPEGHeader {
    int64_t Position = 0;
    uint32_t Header = 0;
    int32_t FrameSize = 0;
    TMPEGVersion Version = TMPEGVersion::tmpegvUnknown;
    TMPEGLayer Layer = TMPEGLayer::tmpeglUnknown;
    bool CRC = false;
    uint32_t BitRate = 0;
    uint32_t SampleRate = 0;
    bool Padding = false;
    bool Private = false;  // the header's private bit; named without the leading underscore C++ reserves
    TMPEGChannelMode ChannelMode = TMPEGChannelMode::tmpegcmUnknown;
    TMPEGModeExtension ModeExtension = TMPEGModeExtension::tmpegmeUnknown;
    bool Copyrighted = false;
    bool Original = false;
    TMPEGEmphasis Emphasis = TMPEGEmphasis::tmpegeUnknown;
    bool VBR = false;
    int64_t FrameCount = 0;
    uint32_t Quality = 0;
    int64_t Bytes = 0;
    bool HasInfo = false;
    bool HasXing = false;
    bool HasVBRI = false;
    std::u16string EncoderShortVersionString;
    uint8_t InfoTagRevision = 0;
    uint8_t VBRMethod = 0;
    int32_t LowpassFilterValue = 0;
    float PeakSignalSmplitude = 0;
    uint16_t RadioReplayGain = 0;
    uint16_t AudiophileReplayGain = 0;
    uint8_t EncodingFlags = 0;
    uint8_t ATHType = 0;
    uint8_t ABROrMinimalBitrate = 0;
    int32_t EncoderDelay = 0;
    int32_t EncoderPadding = 0;
    uint8_t Misc = 0;
    uint8_t MP3Gain = 0;
    uint16_t PresetAndSurroundInfo = 0;
    uint32_t MusicLength = 0;
    uint16_t MusicCRC = 0;
    uint16_t CRC16OfInfoTag = 0;
};

// The measuring steps of a load. Each leaves the stream where it found it, except that a successful
// SeekFirstMPEGFrame leaves it at the frame's first byte.

// Looks for two consecutive frame headers, one frame size apart, within SearchLength + 1 steps of
// one byte each (two when the step met a 0xFF).
bool SeekFirstMPEGFrame(TStream& Stream, int32_t SearchLength);
// The size of a frame whose header starts at the current position, or 0 when none does.
int32_t MPEGFrameSize(TStream& Stream);
// Fills Header from the frame header at the current position; every other field is reset.
void DecodeMPEGHeader(TStream& Stream, TMPEGHeader& Header);
// Probes the frame at the current position for a Xing, Info or VBRI header. True when one was read.
bool ReadVBRHeader(TMPEGHeader& Header, TStream& Stream);
// Size of an APEv2 tag that ends the file (or stands right before its ID3v1 tag); 0 when none.
int32_t GetAPEv2TagSize(TStream& Stream);

// Frame length in bytes, header included, for the given header fields; 0 when it cannot be known.
int32_t MPEGFrameLength(TMPEGVersion Version, TMPEGLayer Layer, uint32_t BitRate, uint32_t SampleRate, bool Padding);
// Samples in one frame of that version and layer; 0 for unknown ones.
int MPEGSamplesPerFrame(TMPEGVersion Version, TMPEGLayer Layer);

}  // namespace tandrel::id3
