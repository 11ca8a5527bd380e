#include "frm_music_search.h"
#include "mp3_builder.h"
#include "scripted_prompts.h"
#include "selection.h"
#include "test_env.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Window {
    Tprofile profile;
    ScriptedPrompts prompts;
    std::unique_ptr<TfrmMusicSearch> frm;
    QWidget tagEditor;
    Selection selection;

    explicit Window(const QString& access = "admin")
    {
        profile.access = access;
        profile.musicdb = freshFolder("window-db") + "/qvmusic.db";
        profile.folder = freshFolder("window-music");
        frm = std::make_unique<TfrmMusicSearch>(profile);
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
        TfrmMusicSearch frm(profile);
        ADD_FAILURE() << "created";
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
    QTimer::singleShot(0, w.frm.get(), [&] {
        if (auto* label = w.frm->findChild<QLabel*>("labelProgress")) {
            walking = label->text();
            walkingFormat = label->textFormat();
        }
    });
    QTest::mouseClick(w.control<QPushButton>("btnAddMusic"), Qt::LeftButton);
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

}  // namespace
