#include "container_tag.h"

#include <cstring>

namespace tandrel::id3 {

namespace {

uint64_t LittleEndian(const uint8_t* b, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | b[i];
    return v;
}

uint64_t BigEndian(const uint8_t* b, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | b[i];
    return v;
}

bool ReadAt(TStream& Stream, int64_t Position, uint8_t* Buffer, int Count)
{
    if (Position < 0 || Position > Stream.GetSize() - Count)
        return false;
    Stream.SetPosition(Position);
    return Stream.ReadBuffer(Buffer, Count);
}

// Walks chunks of an id + size layout, padded to even lengths, from Position to the end of the
// stream, and returns the data offset of the first chunk named one of the two ids, or -1.
// SizeBytes is 4 (RIFF/AIFF) or 8 (DFF); a RIFF size of 0xFFFFFFFF on the data chunk means "see
// ds64" in RF64, in which case DataSize64 is used.
int64_t FindChunk(TStream& Stream, int64_t Position, bool LittleEndianSizes, int SizeBytes, const char* Id1,
                  const char* Id2, uint64_t DataSize64 = 0)
{
    const int64_t end = Stream.GetSize();
    uint8_t head[12];
    const int headSize = 4 + SizeBytes;
    while (Position >= 0 && Position + headSize <= end) {
        if (!ReadAt(Stream, Position, head, headSize))
            return -1;
        if (std::memcmp(head, Id1, 4) == 0 || (Id2 && std::memcmp(head, Id2, 4) == 0))
            return Position + headSize;
        uint64_t size = LittleEndianSizes ? LittleEndian(head + 4, SizeBytes) : BigEndian(head + 4, SizeBytes);
        if (SizeBytes == 4 && size == 0xFFFFFFFFu && std::memcmp(head, "data", 4) == 0 && DataSize64)
            size = DataSize64;
        // Sizes come from the file: anything that leaves the stream ends the walk.
        if (size > static_cast<uint64_t>(end))
            return -1;
        Position += headSize + static_cast<int64_t>(size) + static_cast<int64_t>(size & 1);
    }
    return -1;
}

}  // namespace

bool FindContainerTag(TStream& Stream, int64_t Start, TSourceFileType& Type, int64_t& TagPosition)
{
    TagPosition = -1;
    uint8_t head[28] = {};
    if (!ReadAt(Stream, Start, head, 12))
        return false;
    if ((std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0) &&
        std::memcmp(head + 8, "WAVE", 4) == 0) {
        const bool rf64 = head[1] == 'F';
        Type = rf64 ? TSourceFileType::sftRF64 : TSourceFileType::sftWAVE;
        uint64_t dataSize64 = 0;
        if (rf64) {
            uint8_t ds64[28];
            if (ReadAt(Stream, Start + 12, ds64, 28) && std::memcmp(ds64, "ds64", 4) == 0)
                dataSize64 = LittleEndian(ds64 + 16, 8);
        }
        TagPosition = FindChunk(Stream, Start + 12, true, 4, "id3 ", "ID32", dataSize64);
        return true;
    }
    if (std::memcmp(head, "FORM", 4) == 0 &&
        (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0)) {
        Type = TSourceFileType::sftAIFF;
        TagPosition = FindChunk(Stream, Start + 12, false, 4, "ID3 ", nullptr);
        return true;
    }
    if (std::memcmp(head, "DSD ", 4) == 0) {
        Type = TSourceFileType::sftDSF;
        if (ReadAt(Stream, Start, head, 28)) {
            const uint64_t offset = LittleEndian(head + 20, 8);
            if (offset != 0 && offset < static_cast<uint64_t>(Stream.GetSize()))
                TagPosition = Start + static_cast<int64_t>(offset);
        }
        return true;
    }
    if (std::memcmp(head, "FRM8", 4) == 0) {
        uint8_t form[4];
        if (ReadAt(Stream, Start + 12, form, 4) && std::memcmp(form, "DSD ", 4) == 0) {
            Type = TSourceFileType::sftDFF;
            TagPosition = FindChunk(Stream, Start + 16, false, 8, "ID3 ", nullptr);
            return true;
        }
    }
    return false;
}

}  // namespace tandrel::id3
