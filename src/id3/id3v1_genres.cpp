/*
 * Holds the ID3v1 genre table and converts between a stored genre byte and its text. The byte is
 * an index into the table. Going from byte to text, the result is the table name, a number, empty
 * text or "Other", depending on the function. GenreTextToIndex goes the other way: it accepts a
 * decimal number or an exact name and otherwise falls back to 12. Only GenreDisplayName uses the
 * second spelling, so text shown from it may not map back by name.
 */
#include "id3v1_genres.h"

#include <cstdint>

namespace tandrel::id3 {

// An entry's position is the byte stored in tags, and entry 12 is "Other", the fallback of
// GenreTextToIndex. Inserting or reordering entries therefore changes what every existing genre
// byte means. A second string fills Spelling.
const std::array<TID3v1Genre, 192> ID3v1Genres = {{
    {u"Blues"},
    {u"Classic Rock"},
    {u"Country"},
    {u"Dance"},
    {u"Disco"},
    {u"Funk"},
    {u"Grunge"},
    {u"Hip-Hop"},
    {u"Jazz"},
    {u"Metal"},
    {u"New Age"},
    {u"Oldies"},
    {u"Other"},
    {u"Pop"},
    {u"R&B"},
    {u"Rap"},
    {u"Reggae"},
    {u"Rock"},
    {u"Techno"},
    {u"Industrial"},
    {u"Alternative"},
    {u"Ska"},
    {u"Death Metal"},
    {u"Pranks"},
    {u"Soundtrack"},
    {u"Euro-Techno"},
    {u"Ambient"},
    {u"Trip-Hop"},
    {u"Vocal"},
    {u"Jazz+Funk"},
    {u"Fusion"},
    {u"Trance"},
    {u"Classical"},
    {u"Instrumental"},
    {u"Acid"},
    {u"House"},
    {u"Game"},
    {u"Sound Clip"},
    {u"Gospel"},
    {u"Noise"},
    {u"AlternRock", u"Alt. Rock"},
    {u"Bass"},
    {u"Soul"},
    {u"Punk"},
    {u"Space"},
    {u"Meditative"},
    {u"Instrumental Pop"},
    {u"Instrumental Rock"},
    {u"Ethnic"},
    {u"Gothic"},
    {u"Darkwave"},
    {u"Techno-Industrial"},
    {u"Electronic"},
    {u"Pop-Folk"},
    {u"Eurodance"},
    {u"Dream"},
    {u"Southern Rock"},
    {u"Comedy"},
    {u"Cult"},
    {u"Gangsta", u"Gangsta Rap"},
    {u"Top 40"},
    {u"Christian Rap"},
    {u"Pop/Funk"},
    {u"Jungle"},
    {u"Native American"},
    {u"Cabaret"},
    {u"New Wave"},
    {u"Psychedelic"},
    {u"Rave"},
    {u"Showtunes"},
    {u"Trailer"},
    {u"Lo-Fi"},
    {u"Tribal"},
    {u"Acid Punk"},
    {u"Acid Jazz"},
    {u"Polka"},
    {u"Retro"},
    {u"Musical"},
    {u"Rock & Roll"},
    {u"Hard Rock"},
    {u"Folk"},
    {u"Folk-Rock", u"Folk/Rock"},
    {u"National Folk"},
    {u"Swing"},
    {u"Fast Fusion", u"Fast-Fusion"},
    {u"Bebob"},
    {u"Latin"},
    {u"Revival"},
    {u"Celtic"},
    {u"Bluegrass"},
    {u"Avantgarde"},
    {u"Gothic Rock"},
    {u"Progressive Rock"},
    {u"Psychedelic Rock"},
    {u"Symphonic Rock"},
    {u"Slow Rock"},
    {u"Big Band"},
    {u"Chorus"},
    {u"Easy Listening"},
    {u"Acoustic"},
    {u"Humour"},
    {u"Speech"},
    {u"Chanson"},
    {u"Opera"},
    {u"Chamber Music"},
    {u"Sonata"},
    {u"Symphony"},
    {u"Booty Bass"},
    {u"Primus"},
    {u"Porn Groove"},
    {u"Satire"},
    {u"Slow Jam"},
    {u"Club"},
    {u"Tango"},
    {u"Samba"},
    {u"Folklore"},
    {u"Ballad"},
    {u"Power Ballad"},
    {u"Rhythmic Soul"},
    {u"Freestyle"},
    {u"Duet"},
    {u"Punk Rock"},
    {u"Drum Solo"},
    {u"A capella", u"A Cappella"},
    {u"Euro-House"},
    {u"Dance Hall"},
    {u"Goa"},
    {u"Drum & Bass", u"Drum & Base"},
    {u"Club-House"},
    {u"Hardcore"},
    {u"Terror"},
    {u"Indie"},
    {u"BritPop"},
    {u"Negerpunk"},
    {u"Polsk Punk"},
    {u"Beat"},
    {u"Christian Gangsta Rap", u"Christian Gangsta"},
    {u"Heavy Metal"},
    {u"Black Metal"},
    {u"Crossover"},
    {u"Contemporary Christian"},
    {u"Christian Rock"},
    {u"Merengue"},
    {u"Salsa"},
    {u"Trash Metal", u"Thrash Metal"},
    {u"Anime"},
    {u"JPop"},
    {u"SynthPop", u"Synthpop"},
    {u"Abstract"},
    {u"Art Rock"},
    {u"Baroque"},
    {u"Bhangra"},
    {u"Big Beat"},
    {u"Breakbeat"},
    {u"Chillout"},
    {u"Downtempo"},
    {u"Dub"},
    {u"EBM"},
    {u"Eclectic"},
    {u"Electro"},
    {u"Electroclash"},
    {u"Emo"},
    {u"Experimental"},
    {u"Garage"},
    {u"Global"},
    {u"IDM"},
    {u"Illbient"},
    {u"Industro-Goth"},
    {u"Jam Band"},
    {u"Krautrock"},
    {u"Leftfield"},
    {u"Lounge"},
    {u"Math Rock"},
    {u"New Romantic"},
    {u"Nu-Breakz"},
    {u"Post-Punk"},
    {u"Post-Rock"},
    {u"Psytrance"},
    {u"Shoegaze"},
    {u"Space Rock"},
    {u"Trop Rock"},
    {u"World Music"},
    {u"Neoclassical"},
    {u"Audiobook"},
    {u"Audio Theatre"},
    {u"Neue Deutsche Welle"},
    {u"Podcast"},
    {u"Indie Rock"},
    {u"G-Funk"},
    {u"Dubstep"},
    {u"Garage Rock"},
    {u"Psybient"},
}};

std::u16string GenreIndexToText(uint8_t Index)
{
    if (Index < ID3v1Genres.size())
        return std::u16string(ID3v1Genres[Index].Name);
    // 255 is taken as no genre and gives empty text. 192 to 254 come back as digits: 200 gives
    // "200", which GenreTextToIndex reads back as 200, so the byte survives a round trip.
    if (Index == 255)
        return {};
    const std::string digits = std::to_string(Index);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string GenreIndexToTextOrOther(uint8_t Index)
{
    if (Index < ID3v1Genres.size())
        return std::u16string(ID3v1Genres[Index].Name);
    // Every byte outside the table, 255 included, becomes "Other", which maps back to 12, so the
    // original byte is not kept.
    return u"Other";
}

std::u16string GenreDisplayName(uint8_t Index)
{
    if (Index >= ID3v1Genres.size())
        return GenreIndexToText(Index);
    const TID3v1Genre& genre = ID3v1Genres[Index];
    // For index 40 this shows "Alt. Rock", although only "AlternRock" is matched by
    // GenreTextToIndex.
    return std::u16string(genre.Spelling.empty() ? genre.Name : genre.Spelling);
}

uint8_t GenreTextToIndex(std::u16string_view Text)
{
    // A number is taken as a genre index as long as it fits a signed 32-bit integer; only its low
    // byte can be stored.
    if (!Text.empty()) {
        int64_t value = 0;
        bool digits = true;
        // A sign, a space or any other non-digit sends the text to the name search.
        for (const char16_t c : Text) {
            // The bound is tested before each digit is added, so value never exceeds 0x7FFFFFFF *
            // 10 + 9 and cannot overflow int64_t.
            if (c < u'0' || c > u'9' || value > 0x7FFFFFFF) {
                digits = false;
                break;
            }
            value = value * 10 + (c - u'0');
        }
        // The last digit can take value past the bound with no further test inside the loop, which
        // is why the bound is checked again here. "2147483648" fails this check and goes on to the
        // name search, giving 12. "300" gives 300 & 0xFF = 44.
        if (digits && value <= 0x7FFFFFFF)
            return static_cast<uint8_t>(value & 0xFF);
    }
    // A common misspelling in older tag writers, kept so that their files map to the right genre.
    const std::u16string_view name = Text == u"Psychadelic" ? u"Psychedelic" : Text;
    // Only Name is searched, and the match is case-sensitive, so "rock" or a Spelling such as
    // "Alt. Rock" finds nothing. "Psychadelic" gives 67.
    for (size_t i = 0; i < ID3v1Genres.size(); ++i)
        if (ID3v1Genres[i].Name == name)
            return static_cast<uint8_t>(i);
    return 12;
}

}  // namespace tandrel::id3
