#pragma once

#include "music_import.h"
#include "profile.h"
#include "song_table_model.h"

#include <QPromise>

#include <functional>
#include <optional>
#include <vector>

class Prompts;
class SongRepository;

// The music database window's logic, without the window: activation, search, reset, the grid query
// and its error handler, the cell click that hands a song to the tag editor, and Add Music.
class MusicSearch {
public:
    MusicSearch(SongRepository& database, Tprofile& profile, Prompts& prompts);

    // Opens the database the profile names, for the program's start; throws DatabaseError when it
    // cannot, and the program cannot run without it.
    static void openMusicDatabase(SongRepository& database, const Tprofile& profile);

    SongTableModel& grid() { return grid_; }
    SongRepository& database() { return database_; }

    // Each time the window becomes active: returns whether "Sync Quorvel" is to be shown, and lists every
    // row, or shows "Database Created" when that fails. The first activation after the open made the
    // songs table of a new file shows "Database Created" too.
    bool formActivate();
    void btnSearchClick(const QString& text);
    // Asks first; the MP3 files are never touched.
    void btnDeleteSongsClick();
    // The grid's song in this row, for the tag editor; a row outside the grid (a click into an empty
    // grid) gives an empty song with ID 0.
    Tsong songAt(int row) const;

    // What Add Music brings back: the import's result and the matches of the last song it handled, for
    // the grid; no matches when the import failed or their query did.
    struct AddedMusic {
        MusicImport::Result import;
        std::optional<std::vector<Tsong>> matches;
    };
    // Add Music's work, for a worker: the import, then the last song's matches (also after a cancel). It
    // touches only the database and the profile it is given (a copy of the window's), never the grid,
    // so the window goes on while it runs.
    static AddedMusic importMusic(SongRepository& database, const Tprofile& profile,
                                  const MusicImport::Progress& progress = {});
    // The same as a job of the job runner. The bar's range follows the phase: none while looking (only
    // that the walk goes on), 0 to 1000 (per mille of the file) while reading, 0 to the songs while adding;
    // the value is one more than the count, so that a phase's first report (nothing done yet) is progress
    // too. The text is the progress line, a line break, and the file or folder in hand. A cancel stops it
    // after the song in hand. `added` receives what it brings back, also after a cancel, which drops
    // whatever a job reports through its future.
    static void importMusic(QPromise<void>& promise, SongRepository& database, const Tprofile& profile,
                            AddedMusic& added);
    // On the window's thread once the job has ended: the grid shows the matches.
    void showImported(const AddedMusic& added);

    // Runs a query whose rows fill the grid (conMDBQuery); an error reaches conMDBQueryError and then
    // the caller, and the grid keeps what it showed.
    void showQuery(const std::function<std::vector<Tsong>()>& query);
    // Creates the songs table when an error names it and it is really missing; otherwise nothing changes.
    void conMDBQueryError(const std::exception& error);

private:
    SongRepository& database_;
    Tprofile& profile_;
    Prompts& prompts_;
    SongTableModel grid_;
    // Closing "Database Created" hands the activation back to the window; a failure that persists would
    // bring the message up again and again. It is shown once until a load succeeds.
    bool failureShown_ = false;
    bool createdShown_ = false;
};
