#include "file_stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel::id3 {

namespace {

[[noreturn]] void RaiseError(const char* What)
{
    throw EStreamError(std::string(What) + ": " + std::strerror(errno));
}

}  // namespace

std::unique_ptr<TFileStream> TFileStream::Open(const std::string& FileName, TFileOpenMode Mode)
{
    int flags = O_CLOEXEC;
    int lock = LOCK_SH;
    switch (Mode) {
    case TFileOpenMode::fmOpenReadShareDenyWrite:
        flags |= O_RDONLY;
        break;
    case TFileOpenMode::fmOpenReadWriteShareDenyWrite:
        flags |= O_RDWR;
        break;
    case TFileOpenMode::fmCreateShareDenyWrite:
        flags |= O_RDWR | O_CREAT;
        break;
    case TFileOpenMode::fmOpenReadWriteExclusive:
        flags |= O_RDWR;
        lock = LOCK_EX;
        break;
    case TFileOpenMode::fmCreateExclusive:
        flags |= O_RDWR | O_CREAT;
        lock = LOCK_EX;
        break;
    }
    int fd;
    do {
        fd = ::open(FileName.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // A directory opens read-only on POSIX but is no file to read a tag from.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || ::flock(fd, lock | LOCK_NB) != 0) {
        const int saved = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    // Truncate only once the lock is held, so that a file another process holds exclusively is
    // never emptied under it.
    const bool create = Mode == TFileOpenMode::fmCreateShareDenyWrite || Mode == TFileOpenMode::fmCreateExclusive;
    if (create && ::ftruncate(fd, 0) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    return std::unique_ptr<TFileStream>(new TFileStream(fd));
}

TFileStream::~TFileStream()
{
    ::close(FHandle);  // also releases the lock
}

int64_t TFileStream::Read(void* Buffer, int64_t Count)
{
    auto* out = static_cast<char*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        const ssize_t n = ::read(FHandle, out + done, static_cast<size_t>(Count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseError("read failed");
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count)
{
    const auto* in = static_cast<const char*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        const ssize_t n = ::write(FHandle, in + done, static_cast<size_t>(Count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseError("write failed");
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    const int whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : Origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t pos = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
    if (pos < 0)
        RaiseError("seek failed");
    return pos;
}

int64_t TFileStream::GetSize()
{
    struct stat st {};
    if (::fstat(FHandle, &st) != 0)
        RaiseError("stat failed");
    return st.st_size;
}

void TFileStream::SetSize(int64_t NewSize)
{
    if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
        RaiseError("truncate failed");
}

void TFileStream::Sync()
{
    if (::fsync(FHandle) != 0)
        RaiseError("sync failed");
}

bool FileExists(const std::string& FileName)
{
    struct stat st {};
    return ::stat(FileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace tandrel::id3
