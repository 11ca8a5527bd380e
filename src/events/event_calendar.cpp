#include "event_calendar.h"

#include "service_commands.h"
#include "when_finished.h"

#include <algorithm>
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

// No answer came: for a call that only reads, as good as not reached.
bool outOfReach(const std::exception& e)
{
    const auto* error = dynamic_cast<const ServiceError*>(&e);
    return error && error->reach() != ServiceError::Reach::Answered;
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
    writes_.setMaxThreadCount(1);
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

void EventCalendar::keep(std::function<void()> write)
{
    // A kept answer is flushed to disk, which the window must not wait for; one writer keeps the order.
    writes_.start(std::move(write));
}

std::optional<CalendarMemory::Day> EventCalendar::keptDay(const CalendarAccount& account, const QDate& day)
{
    // Only out of reach: the newest answer kept is wanted, so a write still under way ends first.
    writes_.waitForDone();
    return memory_.day(account, day);
}

std::optional<CalendarMemory::PickedEventKept> EventCalendar::keptEvent(const CalendarAccount& account,
                                                                        const QString& unid)
{
    writes_.waitForDone();
    return memory_.event(account, unid);
}

void EventCalendar::calendarHomeChange(const QDate& day)
{
    const quint64 number = start(dayLoad_);
    // The account of the moment of asking: a sign-in meanwhile must not file this answer under the next user.
    const CalendarAccount asked = account();
    whenFinished(this, service_.getEvents(profile_.user, profile_.access, day),
                 [this, number, day, asked](const QFuture<std::vector<Event>>& answer) {
                     // A day asked for later owns the list now.
                     if (!finish(dayLoad_, number))
                         return;
                     try {
                         std::vector<Event> events = resultOf(answer);
                         keep([memory = memory_, asked, day, events] { memory.keepDay(asked, day, events); });
                         showDay(std::move(events), asked, {});
                     } catch (const std::exception& e) {
                         const auto kept = outOfReach(e) ? keptDay(asked, day) : std::nullopt;
                         if (kept) {
                             showDay(kept->events, asked, kept->loaded);
                         } else {
                             // Another user's list never stays on show for this one.
                             if (asked != listAccount_)
                                 showDay({}, asked, {});
                             fail(QString::fromUtf8(e.what()));
                         }
                     }
                     emit busyChanged(isBusy());
                 });
}

void EventCalendar::showDay(std::vector<Event> events, const CalendarAccount& account, const QDateTime& kept)
{
    if (account != listAccount_ && !picked_.isEmpty())
        pick({});
    listAccount_ = account;
    dayEvents_ = std::move(events);
    events_.setRows(eventRows(dayEvents_));
    setKept(dayKept_, kept);
    emit eventsChanged();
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
    const CalendarAccount asked = account();
    // Out of reach, the event as kept stands for both answers, so that its details and requests still
    // belong together.
    const auto failPick = [this, unid, asked](const std::exception& e) {
        const auto kept = outOfReach(e) ? keptEvent(asked, unid) : std::nullopt;
        if (kept) {
            pick(kept->event, kept->loaded);
        } else {
            pick({});
            fail(QString::fromUtf8(e.what()));
        }
        emit busyChanged(isBusy());
    };
    whenFinished(this, service_.getFields(profile_.user, profile_.access, unid),
                 [this, number, unid, asked, failPick](const QFuture<std::optional<EventDetails>>& detailsAnswer) {
                     if (number != pickLoad_.newest)
                         return;
                     std::optional<EventDetails> details;
                     try {
                         details = resultOf(detailsAnswer);
                     } catch (const std::exception& e) {
                         finish(pickLoad_, number);
                         failPick(e);
                         return;
                     }
                     whenFinished(this, service_.requestsFeed(unid),
                                  [this, number, unid, asked, details,
                                   failPick](const QFuture<std::vector<EventRequest>>& answer) {
                                      if (!finish(pickLoad_, number))
                                          return;
                                      PickedEvent loaded;
                                      try {
                                          loaded = {unid, details ? details->name : QString(),
                                                    details ? details->start : QString(), resultOf(answer),
                                                    details ? details->end : QString()};
                                      } catch (const std::exception& e) {
                                          failPick(e);
                                          return;
                                      }
                                      keep([memory = memory_, asked, loaded] { memory.keepEvent(asked, loaded); });
                                      pick(std::move(loaded));
                                      emit busyChanged(isBusy());
                                  });
                 });
}

void EventCalendar::pick(PickedEvent picked, const QDateTime& kept)
{
    picked_ = std::move(picked);
    requests_.setRows(requestRows(picked_.requests));
    setKept(pickKept_, kept);
    emit pickedChanged(picked_);
}

CalendarAccount EventCalendar::account() const
{
    return {service_.commandClient().url(), profile_.user};
}

void EventCalendar::setKept(QDateTime& which, const QDateTime& kept)
{
    if (which == kept)
        return;
    which = kept;
    emit offlineChanged();
}

QDateTime EventCalendar::offlineSince() const
{
    if (dayKept_.isValid() && pickKept_.isValid())
        return std::min(dayKept_, pickKept_);
    return dayKept_.isValid() ? dayKept_ : pickKept_;
}

QString EventCalendar::offlineLine(const QDateTime& loaded)
{
    // The C locale's "AM"/"PM", whatever the system's language.
    return QString::fromUtf8("Offline – as loaded on ") + loaded.toLocalTime().toString("M/d/yyyy h:mm AP");
}

void EventCalendar::fail(const QString& message)
{
    emit failed(message);
}
