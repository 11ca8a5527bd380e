#include "playlist_builder.h"

#include "playlist_exports.h"
#include "request_matcher.h"
#include "song_repository.h"
#include "tandrel_version.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStringView>
#include <QXmlStreamWriter>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    QString name;  // inside the sub-folder, without its ending; empty for the must-play list
    std::vector<Song> songs;
    ExportPlaylist exported;
};

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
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

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void failSave(const QString& file, int error)
{
    fail(QString("Cannot save the playlist \"%1\": %2").arg(shown(file), systemError(error)));
}

// An open folder. Files are made and replaced relative to it, so a folder swapped for a link after it
// was opened cannot move the writes elsewhere.
class Folder {
public:
    explicit Folder(int fd) : fd_(fd) {}
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() { ::close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_;
};

// A link in the playlist folder, left by hand or by another program, would carry a playlist wherever it
// points: over a file of the DJ's, or into a folder outside. Playlists are written only where the folder
// itself holds them.
[[noreturn]] void failLink(const QString& path, bool folder)
{
    fail(QString(folder ? "The folder \"%1\" is a symbolic link. Playlists are not written through links, so "
                          "its playlists were not saved. Remove the link from the playlist folder and try again."
                        : "The playlist \"%1\" is a symbolic link. Playlists are not written through links, so it "
                          "was not saved. Remove the link from the playlist folder and try again.")
             .arg(shown(path)));
}

std::unique_ptr<Folder> openPlaylistFolder(const QString& folder, const QString& firstFile)
{
    // The playlist folder itself is the DJ's choice and may well be a link (to a shared drive, say).
    int fd;
    do {
        fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        failSave(firstFile, errno);
    return std::make_unique<Folder>(fd);
}

std::unique_ptr<Folder> openSubfolder(const Folder& parent, const QString& name, const QString& path)
{
    const QByteArray local = QFile::encodeName(name);
    if (::mkdirat(parent.fd(), local.constData(), 0777) != 0 && errno != EEXIST)
        fail(QString("Cannot create the folder \"%1\": %2").arg(shown(path), systemError(errno)));
    int fd;
    do {
        fd = ::openat(parent.fd(), local.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (::fstatat(parent.fd(), local.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            failLink(path, true);
        fail(QString("Cannot create the folder \"%1\": %2").arg(shown(path), systemError(error)));
    }
    return std::make_unique<Folder>(fd);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Written to a temporary file beside the target and renamed over it, so VirtualDJ, which may be reading
// its lists at the time, sees the old playlist or the new one and never a part of one. The temporary
// file is made new (never opened through a link), and a rename replaces a name without following it,
// so a link that turns up after the check is replaced rather than written through.
void save(const Folder& folder, const QString& name, const QString& path, const QByteArray& bytes)
{
    const QByteArray local = QFile::encodeName(name);
    struct stat existing {};
    const bool exists = ::fstatat(folder.fd(), local.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(existing.st_mode))
        failLink(path, false);

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = local + "." + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::openat(folder.fd(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && !((errno == EEXIST && attempt < 100) || errno == EINTR))
            failSave(path, errno);
    }
    // A playlist replaced keeps the permissions the DJ gave it.
    bool written = (!exists || !S_ISREG(existing.st_mode) || ::fchmod(fd, existing.st_mode & 07777) == 0) &&
                   writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::renameat(folder.fd(), temporary.constData(), folder.fd(), local.constData()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlinkat(folder.fd(), temporary.constData(), 0);
        failSave(path, error);
    }
}

// A song of the other programs' playlists: the library's file whatever the sortorder, as they read
// local files only, and the library row's texts. A file chosen by hand that has left the library has
// no row; the request's texts stand in.
ExportSong exportSong(const EventRequest& request, const QString& local, const Tsong& row)
{
    if (local.isEmpty())
        return {{}, request.artist, request.title, request.album, {}};
    if (row.artist.isEmpty() && row.title.isEmpty())
        return {local, request.artist, request.title, request.album, row.time};
    return {local, row.artist, row.title, row.album, row.time};
}

}  // namespace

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

void requireEventName(const QString& eventName)
{
    // Without an event the files would be the hidden ".vdjfolder" and ".subfolders", which VirtualDJ
    // does not show and the DJ would not find.
    if (eventName.isEmpty())
        fail("No event is picked. Pick an event in the calendar first.");
}

PlaylistBuilder::PlaylistBuilder(SongRepository& db) : db_(db) {}

void PlaylistBuilder::createPlaylists(const QString& eventName, const std::vector<EventRequest>& requests,
                                      const QString& playlistFolder, PlaylistFormats formats)
{
    requireEventName(eventName);
    std::array<Playlist, 5> playlists = {{
        {"mustPlay", {}, {}, {"Must Play", {}}},
        {"ceremony", "Ceremony", {}, {"Ceremony", {}}},
        {"cocktail", "Cocktail", {}, {"Cocktail", {}}},
        {"dinner", "Dinner", {}, {"Dinner", {}}},
        {"shouldPlay", "Play If Possible", {}, {"Play If Possible", {}}},
    }};

    RequestMatcher matcher(db_);
    for (const EventRequest& request : requests) {
        const SongMatch match = matcher.match(request.artist, request.title);
        const QString local = match.found() ? match.song.path : QString();
        const QString chosen = chooseSongPath(request.sortorder, local, request.path, request.title, request.artist);
        qCDebug(lcPlaylist).noquote() << chosen;
        for (Playlist& playlist : playlists)
            if (playlist.category == request.category) {
                playlist.songs.push_back({chosen, request.title, request.artist, request.album});
                playlist.exported.songs.push_back(exportSong(request, local, match.song));
            }
    }

    checkEventName(eventName);
    // An empty folder would put the files wherever the process happens to run.
    if (playlistFolder.isEmpty())
        fail("Cannot save the playlists: no playlist folder is set");
    const QDir folder(playlistFolder);
    const QString mustPlay = eventName + ".vdjfolder";
    const auto lists = openPlaylistFolder(playlistFolder, folder.filePath(mustPlay));
    save(*lists, mustPlay, folder.filePath(mustPlay), vdjfolder(playlists[0].songs));
    const QString subfolderName = eventName + ".subfolders";
    const QDir subfolderPath(folder.filePath(subfolderName));
    const auto subfolder = openSubfolder(*lists, subfolderName, subfolderPath.path());
    for (std::size_t i = 1; i < playlists.size(); ++i) {
        const QString name = playlists[i].name + ".vdjfolder";
        save(*subfolder, name, subfolderPath.filePath(name), vdjfolder(playlists[i].songs));
    }

    // The other programs' playlists come after VirtualDJ's, which are thus saved as before whatever
    // happens to these.
    if (formats.m3u8) {
        const QString m3u8 = eventName + ".m3u8";
        save(*lists, m3u8, folder.filePath(m3u8), m3u8Playlist(playlists[0].exported.songs));
        for (std::size_t i = 1; i < playlists.size(); ++i) {
            const QString name = playlists[i].name + ".m3u8";
            save(*subfolder, name, subfolderPath.filePath(name), m3u8Playlist(playlists[i].exported.songs));
        }
    }
    if (formats.rekordbox) {
        std::vector<ExportPlaylist> exported;
        for (const Playlist& playlist : playlists)
            exported.push_back(playlist.exported);
        const QString xml = eventName + ".rekordbox.xml";
        save(*lists, xml, folder.filePath(xml), rekordboxXml(eventName, exported, QStringLiteral(TANDREL_VERSION)));
    }
}
