/*
 * Builds the Gig Check report for a picked event and turns it into text. check walks the event's
 * requests once: a request whose category is not one of the five playlist categories goes to
 * unplaced, must-play and ceremony requests are checked for a library file that exists and opens,
 * and every found song adds its runtime to the total or goes to withoutLength. It then reads the
 * event's start and end with eventTime to get the event's length, or a reason it is unknown.
 * reportText and missingList only read the finished report.
 */
#include "gig_check.h"

#include "playlist_exports.h"
#include "request_matcher.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <array>

namespace {

// The categories Create Playlists makes a playlist of, compared as it compares them: exactly.
const std::array<QLatin1String, 5> playlistCategories = {QLatin1String("mustPlay"), QLatin1String("ceremony"),
                                                         QLatin1String("cocktail"), QLatin1String("dinner"),
                                                         QLatin1String("shouldPlay")};

// Case-sensitive: "MustPlay", or "dinner " with a trailing space, counts as unplaced.
bool takenByAPlaylist(const QString& category)
{
    for (const QLatin1String& c : playlistCategories)
        if (category == c)
            return true;
    return false;
}

QString songName(const EventRequest& request)
{
    return request.artist + QString::fromUtf8(" – ") + request.title;
}

QString categoryName(const QString& category)
{
    // Only mustPlay gets a display name; every other category is shown as stored.
    return category == QLatin1String("mustPlay") ? QString("must-play") : category;
}

// Why a file cannot be played, or none when it can be opened for reading.
std::optional<GigReport::Problem> fileProblem(const QString& path)
{
    const QFileInfo info(path);
    // Existence is tested first, so a vanished file reads as FileGone rather than Unreadable.
    if (!info.exists())
        return GigReport::Problem::FileGone;
    // Only a plain file is opened: opening a named pipe for reading would wait for a writer.
    if (!info.isFile())
        return GigReport::Problem::Unreadable;
    // The open only proves the file can be read; the file closes again when `file` leaves scope.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return GigReport::Problem::Unreadable;
    return std::nullopt;
}

// Hours are not wrapped at 24 and not padded: 90061 seconds gives 25:01:01, and 3725 gives
// 1:02:05.
QString clock(qint64 seconds)
{
    return QString("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

QString songs(qsizetype n)
{
    return n == 1 ? QString("1 song") : QString("%1 songs").arg(n);
}

}  // namespace

std::optional<QDateTime> GigCheck::eventTime(const QString& text)
{
    static const QRegularExpression pattern(
        R"(^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})\s+([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?\s*(?:([AaPp])[Mm]?)?$)");
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch m = pattern.match(trimmed);
    if (!m.hasMatch())
        return std::nullopt;
    // QDate takes year, month, day, so captures 3, 1 and 2 are reordered; an impossible date such
    // as 2/30 gives an invalid QDate, refused below.
    const QDate day(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    int hour = m.captured(4).toInt();
    const QString marker = m.captured(7).toUpper();
    if (!marker.isEmpty()) {
        // With a marker the hour must be 1 to 12, so "13:00 PM" is refused rather than read as 25
        // o'clock.
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // "04:30 PM" gives 4 % 12 + 12 = 16:30; "12:15 AM" gives 12 % 12 + 0 = 00:15; "12:15 PM"
        // gives 12.
        hour = hour % 12 + (marker == "P" ? 12 : 0);
    } else if (hour <= 12 && !m.captured(6).isEmpty() && text.size() >= 20) {
        // The details keep 20 characters: "12/16/2026 04:30:00 PM" loses its marker whole, and 04:30 could
        // then be either end of the day.
        return std::nullopt;
    }
    // Absent seconds count as zero; a 24-hour hour of 24 or minutes past 59 make QTime invalid.
    const QTime time(hour, m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    // Wall-clock times: the difference is the one the DJ reads off the two texts.
    return QDateTime(day, time, QTimeZone::utc());
}

GigReport GigCheck::check(const PickedEvent& event)
{
    GigReport report;
    RequestMatcher matcher(database_);
    for (const EventRequest& request : event.requests) {
        // Unplaced requests are neither matched, checked for a file, nor counted in the found
        // length.
        if (!takenByAPlaylist(request.category)) {
            report.unplaced.push_back(request);
            continue;
        }
        const SongMatch match = matcher.match(request.artist, request.title);
        // Cocktail, dinner and shouldPlay requests are matched only for the count and the length;
        // a missing file is reported just for these two categories.
        const bool needed = request.category == QLatin1String("mustPlay") || request.category == "ceremony";
        if (needed) {
            // Starts as NotInLibrary and is replaced by the file check only for a found song, so a
            // found, openable file leaves no problem and adds nothing to missing.
            std::optional<GigReport::Problem> problem = GigReport::Problem::NotInLibrary;
            if (match.found())
                problem = fileProblem(match.song.path);
            if (problem)
                report.missing.push_back({request, *problem, match.found() ? match.song.path : QString()});
        }
        if (!match.found())
            continue;
        ++report.foundSongs;
        // A negative result is taken as no readable length: the request is listed in
        // withoutLength, not summed.
        if (const int seconds = runtimeSeconds(match.song.time); seconds >= 0)
            report.foundSeconds += seconds;
        else
            report.withoutLength.push_back(request);
    }

    // The start is judged before the end, so when both fail only the start's reason is given;
    // equal start and end give a length of zero, and only an end strictly before the start is
    // refused.
    const std::optional<QDateTime> start = eventTime(event.start);
    const std::optional<QDateTime> end = eventTime(event.end);
    if (!start)
        report.durationProblem = event.start.trimmed().isEmpty()
                                     ? QString("the service gave no start")
                                     : QString("the start \"%1\" cannot be read as a date and time").arg(event.start);
    else if (!end)
        report.durationProblem = event.end.trimmed().isEmpty()
                                     ? QString("the service gave no end")
                                     : QString("the end \"%1\" cannot be read as a date and time").arg(event.end);
    else if (*end < *start)
        report.durationProblem = QString("the end \"%1\" comes before the start \"%2\"").arg(event.end, event.start);
    else
        report.durationSeconds = start->secsTo(*end);
    return report;
}

QString GigCheck::reportText(const GigReport& report)
{
    QStringList lines;
    // Three sections, missing files, unplaced requests and lengths, separated by empty lines.
    if (report.missing.empty()) {
        lines << "Every must-play and ceremony song has a file.";
    } else {
        lines << QString("Must-play and ceremony songs without a usable file: %1").arg(report.missing.size());
        for (const GigReport::Missing& m : report.missing) {
            QString why;
            switch (m.problem) {
            case GigReport::Problem::NotInLibrary:
                why = "not in the library";
                break;
            case GigReport::Problem::FileGone:
                why = QString("the file %1 no longer exists").arg(m.file);
                break;
            case GigReport::Problem::Unreadable:
                why = QString("the file %1 cannot be read").arg(m.file);
                break;
            }
            // E.g. "  Artist – Title (must-play): not in the library".
            lines << QString("  %1 (%2): %3").arg(songName(m.request), categoryName(m.request.category), why);
        }
    }
    lines << "";
    if (report.unplaced.empty()) {
        lines << "Every request goes into a playlist.";
    } else {
        lines << QString("Requests no playlist takes: %1").arg(report.unplaced.size());
        for (const EventRequest& r : report.unplaced)
            lines << QString("  %1: %2")
                         .arg(songName(r), r.category.isEmpty() ? QString("no category")
                                                                : QString("category \"%1\"").arg(r.category));
        lines << "  Only must-play, ceremony, cocktail, dinner and shouldPlay requests go into playlists.";
    }
    lines << "";
    lines << QString("Length of the found songs: %1, together %2")
                 .arg(songs(report.foundSongs), clock(report.foundSeconds));
    if (!report.withoutLength.empty()) {
        lines << QString("  %1 without a readable length, not counted:").arg(songs(report.withoutLength.size()));
        for (const EventRequest& r : report.withoutLength)
            lines << QString("    %1").arg(songName(r));
    }
    // With 3600 found seconds against a 5400-second event, the line reads "The found songs are
    // 0:30:00 shorter than the event."
    if (report.durationSeconds) {
        const qint64 event = *report.durationSeconds;
        lines << QString("Length of the event: %1").arg(clock(event));
        // An exact fit counts as filling the event, with 0:00:00 to spare.
        if (report.foundSeconds >= event)
            lines << QString("  The found songs fill the event, with %1 to spare.")
                         .arg(clock(report.foundSeconds - event));
        else
            lines
                << QString("  The found songs are %1 shorter than the event.").arg(clock(event - report.foundSeconds));
    } else {
        // check sets durationProblem whenever it leaves durationSeconds empty, so a report from
        // check always has a reason here.
        lines << QString("Length of the event: unknown, as %1.").arg(report.durationProblem);
    }
    return lines.join('\n');
}

QString GigCheck::missingList(const GigReport& report)
{
    QStringList lines;
    // Same order as report.missing, which follows the event's requests; an empty string when
    // nothing is missing.
    for (const GigReport::Missing& m : report.missing)
        lines << songName(m.request);
    return lines.join('\n');
}
