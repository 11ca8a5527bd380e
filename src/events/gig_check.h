#pragma once

#include "event_records.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class SongRepository;

// What Gig Check found for an event.
struct GigReport {
    // Why a must-play or ceremony song cannot be played from the library.
    enum class Problem {
        NotInLibrary,  // no tier found a file for it
        FileGone,      // the library's file no longer exists
        Unreadable,    // the file exists but cannot be opened for reading
    };
    struct Missing {
        EventRequest request;
        Problem problem = Problem::NotInLibrary;
        QString file;  // the library's file, when there is one
    };
    std::vector<Missing> missing;
    // Requests whose category no playlist takes.
    std::vector<EventRequest> unplaced;

    // The requests a playlist takes and the library found, with their lengths added up.
    int foundSongs = 0;
    qint64 foundSeconds = 0;
    // Of those, the ones whose length (RUNTIME) is unknown or cannot be read: not in the sum.
    std::vector<EventRequest> withoutLength;

    // From the event's start to its end; none when either cannot be read, and then `durationProblem` says why.
    std::optional<qint64> durationSeconds;
    QString durationProblem;
};

// "Gig Check": for the picked event, the must-play and ceremony songs without a usable local file, the
// requests that Create Playlists puts in no playlist, and the length of the found songs against the
// event's. Knows no window; the calendar view runs it off the user-interface thread.
class GigCheck {
public:
    explicit GigCheck(SongRepository& database) : database_(database) {}

    // One RequestMatcher for the run, so it has the cost of Create Playlists' matching. Throws DatabaseError.
    GigReport check(const PickedEvent& event);

    // The service's "startdatetime" or "enddatetime", "12/16/2026 04:30 PM" (also without the leading zeros,
    // on a 24-hour clock, with seconds, or with its "M" cut off); none when it is no date and time.
    static std::optional<QDateTime> eventTime(const QString& text);
    // The report in sections with their counts, as the Gig Check window shows it.
    static QString reportText(const GigReport& report);
    // The missing songs, "Artist – Title", one a line: what "Copy List" puts on the clipboard.
    static QString missingList(const GigReport& report);

private:
    SongRepository& database_;
};
