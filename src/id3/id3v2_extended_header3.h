#pragma once

#include <cstdint>

#include "memory_stream.h"

namespace tandrel::id3 {

// The extended header of a version 2.3 tag: kept as read, not interpreted beyond the CRC flag.
struct TID3v2ExtendedHeader3 {
    uint32_t Size = 0;
    uint32_t CodedSize = 0;
    // The bytes after the flags: padding size and the optional CRC.
    TMemoryStream Data;
    uint16_t Flags = 0;
    bool CRCPresent = false;
};

}  // namespace tandrel::id3
