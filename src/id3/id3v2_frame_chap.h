#pragma once

#include <cstdint>
#include <string>

#include "id3v2_frame_with_subframes.h"

namespace tandrel::id3 {

// A chapter: its element id, times and offsets, and the frames (title, picture) inside it. The
// raw content stays in Stream and is what a save writes back.
class TID3v2FrameCHAP : public TID3v2FrameWithSubFrames {
public:
    using TID3v2FrameWithSubFrames::TID3v2FrameWithSubFrames;

    // Returns false when the content ended before the four numbers; the fields keep what was read.
    bool Parse();

    std::u16string ElementID;
    uint32_t StartTime = 0;
    uint32_t EndTime = 0;
    uint32_t StartOffset = 0;
    uint32_t EndOffset = 0;
};

}  // namespace tandrel::id3
