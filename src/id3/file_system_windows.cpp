// The file calls on Windows. Names arrive as UTF-8 and go to the wide calls as UTF-16: the narrow
// calls would pass them through the ANSI code page, which has no room for most of the world's
// letters. Every file is opened in binary, as a HANDLE, so no byte changes on the way.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "file_system.h"

namespace tandrel::id3::filesys {

namespace {

HANDLE Win(TNativeFile File)
{
    return reinterpret_cast<HANDLE>(File);
}

std::wstring Widen(const std::string& Utf8)
{
    if (Utf8.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const std::wstring& Wide)
{
    if (Wide.empty())
        return {};
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), static_cast<int>(Wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), static_cast<int>(Wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// The name as the wide calls take it. A full name longer than the old limit of 260 characters gets
// the \\?\ prefix (\\?\UNC\ for a share), which lifts the limit but also the system's tidying of
// the name, so the tidying (slashes, "." and "..", the current folder) is done first.
std::wstring SystemName(const std::string& Name)
{
    const std::wstring wide = Widen(Name);
    if (wide.empty() || wide.rfind(L"\\\\?\\", 0) == 0)
        return wide;
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return wide;
    full.resize(length);
    if (full.size() < MAX_PATH - 12)
        return wide;
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

void SetErrnoFromSystem(DWORD Error)
{
    switch (Error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
        errno = ENOENT;
        break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        errno = EWOULDBLOCK;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        errno = EACCES;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        errno = ENAMETOOLONG;
        break;
    default:
        errno = EIO;
        break;
    }
}

int64_t Ticks(const FILETIME& Time)
{
    return static_cast<int64_t>((static_cast<uint64_t>(Time.dwHighDateTime) << 32) | Time.dwLowDateTime);
}

FILETIME FileTime(int64_t Ticks)
{
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(Ticks) & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(Ticks) >> 32);
    return time;
}

}  // namespace

TNativeFile OpenRegular(const std::string& Name, TOpenAccess Access, bool Exclusive, int64_t& Size)
{
    const std::wstring name = SystemName(Name);
    const DWORD access = Access == TOpenAccess::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // The sharing mode does what the flock locks do on POSIX systems, but binds every program.
    const DWORD share = Exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const DWORD disposition = Access == TOpenAccess::Create ? OPEN_ALWAYS : OPEN_EXISTING;
    const HANDLE file =
        ::CreateFileW(name.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A folder cannot be opened as a file; say so as POSIX systems do.
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            errno = EISDIR;
        else
            SetErrnoFromSystem(error);
        return NoFile;
    }
    const auto fail = [file](int Error) {
        ::CloseHandle(file);
        errno = Error;
        return NoFile;
    };
    // A device or a pipe under a file's name holds no tags.
    if (::GetFileType(file) != FILE_TYPE_DISK)
        return fail(ENXIO);
    LARGE_INTEGER size{};
    if (Access == TOpenAccess::Create) {
        if (!::SetEndOfFile(file))
            return fail(EIO);
    } else if (!::GetFileSizeEx(file, &size)) {
        return fail(EIO);
    }
    Size = Access == TOpenAccess::Create ? 0 : static_cast<int64_t>(size.QuadPart);
    return reinterpret_cast<TNativeFile>(file);
}

TNativeFile CreateNewFile(const std::string& Name, unsigned)
{
    // CREATE_NEW fails on any name that is taken, a link included, and the reparse flag keeps the
    // open from following one that appears in between.
    const HANDLE file = ::CreateFileW(SystemName(Name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        SetErrnoFromSystem(::GetLastError());
        return NoFile;
    }
    return reinterpret_cast<TNativeFile>(file);
}

void CloseFile(TNativeFile File)
{
    ::CloseHandle(Win(File));
}

int64_t ReadAt(TNativeFile File, void* Buffer, int64_t Count, int64_t Position)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(Position) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(Position) >> 32);
    DWORD done = 0;
    const DWORD count = static_cast<DWORD>(std::min<int64_t>(Count, 1 << 30));
    if (!::ReadFile(Win(File), Buffer, count, &done, &at)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF)
            return 0;
        SetErrnoFromSystem(error);
        return -1;
    }
    return done;
}

int64_t WriteAt(TNativeFile File, const void* Buffer, int64_t Count, int64_t Position)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(Position) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(Position) >> 32);
    DWORD done = 0;
    const DWORD count = static_cast<DWORD>(std::min<int64_t>(Count, 1 << 30));
    if (!::WriteFile(Win(File), Buffer, count, &done, &at)) {
        SetErrnoFromSystem(::GetLastError());
        return -1;
    }
    return done;
}

bool SetFileSize(TNativeFile File, int64_t Size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = Size;
    if (!::SetFileInformationByHandle(Win(File), FileEndOfFileInfo, &end, sizeof end)) {
        SetErrnoFromSystem(::GetLastError());
        return false;
    }
    return true;
}

bool FlushToDevice(TNativeFile File)
{
    if (!::FlushFileBuffers(Win(File))) {
        SetErrnoFromSystem(::GetLastError());
        return false;
    }
    return true;
}

void FlushFolderOf(const std::string&)
{
    // MOVEFILE_WRITE_THROUGH has already waited for the folder's entry.
}

bool GetStatus(const std::string& Name, TFileStatus& Status)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(SystemName(Name).c_str(), GetFileExInfoStandard, &data)) {
        SetErrnoFromSystem(::GetLastError());
        return false;
    }
    Status.Folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    Status.Attributes = data.dwFileAttributes;
    Status.AccessTime[0] = Ticks(data.ftLastAccessTime);
    Status.ModifyTime[0] = Ticks(data.ftLastWriteTime);
    return true;
}

void RestoreTimes(const std::string& Name, const TFileStatus& Status)
{
    const HANDLE file = ::CreateFileW(SystemName(Name).c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const FILETIME access = FileTime(Status.AccessTime[0]);
    const FILETIME modify = FileTime(Status.ModifyTime[0]);
    ::SetFileTime(file, nullptr, &access, &modify);
    ::CloseHandle(file);
}

unsigned CreationPermissions(const TFileStatus*)
{
    return 0666;
}

void CopyOwnerAndMode(TNativeFile, const TFileStatus&)
{
    // The attributes go over once the file is closed (PutInPlace); the owner stays the writer's.
}

TReplaceResult PutInPlace(const std::string& Temporary, const std::string& Target, const TFileStatus* Before)
{
    const std::wstring from = SystemName(Temporary);
    const std::wstring to = SystemName(Target);
    if (Before) {
        // A read-only original was refused at its opening for writing; the rest of its attributes go over.
        const DWORD kept = Before->Attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        ::SetFileAttributesW(from.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL);
    }
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return TReplaceResult::Replaced;
    const DWORD error = ::GetLastError();
    SetErrnoFromSystem(error);
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION)
        return TReplaceResult::Failed;
    // The system answers "access denied" both for a target another program holds without letting it be
    // deleted and for one this user may not replace; only the first is the file being in use.
    const HANDLE probe = ::CreateFileW(to.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        return TReplaceResult::Failed;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION ? TReplaceResult::InUse : TReplaceResult::Failed;
}

bool RemoveFile(const std::string& Name)
{
    if (!::DeleteFileW(SystemName(Name).c_str())) {
        SetErrnoFromSystem(::GetLastError());
        return false;
    }
    return true;
}

bool FileExists(const std::string& Name)
{
    const DWORD attributes = ::GetFileAttributesW(SystemName(Name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string LinkTarget(const std::string& Name)
{
    const std::wstring name = SystemName(Name);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return Name;
    // Opened without the reparse flag, the handle is the file at the end of the link(s).
    const HANDLE file = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Name;
    std::wstring target(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(file, target.data(), static_cast<DWORD>(target.size()), 0);
    if (length >= target.size()) {
        target.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(file, target.data(), static_cast<DWORD>(target.size()), 0);
    }
    ::CloseHandle(file);
    if (length == 0 || length >= target.size())
        return Name;
    target.resize(length);
    return Narrow(target);
}

}  // namespace tandrel::id3::filesys
