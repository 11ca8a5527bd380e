#include "music_import.h"

#include "mpeg_file.h"
#include "song_repository.h"
#include "tag_columns.h"
#include "virtualdj_database.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

using tandrel::id3::TMpegFile;

namespace {

using tandrel::library::AlbumWidth;
using tandrel::library::ArtistWidth;
using tandrel::library::GenreWidth;
using tandrel::library::LocationWidth;
using tandrel::library::TitleWidth;
using tandrel::library::YearWidth;

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

QString songsFound(int count)
{
    return QString::number(count) + " Songs Found";
}

QString fromTag(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// A text cut to its column's width, by the rule every song column is cut by.
QString cutToWidth(const QString& text, std::size_t width)
{
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::size_t>(text.size()));
    return fromTag(tandrel::library::cutToWidth(units, width));
}

// A song as a message names it.
QString describe(const Tsong& song)
{
    if (song.title.isEmpty())
        return "a song by " + song.artist;
    if (song.artist.isEmpty())
        return "\"" + song.title + "\"";
    return QString("\"%1\" by %2").arg(song.title, song.artist);
}

// What the DJ can do about a failure that every next song would meet as well.
QString remedy(DatabaseError::Cause cause, const QString& file)
{
    switch (cause) {
    case DatabaseError::Cause::Busy:
        return "Another program is using the music database: close it, then press Add Music again.";
    case DatabaseError::Cause::DiskFull:
        return "The disk is full: free some space, then press Add Music again.";
    case DatabaseError::Cause::ReadOnly:
        return QString("The music database cannot be written to: check the permissions of \"%1\", then press "
                       "Add Music again.")
            .arg(file);
    case DatabaseError::Cause::Row:
    case DatabaseError::Cause::Other:
        break;
    }
    return QString("Check the music database \"%1\", then press Add Music again.").arg(file);
}

// Add Music commits its writes in batches: a commit per song cost most of an import's time. A batch is
// committed at least every quarter of a second and every 1 000 songs, and always when the import is
// cancelled, stops or ends. This is safe because a crash or a power cut loses at most the batch in hand,
// never a committed row: the next Add Music adds those songs again, since the duplicate test does not
// find them, and the rows come out as those of an import that was never interrupted.
class ImportBatch {
public:
    static constexpr int songs = 1000;
    static constexpr qint64 milliseconds = 250;

    explicit ImportBatch(SongRepository& database) : database_(database) {}
    // A batch left open by an exception keeps what it holds, when it still can.
    ~ImportBatch() { commitWhatRemains(); }
    ImportBatch(const ImportBatch&) = delete;
    ImportBatch& operator=(const ImportBatch&) = delete;

    // Before each song: the batch begins with the first song after a commit. The song's reads (the
    // duplicate test) run inside the batch as well, which spares SQLite taking and dropping its file
    // locks for each statement.
    void begin()
    {
        if (open_)
            return;
        database_.beginBatch();
        open_ = true;
        handled_ = 0;
        started_.start();
    }
    void inserted() { ++pending_; }
    // After each song: commits when the batch is due.
    void handled()
    {
        if (open_ && (++handled_ >= songs || started_.elapsed() >= milliseconds))
            commit();
    }
    // Throws DatabaseError when the commit fails; the batch's rows are then lost.
    void commit()
    {
        if (!open_)
            return;
        open_ = false;
        const int pending = std::exchange(pending_, 0);
        if (database_.commitBatch())
            committed_ += pending;
    }
    // Commits what can still be committed, before the import stops for a failure.
    void commitWhatRemains() noexcept
    {
        try {
            commit();
        } catch (const std::exception&) {
            // The batch is lost; the count of the rows that stay says so.
        }
    }
    // The songs inserted in batches that were committed.
    int committed() const { return committed_; }

private:
    SongRepository& database_;
    bool open_ = false;
    int handled_ = 0;
    int pending_ = 0;
    int committed_ = 0;
    QElapsedTimer started_;
};

// The import stops at a failure that every next song would meet as well, saying what stays.
[[noreturn]] void stopAt(const DatabaseError& error, const Tsong& song, const QString& databaseFile, ImportBatch& batch,
                         MusicImport::Result& result)
{
    batch.commitWhatRemains();
    result.inserted = batch.committed();
    QString kept;
    if (result.inserted == 1)
        kept = " The song added before it stays in the database.";
    else if (result.inserted > 1)
        kept = QString(" The %1 songs added before it stay in the database.").arg(result.inserted);
    fail(QString("Add Music stopped at %1: %2.\n%3%4")
             .arg(describe(song), QString::fromUtf8(error.what()), remedy(error.cause(), databaseFile), kept));
}

// A song the database refused. A failure of this song alone is counted and the import goes on; one that
// every next song would meet as well (the database locked, the disk full, a table of another shape) stops
// the import at once rather than costing the wait for each of thousands of songs. The rows committed
// before stay either way.
void songFailed(const DatabaseError& error, const Tsong& song, const QString& databaseFile, ImportBatch& batch,
                MusicImport::Result& result)
{
    if (error.repeats())
        stopAt(error, song, databaseFile, batch, result);
    if (result.failed++ == 0)
        result.firstFailure = describe(song) + ": " + QString::fromUtf8(error.what());
}

// After each song the batch is committed when it is due, and at the end (or at a cancel) whatever it
// holds. A failed commit stops the import at the song just handled, as a song that fails for a reason
// every next song would meet does: the batch's rows are lost.
enum class Commit { WhenDue, Last };
void commitBatch(Commit when, const Tsong& song, const QString& databaseFile, ImportBatch& batch,
                 MusicImport::Result& result)
{
    try {
        if (when == Commit::Last)
            batch.commit();
        else
            batch.handled();
    } catch (const DatabaseError& e) {
        stopAt(DatabaseError(e.what(), e.repeats() ? e.cause() : DatabaseError::Cause::Other), song, databaseFile,
               batch, result);
    }
    if (when == Commit::Last)
        result.inserted = batch.committed();
}

// The version of what a file's tags give as song columns, kept with each scan cache entry. Raise it
// whenever chooseTagColumns, the import's policy or the column widths change what a file gives: the
// next Add Music then reads every file again instead of trusting columns of the old mapping.
constexpr int scanMapping = 1;

// A file's stamp is trusted by the next Add Music only when its times lie at least this long before the
// read. A file changed again within the same tick of its file system's clock (FAT's is 2 s; others
// are coarse too) would keep its stamp, so the entry of a file changed just before it was read is kept
// but not trusted, and the next import reads the file again.
constexpr std::int64_t settleNs = 2'000'000'000;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What the file scan learned about one file before it reaches the database.
struct ScannedFile {
    std::optional<FileStamp> stamp;  // taken before the read; none when the file cannot be looked at
    tandrel::library::TagColumns columns;
    bool fresh = false;    // read now rather than met in the scan cache
    bool settled = false;  // its stamp may be trusted by the next import
};

// The file scan's reading half, on a thread of its own that runs ahead of the database writes: each
// file's stamp, its scan cache entry, and for a file not met there its tags. Reading files and writing
// rows then overlap, and a machine's second core does the reading. The files come out in the order
// given. The thread has its own connection to the database, for the cache only, which it closes at its
// end.
class FileReader {
public:
    FileReader(SongRepository& database, const QStringList& files)
        : database_(database), files_(files), thread_([this] { run(); })
    {
    }
    // Stops the thread where it is.
    ~FileReader()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        room_.notify_all();
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The next file, waiting for the thread when it is not read yet; rethrows what the thread failed with.
    // The files the thread has read are taken over all at once, so that the two threads meet (and may
    // wait on each other's lock) once per run of files rather than once per file.
    ScannedFile next()
    {
        if (taken_.empty()) {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return queue_.size() >= handOver || failure_ || ended_; });
            if (queue_.empty()) {
                if (failure_)
                    std::rethrow_exception(failure_);
                throw std::logic_error("the file scan asked for more files than it found");
            }
            taken_.swap(queue_);
            room_.notify_one();
        }
        ScannedFile file = std::move(taken_.front());
        taken_.pop_front();
        return file;
    }

private:
    // Files read ahead at most; enough to ride out a slow file or a commit.
    static constexpr std::size_t ahead = 256;
    // The files the writer takes over at once, unless the reader has ended.
    static constexpr std::size_t handOver = 32;
    // Cache lookups under one read snapshot.
    static constexpr int lookupsPerSnapshot = 1000;

    void run()
    {
        try {
            read();
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        }
        database_.endRead();
        database_.closeThisThreadsConnection();
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        ready_.notify_one();
    }

    void read()
    {
        // Fresh tag objects for each import, reused for all its files.
        auto tags = std::make_unique<TMpegFile>();
        SongRepository::ScanCache cache = database_.scanCache(scanMapping);
        // An empty cache (a first import, or one after Reset Database) has nothing to look up: the entries
        // this import writes are for files already read. A cache that cannot be read costs only the
        // reading of the files.
        bool lookUp = false;
        try {
            lookUp = database_.scanCacheSize() > 0;
        } catch (const DatabaseError&) {
            // Every file is read.
        }
        int lookups = 0;
        for (const QString& path : files_) {
            ScannedFile file;
            // Taken before the read, so that a write during the read shows at the next import.
            file.stamp = FileStamp::of(path);
            std::optional<tandrel::library::TagColumns> cached;
            if (file.stamp && lookUp) {
                try {
                    if (lookups++ % lookupsPerSnapshot == 0) {
                        database_.endRead();
                        database_.beginRead();
                    }
                    cached = cache.columns(path, *file.stamp);
                } catch (const DatabaseError&) {
                    lookUp = false;
                }
            }
            if (cached) {
                file.columns = std::move(*cached);
            } else {
                const std::int64_t readNs = nowNs();
                tags->LoadFromFile(QFile::encodeName(path).toStdString());
                file.columns = tandrel::library::chooseTagColumns(*tags, path.toStdU16String());
                file.fresh = true;
                file.settled =
                    file.stamp && std::max(file.stamp->modifiedNs, file.stamp->changedNs) <= readNs - settleNs;
            }
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return queue_.size() < ahead || stopping_; });
            if (stopping_)
                return;
            queue_.push_back(std::move(file));
            // The writer waits for a run of files, not for each.
            if (queue_.size() == handOver)
                ready_.notify_one();
        }
    }

    SongRepository& database_;
    const QStringList& files_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<ScannedFile> queue_;  // read, not yet taken; guarded by mutex_
    std::exception_ptr failure_;     // guarded by mutex_
    bool ended_ = false;             // guarded by mutex_
    bool stopping_ = false;          // guarded by mutex_
    std::deque<ScannedFile> taken_;  // the writer's own
    std::jthread thread_;            // last: it starts once the rest is made, and is joined before the rest goes
};

// The sentence that follows the count when songs could not be added.
QString notAdded(const MusicImport::Result& result)
{
    return QString("%1 could not be added to the music database. The first was %2")
        .arg(result.failed == 1 ? QString("1 song") : QString("%1 songs").arg(result.failed), result.firstFailure);
}

}  // namespace

MusicImport::MusicImport(SongRepository& database, const Tprofile& profile) : database_(database), profile_(profile) {}

QStringList MusicImport::findMp3Files(const QString& folder, const Walking& walking)
{
    if (folder.isEmpty())
        fail("No music folder is set: choose the Music Folder ROOT under File > App Settings");
    const QFileInfo root(folder);
    if (!root.exists())
        fail(QString("The music folder \"%1\" does not exist").arg(folder));
    if (!root.isDir())
        fail(QString("The music folder \"%1\" is not a folder").arg(folder));
    if (!root.isReadable())
        fail(QString("The music folder \"%1\" cannot be read").arg(folder));

    QStringList files;
    // Libraries copied from Windows hold ".MP3" as often as ".mp3".
    // The walk starts from a clean absolute path, so every path it yields is one already.
    // Folders are listed too, only to tell which one the walk is in; the walk descends into them either way.
    QDirIterator it(QDir::cleanPath(root.absoluteFilePath()),
                    QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo entry = it.fileInfo();
        // Only regular files (or links to one): opening a FIFO named "x.mp3" waits for a writer that never
        // comes, and a device or socket holds no tags.
        if (entry.isFile() && path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
            files << QDir::toNativeSeparators(path);
        // A folder is walked right after it is listed.
        if (walking && !walking(static_cast<int>(files.size()),
                                QDir::toNativeSeparators(entry.isDir() && !entry.isSymLink() ? path : entry.path())))
            break;
    }
    return files;
}

Tsong MusicImport::songFrom(const tandrel::library::TagColumns& columns)
{
    Tsong song;
    song.title = fromTag(columns.title);
    song.artist = fromTag(columns.artist);
    song.album = fromTag(columns.album);
    song.year = fromTag(columns.year);
    song.genre = fromTag(columns.genre);
    song.unid = fromTag(columns.unid);
    song.path = fromTag(columns.path);
    song.time = fromTag(columns.time);
    return song;
}

QString MusicImport::progressText(Phase phase, qint64 done, qint64 total, const QLocale& locale)
{
    switch (phase) {
    case Phase::Looking:
        return QString("Looking for music… %1 %2 found").arg(locale.toString(done), done == 1 ? "file" : "files");
    case Phase::Reading:
        return QString("Reading the VirtualDJ database… %1").arg(bytesReadText(locale, done, total));
    case Phase::Adding:
        break;
    }
    return QString("%1 of %2 songs").arg(done).arg(total);
}

Tsong MusicImport::songFrom(const VirtualDjSong& entry)
{
    Tsong song;
    song.title = cutToWidth(entry.title, TitleWidth);
    song.artist = cutToWidth(entry.artist, ArtistWidth);
    song.album = cutToWidth(entry.album, AlbumWidth);
    song.path = cutToWidth(entry.path, LocationWidth);
    // Cut as a tag's are: another program wrote these, and a row longer than its column is no row the
    // rest of the program (the grid, the sync) expects.
    song.genre = cutToWidth(entry.genre, GenreWidth);
    song.year = cutToWidth(entry.year, YearWidth);
    if (!entry.songLength.isEmpty())
        song.time = songLengthPlayTime(entry.songLength);
    return song;
}

QString MusicImport::songLengthPlayTime(const QString& songLength)
{
    bool ok = false;
    double seconds = QLocale::c().toDouble(songLength, &ok);
    if (!ok)
        seconds = QLocale().toDouble(songLength, &ok);
    if (!ok)
        fail(QString("\"%1\" is not a valid number of seconds").arg(songLength));
    return fromTag(tandrel::library::formatPlayTime(tandrel::library::playTimeMilliseconds(seconds)));
}

void MusicImport::checkTable(Result& result)
{
    try {
        database_.checkSongsReadable();
        return;
    } catch (const DatabaseError&) {
        result.messages << "query failed";
    }
    if (!database_.hasSongsTable())
        database_.createSongsTable();
    database_.checkSongsReadable();
}

MusicImport::Result MusicImport::run(const Progress& progress)
{
    Result result;
    try {
        checkTable(result);
        if (profile_.use_vdj)
            virtualDjImport(progress, result);
        else
            fileScan(progress, result);
    } catch (const std::exception& e) {
        result.failure = QString::fromUtf8(e.what());
    }
    return result;
}

void MusicImport::fileScan(const Progress& progress, Result& result)
{
    bool stopped = false;
    Walking walking;
    if (progress)
        walking = [&](int found, const QString& folder) {
            stopped = !progress(Phase::Looking, found, 0, folder);
            return !stopped;
        };
    QStringList files = findMp3Files(profile_.folder, walking);
    if (stopped) {
        result.cancelled = true;
        return;
    }
    // In the order of their paths: songs are added folder by folder, and the scan cache, kept in the
    // order of its paths, grows at its end rather than all over the file.
    files.sort();
    result.found = static_cast<int>(files.size());
    result.messages << songsFound(result.found);

    SongRepository::DuplicateTest duplicates = database_.duplicateTest();
    SongRepository::ScanCache cache = database_.scanCache(scanMapping);
    ImportBatch batch(database_);
    const QString databaseFile = database_.fileName();
    int done = 0;
    if (progress && !progress(Phase::Adding, done, result.found, QString())) {
        result.cancelled = true;
        return;
    }
    Tsong song;
    FileReader reader(database_, files);
    for (const QString& file : files) {
        try {
            batch.begin();
        } catch (const DatabaseError& e) {
            // Without a batch nothing can be written: another program holds the database, or it cannot
            // be written at all.
            song = Tsong{};
            song.title = QFileInfo(file).fileName();
            stopAt(e, song, databaseFile, batch, result);
        }
        const ScannedFile scanned = reader.next();
        if (!scanned.fresh)
            ++result.fromCache;
        song = MusicImport::songFrom(scanned.columns);
        if (scanned.columns.skip && song.title.isEmpty() && song.artist.isEmpty())
            song.title = QFileInfo(file).fileName();
        try {
            if (scanned.fresh && scanned.stamp)
                cache.remember(file, *scanned.stamp, scanned.settled, scanned.columns);
            if (!scanned.columns.skip) {
                result.lastArtist = song.artist;
                result.lastTitle = song.title;
                if (!duplicates.present(song.artist, song.title)) {
                    duplicates.inserted(database_.insertSong(song), song);
                    batch.inserted();
                }
            }
        } catch (const DatabaseError& e) {
            songFailed(e, song, databaseFile, batch, result);
        }
        commitBatch(Commit::WhenDue, song, databaseFile, batch, result);
        ++done;
        if (progress && !progress(Phase::Adding, done, result.found, file)) {
            result.cancelled = done < result.found;
            break;
        }
    }
    if (!result.cancelled) {
        // Entries of files no longer there would only grow the cache.
        try {
            batch.begin();
            cache.keepOnly(files);
        } catch (const DatabaseError& e) {
            songFailed(DatabaseError(e.what(), DatabaseError::Cause::Row), song, databaseFile, batch, result);
        }
    }
    commitBatch(Commit::Last, song, databaseFile, batch, result);
    if (result.failed > 0)
        result.messages << notAdded(result);
}

void MusicImport::virtualDjImport(const Progress& progress, Result& result)
{
    const QString file = profile_.folder_vdj;
    // The whole file is read once before anything is inserted: a database broken further down stops the
    // import with the table unchanged.
    int total = 0;
    std::function<bool(qint64, qint64)> reading;
    if (progress)
        reading = [&](qint64 read, qint64 size) { return progress(Phase::Reading, read, size, file); };
    bool counted = false;
    try {
        counted = readVirtualDjSongs(
            file,
            [&](const VirtualDjSong&) {
                ++total;
                return true;
            },
            reading);
    } catch (const VirtualDjReadError& e) {
        fail(QString::fromUtf8(e.what()) +
             ".\nNothing was added to the music database. Repair or replace the file, or let VirtualDJ save its "
             "database again, then press Add Music again.");
    }
    if (!counted) {
        result.cancelled = true;
        return;
    }

    SongRepository::DuplicateTest duplicates = database_.duplicateTest();
    ImportBatch batch(database_);
    const QString databaseFile = database_.fileName();
    Tsong song;
    if (progress && !progress(Phase::Adding, 0, total, QString())) {
        result.cancelled = true;
        result.messages << songsFound(result.found);
        return;
    }
    readVirtualDjSongs(file, [&](const VirtualDjSong& entry) {
        ++result.found;
        if (!entry.title.isEmpty() || !entry.artist.isEmpty()) {
            // The duplicate test sees the texts as the row keeps them: a title longer than its column
            // would otherwise never find its own row again, and each import would add it once more.
            song = Tsong{};
            song.title = cutToWidth(entry.title, TitleWidth);
            song.artist = cutToWidth(entry.artist, ArtistWidth);
            result.lastArtist = song.artist;
            result.lastTitle = song.title;
            try {
                if (!duplicates.present(song.artist, song.title)) {
                    song = songFrom(entry);
                    batch.begin();
                    duplicates.inserted(database_.insertSong(song), song);
                    batch.inserted();
                }
            } catch (const DatabaseError& e) {
                songFailed(e, song, databaseFile, batch, result);
            }
        }
        commitBatch(Commit::WhenDue, song, databaseFile, batch, result);
        if (progress && !progress(Phase::Adding, result.found, total, entry.path)) {
            result.cancelled = result.found < total;
            return false;
        }
        return true;
    });
    commitBatch(Commit::Last, song, databaseFile, batch, result);
    result.messages << (result.failed > 0 ? songsFound(result.found) + "\n" + notAdded(result)
                                          : songsFound(result.found));
}
