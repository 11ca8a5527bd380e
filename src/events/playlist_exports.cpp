/*
 * Turns the songs of the five lists into the bytes of the export files. m3u8Playlist writes one
 * extended M3U per list, and rekordboxXml writes one collection covering every list. Both take
 * lengths from runtimeSeconds. The M3U side keeps artist and title on one line through oneLine,
 * while the XML side passes song texts and the event name through xmlText and builds each track's
 * URL with rekordboxLocation. Nothing here touches the file system: callers save the returned
 * bytes.
 */
#include "playlist_exports.h"

#include <QBuffer>
#include <QHash>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamWriter>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace {

// A line break inside an artist or title would start a line that players read as a file; any control
// character is shown as a space.
QString oneLine(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    return out;
}

// True for an ASCII letter, a colon and either slash, such as "C:\x" or "d:/x"; "C:" alone, "C:x"
// or a non-ASCII letter is not a drive path.
bool isDrivePath(const QString& path)
{
    return path.size() >= 3 && path[0].isLetter() && path[0].unicode() < 0x80 && path[1] == u':' &&
           (path[2] == u'/' || path[2] == u'\\');
}

}  // namespace

QString xmlText(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A valid surrogate pair is copied whole, so characters beyond U+FFFF survive; any other
        // unit is judged alone. Example: U+0001 and a lone U+D800 each become U+FFFD, while tab,
        // line feed and carriage return stay.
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

int runtimeSeconds(const QString& runtime)
{
    // Example: "1:02:03" gives (1*60+2)*60+3 = 3723 seconds; "4:75" fails because 75 is not below
    // 60, and "4" fails for having one part.
    const QStringList parts = runtime.trimmed().split(u':');
    if (parts.size() != 2 && parts.size() != 3)
        return -1;
    qint64 total = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // Nine digits at most keeps total*60+n well inside qint64 before the INT_MAX check, and
        // the digit loop below rejects signs, spaces and points before toLongLong sees them.
        if (part.isEmpty() || part.size() > 9)
            return -1;
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return -1;
        const qint64 n = part.toLongLong();
        // Seconds, and the minutes after hours, stay below 60; the leading part may be any size.
        if (i > 0 && n >= 60)
            return -1;
        total = total * 60 + n;
    }
    // The import stores "00:00" for a file whose length it could not tell.
    if (total == 0 || total > INT_MAX)
        return -1;
    return static_cast<int>(total);
}

QByteArray m3u8Playlist(const std::vector<ExportSong>& songs)
{
    // Each song adds two lines, or one comment line when it has no usable file; a runtime that
    // cannot be read still gives "#EXTINF:-1,".
    QByteArray out = "#EXTM3U\n";
    for (const ExportSong& song : songs) {
        const QString name = oneLine(song.artist) + " - " + oneLine(song.title);
        if (song.path.isEmpty())
            out += ("# not in library: " + name + "\n").toUtf8();
        else if (song.path.contains(u'\n') || song.path.contains(u'\r'))
            // A file name with a line break cannot be one line of a playlist.
            out += ("# file name holds a line break, left out: " + name + "\n").toUtf8();
        else
            out += ("#EXTINF:" + QString::number(runtimeSeconds(song.runtime)) + "," + name + "\n" + song.path + "\n")
                       .toUtf8();
    }
    return out;
}

QString rekordboxLocation(const QString& path)
{
    QString prefix;
    QString rest = path;
    if (isDrivePath(path)) {
        prefix = path.left(2);
        rest = path.mid(2).replace(u'\\', u'/');
    }
    // The URL's own "/" after localhost starts the path; a POSIX path's first "/" is that one.
    if (rest.startsWith(u'/') && prefix.isEmpty())
        rest = rest.mid(1);
    return "file://localhost/" + prefix + QString::fromLatin1(QUrl::toPercentEncoding(rest, "/"));
}

QByteArray rekordboxXml(const QString& eventName, const std::vector<ExportPlaylist>& playlists, const QString& version)
{
    // Each local file once, numbered in the order the playlists first name it.
    QHash<QString, int> trackIds;
    std::vector<const ExportSong*> tracks;
    for (const ExportPlaylist& playlist : playlists)
        for (const ExportSong& song : playlist.songs)
            if (!song.path.isEmpty() && !trackIds.contains(song.path)) {
                // The pointers point into `playlists`, which is not changed while they are used
                // below.
                tracks.push_back(&song);
                // IDs start at 1: the size after the push is the new track's position counting
                // from one, and later songs with the same path reuse it.
                trackIds.insert(song.path, static_cast<int>(tracks.size()));
            }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("DJ_PLAYLISTS");
    xml.writeAttribute("Version", "1.0.0");
    xml.writeEmptyElement("PRODUCT");
    xml.writeAttribute("Name", "Quorvel Tandrel");
    xml.writeAttribute("Version", version);
    xml.writeAttribute("Company", "Quorvel");

    xml.writeStartElement("COLLECTION");
    // Counts distinct files, not songs: a file named in two lists is one entry.
    xml.writeAttribute("Entries", QString::number(tracks.size()));
    for (const ExportSong* song : tracks) {
        xml.writeEmptyElement("TRACK");
        xml.writeAttribute("TrackID", QString::number(trackIds.value(song->path)));
        xml.writeAttribute("Name", xmlText(song->title));
        xml.writeAttribute("Artist", xmlText(song->artist));
        xml.writeAttribute("Album", xmlText(song->album));
        // rekordbox reads 0 as a length not known.
        xml.writeAttribute("TotalTime", QString::number(std::max(0, runtimeSeconds(song->runtime))));
        xml.writeAttribute("Location", rekordboxLocation(song->path));
    }
    xml.writeEndElement();

    xml.writeStartElement("PLAYLISTS");
    xml.writeStartElement("NODE");
    xml.writeAttribute("Type", "0");
    xml.writeAttribute("Name", "ROOT");
    // ROOT holds one folder, the event, which in turn holds one playlist node per entry of
    // `playlists`.
    xml.writeAttribute("Count", "1");
    xml.writeStartElement("NODE");
    xml.writeAttribute("Type", "0");
    xml.writeAttribute("Name", xmlText(eventName));
    xml.writeAttribute("Count", QString::number(playlists.size()));
    for (const ExportPlaylist& playlist : playlists) {
        std::vector<int> keys;
        for (const ExportSong& song : playlist.songs)
            if (!song.path.isEmpty())
                keys.push_back(trackIds.value(song.path));
        xml.writeStartElement("NODE");
        xml.writeAttribute("Type", "1");
        xml.writeAttribute("KeyType", "0");
        xml.writeAttribute("Name", playlist.name);
        xml.writeAttribute("Entries", QString::number(keys.size()));
        for (int key : keys) {
            xml.writeEmptyElement("TRACK");
            xml.writeAttribute("Key", QString::number(key));
        }
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    if (xml.hasError())
        throw std::runtime_error("The rekordbox playlist could not be written as XML");
    return bytes;
}
