/*
 * Parses a chapter frame's content: a Latin-1 element id, then four big-endian 32-bit numbers,
 * then frames loaded into SubFrames.
 */
#include "id3v2_frame_chap.h"

#include "id3v2_frames.h"
#include "id3v2_text.h"

namespace tandrel::id3 {

namespace {

bool ReadNumbers(TStream& Stream, uint32_t* Values, int Count)
{
    for (int i = 0; i < Count; ++i) {
        uint8_t b[4];
        if (!Stream.ReadBuffer(b, 4))
            return false;
        // For example, 00 00 03 E8 reads as 1000.
        Values[i] = ReadBigEndian(b, 4);
    }
    return true;
}

}  // namespace

bool TID3v2FrameCHAP::Parse()
{
    Stream.SetPosition(0);
    bool bigEndian = false, terminated = false;
    ElementID = ReadEncodedString(Stream, teISO88591, bigEndian, terminated);
    uint32_t numbers[4] = {};
    const bool ok = ReadNumbers(Stream, numbers, 4);
    if (ok) {
        StartTime = numbers[0];
        EndTime = numbers[1];
        StartOffset = numbers[2];
        EndOffset = numbers[3];
        // Frames are loaded only when all four numbers were read, and they take the rest of the
        // content.
        SubFrames->LoadSubFrames(Stream);
    }
    // Rewound so a later save writes the content from its start.
    Stream.SetPosition(0);
    return ok;
}

}  // namespace tandrel::id3
