// VirtualDJ's database.xml, which another program writes, read by Add Music: its counting pass and its
// import pass, into a real songs table. A file that is not well-formed XML imports nothing and says why;
// one that is gives rows whose texts fit their columns, one per Song element at most.
#include "music_import.h"
#include "song_repository.h"
#include "tag_columns.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdlib>

using namespace tandrel::library;

namespace {

struct Workspace {
    QTemporaryDir dir;
    SongRepository songs;
    QString databaseXml;

    Workspace()
    {
        if (!dir.isValid())
            std::abort();
        databaseXml = dir.filePath("database.xml");
        songs.conMDBBeforeConnect(dir.filePath("songs.db"));
        songs.openMusicDatabase();
    }
};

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static Workspace workspace;
    const QByteArray bytes(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    {
        QFile file(workspace.databaseXml);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    }
    workspace.songs.resetSongs();

    Tprofile profile;
    profile.use_vdj = true;
    profile.folder_vdj = workspace.databaseXml;
    const MusicImport::Result result = MusicImport(workspace.songs, profile).run();
    const std::vector<Tsong> rows = workspace.songs.loadSongs();

    if (!wellFormed(bytes)) {
        // The counting pass reads the whole file before the first insert.
        if (!rows.empty() || result.failure.isEmpty())
            std::abort();
        return 0;
    }
    if (rows.size() > static_cast<std::size_t>(result.found))
        std::abort();
    for (const Tsong& song : rows)
        if (!fits(song.title, TitleWidth) || !fits(song.artist, ArtistWidth) || !fits(song.album, AlbumWidth) ||
            !fits(song.path, LocationWidth) || !fits(song.genre, GenreWidth) || !fits(song.year, YearWidth))
            std::abort();
    return 0;
}
