#include "calendar_view.h"
#include "demo_fixture.h"
#include "song_repository.h"
#include "qt_printers.h"
#include "scripted_prompts.h"
#include "service_commands.h"
#include "test_env.h"

#include <QCalendarWidget>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(EventCalendar, MonthLabelAndMonthSteps)
{
    EXPECT_EQ(EventCalendar::monthLabel(QDate(2025, 12, 1)), "December 1, 2025");
    EXPECT_EQ(EventCalendar::monthLabel(QDate(2025, 3, 5)), "March 5, 2025");

    using Steps = std::vector<QDate>;
    EXPECT_EQ(EventCalendar::nextMonthSteps(QDate(2025, 1, 28)), Steps{QDate(2025, 2, 28)});
    EXPECT_EQ(EventCalendar::nextMonthSteps(QDate(2025, 12, 31)), (Steps{QDate(2025, 1, 31), QDate(2026, 1, 31)}));
    EXPECT_EQ(EventCalendar::previousMonthSteps(QDate(2026, 1, 15)), (Steps{QDate(2026, 12, 15), QDate(2025, 12, 15)}));
}

TEST(EventCalendar, DaysMissingInTheMonthReachedAreRefused)
{
    for (const QDate day : {QDate(2025, 1, 30), QDate(2025, 1, 31), QDate(2025, 5, 31)})
        EXPECT_THROW(EventCalendar::nextMonthSteps(day), std::runtime_error) << day.toString().toStdString();
    EXPECT_THROW(EventCalendar::previousMonthSteps(QDate(2025, 3, 29)), std::runtime_error);
    EXPECT_EQ(EventCalendar::previousMonthSteps(QDate(2024, 3, 29)), std::vector<QDate>{QDate(2024, 2, 29)});
}

struct View {
    DemoFixture& demo;
    ScriptedPrompts prompts;
    Tprofile profile;
    ServiceCommands service;
    SongRepository db;
    std::unique_ptr<TCalendarView> view;

    explicit View(DemoFixture& d) : demo(d), service(d.settings())
    {
        profile.user = "demo";
        profile.access = "admin";
        profile.domain = demo.domain();
        profile.path = "djs/demo.nsf";
        service.setEndpoints(serviceUrl(profile.domain, profile.path));
        db.conMDBBeforeConnect(freshFolder("calendar-db") + "/qvmusic.db");
        db.openMusicDatabase();
        db.createSongsTable();
        view = std::make_unique<TCalendarView>(service, profile, db);
        view->resize(1400, 900);
        view->show();
    }
    ~View() { view->hide(); }
    template <typename T>
    T* control(const char* name) const
    {
        T* c = view->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    int getEventsSent() const
    {
        int n = 0;
        for (const auto& r : demo.service().requests())
            if (r.body.find("\"getEvents\"") != std::string::npos)
                ++n;
        return n;
    }
};

DemoFixture& demoService()
{
    static DemoFixture demo;
    return demo;
}

TEST(CalendarView, TodayThenAPickedEventKeptAcrossDays)
{
    View v(demoService());
    EXPECT_EQ(v.control<QLabel>("calendarHomeLabel")->text(), "January");
    const int before = v.getEventsSent();
    v.view->Calendar1Click();
    EXPECT_EQ(v.getEventsSent(), before + 1);
    EXPECT_EQ(v.control<QLabel>("calendarHomeLabel")->text(), EventCalendar::monthLabel(QDate::currentDate()));
    const std::string lastBody = v.demo.service().requests().back().body;
    EXPECT_NE(lastBody.find("\"date\":\"" + serviceDate(QDate::currentDate()).toStdString() + "\""), std::string::npos)
        << lastBody;

    QTableView* events = v.control<QTableView>("DBGrid1");
    ASSERT_GE(events->model()->rowCount(), 1);
    EXPECT_EQ(events->model()->headerData(2, Qt::Horizontal).toString(), "Event Name");
    EXPECT_TRUE(events->isColumnHidden(4));

    // The keyboard moves through the rows without loading an event.
    events->setFocus();
    QTest::keyClick(events, Qt::Key_Down);
    EXPECT_TRUE(v.view->logic().pickedEvent().isEmpty());

    const QRect cell = events->visualRect(events->model()->index(0, 2));
    QTest::mouseClick(events->viewport(), Qt::LeftButton, {}, cell.center());
    const QString unid = v.view->logic().events().value(0, "unid");
    EXPECT_EQ(v.view->logic().pickedEvent(), unid);
    EXPECT_EQ(v.profile.unid, unid);
    const QString name = v.control<QLabel>("DBTextTitle")->text();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(v.control<QLabel>("eventDate")->text().isEmpty());
    QTableView* requests = v.control<QTableView>("DBGridRequest");
    EXPECT_GT(requests->model()->rowCount(), 0);
    EXPECT_TRUE(requests->isColumnHidden(v.view->logic().requests().columnIndex("sortorder")));
    EXPECT_EQ(requests->selectionMode(), QAbstractItemView::ExtendedSelection);

    // Another day reloads only the event list.
    v.control<QPushButton>("Button2")->click();
    EXPECT_EQ(v.control<QLabel>("DBTextTitle")->text(), name);
    EXPECT_EQ(v.view->logic().pickedEvent(), unid);
    EXPECT_GT(requests->model()->rowCount(), 0);
}

// A pick whose details or requests do not load leaves no event picked: not the new one, and not the one
// before, whose date Upload Played List would otherwise pair with the new identifier.
TEST(CalendarView, AnEventThatDoesNotLoadLeavesNoEventPicked)
{
    View v(demoService());
    v.profile.playlist = freshFolder("MyLists");
    v.view->Calendar1Click();
    QTableView* events = v.control<QTableView>("DBGrid1");
    ASSERT_GE(events->model()->rowCount(), 2);
    const auto click = [&](int row) {
        const QRect cell = events->visualRect(events->model()->index(row, 2));
        QTest::mouseClick(events->viewport(), Qt::LeftButton, {}, cell.center());
    };
    const QString first = v.view->logic().events().value(0, "unid");
    const QString second = v.view->logic().events().value(1, "unid");
    click(0);
    ASSERT_EQ(v.view->logic().pickedEvent(), first);

    const struct {
        const char* what;
        const char* failing;  // the command of the answer that fails
    } cases[] = {
        {"the details fail", "\"getFields\""},
        {"the requests fail", "\"A\":\"4\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        click(0);
        ASSERT_EQ(v.view->logic().pickedEvent(), first);
        v.demo.service().setOverride([&](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
            if (r.body.find(c.failing) != std::string::npos && r.body.find(second.toStdString()) != std::string::npos)
                return demo::ScriptedAnswer{500, "text/plain", "down", 0};
            return std::nullopt;
        });
        v.prompts.informed.clear();
        click(1);
        v.demo.service().setOverride({});
        EXPECT_EQ(v.prompts.informed.size(), 1) << v.prompts.informed.join(" | ").toStdString();
        EXPECT_TRUE(v.view->logic().pickedEvent().isEmpty());
        EXPECT_EQ(v.profile.unid, first) << "only a whole pick changes the profile";
        EXPECT_EQ(v.control<QLabel>("DBTextTitle")->text(), "");
        EXPECT_EQ(v.control<QLabel>("eventDate")->text(), "");
        EXPECT_EQ(v.control<QTableView>("DBGridRequest")->model()->rowCount(), 0);
        EXPECT_FALSE(events->selectionModel()->hasSelection());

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
    EXPECT_EQ(v.view->logic().pickedEvent(), second);
    EXPECT_EQ(v.profile.unid, second);
    EXPECT_FALSE(v.control<QLabel>("DBTextTitle")->text().isEmpty());
}

// QLabel would take "<b>" in a name from the service for markup and show a bold B.
TEST(CalendarView, ServiceTextsShowAsTheyAre)
{
    View v(demoService());
    v.view->Calendar1Click();
    v.demo.service().setOverride([](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
        if (r.body.find("\"getFields\"") == std::string::npos)
            return std::nullopt;
        return demo::ScriptedAnswer{200, "application/json",
                                    R"({"eventName":"A <b>B</b>","startdatetime":"8/5/2024 <i>7</i>"})", 0};
    });
    v.view->DBGrid1CellClick(0);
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
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), c.text);
        // Shown as rich text the tags take no room; shown as they are, every character does.
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(c.text));
    }
}

TEST(CalendarView, MonthButtonsSendOneRequestPerChangeAndRefuseMissingDays)
{
    View v(demoService());
    auto* calendar = v.control<QCalendarWidget>("calendarHome");

    v.view->chooseDate(QDate(2025, 12, 10));
    int before = v.getEventsSent();
    v.control<QPushButton>("Button2")->click();
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 1, 10));
    EXPECT_EQ(v.getEventsSent(), before + 2);
    EXPECT_EQ(v.control<QLabel>("calendarHomeLabel")->text(), "January 10, 2026");

    before = v.getEventsSent();
    v.control<QPushButton>("Button3")->click();
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 12, 10));
    EXPECT_EQ(v.getEventsSent(), before + 2);

    v.view->chooseDate(QDate(2026, 1, 31));
    before = v.getEventsSent();
    v.control<QPushButton>("Button2")->click();
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 1, 31));
    EXPECT_EQ(v.getEventsSent(), before);
    ASSERT_FALSE(v.prompts.informed.isEmpty());
    EXPECT_EQ(v.prompts.informed.last(), "2/31/2026 is not a valid date");
}

TEST(CalendarView, AClickOnABlankCellChangesNothing)
{
    View v(demoService());
    auto* calendar = v.control<QCalendarWidget>("calendarHome");
    v.view->chooseDate(QDate(2025, 4, 15));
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
    EXPECT_EQ(v.getEventsSent(), before + 1);
}

}  // namespace
