#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// One writer per music file inside the program. Sync Music and the tag editor's Save Tags both read a
// file's tag and write it back; were they to interleave, the later write would put back what the earlier
// one replaced. Whoever writes a music file holds this lock from the read the write starts from to the end
// of the write. It orders writers inside this process only: other programs are caught by comparing the
// file's stamp before writing.
class MusicFileLock {
public:
    // Waits until no other part of the program holds the file. For workers only: the UI thread never waits.
    explicit MusicFileLock(const QString& path);
    // Takes the file unless another part of the program holds it; for the UI thread.
    static std::optional<MusicFileLock> tryTake(const QString& path);

    ~MusicFileLock();
    MusicFileLock(MusicFileLock&& other) noexcept;
    MusicFileLock& operator=(MusicFileLock&&) = delete;
    MusicFileLock(const MusicFileLock&) = delete;
    MusicFileLock& operator=(const MusicFileLock&) = delete;

private:
    struct Taken {};
    MusicFileLock(Taken, QString key);
    QString key_;  // empty once moved from
};

// What tells whether a file changed between a read and a later write: a write by another program, or a
// save through a temporary file that replaces it, changes at least one of these. The status-change time
// is among them because a tag rewritten in place by a program that keeps the file's modification time
// (this program's tag library can) leaves the size, the time and the inode as they were; that time no
// program can set back.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileStamp&) const = default;

    // The stamp of the file now; nothing when it cannot be read (gone, no access).
    static std::optional<FileStamp> of(const QString& path);
};
