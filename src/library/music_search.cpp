#include "music_search.h"

#include "prompts.h"
#include "song_repository.h"

MusicSearch::MusicSearch(SongRepository& database, Tprofile& profile) : database_(database), profile_(profile) {}

void MusicSearch::conMDBQueryError(const std::exception& error)
{
    if (QString::fromUtf8(error.what()).contains("songs", Qt::CaseInsensitive) && !database_.hasSongsTable())
        database_.createSongsTable();
}

void MusicSearch::showQuery(const std::function<std::vector<Tsong>()>& query)
{
    std::vector<Tsong> rows;
    try {
        rows = query();
    } catch (const std::exception& e) {
        conMDBQueryError(e);
        throw;
    }
    grid_.setSongs(std::move(rows));
}

bool MusicSearch::formActivate()
{
    const bool admin = profile_.access == "admin";
    try {
        showQuery([this] { return database_.loadSongs(); });
        failureShown_ = false;
        // The open made the table of a new file; the DJ hears of it once, as when a missing table is made.
        if (database_.madeSongsTable() && !createdShown_) {
            createdShown_ = true;
            prompts().inform("Database Created");
        }
    } catch (const std::exception&) {
        grid_.clear();
        if (!failureShown_) {
            failureShown_ = true;
            prompts().inform("Database Created");
        }
    }
    return admin;
}

void MusicSearch::btnSearchClick(const QString& text)
{
    showQuery([&] { return database_.searchSongs(text); });
}

void MusicSearch::btnDeleteSongsClick()
{
    if (!prompts().confirm("Delete local Quorvel Database - your files will not be affected?"))
        return;
    database_.resetSongs();
    showQuery([this] { return database_.loadSongs(); });
}

void MusicSearch::DBGrid1CellClick(int row)
{
    const std::vector<Tsong>& songs = grid_.songs();
    if (row >= 0 && static_cast<std::size_t>(row) < songs.size()) {
        const Tsong& s = songs[static_cast<std::size_t>(row)];
        profile_.filename = s.path;
        profile_.songId = s.id;
        profile_.unid = s.unid;
    } else {
        profile_.filename.clear();
        profile_.songId = 0;
        profile_.unid.clear();
    }
}

MusicImport::Result MusicSearch::btnAddMusicClick(const MusicImport::Progress& progress)
{
    MusicImport import(database_, profile_);
    const MusicImport::Result result = import.run(progress);
    try {
        showQuery([&] { return database_.findSongMatches(result.lastArtist, result.lastTitle); });
    } catch (const std::exception&) {
        // The import is done; a failing last query only leaves the grid as it was.
    }
    return result;
}
