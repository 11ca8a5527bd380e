#include "music_search.h"

#include "prompts.h"
#include "song_repository.h"

MusicSearch::MusicSearch(SongRepository& database, Tprofile& profile) : database_(database), profile_(profile)
{
    // Another window changed rows (the tag editor saved a song): the grid lists every row again. When that
    // fails, the grid keeps what it showed; the next activation says why.
    QObject::connect(&database_, &SongRepository::songsChanged, &grid_, [this] {
        try {
            showQuery([this] { return database_.loadSongs(); });
        } catch (const std::exception&) {
        }
    });
}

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

Tsong MusicSearch::songAt(int row) const
{
    const std::vector<Tsong>& songs = grid_.songs();
    if (row >= 0 && static_cast<std::size_t>(row) < songs.size())
        return songs[static_cast<std::size_t>(row)];
    return {};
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
