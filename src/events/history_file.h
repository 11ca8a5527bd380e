#pragma once

#include "service_commands.h"

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <vector>

class QIODevice;

// VirtualDJ's play history of a day: "yyyy-MM-d.m3u", the month with a leading zero and the day
// without one, e.g. 2024-08-5.m3u.
QString historyFileName(const QDate& day);

// Fills a song's title, artist and play time from the <title>, <artist> and <time> tags of its
// information line. A tag that is missing, or opened and never closed, gives an empty value; the text
// between the tags is taken as it stands.
void readInformationLine(const QString& line, PlayedSong& song);

// A history is a day of played songs, a few hundred lines; these bounds only keep a damaged or foreign
// file from taking all memory. A longer line keeps its first bytes (no path or tag line comes near);
// more songs than a day can hold stop the reading.
constexpr qsizetype maxHistoryLineBytes = 8 * 1024;
constexpr std::size_t maxHistorySongs = 10000;

enum class HistoryRead {
    complete,
    failed,        // a read error, or bytes that are no text (a NUL); the songs before it are kept
    tooManySongs,  // more than maxHistorySongs
};

// Reads the line pairs of an open history file into `songs`, replacing what it held: an information
// line, then the song's file path (empty when the file ends after the information line). Lines end
// with LF or CR LF. The file is decoded as UTF-8 when its kept bytes are all valid UTF-8, a byte-order
// mark skipped (VirtualDJ writes UTF-8); otherwise, as older 8-bit files are, as Windows-1252.
// The device (a file, a buffer) is open for reading and read from its position: an 8-bit file is read a
// second time from there, so the device must be able to seek back. One that cannot (a pipe, a socket)
// gives `failed` for a history that is not UTF-8, with no songs; a UTF-8 one it reads as any other.
HistoryRead readHistory(QIODevice& file, std::vector<PlayedSong>& songs);
