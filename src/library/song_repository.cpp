#include "song_repository.h"

#include <QFile>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>

namespace {

constexpr const char* createStatement =
    "CREATE TABLE songs (ID INTEGER PRIMARY KEY AUTOINCREMENT, TITLE VARCHAR(100), ARTIST VARCHAR(100), "
    "ALBUM VARCHAR(100), RELEASED VARCHAR(10), GENRE VARCHAR(40), RUNTIME VARCHAR(30), LOCATION VARCHAR(200), "
    "UNID VARCHAR(60));";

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

// Leaves a statement reset however its use ends, so it holds no lock on the table afterwards.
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

}  // namespace

std::string sqlText(const QString& value)
{
    return value.toStdString();
}

SongRepository::SongRepository() = default;
SongRepository::~SongRepository() = default;

void SongRepository::openMusicDatabase()
{
    std::lock_guard guard(lock_);
    sql([&] {
        auto db = std::make_unique<SQLite::Database>(QFile::encodeName(file_).toStdString(),
                                                     SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, busyTimeoutMs);
        // SQLite quietly opens a write-protected file for reading only; the library could then show songs
        // but every import would fail row by row. Better to say so at once.
        if (sqlite3_db_readonly(db->getHandle(), "main") == 1)
            throw DatabaseError(QString("attempt to write a readonly database: %1").arg(file_).toStdString(),
                                DatabaseError::Cause::ReadOnly);
        // The first statement reads the file's header: a file that is not a database, or one another
        // program holds locked, fails here rather than at the first click.
        db->exec("PRAGMA encoding = 'UTF-8';");
        // Write-ahead logging with NORMAL sync keeps each committed insert cheap; a power cut can lose the
        // last inserts of an import, never corrupt the file.
        db->exec("PRAGMA journal_mode = WAL;");
        db->exec("PRAGMA synchronous = NORMAL;");
        // Each insert of an import is its own transaction; checkpointing the log every 10 000 pages rather
        // than every 1 000 spares most of the disk flushes without letting the log grow past ~40 MB.
        db->exec("PRAGMA wal_autocheckpoint = 10000;");
        db_ = std::move(db);
    });
}

SQLite::Database& SongRepository::connection()
{
    if (!db_)
        throw DatabaseError("The music database is not open");
    return *db_;
}

SQLite::Statement& SongRepository::prepared(std::unique_ptr<SQLite::Statement>& slot, const std::string& sql)
{
    if (!slot)
        slot = std::make_unique<SQLite::Statement>(connection(), sql);
    else
        slot->clearBindings();
    return *slot;
}

void SongRepository::createSongsTableLocked()
{
    sql([&] {
        connection().exec("DROP TABLE IF EXISTS songs;");
        connection().exec(createStatement);
    });
}

void SongRepository::createSongsTable()
{
    std::lock_guard guard(lock_);
    createSongsTableLocked();
}

void SongRepository::resetSongs()
{
    std::lock_guard guard(lock_);
    sql([&] { connection().exec("DELETE FROM songs;"); });
    createSongsTableLocked();
}

bool SongRepository::hasSongsTable()
{
    std::lock_guard guard(lock_);
    return sql([&] { return connection().tableExists("songs"); });
}

void SongRepository::checkSongsReadable()
{
    std::lock_guard guard(lock_);
    sql([&] {
        SQLite::Statement query(connection(), "SELECT ID FROM songs LIMIT 1;");
        query.executeStep();
    });
}

std::vector<Tsong> SongRepository::rows(const char* statement,
                                       const std::vector<std::pair<const char*, QString>>& parameters)
{
    std::lock_guard guard(lock_);
    return sql([&] {
        SQLite::Statement query(connection(), statement);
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
    std::lock_guard guard(lock_);
    return sql([&] {
        const std::string a = sqlText(likeContaining(artist));
        const std::string t = sqlText(likeContaining(title));
        for (std::size_t from = 0; from < candidates.size(); from += candidateSlice) {
            const std::size_t n = std::min(candidateSlice, candidates.size() - from);
            const std::size_t length = paddedLength(n);
            std::unique_ptr<SQLite::Statement>& slot = matchAmong_[length];
            std::string statement;
            if (!slot) {
                statement = "select 1 from songs where ID in (?";
                for (std::size_t i = 1; i < length; ++i)
                    statement += ",?";
                statement += ") and ARTIST like ? and TITLE like ? limit 1;";
            }
            SQLite::Statement& query = prepared(slot, statement);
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
    std::lock_guard guard(lock_);
    return sql([&] {
        SQLite::Statement& insert =
            prepared(insert_, "INSERT INTO songs(TITLE,ARTIST,ALBUM,LOCATION,UNID,GENRE,RELEASED,RUNTIME) "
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
        return connection().getLastInsertRowid();
    });
}

bool SongRepository::updateSongTags(std::int32_t id, const Tsong& song)
{
    std::lock_guard guard(lock_);
    return sql([&] {
        SQLite::Statement update(connection(),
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
}

std::vector<Tsong> SongRepository::readAllSongs()
{
    return rows("Select * from songs;", {});
}

void SongRepository::forEachArtistAndTitle(const std::function<void(std::int64_t, const QString&, const QString&)>& fn)
{
    std::lock_guard guard(lock_);
    sql([&] {
        SQLite::Statement query(connection(), "select ID, ARTIST, TITLE from songs;");
        while (query.executeStep())
            fn(query.getColumn(0).getInt64(), text(query.getColumn(1)), text(query.getColumn(2)));
    });
}

void SongRepository::withConnection(const std::function<void(SQLite::Database&)>& fn)
{
    std::lock_guard guard(lock_);
    sql([&] { fn(connection()); });
}
