#pragma once

#include <memory>
#include <string>

#include "stream.h"

namespace tandrel::id3 {

// How a file is opened and what others may do with it meanwhile. Sharing is enforced with
// advisory flock locks: readers and in-place writers hold a shared lock, so they only exclude a
// holder of the exclusive lock, which is what a whole-file rewrite takes.
enum class TFileOpenMode {
    fmOpenReadShareDenyWrite,
    fmOpenReadWriteShareDenyWrite,
    fmCreateShareDenyWrite,
    fmOpenReadWriteExclusive,
    // Created or emptied, and held exclusively: the temporary file of a rewrite.
    fmCreateExclusive,
};

class TFileStream : public TStream {
public:
    // nullptr when the file cannot be opened or locked in that mode; errno tells why.
    static std::unique_ptr<TFileStream> Open(const std::string& FileName, TFileOpenMode Mode);
    ~TFileStream() override;

    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override;
    void SetSize(int64_t NewSize) override;

    int Handle() const { return FHandle; }
    // Forces written data to the device; raises EStreamError when that fails.
    void Sync();

private:
    explicit TFileStream(int Handle) : FHandle(Handle) {}
    int FHandle;
};

bool FileExists(const std::string& FileName);

}  // namespace tandrel::id3
