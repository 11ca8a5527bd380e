#include "file_stream.h"

#include <algorithm>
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
    }
    // Only regular files hold tags. A FIFO would wait in open for a writer, forever, so the open does not
    // wait, and anything but a regular file is closed again at once. (The folder walks of the program
    // pass only regular files; a stat before every open here would cost a library scan a tenth of its
    // time.)
    struct stat st {};
    int fd;
    do {
        fd = ::open(FileName.c_str(), flags | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    const auto fail = [fd](int Error) {
        ::close(fd);
        errno = Error;
        return nullptr;
    };
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? EISDIR : ENXIO);
    // O_NONBLOCK stays: it changes nothing for a regular file's reads and writes, and clearing it would
    // cost two calls on every open of a library scan.
    if (::flock(fd, lock | LOCK_NB) != 0)
        return fail(errno);
    // Truncate only once the lock is held, so that a file another process holds exclusively is
    // never emptied under it.
    const bool create = Mode == TFileOpenMode::fmCreateShareDenyWrite;
    if (create && ::ftruncate(fd, 0) != 0)
        return fail(errno);
    return std::unique_ptr<TFileStream>(new TFileStream(fd, create ? 0 : static_cast<int64_t>(st.st_size)));
}

std::unique_ptr<TFileStream> TFileStream::CreateNew(const std::string& FileName, unsigned Permissions)
{
    int fd;
    do {
        fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(Permissions));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        ::close(fd);
        ::unlink(FileName.c_str());
        errno = saved;
        return nullptr;
    }
    return std::unique_ptr<TFileStream>(new TFileStream(fd, 0));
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
        const ssize_t n = ::pread(FHandle, out + done, static_cast<size_t>(Count - done), FPosition);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseError("read failed");
        }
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
        const ssize_t n = ::pwrite(FHandle, in + done, static_cast<size_t>(Count - done), FPosition);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseError("write failed");
        }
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
    const int64_t base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? FPosition : FSize;
    const int64_t target = base + Offset;
    if (target < 0) {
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
    if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
        RaiseError("truncate failed");
    FSize = NewSize;
}

void TFileStream::Sync()
{
    if (::fsync(FHandle) != 0)
        RaiseError("sync failed");
}

bool OpenFailedForMissingFile()
{
    return errno == ENOENT || errno == ENOTDIR || errno == EISDIR || errno == ENXIO;
}

bool FileExists(const std::string& FileName)
{
    struct stat st {};
    return ::stat(FileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace tandrel::id3
