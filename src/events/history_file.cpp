#include "history_file.h"

#include "windows1252.h"

#include <QFileDevice>
#include <QLatin1String>
#include <QStringDecoder>

#include <optional>
#include <string_view>

namespace {

enum class Charset { utf8, windows1252 };

enum class LineRead { line, end, failed };

struct Line {
    QByteArray bytes;  // without its line ending, at most maxHistoryLineBytes
    bool cut = false;  // the line was longer and lost its end
};

// Only a file device keeps a read error to be asked about; any other tells one by a read that gives -1.
bool readFailed(const QIODevice& device)
{
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    return file && file->error() != QFileDevice::NoError;
}

// Reads one line and keeps at most maxHistoryLineBytes of it. The rest of a longer line is read in
// chunks and dropped, so a file without any line break costs no more memory than one kept line.
LineRead readLine(QIODevice& file, Line& line)
{
    line.bytes.clear();
    line.cut = false;
    if (file.atEnd())
        return readFailed(file) ? LineRead::failed : LineRead::end;
    // Room for the kept bytes and a CR LF, so the ending is recognised even after a full-length line.
    const qsizetype keep = maxHistoryLineBytes + 2;
    char chunk[4096];
    bool dropped = false;
    while (!file.atEnd()) {
        const qint64 n = file.readLine(chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0 || readFailed(file))
                return LineRead::failed;
            break;
        }
        const qsizetype room = keep - line.bytes.size();
        line.bytes.append(chunk, qMin<qsizetype>(n, room));
        dropped = dropped || n > room;
        if (chunk[n - 1] == '\n')
            break;
    }
    if (readFailed(file))
        return LineRead::failed;
    if (!dropped) {
        if (line.bytes.endsWith('\n'))
            line.bytes.chop(1);
        if (line.bytes.endsWith('\r'))
            line.bytes.chop(1);
    }
    if (dropped || line.bytes.size() > maxHistoryLineBytes) {
        line.bytes.truncate(maxHistoryLineBytes);
        line.cut = true;
    }
    return LineRead::line;
}

// Where a line cut at the byte limit ends inside a UTF-8 character, the length without that partial
// character, so the cut is not taken for an encoding fault.
qsizetype completeUtf8Length(const QByteArray& bytes)
{
    qsizetype lead = bytes.size();
    int continuation = 0;
    while (lead > 0 && continuation < 3 && (uchar(bytes[lead - 1]) & 0xC0) == 0x80) {
        --lead;
        ++continuation;
    }
    if (lead == 0)
        return bytes.size();
    const uchar first = uchar(bytes[lead - 1]);
    const int length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return length > 1 && continuation + 1 < length ? lead - 1 : bytes.size();
}

// False when UTF-8 was asked for and the bytes are not UTF-8.
bool decode(Line& line, Charset charset, QString& text)
{
    if (charset == Charset::windows1252) {
        const std::string_view bytes(line.bytes.constData(), static_cast<std::size_t>(line.bytes.size()));
        text = QString::fromStdU16String(tandrel::id3::AnsiToUnicode(bytes));
        return true;
    }
    if (line.cut)
        line.bytes.truncate(completeUtf8Length(line.bytes));
    // The file's byte-order mark is taken off before; one at the start of a later line is text.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    text = utf8(line.bytes);
    return !utf8.hasError();
}

enum class Pass { complete, failed, tooManySongs, notUtf8 };

Pass readPairs(QIODevice& file, Charset charset, std::vector<PlayedSong>& songs)
{
    Line line;
    QString text;
    bool first = true;
    // One line of the pair; a NUL byte never stands in a history, whose text it would cut, so a file
    // holding one is no history (a binary file, or UTF-16 text).
    const auto next = [&]() -> std::optional<Pass> {
        switch (readLine(file, line)) {
        case LineRead::end:
            return Pass::complete;
        case LineRead::failed:
            return Pass::failed;
        case LineRead::line:
            break;
        }
        if (line.bytes.contains('\0'))
            return Pass::failed;
        if (first && line.bytes.startsWith("\xEF\xBB\xBF"))
            line.bytes.remove(0, 3);
        first = false;
        if (!decode(line, charset, text))
            return Pass::notUtf8;
        return std::nullopt;
    };
    for (;;) {
        if (const auto stop = next())
            return *stop;
        if (songs.size() == maxHistorySongs)
            return Pass::tooManySongs;
        songs.emplace_back();
        readInformationLine(text, songs.back());
        if (const auto stop = next())
            return *stop;
        songs.back().path = text;
    }
}

QString tagValue(const QString& line, QLatin1String open, QLatin1String close)
{
    const qsizetype at = line.indexOf(open);
    if (at < 0)
        return {};
    const qsizetype from = at + open.size();
    const qsizetype end = line.indexOf(close, from);
    return end < 0 ? QString() : line.mid(from, end - from);
}

}  // namespace

QString historyFileName(const QDate& day)
{
    return day.toString(u"yyyy-MM-d") + ".m3u";
}

void readInformationLine(const QString& line, PlayedSong& song)
{
    song.playTime = tagValue(line, QLatin1String("<time>"), QLatin1String("</time>"));
    song.title = tagValue(line, QLatin1String("<title>"), QLatin1String("</title>"));
    song.artist = tagValue(line, QLatin1String("<artist>"), QLatin1String("</artist>"));
}

HistoryRead readHistory(QIODevice& file, std::vector<PlayedSong>& songs)
{
    songs.clear();
    const qint64 start = file.pos();
    // UTF-8 is tried first, as VirtualDJ writes it; the first line that is not UTF-8 shows an 8-bit
    // file, which is then read again from its start, so that all of it is decoded one way.
    Pass pass = readPairs(file, Charset::utf8, songs);
    if (pass == Pass::notUtf8) {
        songs.clear();
        pass = !file.isSequential() && file.seek(start) ? readPairs(file, Charset::windows1252, songs) : Pass::failed;
    }
    switch (pass) {
    case Pass::complete:
        return HistoryRead::complete;
    case Pass::tooManySongs:
        return HistoryRead::tooManySongs;
    case Pass::failed:
    case Pass::notUtf8:
        break;
    }
    return HistoryRead::failed;
}
