#include "song_repository.h"

#include <QFile>
#include <QSet>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <map>

namespace {

// The songs table's columns, as every build has made them: other programs read this table, so its
// names and meanings stay.
constexpr const char* songsColumns =
    "(ID INTEGER PRIMARY KEY AUTOINCREMENT, TITLE VARCHAR(100), ARTIST VARCHAR(100), "
    "ALBUM VARCHAR(100), RELEASED VARCHAR(10), GENRE VARCHAR(40), RUNTIME VARCHAR(30), LOCATION VARCHAR(200), "
    "UNID VARCHAR(60));";

const std::string createStatement = std::string("CREATE TABLE songs ") + songsColumns;

// One step of the schema, from the version before it to its own. A file made by an earlier build is
// brought up to date by the steps above its version, all in one transaction.
struct Migration {
    int version;
    const char* what;  // what the step does, and why
    std::vector<std::string> statements;
};

const Migration migrations[] = {
    {1,
     "The songs table of the builds before schema versions, unchanged. A file of those builds (version 0) "
     "already holds it and keeps it as it is, rows and all, whatever its shape; a new file gets it.",
     {std::string("CREATE TABLE IF NOT EXISTS songs ") + songsColumns}},
    {2,
     "Add Music's scan cache: per file path, the stamp the file had and the columns its tags gave, so that "
     "a second Add Music opens only the files that changed. Beside the songs table, which does not change; "
     "the cache is empty at first, which reads every file as before.",
     {"CREATE TABLE scan_cache (PATH TEXT PRIMARY KEY NOT NULL, SIZE INTEGER NOT NULL, "
      "MODIFIED_NS INTEGER NOT NULL, CHANGED_NS INTEGER NOT NULL, INODE INTEGER NOT NULL, "
      "SETTLED INTEGER NOT NULL, MAPPING INTEGER NOT NULL, SKIP INTEGER NOT NULL, TITLE TEXT NOT NULL, "
      "ARTIST TEXT NOT NULL, ALBUM TEXT NOT NULL, RELEASED TEXT NOT NULL, GENRE TEXT NOT NULL, "
      "UNID TEXT NOT NULL, RUNTIME TEXT NOT NULL, LOCATION TEXT NOT NULL) WITHOUT ROWID;"}},
    {3,
     "What Sync Quorvel sent for each row: a hash of the request body with the address and user it went to, "
     "so that a later run sends only rows that changed. A table of its own: the songs table stays as other "
     "programs know it.",
     {"CREATE TABLE IF NOT EXISTS sync_sent (SONG_ID INTEGER PRIMARY KEY, SENT_HASH BLOB NOT NULL);"}},
    {4,
     "The files the DJ gave to requests by hand, by the request's artist and title as a key (spelled alike "
     "once normalised), so that Create Playlists takes the same file for the same request at every event. "
     "By path, not ID: the choice outlives Reset Database.",
     {"CREATE TABLE IF NOT EXISTS request_choices (REQUEST_KEY TEXT PRIMARY KEY NOT NULL, ARTIST TEXT NOT NULL, "
      "TITLE TEXT NOT NULL, LOCATION TEXT NOT NULL, CHOSEN_AT TEXT NOT NULL) WITHOUT ROWID;"}},
    {5,
     "The outbox: requests for the service that could not be sent (the venue had no internet), kept until "
     "they are, with the exact body to send and the user they belong to; never a password, which is taken "
     "from the profile when the request goes out. AUTOINCREMENT, so that IDs keep the order queued and a "
     "deleted row's ID is never given to a later request.",
     {"CREATE TABLE IF NOT EXISTS outbox (ID INTEGER PRIMARY KEY AUTOINCREMENT, KIND TEXT NOT NULL, "
      "ENDPOINT TEXT NOT NULL, BODY BLOB NOT NULL, USER TEXT NOT NULL, LABEL TEXT NOT NULL, "
      "SONG_ID INTEGER NOT NULL DEFAULT 0, QUEUED_AT TEXT NOT NULL, LAST_ERROR TEXT NOT NULL DEFAULT '', "
      "ATTEMPTS INTEGER NOT NULL DEFAULT 0, STATE TEXT NOT NULL DEFAULT 'waiting');"}},
};

constexpr int knownVersion = 5;
static_assert(std::size(migrations) == knownVersion);

// Another program holding the file (a backup, a second copy of this one) gets this long to let go
// before a statement gives up with "database is locked".
constexpr int busyTimeoutMs = 2000;

// Candidate lists are checked in slices, well below SQLite's limit on bound parameters, and padded to a
// power of two so that a few prepared statements serve every length.
constexpr std::size_t candidateSlice = 512;

std::size_t paddedLength(std::size_t n)
{
    std::size_t length = 1;
    while (length < n)
        length *= 2;
    return length;
}

// Leaves a statement reset however its use ends, so it holds no lock on the table afterwards (an active
// statement would keep a reset, on this connection or another, from dropping the table).
struct ResetAfterUse {
    SQLite::Statement& statement;
    ~ResetAfterUse()
    {
        try {
            statement.reset();
        } catch (const SQLite::Exception&) {
            // The error of the step itself has already been reported.
        }
    }
};

QString text(const SQLite::Column& column)
{
    return QString::fromUtf8(column.getText(), column.getBytes());
}

Tsong songFrom(SQLite::Statement& row)
{
    Tsong s;
    s.id = row.getColumn("ID").getInt();
    s.title = text(row.getColumn("TITLE"));
    s.artist = text(row.getColumn("ARTIST"));
    s.album = text(row.getColumn("ALBUM"));
    s.year = text(row.getColumn("RELEASED"));
    s.genre = text(row.getColumn("GENRE"));
    s.time = text(row.getColumn("RUNTIME"));
    s.path = text(row.getColumn("LOCATION"));
    s.unid = text(row.getColumn("UNID"));
    s.bpm = QStringLiteral("0");
    return s;
}

DatabaseError::Cause causeOf(const SQLite::Exception& e)
{
    using Cause = DatabaseError::Cause;
    switch (e.getErrorCode() & 0xff) {
    case SQLITE_CONSTRAINT:
        // Every column the program writes gets a text, never NULL: a NOT NULL failure names a column of a
        // table made by someone else, which no row will fill.
        return e.getExtendedErrorCode() == SQLITE_CONSTRAINT_NOTNULL ? Cause::Other : Cause::Row;
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
        return Cause::Row;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Cause::Busy;
    case SQLITE_FULL:
        return Cause::DiskFull;
    case SQLITE_READONLY:
        return Cause::ReadOnly;
    default:
        return Cause::Other;
    }
}

// The database's own message reaches the user; SQLiteCpp's exception type stays inside this file.
template <typename Fn>
auto sql(Fn&& fn)
{
    try {
        return fn();
    } catch (const SQLite::Exception& e) {
        throw DatabaseError(e.what(), causeOf(e));
    }
}

QString likeContaining(const QString& value)
{
    return "%" + value + "%";
}

int userVersion(SQLite::Database& db)
{
    return db.execAndGet("PRAGMA user_version;").getInt();
}

[[noreturn]] void refuseNewer(int stored, const QString& file)
{
    throw DatabaseError(QString("The music database \"%1\" was made by a newer version of Quorvel Tandrel (schema "
                                "%2; this version knows schema %3 at most), so this version leaves it untouched. "
                                "Start the newer version, or move the file elsewhere and start this version again "
                                "to begin a new, empty music database.")
                            .arg(file)
                            .arg(stored)
                            .arg(knownVersion)
                            .toStdString());
}

}  // namespace

std::string sqlText(const QString& value)
{
    return value.toStdString();
}

// A thread's own connection and the statements prepared on it. The statements are declared after the
// database so that they are finalised before it closes.
struct SongRepository::Connection {
    std::unique_ptr<SQLite::Database> db;
    std::unique_ptr<SQLite::Statement> insert;
    std::unique_ptr<SQLite::Statement> exactPair;
    std::unique_ptr<SQLite::Statement> scanLookup;
    std::unique_ptr<SQLite::Statement> scanRemember;
    std::unique_ptr<SQLite::Statement> rememberSent;
    std::unique_ptr<SQLite::Statement> songById;
    std::map<std::size_t, std::unique_ptr<SQLite::Statement>> matchAmong;  // by the number of candidates

    // A statement run once per song, prepared once on this connection and reset after each use.
    SQLite::Statement& prepared(std::unique_ptr<SQLite::Statement>& slot, const std::string& statement)
    {
        if (!slot)
            slot = std::make_unique<SQLite::Statement>(*db, statement);
        else
            slot->clearBindings();
        return *slot;
    }
};

SongRepository::SongRepository(QObject* parent) : QObject(parent) {}

// Every connection closes here, whichever thread opened it; no thread may still be using one.
SongRepository::~SongRepository() = default;

int SongRepository::schemaVersion()
{
    return knownVersion;
}

std::unique_ptr<SongRepository::Connection> SongRepository::openConnection() const
{
    return sql([&] {
        auto c = std::make_unique<Connection>();
        c->db = std::make_unique<SQLite::Database>(QFile::encodeName(file_).toStdString(),
                                                   SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, busyTimeoutMs);
        SQLite::Database& db = *c->db;
        // SQLite quietly opens a write-protected file for reading only; the library could then show songs
        // but every import would fail row by row. Better to say so at once.
        if (sqlite3_db_readonly(db.getHandle(), "main") == 1)
            throw DatabaseError(QString("attempt to write a readonly database: %1").arg(file_).toStdString(),
                                DatabaseError::Cause::ReadOnly);
        // The first statement reads the file's header: a file that is not a database, or one another
        // program holds locked, fails here rather than at the first click.
        db.exec("PRAGMA encoding = 'UTF-8';");
        // Nothing is written before the version is known: a file of a newer build is left as it was.
        const int stored = userVersion(db);
        if (stored > knownVersion)
            refuseNewer(stored, file_);
        // Write-ahead logging with NORMAL sync keeps each committed insert cheap, and lets one thread read
        // while another writes; a power cut can lose the last inserts of an import, never corrupt the file.
        db.exec("PRAGMA journal_mode = WAL;");
        db.exec("PRAGMA synchronous = NORMAL;");
        // An import commits its inserts in batches; checkpointing the log every 10 000 pages rather than
        // every 1 000 spares most of the disk flushes without letting the log grow past ~40 MB.
        db.exec("PRAGMA wal_autocheckpoint = 10000;");
        return c;
    });
}

void SongRepository::migrate(Connection& c)
{
    SQLite::Database& db = *c.db;
    sql([&] {
        if (userVersion(db) == knownVersion)
            return;
        // IMMEDIATE: a second copy of the program opening the same file at the same moment waits here
        // rather than running the same steps.
        db.exec("BEGIN IMMEDIATE;");
        try {
            const int stored = userVersion(db);
            if (stored > knownVersion)
                refuseNewer(stored, file_);
            const bool hadSongs = db.tableExists("songs");
            for (const Migration& m : migrations)
                if (m.version > stored)
                    for (const std::string& statement : m.statements)
                        db.exec(statement);
            db.exec("PRAGMA user_version = " + std::to_string(knownVersion) + ";");
            db.exec("COMMIT;");
            madeSongsTable_ = !hadSongs;
        } catch (...) {
            try {
                db.exec("ROLLBACK;");
            } catch (const SQLite::Exception&) {
                // SQLite has rolled back already after some errors; the first error is the one to tell.
            }
            throw;
        }
    });
}

void SongRepository::openMusicDatabase()
{
    {
        std::lock_guard guard(connectionsLock_);
        open_ = false;
        connections_.clear();
    }
    madeSongsTable_ = false;
    std::unique_ptr<Connection> c = openConnection();
    migrate(*c);
    std::lock_guard guard(connectionsLock_);
    connections_[std::this_thread::get_id()] = std::move(c);
    open_ = true;
}

SongRepository::Connection& SongRepository::connection()
{
    const std::thread::id me = std::this_thread::get_id();
    {
        std::lock_guard guard(connectionsLock_);
        if (!open_)
            throw DatabaseError("The music database is not open");
        if (const auto found = connections_.find(me); found != connections_.end())
            return *found->second;
    }
    // Opening takes a while and may wait for the file: other threads go on meanwhile.
    std::unique_ptr<Connection> opened = openConnection();
    std::lock_guard guard(connectionsLock_);
    std::unique_ptr<Connection>& slot = connections_[me];
    slot = std::move(opened);
    return *slot;
}

int SongRepository::storedSchemaVersion()
{
    return sql([&] { return userVersion(*connection().db); });
}

void SongRepository::createSongsTable()
{
    sql([&] {
        SQLite::Database& db = *connection().db;
        db.exec("DROP TABLE IF EXISTS songs;");
        db.exec(createStatement);
    });
}

void SongRepository::resetSongs()
{
    sql([&] {
        SQLite::Database& db = *connection().db;
        db.exec("DELETE FROM songs;");
        db.exec("DELETE FROM scan_cache;");
        db.exec("DELETE FROM sync_sent;");
    });
    createSongsTable();
    emit songsChanged();
}

bool SongRepository::hasSongsTable()
{
    return sql([&] { return connection().db->tableExists("songs"); });
}

void SongRepository::checkSongsReadable()
{
    sql([&] {
        SQLite::Statement query(*connection().db, "SELECT ID FROM songs LIMIT 1;");
        query.executeStep();
    });
}

std::vector<Tsong> SongRepository::rows(const char* statement,
                                        const std::vector<std::pair<const char*, QString>>& parameters)
{
    return sql([&] {
        SQLite::Statement query(*connection().db, statement);
        for (const auto& [name, value] : parameters)
            query.bind(name, sqlText(value));
        std::vector<Tsong> songs;
        while (query.executeStep())
            songs.push_back(songFrom(query));
        return songs;
    });
}

std::vector<Tsong> SongRepository::loadSongs()
{
    return rows("select * from songs order by title;", {});
}

std::vector<Tsong> SongRepository::searchSongs(const QString& text)
{
    return rows("select * from songs where title like :Name", {{":Name", likeContaining(text)}});
}

std::vector<Tsong> SongRepository::findSongMatches(const QString& artist, const QString& title)
{
    return rows("select * from songs where ARTIST like :artist and TITLE like :title order by title;",
                {{":artist", likeContaining(artist)}, {":title", likeContaining(title)}});
}

bool SongRepository::anySongMatch(const QString& artist, const QString& title,
                                  const std::vector<std::int64_t>& candidates)
{
    return sql([&] {
        Connection& c = connection();
        const std::string a = sqlText(likeContaining(artist));
        const std::string t = sqlText(likeContaining(title));
        for (std::size_t from = 0; from < candidates.size(); from += candidateSlice) {
            const std::size_t n = std::min(candidateSlice, candidates.size() - from);
            const std::size_t length = paddedLength(n);
            std::unique_ptr<SQLite::Statement>& slot = c.matchAmong[length];
            std::string statement;
            if (!slot) {
                statement = "select 1 from songs where ID in (?";
                for (std::size_t i = 1; i < length; ++i)
                    statement += ",?";
                statement += ") and ARTIST like ? and TITLE like ? limit 1;";
            }
            SQLite::Statement& query = c.prepared(slot, statement);
            const ResetAfterUse reset{query};
            int index = 1;
            // The padding repeats the last candidate, which changes nothing about the answer.
            for (std::size_t i = 0; i < length; ++i)
                query.bind(index++, static_cast<std::int64_t>(candidates[from + std::min(i, n - 1)]));
            query.bind(index++, a);
            query.bind(index, t);
            if (query.executeStep())
                return true;
        }
        return false;
    });
}

std::int64_t SongRepository::insertSong(const Tsong& song)
{
    return sql([&] {
        Connection& c = connection();
        SQLite::Statement& insert =
            c.prepared(c.insert, "INSERT INTO songs(TITLE,ARTIST,ALBUM,LOCATION,UNID,GENRE,RELEASED,RUNTIME) "
                                 "VALUES(:title,:artist,:album,:location,:unid,:genre,:released,:runtime);");
        const ResetAfterUse reset{insert};
        insert.bind(":title", sqlText(song.title));
        insert.bind(":artist", sqlText(song.artist));
        insert.bind(":album", sqlText(song.album));
        insert.bind(":location", sqlText(song.path));
        insert.bind(":unid", sqlText(song.unid));
        insert.bind(":genre", sqlText(song.genre));
        insert.bind(":released", sqlText(song.year));
        insert.bind(":runtime", sqlText(song.time));
        insert.exec();
        return c.db->getLastInsertRowid();
    });
}

void SongRepository::beginBatch()
{
    sql([&] { connection().db->exec("BEGIN IMMEDIATE;"); });
}

bool SongRepository::inBatch()
{
    return sqlite3_get_autocommit(connection().db->getHandle()) == 0;
}

bool SongRepository::commitBatch()
{
    if (!inBatch())
        return false;
    try {
        sql([&] { connection().db->exec("COMMIT;"); });
    } catch (const DatabaseError&) {
        rollbackBatch();
        throw;
    }
    return true;
}

void SongRepository::rollbackBatch() noexcept
{
    try {
        if (inBatch())
            connection().db->exec("ROLLBACK;");
    } catch (const std::exception&) {
        // Nothing of the batch is committed either way; the failure that led here is the one to tell.
    }
}

void SongRepository::beginRead()
{
    sql([&] { connection().db->exec("BEGIN DEFERRED;"); });
}

void SongRepository::endRead() noexcept
{
    rollbackBatch();
}

void SongRepository::closeThisThreadsConnection() noexcept
{
    std::unique_ptr<Connection> closing;
    {
        std::lock_guard guard(connectionsLock_);
        if (const auto found = connections_.find(std::this_thread::get_id()); found != connections_.end()) {
            closing = std::move(found->second);
            connections_.erase(found);
        }
    }
    // Closed outside the lock: closing may wait for the file.
}

bool SongRepository::updateSongTags(std::int32_t id, const Tsong& song)
{
    const bool changed = sql([&] {
        SQLite::Statement update(*connection().db,
                                 "UPDATE songs SET GENRE = :genre, ARTIST = :artist, TITLE = :title, "
                                 "RELEASED = :released, ALBUM = :album WHERE ID = :id AND LOCATION = :location;");
        update.bind(":genre", sqlText(song.genre));
        update.bind(":artist", sqlText(song.artist));
        update.bind(":title", sqlText(song.title));
        update.bind(":released", sqlText(song.year));
        update.bind(":album", sqlText(song.album));
        update.bind(":id", id);
        update.bind(":location", sqlText(song.path));
        return update.exec() > 0;
    });
    // Not announced here: the tag editor announces its save once the service has the song too.
    return changed;
}

std::optional<Tsong> SongRepository::songById(std::int64_t id)
{
    return sql([&]() -> std::optional<Tsong> {
        Connection& c = connection();
        SQLite::Statement& query = c.prepared(c.songById, "SELECT * FROM songs WHERE ID = ?;");
        const ResetAfterUse reset{query};
        query.bind(1, id);
        if (!query.executeStep())
            return std::nullopt;
        return songFrom(query);
    });
}

std::optional<Tsong> SongRepository::songAt(const QString& location)
{
    return sql([&]() -> std::optional<Tsong> {
        SQLite::Statement query(*connection().db, "SELECT * FROM songs WHERE LOCATION = ? ORDER BY ID LIMIT 1;");
        query.bind(1, sqlText(location));
        if (!query.executeStep())
            return std::nullopt;
        return songFrom(query);
    });
}

std::vector<Tsong> SongRepository::songTitles()
{
    return sql([&] {
        SQLite::Statement query(*connection().db, "SELECT ID, ARTIST, TITLE FROM songs;");
        std::vector<Tsong> songs;
        while (query.executeStep()) {
            Tsong s;
            s.id = query.getColumn(0).getInt();
            s.artist = text(query.getColumn(1));
            s.title = text(query.getColumn(2));
            songs.push_back(std::move(s));
        }
        return songs;
    });
}

std::vector<Tsong> SongRepository::readAllSongs()
{
    return rows("Select * from songs;", {});
}

std::unordered_map<std::int64_t, QByteArray> SongRepository::sentSongHashes()
{
    return sql([&] {
        SQLite::Statement query(*connection().db, "SELECT SONG_ID, SENT_HASH FROM sync_sent;");
        std::unordered_map<std::int64_t, QByteArray> sent;
        while (query.executeStep()) {
            const SQLite::Column hash = query.getColumn(1);
            sent.emplace(query.getColumn(0).getInt64(),
                         QByteArray(static_cast<const char*>(hash.getBlob()), hash.getBytes()));
        }
        return sent;
    });
}

void SongRepository::rememberSentSongs(const std::vector<std::pair<std::int64_t, QByteArray>>& sent)
{
    sql([&] {
        Connection& c = connection();
        SQLite::Transaction transaction(*c.db);
        SQLite::Statement& remember =
            c.prepared(c.rememberSent, "INSERT OR REPLACE INTO sync_sent(SONG_ID, SENT_HASH) VALUES(?, ?);");
        for (const auto& [id, hash] : sent) {
            const ResetAfterUse reset{remember};
            remember.bind(1, id);
            remember.bind(2, hash.constData(), static_cast<int>(hash.size()));
            remember.exec();
        }
        transaction.commit();
    });
}

void SongRepository::execOnThisThreadsConnection(const std::string& statement)
{
    sql([&] { connection().db->exec(statement); });
}

// ---- the playlist lookup ------------------------------------------------------------------------

namespace {
constexpr const char* lookupStatement =
    "select ID, LOCATION from songs where ARTIST like :artist and TITLE like :title";
}

int SongRepository::likePatternLimit()
{
    return sqlite3_limit(connection().db->getHandle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
}

std::optional<SongRepository::LocalSong> SongRepository::plainLocalSong(const QString& artist, const QString& title)
{
    return sql([&]() -> std::optional<LocalSong> {
        SQLite::Statement query(*connection().db, lookupStatement);
        query.bind(":artist", sqlText(artist + "%"));
        query.bind(":title", sqlText(title + "%"));
        if (!query.executeStep())
            return std::nullopt;
        return LocalSong{query.getColumn(0).getInt64(), text(query.getColumn(1))};
    });
}

QString SongRepository::plainLocalPath(const QString& artist, const QString& title)
{
    const std::optional<LocalSong> found = plainLocalSong(artist, title);
    return found ? found->location : QString();
}

std::optional<SongRepository::LocalSong> SongRepository::firstSongAmong(const std::string& artistPattern,
                                                                        const std::string& titlePattern,
                                                                        const std::vector<std::int64_t>& ids)
{
    return sql([&]() -> std::optional<LocalSong> {
        SQLite::Statement query(
            *connection().db,
            "select ID, LOCATION from songs where ID = :id and ARTIST like :artist and TITLE like :title");
        query.bind(":artist", artistPattern);
        query.bind(":title", titlePattern);
        for (std::int64_t id : ids) {
            query.bind(":id", id);
            if (query.executeStep())
                return LocalSong{query.getColumn(0).getInt64(), text(query.getColumn(1))};
            query.reset();
        }
        return std::nullopt;
    });
}

// ---- files chosen by hand -----------------------------------------------------------------------

void SongRepository::rememberChosenFile(const QString& key, const ChosenFile& chosen)
{
    sql([&] {
        SQLite::Statement insert(*connection().db,
                                 "INSERT OR REPLACE INTO request_choices(REQUEST_KEY, ARTIST, TITLE, LOCATION, "
                                 "CHOSEN_AT) VALUES(?, ?, ?, ?, datetime('now'));");
        insert.bind(1, sqlText(key));
        insert.bind(2, sqlText(chosen.artist));
        insert.bind(3, sqlText(chosen.title));
        insert.bind(4, sqlText(chosen.location));
        insert.exec();
    });
}

void SongRepository::forgetChosenFile(const QString& key)
{
    sql([&] {
        SQLite::Statement remove(*connection().db, "DELETE FROM request_choices WHERE REQUEST_KEY = ?;");
        remove.bind(1, sqlText(key));
        remove.exec();
    });
}

std::unordered_map<QString, SongRepository::ChosenFile> SongRepository::chosenFiles()
{
    return sql([&] {
        SQLite::Statement query(*connection().db, "SELECT REQUEST_KEY, ARTIST, TITLE, LOCATION FROM request_choices;");
        std::unordered_map<QString, ChosenFile> chosen;
        while (query.executeStep())
            chosen.emplace(text(query.getColumn(0)),
                           ChosenFile{text(query.getColumn(1)), text(query.getColumn(2)), text(query.getColumn(3))});
        return chosen;
    });
}

// ---- the outbox ----------------------------------------------------------------------------------

namespace {

constexpr const char* outboxColumns =
    "ID, KIND, ENDPOINT, BODY, USER, LABEL, SONG_ID, QUEUED_AT, LAST_ERROR, ATTEMPTS, STATE";
constexpr const char* notConfirmedState = "not confirmed";

QueuedRequest queuedFrom(SQLite::Statement& row)
{
    QueuedRequest r;
    r.id = row.getColumn(0).getInt64();
    r.kind = text(row.getColumn(1));
    r.endpoint = text(row.getColumn(2));
    const SQLite::Column body = row.getColumn(3);
    r.body = QByteArray(static_cast<const char*>(body.getBlob()), body.getBytes());
    r.user = text(row.getColumn(4));
    r.label = text(row.getColumn(5));
    r.songId = row.getColumn(6).getInt64();
    r.queuedAt = text(row.getColumn(7));
    r.lastError = text(row.getColumn(8));
    r.attempts = row.getColumn(9).getInt();
    r.notConfirmed = row.getColumn(10).getString() == notConfirmedState;
    return r;
}

}  // namespace

std::int64_t SongRepository::queueRequest(const QueuedRequest& request)
{
    // One statement, so one transaction of its own: a crash leaves the request queued whole or not at all.
    return sql([&] {
        SQLite::Database& db = *connection().db;
        SQLite::Statement insert(db, "INSERT INTO outbox(KIND, ENDPOINT, BODY, USER, LABEL, SONG_ID, QUEUED_AT, "
                                     "LAST_ERROR, ATTEMPTS, STATE) VALUES(?, ?, ?, ?, ?, ?, "
                                     "strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?, ?, ?);");
        insert.bind(1, sqlText(request.kind));
        insert.bind(2, sqlText(request.endpoint));
        insert.bind(3, request.body.constData(), static_cast<int>(request.body.size()));
        insert.bind(4, sqlText(request.user));
        insert.bind(5, sqlText(request.label));
        insert.bind(6, request.songId);
        insert.bind(7, sqlText(request.lastError));
        insert.bind(8, request.attempts);
        insert.bind(9, request.notConfirmed ? notConfirmedState : "waiting");
        insert.exec();
        return static_cast<std::int64_t>(db.getLastInsertRowid());
    });
}

std::vector<QueuedRequest> SongRepository::queuedRequests()
{
    return sql([&] {
        SQLite::Statement query(*connection().db, std::string("SELECT ") + outboxColumns + " FROM outbox ORDER BY ID;");
        std::vector<QueuedRequest> all;
        while (query.executeStep())
            all.push_back(queuedFrom(query));
        return all;
    });
}

std::optional<QueuedRequest> SongRepository::queuedRequest(std::int64_t id)
{
    return sql([&]() -> std::optional<QueuedRequest> {
        SQLite::Statement query(*connection().db,
                                std::string("SELECT ") + outboxColumns + " FROM outbox WHERE ID = ?;");
        query.bind(1, id);
        if (!query.executeStep())
            return std::nullopt;
        return queuedFrom(query);
    });
}

void SongRepository::noteSendFailed(std::int64_t id, const QString& error, bool notConfirmed)
{
    sql([&] {
        // A request once sent without an answer stays not confirmed: only an answer clears that.
        SQLite::Statement update(*connection().db,
                                 "UPDATE outbox SET LAST_ERROR = ?, ATTEMPTS = ATTEMPTS + 1, "
                                 "STATE = CASE WHEN ? THEN 'not confirmed' ELSE STATE END WHERE ID = ?;");
        update.bind(1, sqlText(error));
        update.bind(2, notConfirmed ? 1 : 0);
        update.bind(3, id);
        update.exec();
    });
}

bool SongRepository::removeQueuedRequest(std::int64_t id)
{
    return sql([&] {
        SQLite::Statement remove(*connection().db, "DELETE FROM outbox WHERE ID = ?;");
        remove.bind(1, id);
        return remove.exec() > 0;
    });
}

QString SongRepository::PlaylistLookup::localPath(const QString& artist, const QString& title)
{
    const std::optional<LocalSong> found = localSong(artist, title);
    return found ? found->location : QString();
}

std::optional<SongRepository::LocalSong> SongRepository::PlaylistLookup::localSong(const QString& artist,
                                                                                   const QString& title)
{
    const std::string artistPattern = sqlText(artist + "%");
    const std::string titlePattern = sqlText(title + "%");
    // With nothing to narrow by, the scan stops at the first row anyway.
    if (!SongPrefixIndex::narrows(artistPattern, titlePattern))
        return repository_.plainLocalSong(artist, title);
    if (!loaded_) {
        sql([&] {
            SQLite::Statement query(*repository_.connection().db, "select ID, ARTIST, TITLE from songs");
            while (query.executeStep())
                index_.add(query.getColumn(0).getInt64(), query.getColumn(1).getText(), query.getColumn(2).getText());
        });
        index_.sort();
        patternLimit_ = repository_.likePatternLimit();
        loaded_ = true;
    }
    // A pattern SQLite refuses as too long must fail here as it fails there.
    if (std::max(artistPattern.size(), titlePattern.size()) >= static_cast<std::size_t>(patternLimit_))
        return repository_.plainLocalSong(artist, title);
    const std::vector<std::int64_t> candidates = index_.candidates(artistPattern, titlePattern);
    if (candidates.empty())
        return std::nullopt;
    return repository_.firstSongAmong(artistPattern, titlePattern, candidates);
}

// ---- the import's duplicate test ----------------------------------------------------------------

SongRepository::DuplicateTest::DuplicateTest(SongRepository& repository) : repository_(repository)
{
    sql([&] {
        SQLite::Statement query(*repository_.connection().db, "select ID, ARTIST, TITLE from songs;");
        while (query.executeStep()) {
            const std::int64_t id = query.getColumn(0).getInt64();
            const SQLite::Column artist = query.getColumn(1);
            const SQLite::Column title = query.getColumn(2);
            exact_.emplace(pairKey(std::string(artist.getText(), static_cast<std::size_t>(artist.getBytes())),
                                   std::string(title.getText(), static_cast<std::size_t>(title.getBytes()))),
                           id);
        }
    });
}

std::uint64_t SongRepository::DuplicateTest::pairKey(const std::string& artist, const std::string& title)
{
    // The artist's length keeps ("ab", "c") apart from ("a", "bc").
    const std::uint64_t a = std::hash<std::string>{}(artist);
    const std::uint64_t t = std::hash<std::string>{}(title);
    return (a ^ (t + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2))) + artist.size();
}

bool SongRepository::DuplicateTest::exactRow(const std::string& artist, const std::string& title)
{
    // Not a structured binding: clang 14, which builds the fuzz targets, cannot capture one.
    const auto range = exact_.equal_range(pairKey(artist, title));
    const auto from = range.first, to = range.second;
    if (from == to)
        return false;
    // The key only names rows that may hold the texts; the row itself says whether it does.
    return sql([&] {
        Connection& c = repository_.connection();
        SQLite::Statement& query =
            c.prepared(c.exactPair, "select 1 from songs where ID = ? and ARTIST = ? and TITLE = ?;");
        for (auto it = from; it != to; ++it) {
            const ResetAfterUse reset{query};
            query.bind(1, it->second);
            query.bind(2, artist);
            query.bind(3, title);
            if (query.executeStep())
                return true;
        }
        return false;
    });
}

bool SongRepository::DuplicateTest::present(const QString& artist, const QString& title)
{
    if (exactRow(sqlText(artist), sqlText(title))) {
        ++counts_.exact;
        return true;
    }
    if (!indexed_) {
        // Made at the first song no row holds exactly: an import over a library already added may never
        // need it. It reads the rows as they are now, the ones this import inserted among them.
        sql([&] {
            SQLite::Statement query(*repository_.connection().db, "select ID, ARTIST, TITLE from songs;");
            while (query.executeStep())
                index_.add(query.getColumn(0).getInt64(), text(query.getColumn(1)), text(query.getColumn(2)));
        });
        indexed_ = true;
    }
    const auto candidates = index_.candidates(artist, title);
    if (!candidates) {
        ++counts_.wholeTable;
        return !repository_.findSongMatches(artist, title).empty();
    }
    if (candidates->empty())
        return false;
    ++counts_.narrowed;
    counts_.candidates += static_cast<long>(candidates->size());
    return repository_.anySongMatch(artist, title, *candidates);
}

void SongRepository::DuplicateTest::inserted(std::int64_t id, const Tsong& song)
{
    if (indexed_)
        index_.add(id, song.artist, song.title);
    exact_.emplace(pairKey(sqlText(song.artist), sqlText(song.title)), id);
}

// ---- Add Music's scan cache ---------------------------------------------------------------------

namespace {

std::u16string text16(const SQLite::Column& column)
{
    return text(column).toStdU16String();
}

std::string utf8(const std::u16string& value)
{
    const QByteArray bytes = QStringView(value).toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

std::optional<tandrel::library::TagColumns> SongRepository::ScanCache::columns(const QString& path,
                                                                               const FileStamp& stamp)
{
    return sql([&]() -> std::optional<tandrel::library::TagColumns> {
        Connection& c = repository_.connection();
        SQLite::Statement& query = c.prepared(
            c.scanLookup, "SELECT SIZE, MODIFIED_NS, CHANGED_NS, INODE, SETTLED, MAPPING, SKIP, TITLE, ARTIST, ALBUM, "
                          "RELEASED, GENRE, UNID, RUNTIME, LOCATION FROM scan_cache WHERE PATH = ?;");
        const ResetAfterUse reset{query};
        query.bind(1, sqlText(path));
        if (!query.executeStep())
            return std::nullopt;
        const FileStamp cached{.size = query.getColumn(0).getInt64(),
                               .modifiedNs = query.getColumn(1).getInt64(),
                               .changedNs = query.getColumn(2).getInt64(),
                               .inode = static_cast<std::uint64_t>(query.getColumn(3).getInt64())};
        if (cached != stamp || query.getColumn(4).getInt() == 0 || query.getColumn(5).getInt() != mapping_)
            return std::nullopt;
        tandrel::library::TagColumns columns;
        columns.skip = query.getColumn(6).getInt() != 0;
        columns.title = text16(query.getColumn(7));
        columns.artist = text16(query.getColumn(8));
        columns.album = text16(query.getColumn(9));
        columns.year = text16(query.getColumn(10));
        columns.genre = text16(query.getColumn(11));
        columns.unid = text16(query.getColumn(12));
        columns.time = text16(query.getColumn(13));
        columns.path = text16(query.getColumn(14));
        return columns;
    });
}

void SongRepository::ScanCache::remember(const QString& path, const FileStamp& stamp, bool settled,
                                         const tandrel::library::TagColumns& columns)
{
    sql([&] {
        Connection& c = repository_.connection();
        SQLite::Statement& statement = c.prepared(
            c.scanRemember, "INSERT OR REPLACE INTO scan_cache(PATH, SIZE, MODIFIED_NS, CHANGED_NS, INODE, SETTLED, "
                            "MAPPING, SKIP, TITLE, ARTIST, ALBUM, RELEASED, GENRE, UNID, RUNTIME, LOCATION) "
                            "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);");
        const ResetAfterUse reset{statement};
        statement.bind(1, sqlText(path));
        statement.bind(2, stamp.size);
        statement.bind(3, stamp.modifiedNs);
        statement.bind(4, stamp.changedNs);
        // SQLite holds signed integers; an inode past 2^63 keeps its bits.
        statement.bind(5, static_cast<std::int64_t>(stamp.inode));
        statement.bind(6, settled ? 1 : 0);
        statement.bind(7, mapping_);
        statement.bind(8, columns.skip ? 1 : 0);
        statement.bind(9, utf8(columns.title));
        statement.bind(10, utf8(columns.artist));
        statement.bind(11, utf8(columns.album));
        statement.bind(12, utf8(columns.year));
        statement.bind(13, utf8(columns.genre));
        statement.bind(14, utf8(columns.unid));
        statement.bind(15, utf8(columns.time));
        statement.bind(16, utf8(columns.path));
        statement.exec();
    });
}

void SongRepository::ScanCache::keepOnly(const QStringList& paths)
{
    sql([&] {
        SQLite::Database& db = *repository_.connection().db;
        // Every path found was looked up or remembered, so a cache of as many entries holds no other.
        if (repository_.scanCacheSize() == paths.size())
            return;
        const QSet<QString> found(paths.begin(), paths.end());
        std::vector<std::string> gone;
        SQLite::Statement all(db, "SELECT PATH FROM scan_cache;");
        while (all.executeStep()) {
            const QString path = text(all.getColumn(0));
            if (!found.contains(path))
                gone.push_back(sqlText(path));
        }
        SQLite::Statement forget(db, "DELETE FROM scan_cache WHERE PATH = ?;");
        for (const std::string& path : gone) {
            forget.bind(1, path);
            forget.exec();
            forget.reset();
        }
    });
}

std::int64_t SongRepository::scanCacheSize()
{
    return sql([&] { return connection().db->execAndGet("SELECT count(*) FROM scan_cache;").getInt64(); });
}
