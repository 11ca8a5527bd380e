#pragma once

#include "id3_results.h"
#include "song.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>

namespace tandrel::id3 {
class TMpegFile;
}  // namespace tandrel::id3

class MusicSearch;
struct Tprofile;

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
    // The profile gives the file name and the service account; the search gives the songs table and the
    // grid that a save refreshes.
    TagEditor(Tprofile& profile, MusicSearch& search);
    ~TagEditor();
    TagEditor(const TagEditor&) = delete;
    TagEditor& operator=(const TagEditor&) = delete;

    TagEditorFields& fields() { return fields_; }
    const TagEditorFields& fields() const { return fields_; }
    bool saveEnabled() const { return saveEnabled_; }
    std::int32_t songId() const { return songId_; }
    const QString& songUnid() const { return songUnid_; }

    // The grid has just put the clicked row into the profile. Its ID and UNID are kept here, because
    // the event list reuses the profile's unid for the event it picks while the editor may be open.
    void takeSong();

    // Each time the window becomes active: the profile's file, and "Save Tags" off until a new load.
    void formActivate();
    // Empties both pages, the bitrate and the running time, then fills the ID3v1 page when the file has
    // that tag, and the ID3v2 page, the bitrate and the running time when it has an ID3v2 tag, which alone
    // makes the file savable, and only when that tag was read whole. The status says why a file cannot be
    // read or saved.
    void loadTags();
    // Writes both tags the file has, read again now, each failure shown with its code; then the songs
    // table's row (a row that is no longer the song's is reported, not changed), the service and the grid.
    // Writes nothing and returns false, with the reason in the status, when the file cannot be read, when
    // Sync Music is writing it, or when its ID3v2 tag is not read whole. A failing database update, send or
    // grid refresh throws, leaving the later steps undone. Returns true when the window is to close.
    bool saveTags();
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

    Tprofile& profile_;
    MusicSearch& search_;
    TagEditorFields fields_;
    bool saveEnabled_ = false;
    std::int32_t songId_ = 0;
    QString songUnid_;
    std::unique_ptr<tandrel::id3::TMpegFile> file_;
};
