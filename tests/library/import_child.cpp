// Add Music in a process of its own, for the test that kills it:
//   import_child DATABASE MUSIC_FOLDER PAUSE_AT
// Runs the import and, once PAUSE_AT songs were handled, prints "PAUSED" and waits to be killed.
#include "music_import.h"
#include "song_repository.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: import_child DATABASE MUSIC_FOLDER PAUSE_AT\n");
        return 2;
    }
    SongRepository db;
    db.conMDBBeforeConnect(QString::fromLocal8Bit(argv[1]));
    db.openMusicDatabase();
    Tprofile profile;
    profile.folder = QString::fromLocal8Bit(argv[2]);
    const long pauseAt = std::atol(argv[3]);
    const MusicImport::Result result =
        MusicImport(db, profile).run([&](MusicImport::Phase phase, qint64 done, qint64, const QString&) {
            if (phase == MusicImport::Phase::Adding && done == pauseAt) {
                std::printf("PAUSED\n");
                std::fflush(stdout);
                for (;;)
                    ::pause();
            }
            return true;
        });
    std::fprintf(stderr, "the import ended before it paused: %s\n", qPrintable(result.failure));
    return 1;
}
