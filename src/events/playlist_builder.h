#pragma once

#include "event_records.h"
#include "playlist_exports.h"

#include <QString>

#include <vector>

class SongRepository;

// The path a request's song gets in its playlist: by `sortorder`, the local file `local` (found in the
// music database) or the service's `service`; when that leaves nothing, the made-up path
// c:\ + title + "-" + artist + ".mp3". Lengths count UTF-16 code units, and a length of exactly 5 passes
// neither "longer than 5" nor "shorter than 5" (so "1" with a local path of 5 gets the made-up path).
QString chooseSongPath(const QString& sortorder, const QString& local, const QString& service, const QString& title,
                       const QString& artist);

// Throws, with what the DJ can do, when no event is picked (its name is empty); Create Playlists checks
// this before it starts.
void requireEventName(const QString& eventName);

// "Create Playlists": turns an event's requests into VirtualDJ's virtual folder of playlists inside the
// playlist folder: "<event>.vdjfolder" with the must-play songs, and beside it the folder
// "<event>.subfolders" with Ceremony, Cocktail, Dinner and Play If Possible. Each song is looked up in
// the music database by artist and title. On request it also writes the same five lists for other DJ
// software: "<event>.m3u8" beside the must-play file, "Ceremony.m3u8" and the others in the sub-folder,
// and one rekordbox collection "<event>.rekordbox.xml" in the playlist folder. Knows no window: the
// calendar view's Create Playlists button calls it, off the user-interface thread, with the picked event.
class PlaylistBuilder {
public:
    explicit PlaylistBuilder(SongRepository& db);

    // Writes the five VirtualDJ files, replacing earlier ones of the same event, each in one step so
    // VirtualDJ never reads half a playlist. Stops at the first error with a std::runtime_error whose text says
    // what failed; files saved before it stay. An empty event name (no event picked) writes nothing.
    // An event name that could not be a file name of its own (a path separator, a character Windows
    // refuses in names, a control character, "." or "..") fails the first save, so nothing lands outside
    // the playlist folder; so does a file or sub-folder of the event that is a symbolic link, which is
    // refused and left as it is. The other formats are saved the same way, after VirtualDJ's files.
    void createPlaylists(const QString& eventName, const std::vector<EventRequest>& requests,
                         const QString& playlistFolder, PlaylistFormats formats = {});
    void createPlaylists(const PickedEvent& event, const QString& playlistFolder, PlaylistFormats formats = {})
    {
        createPlaylists(event.name, event.requests, playlistFolder, formats);
    }

private:
    SongRepository& db_;
};
