#include "event_calendar.h"

#include "service_commands.h"
#include "when_finished.h"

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

namespace {

QList<QStringList> eventRows(const std::vector<Event>& events)
{
    QList<QStringList> rows;
    for (const Event& e : events)
        rows << QStringList{e.start, e.end, e.title, e.status, e.unid};
    return rows;
}

QList<QStringList> requestRows(const std::vector<EventRequest>& requests)
{
    QList<QStringList> rows;
    for (const EventRequest& r : requests)
        rows << QStringList{r.title, r.artist, r.album, r.category, r.unid, r.path, r.sortorder};
    return rows;
}

}  // namespace

EventCalendar::EventCalendar(ServiceCommands& service, Tprofile& profile, QObject* parent)
    : QObject(parent),
      service_(service),
      profile_(profile),
      events_(eventListColumns()),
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

quint64 EventCalendar::start(Load& load)
{
    load.running = true;
    emit busyChanged(true);
    return ++load.newest;
}

bool EventCalendar::finish(Load& load, quint64 number)
{
    if (number != load.newest)
        return false;
    load.running = false;
    return true;
}

void EventCalendar::calendarHomeChange(const QDate& day)
{
    const quint64 number = start(dayLoad_);
    whenFinished(this, service_.getEvents(profile_.user, profile_.access, day),
                 [this, number](const QFuture<std::vector<Event>>& answer) {
                     // A day asked for later owns the list now.
                     if (!finish(dayLoad_, number))
                         return;
                     try {
                         dayEvents_ = resultOf(answer);
                         events_.setRows(eventRows(dayEvents_));
                         emit eventsChanged();
                     } catch (const std::exception& e) {
                         fail(QString::fromUtf8(e.what()));
                     }
                     emit busyChanged(isBusy());
                 });
}

void EventCalendar::pickEvent(int row)
{
    if (row < 0 || row >= static_cast<int>(dayEvents_.size()))
        return;
    // The event's identifier, details and requests change together, once all of them are in: a half-loaded
    // pick would let Upload Played List post one event's history under another's identifier, and Create
    // Playlists write one event's requests under another's name.
    const QString unid = dayEvents_[row].unid;
    const quint64 number = start(pickLoad_);
    const auto dropPick = [this](const std::exception& e) {
        pick({});
        fail(QString::fromUtf8(e.what()));
        emit busyChanged(isBusy());
    };
    whenFinished(this, service_.getFields(profile_.user, profile_.access, unid),
                 [this, number, unid, dropPick](const QFuture<std::optional<EventDetails>>& detailsAnswer) {
                     if (number != pickLoad_.newest)
                         return;
                     std::optional<EventDetails> details;
                     try {
                         details = resultOf(detailsAnswer);
                     } catch (const std::exception& e) {
                         finish(pickLoad_, number);
                         dropPick(e);
                         return;
                     }
                     whenFinished(
                         this, service_.requestsFeed(unid),
                         [this, number, unid, details, dropPick](const QFuture<std::vector<EventRequest>>& answer) {
                             if (!finish(pickLoad_, number))
                                 return;
                             try {
                                 pick({unid, details ? details->name : QString(), details ? details->start : QString(),
                                       resultOf(answer), details ? details->end : QString()});
                             } catch (const std::exception& e) {
                                 dropPick(e);
                                 return;
                             }
                             emit busyChanged(isBusy());
                         });
                 });
}

void EventCalendar::pick(PickedEvent picked)
{
    picked_ = std::move(picked);
    requests_.setRows(requestRows(picked_.requests));
    emit pickedChanged(picked_);
}

void EventCalendar::fail(const QString& message)
{
    emit failed(message);
}
