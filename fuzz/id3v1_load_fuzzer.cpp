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
    const TID3v1LoadResult result = tag.LoadFromStream(stream);
    // A stream holds no file that could be missing.
    if (result != TID3v1LoadResult::Loaded && result != TID3v1LoadResult::ReadFailed &&
        result != TID3v1LoadResult::NoTag)
        std::abort();
    const bool loaded = result == TID3v1LoadResult::Loaded;
    if (!loaded && (tag.Loaded || !tag.Title.empty() || !tag.LyricsFrames.empty()))
        std::abort();
    if (loaded) {
        // Saving what was read must work on any stream, and a reload must find the tag.
        TMemoryStream copy(std::vector<uint8_t>(Data, Data + Size));
        if (tag.SaveToStream(copy) != TID3v1SaveResult::Saved)
            std::abort();
        TID3v1Tag again;
        if (again.LoadFromStream(copy) == TID3v1LoadResult::NoTag)
            std::abort();
    }
    return 0;
}
