#include "virtualdj_database.h"

#include <QFile>
#include <QIODevice>
#include <QStringEncoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>

namespace {

QString sizeText(qint64 bytes)
{
    constexpr qint64 kilobyte = 1024, megabyte = 1024 * 1024;
    if (bytes % megabyte == 0)
        return QString("%1 MB").arg(bytes / megabyte);
    if (bytes % kilobyte == 0)
        return QString("%1 KB").arg(bytes / kilobyte);
    return QString("%1 bytes").arg(bytes);
}

QString songsText(const QLocale& locale, qint64 songs)
{
    return songs == 1 ? QString("1 song") : QString("%1 songs").arg(locale.toString(songs));
}

[[noreturn]] void cannotOpen(const QString& file, const QFile& in)
{
    throw std::runtime_error(QString("Cannot open \"%1\": %2").arg(file, in.errorString()).toStdString());
}

void openFile(const QString& file, QFile& in)
{
    if (file.isEmpty())
        throw std::runtime_error("The VirtualDJ database was not found: VirtualDJ's home folder is not set");
    if (!in.open(QIODevice::ReadOnly))
        cannotOpen(file, in);
}

// The document's tokens, read from the device a chunk at a time. QXmlStreamReader fed by addData() asks
// for more with PrematureEndOfDocumentError; fed from the device itself it would buffer a token of any
// length, so a 500 MB attribute or a comment that never ends would take that much memory.
class ChunkedXml {
public:
    ChunkedXml(QIODevice& device, const QString& file, const VirtualDjLimits& limits)
        : device_(device), file_(file), limits_(limits), xml_(std::make_unique<QXmlStreamReader>())
    {
        start_ = device.isSequential() ? 0 : device.pos();
        size_ = device.isSequential() ? 0 : device.size();
    }

    // The next token of the document, EndDocument at its end; throws at anything that stops the reading.
    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = xml_->readNext();
            if (token == QXmlStreamReader::Invalid) {
                if (xml_->error() == QXmlStreamReader::PrematureEndOfDocumentError && feed())
                    continue;
                stop(xml_->errorString());
            }
            fedAtToken_ = fed_;
            switch (token) {
            case QXmlStreamReader::StartElement:
                if (++depth_ > limits_.depth)
                    stop(QString("elements are nested more than %1 deep").arg(limits_.depth));
                break;
            case QXmlStreamReader::EndElement:
                --depth_;
                break;
            case QXmlStreamReader::EndDocument:
                readTail();
                break;
            default:
                break;
            }
            return token;
        }
    }

    const QXmlStreamReader& xml() const { return *xml_; }
    int depth() const { return depth_; }
    qint64 bytesRead() const { return start_ + fed_; }
    qint64 size() const { return size_; }
    void songRead() { ++songs_; }

    [[noreturn]] void stop(const QString& reason) const
    {
        throw VirtualDjReadError(file_, reason, line(), column(), songs_, bytesRead(), size_);
    }

private:
    qint64 line() const { return xml_->lineNumber() + lineBase_; }
    qint64 column() const
    {
        return tail_ && xml_->lineNumber() == 1 ? columnBase_ + xml_->columnNumber() : xml_->columnNumber();
    }

    // The encoding the document's first bytes or its declaration name; empty for UTF-8 undeclared.
    QString documentEncoding() const
    {
        if (head_.startsWith("\xFF\xFE") || head_.startsWith(QByteArray("<\0", 2)))
            return "UTF-16LE";
        if (head_.startsWith("\xFE\xFF") || head_.startsWith(QByteArray("\0<", 2)))
            return "UTF-16BE";
        return xml_->documentEncoding().toString();
    }

    // Adds the next chunk to the reader; false at the end of the device. QXmlStreamReader scans some
    // tokens (a comment) again from their start each time it is fed, so while one token is pending the
    // chunks grow with it, up to the bound: a token of n bytes then costs a few scans of it, not n / 64 KB.
    bool feed()
    {
        const qint64 pending = fed_ - fedAtToken_;
        if (pending > limits_.tokenBytes)
            stop(QString("a single element, text or comment runs on for more than %1 without ending")
                     .arg(sizeText(limits_.tokenBytes)));
        const QByteArray chunk =
            readChunk(std::max(limits_.chunkBytes, std::min(pending, limits_.tokenBytes + 1 - pending)));
        if (chunk.isEmpty())
            return false;
        xml_->addData(chunk);
        return true;
    }

    QByteArray readChunk(qint64 bytes)
    {
        QByteArray chunk(bytes, Qt::Uninitialized);
        const qint64 n = device_.read(chunk.data(), chunk.size());
        if (n < 0)
            stop(device_.errorString());
        chunk.truncate(n);
        if (head_.size() < 2)
            head_ += chunk.left(2 - head_.size());
        fed_ += n;
        return chunk;
    }

    // A reader fed in chunks ends its document as soon as its data runs out after the document element,
    // without waiting for the device to end. What remains must still be only comments, processing
    // instructions and white space, as in any well-formed document: it is read by a fresh reader after
    // an empty element that stands in for the document's own, its positions told as the document's.
    void readTail()
    {
        for (;;) {
            QByteArray chunk = readChunk(limits_.chunkBytes);
            if (chunk.isEmpty())
                return;
            const qint64 line = this->line(), column = this->column();
            const QString encoding = documentEncoding();
            const QString start =
                (encoding.isEmpty() ? QString() : QString("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(encoding)) +
                "<_/>";
            QStringEncoder encoder(encoding.isEmpty() ? "UTF-8" : encoding.toLatin1().constData());
            // An encoding Qt cannot write is one that keeps ASCII as it is; the reader knew how to read it.
            QByteArray startBytes = encoder.isValid() ? QByteArray(encoder.encode(start)) : start.toLatin1();
            xml_ = std::make_unique<QXmlStreamReader>();
            tail_ = true;
            lineBase_ = line - 1;
            columnBase_ = column - start.size();
            xml_->addData(startBytes);
            xml_->addData(chunk);
            QXmlStreamReader::TokenType token;
            do {
                token = xml_->readNext();
                if (token == QXmlStreamReader::Invalid) {
                    if (xml_->error() == QXmlStreamReader::PrematureEndOfDocumentError && feed()) {
                        token = QXmlStreamReader::NoToken;
                        continue;
                    }
                    stop(xml_->errorString());
                }
                fedAtToken_ = fed_;
            } while (token != QXmlStreamReader::EndDocument);
        }
    }

    QIODevice& device_;
    const QString& file_;
    const VirtualDjLimits& limits_;
    std::unique_ptr<QXmlStreamReader> xml_;
    qint64 start_ = 0;
    qint64 size_ = 0;
    qint64 fed_ = 0;
    qint64 fedAtToken_ = 0;
    qint64 songs_ = 0;
    int depth_ = 0;
    bool tail_ = false;
    qint64 lineBase_ = 0;
    qint64 columnBase_ = 0;
    QByteArray head_;  // the document's first two bytes
};

}  // namespace

VirtualDjReadError::VirtualDjReadError(const QString& file, const QString& reason, qint64 line, qint64 column,
                                       qint64 songs, qint64 bytesRead, qint64 size)
    : std::runtime_error(QString("The VirtualDJ database \"%1\" cannot be read: %2 (line %3, column %4), after %5, "
                                 "at %6")
                             .arg(file, reason)
                             .arg(line)
                             .arg(column)
                             .arg(songsText(QLocale(), songs), bytesReadText(QLocale(), bytesRead, size))
                             .toStdString()),
      reason_(reason),
      line_(line),
      column_(column),
      songs_(songs),
      bytesRead_(bytesRead)
{
}

bool readVirtualDjSongs(QIODevice& device, const QString& file, const VirtualDjSongFound& found,
                        const VirtualDjReading& reading, const VirtualDjLimits& limits)
{
    ChunkedXml xml(device, file, limits);
    VirtualDjSong song;
    bool inSong = false, haveTags = false, haveInfos = false;
    // Often enough to keep a window alive, rarely enough to cost nothing next to the parsing.
    constexpr unsigned tokensPerReport = 256;
    unsigned tokens = 0;
    for (;;) {
        if (reading && ++tokens % tokensPerReport == 0 && !reading(xml.bytesRead(), xml.size()))
            return false;
        switch (xml.next()) {
        case QXmlStreamReader::StartElement: {
            const int depth = xml.depth();
            const QStringView name = xml.xml().name();
            if (depth == 2 && name == QLatin1String("Song")) {
                song = VirtualDjSong{};
                song.path = xml.xml().attributes().value("FilePath").toString();
                inSong = true;
                haveTags = haveInfos = false;
            } else if (depth == 3 && inSong && !haveTags && name == QLatin1String("Tags")) {
                const QXmlStreamAttributes a = xml.xml().attributes();
                song.artist = a.value("Author").toString();
                song.title = a.value("Title").toString();
                song.genre = a.value("Genre").toString();
                song.album = a.value("Album").toString();
                song.year = a.value("Year").toString();
                haveTags = true;
            } else if (depth == 3 && inSong && !haveInfos && name == QLatin1String("Infos")) {
                song.songLength = xml.xml().attributes().value("SongLength").toString();
                haveInfos = true;
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            // The depth is the parent's once the end tag is read.
            if (xml.depth() == 1 && inSong) {
                inSong = false;
                xml.songRead();
                if (!found(song))
                    return false;
            }
            break;
        case QXmlStreamReader::EndDocument:
            return true;
        default:
            break;
        }
    }
}

bool readVirtualDjSongs(const QString& file, const VirtualDjSongFound& found, const VirtualDjReading& reading,
                        const VirtualDjLimits& limits)
{
    QFile in(file);
    openFile(file, in);
    return readVirtualDjSongs(in, file, found, reading, limits);
}

std::optional<QString> firstSongFilePath(QIODevice& device, const QString& file, const VirtualDjLimits& limits)
{
    try {
        ChunkedXml xml(device, file, limits);
        for (;;) {
            switch (xml.next()) {
            case QXmlStreamReader::StartElement:
                if (xml.depth() == 2 && xml.xml().name() == QLatin1String("Song"))
                    return xml.xml().attributes().value("FilePath").toString();
                break;
            case QXmlStreamReader::EndDocument:
                return std::nullopt;
            default:
                break;
            }
        }
    } catch (const VirtualDjReadError& e) {
        throw std::runtime_error(
            QString("Cannot read \"%1\": %2 (line %3)").arg(file, e.reason()).arg(e.line()).toStdString());
    }
}

std::optional<QString> firstSongFilePath(const QString& databaseFile)
{
    QFile in(databaseFile);
    openFile(databaseFile, in);
    return firstSongFilePath(in, databaseFile);
}

QString bytesReadText(const QLocale& locale, qint64 done, qint64 total)
{
    constexpr qint64 kilobyte = 1024, megabyte = 1024 * 1024;
    const qint64 unit = std::max(total, done) >= 10 * megabyte ? megabyte : kilobyte;
    const QString unitName = unit == megabyte ? "MB" : "KB";
    if (total <= 0)
        return QString("%1 %2").arg(locale.toString(done / unit), unitName);
    return QString("%1 of %2 %3")
        .arg(locale.toString(done / unit), locale.toString((total + unit - 1) / unit), unitName);
}
