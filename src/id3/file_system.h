#pragma once

// The few calls of the operating system the tag library makes on files, behind one interface: a POSIX
// build and a Windows build each bring their own (file_system_posix.cpp, file_system_windows.cpp).
// Every name is UTF-8 text, as the callers hold it; on Windows it becomes UTF-16 for the wide calls.
// A failure sets errno to the nearest POSIX value, so that callers ask one question on every system.

#include <cstdint>
#include <string>

namespace tandrel::id3::filesys {

// An open file: a descriptor on POSIX systems, a HANDLE on Windows.
using TNativeFile = std::intptr_t;
constexpr TNativeFile NoFile = -1;

enum class TOpenAccess {
    Read,
    ReadWrite,
    // Read and write; made when missing and emptied once held.
    Create,
};

// Opens a regular file without waiting. Shared holders exclude only an exclusive one and the other
// way round. NoFile on failure, errno telling why: EISDIR for a folder, ENXIO for anything else that
// is no regular file, EWOULDBLOCK when another holder excludes this one. Size receives the file's size.
TNativeFile OpenRegular(const std::string& Name, TOpenAccess Access, bool Exclusive, int64_t& Size);
// A file that did not exist, write-only and held exclusively. Nothing already under the name is
// opened and no link is followed. NoFile when the name is taken or creation fails.
TNativeFile CreateNewFile(const std::string& Name, unsigned Permissions);
void CloseFile(TNativeFile File);

// One positioned transfer: the count moved (0 at the end of the file), or -1 with errno set.
int64_t ReadAt(TNativeFile File, void* Buffer, int64_t Count, int64_t Position);
int64_t WriteAt(TNativeFile File, const void* Buffer, int64_t Count, int64_t Position);
bool SetFileSize(TNativeFile File, int64_t Size);
// Forces the file's data to the device.
bool FlushToDevice(TNativeFile File);
// Forces the folder's entry of a file just renamed into it to the device, where the system asks for it.
void FlushFolderOf(const std::string& FileName);

// What a rewrite keeps of the file it replaces.
struct TFileStatus {
    bool Folder = false;
    // POSIX: permission bits, owner and group.
    unsigned Mode = 0;
    unsigned Owner = 0;
    unsigned Group = 0;
    // Windows: the file's attributes (read-only, hidden, archive...).
    uint32_t Attributes = 0;
    // Last access and last change, as the system counts them (seconds and nanoseconds on POSIX,
    // 100-nanosecond ticks on Windows, kept in the first of the two).
    int64_t AccessTime[2] = {};
    int64_t ModifyTime[2] = {};
};

// false when nothing is under the name (the link's target, for a link).
bool GetStatus(const std::string& Name, TFileStatus& Status);
// Puts back the access and change times taken by GetStatus; quietly does nothing when it cannot.
void RestoreTimes(const std::string& Name, const TFileStatus& Status);
// The permissions a replacement is created with.
unsigned CreationPermissions(const TFileStatus* Before);
// Gives a replacement, still open, the original's permissions and, where allowed, its owner.
void CopyOwnerAndMode(TNativeFile File, const TFileStatus& Before);

enum class TReplaceResult {
    Replaced,
    // Another program holds the target in a way that forbids replacing it; both files are as they were.
    InUse,
    Failed,
};
// Windows refuses to replace a file that is still open, even by its own holder; elsewhere the holder
// keeps the original, and with it the exclusive hold, until the replacement stands, so that no other
// writer can slip in between and lose its writes.
#ifdef _WIN32
constexpr bool ReplaceNeedsTheOriginalClosed = true;
#else
constexpr bool ReplaceNeedsTheOriginalClosed = false;
#endif
// Puts the file Temporary, closed, in the place of Target in one step, so that the name always names
// either the old file or the new one. Before, when given, is the status of the file replaced.
TReplaceResult PutInPlace(const std::string& Temporary, const std::string& Target, const TFileStatus* Before);
bool RemoveFile(const std::string& Name);
// Something other than a folder is under the name.
bool FileExists(const std::string& Name);
// The file a symbolic link names, or the name itself when it is no link or cannot be followed.
std::string LinkTarget(const std::string& Name);

}  // namespace tandrel::id3::filesys
