#include "frm_music_search.h"
#include "job_runner.h"
#include "mp3_builder.h"
#include "scripted_prompts.h"
#include "selection.h"
#include "tag_builder.h"
#include "test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <iostream>
#include <optional>

namespace {

// The window as the program makes it: on a database its owner opened, with a job runner that outlives it.
struct Window {
    Tprofile profile;
    ScriptedPrompts prompts;
    SongRepository database;
    JobRunner jobs;
    std::unique_ptr<TfrmMusicSearch> frm;
    QWidget tagEditor;
    Selection selection;

    explicit Window(const QString& access = "admin")
    {
        profile.access = access;
        profile.musicdb = freshFolder("window-db") + "/qvmusic.db";
        profile.folder = freshFolder("window-music");
        MusicSearch::openMusicDatabase(database, profile);
        frm = std::make_unique<TfrmMusicSearch>(database, jobs, profile, prompts);
        frm->setTagEditor(&tagEditor, &selection);
    }
    template <typename T>
    T* control(const char* name) const
    {
        T* c = frm->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void activate()
    {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(frm.get(), &activate);
    }
};

// Songs enough for an import to take a while, without an encoder: a few MPEG frames and an ID3v1 tag
// each, "Song 0000" on by "Band": titles of one length, so that none holds another.
void writeSongs(const QString& folder, int count)
{
    using namespace tagtest;
    Bytes audio;
    for (int frame = 0; frame < 4; ++frame)
        audio = audio + MpegFrame(Mpeg1Header, Mpeg1FrameSize);
    for (int i = 0; i < count; ++i) {
        const Bytes file =
            audio + V1Tag({.Title = QString("Song %1").arg(i, 4, 10, QChar('0')).toStdString(), .Artist = "Band"});
        QFile out(QString("%1/song%2.mp3").arg(folder).arg(i));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
    }
}

// The largest gap between the ticks of a 10 ms timer while it lives: how long the window was kept waiting.
class Ticks {
public:
    Ticks()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            largest_ = std::max(largest_, since_.restart());
            ++count_;
        });
        timer_.start(10);
        since_.start();
    }
    qint64 largestGapMs() const { return largest_; }
    int count() const { return count_; }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 largest_ = 0;
    int count_ = 0;
};

TEST(MusicSearchWindow, ControlsCaptionsAndGrid)
{
    Window w;
    EXPECT_EQ(w.frm->windowTitle(), "Local Music Database");
    const std::pair<const char*, const char*> buttons[] = {{"btnSearch", "Search"},
                                                           {"btnSync", "Sync Quorvel"},
                                                           {"btnAddMusic", "Add Music"},
                                                           {"btnDeleteSongs", "Reset Database"}};
    for (const auto& [name, caption] : buttons)
        EXPECT_EQ(w.control<QPushButton>(name)->text(), caption);
    EXPECT_EQ(w.control<QLineEdit>("editSearch")->placeholderText(), "Search for Songs");
    EXPECT_EQ(w.control<QLineEdit>("editSearch")->accessibleName(), "Search for Songs");
    EXPECT_EQ(w.control<QLabel>("labelCount")->text(), "Click ADD Music to populate");
    EXPECT_EQ(w.control<QWidget>("panelTop")->height(), 41);
    EXPECT_TRUE(w.control<QPushButton>("btnSync")->isHidden());

    QTableView* grid = w.control<QTableView>("DBGrid1");
    const QStringList headers = {"", "TITLE", "ARTIST", "ALBUM", "YEAR", "GENRE", "TIME", "", ""};
    const int widths[] = {0, 200, 200, 200, 80, 150, 80, 0, 0};
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), headers[c]) << c;
        EXPECT_EQ(grid->isColumnHidden(c), headers[c].isEmpty()) << c;
        if (!headers[c].isEmpty()) {
            EXPECT_EQ(grid->columnWidth(c), widths[c]) << c;
        }
    }
}

TEST(MusicSearchWindow, ActivationShowsSyncForAdminAndAClickOpensTheTagEditor)
{
    Window w;
    w.activate();
    EXPECT_EQ(w.prompts.informed, QStringList{"Database Created"});
    EXPECT_FALSE(w.control<QPushButton>("btnSync")->isHidden());

    Tsong s;
    s.title = "Picked";
    s.artist = "Someone";
    s.path = "/music/picked.mp3";
    s.unid = "U1";
    w.frm->database().insertSong(s);
    w.activate();
    EXPECT_EQ(w.prompts.informed.size(), 1);
    w.frm->show();
    QTableView* grid = w.control<QTableView>("DBGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    const QRect cell = grid->visualRect(grid->model()->index(0, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(w.selection.editorSong().path, "/music/picked.mp3");
    EXPECT_EQ(w.selection.editorSong().id, 1);
    EXPECT_EQ(w.selection.editorSong().unid, "U1");
    EXPECT_TRUE(w.tagEditor.isVisible());
    w.frm->hide();
    w.tagEditor.hide();
}

TEST(MusicSearchWindow, ADatabaseThatCannotOpenStopsTheWindowsCreation)
{
    // The program shows the database's message and ends: it cannot run without this window.
    Tprofile profile;
    profile.musicdb = freshFolder("window-db") + "/missing/folder/qvmusic.db";
    try {
        SongRepository database;
        MusicSearch::openMusicDatabase(database, profile);
        ADD_FAILURE() << "opened";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("unable to open database file"), std::string::npos) << e.what();
    }
}

TEST(MusicSearchWindow, OtherAccessNeverShowsSync)
{
    Window w("Admin");
    w.activate();
    w.activate();
    EXPECT_TRUE(w.control<QPushButton>("btnSync")->isHidden());
}

TEST(MusicSearchWindow, AddMusicShowsProgressInsideTheWindow)
{
    const std::string clip = tagtest::LameClip(freshFolder("window-clip").toStdString());
    if (clip.empty())
        GTEST_SKIP() << "lame is not installed";
    Window w;
    tagtest::Mp3Tags t;
    t.title = u"Window Song";
    t.artist = u"Band";
    ASSERT_TRUE(tagtest::WriteMp3(clip, (w.profile.folder + "/a.mp3").toStdString(), t));
    w.frm->show();
    // The first look at the progress comes while the folder is walked, before any song is counted.
    QString walking;
    Qt::TextFormat walkingFormat = Qt::AutoText;
    QTest::mouseClick(w.control<QPushButton>("btnAddMusic"), Qt::LeftButton);
    // The click shows the progress at once, before the job has reported anything.
    if (auto* label = w.frm->findChild<QLabel*>("labelProgress")) {
        walking = label->text();
        walkingFormat = label->textFormat();
    }
    ASSERT_TRUE(waitUntil([&] { return w.frm->findChild<QProgressDialog*>("progressImport") == nullptr; }));
    EXPECT_TRUE(walking.startsWith("Looking for music… ")) << walking.toStdString();
    EXPECT_TRUE(walking.endsWith("\n" + w.profile.folder)) << walking.toStdString();
    // Names from the disk and texts from tags or the service are shown as they are, never as markup.
    EXPECT_EQ(walkingFormat, Qt::PlainText);
    EXPECT_EQ(w.control<QLabel>("labelCount")->textFormat(), Qt::PlainText);
    EXPECT_EQ(w.prompts.informed.last(), "1 Songs Found");
    QTableView* grid = w.control<QTableView>("DBGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "Window Song");
    // The progress was a child of the window, gone with the import; the controls work again.
    EXPECT_EQ(w.frm->findChild<QProgressDialog*>("progressImport"), nullptr);
    EXPECT_TRUE(w.control<QPushButton>("btnAddMusic")->isEnabled());
    w.frm->hide();
}

TEST(MusicSearchWindow, AddMusicLeavesTheWindowAnsweringAndCancelStopsIt)
{
    const int songs = 1500;
    Window w;
    w.database.createSongsTable();
    writeSongs(w.profile.folder, songs);
    w.frm->show();
    // A new database says so on the first activation; that is not the import's.
    w.activate();
    w.prompts.informed.clear();
    const auto importEnded = [&] { return w.frm->findChild<QProgressDialog*>("progressImport") == nullptr; };

    // Through to the end, the window answering all along.
    QElapsedTimer took;
    took.start();
    std::optional<Ticks> ticks(std::in_place);
    QTest::mouseClick(w.control<QPushButton>("btnAddMusic"), Qt::LeftButton);
    EXPECT_FALSE(w.control<QPushButton>("btnAddMusic")->isEnabled());
    // The click came back while the import had only begun, and the window's timer went on firing; how
    // long its gaps are is the UI-gap benchmark's business, not a test's.
    EXPECT_FALSE(importEnded());
    ASSERT_TRUE(waitUntil(importEnded, 60000));
    std::cout << "import of " << songs << " songs: " << took.elapsed() << " ms, largest gap " << ticks->largestGapMs()
              << " ms\n";
    EXPECT_GT(ticks->count(), 1);
    ticks.reset();
    EXPECT_EQ(w.database.readAllSongs().size(), static_cast<std::size_t>(songs));
    EXPECT_EQ(w.prompts.informed, QStringList{"1500 Songs Found"});

    // Again on a fresh table, cancelled once the songs are being added. Another program holds the
    // database's write lock until the Cancel, so that the import, which waits for it (at most 2 s) before
    // it writes its first song, cannot be through all of them first; the walk and the duplicate test
    // before that take a few milliseconds.
    w.database.resetSongs();
    w.prompts.informed.clear();
    SQLite::Database other(QFile::encodeName(w.database.fileName()).toStdString(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE;");
    QTest::mouseClick(w.control<QPushButton>("btnAddMusic"), Qt::LeftButton);
    auto* watcher = w.frm->findChild<QFutureWatcherBase*>("watcherImport");
    ASSERT_NE(watcher, nullptr);
    QString cancelledAt;
    QTimer::singleShot(700, w.frm.get(), [&] {
        auto* progress = w.frm->findChild<QProgressDialog*>("progressImport");
        cancelledAt = watcher->progressText();
        if (progress)
            QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        other.exec("ROLLBACK;");
    });
    ASSERT_TRUE(waitUntil(importEnded, 60000));
    ASSERT_FALSE(cancelledAt.isEmpty());
    const std::vector<Tsong> added = w.database.readAllSongs();
    EXPECT_LT(added.size(), static_cast<std::size_t>(songs)) << "cancelled at " << cancelledAt.toStdString();
    // The count came before the songs were added; the grid shows the last song's matches, as after any
    // import.
    EXPECT_EQ(w.prompts.informed, QStringList{"1500 Songs Found"});
    QTableView* grid = w.control<QTableView>("DBGrid1");
    ASSERT_FALSE(added.empty());
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), added.back().title);
    EXPECT_TRUE(w.control<QPushButton>("btnAddMusic")->isEnabled());
    w.frm->hide();
}

TEST(MusicSearchWindow, ClosingOrDestroyingTheWindowMidImportStopsItCleanly)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        Window w;
        w.database.createSongsTable();
        writeSongs(w.profile.folder, 400);
        w.frm->show();
        QTest::mouseClick(w.control<QPushButton>("btnAddMusic"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !w.database.readAllSongs().empty(); }, 60000));
        if (destroy) {
            w.frm.reset();
            // Whatever the job still reports has no window to reach.
            w.jobs.waitForDone();
            QCoreApplication::processEvents();
            EXPECT_LT(w.database.readAllSongs().size(), 1500u);
            continue;
        }
        EXPECT_TRUE(w.frm->close());
        ASSERT_TRUE(waitUntil([&] { return !w.frm->importing() && !w.frm->findChild<QProgressDialog*>(); }));
        EXPECT_LT(w.database.readAllSongs().size(), 1500u);
        EXPECT_TRUE(w.control<QPushButton>("btnAddMusic")->isEnabled());
    }
}

}  // namespace
