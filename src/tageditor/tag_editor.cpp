#include "tag_editor.h"

#include "id3v1_tag.h"
#include "id3v2_tag.h"
#include "id3v2_text.h"
#include "id3v2_types.h"
#include "music_database.h"
#include "music_search.h"
#include "profile.h"
#include "prompts.h"
#include "song_sender.h"
#include "tag_columns.h"

#include <QFile>

using namespace tandrel::id3;

namespace {

std::string fileName(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString text(const std::u16string& value)
{
    return QString::fromStdU16String(value);
}

std::u16string text(const QString& value)
{
    return value.toStdU16String();
}

// The ID3v1 tag holds one byte: what is not a decimal number counts as no track, and a larger
// number keeps its low byte.
std::uint8_t v1Track(const QString& typed)
{
    bool ok = false;
    const int number = typed.toInt(&ok, 10);
    return static_cast<std::uint8_t>(ok ? number & 0xFF : 0);
}

// What the copy buttons carry from one page to the other; comment and track stay where they are.
void copyBasics(const TagPage& from, TagPage& to)
{
    to.title = from.title;
    to.artist = from.artist;
    to.album = from.album;
    to.year = from.year;
    to.genre = from.genre;
}

const QString& orFallback(const QString& v2, const QString& v1)
{
    return v2.isEmpty() ? v1 : v2;
}

}  // namespace

const QStringList& editorGenres()
{
    static const QStringList genres = {
        "A Cappella",
        "Acid",
        "Acid Jazz",
        "Acid Punk",
        "Acoustic",
        "Alt. Rock",
        "Alternative",
        "Ambient",
        "Anime",
        "Avantgarde",
        "Ballad",
        "Bass",
        "Beat",
        "Bebob",
        "Big Band",
        "Black Metal",
        "Bluegrass",
        "Blues",
        "Booty Bass",
        "BritPop",
        "Cabaret",
        "Celtic",
        "Chamber Music",
        "Chanson",
        "Chorus",
        "Christian Gangsta",
        "Christian Rap",
        "Christian Rock",
        "Classic Rock",
        "Classical",
        "Club",
        "Club-House",
        "Comedy",
        "Contemporary Christian",
        "Country",
        "Crossover",
        "Cult",
        "Dance",
        "Dance Hall",
        "Darkwave",
        "Death Metal",
        "Disco",
        "Dream",
        "Drum & Base",
        "Drum Solo",
        "Duet",
        "Easy Listening",
        "Electronic",
        "Ethnic",
        "Eurodance",
        "Euro-House",
        "Euro-Techno",
        "Fast-Fusion",
        "Folk",
        "Folk/Rock",
        "Folklore",
        "Freestyle",
        "Funk",
        "Fusion",
        "Game",
        "Gangsta Rap",
        "Goa",
        "Gospel",
        "Gothic",
        "Gothic Rock",
        "Grunge",
        "Hard Rock",
        "Hardcore",
        "Heavy Metal",
        "Hip-Hop",
        "House",
        "Humour",
        "Indie",
        "Industrial",
        "Instrumental",
        "Instrumental Pop",
        "Instrumental Rock",
        "Jazz",
        "Jazz+Funk",
        "JPop",
        "Jungle",
        "Latin",
        "Lo-Fi",
        "Meditative",
        "Merengue",
        "Metal",
        "Musical",
        "National Folk",
        "Native American",
        "Negerpunk",
        "New Age",
        "New Wave",
        "Noise",
        "Oldies",
        "Opera",
        "Other",
        "Polka",
        "Polsk Punk",
        "Pop",
        "Pop/Funk",
        "Pop-Folk",
        "Porn Groove",
        "Power Ballad",
        "Pranks",
        "Primus",
        "Progressive Rock",
        "Psychedelic",
        "Psychedelic Rock",
        "Punk",
        "Punk Rock",
        "R&B",
        "Rap",
        "Rave",
        "Reggae",
        "Retro",
        "Revival",
        "Rhythmic Soul",
        "Rock",
        "Rock & Roll",
        "Salsa",
        "Samba",
        "Satire",
        "Showtunes",
        "Ska",
        "Slow Jam",
        "Slow Rock",
        "Sonata",
        "Soul",
        "Sound Clip",
        "Soundtrack",
        "Southern Rock",
        "Space",
        "Speech",
        "Swing",
        "Symphonic Rock",
        "Symphony",
        "Synthpop",
        "Tango",
        "Techno",
        "Techno-Industrial",
        "Terror",
        "Thrash Metal",
        "Top 40",
        "Trailer",
        "Trance",
        "Tribal",
        "Trip-Hop",
        "Vocal",
    };
    return genres;
}

TagEditor::TagEditor(Tprofile& profile, MusicSearch& search) : profile_(profile), search_(search) {}

TagEditor::~TagEditor() = default;

void TagEditor::takeSong()
{
    songId_ = profile_.songId;
    songUnid_ = profile_.unid;
}

void TagEditor::formActivate()
{
    fields_.filename = profile_.filename;
    saveEnabled_ = false;
    fields_.commentDescription.clear();
    fields_.languageId.clear();
}

void TagEditor::loadTags()
{
    v1_ = std::make_unique<TID3v1Tag>();
    v2_ = std::make_unique<TID3v2Tag>();
    const std::string name = fileName(fields_.filename);

    if (v1_->LoadFromFile(name) == TID3v1LoadResult::Loaded) {
        TagPage& page = fields_.v1;
        page.title = text(v1_->Title);
        page.artist = text(v1_->Artist);
        page.album = text(v1_->Album);
        page.year = text(v1_->Year);
        page.comment = text(v1_->Comment);
        page.genre = text(v1_->Genre);
        page.track = QString::number(v1_->Track);
    }

    if (v2_->LoadFromFile(name, true) != TID3v2LoadResult::Loaded)
        return;
    TagPage& page = fields_.v2;
    page.title = text(v2_->GetUnicodeText("TIT2"));
    page.artist = text(v2_->GetUnicodeText("TPE1"));
    page.album = text(v2_->GetUnicodeText("TALB"));
    page.year = text(v2_->GetUnicodeText("TYER"));
    page.track = text(v2_->GetUnicodeText("TRCK"));
    TLanguageID language{};
    std::u16string description;
    page.comment = text(v2_->GetUnicodeComment("COMM", language, description));
    fields_.languageId = text(LanguageIDToText(language));
    fields_.commentDescription = text(description);
    page.genre = text(ExpandContentType(v2_->GetUnicodeText("TCON")));
    fields_.playTime = text(tandrel::library::formatPlayTime(tandrel::library::playTimeMilliseconds(v2_->PlayTime())));
    fields_.bitrate = (v2_->MPEGInfo.VBR ? "VBR " : "") + QString::number(v2_->BitRate()) + " kbps";
    saveEnabled_ = true;
}

void TagEditor::saveV1()
{
    const std::string name = fileName(fields_.filename);
    // A file without an ID3v1 tag does not get one from the editor.
    if (v1_->LoadFromFile(name) != TID3v1LoadResult::Loaded)
        return;
    const TagPage& page = fields_.v1;
    v1_->Title = text(page.title);
    v1_->Artist = text(page.artist);
    v1_->Album = text(page.album);
    v1_->Year = text(page.year);
    v1_->Comment = text(page.comment);
    v1_->Track = v1Track(page.track);
    v1_->Genre = text(page.genre);
    const TID3v1SaveResult result = v1_->SaveToFile(name);
    if (result != TID3v1SaveResult::Saved)
        prompts().inform("Error saving ID3v1 tag, error code: " + QString::number(ResultCode(result)));
}

void TagEditor::saveV2()
{
    const std::string name = fileName(fields_.filename);
    if (v2_->LoadFromFile(name, true) != TID3v2LoadResult::Loaded)
        return;
    const TagPage& page = fields_.v2;
    const std::pair<const char*, const QString*> frames[] = {
        {"TIT2", &page.title}, {"TPE1", &page.artist}, {"TALB", &page.album},
        {"TYER", &page.year},  {"TCON", &page.genre},  {"TRCK", &page.track},
    };
    for (const auto& [id, value] : frames)
        v2_->SetUnicodeText(id, text(*value));
    v2_->SetUnicodeComment("COMM", text(page.comment), TextToLanguageID(text(fields_.languageId)),
                           text(fields_.commentDescription));
    const TID3v2SaveResult result = v2_->SaveToFile(name, true);
    if (result != TID3v2SaveResult::Saved)
        prompts().inform("Error saving ID3v2 tag, error code: " + QString::number(ResultCode(result)));
}

Tsong TagEditor::songRecord() const
{
    const TagPage& v1 = fields_.v1;
    const TagPage& v2 = fields_.v2;
    Tsong song;
    song.id = songId_;
    song.path = fields_.filename;
    if (songId_ > 0)
        song.unid = songUnid_;
    song.time = fields_.playTime;
    song.title = orFallback(v2.title, v1.title);
    song.artist = orFallback(v2.artist, v1.artist);
    song.album = orFallback(v2.album, v1.album);
    song.year = orFallback(v2.year, v1.year);
    song.genre = orFallback(v2.genre, v1.genre);
    return song;
}

void TagEditor::saveTags()
{
    v1_ = std::make_unique<TID3v1Tag>();
    v2_ = std::make_unique<TID3v2Tag>();
    saveV1();
    saveV2();
    const Tsong song = songRecord();
    MusicDatabase& database = search_.database();
    database.updateSongTags(songId_, song);
    sendSyncSong(profile_, song);
    search_.showQuery([&database] { return database.loadSongs(); });
}

void TagEditor::copyToV2()
{
    copyBasics(fields_.v1, fields_.v2);
}

void TagEditor::copyToV1()
{
    copyBasics(fields_.v2, fields_.v1);
}

void TagEditor::formClose()
{
    v1_.reset();
    v2_.reset();
    fields_.bitrate = "--";
    fields_.playTime = "--";
    fields_.v1 = {};
    fields_.v2 = {};
}
