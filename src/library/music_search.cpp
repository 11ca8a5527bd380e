#include "music_search.h"

#include "prompts.h"
#include "song_repository.h"

#include <QElapsedTimer>
#include <QLocale>

#include <optional>

namespace {

void createSongsTableIfMissing(SongRepository& database, const std::exception& error)
{
    if (QString::fromUtf8(error.what()).contains("songs", Qt::CaseInsensitive) && !database.hasSongsTable())
        database.createSongsTable();
}

}  // namespace

MusicSearch::MusicSearch(SongRepository& database, Tprofile& profile, Prompts& prompts)
    : database_(database), profile_(profile), prompts_(prompts)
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

void MusicSearch::openMusicDatabase(SongRepository& database, const Tprofile& profile)
{
    database.conMDBBeforeConnect(profile.musicdb);
    database.openMusicDatabase();
}

void MusicSearch::conMDBQueryError(const std::exception& error)
{
    createSongsTableIfMissing(database_, error);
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
            prompts_.inform("Database Created");
        }
    } catch (const std::exception&) {
        grid_.clear();
        if (!failureShown_) {
            failureShown_ = true;
            prompts_.inform("Database Created");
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
    if (!prompts_.confirm("Delete local Quorvel Database - your files will not be affected?"))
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

MusicSearch::AddedMusic MusicSearch::importMusic(SongRepository& database, const Tprofile& profile,
                                                 const MusicImport::Progress& progress)
{
    AddedMusic added;
    MusicImport import(database, profile);
    added.import = import.run(progress);
    // An import that failed leaves the grid as it was.
    if (!added.import.failure.isEmpty())
        return added;
    try {
        added.matches = database.findSongMatches(added.import.lastArtist, added.import.lastTitle);
    } catch (const std::exception& e) {
        // The import is done; a failing last query only leaves the grid as it was.
        createSongsTableIfMissing(database, e);
    }
    return added;
}

void MusicSearch::importMusic(QPromise<void>& promise, SongRepository& database, const Tprofile& profile,
                              AddedMusic& added)
{
    using Phase = MusicImport::Phase;
    const QLocale locale;
    std::optional<Phase> reported;
    int looked = 0;
    QElapsedTimer sinceReport;
    const auto progress = [&](Phase phase, qint64 done, qint64 total, const QString& current) {
        if (promise.isCanceled())
            return false;
        const bool phaseChanged = reported != phase;
        if (phaseChanged) {
            reported = phase;
            promise.setProgressRange(0, phase == Phase::Looking   ? 0
                                        : phase == Phase::Reading ? 1000 + 1
                                                                  : static_cast<int>(total) + 1);
        }
        // Making the line for every file would cost more than reading it; the start of a phase and its
        // end always show.
        if (phaseChanged || done == total || !sinceReport.isValid() || sinceReport.elapsed() >= 50) {
            const int value = phase == Phase::Looking   ? ++looked
                              : phase == Phase::Reading ? static_cast<int>(total > 0 ? done * 1000 / total : 0) + 1
                                                        : static_cast<int>(done) + 1;
            promise.setProgressValueAndText(value,
                                            MusicImport::progressText(phase, done, total, locale) + "\n" + current);
            sinceReport.restart();
        }
        return true;
    };
    added = importMusic(database, profile, progress);
}

void MusicSearch::showImported(const AddedMusic& added)
{
    if (added.matches)
        grid_.setSongs(*added.matches);
}
