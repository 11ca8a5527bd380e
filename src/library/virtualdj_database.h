#pragma once

#include <QLocale>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

class QIODevice;

// One Song element of VirtualDJ's database.xml: only the parts the program reads. `path` is the Song's
// FilePath; the artist (Author), title, genre, album and year come from its first Tags child, the song
// length (SongLength, seconds as VirtualDJ writes them) from its first Infos child. A missing attribute,
// or a missing Tags or Infos child, reads as empty. Texts are as the file holds them, entities resolved.
struct VirtualDjSong {
    QString path;
    QString artist;
    QString title;
    QString genre;
    QString album;
    QString year;
    QString songLength;
};

// What stops the reading of a database that is not well-formed, or that breaks a bound below: the
// reason and where the reading stopped. what() is the whole message for the DJ:
//   The VirtualDJ database "<file>" cannot be read: <reason> (line L, column C), after 1,234 songs,
//   at 45 of 310 MB
class VirtualDjReadError : public std::runtime_error {
public:
    VirtualDjReadError(const QString& file, const QString& reason, qint64 line, qint64 column, qint64 songs,
                       qint64 bytesRead, qint64 size);

    const QString& reason() const { return reason_; }
    qint64 line() const { return line_; }
    qint64 column() const { return column_; }
    // The Song elements read whole before the reading stopped.
    qint64 songs() const { return songs_; }
    // The bytes read from the device when it stopped (its position, to within one chunk).
    qint64 bytesRead() const { return bytesRead_; }

private:
    QString reason_;
    qint64 line_, column_, songs_, bytesRead_;
};

// A database.xml may be hundreds of megabytes, written by another program, and damaged. The reading
// streams it in chunks, so its memory stays bounded whatever the file's size: no single piece of the
// file (an element with its attributes, a comment, a text, the DTD) may run on for more than
// `tokenBytes` without ending, and elements may not nest deeper than `depth` (VirtualDJ's nest three
// deep). Breaking either stops the reading with a VirtualDjReadError saying so.
struct VirtualDjLimits {
    qint64 chunkBytes = 64 * 1024;  // read from the device at a time
    qint64 tokenBytes = 16 * 1024 * 1024;
    int depth = 64;
};

// Reads the Song children of the document element in document order, calling `song` for each one once
// its end tag is read; `song` answers false to stop early, as does `reading`, told now and then the
// bytes read of the device's size (0 when the device cannot tell its size). Returns true when the
// reading reached the end of a well-formed document, false when it was stopped.
//
// Promises, whatever the bytes:
// - it throws VirtualDjReadError when the document is not well-formed XML or breaks `limits`; the songs
//   handed out before are then only what was read up to there, never a whole database: a caller that
//   must not act on a damaged file reads it once through before acting (as Add Music's counting pass
//   does). It throws nothing else but std::bad_alloc and what the callbacks throw.
// - no external entity is fetched and no external DTD is loaded; internal entities expand within
//   QXmlStreamReader's limit, past which the reading stops with its error.
// - the memory it takes is bounded by `limits`, not by the size of the device: a piece that breaks the
//   16 MB bound costs about 120 MB before the reading stops (the reader keeps it in more than one form).
// - it needs no QCoreApplication.
// `device` is open for reading and read from its current position, blocking reads (a file, a buffer);
// `file` names it in the messages.
using VirtualDjSongFound = std::function<bool(const VirtualDjSong& song)>;
using VirtualDjReading = std::function<bool(qint64 read, qint64 size)>;
bool readVirtualDjSongs(QIODevice& device, const QString& file, const VirtualDjSongFound& song,
                        const VirtualDjReading& reading = {}, const VirtualDjLimits& limits = {});
// The same over the file of that name; throws std::runtime_error when the name is empty (VirtualDJ's
// home folder is not set) or the file cannot be opened.
bool readVirtualDjSongs(const QString& file, const VirtualDjSongFound& song, const VirtualDjReading& reading = {},
                        const VirtualDjLimits& limits = {});

// The FilePath of the first Song element under the document element, nullopt when there is none. Reads
// no further than that element, so a database of any size answers at once; what is broken further down
// is for Add Music to find. Throws std::runtime_error ("Cannot read "<file>": <reason> (line L)") when
// the file is not XML up to there, and as readVirtualDjSongs does when it cannot be opened.
std::optional<QString> firstSongFilePath(QIODevice& device, const QString& file, const VirtualDjLimits& limits = {});
std::optional<QString> firstSongFilePath(const QString& databaseFile);

// "45 of 310 MB": bytes read of a file's size, in the unit the size reads best in; "45 MB" when the size
// is not known (0).
QString bytesReadText(const QLocale& locale, qint64 done, qint64 total);
