#pragma once

#include "song.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

// A statement on the music database failed; the text is the database's own message.
class DatabaseError : public std::runtime_error {
public:
    // What the failure says about the statements after it.
    enum class Cause {
        Row,       // this row's own values were refused (a constraint): the next row may well go in
        Busy,      // another program held the database past the wait
        DiskFull,  // the disk (or the database's size limit) is full
        ReadOnly,  // the database cannot be written
        Other,     // an I/O error, a songs table of another shape, a damaged file, ...
    };

    explicit DatabaseError(const std::string& message, Cause cause = Cause::Other)
        : std::runtime_error(message), cause_(cause)
    {
    }

    Cause cause() const { return cause_; }
    // Whether the next statement would fail the same way whatever its values, so that going on with
    // the next row only costs time.
    bool repeats() const { return cause_ != Cause::Row; }

private:
    Cause cause_;
};

// The local music database: one SQLite file with the one table `songs`, and the one connection of the
// process to it (conMDB). Every operation holds the database lock for its statement together with the
// reading of its rows, so the user-interface thread and the sync worker never overlap on the connection;
// the lock is never held while anyone talks to the service. Every value from a user, a file or a tag
// reaches SQL as a bound parameter.
class SongRepository : public QObject {
    Q_OBJECT
public:
    SongRepository();
    ~SongRepository();
    SongRepository(const SongRepository&) = delete;
    SongRepository& operator=(const SongRepository&) = delete;

    // The file the connection opens; set from the profile's musicdb just before opening.
    void conMDBBeforeConnect(const QString& file) { file_ = file; }
    const QString& fileName() const { return file_; }
    // Opens the file (created empty when missing) in normal locking mode. Throws DatabaseError.
    void openMusicDatabase();
    bool isOpen() const { return db_ != nullptr; }

    void createSongsTable();
    // Empties the table and creates it anew, so the next row gets ID 1.
    void resetSongs();
    bool hasSongsTable();
    // Throws DatabaseError unless the songs table can be read.
    void checkSongsReadable();

    std::vector<Tsong> loadSongs();
    // Titles LIKE "%" + text + "%": a substring match, case-insensitive for A to Z only, with "%" and "_"
    // in the text acting as wildcards.
    std::vector<Tsong> searchSongs(const QString& text);
    std::vector<Tsong> findSongMatches(const QString& artist, const QString& title);
    // Whether findSongMatches would return any row, found through the rows the caller names only:
    // `candidates` must hold every row that could match. Used by the import's index.
    bool anySongMatch(const QString& artist, const QString& title, const std::vector<std::int64_t>& candidates);
    // Inserts one row, committed on its own; returns its ID.
    std::int64_t insertSong(const Tsong& song);
    // The tag editor's texts into the row with this ID, but only while its LOCATION is still the song's
    // path: after Reset Database the ID may name another song. Whether a row was changed.
    bool updateSongTags(std::int32_t id, const Tsong& song);
    // Every row, bpm "0", in the order SQLite yields them.
    std::vector<Tsong> readAllSongs();
    // ID, ARTIST and TITLE of every row, for the import's index.
    void forEachArtistAndTitle(const std::function<void(std::int64_t, const QString&, const QString&)>& fn);

    // Tells whoever shows songs that rows changed. A writer calls it once its change is complete: the tag
    // editor after the service heard of the song.
    void announceChanges() { emit songsChanged(); }

    // For a statement of the caller's own (the playlist builder's lookup) on this connection; the
    // function runs under the database lock.
    void withConnection(const std::function<void(SQLite::Database&)>& fn);

signals:
    void songsChanged();

private:
    SQLite::Database& connection();
    // A statement the import runs once per song, prepared once and reset after each use (an active
    // statement would keep the table from being dropped by a reset).
    SQLite::Statement& prepared(std::unique_ptr<SQLite::Statement>& slot, const std::string& sql);
    std::vector<Tsong> rows(const char* sql, const std::vector<std::pair<const char*, QString>>& parameters);
    void createSongsTableLocked();

    QString file_;
    std::unique_ptr<SQLite::Database> db_;
    std::unique_ptr<SQLite::Statement> insert_;
    std::map<std::size_t, std::unique_ptr<SQLite::Statement>> matchAmong_;  // by the number of candidates
    std::mutex lock_;
};

// The text SQL binds for a value: its UTF-8 bytes.
std::string sqlText(const QString& value);
