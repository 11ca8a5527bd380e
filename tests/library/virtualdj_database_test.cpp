/*
 * Tests for reading a VirtualDJ XML database from an in-memory QBuffer through readVirtualDjSongs
 * and firstSongFilePath. The read helper records each song as "path|artist|title|songLength" and
 * turns a thrown VirtualDjReadError into an Outcome holding its reason, position, song count,
 * bytes read and message. The tests check four things: chunked feeding gives the same songs and
 * errors in UTF-8, ISO-8859-1 and UTF-16; a damaged file reports how far the reading got; an
 * unending token or deep nesting stops at the limits; and firstSongFilePath stops at the first
 * song.
 */
#include "qt_printers.h"
#include "virtualdj_database.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <optional>

namespace {

// What a reading gave: the songs' paths and titles, or the error that stopped it.
struct Outcome {
    // Each entry is "path|artist|title|songLength". songsBefore is the count the error reports as
    // read before it stopped.
    QStringList songs;
    std::optional<QString> reason;
    qint64 line = 0, column = 0, songsBefore = 0, bytesRead = 0;
    QString message;
};

// A normal return must report true. A VirtualDjReadError is caught, so cases can compare the error
// and the songs delivered before it.
Outcome read(const QByteArray& bytes, const VirtualDjLimits& limits = {})
{
    QBuffer buffer;
    buffer.setData(bytes);
    EXPECT_TRUE(buffer.open(QIODevice::ReadOnly));
    Outcome out;
    try {
        EXPECT_TRUE(readVirtualDjSongs(
            buffer, "database.xml",
            [&](const VirtualDjSong& s) {
                out.songs << s.path + "|" + s.artist + "|" + s.title + "|" + s.songLength;
                return true;
            },
            {}, limits));
    } catch (const VirtualDjReadError& e) {
        out.reason = e.reason();
        out.line = e.line();
        out.column = e.column();
        out.songsBefore = e.songs();
        out.bytesRead = e.bytesRead();
        out.message = QString::fromUtf8(e.what());
    }
    return out;
}

// The first song's title uses &amp;, which must come out as "T&1". The second song has a Poi
// element before Tags and no Infos, so its length is empty.
const QByteArray twoSongs = R"(<?xml version="1.0" encoding="UTF-8"?>
<VirtualDJ_Database Version="8.2">
 <Song FilePath="/m/a.mp3"><Tags Author="A" Title="T&amp;1"/><Infos SongLength="200.5"/></Song>
 <Song FilePath="/m/b.mp3"><Poi Pos="1"/><Tags Author="B" Title="T2"/></Song>
</VirtualDJ_Database>
)";

TEST(VirtualDjDatabase, ChunkBoundariesChangeNeitherTheSongsNorTheErrors)
{
    // Fed in chunks, the reader ends its document as soon as its data runs out after the document
    // element; what follows must still be read and judged, wherever a chunk ends.
    const struct {
        const char* name;
        QByteArray tail;  // after twoSongs
        bool wellFormed;
    } cases[] = {
        {"nothing more", "", true},
        {"comments, instructions and space", "<!-- saved at the caf\xC3\xA9 -->\n<?pi x?>\n  \n", true},
        {"a second document element", "<Other/>\n", false},
        {"text", "stray\n", false},
        {"a comment never closed", "<!-- saved", false},
    };
    // The same document in other encodings, each declared.
    const auto encoded = [](const QByteArray& utf8, const char* encoding) {
        QString text = QString::fromUtf8(utf8);
        text.replace("encoding=\"UTF-8\"", QString("encoding=\"%1\"").arg(encoding));
        if (QByteArray(encoding) == "UTF-8")
            return text.toUtf8();
        if (QByteArray(encoding) == "ISO-8859-1")
            return text.toLatin1();
        QByteArray bytes("\xFF\xFE");
        bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return bytes;
    };
    for (const auto& c : cases)
        for (const char* encoding : {"UTF-8", "ISO-8859-1", "UTF-16"}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(encoding);
            const QByteArray document = encoded(twoSongs + c.tail, encoding);
            const Outcome whole = read(document);
            EXPECT_EQ(whole.songs, (QStringList{"/m/a.mp3|A|T&1|200.5", "/m/b.mp3|B|T2|"}));
            // A reason is present exactly when the tail makes the document not well-formed. The
            // two songs are still delivered before the error.
            EXPECT_EQ(!whole.reason, c.wellFormed) << whole.message.toStdString();
            // Chunks of 1 to 7 bytes split multi-byte characters, markup and the tail itself. 200
            // bytes ends mid-document.
            for (const qint64 chunk : {1, 2, 3, 7, 64, 200}) {
                SCOPED_TRACE(chunk);
                VirtualDjLimits limits;
                limits.chunkBytes = chunk;
                const Outcome split = read(document, limits);
                EXPECT_EQ(split.songs, whole.songs);
                EXPECT_EQ(split.reason, whole.reason);
                EXPECT_EQ(split.line, whole.line);
                EXPECT_EQ(split.column, whole.column);
            }
        }
}

TEST(VirtualDjDatabase, ADamagedFileSaysHowFarTheReadingGot)
{
    const QByteArray cut = twoSongs.left(twoSongs.indexOf("</VirtualDJ_Database>")) + "<Song FilePath=\"/m/c";
    const Outcome out = read(cut);
    EXPECT_EQ(out.songs.size(), 2);
    EXPECT_EQ(out.songsBefore, 2);
    EXPECT_EQ(out.line, 5);
    EXPECT_EQ(out.bytesRead, cut.size());
    EXPECT_EQ(out.message, QString("The VirtualDJ database \"database.xml\" cannot be read: Premature end of document. "
                                   "(line 5, column %1), after 2 songs, at 0 of 1 KB")
                               .arg(out.column));

    // The read amount is rounded down, so 45 MB plus 1 byte shows 45. With a total of 0, the "of"
    // part is dropped.
    EXPECT_EQ(bytesReadText(QLocale::c(), 45 * 1024 * 1024 + 1, 310 * 1024 * 1024), "45 of 310 MB");
    EXPECT_EQ(bytesReadText(QLocale::c(), 3 * 1024, 0), "3 KB");
}

TEST(VirtualDjDatabase, APieceThatNeverEndsStopsAtTheBoundHavingReadLittleOfIt)
{
    // Each would make a reader fed from the whole file buffer all of it; here the bound is lowered to
    // 4 KB and each piece runs on for 1 MB.
    const QByteArray head = "<VirtualDJ_Database><Song FilePath=\"/m/a.mp3\"/>";
    const QByteArray run(1024 * 1024, 'x');
    QByteArray nested;
    for (int i = 0; i < 1000; ++i)
        nested += "<Song>";
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
        int songsBefore = 1;
    } cases[] = {
        {"attribute", head + "<Song FilePath=\"" + run + "\"/></VirtualDJ_Database>",
         "a single element, text or comment runs on for more than 4 KB without ending"},
        {"comment", head + "<!-- " + run,
         "a single element, text or comment runs on for more than 4 KB without ending"},
        {"text", head + run + "</VirtualDJ_Database>",
         "a single element, text or comment runs on for more than 4 KB without ending"},
        {"DTD", "<!DOCTYPE d [<!-- " + run + " -->]>" + head + "</VirtualDJ_Database>",
         "a single element, text or comment runs on for more than 4 KB without ending", 0},
        {"nesting", head + nested, "elements are nested more than 64 deep"},
    };
    // With a 4 KB token bound and 1 KB chunks, the reading must stop within 6144 bytes. Each piece
    // is 1 MB, so most of it is left unread.
    VirtualDjLimits limits;
    limits.tokenBytes = 4 * 1024;
    limits.chunkBytes = 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = read(c.bytes, limits);
        EXPECT_EQ(out.reason, QString(c.reason)) << out.message.toStdString();
        EXPECT_LE(out.bytesRead, limits.tokenBytes + 2 * limits.chunkBytes);
        // Only the DTD case has 0 songs before the error, because its comment comes ahead of the
        // head song.
        EXPECT_EQ(out.songsBefore, c.songsBefore);
    }
    // Within the bound, a long attribute is read whole.
    EXPECT_EQ(read(head + "<Song FilePath=\"" + run + "\"/></VirtualDJ_Database>").songs.size(), 2);
}

TEST(VirtualDjDatabase, TheFirstSongsPathReadsNoFurtherThanThatSong)
{
    QBuffer buffer;
    // The undefined entity in the first song's Tags would be an error if read. The path is still
    // returned, so reading stops once the song's FilePath is known.
    buffer.setData("<VirtualDJ_Database><Song FilePath=\"/m/first.mp3\"><Tags Title=\"&undefined;\"/>");
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_EQ(firstSongFilePath(buffer, "database.xml"), std::optional<QString>("/m/first.mp3"));

    QBuffer none;
    none.setData("<VirtualDJ_Database><Other/></VirtualDJ_Database>");
    ASSERT_TRUE(none.open(QIODevice::ReadOnly));
    // A document with no Song gives nullopt rather than an error.
    EXPECT_EQ(firstSongFilePath(none, "database.xml"), std::nullopt);

    QBuffer broken;
    broken.setData("<VirtualDJ_Database>\n<Other");
    ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
    try {
        firstSongFilePath(broken, "database.xml");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // This error names the file and gives the line only, unlike the message from
        // readVirtualDjSongs.
        EXPECT_STREQ(e.what(), "Cannot read \"database.xml\": Premature end of document. (line 2)");
    }
}

}  // namespace
