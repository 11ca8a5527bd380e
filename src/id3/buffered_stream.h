#pragma once

#include <cstdint>

#include "stream.h"

namespace tandrel::id3 {

// A 1024-byte window over another stream. Tag parsing and writing move 1 to 4 bytes at a time;
// the window turns those into one system call per kilobyte. Transfers above the window size go
// straight through so that large frame contents are not chopped up.
//
// Invariants: the logical position is FStreamPos + FBufPos; in read mode the underlying stream
// stands at FStreamPos + FBufSize, in write mode at FStreamPos.
class TBufferedStream : public TStream {
public:
    static constexpr int BufferSize = 1024;

    // The underlying stream is not owned and stays open after the wrapper is gone.
    explicit TBufferedStream(TStream& Stream);
    // Writes pending bytes. A failure cannot leave a destructor; call Flush first to learn of it.
    ~TBufferedStream() override;

    TBufferedStream(const TBufferedStream&) = delete;
    TBufferedStream& operator=(const TBufferedStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return FStreamSize; }
    void SetSize(int64_t NewSize) override;

    // Writes the bytes pending in the window; failures of the underlying stream propagate.
    void Flush();

private:
    void FlushWindow();
    void EmptyWindow() { FBufPos = FBufSize = 0; }

    TStream& FStream;
    uint8_t FBuf[BufferSize];
    int FBufPos = 0;
    int FBufSize = 0;
    int64_t FStreamPos;
    int64_t FStreamSize;
    bool FWriting = false;
};

}  // namespace tandrel::id3
