#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_system.h"

namespace tandrel::id3::filesys {

namespace {

int Fd(TNativeFile File)
{
    return static_cast<int>(File);
}

}  // namespace

TNativeFile OpenRegular(const std::string& Name, TOpenAccess Access, bool Exclusive, int64_t& Size)
{
    int flags = O_CLOEXEC;
    switch (Access) {
    case TOpenAccess::Read:
        flags |= O_RDONLY;
        break;
    case TOpenAccess::ReadWrite:
        flags |= O_RDWR;
        break;
    case TOpenAccess::Create:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    // Only regular files hold tags. A FIFO would wait in open for a writer, forever, so the open does not
    // wait, and anything but a regular file is closed again at once. (The folder walks of the program
    // pass only regular files; a stat before every open here would cost a library scan a tenth of its
    // time.)
    struct stat st {};
    int fd;
    do {
        fd = ::open(Name.c_str(), flags | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return NoFile;
    const auto fail = [fd](int Error) {
        ::close(fd);
        errno = Error;
        return NoFile;
    };
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? EISDIR : ENXIO);
    // O_NONBLOCK stays: it changes nothing for a regular file's reads and writes, and clearing it would
    // cost two calls on every open of a library scan.
    if (::flock(fd, (Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return fail(errno);
    // Truncate only once the lock is held, so that a file another process holds exclusively is
    // never emptied under it.
    const bool create = Access == TOpenAccess::Create;
    if (create && ::ftruncate(fd, 0) != 0)
        return fail(errno);
    Size = create ? 0 : static_cast<int64_t>(st.st_size);
    return fd;
}

TNativeFile CreateNewFile(const std::string& Name, unsigned Permissions)
{
    int fd;
    do {
        fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(Permissions));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return NoFile;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        ::close(fd);
        ::unlink(Name.c_str());
        errno = saved;
        return NoFile;
    }
    return fd;
}

void CloseFile(TNativeFile File)
{
    ::close(Fd(File));  // also releases the lock
}

int64_t ReadAt(TNativeFile File, void* Buffer, int64_t Count, int64_t Position)
{
    ssize_t n;
    do {
        n = ::pread(Fd(File), Buffer, static_cast<size_t>(Count), Position);
    } while (n < 0 && errno == EINTR);
    return n;
}

int64_t WriteAt(TNativeFile File, const void* Buffer, int64_t Count, int64_t Position)
{
    ssize_t n;
    do {
        n = ::pwrite(Fd(File), Buffer, static_cast<size_t>(Count), Position);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool SetFileSize(TNativeFile File, int64_t Size)
{
    return ::ftruncate(Fd(File), static_cast<off_t>(Size)) == 0;
}

bool FlushToDevice(TNativeFile File)
{
    return ::fsync(Fd(File)) == 0;
}

void FlushFolderOf(const std::string& FileName)
{
    const std::string folder = std::filesystem::path(FileName).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool GetStatus(const std::string& Name, TFileStatus& Status)
{
    struct stat st {};
    if (::stat(Name.c_str(), &st) != 0)
        return false;
    Status.Folder = S_ISDIR(st.st_mode);
    Status.Mode = st.st_mode;
    Status.Owner = st.st_uid;
    Status.Group = st.st_gid;
    Status.AccessTime[0] = st.st_atim.tv_sec;
    Status.AccessTime[1] = st.st_atim.tv_nsec;
    Status.ModifyTime[0] = st.st_mtim.tv_sec;
    Status.ModifyTime[1] = st.st_mtim.tv_nsec;
    return true;
}

void RestoreTimes(const std::string& Name, const TFileStatus& Status)
{
    const struct timespec times[2] = {{static_cast<time_t>(Status.AccessTime[0]), Status.AccessTime[1]},
                                      {static_cast<time_t>(Status.ModifyTime[0]), Status.ModifyTime[1]}};
    ::utimensat(AT_FDCWD, Name.c_str(), times, 0);
}

unsigned CreationPermissions(const TFileStatus* Before)
{
    return Before ? Before->Mode & 0777 : 0666;
}

void CopyOwnerAndMode(TNativeFile File, const TFileStatus& Before)
{
    // A process that may not give files away keeps the file as its own.
    const bool ownerKept = ::fchown(Fd(File), Before.Owner, Before.Group) == 0;
    static_cast<void>(ownerKept);
    ::fchmod(Fd(File), Before.Mode & 07777);
}

TReplaceResult PutInPlace(const std::string& Temporary, const std::string& Target, const TFileStatus*)
{
    return ::rename(Temporary.c_str(), Target.c_str()) == 0 ? TReplaceResult::Replaced : TReplaceResult::Failed;
}

bool RemoveFile(const std::string& Name)
{
    return ::unlink(Name.c_str()) == 0;
}

bool FileExists(const std::string& Name)
{
    struct stat st {};
    return ::stat(Name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string LinkTarget(const std::string& Name)
{
    std::error_code ec;
    if (std::filesystem::is_symlink(Name, ec)) {
        const auto resolved = std::filesystem::canonical(Name, ec);
        if (!ec)
            return resolved.string();
    }
    return Name;
}

}  // namespace tandrel::id3::filesys
