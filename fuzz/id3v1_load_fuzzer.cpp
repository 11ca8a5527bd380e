// ID3v1 and Lyrics3 reading of arbitrary bytes: no crash, no hang, and a failed load leaves
// nothing behind.
#include <cstdint>
#include <cstdlib>

#include "id3v1_tag.h"
#include "memory_stream.h"

using namespace tandrel::id3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TMemoryStream stream(std::vector<uint8_t>(Data, Data + Size));
    TID3v1Tag tag;
    const int result = tag.LoadFromStream(stream);
    if (result != 0 && result != 4 && result != 65535)
        std::abort();
    if (result != 0 && (tag.Loaded || !tag.Title.empty() || !tag.LyricsFrames.empty()))
        std::abort();
    if (result == 0) {
        // Saving what was read must work on any stream, and a reload must find the tag.
        TMemoryStream copy(std::vector<uint8_t>(Data, Data + Size));
        if (tag.SaveToStream(copy) != 0)
            std::abort();
        TID3v1Tag again;
        if (again.LoadFromStream(copy) == 65535)
            std::abort();
    }
    return 0;
}
