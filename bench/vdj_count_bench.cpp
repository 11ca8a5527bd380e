// Times Add Music's counting pass over VirtualDJ's database.xml and shows that its memory stays flat
// whatever the file's size.
//   vdj_count_bench FILE           counts the songs of an existing database.xml
//   vdj_count_bench [--mb SIZE]    writes a database.xml of about SIZE MB (default 1024) to a temporary
//                                  folder, counts its songs, then removes it
// Prints one line: songs, seconds, MB/s and the peak resident memory of the process.
#include "virtualdj_database.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

long PeakKiB()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Song elements shaped like VirtualDJ 8's: a path, Tags, Infos, a Scan, a comment and cue points, with
// texts that differ from song to song and a few entities, about 900 bytes each.
bool WriteDatabase(const QString& file, qint64 bytes)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    block += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VirtualDJ_Database Version=\"8.2\">\n";
    const char* genres[] = {"House", "Techno", "Pop", "Hip-Hop", "R&amp;B", "Drum &amp; Bass", "Latin", "Rock"};
    qint64 written = 0;
    for (qint64 i = 0; written + block.size() < bytes; ++i) {
        const qint64 artist = i % 9973, album = i % 3001;
        block +=
            QString(" <Song FilePath=\"C:\\Users\\DJ\\Music\\Artist %1\\Album %2\\%3 - Track %4 (Extended Mix).mp3\" "
                    "FileSize=\"%5\" Flag=\"1\">\n"
                    "  <Tags Author=\"Artist %1 &amp; Friends\" Title=\"Track %4 (Extended Mix)\" Genre=\"%6\" "
                    "Album=\"Album %2\" Year=\"%7\" Bpm=\"0.468750\" Key=\"Am\" Flag=\"1\" />\n"
                    "  <Infos SongLength=\"%8.%9\" LastModified=\"1690000000\" FirstSeen=\"1690000000\" "
                    "FirstPlay=\"1691000000\" LastPlay=\"1700000000\" PlayCount=\"%10\" Bitrate=\"320\" "
                    "Cover=\"1\" />\n"
                    "  <Comment>Played at the club, crowd favourite &lt;3</Comment>\n"
                    "  <Scan Version=\"801\" Bpm=\"0.468750\" AltBpm=\"0.234375\" Volume=\"1.052\" Key=\"Am\" "
                    "Flag=\"32768\" />\n"
                    "  <Poi Pos=\"0.023\" Type=\"beatgrid\" />\n"
                    "  <Poi Name=\"Cue 1\" Pos=\"32.512\" Num=\"1\" />\n"
                    "  <Poi Name=\"Drop\" Pos=\"96.004\" Num=\"2\" />\n"
                    " </Song>\n")
                .arg(artist)
                .arg(album)
                .arg(i % 100, 2, 10, QChar('0'))
                .arg(i)
                .arg(6000000 + i % 4000000)
                .arg(genres[i % 8])
                .arg(1970 + i % 55)
                .arg(120 + i % 300)
                .arg(i % 1000, 3, 10, QChar('0'))
                .arg(i % 40)
                .toUtf8();
        if (block.size() >= 1 << 20) {
            if (out.write(block) != block.size())
                return false;
            written += block.size();
            block.clear();
        }
    }
    block += "</VirtualDJ_Database>\n";
    return out.write(block) == block.size() && out.flush();
}

}  // namespace

int main(int argc, char** argv)
{
    QString file;
    qint64 megabytes = 1024;
    QTemporaryDir folder;
    if (argc == 3 && std::strcmp(argv[1], "--mb") == 0) {
        megabytes = std::atoll(argv[2]);
    } else if (argc == 2) {
        file = QString::fromLocal8Bit(argv[1]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: vdj_count_bench [FILE | --mb SIZE]\n");
        return 2;
    }
    if (file.isEmpty()) {
        file = folder.filePath("database.xml");
        std::fprintf(stderr, "writing %lld MB to %s\n", static_cast<long long>(megabytes), qPrintable(file));
        if (!WriteDatabase(file, megabytes * 1024 * 1024)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    const long peakBefore = PeakKiB();
    qint64 songs = 0;
    const qint64 size = QFileInfo(file).size();
    const auto start = Clock::now();
    try {
        readVirtualDjSongs(file, [&](const VirtualDjSong&) {
            ++songs;
            return true;
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double mb = static_cast<double>(size) / (1024 * 1024);
    std::printf("songs %lld  seconds %.2f  MB %.0f  MB/s %.1f  peak RSS %ld KiB (before reading %ld KiB)\n",
                static_cast<long long>(songs), seconds, mb, mb / seconds, PeakKiB(), peakBefore);
    return 0;
}
