#pragma once

#include <QString>

#include <cstdint>

// A song of the local music library, as a row of the songs table holds it. (The play-history upload
// has a song record of its own, PlayedSong.)
struct Tsong {
    QString title;
    QString artist;
    QString year;  // RELEASED
    QString time;  // RUNTIME, "mm:ss"
    QString bpm;   // "0" when read from a row; never stored or sent
    QString genre;
    QString album;
    QString path;  // LOCATION
    QString unid;
    std::int32_t id = 0;
};
