/*
 * Tests the event calendar view against an in-process demo service. The tests cover month labels
 * and steps, loading a day's events and an event's details and requests, slow and out-of-order
 * answers, hand-chosen files, the gig check report, playlist writing, and the offline memory that
 * shows the last loaded answers when the service is out of reach. View builds one window; tests
 * drive it through its slots and named child widgets, then wait with settle or settleAfter until
 * no load runs. The service's setOverride swaps in scripted answers matched on the request body
 * and is cleared before the next step. Most tests share one static service, while the offline
 * tests start their own so it can stop and start again.
 */
#include "calendar_view.h"
#include "choose_file_dialog.h"
#include "demo_fixture.h"
#include "gig_check.h"
#include "gig_check_dialog.h"
#include "job_runner.h"
#include "qt_printers.h"
#include "request_match_model.h"
#include "request_matcher.h"
#include "scripted_prompts.h"
#include "service_commands.h"
#include "song_repository.h"
#include "test_env.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace {

// The label reads month name, day and year. A step within a year keeps the day and changes the
// month once. Crossing a year takes two steps: first the month changes within the old year, then
// the year changes, so from 31 December 2025 the calendar passes 31 January 2025 before reaching
// 31 January 2026.
TEST(EventCalendar, MonthLabelAndMonthSteps)
{
    EXPECT_EQ(EventCalendar::monthLabel(QDate(2025, 12, 1)), "December 1, 2025");
    EXPECT_EQ(EventCalendar::monthLabel(QDate(2025, 3, 5)), "March 5, 2025");

    using Steps = std::vector<QDate>;
    EXPECT_EQ(EventCalendar::nextMonthSteps(QDate(2025, 1, 28)), Steps{QDate(2025, 2, 28)});
    EXPECT_EQ(EventCalendar::nextMonthSteps(QDate(2025, 12, 31)), (Steps{QDate(2025, 1, 31), QDate(2026, 1, 31)}));
    EXPECT_EQ(EventCalendar::previousMonthSteps(QDate(2026, 1, 15)), (Steps{QDate(2026, 12, 15), QDate(2025, 12, 15)}));
}

// A step into a month that lacks the day throws instead of clamping. 30 and 31 January have no
// February match, 31 May has none in June, and 29 March has none in February 2025. 2024 is a leap
// year, so 29 February exists and that step passes.
TEST(EventCalendar, DaysMissingInTheMonthReachedAreRefused)
{
    for (const QDate day : {QDate(2025, 1, 30), QDate(2025, 1, 31), QDate(2025, 5, 31)})
        EXPECT_THROW(EventCalendar::nextMonthSteps(day), std::runtime_error) << day.toString().toStdString();
    EXPECT_THROW(EventCalendar::previousMonthSteps(QDate(2025, 3, 29)), std::runtime_error);
    EXPECT_EQ(EventCalendar::previousMonthSteps(QDate(2024, 3, 29)), std::vector<QDate>{QDate(2024, 2, 29)});
}

// Builds one shown calendar window over the given service, with an admin profile named demo, a
// fresh song database holding an empty songs table, and prompts that record what the DJ would be
// told. view is declared last, so every member it is handed is constructed before it and destroyed
// after it.
struct View {
    DemoFixture& demo;
    ScriptedPrompts prompts;
    Tprofile profile;
    ServiceCommands service;
    SongRepository db;
    JobRunner jobs;
    std::unique_ptr<TCalendarView> view;

    explicit View(DemoFixture& d) : demo(d), service(d.settings())
    {
        profile.user = "demo";
        profile.access = "admin";
        profile.domain = demo.domain();
        profile.path = "djs/demo.nsf";
        service.setEndpoints(serviceUrl(profile.domain, profile.path));
        // Each View gets a database in a fresh folder, so songs one test inserts never reach
        // another test.
        db.conMDBBeforeConnect(freshFolder("calendar-db") + "/qvmusic.db");
        db.openMusicDatabase();
        db.createSongsTable();
        view = std::make_unique<TCalendarView>(service, profile, db, jobs, prompts);
        view->resize(1400, 900);
        view->show();
    }
    ~View() { view->hide(); }
    // Looks a child widget up by object name. It records a test failure and returns null when no
    // child of type T has that name.
    template <typename T>
    T* control(const char* name) const
    {
        T* c = view->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Waits until no load of the view runs any more.
    bool settle() const
    {
        // Returns whatever waitUntil returns, so callers can assert that the view went idle within
        // the wait.
        return waitUntil([&] { return !view->logic().isBusy(); });
    }
    // Waits until `n` getEvents in all reached the service and the last answer is in.
    bool settleAfter(int n) const
    {
        // Waiting first for the request count keeps settle from returning before the load has even
        // started, while isBusy is still false.
        return waitUntil([&] { return getEventsSent() >= n; }) && settle();
    }
    // Clicks the centre of column 2, the event name, in the given row, as a mouse would. Keyboard
    // moves load no event, so tests that need a pick use this.
    void clickEvent(int row) const
    {
        auto* events = control<QTableView>("DBGrid1");
        const QRect cell = events->visualRect(events->model()->index(row, 2));
        QTest::mouseClick(events->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Counts the recorded request bodies that name getEvents. The shared service keeps requests
    // from earlier tests, so each test compares against a count it took before acting.
    int getEventsSent() const
    {
        int n = 0;
        for (const auto& r : demo.service().requests())
            if (r.body.find("\"getEvents\"") != std::string::npos)
                ++n;
        return n;
    }
};

// One service serves every test that calls this. It starts on the first call and lives until the
// program ends, so its recorded requests pile up across tests.
DemoFixture& demoService()
{
    static DemoFixture demo;
    return demo;
}

// Before any load the label shows "January". Calendar1Click loads today with exactly one
// getEvents, which carries today's date in the service's format.
TEST(CalendarView, TodayThenAPickedEventKeptAcrossDays)
{
    View v(demoService());
    EXPECT_EQ(v.control<QLabel>("calendarHomeLabel")->text(), "January");
    const int before = v.getEventsSent();
    v.view->Calendar1Click();
    ASSERT_TRUE(v.settleAfter(before + 1));
    EXPECT_EQ(v.getEventsSent(), before + 1);
    EXPECT_EQ(v.control<QLabel>("calendarHomeLabel")->text(), EventCalendar::monthLabel(QDate::currentDate()));
    const std::string lastBody = v.demo.service().requests().back().body;
    EXPECT_NE(lastBody.find("\"date\":\"" + serviceDate(QDate::currentDate()).toStdString() + "\""), std::string::npos)
        << lastBody;

    QTableView* events = v.control<QTableView>("DBGrid1");
    ASSERT_GE(events->model()->rowCount(), 1);
    EXPECT_EQ(events->model()->headerData(2, Qt::Horizontal).toString(), "Event Name");
    // The event list has an "Event Name" header in column 2 and keeps column 4 hidden.
    EXPECT_TRUE(events->isColumnHidden(4));

    // The keyboard moves through the rows without loading an event.
    events->setFocus();
    QTest::keyClick(events, Qt::Key_Down);
    EXPECT_FALSE(v.view->logic().isBusy());
    EXPECT_TRUE(v.view->logic().picked().isEmpty());

    v.clickEvent(0);
    ASSERT_TRUE(v.settle());
    // The picked id must equal the unid of row 0, the row that was clicked.
    const QString unid = v.view->logic().events().value(0, "unid");
    EXPECT_EQ(v.view->logic().picked().id, unid);
    const QString name = v.control<QLabel>("DBTextTitle")->text();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(v.control<QLabel>("eventDate")->text().isEmpty());
    QTableView* requests = v.control<QTableView>("DBGridRequest");
    EXPECT_GT(requests->model()->rowCount(), 0);
    // The request grid hides its sortorder column and allows several rows to be selected at once.
    EXPECT_TRUE(requests->isColumnHidden(v.view->logic().requests().columnIndex("sortorder")));
    EXPECT_EQ(requests->selectionMode(), QAbstractItemView::ExtendedSelection);

    // Another day reloads only the event list.
    const int sent = v.getEventsSent();
    v.control<QPushButton>("Button2")->click();
    ASSERT_TRUE(v.settleAfter(sent + 1));
    // The title and the picked id from the earlier day stay in place while the new day's list
    // loads.
    EXPECT_EQ(v.control<QLabel>("DBTextTitle")->text(), name);
    EXPECT_EQ(v.view->logic().picked().id, unid);
    EXPECT_GT(requests->model()->rowCount(), 0);
}

// A pick whose details or requests do not load leaves no event picked: not the new one, and not the one
// before, whose date Upload Played List would otherwise pair with the new identifier.
TEST(CalendarView, AnEventThatDoesNotLoadLeavesNoEventPicked)
{
    // The test needs a playlist folder so it can check afterwards that no file was written into
    // it. It needs at least two rows so one event can load fine while the other is made to fail.
    View v(demoService());
    v.profile.playlist = freshFolder("MyLists");
    v.view->Calendar1Click();
    ASSERT_TRUE(v.settle());
    QTableView* events = v.control<QTableView>("DBGrid1");
    ASSERT_GE(events->model()->rowCount(), 2);
    const auto click = [&](int row) {
        v.clickEvent(row);
        ASSERT_TRUE(v.settle());
    };
    const QString first = v.view->logic().events().value(0, "unid");
    const QString second = v.view->logic().events().value(1, "unid");
    click(0);
    ASSERT_EQ(v.view->logic().picked().id, first);

    const struct {
        const char* what;
        const char* failing;  // the command of the answer that fails
    } cases[] = {
        {"the details fail", "\"getFields\""},
        {"the requests fail", "\"A\":\"4\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clicking row 0 again first restores the first pick, so each case starts with an event
        // picked.
        click(0);
        ASSERT_EQ(v.view->logic().picked().id, first);
        // The override fails only when the command matches and the body carries the second event's
        // id, so the loads of the first event still succeed.
        v.demo.service().setOverride([&](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
            if (r.body.find(c.failing) != std::string::npos && r.body.find(second.toStdString()) != std::string::npos)
                return demo::ScriptedAnswer{500, "text/plain", "down", 0};
            return std::nullopt;
        });
        v.prompts.informed.clear();
        click(1);
        // The override is cleared right after the settled click, so later requests get the normal
        // answers again.
        v.demo.service().setOverride({});
        // A failed pick must produce exactly one message, with no second one from the other load.
        EXPECT_EQ(v.prompts.informed.size(), 1) << v.prompts.informed.join(" | ").toStdString();
        EXPECT_TRUE(v.view->logic().picked().isEmpty());
        EXPECT_TRUE(v.view->logic().picked().requests.empty());
        EXPECT_EQ(v.control<QLabel>("DBTextTitle")->text(), "");
        EXPECT_EQ(v.control<QLabel>("eventDate")->text(), "");
        EXPECT_EQ(v.control<QTableView>("DBGridRequest")->model()->rowCount(), 0);
        EXPECT_FALSE(events->selectionModel()->hasSelection());

        // With nothing picked, Create Playlists (Button1) and Button4 must each refuse with their
        // own message, write no playlist file and send no request. One yes is queued for any
        // confirmation either button asks.
        v.demo.service().clearRequests();
        v.prompts.informed.clear();
        v.prompts.confirmAnswers = {true};
        v.control<QPushButton>("Button1")->click();
        v.control<QPushButton>("Button4")->click();
        EXPECT_EQ(v.prompts.informed, (QStringList{"No event is picked. Pick an event in the calendar first.",
                                                   "No event is picked: the event start is empty."}));
        EXPECT_TRUE(QDir(v.profile.playlist).isEmpty());
        EXPECT_TRUE(v.demo.service().requests().empty());
    }

    // Once the service answers, the same row picks its event.
    click(1);
    EXPECT_EQ(v.view->logic().picked().id, second);
    EXPECT_FALSE(v.control<QLabel>("DBTextTitle")->text().isEmpty());
}

// QLabel would take "<b>" in a name from the service for markup and show a bold B.
TEST(CalendarView, ServiceTextsShowAsTheyAre)
{
    View v(demoService());
    v.view->Calendar1Click();
    ASSERT_TRUE(v.settle());
    // Every getFields request gets tags in both the name and the start while this override stands.
    v.demo.service().setOverride([](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
        if (r.body.find("\"getFields\"") == std::string::npos)
            return std::nullopt;
        return demo::ScriptedAnswer{200, "application/json",
                                    R"({"eventName":"A <b>B</b>","startdatetime":"8/5/2024 <i>7</i>"})", 0};
    });
    v.view->DBGrid1CellClick(0);
    ASSERT_TRUE(v.settle());
    v.demo.service().setOverride({});
    const struct {
        const char* label;
        QString text;
    } cases[] = {
        {"DBTextTitle", "A <b>B</b>"},
        {"eventDate", "8/5/2024 <i>7</i>"},
        {"calendarHomeLabel", EventCalendar::monthLabel(QDate::currentDate())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto* label = v.control<QLabel>(c.label);
        // Each label must use plain text, including the month label, which holds no text from the
        // service.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), c.text);
        // Shown as rich text the tags take no room; shown as they are, every character does.
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(c.text));
    }
}

// Next Month from 10 December 2025 reaches 10 January 2026 in two steps and sends one getEvents
// per date passed, two in all; Previous Month sends two on the way back. From 31 January, Next
// refuses: the date stays, nothing is sent, and the DJ is told the date is not valid.
TEST(CalendarView, MonthButtonsSendOneRequestPerChangeAndRefuseMissingDays)
{
    View v(demoService());
    auto* calendar = v.control<QCalendarWidget>("calendarHome");

    v.view->chooseDate(QDate(2025, 12, 10));
    ASSERT_TRUE(v.settle());
    int before = v.getEventsSent();
    v.control<QPushButton>("Button2")->click();
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 1, 10));
    ASSERT_TRUE(v.settleAfter(before + 2));
    EXPECT_EQ(v.getEventsSent(), before + 2);
    EXPECT_EQ(v.control<QLabel>("calendarHomeLabel")->text(), "January 10, 2026");

    before = v.getEventsSent();
    v.control<QPushButton>("Button3")->click();
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 12, 10));
    ASSERT_TRUE(v.settleAfter(before + 2));
    EXPECT_EQ(v.getEventsSent(), before + 2);

    v.view->chooseDate(QDate(2026, 1, 31));
    ASSERT_TRUE(v.settle());
    before = v.getEventsSent();
    v.control<QPushButton>("Button2")->click();
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 1, 31));
    EXPECT_EQ(v.getEventsSent(), before);
    ASSERT_FALSE(v.prompts.informed.isEmpty());
    EXPECT_EQ(v.prompts.informed.last(), "2/31/2026 is not a valid date");
}

// A click on a neighbouring month's day, which the calendar shows blank, must keep both the
// selected date and the shown month and send nothing.
TEST(CalendarView, AClickOnABlankCellChangesNothing)
{
    View v(demoService());
    auto* calendar = v.control<QCalendarWidget>("calendarHome");
    v.view->chooseDate(QDate(2025, 4, 15));
    ASSERT_TRUE(v.settle());
    const int before = v.getEventsSent();
    // 30 March and 1 May fill the grid's first and last rows of April 2025; they show blank.
    auto* table = calendar->findChild<QAbstractItemView*>();
    ASSERT_NE(table, nullptr);
    const QModelIndex first = table->model()->index(1, 0);  // row 0 holds the day names
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(first).center());
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 4, 15));
    EXPECT_EQ(calendar->monthShown(), 4);
    EXPECT_EQ(v.getEventsSent(), before);

    // A day of the month itself is a change like any other.
    const QModelIndex sixteenth = table->model()->index(3, 3);  // Wednesday 16 April
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(sixteenth).center());
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 4, 16));
    ASSERT_TRUE(v.settleAfter(before + 1));
    EXPECT_EQ(v.getEventsSent(), before + 1);
}

// Shortcut for a 200 JSON answer. The fourth field, delayMs, is what makes the answers in the
// tests below slow.
std::optional<demo::ScriptedAnswer> json(const std::string& body, int delayMs = 0)
{
    return demo::ScriptedAnswer{200, "application/json", body, delayMs};
}

// True when the request body names that day in the date field, written in the service's format.
bool asksFor(const demo::RecordedRequest& r, const QDate& day)
{
    return r.body.find("\"date\":\"" + serviceDate(day).toStdString() + "\"") != std::string::npos;
}

// While a slow answer is awaited the window goes on: the call returns at once, timers keep firing, the
// view shows that it is busy and keeps the buttons that act on the picked event off until it is whole.
TEST(CalendarView, ASlowAnswerLeavesTheWindowAnswering)
{
    View v(demoService());
    v.view->chooseDate(QDate(2025, 4, 15));
    ASSERT_TRUE(v.settle());
    v.demo.service().setOverride([](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
        if (r.body.find("\"getEvents\"") != std::string::npos)
            return json(R"({"events":[{"title":"Late Gala","unid":"LATE1"}]})", 2000);
        if (r.body.find("\"getFields\"") != std::string::npos)
            return json(R"({"eventName":"Late Gala","startdatetime":"4/15/2025 7:00 PM"})", 2000);
        return std::nullopt;
    });
    // A 10 ms timer must fire at least 20 times during a 2 s answer; fewer ticks would mean the
    // event loop stood still while it waited.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);

    struct Step {
        const char* what;
        std::function<void()> start;
        bool buttonsOff;
    };
    // Loading a day leaves Button1 and Button4 enabled, while loading an event's details turns
    // both off until the pick is whole.
    const Step steps[] = {
        {"a day's events", [&] { v.view->Calendar1Click(); }, false},
        {"an event's details", [&] { v.view->DBGrid1CellClick(0); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ticks = 0;
        step.start();
        EXPECT_TRUE(v.view->logic().isBusy()) << "the call waited for the answer";
        EXPECT_EQ(v.view->cursor().shape(), Qt::BusyCursor);
        EXPECT_EQ(v.control<QPushButton>("Button1")->isEnabled(), !step.buttonsOff);
        EXPECT_EQ(v.control<QPushButton>("Button4")->isEnabled(), !step.buttonsOff);
        ASSERT_TRUE(v.settle());
        EXPECT_GE(ticks, 20) << "the timer stood still while the answer was awaited";
        EXPECT_NE(v.view->cursor().shape(), Qt::BusyCursor);
        EXPECT_TRUE(v.control<QPushButton>("Button1")->isEnabled());
        EXPECT_TRUE(v.control<QPushButton>("Button4")->isEnabled());
    }
    v.demo.service().setOverride({});
    // Both scripted answers took effect: the day's list and the pick come from them, and no
    // message was shown.
    EXPECT_EQ(v.view->logic().events().value(0, "title"), "Late Gala");
    EXPECT_EQ(v.view->logic().picked().id, "LATE1");
    EXPECT_EQ(v.control<QLabel>("DBTextTitle")->text(), "Late Gala");
    EXPECT_TRUE(v.prompts.informed.isEmpty()) << v.prompts.informed.join(" | ").toStdString();
}

// The DJ moves on before the service answers: what was asked for last is what the view shows, whatever
// the order the answers come in.
TEST(CalendarView, AnAnswerForAnEarlierDayOrEventNeverOverwritesALaterOne)
{
    View v(demoService());
    const QDate earlier(2025, 4, 15), later(2025, 4, 16);
    // The earlier day's events and the details for L1 arrive after 1.5 s, while the later day's
    // events and the details for L2 arrive at once. Each slow answer therefore lands after the
    // answer that was asked for later.
    v.demo.service().setOverride([&](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
        if (asksFor(r, earlier))
            return json(R"({"events":[{"title":"Earlier","unid":"E1"},{"title":"Other","unid":"E2"}]})", 1500);
        if (asksFor(r, later))
            return json(R"({"events":[{"title":"Later","unid":"L1"},{"title":"Other","unid":"L2"}]})");
        if (r.body.find("\"getFields\"") != std::string::npos) {
            const bool first = r.body.find("\"L1\"") != std::string::npos;
            return json(first ? R"({"eventName":"First"})" : R"({"eventName":"Second"})", first ? 1500 : 0);
        }
        return std::nullopt;
    });
    int sent = v.getEventsSent();
    // Both days are asked for without waiting in between, so the earlier answer is still pending
    // when the later one is shown.
    v.view->chooseDate(earlier);
    v.view->chooseDate(later);
    ASSERT_TRUE(v.settleAfter(sent + 2));
    EXPECT_EQ(v.view->logic().events().value(0, "title"), "Later");

    // Row 0 holds L1 and row 1 holds L2, so the slow pick is the one made first.
    v.view->DBGrid1CellClick(0);
    v.view->DBGrid1CellClick(1);
    ASSERT_TRUE(v.settle());
    EXPECT_EQ(v.view->logic().picked().id, "L2");

    // Long enough for both slow answers to arrive and be dropped.
    QTest::qWait(2500);
    v.demo.service().setOverride({});
    EXPECT_EQ(v.view->logic().events().value(0, "title"), "Later");
    EXPECT_EQ(v.view->logic().picked().id, "L2");
    // The title shows the later pick's details, Second, and not the delayed First.
    EXPECT_EQ(v.control<QLabel>("DBTextTitle")->text(), "Second");
    EXPECT_FALSE(v.view->logic().isBusy());
}

// A 500 on reload must show exactly one message that names the status, and the rows loaded before
// must stay.
TEST(CalendarView, ADayThatDoesNotLoadKeepsTheListAndSaysWhy)
{
    View v(demoService());
    v.view->Calendar1Click();
    ASSERT_TRUE(v.settle());
    const int rows = v.view->logic().events().rowCount();
    ASSERT_GT(rows, 0);
    v.demo.service().setOverride([](const demo::RecordedRequest&) {
        return std::optional(demo::ScriptedAnswer{500, "text/plain", "down", 0});
    });
    v.view->Calendar1Click();
    ASSERT_TRUE(v.settle());
    v.demo.service().setOverride({});
    ASSERT_EQ(v.prompts.informed.size(), 1);
    EXPECT_TRUE(v.prompts.informed.first().contains("500")) << v.prompts.informed.first().toStdString();
    EXPECT_EQ(v.view->logic().events().rowCount(), rows);
}

// Choose File… on a request: the library searched in the dialog, the file used, the grid showing it as
// chosen by hand, the choice kept for a matcher of a later run, and forgotten again.
TEST(CalendarView, AFileChosenByHandShowsInTheGridAndCanBeForgotten)
{
    View v(demoService());
    auto* choose = v.control<QPushButton>("btnChooseFile");
    auto* check = v.control<QPushButton>("btnGigCheck");
    // The label text and the accessible name are both the ellipsis form, not three dots.
    EXPECT_EQ(choose->text(), QString::fromUtf8("Choose File…"));
    EXPECT_EQ(choose->accessibleName(), QString::fromUtf8("Choose File…"));
    EXPECT_EQ(check->accessibleName(), "Gig Check");

    // Without an event both say what to do first.
    choose->click();
    check->click();
    EXPECT_EQ(v.prompts.informed, (QStringList{"No event is picked. Pick an event in the calendar first.",
                                               "No event is picked. Pick an event in the calendar first."}));
    v.prompts.informed.clear();

    // This song matches no request automatically, since the request's file cell still reads "not
    // in library"; it can be found only by searching in the dialog.
    Tsong mine;
    mine.title = "Hand Picked Song";
    mine.artist = "Somebody Else";
    mine.path = "/music/hand-picked.mp3";
    mine.time = "3:00";
    v.db.insertSong(mine);

    v.view->Calendar1Click();
    ASSERT_TRUE(v.settle());
    v.clickEvent(0);
    ASSERT_TRUE(v.settle());
    ASSERT_FALSE(v.view->logic().picked().requests.empty());
    const EventRequest request = v.view->logic().picked().requests[0];
    auto* grid = v.control<QTableView>("DBGridRequest");
    const RequestMatchModel& matches = v.view->matches();
    // Reads row 0 of the request grid in one of the columns the match model adds.
    const auto cell = [&](RequestMatchModel::Added added) {
        return grid->model()->index(0, matches.column(added)).data().toString();
    };
    // Matching runs in the background after a pick, so the cells are read only once it has ended.
    ASSERT_TRUE(waitUntil([&] { return !matches.matching(); }));
    EXPECT_EQ(grid->model()->headerData(matches.column(RequestMatchModel::File), Qt::Horizontal).toString(), "file");
    EXPECT_FALSE(grid->isColumnHidden(matches.column(RequestMatchModel::Why)));
    EXPECT_EQ(cell(RequestMatchModel::File), "not in library");

    // No row selected: the DJ hears what to do.
    grid->clearSelection();
    choose->click();
    EXPECT_EQ(v.prompts.informed,
              QStringList{"No request is selected. Select a request in the list first, then choose its file."});

    // Selects row 0, clicks the button and waits for the dialog's work to end. While the dialog is
    // open, the Choose File button stays disabled.
    const auto openDialog = [&]() -> TChooseFileDialog* {
        grid->selectRow(0);
        choose->click();
        auto* dialog = v.view->findChild<TChooseFileDialog*>();
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_FALSE(choose->isEnabled()) << "the button stays off while its dialog is open";
            EXPECT_TRUE(waitUntil([&] { return !dialog->logic().busy(); }));
        }
        return dialog;
    };
    // The dialog counts as closed when it is gone or hidden, matching has run again and the button
    // is enabled once more. The QPointer turns null if the dialog is deleted.
    const auto closed = [&](QPointer<TChooseFileDialog> dialog) {
        return waitUntil(
            [&] { return (!dialog || !dialog->isVisible()) && !matches.matching() && choose->isEnabled(); });
    };

    QPointer<TChooseFileDialog> dialog = openDialog();
    ASSERT_TRUE(dialog);
    auto* songs = dialog->findChild<QTableView*>("DBGridSongs");
    auto* use = dialog->findChild<QPushButton*>("btnUseFile");
    auto* forget = dialog->findChild<QPushButton*>("btnForgetChoice");
    ASSERT_TRUE(songs && use && forget);
    EXPECT_EQ(dialog->findChild<QLineEdit*>("editSearch")->accessibleName(), "Search for Songs");
    EXPECT_FALSE(forget->isVisible()) << "the request has no choice to forget";
    dialog->findChild<QLineEdit*>("editSearch")->setText("Hand Picked");
    dialog->findChild<QPushButton*>("btnSearch")->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->logic().busy() && songs->model()->rowCount() == 1; }));
    EXPECT_FALSE(use->isEnabled()) << "no song selected";
    songs->selectRow(0);
    ASSERT_TRUE(use->isEnabled());
    use->click();
    ASSERT_TRUE(closed(dialog));
    EXPECT_EQ(cell(RequestMatchModel::File), mine.path);
    EXPECT_EQ(cell(RequestMatchModel::Match), "by hand");
    // The choice is the database's: a matcher of another run finds it too.
    EXPECT_EQ(RequestMatcher(v.db).match(request.artist, request.title).tier, MatchTier::ByHand);

    // Reopened on a request that has a choice, the dialog shows Forget Choice, and using it
    // removes the chosen file from the database.
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    forget = dialog->findChild<QPushButton*>("btnForgetChoice");
    ASSERT_TRUE(forget->isVisible());
    forget->click();
    ASSERT_TRUE(closed(dialog));
    EXPECT_EQ(cell(RequestMatchModel::File), "not in library");
    EXPECT_TRUE(v.db.chosenFiles().empty());

    // Cancel changes nothing.
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    dialog->findChild<QPushButton*>("btnCancel")->click();
    ASSERT_TRUE(closed(dialog));
    EXPECT_TRUE(v.db.chosenFiles().empty());
    // The single message of the whole test is the one about no request being selected.
    EXPECT_EQ(v.prompts.informed.size(), 1) << v.prompts.informed.join(" | ").toStdString();
}

// The library is empty, so every must-play and ceremony request lacks a file. The report counts
// those requests and gives the event's length. Copy List puts exactly those songs on the
// clipboard, one "artist – title" per line.
TEST(CalendarView, GigCheckShowsTheReportAndCopiesTheMissingSongs)
{
    View v(demoService());
    v.view->Calendar1Click();
    ASSERT_TRUE(v.settle());
    v.clickEvent(0);
    ASSERT_TRUE(v.settle());
    const PickedEvent event = v.view->logic().picked();
    QStringList missing;
    for (const EventRequest& r : event.requests)
        if (r.category == "mustPlay" || r.category == "ceremony")
            missing << r.artist + QString::fromUtf8(" – ") + r.title;
    ASSERT_FALSE(missing.isEmpty()) << "the demo's event has must-play or ceremony songs";

    auto* check = v.control<QPushButton>("btnGigCheck");
    check->click();
    // The button is disabled right after the click and enabled again once the dialog exists.
    EXPECT_FALSE(check->isEnabled()) << "off while its work runs";
    ASSERT_TRUE(waitUntil([&] { return v.view->findChild<TGigCheckDialog*>() != nullptr; }));
    EXPECT_TRUE(check->isEnabled());
    auto* dialog = v.view->findChild<TGigCheckDialog*>();
    EXPECT_TRUE(dialog->isVisible());
    const QString text = dialog->findChild<QPlainTextEdit*>("textReport")->toPlainText();
    // The library is empty: every must-play and ceremony song is missing, and the event's end was read.
    EXPECT_TRUE(text.startsWith(QString("Must-play and ceremony songs without a usable file: %1").arg(missing.size())))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Length of the event: ") && !text.contains("Length of the event: unknown"))
        << text.toStdString();
    EXPECT_FALSE(event.end.isEmpty());

    auto* copy = dialog->findChild<QPushButton*>("btnCopyList");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->accessibleName(), "Copy List");
    QGuiApplication::clipboard()->clear();
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), missing.join('\n'));
    dialog->findChild<QPushButton*>("btnClose")->click();
    EXPECT_TRUE(v.prompts.informed.isEmpty()) << v.prompts.informed.join(" | ").toStdString();
}

}  // namespace

// Create Playlists writes the other formats the profile chose, and only those.
TEST(CalendarView, CreatePlaylistsWritesTheFormatsTheProfileChose)
{
    // Create Playlists needs a playlist folder in the profile, so each case writes into a fresh
    // one.
    View v(demoService());
    v.profile.playlist = freshFolder("MyLists");
    v.view->Calendar1Click();
    ASSERT_TRUE(v.settle());
    ASSERT_GE(v.control<QTableView>("DBGrid1")->model()->rowCount(), 1);
    v.clickEvent(0);
    ASSERT_TRUE(v.settle());
    const QString event = v.view->logic().picked().name;
    ASSERT_FALSE(event.isEmpty());

    auto* create = v.control<QPushButton>("Button1");
    struct Case {
        bool m3u8, rekordbox;
    };
    // Three cases: no extra format, only the m3u8 lists, and only the XML export. The folder file
    // named after the event must be written every time.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(std::to_string(c.m3u8) + " " + std::to_string(c.rekordbox));
        // The folder is emptied before each case, so only files from this click are found.
        QDir(v.profile.playlist).removeRecursively();
        QDir().mkpath(v.profile.playlist);
        v.profile.write_m3u8 = c.m3u8;
        v.profile.write_rekordbox = c.rekordbox;
        create->click();
        // The button is enabled again when the writing job ends, and only then are the files
        // checked.
        ASSERT_TRUE(waitUntil([&] { return create->isEnabled(); }));
        EXPECT_TRUE(v.prompts.informed.isEmpty()) << v.prompts.informed.join(" | ").toStdString();
        const QDir folder(v.profile.playlist);
        EXPECT_TRUE(folder.exists(event + ".vdjfolder"));
        EXPECT_EQ(folder.exists(event + ".m3u8"), c.m3u8);
        // Choosing m3u8 also writes one list per section into a subfolder, here the Dinner
        // section.
        EXPECT_EQ(folder.exists(event + ".subfolders/Dinner.m3u8"), c.m3u8);
        EXPECT_EQ(folder.exists(event + ".rekordbox.xml"), c.rekordbox);
    }
}

// ---- Offline: what the calendar last loaded ------------------------------------------------------------

// A demo service of its own on a port of its own, so that it can stop and start again at the same address,
// as a service does for a venue that loses its internet and gets it back.
static demo::Options restartableDemo()
{
    // Listening on any free local port gets a number from the system. The probe closes when the
    // function returns, which frees that port for the demo service.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
    demo::Options options;
    options.port = probe.serverPort();
    return options;
}

// The line gives the date as month/day/year without leading zeros and the time in 12-hour form:
// 00:30 shows as 12:30 AM and 12:00 shows as 12:00 PM.
TEST(EventCalendar, TheOfflineLineSaysWhenTheKeptAnswerWasLoaded)
{
    const struct {
        QDateTime loaded;
        const char* line;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 16), QTime(16, 5)), "Offline – as loaded on 12/16/2026 4:05 PM"},
        {QDateTime(QDate(2026, 3, 5), QTime(0, 30)), "Offline – as loaded on 3/5/2026 12:30 AM"},
        {QDateTime(QDate(2027, 1, 9), QTime(12, 0)), "Offline – as loaded on 1/9/2027 12:00 PM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventCalendar::offlineLine(c.loaded), QString::fromUtf8(c.line));
}

// The program started again at a venue without internet: the day and the picked event show as they were
// loaded, with the line that says so, and Create Playlists works from the kept event.
TEST(CalendarOffline, KeptEventsShowWithTheOfflineLineAndCreatePlaylistsWorksFromThem)
{
    // The first View loads a day and picks an event while the service runs, and its scope ends
    // before the service stops. The second View starts fresh, so it can only find them through the
    // calendar memory.
    DemoFixture demo(restartableDemo());
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    std::vector<Event> events;
    PickedEvent picked;
    {
        View online(demo);
        online.view->Calendar1Click();
        ASSERT_TRUE(online.settle());
        online.clickEvent(0);
        ASSERT_TRUE(online.settle());
        EXPECT_FALSE(online.control<QLabel>("labelOffline")->isVisible());
        events = online.view->logic().dayEvents();
        picked = online.view->logic().picked();
        ASSERT_FALSE(picked.requests.empty());
    }
    demo.service().stop();

    View v(demo);
    v.profile.playlist = freshFolder("OfflineLists");
    auto* offline = v.control<QLabel>("labelOffline");
    v.view->Calendar1Click();
    ASSERT_TRUE(v.settle());
    EXPECT_TRUE(v.prompts.informed.isEmpty()) << v.prompts.informed.join(" | ").toStdString();
    ASSERT_EQ(v.view->logic().dayEvents().size(), events.size());
    EXPECT_EQ(v.view->logic().events().value(0, "title"), events[0].title);
    EXPECT_TRUE(offline->isVisible());
    // offlineSince is when the kept answer was loaded, so it must lie between a minute before the
    // test and now.
    const QDateTime since = v.view->logic().offlineSince();
    EXPECT_TRUE(since >= before && since <= QDateTime::currentDateTime()) << since.toString().toStdString();
    EXPECT_EQ(offline->text(), EventCalendar::offlineLine(since));
    EXPECT_TRUE(offline->text().startsWith(QString::fromUtf8("Offline – as loaded on ")))
        << offline->text().toStdString();
    EXPECT_TRUE(offline->accessibleName().isEmpty());

    v.clickEvent(0);
    ASSERT_TRUE(v.settle());
    EXPECT_TRUE(v.prompts.informed.isEmpty()) << v.prompts.informed.join(" | ").toStdString();
    const PickedEvent& kept = v.view->logic().picked();
    EXPECT_EQ(kept.id, picked.id);
    EXPECT_EQ(kept.name, picked.name);
    EXPECT_EQ(kept.start, picked.start);
    EXPECT_EQ(kept.requests.size(), picked.requests.size());
    EXPECT_EQ(v.control<QLabel>("DBTextTitle")->text(), picked.name);
    EXPECT_EQ(v.control<QTableView>("DBGridRequest")->model()->rowCount(), static_cast<int>(picked.requests.size()));

    auto* create = v.control<QPushButton>("Button1");
    create->click();
    ASSERT_TRUE(waitUntil([&] { return create->isEnabled(); }));
    EXPECT_TRUE(v.prompts.informed.isEmpty()) << v.prompts.informed.join(" | ").toStdString();
    EXPECT_TRUE(QDir(v.profile.playlist).exists(picked.name + ".vdjfolder"));

    // A day never loaded has nothing kept: the error shows as it always did.
    v.view->chooseDate(QDate::currentDate().addDays(-400));
    ASSERT_TRUE(v.settle());
    // A day 400 days back was never loaded, so nothing is kept for it and exactly one error
    // message appears.
    EXPECT_EQ(v.prompts.informed.size(), 1);
}

// What one user loaded never shows for another on the same service, not even while the list of the first
// is on screen when the second one's load fails.
TEST(CalendarOffline, AnotherUserNeverSeesTheKeptEvents)
{
    // The kept day and pick belong to user demo. Once the service stops, every other name,
    // including names built from "demo" with path parts, must get one error, an empty list, no
    // pick and no offline line.
    DemoFixture demo(restartableDemo());
    View v(demo);
    v.view->Calendar1Click();
    ASSERT_TRUE(v.settle());
    ASSERT_FALSE(v.view->logic().dayEvents().empty());
    v.clickEvent(0);
    ASSERT_TRUE(v.settle());
    ASSERT_FALSE(v.view->logic().picked().isEmpty());
    demo.service().stop();

    for (const char* user : {"someone-else", "../demo", "demo/.."}) {
        SCOPED_TRACE(user);
        v.profile.user = user;
        v.prompts.informed.clear();
        v.view->Calendar1Click();
        ASSERT_TRUE(v.settle());
        EXPECT_EQ(v.prompts.informed.size(), 1);
        EXPECT_TRUE(v.view->logic().dayEvents().empty());
        EXPECT_EQ(v.control<QTableView>("DBGrid1")->model()->rowCount(), 0);
        EXPECT_TRUE(v.view->logic().picked().isEmpty());
        EXPECT_FALSE(v.control<QLabel>("labelOffline")->isVisible());
    }
    // The first user's kept day is still there for the first user.
    v.profile.user = "demo";
    v.view->Calendar1Click();
    ASSERT_TRUE(v.settle());
    EXPECT_FALSE(v.view->logic().dayEvents().empty());
    EXPECT_TRUE(v.control<QLabel>("labelOffline")->isVisible());
}

// A successful load replaces what is kept and hides the line; only a service out of reach brings the kept
// answer back, not one that answers with an error.
TEST(CalendarOffline, ASuccessfulLoadReplacesWhatIsKeptAndHidesTheLine)
{
    DemoFixture demo(restartableDemo());
    View v(demo);
    auto* offline = v.control<QLabel>("labelOffline");
    v.view->Calendar1Click();
    ASSERT_TRUE(v.settle());
    demo.service().stop();
    // With the service stopped, the kept day shows along with the offline line.
    v.view->Calendar1Click();
    ASSERT_TRUE(v.settle());
    ASSERT_TRUE(offline->isVisible());

    // The service starts again on the same port and answers with a new list, which must replace
    // the kept one.
    demo.service().start();
    demo.service().setOverride([](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
        if (r.body.find("\"getEvents\"") != std::string::npos)
            return json(R"({"events":[{"title":"Replaced Gala","unid":"REPLACED1"}]})");
        return std::nullopt;
    });
    v.view->Calendar1Click();
    ASSERT_TRUE(v.settle());
    EXPECT_FALSE(offline->isVisible());
    EXPECT_TRUE(v.prompts.informed.isEmpty()) << v.prompts.informed.join(" | ").toStdString();
    ASSERT_EQ(v.view->logic().dayEvents().size(), 1u);

    // An answer with an error is no reason to show the kept list.
    demo.service().setOverride([](const demo::RecordedRequest&) {
        return std::optional(demo::ScriptedAnswer{500, "text/plain", "down", 0});
    });
    v.view->Calendar1Click();
    ASSERT_TRUE(v.settle());
    EXPECT_EQ(v.prompts.informed.size(), 1);
    EXPECT_FALSE(offline->isVisible());

    // Out of reach again, the kept list is "Replaced Gala", which shows the successful load was
    // kept and the error answer was not.
    demo.service().stop();
    v.view->Calendar1Click();
    ASSERT_TRUE(v.settle());
    EXPECT_TRUE(offline->isVisible());
    ASSERT_EQ(v.view->logic().dayEvents().size(), 1u);
    EXPECT_EQ(v.view->logic().dayEvents()[0].title, "Replaced Gala");
}

// A damaged or hostile answer of each of the three loads is refused with a message that names what is
// wrong, is never kept in place of what was kept before, and leaves the same window loading normally
// once the service answers as it should. An answer with a byte-order mark reads as any other.
TEST(CalendarOffline, HostileAnswersAreRefusedNamedAndNeverKept)
{
    DemoFixture demo(restartableDemo());
    View v(demo);
    auto* offline = v.control<QLabel>("labelOffline");
    enum class Load { day, details, requests };
    // Load::day loads today's list. Both details and requests come from clicking row 0, which
    // loads an event's details and then its requests.
    const auto load = [&](Load which) {
        if (which == Load::day)
            v.view->Calendar1Click();
        else
            v.clickEvent(0);
        return v.settle();
    };
    // What the window shows of a load, to compare with what it showed before.
    const auto shown = [&](Load which) {
        const EventCalendar& logic = v.view->logic();
        switch (which) {
        case Load::day:
            return QString("%1 events, first %2")
                .arg(logic.dayEvents().size())
                .arg(logic.dayEvents().empty() ? QString() : logic.dayEvents()[0].title);
        case Load::details:
            return QString("%1: %2").arg(logic.picked().id, logic.picked().name);
        case Load::requests:
            return QString("%1 requests, first %2")
                .arg(logic.picked().requests.size())
                .arg(logic.picked().requests.empty() ? QString() : logic.picked().requests[0].title);
        }
        return QString();
    };
    ASSERT_TRUE(load(Load::day));
    ASSERT_TRUE(load(Load::details));
    ASSERT_FALSE(v.view->logic().picked().requests.empty());
    // What the window showed after normal loads, indexed by Load: day, details, requests.
    const QString normal[] = {shown(Load::day), shown(Load::details), shown(Load::requests)};
    const QString unid = v.view->logic().picked().id;
    // What the calendar memory holds, in the same words.
    const auto keptNow = [&](Load which) {
        // The test reads with a CalendarMemory built with no folder, so it expects the view's
        // memory to write to that same default place.
        const CalendarMemory memory;
        const CalendarAccount account{v.service.commandClient().url(), v.profile.user};
        if (which == Load::day) {
            const auto day = memory.day(account, QDate::currentDate());
            return day ? QString("%1 events, first %2")
                             .arg(day->events.size())
                             .arg(day->events.empty() ? QString() : day->events[0].title.left(26))
                       : QString("nothing");
        }
        const auto event = memory.event(account, unid);
        if (!event)
            return QString("nothing");
        const PickedEvent& e = event->event;
        return which == Load::details ? QString("%1: %2").arg(e.id, e.name)
                                      : QString("%1 requests, first %2")
                                            .arg(e.requests.size())
                                            .arg(e.requests.empty() ? QString() : e.requests[0].title);
    };
    // Keeping is awaited separately because it may finish after the load has settled.
    ASSERT_TRUE(waitUntil([&] { return keptNow(Load::requests) == normal[2]; }));

    // Builds 10,001 empty objects, one more than the 10,000 limit the messages name.
    const auto many = [](const std::string& before, const std::string& after) {
        std::string list = "{}";
        for (int i = 1; i < 10001; ++i)
            list += ",{}";
        return before + list + after;
    };
    // 100 levels of nested lists, past the 64 levels the message names.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    // Built once: the 16 MB refused on the way in, whatever the load.
    const std::string huge =
        R"({"events":[],"songs":[],"pad":")" + std::string(HttpClient::maxBodyBytes, 'x') + R"("})";
    const std::string nul("\0", 1);
    // The UTF-8 byte-order mark; an answer that starts with it must read like any other.
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* what;
        Load load;
        std::string body;
        const char* message;  // a part of the message the DJ is shown; empty: the answer reads fine
    } rows[] = {
        {"events over 16 MB", Load::day, huge, "larger than 16 MB"},
        {"events nested deep", Load::day, R"({"events":)" + deep + "}", "nests more than 64 levels deep"},
        {"an event's title a number", Load::day, R"({"events":[{"title":"A"},{"title":"B"},{"title":3}]})",
         R"("title" of event 3 is a number, where a text is expected.)"},
        {"events cut short", Load::day, R"({"events":[{"title":"A"},{"ti)", "is not valid JSON"},
        {"events not UTF-8", Load::day, "{\"events\":[{\"title\":\"Caf\xE9\"}]}", "is not valid JSON"},
        {"events with a NUL byte", Load::day, R"({"events":[]})" + nul, "is not valid JSON"},
        {"10 001 events", Load::day, many(R"({"events":[)", "]}"), "holds 10,001 events, more than the 10,000"},
        {"events after a byte-order mark", Load::day, bom + R"({"events":[{"title":"Marked Gala","unid":"M1"}]})", ""},
        {"details over 16 MB", Load::details, huge, "larger than 16 MB"},
        {"details nested deep", Load::details, R"({"eventName":)" + deep + "}", "nests more than 64 levels deep"},
        {"the event's name a number", Load::details, R"({"eventName":5,"startdatetime":"1/6/2026 7:00 PM"})",
         R"("eventName" of the event's details is a number, where a text is expected.)"},
        {"details not an object", Load::details, R"(["Gala"])", "is not a JSON object"},
        {"details cut short", Load::details, R"({"eventName":"Gala","startdate)", "is not valid JSON"},
        {"details not UTF-8", Load::details, "{\"eventName\":\"Caf\xE9\"}", "is not valid JSON"},
        {"details with a NUL byte", Load::details, R"({"eventName":"Gala"})" + nul + "x", "is not valid JSON"},
        {"10 001 values in the details", Load::details, many(R"({"eventName":"Gala","more":[)", "]}"),
         "holds 10,001 values"},
        {"details after a byte-order mark", Load::details, bom + R"({"eventName":"Marked Gala"})", ""},
        {"requests over 16 MB", Load::requests, huge, "larger than 16 MB"},
        {"requests nested deep", Load::requests, R"({"songs":[)" + deep + "]}", "nests more than 64 levels deep"},
        {"a request's artist true", Load::requests, R"({"songs":[{"title":"A"},{"artist":true}]})",
         R"("artist" of request 2 is true or false, where a text is expected.)"},
        {"a request a text", Load::requests, R"({"songs":[{"title":"A"},"B"]})",
         "request 2 is a text, where an object is expected."},
        {"songs a number", Load::requests, R"({"songs":5})", R"("songs" is a number, where a list of requests)"},
        {"requests cut short", Load::requests, R"({"songs":[{"title":"A"},{"ti)", "is not valid JSON"},
        {"requests not UTF-8", Load::requests, "{\"songs\":[{\"title\":\"Caf\xE9\"}]}", "is not valid JSON"},
        {"requests with a NUL byte", Load::requests, "{\"songs\":[{\"title\":\"A" + nul + "\"}]}", "is not valid JSON"},
        {"10 001 requests", Load::requests, many(R"({"songs":[)", "]}"), "holds 10,001 requests, more than the 10,000"},
        {"requests after a byte-order mark", Load::requests, bom + R"({"songs":[{"title":"Marked Song"}]})", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const int w = static_cast<int>(row.load);
        // The override picks out the request of the load under test by its body marker: getEvents
        // for the day, getFields for the details, and the A field for the requests.
        const char* marker = row.load == Load::day       ? "\"getEvents\""
                             : row.load == Load::details ? "\"getFields\""
                                                         : "\"A\":\"4\"";
        demo.service().setOverride([&](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
            if (r.body.find(marker) == std::string::npos)
                return std::nullopt;
            return demo::ScriptedAnswer{200, "application/json", row.body, 0};
        });
        v.prompts.informed.clear();
        ASSERT_TRUE(load(row.load));
        // An empty expected message marks a row whose answer must read fine.
        const bool refused = *row.message != '\0';
        if (refused) {
            ASSERT_EQ(v.prompts.informed.size(), 1);
            EXPECT_TRUE(v.prompts.informed[0].contains(QString::fromUtf8(row.message)))
                << v.prompts.informed[0].left(300).toStdString();
            // Every refusal message starts by naming the service address the answer came from.
            EXPECT_TRUE(v.prompts.informed[0].startsWith("The answer from https://127.0.0.1:"))
                << v.prompts.informed[0].left(300).toStdString();
        } else {
            EXPECT_TRUE(v.prompts.informed.isEmpty()) << v.prompts.informed.join(" | ").left(300).toStdString();
            EXPECT_TRUE(shown(row.load).contains("Marked")) << shown(row.load).toStdString();
        }
        // What is kept for the venue without internet: the answer read before, or this one when it read fine.
        const QString kept = refused ? normal[w] : shown(row.load);
        if (refused)
            QTest::qWait(20);  // time enough for a write that should not be there
        EXPECT_TRUE(waitUntil([&] { return keptNow(row.load) == kept; })) << keptNow(row.load).toStdString();

        // After each row the normal answers come back. The window must show exactly what it showed
        // before the row, with no offline line and no further message. These normal loads also put
        // the normal answers back into memory.
        demo.service().setOverride({});
        ASSERT_TRUE(load(Load::day));
        ASSERT_TRUE(load(Load::details));
        EXPECT_EQ(shown(Load::day), normal[0]);
        EXPECT_EQ(shown(Load::details), normal[1]);
        EXPECT_EQ(shown(Load::requests), normal[2]);
        EXPECT_FALSE(offline->isVisible());
        EXPECT_EQ(v.prompts.informed.size(), refused ? 1 : 0);
    }

    // Out of reach at last, the window shows what was read well, with the line that says so.
    demo.service().stop();
    ASSERT_TRUE(load(Load::day));
    ASSERT_TRUE(load(Load::details));
    // Only a service out of reach brings the kept answers back. They match the normal ones even
    // though refused rows and "Marked" rows came in between.
    EXPECT_TRUE(offline->isVisible());
    EXPECT_EQ(shown(Load::day), normal[0]);
    EXPECT_EQ(shown(Load::details), normal[1]);
    EXPECT_EQ(shown(Load::requests), normal[2]);
}
