/*
 * Keeps a process-wide set of held file keys under one mutex. The waiting constructor blocks on a
 * condition variable until its key is absent, and tryTake adds the key only when it is free. The
 * destructor removes the key and wakes the waiters. A moved-from lock holds an empty key and
 * releases nothing. FileStamp::of reads the size, the modification and status-change times in
 * nanoseconds, and the inode through stat.
 */
#include "music_file_lock.h"

#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

#include <sys/stat.h>

namespace {

struct Registry {
    std::mutex mutex;
    std::condition_variable released;
    std::set<QString> held;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// The same file reached by two names (a link, "..") is one file to lock.
QString lockKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so such a path falls back to its
    // absolute form.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

MusicFileLock::MusicFileLock(const QString& path) : key_(lockKey(path))
{
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    // The predicate is checked again after each wake-up, so a waiter woken by the release of
    // another key goes back to waiting.
    r.released.wait(lock, [&] { return !r.held.contains(key_); });
    r.held.insert(key_);
}

MusicFileLock::MusicFileLock(Taken, QString key) : key_(std::move(key)) {}

std::optional<MusicFileLock> MusicFileLock::tryTake(const QString& path)
{
    QString key = lockKey(path);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // insert reports false when the key is already held; the set is then left unchanged.
    if (!r.held.insert(key).second)
        return std::nullopt;
    return MusicFileLock(Taken{}, std::move(key));
}

MusicFileLock::MusicFileLock(MusicFileLock&& other) noexcept : key_(std::exchange(other.key_, QString())) {}

MusicFileLock::~MusicFileLock()
{
    if (key_.isEmpty())
        return;
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        r.held.erase(key_);
    }
    // notify_all rather than notify_one: all waiters share one condition variable whatever their
    // key, and only the one waiting for this key can proceed.
    r.released.notify_all();
}

std::optional<FileStamp> FileStamp::of(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    FileStamp stamp;
    stamp.size = static_cast<std::int64_t>(st.st_size);
    // Seconds and nanoseconds merge into one count: 5 s and 250 ns give 5000000250.
    stamp.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    return stamp;
}
