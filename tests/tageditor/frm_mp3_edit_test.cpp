/*
 * Drives the tag editor through the music database window. A fixture builds both windows on a
 * private database, a job runner, scripted prompts and the demo song service, and joins them
 * through a shared Selection. Each song test writes a lame clip with both tags, finds its row by
 * searching, and clicks the row to open the editor. The tests cover the editor's controls and
 * start state, loading and saving to the file and the service, the copy buttons, a failing send,
 * and a save refused while the file is locked. Tests that need a clip are skipped when lame is
 * missing.
 */
#include "demo_suite.h"
#include "editor_fixture.h"
#include "frm_mp3_edit.h"
#include "frm_music_search.h"
#include "job_runner.h"
#include "music_file_lock.h"
#include "qt_printers.h"
#include "scripted_prompts.h"
#include "selection.h"
#include "song_sender.h"
#include "test_env.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// The music database window and the tag editor, joined as the program joins them, on a database of
// their own and the demo service.
class TagEditorWindow : public DemoSuite {
protected:
    void SetUp() override
    {
        DemoSuite::SetUp();
        // The demo keeps the songs that earlier tests synced, so this count marks where this
        // test's songs begin in synced().
        syncedBefore_ = service().syncedSongs().size();
        pointAtDemo(profile_);
        // The profile is filled in before the database is opened and before the windows are built
        // from it.
        profile_.access = "employee";
        profile_.musicdb = freshFolder("editor-window-db") + "/qvmusic.db";
        {
            // The database as an earlier run left it: a songs table and no rows.
            SongRepository earlier;
            // The scope ends this repository before MusicSearch opens the same file.
            earlier.conMDBBeforeConnect(profile_.musicdb);
            earlier.openMusicDatabase();
        }
        MusicSearch::openMusicDatabase(database_, profile_);
        search_ = std::make_unique<TfrmMusicSearch>(database_, jobs_, profile_, prompts_);
        editor_ = std::make_unique<TfrmMP3Edit>(database_, sender_, prompts_);
        // The search window gets the editor and the selection, and the connection makes every
        // change of the selection's editor song call open on the editor.
        search_->setTagEditor(editor_.get(), &selection_);
        QObject::connect(&selection_, &Selection::editorSongChanged, editor_.get(), &TfrmMP3Edit::open);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped part way, so either window may still be null.
        if (editor_)
            editor_->hide();
        if (search_)
            search_->hide();
    }
    // The songs the demo accepted during this test; it keeps those of earlier tests too.
    std::vector<nlohmann::json> synced()
    {
        std::vector<nlohmann::json> all = service().syncedSongs();
        // For example, with 3 songs before the test and 4 now, only the fourth is returned.
        return {all.begin() + static_cast<std::ptrdiff_t>(syncedBefore_), all.end()};
    }

    template <typename T>
    T* control(QWidget* window, const char* name) const
    {
        // A missing child adds a failure naming it but does not stop the test, and null is
        // returned.
        T* c = window->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    template <typename T>
    T* editor(const char* name) const
    {
        return control<T>(editor_.get(), name);
    }
    static void activate(QWidget* window)
    {
        // Activation is sent as an event, so it does not depend on the platform giving the window
        // focus.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(window, &activate);
    }

    // The song's file and row beside another row; the grid shows the song alone, and a click on it
    // opens the editor, which the test then activates.
    bool openSong(const tagtest::Mp3Tags& tags)
    {
        // The clip is made once under this process's test root and reused by every later test.
        const std::string clip = tagtest::LameClip((testRoot() + "/clips").toStdString());
        if (clip.empty())
            return false;
        file_ = freshFolder("editor-window-music") + "/song.mp3";
        EXPECT_TRUE(tagtest::WriteMp3(clip, file_.toStdString(), tags));
        // The other row lets a test tell the searched grid, which holds one row, from a refreshed
        // one that holds both.
        Tsong other;
        other.title = "Other Song";
        other.artist = "Someone";
        other.path = "/music/other.mp3";
        search_->database().insertSong(other);
        Tsong row;
        row.title = "Row Title";
        row.artist = "Row Artist";
        row.path = file_;
        row.unid = "ROW-UNID";
        search_->database().insertSong(row);
        search_->show();
        QApplication::processEvents();
        search_->logic().btnSearchClick("Row Title");
        QTableView* grid = control<QTableView>(search_.get(), "DBGrid1");
        EXPECT_EQ(grid->model()->rowCount(), 1);
        // The click goes to the centre of the only row's second cell, in viewport coordinates as
        // visualRect gives them.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        EXPECT_TRUE(editor_->isVisible());
        QApplication::processEvents();
        // The activation comes after the editor opened; as a later test shows, it turns Save off,
        // so tests click Load Tags after openSong returns.
        activate(editor_.get());
        return true;
    }
    int gridRows() { return control<QTableView>(search_.get(), "DBGrid1")->model()->rowCount(); }

    std::size_t syncedBefore_ = 0;
    ScriptedPrompts prompts_;
    Tprofile profile_;
    SongRepository database_;
    JobRunner jobs_;
    HttpsSongSender sender_{profile_};
    Selection selection_;
    std::unique_ptr<TfrmMusicSearch> search_;
    std::unique_ptr<TfrmMP3Edit> editor_;
    QString file_;
};

TEST_F(TagEditorWindow, ControlsCaptionsAndStartState)
{
    EXPECT_EQ(editor_->windowTitle(), "Tag Editor");
    EXPECT_EQ(editor_->size(), QSize(835, 446));
    EXPECT_NE(editor<QWidget>("Panel1"), nullptr);
    EXPECT_EQ(editor<QLabel>("labelSong")->text(), "Song:");
    EXPECT_TRUE(editor<QLineEdit>("fldFilename")->isReadOnly());
    EXPECT_EQ(editor<QLineEdit>("fldFilename")->accessibleName(), "Song:");
    EXPECT_EQ(editor<QPushButton>("btnLoadTag")->text(), "Load Tags");
    EXPECT_EQ(editor<QPushButton>("btnSaveID3")->text(), "Save Tags");
    EXPECT_FALSE(editor<QPushButton>("btnSaveID3")->isEnabled());
    EXPECT_EQ(editor<QLabel>("labelBitrateCaption")->text(), "Bitrate:");
    EXPECT_EQ(editor<QLabel>("labelPlaytimeCaption")->text(), "Running Time:");
    for (const char* name : {"labelBitrate", "labelPlaytime"})
        EXPECT_EQ(editor<QLabel>(name)->text(), "--") << name;
    EXPECT_EQ(editor<QLabel>("labelStatus")->text(), "");
    // These labels show what a file or its tag holds, and a tag may hold "<b>": they show it as it is.
    for (const char* name : {"labelBitrate", "labelPlaytime", "labelStatus"}) {
        EXPECT_EQ(editor<QLabel>(name)->accessibleName(), "") << name;
        EXPECT_EQ(editor<QLabel>(name)->textFormat(), Qt::PlainText) << name;
    }

    QTabWidget* pages = editor<QTabWidget>("pageTags");
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->tabText(0), "ID3v1");
    EXPECT_EQ(pages->tabText(1), "ID3v2");
    // The ID3v2 page is the one shown first.
    EXPECT_EQ(pages->currentIndex(), 1);

    const QStringList captions = {"Title", "Artist", "Album", "Year", "Comment", "Genre", "Track"};
    struct Page {
        const char* group;
        const char* groupTitle;
        const char* prefix;
        const char* button;
        const char* buttonCaption;
    };
    // Both pages have the same seven rows in the same order and differ only in group, field prefix
    // and copy button, for example fld1Genre on one page and fld2Genre on the other.
    for (const Page& p : {Page{"groupID3v1", "ID3v1 Basics", "fld1", "Button1", "Copy to ID3V2"},
                          Page{"groupID3v2", "ID3v2 Basics", "fld2", "Button2", "Copy to ID3v1"}}) {
        QGroupBox* group = editor<QGroupBox>(p.group);
        EXPECT_EQ(group->title(), p.groupTitle);
        auto* form = qobject_cast<QFormLayout*>(group->layout());
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(form->rowCount(), captions.size());
        for (int row = 0; row < form->rowCount(); ++row) {
            auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            QWidget* field = form->itemAt(row, QFormLayout::FieldRole)->widget();
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), captions[row]);
            EXPECT_EQ(label->buddy(), field);
            // The caption joined to the prefix gives names such as fld1Title or fld2Track.
            EXPECT_EQ(field->objectName(), p.prefix + captions[row]);
            EXPECT_EQ(field->accessibleName(), captions[row]);
        }
        EXPECT_EQ(editor<QPushButton>(p.button)->text(), p.buttonCaption);
        // The copy button lies outside the group, so the check is made against the group's parent.
        EXPECT_TRUE(group->parentWidget()->isAncestorOf(editor<QPushButton>(p.button)));

        QComboBox* genre = editor<QComboBox>((QString(p.prefix) + "Genre").toLatin1().constData());
        EXPECT_TRUE(genre->isEditable());
        EXPECT_EQ(genre->maxVisibleItems(), 24);
        // All 148 names must be distinct; the indices checked are positions in the list.
        ASSERT_EQ(genre->count(), 148);
        QSet<QString> names;
        for (int i = 0; i < genre->count(); ++i)
            names.insert(genre->itemText(i));
        EXPECT_EQ(names.size(), 148);
        EXPECT_EQ(genre->itemText(0), "A Cappella");
        EXPECT_EQ(genre->itemText(43), "Drum & Base");
        EXPECT_EQ(genre->itemText(147), "Vocal");
        EXPECT_EQ(genre->currentText(), "");
    }
}

TEST_F(TagEditorWindow, GridClickLoadAndSaveStoreSendAndCloseWithTheClickedSong)
{
    if (!openSong(bothTags()))
        GTEST_SKIP() << "lame is not installed";
    EXPECT_EQ(editor<QLineEdit>("fldFilename")->text(), file_);
    QTest::mouseClick(editor<QPushButton>("btnLoadTag"), Qt::LeftButton);
    EXPECT_EQ(editor<QLineEdit>("fld1Title")->text(), "V1 Title");
    EXPECT_EQ(editor<QLineEdit>("fld1Track")->text(), "5");
    EXPECT_EQ(editor<QComboBox>("fld1Genre")->currentText(), "Jazz");
    EXPECT_EQ(editor<QLineEdit>("fld2Title")->text(), "V2 Title");
    EXPECT_EQ(editor<QLineEdit>("fld2Comment")->text(), "v2 note");
    // The file's TCON holds the reference "(17)", and the editor shows it by name.
    EXPECT_EQ(editor<QComboBox>("fld2Genre")->currentText(), "Rock");
    EXPECT_EQ(editor_->logic().fields().languageId, "eng");
    EXPECT_EQ(editor_->logic().fields().commentDescription, "liner");
    // Both values come from the lame clip of about two seconds.
    EXPECT_EQ(editor<QLabel>("labelBitrate")->text(), "64 kbps");
    EXPECT_EQ(editor<QLabel>("labelPlaytime")->text(), "00:02");
    ASSERT_TRUE(editor<QPushButton>("btnSaveID3")->isEnabled());

    QLineEdit* title = editor<QLineEdit>("fld2Title");
    title->clear();
    QTest::keyClicks(title, "Typed Title");
    QComboBox* genre = editor<QComboBox>("fld2Genre");
    // findText picks the list entry, and its name is then written to TCON as text, as readV2 shows
    // below.
    genre->setCurrentIndex(genre->findText("Drum & Base"));
    QTest::mouseClick(editor<QPushButton>("btnSaveID3"), Qt::LeftButton);
    // The window closes once the service has answered.
    ASSERT_TRUE(waitUntil([this] { return !editor_->isVisible(); }));
    // join puts every message shown into the failure text.
    EXPECT_TRUE(prompts_.informed.isEmpty()) << prompts_.informed.join("; ").toStdString();

    const auto sent = synced();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["title"], "Typed Title");
    EXPECT_EQ(sent[0]["genre"], "Drum & Base");
    // The service gets the row's unid, not the FILE-UNID that the tag's TMED frame holds.
    EXPECT_EQ(sent[0]["unid"], "ROW-UNID");
    EXPECT_EQ(readV2(file_)->title, u"Typed Title");
    EXPECT_EQ(readV2(file_)->genre, u"Drum & Base");
    // After the save, the grid shows both rows again where the search had left one.
    EXPECT_EQ(gridRows(), 2);

    // Saving closed the editor, which empties it for the next song.
    EXPECT_FALSE(editor_->isVisible());
    for (const char* name : {"fld1Title", "fld1Artist", "fld1Album", "fld1Year", "fld1Comment", "fld1Track",
                             "fld2Title", "fld2Artist", "fld2Album", "fld2Year", "fld2Comment", "fld2Track"})
        EXPECT_EQ(editor<QLineEdit>(name)->text(), "") << name;
    for (const char* name : {"fld1Genre", "fld2Genre"})
        EXPECT_EQ(editor<QComboBox>(name)->currentText(), "") << name;
    for (const char* name : {"labelBitrate", "labelPlaytime"})
        EXPECT_EQ(editor<QLabel>(name)->text(), "--") << name;
}

TEST_F(TagEditorWindow, ActivationTurnsSaveOffAndTheCopyButtonsChangeOnlyTheFields)
{
    if (!openSong(bothTags()))
        GTEST_SKIP() << "lame is not installed";
    QTest::mouseClick(editor<QPushButton>("btnLoadTag"), Qt::LeftButton);
    ASSERT_TRUE(editor<QPushButton>("btnSaveID3")->isEnabled());
    // A second activation after loading turns Save off and clears the comment language and
    // description kept from the load.
    activate(editor_.get());
    EXPECT_FALSE(editor<QPushButton>("btnSaveID3")->isEnabled());
    EXPECT_EQ(editor_->logic().fields().languageId, "");
    EXPECT_EQ(editor_->logic().fields().commentDescription, "");

    editor<QLineEdit>("fld1Title")->setText("From Page One");
    QTest::mouseClick(editor<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_EQ(editor<QLineEdit>("fld2Title")->text(), "From Page One");
    // Page two's comment still reads "v2 note" after the copy, though page one's holds "v1 note".
    EXPECT_EQ(editor<QLineEdit>("fld2Comment")->text(), "v2 note");
    editor<QLineEdit>("fld2Artist")->setText("From Page Two");
    QTest::mouseClick(editor<QPushButton>("Button2"), Qt::LeftButton);
    EXPECT_EQ(editor<QLineEdit>("fld1Artist")->text(), "From Page Two");
    // Page one's track stays 5, though page two's reads "3/12".
    EXPECT_EQ(editor<QLineEdit>("fld1Track")->text(), "5");
    // Neither copy writes the file or contacts the service.
    EXPECT_EQ(readV2(file_)->title, u"V2 Title");
    EXPECT_TRUE(service().requests().empty());
}

TEST_F(TagEditorWindow, AFailingSendShowsTheErrorAndLeavesTheEditorOpen)
{
    if (!openSong(bothTags()))
        GTEST_SKIP() << "lame is not installed";
    QTest::mouseClick(editor<QPushButton>("btnLoadTag"), Qt::LeftButton);
    editor<QLineEdit>("fld2Title")->setText("Written");
    // From here on, every request to the demo is answered with status 500.
    service().setOverride([](const demo::RecordedRequest&) {
        return demo::ScriptedAnswer{500, "application/json", "{}"};
    });
    QTest::mouseClick(editor<QPushButton>("btnSaveID3"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !prompts_.informed.isEmpty(); }));
    ASSERT_EQ(prompts_.informed.size(), 1);
    // The single message names the status code.
    EXPECT_TRUE(prompts_.informed[0].contains("500")) << prompts_.informed[0].toStdString();
    EXPECT_TRUE(editor_->isVisible());
    EXPECT_EQ(editor<QLineEdit>("fld2Title")->text(), "Written");
    EXPECT_EQ(gridRows(), 1) << "the grid was refreshed";
    // The file already holds the new title although the send failed and the window stays open.
    EXPECT_EQ(readV2(file_)->title, u"Written");
}

TEST_F(TagEditorWindow, ASaveRefusedWhileSyncMusicWritesTheFileKeepsTheWindowAndTheEdits)
{
    if (!openSong(bothTags()))
        GTEST_SKIP() << "lame is not installed";
    QTest::mouseClick(editor<QPushButton>("btnLoadTag"), Qt::LeftButton);
    editor<QLineEdit>("fld2Title")->setText("Typed Title");
    {
        // While this lock object lives the save is refused; the scope releases the lock before the
        // second click.
        const MusicFileLock syncMusic(file_);
        QTest::mouseClick(editor<QPushButton>("btnSaveID3"), Qt::LeftButton);
    }
    EXPECT_TRUE(editor_->isVisible());
    EXPECT_EQ(editor<QLabel>("labelStatus")->text(),
              "Sync Music is writing this file right now. Try Save Tags again in a moment.");
    EXPECT_EQ(editor<QLineEdit>("fld2Title")->text(), "Typed Title");
    // The refused save leaves the file's title as it was loaded.
    EXPECT_EQ(readV2(file_)->title, u"V2 Title");
    ASSERT_TRUE(editor<QPushButton>("btnSaveID3")->isEnabled());

    // With the lock released, the same button saves, closes the window and clears the status text.
    QTest::mouseClick(editor<QPushButton>("btnSaveID3"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !editor_->isVisible(); }));
    EXPECT_FALSE(editor_->isVisible());
    EXPECT_EQ(readV2(file_)->title, u"Typed Title");
    EXPECT_EQ(editor<QLabel>("labelStatus")->text(), "");
}

}  // namespace
