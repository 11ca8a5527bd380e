#pragma once

#include <cstdint>
#include <vector>

#include "stream.h"

namespace tandrel::id3 {

// A growable stream in memory: the content of a frame, a test fixture, a fuzz input.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> Bytes) : FData(std::move(Bytes)) {}

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // A negative target becomes 0; a target past the end is kept, and a write there fills the
    // gap with zero bytes.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }
    void SetSize(int64_t NewSize) override;

    void Clear();
    // Takes the bytes over without copying; the position goes to 0.
    void Assign(std::vector<uint8_t>&& Bytes);
    // Replaces the content by Count bytes read from Source, after checking that they are there,
    // so that a size claimed by a file never allocates more than the file holds. On false the
    // stream is left empty; Source is not moved when it is simply too short.
    bool LoadFrom(TStream& Source, int64_t Count);

    const std::vector<uint8_t>& Bytes() const { return FData; }
    std::vector<uint8_t>& Bytes() { return FData; }

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

}  // namespace tandrel::id3
