#pragma once

#include "music_file_lock.h"
#include "song.h"
#include "song_match_index.h"
#include "song_prefix_index.h"
#include "tag_columns.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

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

// A request for the service that waits in the outbox until it can be sent.
struct QueuedRequest {
    std::int64_t id = 0;      // ascending in the order queued
    QString kind;             // "savePlaylist" or "syncSong"
    QString endpoint;         // the address it goes to
    QByteArray body;          // the exact bytes to send
    QString user;             // whose it is: it is sent only as this user, with the profile's password then
    QString label;            // what it is about, for the list: the event or the song
    std::int64_t songId = 0;  // a syncSong's row, remembered as sent once the service took it; 0: none
    QString queuedAt;         // UTC, "2025-12-31T19:00:00Z"; set by the database
    QString lastError;
    int attempts = 0;
    // Sent once with no answer: the service may have it already, so it is sent again only when the DJ
    // says so.
    bool notConfirmed = false;
};

// The local music database: one SQLite file with the table `songs` (and the program's own tables beside
// it), and every statement the program runs on it. Each thread that touches the database gets a connection of its own
// to the file (with its own prepared statements), so the user-interface thread, the import and the sync workers never
// wait for each other's statements inside the program; SQLite's own locking orders their writes. Every value from a
// user, a file or a tag reaches SQL as a bound parameter.
//
// The file carries a schema version (PRAGMA user_version). Opening brings a file made by an earlier
// build up to this build's version in one transaction, keeping every row, and refuses a file made by a
// newer build without writing to it.
class SongRepository : public QObject {
    Q_OBJECT

public:
    explicit SongRepository(QObject* parent = nullptr);
    ~SongRepository() override;

    // The schema version this build makes and reads.
    static int schemaVersion();

    // The file the connections open; set from the profile's musicdb just before opening.
    void conMDBBeforeConnect(const QString& file) { file_ = file; }
    const QString& fileName() const { return file_; }
    // Opens the calling thread's connection to the file (created empty when missing) and brings its
    // schema up to date. Other threads open theirs on first use. Throws DatabaseError, also for a file
    // of a newer schema, which is then left as it was.
    void openMusicDatabase();
    bool isOpen() const { return open_; }
    // Whether the open found no songs table and made it (a new file), which the window tells the DJ.
    bool madeSongsTable() const { return madeSongsTable_; }
    // The file's schema version as stored in it.
    int storedSchemaVersion();

    void createSongsTable();
    // Empties the table and creates it anew, so the next row gets ID 1, forgets what Add Music learned
    // about the files, and what Sync Quorvel sent: the IDs will name other songs. The schema version stays,
    // and so do the files chosen by hand for requests, which name files, not rows.
    void resetSongs();
    bool hasSongsTable();
    // Throws DatabaseError unless the songs table can be read.
    void checkSongsReadable();

    std::vector<Tsong> loadSongs();
    // Titles LIKE "%" + text + "%": a substring match, case-insensitive for A to Z only, with "%" and "_"
    // in the text acting as wildcards.
    std::vector<Tsong> searchSongs(const QString& text);
    std::vector<Tsong> findSongMatches(const QString& artist, const QString& title);
    // The row with this ID, or the first (lowest ID) whose LOCATION is this path.
    std::optional<Tsong> songById(std::int64_t id);
    std::optional<Tsong> songAt(const QString& location);
    // Inserts one row and returns its ID: committed on its own, or with the calling thread's open batch.
    // Announces nothing: an import tells of its own end.
    std::int64_t insertSong(const Tsong& song);

    // One write transaction on the calling thread's connection, for a writer of many rows (Add Music):
    // a commit per row costs far more than the row. beginBatch takes the write lock at once, so that a
    // batch never fails half-way for a lock another connection holds; other connections read what was
    // committed before it until it is committed.
    void beginBatch();
    // Commits the calling thread's batch. Returns false when SQLite had already rolled it back after a
    // failure (a full disk, an I/O error): its writes are lost. Throws DatabaseError when the commit
    // fails, after rolling the batch back.
    bool commitBatch();
    // Rolls back the calling thread's batch, if one is open; never throws.
    void rollbackBatch() noexcept;
    bool inBatch();
    // A read transaction on the calling thread's connection: its statements share one snapshot and take
    // the file's locks once rather than each. A long one keeps the log from being checkpointed, so a
    // reader of many rows ends and begins it now and then.
    void beginRead();
    void endRead() noexcept;
    // Closes the calling thread's connection, for a thread that ends: another thread that gets the
    // same ID later opens a fresh one.
    void closeThisThreadsConnection() noexcept;
    // The tag editor's texts into the row with this ID, but only while its LOCATION is still the song's
    // path: after Reset Database the ID may name another song. Whether a row was changed.
    bool updateSongTags(std::int32_t id, const Tsong& song);
    // Every row, bpm "0", in the order SQLite yields them.
    std::vector<Tsong> readAllSongs();
    // Every row's ID, artist and title, the rest left empty, in the order SQLite yields them.
    std::vector<Tsong> songTitles();

    // What Sync Quorvel last sent for each row (by ID): a hash of the request body with whom it went to.
    std::unordered_map<std::int64_t, QByteArray> sentSongHashes();
    // Remembers these as sent, replacing what was remembered for the same rows, in one transaction.
    void rememberSentSongs(const std::vector<std::pair<std::int64_t, QByteArray>>& sent);

    // The outbox, in the order queued. Queuing and removing are one transaction each, so a request is
    // kept once or not at all whatever happens meanwhile. queueRequest returns the new ID.
    std::int64_t queueRequest(const QueuedRequest& request);
    std::vector<QueuedRequest> queuedRequests();
    std::optional<QueuedRequest> queuedRequest(std::int64_t id);
    // One more attempt that failed, with its error; `notConfirmed` marks a request sent without an answer.
    void noteSendFailed(std::int64_t id, const QString& error, bool notConfirmed);
    bool removeQueuedRequest(std::int64_t id);

    // Tells whoever shows songs that rows changed. A writer calls it once its change is complete: the tag
    // editor after the service heard of the song.
    void announceChanges() { emit songsChanged(); }

    // The local file of a requested song, for one run of the playlist builder: the LOCATION of the
    // first row that
    //   select LOCATION from songs where ARTIST like artist + "%" and TITLE like title + "%"
    // yields, or empty when it yields none. "First" is the order of a plain scan of the table, which has
    // no index: the order of ID.
    //
    // Asked of SQLite alone, every request scans the whole table, and an evening of a few hundred
    // requests over a large library froze the window for seconds. So the first lookup of a run reads the
    // artist and title of every row once (SongPrefixIndex), and each lookup then checks only the rows
    // whose values start with the literal ASCII head of its patterns, with SQLite's own LIKE, in ID
    // order. The answer is therefore always the plain statement's, and nothing is added to the file.
    // The snapshot assumes the table does not change during one run: the builder's run does not write it.
    struct LocalSong {
        std::int64_t id = 0;
        QString location;
    };
    class PlaylistLookup {
    public:
        // Throws DatabaseError.
        QString localPath(const QString& artist, const QString& title);
        // The same row, with its ID; nullopt when the statement yields none.
        std::optional<LocalSong> localSong(const QString& artist, const QString& title);

    private:
        friend class SongRepository;
        explicit PlaylistLookup(SongRepository& repository) : repository_(repository) {}

        SongRepository& repository_;
        bool loaded_ = false;
        int patternLimit_ = 0;  // SQLite's longest LIKE pattern in bytes
        SongPrefixIndex index_;
    };
    PlaylistLookup playlistLookup() { return PlaylistLookup(*this); }
    // The same answer from the plain statement alone.
    QString plainLocalPath(const QString& artist, const QString& title);
    std::optional<LocalSong> plainLocalSong(const QString& artist, const QString& title);

    // The files the DJ gave to requests by hand. `key` names the request (requestKey() of its artist and
    // title); the artist and title are kept as the request spelled them, to show. Remembering a file
    // for a key replaces what it had.
    struct ChosenFile {
        QString artist;
        QString title;
        QString location;
    };
    void rememberChosenFile(const QString& key, const ChosenFile& chosen);
    void forgetChosenFile(const QString& key);
    std::unordered_map<QString, ChosenFile> chosenFiles();

    // The import's duplicate test, for one import: does some row's ARTIST contain this artist and its
    // TITLE this title, by SQLite's LIKE ("%" + text + "%"). It reads the artist and title of every row
    // once into a SongMatchIndex (when first needed), which names the rows that can match; SQLite's own
    // LIKE decides among them, so the answer is the one a scan of the whole table gives, at a cost that
    // does not grow with the library. Used on one thread at a time.
    class DuplicateTest {
    public:
        bool present(const QString& artist, const QString& title);
        // The import inserted this song as the row with this ID.
        void inserted(std::int64_t id, const Tsong& song);

        // Where the answers came from, for the import's benchmark.
        struct Counts {
            long exact = 0;       // a row holds exactly this artist and title, which LIKE always matches
            long wholeTable = 0;  // patterns with nothing to look up: SQLite scanned the table
            long narrowed = 0;    // patterns that left candidates for SQLite to decide among
            long candidates = 0;  // the rows SQLite checked for those
        };
        const Counts& counts() const { return counts_; }

    private:
        friend class SongRepository;
        explicit DuplicateTest(SongRepository& repository);

        // Whether some row holds exactly this artist and title: a pattern made of a text matches that
        // text, whatever wildcards it holds, so such a row answers the test at the cost of one lookup.
        // Adding Music again over a library already added meets this case for nearly every song.
        bool exactRow(const std::string& artist, const std::string& title);
        static std::uint64_t pairKey(const std::string& artist, const std::string& title);

        SongRepository& repository_;
        SongMatchIndex index_;
        bool indexed_ = false;
        std::unordered_multimap<std::uint64_t, std::int64_t> exact_;  // pairKey -> row IDs
        Counts counts_;
    };
    DuplicateTest duplicateTest() { return DuplicateTest(*this); }

    // What Add Music learned about each file the last time it read it: the file's stamp and the song
    // columns its tags gave, by path. A file whose stamp is still the same need not be opened again. An
    // entry is only trusted when it was `settled` when read: a file changed within the clock's
    // granularity of the read could be changed again without a new stamp (the "racy" entry).
    // `mapping` names the version of the mapping from tags to columns; entries of another version are
    // not trusted, so a build that maps tags differently reads every file again. Used on one thread.
    class ScanCache {
    public:
        std::optional<tandrel::library::TagColumns> columns(const QString& path, const FileStamp& stamp);
        void remember(const QString& path, const FileStamp& stamp, bool settled,
                      const tandrel::library::TagColumns& columns);
        // Forgets every path but these, after a walk of the whole folder found only these.
        void keepOnly(const QStringList& paths);

    private:
        friend class SongRepository;
        ScanCache(SongRepository& repository, int mapping) : repository_(repository), mapping_(mapping) {}

        SongRepository& repository_;
        int mapping_;
    };
    ScanCache scanCache(int mapping) { return ScanCache(*this, mapping); }
    // How many files the scan cache holds (for tests and the benchmark).
    std::int64_t scanCacheSize();

    // For tests that must make this program's own connection fail as a full disk or a write-protected
    // file would (a page limit, query_only): runs the statement on the calling thread's connection.
    void execOnThisThreadsConnection(const std::string& statement);

signals:
    // Rows changed: the table was emptied (Reset Database), or a writer announced its change. Emitted
    // from the thread that made the change: receivers in other threads connect queued.
    void songsChanged();

private:
    struct Connection;

    // The calling thread's connection, opened when it has none yet.
    Connection& connection();
    std::unique_ptr<Connection> openConnection() const;
    void migrate(Connection& c);
    std::vector<Tsong> rows(const char* sql, const std::vector<std::pair<const char*, QString>>& parameters);
    // Whether findSongMatches would return any row, found through the rows named only: `candidates`
    // must hold every row that could match.
    bool anySongMatch(const QString& artist, const QString& title, const std::vector<std::int64_t>& candidates);
    // The first row among these IDs (ascending) that matches the two LIKE patterns.
    std::optional<LocalSong> firstSongAmong(const std::string& artistPattern, const std::string& titlePattern,
                                            const std::vector<std::int64_t>& ids);
    int likePatternLimit();

    QString file_;
    std::atomic<bool> open_ = false;
    bool madeSongsTable_ = false;
    std::mutex connectionsLock_;  // guards the map only, never a statement
    std::unordered_map<std::thread::id, std::unique_ptr<Connection>> connections_;
};

// The text SQL binds for a value: its UTF-8 bytes.
std::string sqlText(const QString& value);
