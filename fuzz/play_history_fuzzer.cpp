// VirtualDJ's play history of a day, read for Upload Played List. Whatever the file holds, the reading
// stops within its bounds, gives texts without NUL bytes and no longer than a kept line, reads the same
// way twice, and what it gives becomes a savePlaylist body the service can read back song for song.
#include "history_file.h"
#include "service_commands.h"

#include <QBuffer>
#include <QByteArray>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>

namespace {

bool sane(const QString& text)
{
    return text.size() <= maxHistoryLineBytes && !text.contains(QChar(0));
}

HistoryRead read(QByteArray& bytes, std::vector<PlayedSong>& songs)
{
    QBuffer device(&bytes);
    if (!device.open(QIODevice::ReadOnly))
        std::abort();
    return readHistory(device, songs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    QByteArray bytes(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    std::vector<PlayedSong> songs;
    const HistoryRead result = read(bytes, songs);
    if (songs.size() > maxHistorySongs)
        std::abort();
    for (const PlayedSong& song : songs)
        if (!sane(song.title) || !sane(song.artist) || !sane(song.playTime) || !sane(song.path))
            std::abort();

    std::vector<PlayedSong> again;
    if (read(bytes, again) != result || again.size() != songs.size())
        std::abort();
    for (std::size_t i = 0; i < songs.size(); ++i)
        if (again[i].title != songs[i].title || again[i].artist != songs[i].artist || again[i].path != songs[i].path ||
            again[i].playTime != songs[i].playTime)
            std::abort();

    if (result == HistoryRead::complete) {
        const nlohmann::json body = nlohmann::json::parse(savePlaylistBody("fuzz", songs).toStdString());
        if (body.at("songs").size() != songs.size())
            std::abort();
    }
    return 0;
}
