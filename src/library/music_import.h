#pragma once

#include "profile.h"
#include "song.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

class SongRepository;
struct VirtualDjSong;
namespace tandrel::library {
struct TagColumns;
}

// "Add Music" without its window: fills the songs table from the MP3 files under the profile's music
// folder, or from VirtualDJ's database.xml when the profile says so. Each song costs one duplicate test
// and at most one insert; the inserts are committed in batches. A file that has not changed since an
// earlier import read it is not opened again: the columns its tags gave then are kept in the database's
// scan cache, and go through the same duplicate test and insert as a freshly read file's would.
class MusicImport {
public:
    // What the import is doing when it reports.
    enum class Phase {
        // Walking the music folder: `done` is the MP3 files found so far, `total` 0 (not known yet),
        // `current` the folder being walked.
        Looking,
        // The counting pass over VirtualDJ's database: `done` bytes of its `total` size read.
        Reading,
        // Adding songs: `done` songs of `total` handled; `current` is the file (or VirtualDJ entry) just
        // handled, empty before the first.
        Adding,
    };
    // Called during the walk and the counting pass, once the number of songs is known, and after each
    // song. Answering false stops the import: while looking or reading, with nothing inserted; while
    // adding, after the song just handled.
    using Progress = std::function<bool(Phase phase, qint64 done, qint64 total, const QString& current)>;
    // What a progress report says, in one line: "Looking for music… 1,234 files found", "Reading the
    // VirtualDJ database… 45 of 310 MB", "12 of 40 songs". Numbers of files and bytes in the locale's form.
    static QString progressText(Phase phase, qint64 done, qint64 total, const QLocale& locale);

    struct Result {
        // The last song that reached the duplicate test; empty when none did, which lists every row.
        QString lastArtist;
        QString lastTitle;
        int found = 0;  // files found, or Song elements walked
        int inserted = 0;
        int fromCache = 0;  // files whose columns came from the scan cache, unopened
        // Songs the database refused one by one (a constraint on the row), and the first of them with
        // the database's reason.
        int failed = 0;
        QString firstFailure;
        bool cancelled = false;
        // What the DJ is told, in order: "query failed", the count, the songs that could not be added.
        QStringList messages;
        // Why the import stopped short of its end, with what the DJ can do about it; empty when it did not.
        // It is told after the messages. The rows inserted before stay.
        QString failure;
    };

    MusicImport(SongRepository& database, const Tprofile& profile);

    // Steps 1 to 3 of Add Music: the table check ("query failed"), then the VirtualDJ import or the file
    // scan, with their count messages; songs the database refused one by one are named after the count.
    // Nothing is shown here: the messages come back in the result, for whoever shows them, as does the
    // failure that stops an import (among them a database failure that every next song would meet as
    // well). Runs on any thread: it touches only the database and the profile it was given.
    Result run(const Progress& progress = {});

    // The MP3 files under `folder` and all its subfolders whose name ends in ".mp3" in any letter case,
    // as absolute paths: regular files and links to regular files only, never a FIFO, socket or device.
    // Folders that cannot be read are passed by; links to folders are not followed, so a link loop cannot
    // trap the walk. Throws when `folder` is empty, missing or not a folder.
    // `walking` is told the files found so far and the folder being walked, entry by entry; answering
    // false ends the walk early with the files found so far.
    using Walking = std::function<bool(int found, const QString& folder)>;
    static QStringList findMp3Files(const QString& folder, const Walking& walking = {});

    // VirtualDJ's SongLength (seconds) as the play-time text. VirtualDJ writes a point whatever the
    // locale, so a point is always read; the locale's own separator is read too. Throws for anything
    // else.
    static QString songLengthPlayTime(const QString& songLength);
    // The song record of the columns a file's tags gave.
    static Tsong songFrom(const tandrel::library::TagColumns& columns);
    // The song record of a VirtualDJ database entry: every text cut to its column, the length turned
    // into the play-time text (which throws as songLengthPlayTime does).
    static Tsong songFrom(const VirtualDjSong& entry);

private:
    void checkTable(Result& result);
    void fileScan(const Progress& progress, Result& result);
    void virtualDjImport(const Progress& progress, Result& result);

    SongRepository& database_;
    const Tprofile& profile_;
};
