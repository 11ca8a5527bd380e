#include "playlist_builder.h"

#include "json_table.h"
#include "song_locator.h"

#include <QBuffer>
#include <QDir>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringView>
#include <QXmlStreamWriter>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <system_error>

Q_LOGGING_CATEGORY(lcPlaylist, "tandrel.playlist")

namespace {

struct Song {
    QString path;
    QString title;
    QString artist;
    QString remix;
};

struct Playlist {
    QString category;
    QString fileName;  // inside the sub-folder; empty for the must-play file, which is named after the event
    std::vector<Song> songs;
};

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// XML 1.0 cannot carry most control characters, lone surrogates, U+FFFE or U+FFFF at all, not even as
// character references, and Qt's writer would silently drop them and flag an error. They become U+FFFD,
// so the file stays well-formed and still shows where something was. Tab, line feed and carriage return
// are allowed; the writer keeps them as character references.
QString xmlText(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            out += c;
            out += value[++i];
            continue;
        }
        const char16_t u = c.unicode();
        const bool allowed =
            u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && !c.isSurrogate() && u != 0xFFFE && u != 0xFFFF);
        out += allowed ? c : QChar(QChar::ReplacementCharacter);
    }
    return out;
}

QByteArray vdjfolder(const std::vector<Song>& songs)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Written by hand: Qt's declaration names the encoding "UTF-8", and these files have always said
    // "utf-8". The writer starts its first element on a new line.
    buffer.write(R"(<?xml version="1.0" encoding="utf-8"?>)");
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.writeStartElement("VirtualFolder");
    xml.writeAttribute("noDuplicates", "no");
    int idx = 0;
    for (const Song& song : songs) {
        xml.writeEmptyElement("song");
        xml.writeAttribute("path", xmlText(song.path));
        xml.writeAttribute("title", xmlText(song.title));
        xml.writeAttribute("artist", xmlText(song.artist));
        xml.writeAttribute("remix", xmlText(song.remix));
        xml.writeAttribute("idx", QString::number(idx++));
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError())
        fail("The playlist could not be written as XML");
    return bytes;
}

// The event name comes from the service and becomes a file name and a folder name. A separator would
// carry the files out of the playlist folder, and a character Windows refuses would fail there only;
// refusing the same set everywhere lets a name work or fail alike on every platform. "." and ".." name
// folders; the endings would make them harmless, but no event is called that.
void checkEventName(const QString& name)
{
    bool usable = name != "." && name != "..";
    QString shown = name;  // a control character, NUL above all, would cut or garble the message
    for (QChar& c : shown) {
        if (c.unicode() < 0x20) {
            c = QChar::ReplacementCharacter;
            usable = false;
        } else if (QStringView(u"\\/:*?\"<>|").contains(c)) {
            usable = false;
        }
    }
    if (!usable)
        fail(QString("The event name \"%1\" cannot name a playlist file: it may not be \".\" or \"..\" nor hold "
                     "\\ / : * ? \" < > | or control characters")
                 .arg(shown));
}

// Written to a temporary file beside the target and renamed over it, so VirtualDJ, which may be reading
// its lists at the time, sees the old playlist or the new one and never a part of one.
void save(const QString& file, const QByteArray& bytes)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        fail(QString("Cannot save the playlist \"%1\": %2").arg(QDir::toNativeSeparators(file), out.errorString()));
}

void makeFolder(const QString& folder)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), error);
    if (error)
        fail(QString("Cannot create the folder \"%1\": %2")
                 .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(error.message())));
}

}  // namespace

std::vector<TRequest> requestsFrom(const JsonTable& requestList)
{
    std::vector<TRequest> requests;
    requests.reserve(requestList.rowCount());
    for (int row = 0; row < requestList.rowCount(); ++row) {
        const auto value = [&](const char* column) { return requestList.value(row, column); };
        requests.push_back({value("title"), value("artist"), value("album"), value("category"), value("unid"),
                            value("path"), value("sortorder")});
    }
    return requests;
}

QString chooseSongPath(const QString& sortorder, const QString& local, const QString& service, const QString& title,
                       const QString& artist)
{
    QString chosen;
    if (sortorder == "1" || sortorder == "3" || sortorder == "5") {
        if (local.size() > 5)
            chosen = local;
        else if (local.size() < 5)
            chosen = service;
    } else if (sortorder == "2" || sortorder == "6") {
        chosen = service.size() > 5 ? service : local;
    } else if (sortorder == "4") {
        chosen = local;
    }
    // Kept in its literal Windows form on every platform: it is no file anywhere, only a placeholder
    // that names the song still to be found.
    if (chosen.isEmpty())
        chosen = "c:\\" + title + "-" + artist + ".mp3";
    return chosen;
}

PlaylistBuilder::PlaylistBuilder(MusicDatabase& db) : db_(db) {}

void PlaylistBuilder::createPlaylists(const QString& eventName, const JsonTable& requestList,
                                      const QString& playlistFolder)
{
    createPlaylists(eventName, requestsFrom(requestList), playlistFolder);
}

void PlaylistBuilder::createPlaylists(const QString& eventName, const std::vector<TRequest>& requests,
                                      const QString& playlistFolder)
{
    std::array<Playlist, 5> playlists = {{
        {"mustPlay", {}, {}},
        {"ceremony", "Ceremony.vdjfolder", {}},
        {"cocktail", "Cocktail.vdjfolder", {}},
        {"dinner", "Dinner.vdjfolder", {}},
        {"shouldPlay", "Play If Possible.vdjfolder", {}},
    }};

    SongLocator locator(db_);
    for (const TRequest& request : requests) {
        const QString local = locator.localPath(request.artist, request.title);
        const QString chosen = chooseSongPath(request.sortorder, local, request.path, request.title, request.artist);
        qCDebug(lcPlaylist).noquote() << chosen;
        for (Playlist& playlist : playlists)
            if (playlist.category == request.category)
                playlist.songs.push_back({chosen, request.title, request.artist, request.album});
    }

    checkEventName(eventName);
    // An empty folder would put the files wherever the process happens to run.
    if (playlistFolder.isEmpty())
        fail("Cannot save the playlists: no playlist folder is set");
    const QDir folder(playlistFolder);
    save(folder.filePath(eventName + ".vdjfolder"), vdjfolder(playlists[0].songs));
    const QString subfolder = folder.filePath(eventName + ".subfolders");
    makeFolder(subfolder);
    for (std::size_t i = 1; i < playlists.size(); ++i)
        save(QDir(subfolder).filePath(playlists[i].fileName), vdjfolder(playlists[i].songs));
}
