/*
 * Drives the calendar view through Qt and GoogleTest, checking which playlist files Create
 * Playlists writes. Each View fills a profile for the demo service, points it at a fresh playlist
 * folder and an empty songs table, and shows the widget. The test clicks the calendar, picks the
 * first event in the grid, then presses the create button once per format setting and inspects the
 * folder.
 */
#include "calendar_view.h"
#include "demo_fixture.h"
#include "job_runner.h"
#include "scripted_prompts.h"
#include "service_commands.h"
#include "song_repository.h"
#include "test_env.h"

#include <QDir>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

DemoFixture& demoService()
{
    // As a function-local static, the demo service is built on first use and shared by every View
    // in the process.
    static DemoFixture demo;
    return demo;
}

// The calendar view against the demo service, with an empty music database and a playlist folder.
struct View {
    ScriptedPrompts prompts;
    Tprofile profile;
    ServiceCommands service{demoService().settings()};
    SongRepository db;
    JobRunner jobs;
    // Declared last so it is destroyed first, before the members it was handed.
    std::unique_ptr<TCalendarView> view;

    View()
    {
        profile.user = "demo";
        profile.access = "admin";
        profile.domain = demoService().domain();
        profile.path = "djs/demo.nsf";
        profile.playlist = freshFolder("MyLists");
        service.setEndpoints(serviceUrl(profile.domain, profile.path));
        // The path is set before the database is opened, and the songs table is created
        // afterwards, so the view starts with an empty table.
        db.conMDBBeforeConnect(freshFolder("calendar-db") + "/qvmusic.db");
        db.openMusicDatabase();
        db.createSongsTable();
        view = std::make_unique<TCalendarView>(service, profile, db, jobs, prompts);
        view->resize(1400, 900);
        view->show();
    }
    ~View() { view->hide(); }
};

}  // namespace

// Create Playlists writes the other formats the profile chose, and only those.
TEST(CreatePlaylistsWindow, WritesTheFormatsTheProfileChose)
{
    View v;
    v.view->Calendar1Click();
    // The click starts a load, so the grid is only counted once the logic is no longer busy.
    ASSERT_TRUE(waitUntil([&] { return !v.view->logic().isBusy(); }));
    auto* events = v.view->findChild<QTableView*>("DBGrid1");
    ASSERT_GE(events->model()->rowCount(), 1);
    // Clicks the centre of column 2 in the first row; the next wait lets the pick finish before
    // its name is read.
    QTest::mouseClick(events->viewport(), Qt::LeftButton, {},
                      events->visualRect(events->model()->index(0, 2)).center());
    ASSERT_TRUE(waitUntil([&] { return !v.view->logic().isBusy(); }));
    const QString event = v.view->logic().picked().name;
    ASSERT_FALSE(event.isEmpty());

    auto* create = v.view->findChild<QPushButton*>("Button1");
    struct Case {
        bool m3u8, rekordbox;
    };
    // Covers neither extra format, m3u8 only and rekordbox only, while the vdjfolder file is
    // expected every time.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(std::to_string(c.m3u8) + " " + std::to_string(c.rekordbox));
        // Emptying the folder each round stops files from an earlier case from passing this case's
        // checks.
        QDir(v.profile.playlist).removeRecursively();
        QDir().mkpath(v.profile.playlist);
        v.profile.write_m3u8 = c.m3u8;
        v.profile.write_rekordbox = c.rekordbox;
        create->click();
        // The button being enabled again marks the end of the create run.
        ASSERT_TRUE(waitUntil([&] { return create->isEnabled(); }));
        // Any informational prompt counts as a failure, and its joined text is shown.
        EXPECT_TRUE(v.prompts.informed.isEmpty()) << v.prompts.informed.join(" | ").toStdString();
        const QDir folder(v.profile.playlist);
        EXPECT_TRUE(folder.exists(event + ".vdjfolder"));
        EXPECT_EQ(folder.exists(event + ".m3u8"), c.m3u8);
        EXPECT_EQ(folder.exists(event + ".subfolders/Dinner.m3u8"), c.m3u8);
        EXPECT_EQ(folder.exists(event + ".rekordbox.xml"), c.rekordbox);
    }
}
