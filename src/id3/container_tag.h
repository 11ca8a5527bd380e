#pragma once

#include <cstdint>

#include "id3v2_types.h"
#include "stream.h"

namespace tandrel::id3 {

// Recognises a WAVE, RF64, AIFF, DSF or DFF container starting at Start and finds the chunk that
// holds its ID3v2 tag. Type is set for a recognised container; TagPosition is the absolute offset
// of the embedded tag, or -1 when it has none. Returns false when Start holds no such container.
// Every chunk walk is bounded by the stream size.
bool FindContainerTag(TStream& Stream, int64_t Start, TSourceFileType& Type, int64_t& TagPosition);

}  // namespace tandrel::id3
