#pragma once

// The music import's choice of song columns from a file's two tags. It needs only the tag library,
// so that the import (Qt side) and the command-line tool make the same choice.

#include <cstdint>
#include <string>
#include <string_view>

#include "id3_results.h"

namespace tandrel::id3 {
class TID3v1Tag;
class TID3v2Tag;
}  // namespace tandrel::id3

namespace tandrel::library {

// Widths of the song columns, in UTF-16 code units.
constexpr std::size_t TitleWidth = 100;
constexpr std::size_t ArtistWidth = 100;
constexpr std::size_t AlbumWidth = 100;
constexpr std::size_t YearWidth = 10;
constexpr std::size_t GenreWidth = 40;
constexpr std::size_t LocationWidth = 200;

// Milliseconds as the play-time text "mm:ss"; hours are not shown (1:02:05 gives "02:05").
std::u16string formatPlayTime(std::int64_t ms);

// Seconds as callers hold them, to the whole milliseconds formatPlayTime takes: × 1000, truncated
// toward zero. A value no 64-bit integer holds gives 0.
std::int64_t playTimeMilliseconds(double seconds);

// The columns of one file as the import fills them.
struct TagColumns {
    std::u16string title;
    std::u16string artist;
    std::u16string album;
    std::u16string year;
    std::u16string genre;
    std::u16string unid;
    std::u16string time;
    std::u16string path;
    // True when the import passes the file by: neither tag loaded, or no title, or no artist.
    bool skip = true;
};

// Chooses the columns from tags that were just loaded from the file at location: v1Result and
// v2Result are what their LoadFromFile returned. The ID3v1 tag gives title, artist, album, year and
// genre; the ID3v2 texts TIT2, TALB, TYER and TCON (genre references expanded) replace them when
// not empty, and TMED always gives the unid. The artist comes from the ID3v1 tag only. The running
// time is read from the ID3v2 object whatever the results were.
TagColumns chooseTagColumns(id3::TID3v1LoadResult v1Result, const id3::TID3v1Tag& v1, id3::TID3v2LoadResult v2Result,
                            id3::TID3v2Tag& v2, std::u16string_view location);

}  // namespace tandrel::library
