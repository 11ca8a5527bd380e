#pragma once

#include "music_file_lock.h"
#include "song.h"
#include "song_sender.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class SongRepository;

// Whether a sync run sends only what changed since it was last sent, or everything (which also renews
// what is remembered).
enum class SyncScope { OnlyChanged, Everything };

// Who a song was sent to: a hash of the address and the user, never the password. Another account or
// another service has none of the songs yet, so what was sent elsewhere does not count for it.
QByteArray syncAccountHash(const SyncAccount& account);
// What went to whom: a hash of the exact request body with the account's address and user.
QByteArray syncSentHash(const SyncAccount& account, const QByteArray& body);

// What Sync Quorvel sent, row by row, kept in the music database. The worker of a run uses one of these:
// it reads what was remembered, leaves out the rows whose body would be the same as last time, and after
// each song the service took, notes it; the notes go into the database many at a time.
class SentSongs {
public:
    explicit SentSongs(SongRepository& database) : database_(database) {}
    // Whatever was noted and not yet written is lost: call flush() first. Throws nothing.
    ~SentSongs();
    SentSongs(const SentSongs&) = delete;
    SentSongs& operator=(const SentSongs&) = delete;

    // The rows to send to this account, in their order: those whose body differs from the one last sent
    // there, or every row for SyncScope::Everything. Throws DatabaseError.
    std::vector<Tsong> toSend(std::vector<Tsong> rows, const SyncAccount& account, SyncScope scope);
    // How many rows the last toSend left out.
    int unchanged() const { return unchanged_; }

    // The service took this row's body from this account (an answer below 500). Writes when enough
    // notes have gathered. Throws DatabaseError.
    void sent(const Tsong& row, const SyncAccount& to);
    // Writes the notes not yet written, in one transaction. Throws DatabaseError.
    void flush();

    // Notes per transaction: a commit per song would cost a disk flush per song.
    static constexpr std::size_t batch = 500;

private:
    SongRepository& database_;
    int unchanged_ = 0;
    std::vector<std::pair<std::int64_t, QByteArray>> pending_;
};

// What Sync Music sent, file by file, kept in a file of its own in the program's data folder (the music
// database has no part in Sync Music): for each path, the file's size and modification time as they
// were once the identifier was written, and whom it went to. A file of that path, size and time was sent
// to that account already and is left out of the next run.
class SentFiles {
public:
    // The file in the program's data folder.
    static QString defaultFile();

    explicit SentFiles(QString file = defaultFile()) : file_(std::move(file)) {}

    // Reads the file. A missing, unreadable or damaged file remembers nothing: every file is sent again.
    void load();
    // Whether load found a file it could not read.
    bool damaged() const { return damaged_; }

    // The files to send to this account: those not remembered, or whose size or time changed, or sent to
    // another account; every file for SyncScope::Everything. Files under `folder` that were remembered but
    // are not among `found` any more (removed, renamed) are forgotten.
    QStringList toSend(const QStringList& found, const QString& folder, const SyncAccount& account, SyncScope scope);
    // How many files the last toSend left out.
    int unchanged() const { return unchanged_; }

    // The service took the file's song from this account; `after` is the file's stamp once the
    // identifier was written (or as it stands when nothing was written). Nothing is remembered without it.
    void sent(const QString& path, const std::optional<FileStamp>& after, const SyncAccount& to);

    // Writes everything remembered, replacing the file at once (no half-written file is ever read).
    // Whether it was written.
    bool save() const;

    qsizetype size() const { return files_.size(); }

private:
    // The status-change time as well as the size and modification time: a tagger that keeps a file's
    // modification time (many can) and rewrites its tag in place changes only that.
    struct Entry {
        std::int64_t size = -1;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        QByteArray account;
    };

    QString file_;
    bool damaged_ = false;
    int unchanged_ = 0;
    QHash<QString, Entry> files_;
};
