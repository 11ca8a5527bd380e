// Tools > Outbox: what waits, of every user, and Discard, which asks first.
#include "frm_outbox.h"
#include "job_runner.h"
#include "music_fixture.h"
#include "outbox.h"
#include "scripted_prompts.h"
#include "service_commands.h"
#include "test_env.h"

#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

// Two requests are queued: one for the profile's own user and one for another DJ. The window must
// list both, so it shows what waits for every user, not only the one signed in.
TEST(OutboxWindow, ListsWhatWaitsAndDiscardsOnlyWhenTheDjSaysYes)
{
    MusicFixture music;
    Tprofile profile;
    profile.user = "demo";
    Outbox outbox(music.db, profile);
    JobRunner jobs;
    ScriptedPrompts prompts;
    for (const char* user : {"demo", "another-dj"}) {
        QueuedRequest r;
        r.kind = "savePlaylist";
        r.endpoint = "https://127.0.0.1:1/djs/demo.nsf/ajax?open";
        r.body = savePlaylistBody("EVENT", {});
        r.user = user;
        r.label = "Nguyen Wedding, 12/16/2026";
        music.db.queueRequest(r);
    }

    TfrmOutbox window(outbox, jobs, prompts);
    window.show();
    auto* grid = window.findChild<QTableView*>("gridOutbox");
    auto* discard = window.findChild<QPushButton*>("btnDiscard");
    ASSERT_TRUE(grid && discard);
    // The grid is polled through waitUntil rather than read at once, since its rows may arrive
    // after show() returns.
    ASSERT_TRUE(waitUntil([&] { return grid->model()->rowCount() == 2; }));
    // Column 1 holds the label, column 3 the user and column 4 the state, and row 1 holds the
    // request queued second.
    EXPECT_EQ(grid->model()->index(1, 3).data().toString(), "another-dj");
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "Nguyen Wedding, 12/16/2026");
    EXPECT_EQ(grid->model()->index(0, 4).data().toString(), "waiting");
    EXPECT_FALSE(discard->isEnabled());  // nothing selected

    grid->selectRow(0);
    ASSERT_TRUE(discard->isEnabled());
    // A "no" to the prompt must still count as one question asked, and both queued requests must
    // stay in the database.
    prompts.confirmAnswers = {false};
    discard->click();
    EXPECT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(music.db.queuedRequests().size(), 2u);

    // After a "yes", row 0 (the demo user's request) is gone from the grid and from the database,
    // and the other DJ's request is the one left.
    prompts.confirmAnswers = {true};
    discard->click();
    ASSERT_TRUE(waitUntil([&] { return grid->model()->rowCount() == 1; }));
    ASSERT_EQ(music.db.queuedRequests().size(), 1u);
    EXPECT_EQ(music.db.queuedRequests()[0].user, "another-dj");
    jobs.waitForDone();
}
