/*
 * Translates a frame's 16-bit header flag word to and from its decoded booleans, in the bit
 * layouts of version 2.3 and 2.4, and strips unsynchronisation from frame content. The Decode
 * methods run after the flag word has been read. The Encode methods rebuild Flags before a header
 * is written, so changes to the booleans reach a file only through them. RemoveUnsynchronisation
 * rewrites the frame's content stream in place through RemoveUnsyncFromStream.
 */
#include "id3v2_frame.h"

#include <algorithm>
#include <vector>

#include "file_failure.h"

namespace tandrel::id3 {

void TID3v2Frame::DecodeFlags3()
{
    TagAlterPreservation = Flags & 0x8000;
    FileAlterPreservation = Flags & 0x4000;
    ReadOnly = Flags & 0x2000;
    Compressed = Flags & 0x0080;
    Encrypted = Flags & 0x0040;
    GroupingIdentity = Flags & 0x0020;
}

void TID3v2Frame::DecodeFlags4()
{
    TagAlterPreservation = Flags & 0x4000;
    FileAlterPreservation = Flags & 0x2000;
    ReadOnly = Flags & 0x1000;
    GroupingIdentity = Flags & 0x0040;
    Compressed = Flags & 0x0008;
    Encrypted = Flags & 0x0004;
    // ORed in, so a true value already held stays true even when this frame's own bit is clear.
    Unsynchronised = Unsynchronised || (Flags & 0x0002);
    DataLengthIndicator = Flags & 0x0001;
}

void TID3v2Frame::EncodeFlags3()
{
    // The 2.3 layout has no bits for unsynchronisation or a data length indicator, so those fields
    // are not encoded here.
    Flags = static_cast<uint16_t>((TagAlterPreservation ? 0x8000 : 0) | (FileAlterPreservation ? 0x4000 : 0) |
                                  (ReadOnly ? 0x2000 : 0) | (Compressed ? 0x0080 : 0) | (Encrypted ? 0x0040 : 0) |
                                  (GroupingIdentity ? 0x0020 : 0));
}

void TID3v2Frame::EncodeFlags4()
{
    Flags = static_cast<uint16_t>((TagAlterPreservation ? 0x4000 : 0) | (FileAlterPreservation ? 0x2000 : 0) |
                                  (ReadOnly ? 0x1000 : 0) | (GroupingIdentity ? 0x0040 : 0) |
                                  (Compressed ? 0x0008 : 0) | (Encrypted ? 0x0004 : 0) | (Unsynchronised ? 0x0002 : 0) |
                                  (DataLengthIndicator ? 0x0001 : 0));
}

void RemoveUnsyncFromStream(TStream& Source, TStream& Dest)
{
    // Small contents (most frames) only need a small buffer.
    const int64_t ChunkSize = std::clamp<int64_t>(Source.Remaining(), 1, 61440);
    std::vector<uint8_t> in(static_cast<size_t>(ChunkSize)), out(static_cast<size_t>(ChunkSize));
    bool lastWasFF = false;
    for (;;) {
        const int64_t got = Source.Read(in.data(), ChunkSize);
        // A read of zero or fewer bytes ends the copy.
        if (got <= 0)
            break;
        size_t w = 0;
        for (int64_t r = 0; r < got; ++r) {
            const uint8_t b = in[static_cast<size_t>(r)];
            // For example, FF 00 E0 becomes FF E0. Each input byte gives at most one output byte,
            // so out can never overflow.
            if (lastWasFF && b == 0x00) {
                lastWasFF = false;
                continue;
            }
            out[w++] = b;
            lastWasFF = b == 0xFF;
        }
        Dest.WriteBuffer(out.data(), static_cast<int64_t>(w));
    }
}

bool TID3v2Frame::RemoveUnsynchronisation()
{
    // Records the state before removal, even when Unsynchronised was already false.
    FWasUnsynchronised = Unsynchronised;
    try {
        TMemoryStream restored;
        // The output is never longer than the input, so one reserve is enough.
        restored.Bytes().reserve(Stream.Bytes().size());
        Stream.SetPosition(0);
        RemoveUnsyncFromStream(Stream, restored);
        // The content is replaced only after the whole pass has succeeded; on failure the original
        // bytes stay.
        Stream.Assign(std::move(restored.Bytes()));
        Unsynchronised = false;
        return true;
    } catch (...) {
        RethrowUnlessFileFailure();
        Stream.SetPosition(0);
        return false;
    }
}

}  // namespace tandrel::id3
