#pragma once

#include "json_table.h"
#include "profile.h"

#include <QDate>
#include <QString>

#include <vector>

class ServiceCommands;

// The calendar view's logic, without the view: the day's events, the picked event's details and
// requests, and the month steps of "<<" and ">>".
class EventCalendar {
public:
    EventCalendar(ServiceCommands& service, Tprofile& profile);

    JsonTable& events() { return events_; }
    JsonTable& details() { return details_; }
    JsonTable& requests() { return requests_; }

    // "March 5, 2025": the English month name whatever the system's language.
    static QString monthLabel(const QDate& day);
    // The dates ">>" and "<<" pass through, one per change of the calendar: month first, then the year
    // at a year boundary. Throws, before any change, when the day does not exist in the month reached.
    static std::vector<QDate> nextMonthSteps(const QDate& day);
    static std::vector<QDate> previousMonthSteps(const QDate& day);

    // The calendar's date changed (or File > Calendar): the day's events.
    void calendarHomeChange(const QDate& day);
    // A mouse click on an event row: its details and requests load, then it becomes the picked event.
    // When a load fails, no event is picked (empty identifier, details and requests) and the error
    // propagates.
    void DBGrid1CellClick(int row);

    // What Create Playlists and Upload Played List work on.
    const QString& pickedEvent() const { return picked_; }
    QString eventName() const { return details_.value(0, "eventName"); }
    QString eventStart() const { return details_.value(0, "startdatetime"); }

private:
    void unpick();

    ServiceCommands& service_;
    Tprofile& profile_;
    JsonTable events_;
    JsonTable details_;
    JsonTable requests_;
    QString picked_;
};
