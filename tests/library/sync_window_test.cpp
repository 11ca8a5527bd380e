/*
 * Drives the database sync in the music search window and the folder sync in the MP3 window
 * against the demo service. The tests check button state during a run, status texts, the questions
 * asked on starting and on closing, error display and the only-changed check box. Windows receive
 * activation events sent by hand, so each test decides when a window takes up its state.
 * ScriptedPrompts records messages and questions and answers confirmations from confirmAnswers.
 * slowAnswers delays the service so a run is still going when a test acts on it, and TearDown
 * waits for the fixture's JobRunner.
 */
#include "demo_suite.h"
#include "frm_mp3.h"
#include "frm_music_search.h"
#include "job_runner.h"
#include "qt_printers.h"
#include "scripted_prompts.h"
#include "sync_files.h"
#include "test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Expected prompt texts, compared literally, including the two spaces after each full stop.
const char* const starting = "Starting Quorvel Sync.  You may minimize this window.";
const char* const stopQuestion = "Sync is still running.  Do you want to stop?";

void activate(QWidget* window)
{
    // Delivers WindowActivate straight to the window, without showing it or giving it focus.
    QEvent event(QEvent::WindowActivate);
    QApplication::sendEvent(window, &event);
}

demo::ScriptedAnswer slowOk(int delayMs)
{
    // A 200 with a complete sync answer (status, unid, action), delivered after delayMs.
    return {200, "application/json", R"({"status":"ok","unid":"U-SLOW","action":"created"})", delayMs};
}

class SyncWindows : public DemoSuite {
protected:
    void SetUp() override
    {
        DemoSuite::SetUp();
        profile_.access = "admin";
        pointAtDemo(profile_);
        profile_.folder = freshFolder("sync-window-music");
        profile_.musicdb = freshFolder("sync-window-db") + "/qvmusic.db";
        // A copy of the demo's settings that tests may change, such as publicSite, before
        // activating the MP3 window.
        settings_ = demo_->settings();
        {
            // The database as an earlier run left it: a songs table and no rows.
            SongRepository earlier;
            earlier.conMDBBeforeConnect(profile_.musicdb);
            earlier.openMusicDatabase();
        }
        // Opens database_ on the profile's musicdb, the file the block above created.
        MusicSearch::openMusicDatabase(database_, profile_);
    }
    void TearDown() override
    {
        service().setOverride({});
        jobs_.waitForDone();
    }
    void slowAnswers(int delayMs)
    {
        service().setOverride(
            [delayMs](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> { return slowOk(delayMs); });
    }

    // Titles run Song 1 to Song n, so labelCount reads "Song 1" while the first row is on its way.
    std::unique_ptr<TfrmMusicSearch> musicSearch(int rows)
    {
        auto frm = std::make_unique<TfrmMusicSearch>(database_, jobs_, profile_, prompts_);
        for (int i = 1; i <= rows; ++i) {
            Tsong s;
            s.title = QString("Song %1").arg(i);
            s.artist = "Band";
            frm->database().insertSong(s);
        }
        activate(frm.get());
        return frm;
    }
    QString mp3(const QString& name, const std::u16string& title)
    {
        const QString path = profile_.folder + "/" + name;
        // Album is set, so the MP3 window has a value to show in fldAlbum.
        EXPECT_TRUE(tagtest::WriteMp3(synctest::clip(), path.toStdString(),
                                      {.title = title, .artist = u"Band", .album = u"Record", .v2 = false}));
        return path;
    }
    QString question(int files) const
    {
        // The expected write question. One file gives "…into 1 file under <folder>. Go on?", and
        // three give "3 files".
        return QString("Sync Music will write the service's song identifier into %1 %2 under %3. Go on?")
            .arg(files)
            .arg(files == 1 ? "file" : "files")
            .arg(profile_.folder);
    }
    template <typename T>
    static T* control(QWidget* frm, const char* name)
    {
        // Finds a child by object name; a missing one fails the test and returns nullptr.
        T* c = frm->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    Tprofile profile_;
    ServiceSettings settings_;
    ScriptedPrompts prompts_;
    SongRepository database_;
    JobRunner jobs_;
};

TEST_F(SyncWindows, SyncQuorvelHidesItsButtonForTheRunAndRefusesASecond)
{
    auto frm = musicSearch(3);
    // 150 ms per answer keeps the run going while the test clicks and activates again.
    slowAnswers(150);
    auto* btnSync = control<QPushButton>(frm.get(), "btnSync");
    auto* labelCount = control<QLabel>(frm.get(), "labelCount");
    ASSERT_FALSE(btnSync->isHidden());
    btnSync->click();
    EXPECT_EQ(prompts_.informed, QStringList{starting});
    // The click gives one starting message and hides the button.
    EXPECT_TRUE(btnSync->isHidden());
    // Neither another click nor an activation brings a second run or the button back.
    frm->btnSyncClick();
    activate(frm.get());
    EXPECT_EQ(prompts_.informed, QStringList{starting});
    EXPECT_TRUE(btnSync->isHidden());
    // "Song 1" shows while the first row goes and "FINISHED" at the end. Only then does the button
    // return.
    ASSERT_TRUE(waitUntil([&] { return labelCount->text() == "Song 1"; }));
    ASSERT_TRUE(waitUntil([&] { return labelCount->text() == "FINISHED"; }));
    EXPECT_FALSE(btnSync->isHidden());
    // Three rows give three requests, so no second run sent anything.
    EXPECT_EQ(service().requests().size(), 3u);
}

TEST_F(SyncWindows, ClosingDuringSyncQuorvelAsksNoKeepsItYesStopsIt)
{
    auto frm = musicSearch(6);
    frm->show();
    // No run: the window closes without a question.
    EXPECT_TRUE(frm->close());
    EXPECT_EQ(prompts_.asked, QStringList{});
    frm->show();

    slowAnswers(200);
    frm->btnSyncClick();
    auto* labelCount = control<QLabel>(frm.get(), "labelCount");
    ASSERT_TRUE(waitUntil([&] { return labelCount->text() == "Song 1"; }));
    // Answering No to the stop question: close returns false, the window stays and the run goes
    // on.
    prompts_.confirmAnswers = {false};
    EXPECT_FALSE(frm->close());
    EXPECT_EQ(prompts_.asked, QStringList{stopQuestion});
    EXPECT_TRUE(frm->isVisible());
    EXPECT_TRUE(frm->sync().running());
    ASSERT_TRUE(waitUntil([&] { return labelCount->text() == "Song 2"; })) << "the run goes on";

    prompts_.confirmAnswers = {true};
    EXPECT_TRUE(frm->close());
    EXPECT_FALSE(frm->isVisible());
    // Yes hides the window at once. The run ends afterwards, before all six rows were sent.
    ASSERT_TRUE(waitUntil([&] { return !frm->sync().running(); }));
    EXPECT_LT(service().requests().size(), 6u);
    frm->show();
    activate(frm.get());
    // Shown and activated again, the window reads FINISHED for the stopped run and shows its
    // button.
    EXPECT_EQ(labelCount->text(), "FINISHED");
    EXPECT_FALSE(control<QPushButton>(frm.get(), "btnSync")->isHidden());
    frm->hide();
}

TEST_F(SyncWindows, AFailedSyncQuorvelShowsItsErrorAndCanRunAgain)
{
    auto frm = musicSearch(2);
    // Every request fails with 500.
    service().setOverride([](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> {
        return demo::ScriptedAnswer{500, "text/plain", "down"};
    });
    frm->btnSyncClick();
    auto* labelCount = control<QLabel>(frm.get(), "labelCount");
    ASSERT_TRUE(waitUntil([&] { return !frm->sync().running(); }));
    // The error text names the status.
    EXPECT_TRUE(labelCount->text().contains("500")) << labelCount->text().toStdString();
    // Two messages: the starting one and the error, which matches the label.
    ASSERT_EQ(prompts_.informed.size(), 2);
    EXPECT_EQ(prompts_.informed[1], labelCount->text());
    EXPECT_FALSE(control<QPushButton>(frm.get(), "btnSync")->isHidden());
    // The run ends at the first failure, after one request of two.
    EXPECT_EQ(service().requests().size(), 1u);

    // With the override cleared, the same window runs again to FINISHED.
    service().setOverride({});
    frm->btnSyncClick();
    ASSERT_TRUE(waitUntil([&] { return labelCount->text() == "FINISHED"; }));
}

TEST_F(SyncWindows, Mp3WindowControls)
{
    TfrmMp3 frm(settings_, jobs_, profile_, prompts_);
    EXPECT_EQ(frm.windowTitle(), "MP3 Quorvel Sync");
    // Fixed window size of 539×380.
    EXPECT_EQ(frm.size(), QSize(539, 380));
    auto* btnSync = control<QPushButton>(&frm, "btnSync");
    EXPECT_EQ(btnSync->text(), "Sync Music");
    EXPECT_TRUE(btnSync->font().bold());
    auto* panel = control<QWidget>(&frm, "panelMP3");
    auto* labelSync = control<QLabel>(panel, "labelSync");
    // labelSync is drawn larger in pixels than the window's own font.
    EXPECT_GT(QFontInfo(labelSync->font()).pixelSize(), QFontInfo(frm.font()).pixelSize());
    {
        // The program sizes its font in pixels.
        const QFont before = QApplication::font();
        // With a 12-pixel application font, a new window still makes labelSync larger than 12. The
        // font is restored right after construction so later windows get the default.
        QFont pixels = before;
        pixels.setPixelSize(12);
        QApplication::setFont(pixels);
        TfrmMp3 sized(settings_, jobs_, profile_, prompts_);
        QApplication::setFont(before);
        EXPECT_GT(QFontInfo(control<QLabel>(&sized, "labelSync")->font()).pixelSize(), 12);
    }
    const std::pair<const char*, const char*> fields[] = {
        {"fldTitle", "Title"}, {"fldArtist", "Artist"}, {"fldAlbum", "Album"}, {"fldUnid", "UNID"}};
    for (const auto& [name, caption] : fields) {
        // Each field's accessible name equals its caption, and some label with that caption names
        // the field as its buddy.
        auto* edit = control<QLineEdit>(panel, name);
        EXPECT_EQ(edit->accessibleName(), caption);
        bool labelled = false;
        for (auto* label : panel->findChildren<QLabel*>())
            labelled |= label->buddy() == edit && label->text() == caption;
        EXPECT_TRUE(labelled) << name;
    }
    bool note = false;
    // Some label must carry the note text with word wrap on.
    for (auto* label : frm.findChildren<QLabel*>())
        note |= label->text() ==
                    "Sync will create and update your Quorvel Database with songs found on this machine.  It will "
                    "not create a local database!" &&
                label->wordWrap();
    EXPECT_TRUE(note);
}

TEST_F(SyncWindows, SyncMusicShowsEachSongAndCompletesWhileActivationAndAClosingAnsweredNoChangeNothingElse)
{
    if (synctest::clip().empty())
        GTEST_SKIP() << "lame is not installed";
    for (int i = 1; i <= 3; ++i)
        mp3(QString("song%1.mp3").arg(i), QString("Tune %1").arg(i).toStdU16String());
    TfrmMp3 frm(settings_, jobs_, profile_, prompts_);
    frm.show();
    // The platform's own activation must not land in the middle of the run.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
    // Then the hand-sent activation the other tests use.
    activate(&frm);
    auto* labelSync = control<QLabel>(&frm, "labelSync");
    auto* btnSync = control<QPushButton>(&frm, "btnSync");
    auto* fldTitle = control<QLineEdit>(&frm, "fldTitle");
    auto* fldArtist = control<QLineEdit>(&frm, "fldArtist");
    auto* fldAlbum = control<QLineEdit>(&frm, "fldAlbum");
    auto* fldUnid = control<QLineEdit>(&frm, "fldUnid");
    EXPECT_EQ(labelSync->text(), "Waiting for SYNC");

    slowAnswers(250);
    QStringList titles;
    // Records every title the field shows, to check afterwards that each song appeared.
    QObject::connect(fldTitle, &QLineEdit::textChanged, [&](const QString& t) { titles << t; });
    // Yes to the write question.
    prompts_.confirmAnswers = {true};
    btnSync->click();
    EXPECT_FALSE(btnSync->isEnabled());
    // Right after the click the button is disabled and the status reads "Searching - Please Wait".
    EXPECT_EQ(labelSync->text(), "Searching - Please Wait");
    // After the folder scan the status reports three songs found.
    ASSERT_TRUE(waitUntil([&] { return labelSync->text() == "3 Songs found"; })) << labelSync->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !fldTitle->text().isEmpty(); }));
    EXPECT_EQ(fldArtist->text(), "Band");
    EXPECT_EQ(fldAlbum->text(), "Record");
    // fldUnid is still empty while the first song waits for its slow answer.
    EXPECT_EQ(fldUnid->text(), "");
    const QString first = fldTitle->text();

    // Activated again mid-run: only the status changes, and the next song still shows.
    activate(&frm);
    EXPECT_EQ(labelSync->text(), "Waiting for SYNC");
    EXPECT_FALSE(btnSync->isEnabled());
    // A second click during the run asks nothing new; asked still holds only the one write
    // question.
    frm.btnSyncClick();
    ASSERT_TRUE(waitUntil([&] { return fldTitle->text() != first && !fldTitle->text().isEmpty(); }));
    EXPECT_EQ(labelSync->text(), "Waiting for SYNC");
    EXPECT_EQ(prompts_.asked, QStringList{question(3)});
    // Closing asks whether to stop; No keeps the window open and the run going.
    EXPECT_FALSE(frm.close());
    EXPECT_EQ(prompts_.asked, (QStringList{question(3), stopQuestion}));
    EXPECT_TRUE(frm.isVisible());
    EXPECT_TRUE(frm.sync().running());

    // At the end the button is enabled again and all four fields are cleared.
    ASSERT_TRUE(waitUntil([&] { return labelSync->text() == "Sync Complete"; }));
    EXPECT_TRUE(btnSync->isEnabled());
    for (auto* field : {fldTitle, fldArtist, fldAlbum, fldUnid})
        EXPECT_EQ(field->text(), "");
    // Drops the empty texts from clearing and sorts the rest, since the order of files is not
    // fixed here.
    titles.removeAll("");
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Tune 1", "Tune 2", "Tune 3"}));
    ASSERT_EQ(service().requests().size(), 3u);
    // The address the activation set: the service path under the public site.
    EXPECT_EQ(service().requests()[0].path, "/djs/demo.nsf/ajax");
}

TEST_F(SyncWindows, AFailedSyncMusicShowsItsErrorAndEnablesTheButton)
{
    if (synctest::clip().empty())
        GTEST_SKIP() << "lame is not installed";
    const QString file = mp3("song.mp3", u"Tune");
    const QByteArray before = synctest::bytes(file);
    service().setOverride([](const demo::RecordedRequest&) -> std::optional<demo::ScriptedAnswer> {
        // A 200 whose body is HTML, not JSON, so the run fails with that reason.
        return demo::ScriptedAnswer{200, "text/html", "<html>maintenance</html>"};
    });
    TfrmMp3 frm(settings_, jobs_, profile_, prompts_);
    activate(&frm);
    prompts_.confirmAnswers = {true};
    frm.btnSyncClick();
    auto* btnSync = control<QPushButton>(&frm, "btnSync");
    ASSERT_TRUE(waitUntil([&] { return btnSync->isEnabled(); }));
    auto* labelSync = control<QLabel>(&frm, "labelSync");
    EXPECT_TRUE(labelSync->text().contains("not a JSON object")) << labelSync->text().toStdString();
    EXPECT_EQ(prompts_.informed, QStringList{labelSync->text()});
    // The file's bytes are unchanged: no identifier is written when the answer fails.
    EXPECT_EQ(synctest::bytes(file), before);
}

TEST_F(SyncWindows, SyncMusicAnsweredNoSendsAndWritesNothing)
{
    if (synctest::clip().empty())
        GTEST_SKIP() << "lame is not installed";
    const QString file = mp3("song.mp3", u"Tune");
    const QByteArray before = synctest::bytes(file);
    TfrmMp3 frm(settings_, jobs_, profile_, prompts_);
    activate(&frm);
    auto* btnSync = control<QPushButton>(&frm, "btnSync");
    auto* labelSync = control<QLabel>(&frm, "labelSync");
    // No to the write question.
    prompts_.confirmAnswers = {false};
    frm.btnSyncClick();
    // The run ends without sending. The status returns to waiting, the button is enabled, and no
    // message is shown.
    ASSERT_TRUE(waitUntil([&] { return !frm.sync().running(); }));
    EXPECT_EQ(prompts_.asked, QStringList{question(1)});
    EXPECT_EQ(labelSync->text(), "Waiting for SYNC");
    EXPECT_TRUE(btnSync->isEnabled());
    EXPECT_EQ(control<QLineEdit>(&frm, "fldTitle")->text(), "");
    EXPECT_EQ(prompts_.informed, QStringList{});
    EXPECT_EQ(service().requests().size(), 0u);
    EXPECT_EQ(synctest::bytes(file), before);
}

TEST_F(SyncWindows, ClosingDuringSyncMusicAndAnsweringYesStopsItAndTheWindowSaysHowFarItGot)
{
    if (synctest::clip().empty())
        GTEST_SKIP() << "lame is not installed";
    for (int i = 1; i <= 4; ++i)
        mp3(QString("song%1.mp3").arg(i), QString("Tune %1").arg(i).toStdU16String());
    TfrmMp3 frm(settings_, jobs_, profile_, prompts_);
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
    auto* labelSync = control<QLabel>(&frm, "labelSync");
    auto* fldTitle = control<QLineEdit>(&frm, "fldTitle");
    // 300 ms answers keep the first song in flight while the window is closed.
    slowAnswers(300);
    prompts_.confirmAnswers = {true};
    frm.btnSyncClick();
    ASSERT_TRUE(waitUntil([&] { return !fldTitle->text().isEmpty(); }));

    // Yes to the stop question.
    prompts_.confirmAnswers = {true};
    EXPECT_TRUE(frm.close());
    EXPECT_EQ(prompts_.asked, (QStringList{question(4), stopQuestion}));
    EXPECT_FALSE(frm.isVisible());
    // Closed again while it finishes its song: nothing more to ask.
    QCloseEvent again;
    // Sent straight to the window, so the event's accept flag gives the answer. asked staying at
    // two shows no second question was asked.
    QApplication::sendEvent(&frm, &again);
    EXPECT_TRUE(again.isAccepted());
    EXPECT_EQ(prompts_.asked.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return !frm.sync().running(); }));
    // Only the song in flight when Yes was given reached the service.
    EXPECT_EQ(service().requests().size(), 1u);
    EXPECT_EQ(labelSync->text(), "Sync stopped after 1 of 4 files");
    EXPECT_EQ(prompts_.informed, QStringList{}) << "nothing was left to report";

    // Opened again, the window shows how far the run got, once.
    activate(&frm);
    // The first activation keeps the stopped text; the second resets the status to waiting.
    EXPECT_EQ(labelSync->text(), "Sync stopped after 1 of 4 files");
    EXPECT_TRUE(control<QPushButton>(&frm, "btnSync")->isEnabled());
    activate(&frm);
    EXPECT_EQ(labelSync->text(), "Waiting for SYNC");
}

TEST_F(SyncWindows, SyncMusicSaysWhichFilesItLeftAndShowsTextsAsTheyAre)
{
    if (synctest::clip().empty())
        GTEST_SKIP() << "lame is not installed";
    // A file name and title carrying markup, to see it shown as typed.
    const QString marked = mp3("A <b>B</b>.mp3", u"A <b>B</b>");
    mp3("plain.mp3", u"Plain");
    // The held file cannot take its identifier.
    const synctest::HeldOpen player(marked);
    ASSERT_TRUE(player.holds());
    TfrmMp3 frm(settings_, jobs_, profile_, prompts_);
    activate(&frm);
    auto* labelSync = control<QLabel>(&frm, "labelSync");
    prompts_.confirmAnswers = {true};
    frm.btnSyncClick();
    ASSERT_TRUE(waitUntil([&] { return !frm.sync().running(); }));
    EXPECT_EQ(labelSync->text(), "Sync Complete – 1 file could not be written");
    ASSERT_EQ(prompts_.informed.size(), 1);
    // The message starts with the label text, a blank line, then the held file's path as typed,
    // followed by the reason.
    EXPECT_TRUE(prompts_.informed[0].startsWith(labelSync->text() + "\n\n" + marked + " – in use by another program"))
        << prompts_.informed[0].toStdString();
    // Both files are still sent; only the write back into one failed.
    EXPECT_EQ(service().requests().size(), 2u);

    // An error naming an address as it stands: a typing slip in service.ini's site and a path the
    // service gave at sign-in, markup and all. The label shows it literally, not as a bold B.
    settings_.publicSite = "https://127.0.0.1:8443x";
    profile_.path = "djs/<b>B</b>.nsf";
    // Activation takes up the changed site and path.
    activate(&frm);
    prompts_.confirmAnswers = {true};
    frm.btnSyncClick();
    ASSERT_TRUE(waitUntil([&] { return !frm.sync().running(); }));
    // The label holds the path with its markup as typed, and its plain-text format keeps it from
    // being drawn as bold.
    EXPECT_TRUE(labelSync->text().contains("/djs/<b>B</b>.nsf/")) << labelSync->text().toStdString();
    EXPECT_EQ(labelSync->textFormat(), Qt::PlainText);
}

TEST_F(SyncWindows, OnlyChangedSongsBesideEachSyncButtonLeavesOutWhatWasSentAndSaysHowMany)
{
    // Each window's box has this caption and accessible name and starts checked.
    const auto checkBox = [](QWidget* frm) {
        auto* chk = control<QCheckBox>(frm, "chkOnlyChanged");
        EXPECT_EQ(chk->text(), "Only changed songs");
        EXPECT_EQ(chk->accessibleName(), "Only changed songs");
        EXPECT_TRUE(chk->isChecked());
        return chk;
    };

    // Sync Quorvel: the box shows and hides with the button.
    auto search = musicSearch(3);
    auto* labelCount = control<QLabel>(search.get(), "labelCount");
    QCheckBox* onlyChanged = checkBox(search.get());
    EXPECT_FALSE(onlyChanged->isHidden());
    // Hides the box during a run and shows it again afterwards; returns the run's request count.
    const auto runSearch = [&](const QString& end) {
        service().clearRequests();
        search->btnSyncClick();
        EXPECT_TRUE(onlyChanged->isHidden());
        EXPECT_TRUE(waitUntil([&] { return !search->sync().running(); }));
        EXPECT_EQ(labelCount->text(), end);
        EXPECT_FALSE(onlyChanged->isHidden());
        return service().requests().size();
    };
    // The first run sends 3. The second finds all 3 remembered and sends none. With the box
    // unchecked, all 3 go again.
    EXPECT_EQ(runSearch("FINISHED"), 3u);
    EXPECT_EQ(runSearch("FINISHED – 3 songs unchanged since the last sync, not sent"), 0u);
    onlyChanged->setChecked(false);
    EXPECT_EQ(runSearch("FINISHED"), 3u);

    // Sync Music.
    if (synctest::clip().empty())
        GTEST_SKIP() << "lame is not installed";
    // The database checks above ran even without lame; only this MP3 part needs the clip.
    mp3("song.mp3", u"Tune");
    TfrmMp3 frm(settings_, jobs_, profile_, prompts_);
    activate(&frm);
    auto* labelSync = control<QLabel>(&frm, "labelSync");
    onlyChanged = checkBox(&frm);
    // Each MP3 run starts with an empty log, no recorded questions and one yes queued.
    const auto runMp3 = [&](const QString& end) {
        service().clearRequests();
        prompts_.asked.clear();
        prompts_.confirmAnswers = {true};
        frm.btnSyncClick();
        EXPECT_TRUE(waitUntil([&] { return !frm.sync().running(); }));
        EXPECT_EQ(labelSync->text(), end);
        return service().requests().size();
    };
    EXPECT_EQ(runMp3("Sync Complete"), 1u);
    // The unchanged file is not sent, and no write question is asked.
    EXPECT_EQ(runMp3("Sync Complete – 1 file unchanged since the last sync, not sent"), 0u);
    EXPECT_EQ(prompts_.asked, QStringList{}) << "nothing to write into, nothing to ask";
    onlyChanged->setChecked(false);
    // Unchecked, the file goes again and the write question is asked again.
    EXPECT_EQ(runMp3("Sync Complete"), 1u);
    EXPECT_EQ(prompts_.asked, QStringList{question(1)});
}

TEST_F(SyncWindows, WindowsDestroyedMidRunLetTheirWorkersEnd)
{
    auto search = musicSearch(4);
    // The MP3 window gets a file only when lame made a clip.
    if (!synctest::clip().empty())
        mp3("song.mp3", u"Tune");
    auto frmMp3 = std::make_unique<TfrmMp3>(settings_, jobs_, profile_, prompts_);
    activate(frmMp3.get());
    // Both runs start one after the other in the same JobRunner.
    search->btnSyncClick();
    frmMp3->btnSyncClick();
    // Without handling events, so what both workers hand back waits for this thread when the windows go.
    QThread::msleep(300);
    // Destroys both windows while their runs may still be going.
    search.reset();
    frmMp3.reset();
    // waitForDone lets the workers end; processEvents then delivers what they posted after the
    // windows are gone, and the test passes if that goes through.
    jobs_.waitForDone();
    QCoreApplication::processEvents();
}

}  // namespace
