#pragma once

#include <string>

namespace tandrel::id3 {

class TID3v1Tag;

// One field of a Lyrics3 v2 block. Data holds one character per byte of the field, with the code
// point equal to the byte value, so the field's bytes can be recovered exactly.
struct TID3LyricsFrame {
    TID3v1Tag* Parent = nullptr;
    std::u16string ID;
    std::u16string Data;
};

}  // namespace tandrel::id3
