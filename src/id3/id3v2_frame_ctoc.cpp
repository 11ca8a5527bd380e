#include "id3v2_frame_ctoc.h"

#include "id3v2_frames.h"
#include "id3v2_text.h"

namespace tandrel::id3 {

bool TID3v2FrameCTOC::Parse()
{
    Stream.SetPosition(0);
    bool bigEndian = false, terminated = false;
    ElementID = ReadEncodedString(Stream, teISO88591, bigEndian, terminated);
    ChildElementIDs.clear();
    uint8_t head[2];
    const bool ok = Stream.ReadBuffer(head, 2);
    if (ok) {
        CTOCFlags = head[0];
        // At most 255 entries, each bounded by the content, so nothing here can grow unbounded.
        for (int i = 0; i < head[1]; ++i)
            ChildElementIDs.push_back(ReadEncodedString(Stream, teISO88591, bigEndian, terminated));
        SubFrames->LoadSubFrames(Stream);
    }
    Stream.SetPosition(0);
    return ok;
}

}  // namespace tandrel::id3
