#pragma once

#include <memory>
#include <string>

#include "file_system.h"
#include "stream.h"

namespace tandrel::id3 {

// How a file is opened and what others may do with it meanwhile. Readers and in-place writers hold
// the file shared, so they only exclude an exclusive holder, which is what a whole-file rewrite takes
// (advisory flock locks on POSIX systems, the sharing mode of the open on Windows).
enum class TFileOpenMode {
    fmOpenReadShareDenyWrite,
    fmOpenReadWriteShareDenyWrite,
    fmCreateShareDenyWrite,
    fmOpenReadWriteExclusive,
};

// The position and size are kept here and every transfer is a positioned read or write, so that
// the many seeks of tag parsing cost no system call. The size is taken when the file is opened and
// follows this stream's own writes; the sharing mode keeps other writers out meanwhile.
class TFileStream : public TStream {
public:
    // nullptr when the file cannot be opened or locked in that mode, or is no regular file (errno is
    // then EISDIR for a folder, ENXIO for anything else); errno tells why. Never waits.
    static std::unique_ptr<TFileStream> Open(const std::string& FileName, TFileOpenMode Mode);
    // A file that did not exist, write-only and held exclusively: the temporary file of a rewrite.
    // Nothing already under the name is opened, and a symbolic link is not followed, so the write
    // cannot be redirected into another file. nullptr when the name is taken or creation fails.
    static std::unique_ptr<TFileStream> CreateNew(const std::string& FileName, unsigned Permissions);
    ~TFileStream() override;

    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override;
    void SetSize(int64_t NewSize) override;

    filesys::TNativeFile Handle() const { return FHandle; }
    // Forces written data to the device; raises EStreamError when that fails.
    void Sync();

private:
    TFileStream(filesys::TNativeFile Handle, int64_t Size) : FHandle(Handle), FSize(Size) {}
    filesys::TNativeFile FHandle;
    int64_t FPosition = 0;
    int64_t FSize;
};

bool FileExists(const std::string& FileName);

// How a failed Open was answered by the system: the file is not there, or is no regular file (a
// folder, a FIFO, a device), as against being there but not openable in that mode.
bool OpenFailedForMissingFile();

}  // namespace tandrel::id3
