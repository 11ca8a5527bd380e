#include "mpeg_header.h"

namespace tandrel::id3 {

const char* MPEGVersionName(TMPEGVersion Version)
{
    switch (Version) {
    case TMPEGVersion::tmpegvUnknown: return "tmpegvUnknown";
    case TMPEGVersion::tmpegv1: return "tmpegv1";
    case TMPEGVersion::tmpegv2: return "tmpegv2";
    case TMPEGVersion::tmpegv25: return "tmpegv25";
    }
    return "tmpegvUnknown";
}

const char* MPEGLayerName(TMPEGLayer Layer)
{
    switch (Layer) {
    case TMPEGLayer::tmpeglUnknown: return "tmpeglUnknown";
    case TMPEGLayer::tmpegl1: return "tmpegl1";
    case TMPEGLayer::tmpegl2: return "tmpegl2";
    case TMPEGLayer::tmpegl3: return "tmpegl3";
    }
    return "tmpeglUnknown";
}

const char* MPEGChannelModeName(TMPEGChannelMode Mode)
{
    switch (Mode) {
    case TMPEGChannelMode::tmpegcmUnknown: return "tmpegcmUnknown";
    case TMPEGChannelMode::tmpegcmMono: return "tmpegcmMono";
    case TMPEGChannelMode::tmpegcmDualChannel: return "tmpegcmDualChannel";
    case TMPEGChannelMode::tmpegcmJointStereo: return "tmpegcmJointStereo";
    case TMPEGChannelMode::tmpegcmStereo: return "tmpegcmStereo";
    }
    return "tmpegcmUnknown";
}

}  // namespace tandrel::id3
