#pragma once

#include "calendar_memory.h"
#include "event_records.h"
#include "json_table.h"
#include "profile.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

#include <vector>

class ServiceCommands;

// The calendar view's logic, without the view: the day's events, the picked event with its details and
// requests, and the month steps of "<<" and ">>".
//
// Loads never block the caller: calendarHomeChange() and pickEvent() send their requests and return, and
// the results arrive later through the signals. Only the newest load of each kind counts: an answer for
// a day or an event asked for before another one is dropped when it comes, so a slow answer never
// overwrites a newer one.
//
// Every answer is kept (CalendarMemory). When the service cannot be reached, or sends no answer at all,
// the day or event shows as it was last loaded for the same account, and offlineSince() says when.
class EventCalendar : public QObject {
    Q_OBJECT
public:
    EventCalendar(ServiceCommands& service, Tprofile& profile, QObject* parent = nullptr);

    // The grids' tables, filled from the records below.
    JsonTable& events() { return events_; }
    JsonTable& requests() { return requests_; }
    const std::vector<Event>& dayEvents() const { return dayEvents_; }

    // "March 5, 2025": the English month name whatever the system's language.
    static QString monthLabel(const QDate& day);
    // The dates ">>" and "<<" pass through, one per change of the calendar: month first, then the year
    // at a year boundary. Throws, before any change, when the day does not exist in the month reached.
    static std::vector<QDate> nextMonthSteps(const QDate& day);
    static std::vector<QDate> previousMonthSteps(const QDate& day);

    // The calendar's date changed (or File > Calendar): the day's events load. On success they replace
    // the list (eventsChanged); out of reach, the kept list of the day does; on failure the list stays
    // (emptied when it was another account's) and failed() says why.
    void calendarHomeChange(const QDate& day);
    // A mouse click on an event row: its details and requests load, then it becomes the picked event
    // (pickedChanged). Out of reach, the event as kept is picked. When a load fails no event is picked,
    // pickedChanged() says so, and failed() says why. A row outside the list does nothing.
    void pickEvent(int row);

    // What Create Playlists and Upload Played List work on.
    const PickedEvent& picked() const { return picked_; }

    bool loadingDay() const { return dayLoad_.running; }
    bool loadingPick() const { return pickLoad_.running; }
    bool isBusy() const { return loadingDay() || loadingPick(); }

    // When the oldest of the kept answers shown was loaded; invalid while everything shown is fresh.
    QDateTime offlineSince() const;
    // "Offline – as loaded on 12/16/2026 4:05 PM", in local time.
    static QString offlineLine(const QDateTime& loaded);

signals:
    void eventsChanged();
    void pickedChanged(const PickedEvent& picked);
    // A load failed; the text says what and why.
    void failed(const QString& message);
    void busyChanged(bool busy);
    // offlineSince() changed.
    void offlineChanged();

private:
    // The newest load of one kind: an answer is taken only while its number is still the newest.
    struct Load {
        quint64 newest = 0;
        bool running = false;
    };
    quint64 start(Load& load);
    bool finish(Load& load, quint64 number);

    CalendarAccount account() const;
    void showDay(std::vector<Event> events, const CalendarAccount& account, const QDateTime& kept);
    void pick(PickedEvent picked, const QDateTime& kept = {});
    void setKept(QDateTime& which, const QDateTime& kept);
    void fail(const QString& message);
    void keep(std::function<void()> write);
    std::optional<CalendarMemory::Day> keptDay(const CalendarAccount& account, const QDate& day);
    std::optional<CalendarMemory::PickedEventKept> keptEvent(const CalendarAccount& account, const QString& unid);

    ServiceCommands& service_;
    Tprofile& profile_;
    JsonTable events_;
    JsonTable requests_;
    std::vector<Event> dayEvents_;
    PickedEvent picked_;
    Load dayLoad_;
    Load pickLoad_;
    CalendarMemory memory_;
    // Writes the kept answers, one at a time, off the user-interface thread; its end waits for them.
    QThreadPool writes_;
    CalendarAccount listAccount_;  // whose events the list shows
    QDateTime dayKept_;            // when the list shown was loaded, when it is a kept one
    QDateTime pickKept_;           // the same for the picked event
};
