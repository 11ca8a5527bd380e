#include "history_upload.h"

#include "m3u.h"
#include "prompts.h"

#include <QRegularExpression>

#include <stdexcept>

QDate eventStartDate(const QString& start)
{
    const QString text = start.trimmed();
    if (text.isEmpty())
        throw std::invalid_argument("No event is picked: the event start is empty.");
    // Only the date is used, so only the date decides. What follows it is not read: the event details
    // keep 20 characters of the start, which cuts an evening time with seconds ("7:00:00 P"), and a
    // time the upload does not use must not refuse the event.
    static const QRegularExpression date(R"(^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})(?:\s|$))");
    const QRegularExpressionMatch m = date.match(text);
    const QDate day =
        m.hasMatch() ? QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt()) : QDate();
    if (!day.isValid())
        throw std::invalid_argument(
            QString("\"%1\" is not a valid event start: a date month/day/year is expected, such as 8/5/2024 7:00 PM.")
                .arg(start)
                .toStdString());
    return day;
}

void button4Click(const QString& eventStart, const QString& eventUnid, const Tprofile& profile)
{
    if (!prompts().confirm("Upload Virtual DJ Play History for this event?"))
        return;
    Tm3u upload(eventStartDate(eventStart), eventUnid, profile);
}
