/*
 * Puts a 1024-byte window in front of another stream, used either for reading or for writing; a
 * Read in write mode or a Write in read mode switches it. Small reads refill the window a kilobyte
 * at a time, small writes collect in it until full, and larger transfers go straight through. The
 * size is tracked here from construction on.
 */
#include "buffered_stream.h"

#include <algorithm>
#include <cstring>

namespace tandrel::id3 {

TBufferedStream::TBufferedStream(TStream& Stream)
    : FStream(Stream), FStreamPos(Stream.Position()), FStreamSize(Stream.GetSize())
{
}

TBufferedStream::~TBufferedStream()
{
    try {
        Flush();
    } catch (const EStreamError&) {
    }
}

// Write mode only: writes the window at FStreamPos and starts an empty window after it.
void TBufferedStream::FlushWindow()
{
    // The whole filled part goes out, not just up to FBufPos, because a seek back inside the
    // window leaves FBufPos below FBufSize.
    if (FBufSize > 0)
        FStream.WriteBuffer(FBuf, FBufSize);
    FStreamPos += FBufSize;
    EmptyWindow();
}

void TBufferedStream::Flush()
{
    if (!FWriting || FBufSize == 0)
        return;
    // FlushWindow leaves FStreamPos after the last byte written, so the logical position is put
    // back: FStreamPos 0, FBufSize 10, FBufPos 4 writes ten bytes and resumes at 4.
    const int64_t logical = FStreamPos + FBufPos;
    FlushWindow();
    FStreamPos = logical;
    FStream.Seek(FStreamPos, TSeekOrigin::soBeginning);
}

int64_t TBufferedStream::Read(void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    if (FWriting) {
        const int64_t logical = FStreamPos + FBufPos;
        if (FBufSize > 0)
            FStream.WriteBuffer(FBuf, FBufSize);
        FStreamPos = logical;
        FStream.Seek(FStreamPos, TSeekOrigin::soBeginning);
        EmptyWindow();
        FWriting = false;
    }
    auto* out = static_cast<uint8_t*>(Buffer);
    if (Count > BufferSize) {
        FStream.Seek(FStreamPos + FBufPos, TSeekOrigin::soBeginning);
        const int64_t n = FStream.Read(out, Count);
        FStreamPos = FStream.Position();
        EmptyWindow();
        return n;
    }
    int64_t copied = 0;
    while (copied < Count) {
        // Window used up: the next starts where this one ended; a read of nothing is the end, so
        // fewer than Count bytes return.
        if (FBufPos == FBufSize) {
            FStreamPos += FBufSize;
            EmptyWindow();
            FBufSize = static_cast<int>(FStream.Read(FBuf, BufferSize));
            if (FBufSize == 0)
                break;
        }
        const int n = static_cast<int>(std::min<int64_t>(Count - copied, FBufSize - FBufPos));
        std::memcpy(out + copied, FBuf + FBufPos, static_cast<size_t>(n));
        FBufPos += n;
        copied += n;
    }
    return copied;
}

int64_t TBufferedStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    const auto* in = static_cast<const uint8_t*>(Buffer);
    if (Count > BufferSize) {
        if (FWriting) {
            Flush();
            FWriting = false;
        }
        FStream.Seek(FStreamPos + FBufPos, TSeekOrigin::soBeginning);
        FStream.WriteBuffer(in, Count);
        FStreamPos = FStream.Position();
        FStreamSize = FStream.GetSize();
        EmptyWindow();
        return Count;
    }
    // In read mode the underlying stream stood at FStreamPos + FBufSize, so it is sent back to the
    // logical position, where the new window starts.
    if (!FWriting) {
        FStreamPos += FBufPos;
        FStream.Seek(FStreamPos, TSeekOrigin::soBeginning);
        EmptyWindow();
        FWriting = true;
    }
    int64_t done = 0;
    while (done < Count) {
        const int n = static_cast<int>(std::min<int64_t>(Count - done, BufferSize - FBufPos));
        std::memcpy(FBuf + FBufPos, in + done, static_cast<size_t>(n));
        FBufPos += n;
        done += n;
        // FBufSize keeps the furthest byte written, so writing after a seek back does not drop
        // what follows.
        FBufSize = std::max(FBufSize, FBufPos);
        FStreamSize = std::max(FStreamSize, FStreamPos + FBufSize);
        if (FBufPos == BufferSize)
            FlushWindow();
    }
    return Count;
}

int64_t TBufferedStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t target = Offset;
    if (Origin == TSeekOrigin::soCurrent)
        target += FStreamPos + FBufPos;
    else if (Origin == TSeekOrigin::soEnd)
        target += FStreamSize;
    // Seek(-10, soEnd) on 100 bytes gives 90; Seek(20, soEnd) is clamped to 100.
    target = std::clamp<int64_t>(target, 0, FStreamSize);
    if (target >= FStreamPos && target <= FStreamPos + FBufSize) {
        FBufPos = static_cast<int>(target - FStreamPos);
        return target;
    }
    // Outside the window, pending bytes are written first and an empty window starts at the
    // target.
    if (FWriting && FBufSize > 0)
        FStream.WriteBuffer(FBuf, FBufSize);
    FStream.Seek(target, TSeekOrigin::soBeginning);
    FStreamPos = target;
    EmptyWindow();
    return target;
}

void TBufferedStream::SetSize(int64_t NewSize)
{
    if (NewSize == FStreamSize)
        return;
    if (FWriting && FBufSize > 0)
        FStream.WriteBuffer(FBuf, FBufSize);
    FStream.SetSize(NewSize);
    FStream.Seek(NewSize, TSeekOrigin::soBeginning);
    FStreamPos = FStreamSize = NewSize;
    EmptyWindow();
}

}  // namespace tandrel::id3
