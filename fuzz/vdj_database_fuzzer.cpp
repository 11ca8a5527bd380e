// VirtualDJ's database.xml, which another program writes, read as Add Music reads it: the counting pass,
// then the import pass turning each entry into a song record. Whatever the bytes, the reading either
// stops with its own error or reaches the end of a well-formed document; both passes see the same songs,
// and every record's texts fit their columns.
#include "music_import.h"
#include "tag_columns.h"
#include "virtualdj_database.h"

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

using namespace tandrel::library;

namespace {

// Whether the whole input is well-formed XML, as a reader that takes it in one piece sees it.
bool wellFormed(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd())
        xml.readNext();
    return !xml.hasError();
}

bool fits(const QString& text, std::size_t width)
{
    return static_cast<std::size_t>(text.size()) <= width;
}

// One pass over the bytes, from their start, in chunks small enough that the seeds span several.
bool readPass(QByteArray& bytes, const VirtualDjSongFound& song)
{
    QBuffer device(&bytes);
    if (!device.open(QIODevice::ReadOnly))
        std::abort();
    VirtualDjLimits limits;
    limits.chunkBytes = 512;
    return readVirtualDjSongs(device, "database.xml", song, {}, limits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    QByteArray bytes(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    qint64 counted = 0;
    try {
        if (!readPass(bytes, [&](const VirtualDjSong&) {
                ++counted;
                return true;
            }))
            std::abort();  // nothing asked it to stop
    } catch (const VirtualDjReadError& e) {
        // A refusal must say where, and cannot have read more songs than it handed out.
        if (e.reason().isEmpty() || e.songs() != counted)
            std::abort();
        return 0;
    }
    // Bounds aside (deep nesting, a piece past 16 MB), the chunked reading agrees with a whole one.
    if (!wellFormed(bytes))
        std::abort();

    qint64 imported = 0;
    readPass(bytes, [&](const VirtualDjSong& entry) {
        ++imported;
        try {
            const Tsong song = MusicImport::songFrom(entry);
            if (!fits(song.title, TitleWidth) || !fits(song.artist, ArtistWidth) || !fits(song.album, AlbumWidth) ||
                !fits(song.path, LocationWidth) || !fits(song.genre, GenreWidth) || !fits(song.year, YearWidth))
                std::abort();
        } catch (const std::runtime_error&) {
            // A SongLength that is no number stops the import with its own message.
        }
        return true;
    });
    if (imported != counted)
        std::abort();
    return 0;
}
