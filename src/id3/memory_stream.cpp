/*
 * TMemoryStream keeps its bytes in a vector with a position that Seek may put past the end. Reads
 * stop at the end, and writes grow the vector to reach the position.
 */
#include "memory_stream.h"

#include <algorithm>
#include <cstring>

namespace tandrel::id3 {

int64_t TMemoryStream::Read(void* Buffer, int64_t Count)
{
    const int64_t size = GetSize();
    // A position past the end, left there by Seek, reads nothing.
    if (Count <= 0 || FPosition >= size)
        return 0;
    const int64_t n = std::min(Count, size - FPosition);
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    const int64_t end = FPosition + Count;
    // vector::resize fills the bytes between the old end and FPosition with zeros.
    if (end > GetSize())
        FData.resize(static_cast<size_t>(end));
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition = end;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t base = 0;
    if (Origin == TSeekOrigin::soCurrent)
        base = FPosition;
    else if (Origin == TSeekOrigin::soEnd)
        base = GetSize();
    FPosition = std::max<int64_t>(0, base + Offset);
    return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    FData.resize(static_cast<size_t>(std::max<int64_t>(0, NewSize)));
    // Shrinking pulls the position back to the new end.
    FPosition = std::min(FPosition, GetSize());
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::Assign(std::vector<uint8_t>&& Bytes)
{
    FData = std::move(Bytes);
    FPosition = 0;
}

bool TMemoryStream::LoadFrom(TStream& Source, int64_t Count)
{
    Clear();
    // A Count of 0 succeeds with an empty stream, and a negative Count fails.
    if (Count <= 0)
        return Count == 0;
    // Checked before resizing, so a huge claimed Count fails without allocating.
    if (Source.Remaining() < Count)
        return false;
    FData.resize(static_cast<size_t>(Count));
    if (Source.Read(FData.data(), Count) != Count) {
        // A short read after the Remaining check still leaves this stream empty. Source has moved
        // by then.
        Clear();
        return false;
    }
    return true;
}

}  // namespace tandrel::id3
