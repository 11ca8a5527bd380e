/*
 * Turns an MPEG file's ID3 tags into a song's text columns: ID3v1 fields first, then non-empty
 * ID3v2 frames over them, each cut to its column width. SongPolicy decides whether genre and ID3v2
 * album are taken and when the play time is filled.
 */
#include "tag_columns.h"

#include <cmath>

#include "id3v2_text.h"
#include "mpeg_file.h"

namespace tandrel::library {

namespace {

std::u16string twoDigits(std::int64_t value)
{
    std::u16string text;
    const std::string digits = std::to_string(value);
    // Pads a single digit: 5 gives "05", 12 stays "12".
    if (digits.size() == 1)
        text.push_back(u'0');
    text.append(digits.begin(), digits.end());
    return text;
}

}  // namespace

std::u16string cutToWidth(std::u16string_view text, std::size_t width)
{
    // substr clamps the count, so a text shorter than width comes back whole.
    return std::u16string(text.substr(0, width));
}

std::u16string formatPlayTime(std::int64_t ms)
{
    // The value of an unknown 32-bit length: shown as nothing rather than as 71 minutes.
    if (ms == 4294967295LL)
        ms = 0;
    const std::int64_t s = ms / 1000;
    const std::int64_t h = s / 3600;
    const std::int64_t m = (s - 3600 * h) / 60;
    const std::int64_t c = s - 3600 * h - 60 * m;
    // For example 185400 ms gives 185 s, 3 minutes and 5 seconds, shown as "03:05".
    return twoDigits(m) + u":" + twoDigits(c);
}

std::int64_t playTimeMilliseconds(double seconds)
{
    const double ms = std::trunc(seconds * 1000.0);
    // The negated test also catches NaN, which fails every comparison; NaN and values beyond the
    // int64 range give 0.
    if (!(ms > -9.2e18 && ms < 9.2e18))
        return 0;
    return static_cast<std::int64_t>(ms);
}

TagColumns chooseTagColumns(id3::TMpegFile& file, std::u16string_view location, const SongPolicy& policy)
{
    const id3::TID3v1Tag& v1 = file.ID3v1();
    id3::TID3v2Tag& v2 = file.ID3v2();
    TagColumns song;
    song.path = cutToWidth(location, LocationWidth);
    if (file.HasID3v1()) {
        song.title = cutToWidth(v1.Title, TitleWidth);
        song.album = cutToWidth(v1.Album, AlbumWidth);
        song.artist = cutToWidth(v1.Artist, ArtistWidth);
        // An ID3v1 year holds four characters, so its cut never bites.
        song.year = cutToWidth(v1.Year, YearWidth);
        if (policy.genre)
            song.genre = cutToWidth(v1.Genre, GenreWidth);
        song.unid.clear();
    }
    if (file.HasID3v2()) {
        const auto replace = [](std::u16string& column, const std::u16string& text, std::size_t width) {
            // An empty ID3v2 frame keeps the ID3v1 value; the artist never comes from ID3v2.
            if (!text.empty())
                column = cutToWidth(text, width);
        };
        replace(song.title, v2.GetUnicodeText("TIT2"), TitleWidth);
        replace(song.year, v2.GetUnicodeText("TYER"), YearWidth);
        if (policy.genre)
            replace(song.genre, id3::ExpandContentType(v2.GetUnicodeText("TCON")), GenreWidth);
        if (policy.albumFromID3v2)
            replace(song.album, v2.GetUnicodeText("TALB"), AlbumWidth);
        // Unlike the other frames, TMED is taken even when empty.
        song.unid = v2.GetUnicodeText("TMED");
    }
    // A title or artist of shortestName characters or fewer marks the song skipped: with
    // shortestName 2, the title "Go" is skipped.
    song.skip = song.title.size() <= policy.shortestName || song.artist.size() <= policy.shortestName;
    if (file.HasID3v2() || policy.timeWithoutID3v2)
        song.time = formatPlayTime(playTimeMilliseconds(file.Audio().PlayTime));
    return song;
}

}  // namespace tandrel::library
