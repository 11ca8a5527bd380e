#pragma once

#include "music_import.h"
#include "profile.h"
#include "song_table_model.h"

#include <functional>
#include <vector>

class SongRepository;

// The music database window's logic, without the window: activation, search, reset, the grid query
// and its error handler, the cell click that hands a song to the tag editor, and Add Music.
class MusicSearch {
public:
    MusicSearch(SongRepository& database, Tprofile& profile);

    SongTableModel& grid() { return grid_; }
    SongRepository& database() { return database_; }

    // Each time the window becomes active: returns whether "Sync Quorvel" is to be shown, and lists every
    // row, or shows "Database Created" when that fails. The first activation after the open made the
    // songs table of a new file shows "Database Created" too.
    bool formActivate();
    void btnSearchClick(const QString& text);
    // Asks first; the MP3 files are never touched.
    void btnDeleteSongsClick();
    // Hands the row's LOCATION, ID and UNID to the profile for the tag editor; a row outside the grid
    // (a click into an empty grid) hands empty texts and ID 0.
    void DBGrid1CellClick(int row);
    // Add Music: the import, then the grid of the last song's matches (also after a cancel).
    MusicImport::Result btnAddMusicClick(const MusicImport::Progress& progress = {});

    // Runs a query whose rows fill the grid (conMDBQuery); an error reaches conMDBQueryError and then
    // the caller, and the grid keeps what it showed.
    void showQuery(const std::function<std::vector<Tsong>()>& query);
    // Creates the songs table when an error names it and it is really missing; otherwise nothing changes.
    void conMDBQueryError(const std::exception& error);

private:
    SongRepository& database_;
    Tprofile& profile_;
    SongTableModel grid_;
    // Closing "Database Created" hands the activation back to the window; a failure that persists would
    // bring the message up again and again. It is shown once until a load succeeds.
    bool failureShown_ = false;
    bool createdShown_ = false;
};
