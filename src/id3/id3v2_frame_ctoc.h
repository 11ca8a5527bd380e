#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "id3v2_frame_with_subframes.h"

namespace tandrel::id3 {

// A table of contents: its element id, flags, the element ids of its entries and its own frames.
class TID3v2FrameCTOC : public TID3v2FrameWithSubFrames {
public:
    using TID3v2FrameWithSubFrames::TID3v2FrameWithSubFrames;

    // Returns false when the content ended before the flags and entry count.
    bool Parse();

    std::u16string ElementID;
    uint8_t CTOCFlags = 0;
    std::vector<std::u16string> ChildElementIDs;
};

}  // namespace tandrel::id3
