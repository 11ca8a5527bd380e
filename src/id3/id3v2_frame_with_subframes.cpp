/*
 * Gives a frame with sub-frames its own list, which shares the owner's root tag one level deeper.
 */
#include "id3v2_frame_with_subframes.h"

#include "id3v2_frames.h"

namespace tandrel::id3 {

// Owner is dereferenced, so it must not be null.
TID3v2FrameWithSubFrames::TID3v2FrameWithSubFrames(const TFrameID& FrameID, TID3v2Frames* Owner)
    : TID3v2Frame(FrameID, Owner), SubFrames(std::make_unique<TID3v2Frames>(Owner->Root, Owner->Depth + 1))
{
}

TID3v2FrameWithSubFrames::~TID3v2FrameWithSubFrames() = default;

}  // namespace tandrel::id3
