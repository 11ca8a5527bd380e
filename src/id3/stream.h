#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tandrel::id3 {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// Raised by streams for device failures (a short write, an I/O error). Reaching the end of a
// stream is not a failure: Read then returns fewer bytes than asked for.
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one interface every byte of the tag library goes through, so that tags can be parsed from
// files, memory and the buffered window alike.
class TStream {
public:
    virtual ~TStream() = default;

    // Returns the number of bytes read; fewer than Count only at the end of the stream.
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
    virtual int64_t GetSize() = 0;
    virtual void SetSize(int64_t NewSize) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, TSeekOrigin::soBeginning); }
    int64_t Remaining();

    // True when all Count bytes were read.
    bool ReadBuffer(void* Buffer, int64_t Count) { return Read(Buffer, Count) == Count; }
    // Raises EStreamError unless all Count bytes were written.
    void WriteBuffer(const void* Buffer, int64_t Count);
};

}  // namespace tandrel::id3
