#pragma once

#include "event_records.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// Who the calendar loaded for: the command endpoint of the service and the signed-in user. What one
// account loaded is never shown to another, and two services never mix.
struct CalendarAccount {
    QString address;
    QString user;

    bool operator==(const CalendarAccount&) const = default;
};

// What the calendar last loaded, kept on disk so that a venue without internet still shows the day's
// events and the picked event as they were: one file per day and one per event, in a folder per account
// named by a hash (a user name may hold "/" or ".."). No password is ever written. A file that cannot be
// read whole counts as nothing kept. Throws nothing: a write that fails keeps the file there was.
class CalendarMemory {
public:
    explicit CalendarMemory(QString folder = defaultFolder());

    // "calendar" in the program's data folder.
    static QString defaultFolder();

    struct Day {
        std::vector<Event> events;
        QDateTime loaded;  // UTC
    };
    struct PickedEventKept {
        PickedEvent event;
        QDateTime loaded;  // UTC
    };

    void keepDay(const CalendarAccount& account, const QDate& day, const std::vector<Event>& events,
                 const QDateTime& loaded = QDateTime::currentDateTimeUtc()) const;
    std::optional<Day> day(const CalendarAccount& account, const QDate& day) const;

    // The picked event as Create Playlists and Gig Check use it, its identifier included.
    void keepEvent(const CalendarAccount& account, const PickedEvent& event,
                   const QDateTime& loaded = QDateTime::currentDateTimeUtc()) const;
    std::optional<PickedEventKept> event(const CalendarAccount& account, const QString& unid) const;

    const QString& folder() const { return folder_; }

private:
    QString dayFile(const CalendarAccount& account, const QDate& day) const;
    QString eventFile(const CalendarAccount& account, const QString& unid) const;

    QString folder_;
};
