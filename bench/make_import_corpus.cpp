// Writes a DJ's music folder for the import benchmark: COUNT MP3 files made of the lame-encoded clips
// in CLIPS, in OUT/files/<artist>/<album>/, and OUT/list.txt naming every MP3 file, one per line.
//   make_import_corpus CLIPS OUT COUNT
// The collection is what Add Music meets in practice: a few artists with many songs and many with
// one, titles of every length with the mix and remix names dance music carries, Latin-1 names and
// titles in other scripts, compilations repeating songs of the albums (exact duplicates, sometimes
// in other letter case), remix packages whose titles contain each other and artists that contain
// other artists ("A feat. B"), files with an ID3v2 tag only (passed by, as they have no artist),
// files with an ID3v1 tag only (titles cut at 30 bytes), cover art, pictures and ".MP3" names.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "corpus_text.h"

using namespace tagtest;
using benchcorpus::TextContent;
using benchcorpus::Utf8;
namespace fs = std::filesystem;

namespace {

Bytes ReadFile(const fs::path& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Artist names are built from these lists, and from the word list, in NewArtist.
const char16_t* const FirstNames[] = {u"Anna", u"Marco", u"Lena",  u"David", u"Sofia", u"Tom",  u"Nina", u"Alex",
                                      u"Maya", u"Felix", u"Julia", u"Oscar", u"Clara", u"Hugo", u"Eva",  u"Leon",
                                      u"Mia",  u"Paul",  u"Sara",  u"Max",   u"Ruby",  u"Sam",  u"Iris", u"Kai",
                                      u"Luca", u"Nora",  u"Ben",   u"Zara",  u"Theo",  u"Jade", u"Carl", u"Vera",
                                      u"Ivan", u"Lola",  u"Omar",  u"Rosa",  u"Erik",  u"Alma", u"Nils", u"Ella"};
const char16_t* const LastNames[] = {
    u"Walker", u"Moreno", u"Fischer", u"Berg",   u"Costa", u"Novak", u"Keller", u"Santos", u"Reyes", u"Olsen",
    u"Brandt", u"Rossi",  u"Nowak",   u"Larsen", u"Silva", u"Weber", u"Hayes",  u"Cruz",   u"Vogel", u"Dunn",
    u"Marsh",  u"Quinn",  u"Stone",   u"Vance",  u"Blake", u"Frost", u"Wolf",   u"Lane",   u"Price", u"Hart"};
// Names ID3v1 holds in Latin-1 only.
const char16_t* const AccentedFirstNames[] = {u"Björn",    u"Zoë",    u"José",  u"André", u"Søren", u"Chloé",
                                              u"François", u"Jürgen", u"Íñigo", u"Håkan", u"Renée", u"Noël"};
const char16_t* const AccentedLastNames[] = {u"Müller",   u"García",    u"Lindström", u"Nuñez", u"Ødegaard",
                                             u"Sørensen", u"Gonçalves", u"Åberg",     u"Durán", u"Lefèvre"};
// Very short entries such as "I", "In" and "Up" are included, so titles built from these words
// often contain one another.
const char16_t* const Words[] = {
    u"Love",    u"Night",    u"Dance",     u"Fire",      u"Heart",       u"Light",      u"Dream",     u"Time",
    u"Summer",  u"Feel",     u"Body",      u"Music",     u"Sound",       u"Shadow",     u"Rain",      u"Gold",
    u"City",    u"Sky",      u"Moon",      u"Sun",       u"Baby",        u"Girl",       u"World",     u"Life",
    u"Star",    u"Run",      u"Free",      u"Wild",      u"Deep",        u"High",       u"Lost",      u"Home",
    u"Good",    u"Young",    u"Forever",   u"Tonight",   u"Together",    u"Again",      u"Alone",     u"Down",
    u"Up",      u"In",       u"Out",       u"On",        u"The",         u"My",         u"Your",      u"Me",
    u"You",     u"We",       u"I",         u"Don't",     u"Stop",        u"Let",        u"Go",        u"Get",
    u"Lucky",   u"Around",   u"Better",    u"Faster",    u"One",         u"More",       u"Last",      u"First",
    u"Kiss",    u"Beat",     u"Rhythm",    u"Bass",      u"Drop",        u"Fly",        u"Higher",    u"Ocean",
    u"River",   u"Fever",    u"Magic",     u"Secret",    u"Paradise",    u"Heaven",     u"Electric",  u"Midnight",
    u"Sunrise", u"Sunset",   u"Blue",      u"Red",       u"Black",       u"White",      u"Golden",    u"Silver",
    u"Crazy",   u"Sweet",    u"Dirty",     u"Groove",    u"Funk",        u"Soul",       u"Disco",     u"Jungle",
    u"Desert",  u"Island",   u"Tokyo",     u"Paris",     u"Berlin",      u"Ibiza",      u"Miami",     u"Ritual",
    u"Tribe",   u"Spirit",   u"Energy",    u"Pulse",     u"Signal",      u"System",     u"Machine",   u"Robot",
    u"Future",  u"Memory",   u"Echo",      u"Voices",    u"Waves",       u"Stay",       u"Wait",      u"Hold",
    u"Touch",   u"Move",     u"Shake",     u"Jump",      u"Rise",        u"Fall",       u"Burn",      u"Shine",
    u"Glow",    u"Breathe",  u"Believe",   u"Remember",  u"Angel",       u"Devil",      u"Queen",     u"King",
    u"Lady",    u"Rock",     u"Party",     u"Club",      u"Floor",       u"Lights",     u"Satellite", u"Gravity",
    u"Horizon", u"Daylight", u"Starlight", u"Moonlight", u"Thunder",     u"Storm",      u"Breeze",    u"Holiday",
    u"Weekend", u"Saturday", u"Sunday",    u"Alive",     u"Awake",       u"Hypnotized", u"Cosmic",    u"Velvet",
    u"Neon",    u"Crystal",  u"Sahara",    u"Tropical",  u"Underground", u"Warehouse",  u"Sirens",    u"Phantom",
    u"Mirage"};
// Titles in accented Latin and in other scripts; the last ones have no ID3v1 form but question marks.
const char16_t* const ForeignTitles[] = {u"Déjà Vu",
                                         u"Noche de Ensueño",
                                         u"Für Immer",
                                         u"Ça Plane Pour Moi",
                                         u"Über den Wolken",
                                         u"Mañana",
                                         u"São Paulo",
                                         u"Café Olé",
                                         u"Kärlek",
                                         u"Señorita",
                                         u"Niña Bonita",
                                         u"L'Été Indien",
                                         u"Corazón",
                                         u"Jag Är Fri",
                                         u"Très Bien",
                                         u"Кукушка",
                                         u"Группа Крови",
                                         u"Звезда",
                                         u"夜に駆ける",
                                         u"東京の夜",
                                         u"Σ' αγαπώ",
                                         u"Łódź Nights",
                                         u"İstanbul",
                                         u"서울의 밤",
                                         u"\U0001F525 Fire \U0001F525",
                                         u"Ψυχή",
                                         u"Mädchen Aus Zürich"};
// ID3v2 genre text, part names and part numbers in parentheses; the ID3v1 genre is drawn on its
// own from V1Genres, so a file's two genres need not agree.
const char16_t* const Genres[] = {u"House",       u"Techno", u"Trance",  u"Dance", u"Deep House", u"Tech House",
                                  u"Drum & Bass", u"Pop",    u"Hip-Hop", u"Disco", u"Electronic", u"(18)",
                                  u"(31)",        u"(35)",   u"(52)",    u"(98)"};
const int V1Genres[] = {35, 18, 31, 3, 52, 13, 98, 7, 12, 26};

// Artist and title as a release wrote them, kept so that Compilation can repeat earlier songs.
struct Song {
    std::u16string Artist;
    std::u16string Title;
};

// Builds the whole folder from one random stream: the constructor fills the artist pool, Run picks
// release kinds until COUNT files exist, and each release method fills Track values and hands them
// to Write. Write is the only place files are counted and it does nothing once the count is
// reached, so the last release is usually cut short. Every helper draws from random_, so the
// output depends on the exact order of calls.
class Maker {
public:
    Maker(std::vector<Bytes> Clips, fs::path Out, int Count)
        : clips_(std::move(Clips)), out_(std::move(Out)), count_(Count)
    {
        // At least 60 artists, else one per six files: COUNT 6000 gives 1000.
        const int pool = std::max(60, Count / 6);
        // Duplicate names are drawn again, so each artist in the pool is distinct.
        std::set<std::u16string> seen;
        while (static_cast<int>(artists_.size()) < pool) {
            std::u16string a = NewArtist();
            if (seen.insert(a).second)
                artists_.push_back(a);
        }
    }

    void Run()
    {
        fs::create_directories(out_ / "files");
        list_.open(out_ / "list.txt");
        // Compilations need more than 40 songs to draw from; before that, a draw below 0.07 also
        // falls to RemixPackage. Otherwise 7% compilations, 7% remix packages, 18% singles and 68%
        // albums.
        while (written_ < count_) {
            const double r = Unit();
            if (r < 0.07 && songs_.size() > 40)
                Compilation();
            else if (r < 0.14)
                RemixPackage();
            else if (r < 0.32)
                Single();
            else
                Album();
        }
        // "With both" is derived by subtraction, which holds because Write gives every file at
        // least one tag. Size is reported in units of 10^6 bytes.
        std::printf("%d files in %zu folders, %zu artists: %d ID3v1 only, %d ID3v2 only, %d with both; %d copies "
                    "on compilations (%d in other letter case), %d remix package tracks, %d non-ASCII titles, "
                    "%d non-ASCII artists, %d with cover art; %.0f MB\n",
                    written_, folders_.size(), artists_.size(), v1Only_, v2Only_, written_ - v1Only_ - v2Only_, copies_,
                    otherCase_, remixTracks_, foreignTitles_, foreignArtists_, pictures_,
                    static_cast<double>(bytes_) / 1e6);
    }

private:
    // A uniform value in [0, 1), used for every probability below.
    double Unit() { return std::uniform_real_distribution<double>(0, 1)(random_); }
    // Returns a value in [0, n) by taking the remainder; n must not be zero. The callers pass
    // array sizes, clips_.size() (checked in main) and songs_.size() (over 40 when used).
    size_t Below(size_t n) { return static_cast<size_t>(random_() % n); }
    // Takes the array length from its type, so a list can grow without a count being updated.
    template <typename T, size_t N>
    std::u16string Pick(T (&List)[N])
    {
        return List[Below(N)];
    }

    std::u16string Word() { return Pick(Words); }
    // About 6% of first and last names come from the accented lists.
    std::u16string FirstName() { return Unit() < 0.06 ? Pick(AccentedFirstNames) : Pick(FirstNames); }
    std::u16string LastName() { return Unit() < 0.06 ? Pick(AccentedLastNames) : Pick(LastNames); }

    // The shares are 40% "First Last", 10% "DJ First", 8% "The Words", 25% two words, 7% "First &
    // First", 9.5% one word and 0.5% a two-character name. Short names are only chosen once two
    // artists exist; before that the last share also gives one word.
    std::u16string NewArtist()
    {
        const double r = Unit();
        if (r < 0.40)
            return FirstName() + u" " + LastName();
        if (r < 0.50)
            return u"DJ " + FirstName();
        if (r < 0.58)
            return u"The " + Word() + u"s";
        if (r < 0.83)
            return Word() + u" " + Word();
        if (r < 0.90)
            return FirstName() + u" & " + FirstName();
        if (r < 0.995 || artists_.size() < 2)
            return Word();
        // Two-character names (U2, Mø) are rare and give the duplicate test no three-letter piece.
        const char16_t* const Short[] = {u"U2", u"Mø", u"XO", u"K7", u"DJ", u"M8"};
        return Pick(Short);
    }

    // A few artists have many songs, most have one or two.
    const std::u16string& Artist()
    {
        const double u = Unit();
        return artists_[static_cast<size_t>(std::pow(u, 3.0) * static_cast<double>(artists_.size()))];
    }

    // Half of remixers get a last name as well.
    std::u16string RemixerName() { return FirstName() + (Unit() < 0.5 ? u" " + LastName() : u""); }

    // 6% of titles come from ForeignTitles, 30% of those with a word added. The rest have 1 word
    // (20%), 2 (30%), 3 (25%), 4 (17%) or 5 to 8 (8%), and words may repeat.
    std::u16string BaseTitle()
    {
        if (Unit() < 0.06) {
            std::u16string t = Pick(ForeignTitles);
            if (Unit() < 0.3)
                t += u" " + Word();
            return t;
        }
        const double r = Unit();
        const int words = r < 0.2 ? 1 : r < 0.5 ? 2 : r < 0.75 ? 3 : r < 0.92 ? 4 : 5 + static_cast<int>(Below(4));
        std::u16string t;
        for (int i = 0; i < words; ++i) {
            if (i)
                t += u' ';
            t += Word();
        }
        return t;
    }

    // Half of all titles get no suffix; the featured artist comes from the skewed pool, so it is
    // often a busy artist.
    std::u16string Suffix()
    {
        const double r = Unit();
        if (r < 0.20)
            return u" (Original Mix)";
        if (r < 0.28)
            return u" (Extended Mix)";
        if (r < 0.33)
            return u" (Radio Edit)";
        if (r < 0.41)
            return u" (" + RemixerName() + u" Remix)";
        if (r < 0.45)
            return u" (feat. " + Artist() + u")";
        if (r < 0.47)
            return u" (Club Mix)";
        if (r < 0.48)
            return u" - Live";
        if (r < 0.50)
            return u" (Remastered " + Number(1995 + static_cast<int>(Below(30))) + u")";
        return {};
    }

    // Pads with zeros to width: Number(7, 2) gives "07"; a width of 0 pads nothing.
    static std::u16string Number(int n, int width = 0)
    {
        std::string s = std::to_string(n);
        if (static_cast<int>(s.size()) < width)
            s.insert(0, static_cast<size_t>(width) - s.size(), '0');
        return std::u16string(s.begin(), s.end());
    }

    // Release years run from 1975 to 2024.
    std::u16string Year() { return Number(1975 + static_cast<int>(Below(50))); }

    // Changes ASCII letters only, so "Björn" becomes "BJöRN"; this gives titles that differ from
    // the original by more than ASCII case.
    static std::u16string Upper(std::u16string s)
    {
        for (auto& c : s)
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - u'a' + u'A');
        return s;
    }

    static std::u16string Lower(std::u16string s)
    {
        for (auto& c : s)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        return s;
    }

    // A folder or file name as a tagger would make it from the text.
    static std::u16string Safe(std::u16string s, size_t Width)
    {
        for (auto& c : s)
            if (c == u'/' || c == u'\\' || c == u':' || c == u'?' || c == u'*' || c == u'"')
                c = u'_';
        // A leading dot would give a hidden name on POSIX systems, or "." or "..".
        if (!s.empty() && s.front() == u'.')
            s.front() = u'_';
        if (s.size() > Width) {
            s.resize(Width);
            if (s.back() >= 0xD800 && s.back() < 0xDC00)
                s.pop_back();
        }
        return s;
    }

    // Paths look like OUT/files/Artist/Album (Year). folders_ makes creation and the 25%
    // folder.jpg draw happen once per distinct path, so that draw only uses the random stream for
    // a new folder. Releases with the same artist, album and year share one folder, and Write
    // keeps their file names apart.
    fs::path Folder(const std::u16string& Artist, const std::u16string& Album, const std::u16string& Year)
    {
        const fs::path folder = out_ / "files" / Utf8(Safe(Artist, 60)) / Utf8(Safe(Album, 60) + u" (" + Year + u")");
        if (folders_.insert(folder.string()).second) {
            fs::create_directories(folder);
            // Album folders hold more than MP3 files; the import passes the rest by.
            if (Unit() < 0.25)
                std::ofstream(folder / "folder.jpg", std::ios::binary) << std::string(700 + Below(900), '\xAB');
        }
        return folder;
    }

    // A surrogate code unit is above 0x100, so text with a pair is not Latin-1 and goes to
    // encoding 1 in Write.
    static bool IsLatin1(const std::u16string& s)
    {
        return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x100; });
    }

    static bool IsAscii(const std::u16string& s)
    {
        return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; });
    }

    // The ID3v1 form of a text: Latin-1 bytes, "?" for what Latin-1 lacks.
    static std::string V1Text(const std::u16string& s)
    {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            // Only the high half of a surrogate pair becomes "?", so "\U0001F525 Fire \U0001F525"
            // gives "? Fire ?".
            if (s[i] >= 0xDC00 && s[i] < 0xE000)
                continue;
            out.push_back(s[i] < 0x100 ? static_cast<char>(s[i]) : '?');
        }
        return out;
    }

    // One track's text for both tags; Number is the track number and also the file-name prefix.
    struct Track {
        std::u16string Artist, Title, Album, Year, Genre;
        int Number = 1;
        // The choice is made once per album, so all files of that album share the extension.
        bool Upper = false;  // ".MP3"
    };

    // The early return lets release methods loop without checking the count. Their songs_ entries
    // are pushed before this call, so songs_ can hold songs that were never written.
    void Write(const fs::path& Folder, const Track& T, const std::u16string& FileTitle)
    {
        if (written_ >= count_)
            return;
        // Below 0.05 gives ID3v2 only (5%), 0.05 to 0.15 gives ID3v1 only (10%), the rest both
        // (85%).
        const double kind = Unit();
        const bool v1 = kind >= 0.05;
        const bool v2 = kind >= 0.15 || kind < 0.05;
        Bytes file;
        if (v2) {
            // 40% of ID3v2 tags are version 2.4; they draw from four encodings, 2.3 from two.
            const bool v24 = Unit() < 0.4;
            const auto frame = [v24](const char* id, const Bytes& data) {
                return v24 ? Frame24(id, data) : Frame23(id, data);
            };
            const int encoding = static_cast<int>(Below(v24 ? 4 : 2));
            const auto text = [encoding](const std::u16string& s) {
                // Encoding 0 is only kept for Latin-1 text; other text drawn for it is raised to
                // encoding 1. The other encodings stay as drawn.
                return TextContent(s, encoding == 0 && !IsLatin1(s) ? 1 : encoding);
            };
            Bytes body = frame("TIT2", text(T.Title)) + frame("TPE1", text(T.Artist)) + frame("TALB", text(T.Album)) +
                         frame(v24 ? "TDRC" : "TYER", text(T.Year)) + frame("TCON", text(T.Genre)) +
                         frame("TRCK", text(Number(T.Number)));
            // The TMED number runs from 100000 to 999999, BPM below from 90 to 169, and pictures
            // (10%) take 4000 to 11999 random bytes.
            if (Unit() < 0.5)
                body = body + frame("TMED", text(Number(100000 + static_cast<int>(Below(900000)))));
            if (Unit() < 0.4)
                body = body + frame("COMM", B({0}) + S("eng") + B({0}) + S("Purchased at a store"));
            if (Unit() < 0.3)
                body = body + frame("TBPM", text(Number(90 + static_cast<int>(Below(80)))));
            if (Unit() < 0.1) {
                Bytes picture(4000 + Below(8000));
                for (auto& b : picture)
                    b = static_cast<uint8_t>(random_());
                body = body + frame("APIC", B({0}) + S("image/jpeg") + B({0, 3, 0}) + picture);
                ++pictures_;
            }
            const double p = Unit();
            // 30% have no padding, 65% have 128 to 1027 bytes, 5% have 2048.
            const size_t padding = p < 0.3 ? 0 : p < 0.95 ? 128 + Below(900) : 2048;
            file = Tag(v24 ? 4 : 3, 0, body, padding);
        }
        // The clip is drawn at random here, not by index as in the benchmark corpus.
        file = file + clips_[Below(clips_.size())];
        if (v1) {
            // The ID3v1 genre is drawn apart from the ID3v2 genre, and the comment is empty.
            file = file + V1Tag({.Title = V1Text(T.Title),
                                 .Artist = V1Text(T.Artist),
                                 .Album = V1Text(T.Album),
                                 .Year = V1Text(T.Year),
                                 .Comment = "",
                                 .Track = T.Number,
                                 .Genre = V1Genres[Below(std::size(V1Genres))]});
        }
        // Counted per written file, so compilation copies count again in the title and artist
        // figures.
        v1Only_ += v1 && !v2;
        v2Only_ += v2 && !v1;
        foreignTitles_ += !IsAscii(T.Title);
        foreignArtists_ += !IsAscii(T.Artist);

        // The stem looks like "07 - Title", with the title cut to 80 code units.
        std::u16string stem = Number(T.Number, 2) + u" - " + Safe(FileTitle, 80);
        fs::path path = Folder / (Utf8(stem) + (T.Upper ? ".MP3" : ".mp3"));
        // The check is against the disk, so a repeated title in one folder (compilation repeats,
        // or leftovers in OUT from an earlier run) becomes "07 - Title (2).mp3", then " (3)", and
        // no file is overwritten.
        for (int n = 2; fs::exists(path); ++n)
            path = Folder / (Utf8(stem) + " (" + std::to_string(n) + ")" + (T.Upper ? ".MP3" : ".mp3"));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        list_ << path.string() << '\n';
        bytes_ += file.size();
        ++written_;
    }

    std::u16string Genre() { return Pick(Genres); }

    // 15% of albums take a foreign title as their name; an album has 6 to 14 tracks, each with a
    // fresh title.
    void Album()
    {
        Track t;
        t.Artist = Artist();
        t.Album = Unit() < 0.15 ? Pick(ForeignTitles) : BaseTitle();
        t.Year = Year();
        t.Genre = Genre();
        t.Upper = Unit() < 0.04;
        const fs::path folder = Folder(t.Artist, t.Album, t.Year);
        const int tracks = 6 + static_cast<int>(Below(9));
        for (int i = 1; i <= tracks; ++i) {
            t.Number = i;
            t.Title = BaseTitle() + Suffix();
            songs_.push_back({t.Artist, t.Title});
            Write(folder, t, t.Title);
        }
    }

    // A single has 1 to 3 tracks built on one base title, so track 2 " (Instrumental)" and track 3
    // " (Acapella)" contain the base as written.
    void Single()
    {
        Track t;
        t.Artist = Artist();
        const std::u16string base = BaseTitle();
        t.Album = base + u" - Single";
        t.Year = Year();
        t.Genre = Genre();
        const fs::path folder = Folder(t.Artist, t.Album, t.Year);
        const int tracks = 1 + static_cast<int>(Below(3));
        for (int i = 1; i <= tracks; ++i) {
            t.Number = i;
            t.Title = i == 1 ? base + Suffix() : base + (i == 2 ? u" (Instrumental)" : u" (Acapella)");
            songs_.push_back({t.Artist, t.Title});
            Write(folder, t, t.Title);
        }
    }

    // The same title in several versions, whose titles contain one another, some with a featured
    // artist whose name contains the main one.
    void RemixPackage()
    {
        Track t;
        const std::u16string artist = Artist();
        const std::u16string base = BaseTitle();
        t.Album = base + u" (The Remixes)";
        t.Year = Year();
        t.Genre = Genre();
        const fs::path folder = Folder(artist, t.Album, t.Year);
        const std::u16string featured = Unit() < 0.3 ? artist + u" feat. " + Artist() : artist;
        std::vector<std::u16string> titles = {base + u" (Original Mix)", base + u" (Radio Edit)",
                                              base + u" (Extended Mix)"};
        if (Unit() < 0.5)
            titles.insert(titles.begin() + static_cast<long>(Below(3)), base);
        const int remixes = 1 + static_cast<int>(Below(4));
        for (int i = 0; i < remixes; ++i)
            titles.push_back(base + u" (" + RemixerName() + u" Remix)");
        if (Unit() < 0.3)
            titles.push_back(Lower(base) + u" (dub)");
        for (size_t i = 0; i < titles.size(); ++i) {
            t.Number = static_cast<int>(i) + 1;
            t.Artist = i % 2 ? featured : artist;
            t.Title = titles[i];
            songs_.push_back({t.Artist, t.Title});
            ++remixTracks_;
            Write(folder, t, t.Title);
        }
    }

    // Songs of the albums again, as compilations have them; some in capitals, or the title in small
    // letters, as another tagger wrote them.
    void Compilation()
    {
        Track t;
        t.Album = Word() + u" " + Word() + u" Vol. " + Number(1 + static_cast<int>(Below(12)));
        t.Year = Year();
        t.Genre = Genre();
        const fs::path folder = Folder(u"Various Artists", t.Album, t.Year);
        const int tracks = 10 + static_cast<int>(Below(11));
        for (int i = 1; i <= tracks; ++i) {
            const Song& s = songs_[Below(songs_.size())];
            t.Number = i;
            t.Artist = s.Artist;
            t.Title = s.Title;
            const double r = Unit();
            if (r < 0.06) {
                t.Artist = Upper(t.Artist);
                ++otherCase_;
            } else if (r < 0.12) {
                t.Title = Unit() < 0.5 ? Upper(t.Title) : Lower(t.Title);
                ++otherCase_;
            }
            ++copies_;
            Write(folder, t, t.Artist + u" - " + t.Title);
        }
    }

    std::vector<Bytes> clips_;
    fs::path out_;
    int count_;
    std::mt19937 random_{20240607};
    std::vector<std::u16string> artists_;
    std::vector<Song> songs_;
    // The string form of every folder created, checked by Folder.
    std::set<std::string> folders_;
    std::ofstream list_;
    int written_ = 0, v1Only_ = 0, v2Only_ = 0, copies_ = 0, otherCase_ = 0, remixTracks_ = 0;
    int foreignTitles_ = 0, foreignArtists_ = 0, pictures_ = 0;
    std::uintmax_t bytes_ = 0;
};

}  // namespace

// Reads the clips as make_bench_corpus does; std::stoi throws if COUNT is not a number.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_import_corpus CLIPS OUT COUNT\n");
        return 2;
    }
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(argv[1]))
        if (entry.path().extension() == ".mp3")
            names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    std::vector<Bytes> clips;
    for (const auto& name : names)
        clips.push_back(ReadFile(name));
    if (clips.empty()) {
        std::fprintf(stderr, "make_import_corpus: no clips in %s\n", argv[1]);
        return 1;
    }
    Maker(std::move(clips), argv[2], std::stoi(argv[3])).Run();
    return 0;
}
