/*
 * Reads and writes a file through positioned transfers, with the position and size kept in the
 * object so seeks cost no system call. Open maps each open mode to an access and a shared or
 * exclusive hold. Failures of the system raise EStreamError carrying the system's reason.
 */
#include "file_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_system.h"

namespace tandrel::id3 {

namespace {

[[noreturn]] void RaiseError(const char* What)
{
    // strerror reads errno at the throw, so this must run before any other call can change errno.
    throw EStreamError(std::string(What) + ": " + std::strerror(errno));
}

}  // namespace

std::unique_ptr<TFileStream> TFileStream::Open(const std::string& FileName, TFileOpenMode Mode)
{
    filesys::TOpenAccess access = filesys::TOpenAccess::ReadWrite;
    bool exclusive = false;
    // Only the exclusive mode takes an exclusive hold; the others are shared, and the create mode
    // empties the file once held.
    switch (Mode) {
    case TFileOpenMode::fmOpenReadShareDenyWrite:
        access = filesys::TOpenAccess::Read;
        break;
    case TFileOpenMode::fmOpenReadWriteShareDenyWrite:
        break;
    case TFileOpenMode::fmCreateShareDenyWrite:
        access = filesys::TOpenAccess::Create;
        break;
    case TFileOpenMode::fmOpenReadWriteExclusive:
        exclusive = true;
        break;
    }
    int64_t size = 0;
    const filesys::TNativeFile file = filesys::OpenRegular(FileName, access, exclusive, size);
    if (file == filesys::NoFile)
        return nullptr;
    return std::unique_ptr<TFileStream>(new TFileStream(file, size));
}

std::unique_ptr<TFileStream> TFileStream::CreateNew(const std::string& FileName, unsigned Permissions)
{
    const filesys::TNativeFile file = filesys::CreateNewFile(FileName, Permissions);
    if (file == filesys::NoFile)
        return nullptr;
    return std::unique_ptr<TFileStream>(new TFileStream(file, 0));
}

TFileStream::~TFileStream()
{
    filesys::CloseFile(FHandle);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count)
{
    auto* out = static_cast<char*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        const int64_t n = filesys::ReadAt(FHandle, out + done, Count - done, FPosition);
        // A short transfer is repeated from where it stopped; 0 means the end of the file, so
        // fewer than Count bytes may come back.
        if (n < 0)
            RaiseError("read failed");
        if (n == 0)
            break;
        done += n;
        FPosition += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count)
{
    const auto* in = static_cast<const char*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        const int64_t n = filesys::WriteAt(FHandle, in + done, Count - done, FPosition);
        if (n < 0)
            RaiseError("write failed");
        if (n == 0)
            break;
        done += n;
        FPosition += n;
        FSize = std::max(FSize, FPosition);
    }
    return done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // Only the stored position changes; a position past the end is kept, and a write there makes
    // the size its end.
    const int64_t base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? FPosition : FSize;
    const int64_t target = base + Offset;
    if (target < 0) {
        // Set so that the message reads as an invalid argument.
        errno = EINVAL;
        RaiseError("seek failed");
    }
    FPosition = target;
    return FPosition;
}

int64_t TFileStream::GetSize()
{
    return FSize;
}

void TFileStream::SetSize(int64_t NewSize)
{
    if (!filesys::SetFileSize(FHandle, NewSize))
        RaiseError("truncate failed");
    FSize = NewSize;
}

void TFileStream::Sync()
{
    if (!filesys::FlushToDevice(FHandle))
        RaiseError("sync failed");
}

// Reads the errno a failed Open left, so it must be asked before another call changes it.
bool OpenFailedForMissingFile()
{
    return errno == ENOENT || errno == ENOTDIR || errno == EISDIR || errno == ENXIO;
}

bool FileExists(const std::string& FileName)
{
    return filesys::FileExists(FileName);
}

}  // namespace tandrel::id3
