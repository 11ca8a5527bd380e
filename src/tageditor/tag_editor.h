#pragma once

#include "id3_results.h"
#include "song.h"

#include <QFuture>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>

namespace tandrel::id3 {
class TMpegFile;
}  // namespace tandrel::id3

class Prompts;
class SongRepository;
class SongSender;

// The seven texts of one tag's page, as the user sees and types them.
struct TagPage {
    QString title;
    QString artist;
    QString album;
    QString year;
    QString comment;
    QString genre;
    QString track;

    bool operator==(const TagPage&) const = default;
};

// Every text the tag editor shows. The comment's language code and description are not shown, but
// they have to travel from the load to the save so that a save keeps them.
struct TagEditorFields {
    QString filename;
    TagPage v1;
    TagPage v2;
    QString languageId;
    QString commentDescription;
    QString bitrate = "--";
    QString playTime = "--";
    // Why the file cannot be read or saved, or what kept the last press of "Save Tags" from the file;
    // empty when there is nothing to say.
    QString status;
};

// The genre names the editor offers, in the order it offers them: the ID3v1 genres 0 to 147 in the
// tag library's display spellings (GenreDisplayName), alphabetically. Some are spelled the way users
// know them rather than as the tag table has them; a spelling the table does not know is written to
// an ID3v1 tag as "Other".
const QStringList& editorGenres();

// The tag editor without its window: the song the music database grid hands over, the fields, and
// what loading, saving and the copy buttons do to them and to the file, the songs table and the
// service.
class TagEditor {
public:
    // A save stores the song's row in `songs` and sends the song through `sender`; its failures are told
    // through `prompts`.
    TagEditor(SongRepository& songs, SongSender& sender, Prompts& prompts);
    ~TagEditor();
    TagEditor(const TagEditor&) = delete;
    TagEditor& operator=(const TagEditor&) = delete;

    TagEditorFields& fields() { return fields_; }
    const TagEditorFields& fields() const { return fields_; }
    bool saveEnabled() const { return saveEnabled_; }
    std::int32_t songId() const { return song_.id; }
    const QString& songUnid() const { return song_.unid; }

    // The song the grid handed over (an empty one for a click that hit no row): its file is the one shown,
    // and its ID and identifier are what a save stores and sends.
    void open(const Tsong& song);

    // Each time the window becomes active: the song's file, and "Save Tags" off until a new load.
    void formActivate();
    // Empties both pages, the bitrate and the running time, then fills the ID3v1 page when the file has
    // that tag, and the ID3v2 page, the bitrate and the running time when it has an ID3v2 tag, which alone
    // makes the file savable, and only when that tag was read whole. The status says why a file cannot be
    // read or saved.
    void loadTags();
    // Writes both tags the file has, read again now, each failure shown with its code; then the songs
    // table's row (a row that is no longer the song's is reported, not changed); then sends the song, and
    // once the service answered announces the changed songs, so the grid lists every row again. Writes
    // nothing and gives false at once, with the reason in the status, when the file cannot be read, when
    // Sync Music is writing it, or when its ID3v2 tag is not read whole. A failing database update throws
    // here, before anything is sent; a failing send fails the result, and the songs are not announced.
    // The result is true when the window is to close.
    QFuture<bool> saveTags();
    // "Copy to ID3V2" and "Copy to ID3v1": title, artist, album, year and genre; comment and track stay.
    void copyToV2();
    void copyToV1();
    // The window closed: the tag objects go, the labels show "--" and the pages are emptied.
    void formClose();

    // The song record a save stores and sends, from the fields and the handed-over song.
    Tsong songRecord() const;

private:
    void clearShown();
    // Each writes its tag, loaded from the file just before, with the page's texts into the named file; a
    // failure is shown with its code.
    bool saveV1(const std::string& name);
    tandrel::id3::TID3v2SaveResult saveV2(const std::string& name);

    SongRepository& songs_;
    SongSender& sender_;
    Prompts& prompts_;
    TagEditorFields fields_;
    bool saveEnabled_ = false;
    Tsong song_;
    std::unique_ptr<tandrel::id3::TMpegFile> file_;
};
