/*
 * Tests the on-disk memory of calendar answers that lets the view show what it last loaded. Each
 * test gives CalendarMemory a fresh folder, keeps a day's events or a picked event for an account
 * made of an address and a user, and reads them back. The first test checks that user names
 * containing slashes or dots stay inside one folder per account. The second checks that a file
 * which does not read whole as a day gives nothing back.
 */
#include "calendar_memory.h"
#include "test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Whatever the user name holds, the files land in the memory's folder, one folder per account, and read
// back as written.
TEST(CalendarMemory, UserNamesNameNoFolderAndReadBackOnlyForTheirAccount)
{
    const QString root = freshFolder("calendar-memory");
    const CalendarMemory memory(root + "/calendar");
    const QDate day(2026, 12, 16);
    const QDateTime loaded(QDate(2026, 12, 16), QTime(16, 5), QTimeZone::utc());
    const QString address = "https://example.com/djs/demo.nsf/ajax";
    // Used as they are in a path, these names would climb out of the folder or split it into two;
    // each must still get exactly one folder of its own.
    const QStringList users = {"demo", "../..", "a/b", "..", QString::fromUtf8("Zoë \\ DJ")};
    for (const QString& user : users) {
        SCOPED_TRACE(user.toStdString());
        const CalendarAccount account{address, user};
        const std::vector<Event> events{{"7:00 PM", "11:00 PM", "Gala of " + user, "Booked", "U-" + user}};
        memory.keepDay(account, day, events, loaded);
        // The event id starts with "../", so the id must not become a path either.
        const PickedEvent event{"../U-" + user,
                                "Gala of " + user,
                                "12/16/2026 7:00 PM",
                                {{"Song", "Band", "Album", "Dinner", "S1", "/music/song.mp3", "1"}},
                                ""};
        memory.keepEvent(account, event, loaded);

        const auto keptDay = memory.day(account, day);
        ASSERT_TRUE(keptDay);
        EXPECT_EQ(keptDay->loaded, loaded);
        ASSERT_EQ(keptDay->events.size(), 1u);
        EXPECT_EQ(keptDay->events[0].title, "Gala of " + user);
        const auto keptEvent = memory.event(account, event.id);
        ASSERT_TRUE(keptEvent);
        EXPECT_EQ(keptEvent->event.name, event.name);
        ASSERT_EQ(keptEvent->event.requests.size(), 1u);
        EXPECT_EQ(keptEvent->event.requests[0].path, "/music/song.mp3");

        // Reads with another day, another address or another user must all miss, so what is kept
        // is keyed by the whole account plus the day.
        EXPECT_FALSE(memory.day(account, day.addDays(1)));
        EXPECT_FALSE(memory.day({"https://other.example.com/djs/demo.nsf/ajax", user}, day));
        EXPECT_FALSE(memory.event({address, user + "x"}, event.id));
    }
    // Every file must sit exactly two levels below the root, in a folder directly under
    // root/calendar. Five users, each with one day file and one event file, make ten files.
    int files = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        // The parent of the file's own folder must be the calendar folder itself.
        EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), QDir(root + "/calendar").absolutePath())
            << path.toStdString();
    }
    EXPECT_EQ(files, 2 * users.size());
}

TEST(CalendarMemory, AFileNotReadableWholeIsNothingKept)
{
    const QString folder = freshFolder("calendar-memory") + "/calendar";
    const CalendarMemory memory(folder);
    const CalendarAccount account{"https://example.com/ajax", "demo"};
    const QDate day(2026, 12, 16);
    // Keeping one day writes exactly one file, which is then overwritten with each damaged text in
    // turn.
    memory.keepDay(account, day, {{"7:00 PM", "", "Gala", "", "U1"}});
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext());
    const QString path = it.next();
    // The damaged texts are JSON cut short, the wrong top-level type, a loaded time that does not
    // parse, and an event whose title is a number. In each case day() must return nothing at all
    // rather than part of the file.
    for (
        const QByteArray& damaged :
        {QByteArray("{\"format\":\"quorvel-calendar-day\""), QByteArray("[]"),
         QByteArray(R"({"format":"quorvel-calendar-day","version":1,"loaded":"x","events":[]})"),
         QByteArray(
             R"({"format":"quorvel-calendar-day","version":1,"loaded":"2026-12-16T16:05:00.000Z","events":[{"title":1}]})")}) {
        SCOPED_TRACE(damaged.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        EXPECT_FALSE(memory.day(account, day));
    }
}

}  // namespace
