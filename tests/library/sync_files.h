#pragma once

// MP3 files as the sync tests look at them: raw bytes, the ID3v2 frames read straight from those bytes
// (not through the tag library under test), a file nobody may write and one another program holds.

#include "mp3_builder.h"
#include "test_env.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace synctest {

// A two-second lame clip, made once per test process; empty without lame.
inline const std::string& clip()
{
    static const std::string made = tagtest::LameClip((testRoot() + "/clips").toStdString());
    return made;
}

inline QByteArray bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline std::uint32_t syncsafe(const QByteArray& b, int at)
{
    return (std::uint32_t(std::uint8_t(b[at])) << 21) | (std::uint32_t(std::uint8_t(b[at + 1])) << 14) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 7) | std::uint32_t(std::uint8_t(b[at + 3]));
}

// Where the ID3v2 tag at the start ends (padding included); 0 without one.
inline qsizetype tagEnd(const QByteArray& file)
{
    if (file.size() < 10 || !file.startsWith("ID3"))
        return 0;
    return 10 + syncsafe(file, 6) + ((std::uint8_t(file[5]) & 0x10) ? 10 : 0);
}

// The frames of a version 2.3 or 2.4 tag, each as its header and content bytes, by identifier.
inline std::map<std::string, QByteArray> rawFrames(const QByteArray& file)
{
    std::map<std::string, QByteArray> frames;
    const qsizetype end = tagEnd(file);
    const int version = end ? std::uint8_t(file[3]) : 0;
    qsizetype at = 10;
    while (end && at + 10 <= end && file[at] != '\0') {
        std::uint32_t size = version == 4 ? syncsafe(file, int(at + 4))
                                          : (std::uint32_t(std::uint8_t(file[at + 4])) << 24) |
                                                (std::uint32_t(std::uint8_t(file[at + 5])) << 16) |
                                                (std::uint32_t(std::uint8_t(file[at + 6])) << 8) |
                                                std::uint32_t(std::uint8_t(file[at + 7]));
        frames[file.mid(at, 4).toStdString()] = file.mid(at, 10 + size);
        at += 10 + size;
    }
    return frames;
}

// Makes a file unwritable for as long as it lives: read-only, and immutable where read-only is not
// enough (the super-user writes read-only files).
class Unwritable {
public:
    explicit Unwritable(const QString& path) : path_(QFile::encodeName(path).toStdString())
    {
        ::chmod(path_.c_str(), 0444);
        if (writable() && std::system(("chattr +i '" + path_ + "' 2>/dev/null").c_str()) == 0)
            immutable_ = true;
    }
    ~Unwritable()
    {
        if (immutable_) {
            const int undone = std::system(("chattr -i '" + path_ + "'").c_str());
            (void)undone;
        }
        ::chmod(path_.c_str(), 0644);
    }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    bool holds() const { return !writable(); }

private:
    bool writable() const
    {
        const int fd = ::open(path_.c_str(), O_WRONLY);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    }
    std::string path_;
    bool immutable_ = false;
};

// Keeps a file open with a shared lock for as long as it lives, as a player that is playing it does: a
// save that must rewrite the file finds it in use, also for the super-user.
class HeldOpen {
public:
    explicit HeldOpen(const QString& path) : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY))
    {
        if (fd_ >= 0 && ::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~HeldOpen()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

    bool holds() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace synctest
