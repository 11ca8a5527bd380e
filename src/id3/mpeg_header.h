#pragma once

#include <cstdint>
#include <string>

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
    bool _Private = false;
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

}  // namespace tandrel::id3
