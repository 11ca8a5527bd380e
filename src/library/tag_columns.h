#pragma once

// The one mapping from a file's two tags to the columns of a song, for the import and Sync Music, and
// the one place where song columns are cut to width. It needs only the tag library, so that the
// import (Qt side) and the command-line tool make the same choice.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tandrel::id3 {
class TMpegFile;
}  // namespace tandrel::id3

namespace tandrel::library {

// Widths of the song columns, in UTF-16 code units.
constexpr std::size_t TitleWidth = 100;
constexpr std::size_t ArtistWidth = 100;
constexpr std::size_t AlbumWidth = 100;
constexpr std::size_t YearWidth = 10;
constexpr std::size_t GenreWidth = 40;
constexpr std::size_t LocationWidth = 200;

// A text cut to its column's width: its first `width` UTF-16 code units; a shorter text is left as
// it is. Every song column that is cut is cut here.
std::u16string cutToWidth(std::u16string_view text, std::size_t width);

// Milliseconds as the play-time text "mm:ss"; hours are not shown (1:02:05 gives "02:05").
std::u16string formatPlayTime(std::int64_t ms);

// Seconds as callers hold them, to the whole milliseconds formatPlayTime takes: × 1000, truncated
// toward zero. A value no 64-bit integer holds gives 0.
std::int64_t playTimeMilliseconds(double seconds);

// The columns of one file's song.
struct TagColumns {
    std::u16string title;
    std::u16string artist;
    std::u16string album;
    std::u16string year;
    std::u16string genre;
    std::u16string unid;
    std::u16string time;
    std::u16string path;
    // True when the song is passed by: its title or its artist is not longer than the policy's
    // shortestName (so always when neither tag loaded).
    bool skip = true;
};

// Where Add Music and Sync Music part ways in filling a song from the same tags. Sync Music sends the
// service what it always has, which is not what the import stores.
struct SongPolicy {
    // TALB, when not empty, replaces the ID3v1 album; otherwise the album is the ID3v1 tag's alone.
    bool albumFromID3v2 = true;
    // The genre is filled: the ID3v1 genre name, replaced by the TCON genre names when not empty.
    bool genre = true;
    // The running time also for a file whose ID3v2 tag did not load (the audio is measured all the
    // same); otherwise it stays empty then.
    bool timeWithoutID3v2 = true;
    // The song is taken only when its title and its artist are longer than this.
    std::size_t shortestName = 0;
};

inline constexpr SongPolicy importPolicy{};
inline constexpr SongPolicy mp3SyncPolicy{
    .albumFromID3v2 = false, .genre = false, .timeWithoutID3v2 = false, .shortestName = 2};

// Chooses the columns from a file just loaded from location. The ID3v1 tag gives title, artist, album,
// year and genre; the ID3v2 texts TIT2, TALB, TYER and TCON (genre references expanded) replace them
// when not empty, and TMED always gives the unid; the policy says which of these are taken. The artist
// comes from the ID3v1 tag only. Title, artist, album, year, genre and location are cut to their
// widths; the unid and the running time are not.
TagColumns chooseTagColumns(id3::TMpegFile& file, std::u16string_view location,
                            const SongPolicy& policy = importPolicy);

}  // namespace tandrel::library
