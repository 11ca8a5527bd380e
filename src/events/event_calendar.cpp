#include "event_calendar.h"

#include "service_commands.h"

#include <stdexcept>

namespace {

std::vector<QDate> monthSteps(const QDate& day, int direction)
{
    int month = day.month() + direction;
    int year = day.year();
    const bool yearChanges = month < 1 || month > 12;
    month = month < 1 ? 12 : (month > 12 ? 1 : month);
    // The month changes first, in the same year, then the year: at the boundary the calendar passes
    // through a date a year away from the one the user is heading for.
    const QDate first(year, month, day.day());
    if (!first.isValid())
        throw std::runtime_error(
            QString("%1/%2/%3 is not a valid date").arg(month).arg(day.day()).arg(year).toStdString());
    std::vector<QDate> steps{first};
    if (yearChanges) {
        year += direction;
        const QDate second(year, month, day.day());
        if (!second.isValid())
            throw std::runtime_error(
                QString("%1/%2/%3 is not a valid date").arg(month).arg(day.day()).arg(year).toStdString());
        steps.push_back(second);
    }
    return steps;
}

}  // namespace

EventCalendar::EventCalendar(ServiceCommands& service, Tprofile& profile)
    : service_(service),
      profile_(profile),
      events_(eventListColumns()),
      details_(eventDetailsColumns()),
      requests_(requestListColumns())
{
}

QString EventCalendar::monthLabel(const QDate& day)
{
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    return QString("%1 %2, %3")
        .arg(QLatin1String(months[day.month() - 1]))
        .arg(day.day())
        .arg(day.year(), 4, 10, QChar('0'));
}

std::vector<QDate> EventCalendar::nextMonthSteps(const QDate& day)
{
    return monthSteps(day, +1);
}

std::vector<QDate> EventCalendar::previousMonthSteps(const QDate& day)
{
    return monthSteps(day, -1);
}

void EventCalendar::calendarHomeChange(const QDate& day)
{
    service_.getEvents(profile_.user, profile_.access, day, events_);
}

void EventCalendar::DBGrid1CellClick(int row)
{
    if (row < 0 || row >= events_.rowCount())
        return;
    // The event's identifier, details and requests change together: a half-loaded pick would let
    // Upload Played List post one event's history under another's identifier, and Create Playlists
    // write one event's requests under another's name.
    const QString unid = events_.value(row, "unid");
    JsonTable details(eventDetailsColumns());
    JsonTable requests(requestListColumns());
    try {
        service_.getFields(profile_.user, profile_.access, unid, details);
        service_.requestsFeed(unid, requests);
    } catch (...) {
        unpick();
        throw;
    }
    picked_ = unid;
    profile_.unid = unid;
    details_.assign(details);
    requests_.assign(requests);
}

void EventCalendar::unpick()
{
    picked_.clear();
    details_.clear();
    requests_.clear();
}
