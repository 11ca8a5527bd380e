#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Which playlists for other DJ software Create Playlists writes beside VirtualDJ's; the DJ picks them in
// the settings.
struct PlaylistFormats {
    bool m3u8 = false;
    bool rekordbox = false;
};

// A request's song as the exports list it. `path` is the local file the library gave the request, empty
// when none was found; the texts are then the request's, so that the DJ can tell which song is missing.
struct ExportSong {
    QString path;
    QString artist;
    QString title;
    QString album;
    QString runtime;  // the library's RUNTIME, "mm:ss" or "h:mm:ss"
};

struct ExportPlaylist {
    QString name;  // as rekordbox shows it: "Must Play", "Ceremony", ...
    std::vector<ExportSong> songs;
};

// The seconds of a RUNTIME; -1 when it is empty, zero (what an unknown length is stored as) or no time.
int runtimeSeconds(const QString& runtime);

// Extended M3U, UTF-8 without a byte-order mark: "#EXTM3U", then "#EXTINF:<seconds>,<artist> - <title>"
// and the file for each song. A song without a local file gets a comment line naming it instead.
QByteArray m3u8Playlist(const std::vector<ExportSong>& songs);

// The "file://localhost/" URL rekordbox locates a track by: the path's UTF-8 bytes percent-encoded but for
// letters, digits, "-._~" and "/", and a Windows drive's colon; a drive path's backslashes become "/".
QString rekordboxLocation(const QString& path);

// A rekordbox collection of the songs with a local file, each file once, and under the folder
// `eventName` one playlist per entry of `playlists`, in their order. `version` is the program's.
QByteArray rekordboxXml(const QString& eventName, const std::vector<ExportPlaylist>& playlists, const QString& version);

// XML 1.0 cannot carry most control characters, lone surrogates, U+FFFE or U+FFFF, not even as character
// references; they become U+FFFD so the file stays well-formed and still shows where something was.
QString xmlText(const QString& value);
