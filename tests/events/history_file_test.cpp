/*
 * Tests reading and naming of M3U history files. readHistory fills a vector of PlayedSong from a
 * QIODevice, taking lines in pairs: an information line, whose title, artist and time tags
 * readInformationLine copies, followed by a path line. readBytes writes raw bytes to a real file
 * and reads them back, so each case goes through a file device. The cases fix line endings, the
 * one encoding chosen for the whole file, the refusal of NUL bytes, the byte cap per line, the cap
 * on songs, and reading from a device's current position.
 */
#include "history_file.h"
#include "qt_printers.h"
#include "test_env.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

namespace {

// title, artist, path, playTime: compared and printed as one list.
QStringList fieldsOf(const PlayedSong& s)
{
    return {s.title, s.artist, s.path, s.playTime};
}

std::vector<QStringList> fieldsOf(const std::vector<PlayedSong>& songs)
{
    std::vector<QStringList> all;
    for (const PlayedSong& s : songs)
        all.push_back(fieldsOf(s));
    return all;
}

// A literal's bytes, NULs included.
template <std::size_t N>
QByteArray bytes(const char (&literal)[N])
{
    // N counts the terminating NUL, so N - 1 is the literal's length; passing the length keeps
    // embedded NULs that a plain const char* constructor would stop at.
    return QByteArray(literal, N - 1);
}

struct Read {
    HistoryRead result = HistoryRead::failed;
    std::vector<PlayedSong> songs;
};

Read readBytes(const QByteArray& content)
{
    // Named as a history file of 5 August 2024 would be, although readHistory receives only the
    // opened device.
    const QString path = freshFolder("history") + "/2024-08-5.m3u";
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
    out.close();
    // The file is reopened after close, so every byte written is in the file before reading
    // starts.
    QFile in(path);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    Read read;
    read.songs.push_back({"stale", "", "", ""});  // what the vector held before goes
    read.result = readHistory(in, read.songs);
    return read;
}

// Gives the result as text so that EXPECT_STREQ prints a name on a mismatch; "?" covers any value
// outside the three enumerators.
const char* resultName(HistoryRead r)
{
    switch (r) {
    case HistoryRead::complete:
        return "complete";
    case HistoryRead::failed:
        return "failed";
    case HistoryRead::tooManySongs:
        return "tooManySongs";
    }
    return "?";
}

TEST(HistoryFile, NamedAfterTheDayWithoutLeadingZeroInTheDay)
{
    // The month keeps its leading zero and the day drops it: 1 December 2026 gives 2026-12-1.m3u.
    const struct {
        QDate day;
        const char* name;
    } cases[] = {
        {QDate(2024, 8, 5), "2024-08-5.m3u"},
        {QDate(2024, 11, 10), "2024-11-10.m3u"},
        {QDate(2025, 1, 31), "2025-01-31.m3u"},
        {QDate(2026, 12, 1), "2026-12-1.m3u"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(historyFileName(c.day), c.name) << c.day.toString(Qt::ISODate).toStdString();
}

TEST(HistoryFile, InformationLineTags)
{
    // Each tag is looked up on its own: the first opening tag of exactly that case, then the first
    // closing tag after it; with no closing tag the field stays empty, and the text between the
    // tags is neither unescaped nor trimmed.
    const struct {
        const char* what;
        const char* line;
        const char* title;
        const char* artist;
        const char* playTime;
    } cases[] = {
        {"VirtualDJ's line",
         "#EXTVDJ:<time>21:04</time><lastplaytime>1765836243</lastplaytime><filesize>123</filesize>"
         "<artist>Maroon 5</artist><title>Sunday Morning</title>",
         "Sunday Morning", "Maroon 5", "21:04"},
        {"only a title pair", "<title>A</title>", "A", "", ""},
        {"a title opened and never closed", "<time>1:02</time><title>A", "", "", "1:02"},
        {"tags are matched case-sensitively", "<Title>A</Title><ARTIST>B</ARTIST><time>3</time>", "", "", "3"},
        {"the first opening tag counts, then the first closing one after it",
         "</title><title>A</title><title>B</title>", "A", "", ""},
        {"an empty pair", "<artist></artist>", "", "", ""},
        {"text between the tags is taken as it stands", "<title> Rock &amp; Roll <3 </title>", " Rock &amp; Roll <3 ",
         "", ""},
        {"a header line", "#EXTM3U", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fields the line lacks become empty rather than keeping "old", while the path, which no
        // information line sets, stays "kept".
        PlayedSong song{"old", "old", "kept", "old"};
        readInformationLine(QString::fromUtf8(c.line), song);
        EXPECT_EQ(song.title, QString::fromUtf8(c.title));
        EXPECT_EQ(song.artist, QString::fromUtf8(c.artist));
        EXPECT_EQ(song.playTime, QString::fromUtf8(c.playTime));
        EXPECT_EQ(song.path, "kept");
    }
}

TEST(HistoryFile, LinePairsBecomeSongs)
{
    const QByteArray first = "#EXTVDJ:<time>21:04</time><artist>Maroon 5</artist><title>Sunday Morning</title>";
    const QByteArray second = "#EXTVDJ:<time>21:08</time><artist>Journey</artist><title>Don't Stop</title>";
    const QStringList one = {"Sunday Morning", "Maroon 5", "/music/Maroon 5/Sunday Morning.mp3", "21:04"};
    const QStringList two = {"Don't Stop", "Journey", "/music/Journey/Don't Stop.mp3", "21:08"};
    const QByteArray path1 = one[2].toUtf8(), path2 = two[2].toUtf8();
    // Lines pair strictly by position, with no check of what either line looks like, so a header
    // line shifts every pair by one and each information line lands in a path field.
    const struct {
        const char* what;
        QByteArray content;
        std::vector<QStringList> songs;
    } cases[] = {
        {"two pairs, LF", first + "\n" + path1 + "\n" + second + "\n" + path2 + "\n", {one, two}},
        {"two pairs, CR LF", first + "\r\n" + path1 + "\r\n" + second + "\r\n" + path2 + "\r\n", {one, two}},
        {"no line ending after the last line", first + "\n" + path1 + "\n" + second + "\n" + path2, {one, two}},
        {"three lines give two songs, the second without a path",
         first + "\n" + path1 + "\n" + second + "\n",
         {one, {"Don't Stop", "Journey", "", "21:08"}}},
        {"a single line", first, {{"Sunday Morning", "Maroon 5", "", "21:04"}}},
        {"a header line takes the first line of the pairs",
         "#EXTM3U\n" + first + "\n" + path1 + "\n" + second + "\n",
         {{"", "", QString::fromUtf8(first), ""}, {"", "", QString::fromUtf8(second), ""}}},
        {"an empty file", "", {}},
        {"empty lines are pairs too", "\n\n\r\n", {{"", "", "", ""}, {"", "", "", ""}}},
        {"a carriage return inside a line stays", "<title>A\rB</title>\npath\n", {{"A\rB", "", "path", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A lone CR stays inside its line because only LF or CR LF ends one; the three empty lines
        // of "\n\n\r\n" pair the first two and leave the third as a song without a path.
        const Read read = readBytes(c.content);
        EXPECT_STREQ(resultName(read.result), "complete");
        EXPECT_EQ(fieldsOf(read.songs), c.songs);
    }
}

TEST(HistoryFile, Utf8WhenValidOtherwiseWindows1252)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    // "Beyoncé – Crème €" in each encoding: é, è and € differ, the en dash too.
    const QByteArray utf8 = "<artist>Beyonc\xC3\xA9</artist><title>Cr\xC3\xA8me \xE2\x80\x93 \xE2\x82\xAC</title>";
    const QByteArray ansi = "<artist>Beyonc\xE9</artist><title>Cr\xE8me \x96 \x80</title>";
    const QString artist = QString::fromUtf8("Beyonc\xC3\xA9");
    const QString title = QString::fromUtf8("Cr\xC3\xA8me \xE2\x80\x93 \xE2\x82\xAC");
    const QByteArray utf8Path = "/music/Beyonc\xC3\xA9.mp3";
    // The encoding is chosen once for the whole file: UTF-8, with any byte-order mark dropped,
    // when every byte is valid UTF-8, and Windows-1252 otherwise; an overlong form counts as
    // invalid, so its two bytes become two 8-bit characters.
    const struct {
        const char* what;
        QByteArray content;
        std::vector<QStringList> songs;
    } cases[] = {
        {"UTF-8", utf8 + "\n" + utf8Path + "\n", {{title, artist, "/music/Beyoncé.mp3", ""}}},
        {"UTF-8 with a byte-order mark",
         bom + utf8 + "\r\n" + utf8Path + "\r\n",
         {{title, artist, "/music/Beyoncé.mp3", ""}}},
        {"Windows-1252", ansi + "\n/music/Beyonc\xE9.mp3\n", {{title, artist, "/music/Beyoncé.mp3", ""}}},
        // A file is decoded one way: the UTF-8 look of the first song is read as the 8-bit text it is.
        {"8-bit bytes after lines that looked like UTF-8",
         utf8 + "\n" + utf8Path + "\n" + ansi + "\n",
         {{QStringLiteral("Cr\u00C3\u00A8me \u00E2\u20AC\u201C \u00E2\u201A\u00AC"),
           QStringLiteral("Beyonc\u00C3\u00A9"), QStringLiteral("/music/Beyonc\u00C3\u00A9.mp3"), ""},
          {title, artist, "", ""}}},
        {"an overlong UTF-8 form is no UTF-8",
         "<title>\xC0\xAF</title>\n",
         {{QStringLiteral("\u00C0\u00AF"), "", "", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = readBytes(c.content);
        EXPECT_STREQ(resultName(read.result), "complete");
        EXPECT_EQ(fieldsOf(read.songs), c.songs);
    }
}

TEST(HistoryFile, ABinaryFileIsNoHistory)
{
    // Any NUL byte fails the read; songs read before the NUL stay, one in the last case, and the
    // stale entry is gone in every case.
    const struct {
        const char* what;
        QByteArray content;
        std::size_t songsKept;
    } cases[] = {
        {"bytes with NULs and no line breaks", bytes("\x00\x01\xFF\xFE\x89PNG").repeated(1000), 0},
        {"UTF-16 text", bytes("\xFF\xFE<\0t\0i\0t\0l\0e\0>\0A\0\n\0"), 0},
        {"a NUL after a song", bytes("<title>A</title>\npath\n<title>B\0</title>\n"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = readBytes(c.content);
        EXPECT_STREQ(resultName(read.result), "failed");
        EXPECT_EQ(read.songs.size(), c.songsKept);
    }
}

TEST(HistoryFile, LongLinesKeepTheirStart)
{
    const QByteArray info = "<title>A</title>";
    // A path of a few megabytes without a line break, then a pair that must still be read as one.
    const QByteArray longPath = "/" + QByteArray(3 * 1024 * 1024, 'x');
    Read read = readBytes(info + "\n" + longPath + "\r\n<title>B</title>\n/b.mp3\n");
    EXPECT_STREQ(resultName(read.result), "complete");
    ASSERT_EQ(read.songs.size(), 2u);
    // Only the first maxHistoryLineBytes bytes of the long line are kept and the rest up to the
    // line end is skipped, so the next information line still starts a pair.
    EXPECT_EQ(read.songs[0].path.toLatin1(), longPath.left(maxHistoryLineBytes));
    EXPECT_EQ(fieldsOf(read.songs[1]), (QStringList{"B", "", "/b.mp3", ""}));

    // Exactly the limit, ended by CR LF, is kept whole.
    const QByteArray full(maxHistoryLineBytes, 'y');
    read = readBytes(info + "\n" + full + "\r\n");
    ASSERT_EQ(read.songs.size(), 1u);
    EXPECT_EQ(read.songs[0].path.toLatin1(), full);

    // A cut inside a two-byte character drops that character and leaves the file UTF-8.
    const QByteArray accents = "<title>\xC3\xA9</title>\n/" + QByteArray("\xC3\xA9").repeated(maxHistoryLineBytes);
    read = readBytes(accents + "\n");
    EXPECT_STREQ(resultName(read.result), "complete");
    ASSERT_EQ(read.songs.size(), 1u);
    EXPECT_EQ(read.songs[0].title, QString::fromUtf8("\xC3\xA9"));
    // With a limit of 10, the slash and four characters fill 9 bytes and the tenth byte, the first
    // half of a fifth character, is dropped, giving (10 - 1) / 2 = 4; an odd limit cuts between
    // characters and gives the same count.
    EXPECT_EQ(read.songs[0].path, "/" + QString::fromUtf8("\xC3\xA9").repeated((maxHistoryLineBytes - 1) / 2));
}

TEST(HistoryFile, MoreSongsThanADayHoldsStopTheReading)
{
    const QByteArray pair = "<title>T</title>\n/t.mp3\n";
    // Exactly maxHistorySongs pairs are accepted; the extra "\n" adds one empty line, a song
    // beyond the cap, which ends the reading with tooManySongs and keeps no more songs than the
    // cap.
    Read read = readBytes(pair.repeated(maxHistorySongs));
    EXPECT_STREQ(resultName(read.result), "complete");
    EXPECT_EQ(read.songs.size(), maxHistorySongs);

    read = readBytes(pair.repeated(maxHistorySongs) + "\n");
    EXPECT_STREQ(resultName(read.result), "tooManySongs");
    EXPECT_LE(read.songs.size(), maxHistorySongs);
}

TEST(HistoryFile, AnyDeviceIsReadFromItsPositionAndOnlyAnEightBitOneNeedsToSeek)
{
    const QByteArray utf8 = "<title>Cr\xC3\xA8me</title>\n/c.mp3\n";
    const QByteArray ansi = "<title>Cr\xE8me</title>\n/c.mp3\n";
    const std::vector<QStringList> creme = {{QString::fromUtf8("Cr\xC3\xA8me"), "", "/c.mp3", ""}};
    // Bytes before the device's position, which are no part of the history.
    const QByteArray before = "<title>not this</title>\n";
    // readHistory starts at the device's current position and, when the bytes are not UTF-8, reads
    // them again from that position; a buffer can seek back to it but a pipe cannot, so 8-bit text
    // from a pipe fails and leaves no songs.
    const struct {
        const char* what;
        QByteArray history;
        bool sequential;
        const char* result;
        std::vector<QStringList> songs;
    } cases[] = {
        {"UTF-8 in a buffer", utf8, false, "complete", creme},
        {"8-bit in a buffer, read again from the position", ansi, false, "complete", creme},
        {"UTF-8 in a pipe", utf8, true, "complete", creme},
        {"8-bit in a pipe", ansi, true, "failed", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A pipe holds the few bytes written to it before its reader starts.
        int ends[2] = {-1, -1};
        // All bytes go into the pipe before it is opened for reading and the write end is then
        // closed, so the reader gets them followed by end of file.
        ASSERT_EQ(::pipe(ends), 0);
        QFile pipe;
        QBuffer buffer;
        QIODevice& device = c.sequential ? static_cast<QIODevice&>(pipe) : buffer;
        if (c.sequential) {
            const QByteArray all = before + c.history;
            ASSERT_EQ(::write(ends[1], all.constData(), all.size()), all.size());
            ASSERT_TRUE(pipe.open(ends[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        } else {
            ::close(ends[0]);
            buffer.setData(before + c.history);
            ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        }
        ::close(ends[1]);
        ASSERT_EQ(device.isSequential(), c.sequential);
        // Reading the prefix moves the position past it, so the "not this" song must not appear in
        // the result.
        ASSERT_EQ(device.read(before.size()), before);
        // The stale entry shows that the vector is replaced, even when the read fails.
        std::vector<PlayedSong> songs{{"stale", "", "", ""}};
        EXPECT_STREQ(resultName(readHistory(device, songs)), c.result);
        EXPECT_EQ(fieldsOf(songs), c.songs);
    }
}

}  // namespace
