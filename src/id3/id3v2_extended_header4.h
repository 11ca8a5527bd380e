#pragma once

#include <cstdint>
#include <vector>

namespace tandrel::id3 {

// The extended header of a version 2.4 tag. The flag data is kept as read and not decoded, so the
// restriction fields keep their zero defaults.
struct TID3v2ExtendedHeader4 {
    uint32_t Size = 0;
    uint32_t CodedSize = 0;
    uint8_t FlagBytes = 0;
    uint8_t Flags = 0;
    uint32_t ExtendedFlagsDataSize = 0;
    std::vector<uint8_t> ExtendedFlagsData;
    bool TagIsAnUpdate = false;
    bool CRCPresent = false;
    bool TagRestrictions = false;
    uint8_t TagRestrictionsData = 0;
    uint8_t TextEncodingRestrictions = 0;
    uint8_t TextFieldsSizeRestriction = 0;
    uint8_t ImageEncodingRestriction = 0;
    uint8_t ImageSizeRestriction = 0;
};

}  // namespace tandrel::id3
