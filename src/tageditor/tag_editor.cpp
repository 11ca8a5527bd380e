#include "tag_editor.h"

#include "id3v1_genres.h"
#include "id3v2_text.h"
#include "id3v2_types.h"
#include "mpeg_file.h"
#include "music_file_lock.h"
#include "outbox.h"
#include "prompts.h"
#include "song_repository.h"
#include "song_sender.h"
#include "tag_columns.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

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

constexpr const char* partlyReadText =
    "This file's ID3v2 tag could not be read whole, so it cannot be saved here: saving would lose the parts that "
    "could not be read.";

// Why the editor will not read the named file, or nothing when it may. Only an ordinary file is opened: a
// named pipe would keep the window waiting in its open for a writer that may never come.
QString unreadableFile(const QString& path)
{
    if (path.isEmpty())
        return "No song is open: click a song in the music database to edit its tags.";
    const QFileInfo info(path);
    if (!info.exists())
        return "This file could not be found: it may have been moved, renamed or deleted. Check that the file is "
               "there, or add the music again to list it where it is now.";
    if (!info.isFile())
        return "This is not an ordinary file (it may be a folder or a device), so the tag editor does not read it.";
    if (!info.isReadable())
        return "This file cannot be read: check that you have permission to read it.";
    return {};
}

// Why a file whose ID3v2 tag did not load cannot be saved from the editor.
QString noID3v2Text(TID3v2LoadResult result)
{
    switch (result) {
    case TID3v2LoadResult::NoTag:
        return "This file has no ID3v2 tag, so Save Tags is off: the tag editor saves only files that have an ID3v2 "
               "tag, and adds no tag a file does not have.";
    case TID3v2LoadResult::UnsupportedVersion:
        return "This file's ID3v2 tag is of a version the tag editor cannot read, so Save Tags is off.";
    default:
        return "This file's ID3v2 tag could not be read, so Save Tags is off.";
    }
}

}  // namespace

const QStringList& editorGenres()
{
    static const QStringList genres = [] {
        QStringList names;
        for (int index = 0; index <= 147; ++index)
            names << text(GenreDisplayName(static_cast<std::uint8_t>(index)));
        // Alphabetical as a reader looks a genre up: letter case and hyphens aside, so that "Euro-House"
        // comes after "Eurodance" and "JPop" after "Jazz".
        const auto key = [](const QString& name) { return name.toLower().remove(u'-'); };
        std::stable_sort(names.begin(), names.end(),
                         [&key](const QString& a, const QString& b) { return key(a) < key(b); });
        return names;
    }();
    return genres;
}

TagEditor::TagEditor(SongRepository& songs, SongSender& sender, Prompts& prompts)
    : songs_(songs), sender_(sender), prompts_(prompts)
{
}

TagEditor::~TagEditor() = default;

void TagEditor::open(const Tsong& song)
{
    song_ = song;
    fields_.filename = song.path;
}

void TagEditor::formActivate()
{
    fields_.filename = song_.path;
    saveEnabled_ = false;
    fields_.commentDescription.clear();
    fields_.languageId.clear();
    // What was said was about the last load or save; "Save Tags" now waits for a new load anyway.
    fields_.status.clear();
}

void TagEditor::loadTags()
{
    file_ = std::make_unique<TMpegFile>();
    // Nothing of the file shown before may stay: a page the new file does not fill would otherwise go into
    // the row and to the service as this song's texts.
    clearShown();
    fields_.status = unreadableFile(fields_.filename);
    if (!fields_.status.isEmpty())
        return;
    file_->LoadFromFile(fileName(fields_.filename));

    if (file_->HasID3v1()) {
        const TID3v1Tag& v1 = file_->ID3v1();
        TagPage& page = fields_.v1;
        page.title = text(v1.Title);
        page.artist = text(v1.Artist);
        page.album = text(v1.Album);
        page.year = text(v1.Year);
        page.comment = text(v1.Comment);
        page.genre = text(v1.Genre);
        page.track = QString::number(v1.Track);
    }

    if (!file_->HasID3v2()) {
        fields_.status = noID3v2Text(file_->ID3v2Result());
        return;
    }
    TID3v2Tag& v2 = file_->ID3v2();
    TagPage& page = fields_.v2;
    page.title = text(v2.GetUnicodeText("TIT2"));
    page.artist = text(v2.GetUnicodeText("TPE1"));
    page.album = text(v2.GetUnicodeText("TALB"));
    page.year = text(v2.GetUnicodeText("TYER"));
    page.track = text(v2.GetUnicodeText("TRCK"));
    TLanguageID language{};
    std::u16string description;
    page.comment = text(v2.GetUnicodeComment("COMM", language, description));
    fields_.languageId = text(LanguageIDToText(language));
    fields_.commentDescription = text(description);
    page.genre = text(ExpandContentType(v2.GetUnicodeText("TCON")));
    const TAudioProperties& audio = file_->Audio();
    fields_.playTime = text(tandrel::library::formatPlayTime(tandrel::library::playTimeMilliseconds(audio.PlayTime)));
    fields_.bitrate = (audio.VBR ? "VBR " : "") + QString::number(audio.BitRate) + " kbps";
    // What was read is shown, but a save would write back only that and drop the rest of the tag.
    if (!v2.ReadWhole()) {
        fields_.status = partlyReadText;
        return;
    }
    saveEnabled_ = true;
}

void TagEditor::clearShown()
{
    fields_.v1 = {};
    fields_.v2 = {};
    fields_.languageId.clear();
    fields_.commentDescription.clear();
    fields_.bitrate = "--";
    fields_.playTime = "--";
    fields_.status.clear();
    saveEnabled_ = false;
}

bool TagEditor::saveV1(const std::string& name)
{
    const TagPage& page = fields_.v1;
    TID3v1Tag& v1 = file_->ID3v1();
    v1.Title = text(page.title);
    v1.Artist = text(page.artist);
    v1.Album = text(page.album);
    v1.Year = text(page.year);
    v1.Comment = text(page.comment);
    v1.Track = v1Track(page.track);
    v1.Genre = text(page.genre);
    const TID3v1SaveResult result = v1.SaveToFile(name);
    if (result == TID3v1SaveResult::Saved)
        return true;
    prompts_.inform("Error saving ID3v1 tag, error code: " + QString::number(ResultCode(result)));
    return false;
}

TID3v2SaveResult TagEditor::saveV2(const std::string& name)
{
    const TagPage& page = fields_.v2;
    const std::pair<const char*, const QString*> frames[] = {
        {"TIT2", &page.title}, {"TPE1", &page.artist}, {"TALB", &page.album},
        {"TYER", &page.year},  {"TCON", &page.genre},  {"TRCK", &page.track},
    };
    TID3v2Tag& v2 = file_->ID3v2();
    for (const auto& [id, value] : frames)
        v2.SetUnicodeText(id, text(*value));
    v2.SetUnicodeComment("COMM", text(page.comment), TextToLanguageID(text(fields_.languageId)),
                         text(fields_.commentDescription));
    const TID3v2SaveResult result = v2.SaveToFile(name, true);
    // A refusal for a partly read tag is said in the window, with the reason, by the caller.
    if (result != TID3v2SaveResult::Saved && result != TID3v2SaveResult::PartlyRead)
        prompts_.inform("Error saving ID3v2 tag, error code: " + QString::number(ResultCode(result)));
    return result;
}

Tsong TagEditor::songRecord() const
{
    const TagPage& v1 = fields_.v1;
    const TagPage& v2 = fields_.v2;
    Tsong song;
    song.id = song_.id;
    song.path = fields_.filename;
    if (song_.id > 0)
        song.unid = song_.unid;
    song.time = fields_.playTime;
    song.title = orFallback(v2.title, v1.title);
    song.artist = orFallback(v2.artist, v1.artist);
    song.album = orFallback(v2.album, v1.album);
    song.year = orFallback(v2.year, v1.year);
    song.genre = orFallback(v2.genre, v1.genre);
    return song;
}

QFuture<bool> TagEditor::saveTags()
{
    const auto nothingWritten = [] { return QtFuture::makeReadyFuture(false); };
    fields_.status = unreadableFile(fields_.filename);
    if (!fields_.status.isEmpty()) {
        saveEnabled_ = false;
        return nothingWritten();
    }
    bool fileWritten = false;
    {
        // Held from the read below to the last write, so that a Sync Music run cannot write its identifier
        // between them and have it undone by this save, nor this save be undone by its.
        std::optional<MusicFileLock> writing = MusicFileLock::tryTake(fields_.filename);
        if (!writing) {
            fields_.status = "Sync Music is writing this file right now. Try Save Tags again in a moment.";
            return nothingWritten();
        }
        file_ = std::make_unique<TMpegFile>();
        const std::string name = fileName(fields_.filename);
        // Both tags are read again as the file holds them now, and neither is written unless the ID3v2 tag
        // was read whole: another program may have changed the file since Load Tags. A file without one of
        // the two tags does not get it from the editor.
        file_->LoadFromFile(name);
        const bool hasV1 = file_->HasID3v1();
        const bool hasV2 = file_->HasID3v2();
        if (hasV2 && !file_->ID3v2().ReadWhole()) {
            fields_.status = !saveEnabled_ ? partlyReadText
                                           : "Nothing was saved: this file's ID3v2 tag can no longer be read whole "
                                             "(another program may have changed it), and saving would lose the "
                                             "parts that could not be read.";
            saveEnabled_ = false;
            return nothingWritten();
        }
        const bool v1Saved = !hasV1 || saveV1(name);
        bool v2Saved = true;
        if (hasV2) {
            const TID3v2SaveResult result = saveV2(name);
            if (result == TID3v2SaveResult::PartlyRead) {
                fields_.status = partlyReadText;
                saveEnabled_ = false;
                return nothingWritten();
            }
            v2Saved = result == TID3v2SaveResult::Saved;
        }
        fileWritten = (hasV1 || hasV2) && v1Saved && v2Saved;
    }

    const Tsong song = songRecord();
    // The ID alone may name another song by now: Reset Database starts the IDs again at 1.
    if (!songs_.updateSongTags(song_.id, song)) {
        const QString gone = "The song's row is no longer in the music database (was it reset?), so no row was "
                             "changed.";
        prompts_.inform(gone + (fileWritten ? " The tags were saved into the file; add the music again to list it."
                                            : " Add the music again to list it."));
    }
    // The file holds the song's new texts, so the service hears of them in any case.
    // The answer is taken on the repository's thread, the user-interface thread, where the grid listens.
    return sender_.sendSong(song)
        .then(&songs_,
              [&songs = songs_] {
                  songs.announceChanges();
                  return true;
              })
        // Kept in the outbox: saved like a song the service took, and the DJ is told it waits.
        .onFailed(&songs_, [&songs = songs_, &prompts = prompts_](const QueuedForLater& kept) {
            prompts.inform(QString::fromUtf8(kept.what()));
            songs.announceChanges();
            return true;
        });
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
    file_.reset();
    fields_.bitrate = "--";
    fields_.playTime = "--";
    fields_.v1 = {};
    fields_.v2 = {};
    fields_.status.clear();
}
