#pragma once

#include <memory>

#include "id3v2_frame.h"

namespace tandrel::id3 {

// A frame whose content holds frames of its own (the chapter frames).
class TID3v2FrameWithSubFrames : public TID3v2Frame {
public:
    TID3v2FrameWithSubFrames(const TFrameID& FrameID, TID3v2Frames* Owner);
    ~TID3v2FrameWithSubFrames() override;

    std::unique_ptr<TID3v2Frames> SubFrames;
};

}  // namespace tandrel::id3
