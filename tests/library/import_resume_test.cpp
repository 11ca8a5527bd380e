// Add Music over a library that changes between runs, and over an import that was killed: the rows are
// always those of an import that read every file and was never interrupted.
#include "id3v2_tag.h"
#include "mp3_builder.h"
#include "music_import.h"
#include "qt_printers.h"
#include "song_repository.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using tagtest::Mp3Tags;

namespace {

std::string clip()
{
    static const std::string made = tagtest::LameClip(freshFolder("resume-clips").toStdString(), 1);
    return made;
}

#define NEED_LAME()                                                                                                    \
    if (clip().empty())                                                                                                \
    GTEST_SKIP() << "lame is not installed"

Mp3Tags songTags(const QString& title, const QString& artist, const QString& album = {})
{
    Mp3Tags t;
    t.title = title.toStdU16String();
    t.artist = artist.toStdU16String();
    t.tit2 = t.title;
    t.talb = album.toStdU16String();
    return t;
}

void writeSong(const QString& path, const Mp3Tags& tags)
{
    ASSERT_TRUE(tagtest::WriteMp3(clip(), QFile::encodeName(path).toStdString(), tags)) << path.toStdString();
}

// A music database with Add Music over one folder.
struct Library {
    QString file;
    SongRepository db;
    Tprofile profile;

    Library(const QString& music, const QString& name)
    {
        file = freshFolder(name) + "/qvmusic.db";
        profile.folder = music;
        db.conMDBBeforeConnect(file);
        db.openMusicDatabase();
        db.createSongsTable();
    }
    MusicImport::Result addMusic()
    {
        const MusicImport::Result r = MusicImport(db, profile).run();
        EXPECT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
        return r;
    }
    // Every column of every row, the ID first, in ID order.
    QStringList rows()
    {
        QStringList all;
        for (const Tsong& s : db.readAllSongs())
            all << QStringList{QString::number(s.id),
                               s.title,
                               s.artist,
                               s.album,
                               s.year,
                               s.genre,
                               s.time,
                               s.path,
                               s.unid}
                       .join('|');
        all.sort();
        return all;
    }
};

// What an edit did to a file's stamp, for the table of edits below.
void retitleInPlace(const QString& path, const QString& title, bool keepTime)
{
    tandrel::id3::TID3v2Tag tag;
    const std::string name = QFile::encodeName(path).toStdString();
    ASSERT_EQ(tag.LoadFromFile(name), tandrel::id3::TID3v2LoadResult::Loaded);
    tag.SetUnicodeText("TIT2", title.toStdU16String());
    tag.PreserveFileDateTime = keepTime;
    ASSERT_EQ(tag.SaveToFile(name), tandrel::id3::TID3v2SaveResult::Saved);
}

}  // namespace

// The cache reads a file again whenever it may have changed, and the rows never differ from those of an
// import that read every file. Two databases follow the same history: one keeps its scan cache, the other
// forgets it before each import.
TEST(AddMusicCache, RowsAreAlwaysThoseOfAFullRead)
{
    NEED_LAME();
    const QString music = freshFolder("cached-music");
    for (int i = 0; i < 12; ++i)
        writeSong(QString("%1/a/song%2.mp3").arg(music).arg(i),
                  songTags(QString("Title %1").arg(i, 2, 10, QChar('0')), QString("Artist %1").arg(i % 4), "Album"));
    // A file that gives no song, and one that repeats another's song.
    writeSong(music + "/a/untitled.mp3", songTags({}, "Nobody"));
    writeSong(music + "/b/again.mp3", songTags("Title 03", "Artist 3", "Other album"));

    Library cached(music, "cached-db");
    Library full(music, "full-db");
    const auto importBoth = [&](const char* step) {
        SCOPED_TRACE(step);
        full.db.execOnThisThreadsConnection("DELETE FROM scan_cache;");
        EXPECT_EQ(full.addMusic().fromCache, 0);
        const MusicImport::Result r = cached.addMusic();
        EXPECT_EQ(cached.rows(), full.rows());
        return r;
    };

    importBoth("first import");
    // Files just written are read again until their times lie well before a read.
    EXPECT_EQ(importBoth("right after").fromCache, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    importBoth("once they settled");
    EXPECT_EQ(importBoth("unchanged").fromCache, 14);

    // Each edit changes what a full read gives, so a file wrongly met in the cache shows in the rows.
    struct Edit {
        const char* what;
        std::function<void()> change;
    };
    const Edit edits[] = {
        {"a title edited in place, the file's time kept",
         [&] { retitleInPlace(music + "/a/song1.mp3", "Title X1", true); }},
        {"edited, imported and edited again within a second, the size unchanged",
         [&] {
             retitleInPlace(music + "/a/song2.mp3", "Title Y2", false);
             importBoth("between the two edits");
             retitleInPlace(music + "/a/song2.mp3", "Title Z2", false);
         }},
        {"renamed", [&] { ASSERT_TRUE(QFile::rename(music + "/a/song4.mp3", music + "/b/moved.mp3")); }},
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(music + "/a/song5.mp3")); }},
        {"added", [&] { writeSong(music + "/b/new.mp3", songTags("Brand New", "Artist 9")); }},
        {"replaced by another file of the same size",
         [&] {
             const QString path = music + "/a/song6.mp3";
             writeSong(path + ".tmp", songTags("Title 66", "Artist 2", "Album"));
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::rename(path + ".tmp", path));
         }},
        {"a row deleted from the table",
         [&] {
             for (Library* l : {&cached, &full})
                 l->db.execOnThisThreadsConnection("DELETE FROM songs WHERE TITLE = 'Title 07';");
         }},
        {"Reset Database",
         [&] {
             cached.db.resetSongs();
             full.db.resetSongs();
             EXPECT_EQ(cached.db.scanCacheSize(), 0);
         }},
    };
    for (const Edit& e : edits) {
        e.change();
        importBoth(e.what);
    }
    // Reset Database forgot what the files gave; the import after it filled the cache again.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    importBoth("settled again");
    EXPECT_EQ(importBoth("after the reset").fromCache, 14);
    // Files no longer there leave the cache.
    EXPECT_EQ(cached.db.scanCacheSize(), 14);
}

// An import killed in the middle of a batch leaves a sound database holding the batches committed
// before; the next Add Music adds the rest, and the rows are exactly those of an uninterrupted import.
TEST(AddMusicBatches, AnImportKilledMidBatchResumesToTheRowsOfAnUninterruptedOne)
{
    NEED_LAME();
    const QString music = freshFolder("killed-music");
    constexpr int files = 2600;
    for (int i = 0; i < files; ++i) {
        // Every tenth file repeats the song of a file 700 before it, so that duplicates straddle the
        // batch the kill loses.
        const int song = i % 10 == 9 && i >= 700 ? i - 700 : i;
        writeSong(QString("%1/%2/%3.mp3").arg(music).arg(i / 100).arg(i, 4, 10, QChar('0')),
                  songTags(QString("Song %1").arg(song, 4, 10, QChar('0')), QString("Band %1").arg(song % 37)));
    }

    Library killed(music, "killed-db");
    QProcess child;
    child.setProgram(QStringLiteral(IMPORT_CHILD));
    child.setArguments({killed.file, music, "1700"});
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    while (!said.contains("PAUSED") && child.state() == QProcess::Running)
        if (child.waitForReadyRead(60000))
            said += child.readAllStandardOutput();
    ASSERT_TRUE(said.contains("PAUSED")) << said.toStdString() << child.readAllStandardError().toStdString();
    child.kill();  // SIGKILL: no destructor, no commit
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    Library whole(music, "whole-db");
    whole.addMusic();
    const QStringList expected = whole.rows();

    {
        SQLite::Database check(QFile::encodeName(killed.file).toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(check.execAndGet("PRAGMA integrity_check;").getString(), "ok");
        // The batches committed before the kill stay; 1 600 songs had been inserted when it came, the
        // rest of them in the batch it lost.
        const int kept = check.execAndGet("SELECT count(*) FROM songs;").getInt();
        EXPECT_GT(kept, 0);
        EXPECT_LE(kept, 1600);
    }
    // The process that opened the database before the kill sees the same file as a fresh one would.
    killed.db.openMusicDatabase();
    const MusicImport::Result resumed = killed.addMusic();
    EXPECT_GT(resumed.inserted, 0);
    EXPECT_EQ(killed.rows(), expected);
}

// A program killed while it queues requests for the service leaves a database that opens, holding each
// request whole and once, or not at all.
TEST(OutboxStore, AKilledWriterLeavesEachRequestOnceOrNotAtAll)
{
    const QString file = freshFolder("outbox-kill") + "/qvmusic.db";
    for (const int pauseMs : {0, 30, 120}) {
        SCOPED_TRACE(pauseMs);
        QProcess child;
        child.start(OUTBOX_CHILD, {file});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForReadyRead(20000)) << child.readAllStandardError().toStdString();
        ASSERT_EQ(child.readLine().trimmed(), "QUEUEING");
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        child.kill();  // SIGKILL: no destructor, no commit of anything unfinished
        child.waitForFinished();

        SongRepository db;
        db.conMDBBeforeConnect(file);
        ASSERT_NO_THROW(db.openMusicDatabase());
        const std::vector<QueuedRequest> queued = db.queuedRequests();
        ASSERT_FALSE(queued.empty());
        QSet<QString> labels;
        for (std::size_t i = 0; i < queued.size(); ++i) {
            const QueuedRequest& r = queued[i];
            if (i > 0) {
                EXPECT_GT(r.id, queued[i - 1].id);
            }
            EXPECT_EQ(r.body, QByteArray::number(r.label.toInt()).repeated(2000)) << r.label.toStdString();
            EXPECT_FALSE(r.queuedAt.isEmpty());
            labels.insert(r.label);
        }
        EXPECT_EQ(labels.size(), static_cast<qsizetype>(queued.size())) << "a request was queued twice";
        db.execOnThisThreadsConnection("DELETE FROM outbox;");
    }
}
