// ID3v2 reading of arbitrary bytes, through the buffered window and without it, followed by the
// text and comment getters on every frame and sub-frame. Both reads must agree exactly.
#include <cstdint>
#include <cstdlib>

#include "id3v2_frame_with_subframes.h"
#include "id3v2_tag.h"
#include "id3v2_text.h"
#include "memory_stream.h"

using namespace tandrel::id3;

namespace {

void Same(TID3v2Frames& A, TID3v2Frames& B)
{
    if (A.FrameCount() != B.FrameCount())
        std::abort();
    for (int i = 0; i < A.FrameCount(); ++i) {
        TID3v2Frame& fa = *A.Frames[i];
        TID3v2Frame& fb = *B.Frames[i];
        if (fa.ID != fb.ID || fa.Flags != fb.Flags || fa.Stream.Bytes() != fb.Stream.Bytes())
            std::abort();
    }
}

void Exercise(TID3v2Frames& List)
{
    for (int i = 0; i < List.FrameCount(); ++i) {
        TID3v2Frame& frame = *List.Frames[i];
        const std::u16string text = List.GetUnicodeText(i, false);
        List.GetUnicodeText(i, true);
        ExpandContentType(text);
        TLanguageID language{};
        std::u16string description;
        List.GetUnicodeContent(i, language, description);
        if (frame.Stream.Position() != 0)
            std::abort();
        if (auto* withSub = dynamic_cast<TID3v2FrameWithSubFrames*>(&frame))
            Exercise(*withSub->SubFrames);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::vector<uint8_t> bytes(Data, Data + Size);
    TID3v2Tag buffered, plain;
    TMemoryStream s1(bytes), s2(bytes);
    const TID3v2LoadResult r1 = buffered.LoadFromStream(s1, true);
    const TID3v2LoadResult r2 = plain.LoadFromStream(s2, false);
    if (r1 != r2 || buffered.Size != plain.Size || buffered.MajorVersion != plain.MajorVersion)
        std::abort();
    Same(buffered, plain);
    Exercise(buffered);

    // Setting a text on an existing frame must read back (trimmed, as the getter trims).
    if (buffered.FrameCount() > 0) {
        const std::u16string value = u"x\u00E9\U0001F600";
        if (!buffered.SetUnicodeText(0, value) || buffered.GetUnicodeText(0) != value)
            std::abort();
    }
    return 0;
}
