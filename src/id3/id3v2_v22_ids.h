#pragma once

#include "id3v2_types.h"

namespace tandrel::id3 {

// The version 2.3 identifier of a version 2.2 one (three bytes used), or false when it has none.
bool Version22ToVersion23(const TFrameID& ID22, TFrameID& ID23);

}  // namespace tandrel::id3
