#include "history_upload.h"

#include "m3u.h"
#include "prompts.h"

#include <QRegularExpression>
#include <QTime>

#include <stdexcept>

namespace {

bool validTime(const QString& text)
{
    static const QRegularExpression time(R"(^([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?(?:\s*([AaPp][Mm]))?$)");
    const QRegularExpressionMatch m = time.match(text);
    if (!m.hasMatch())
        return false;
    int hour = m.captured(1).toInt();
    const QString half = m.captured(4).toUpper();
    if (!half.isEmpty()) {
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (half == "PM" ? 12 : 0);
    }
    return QTime(hour, m.captured(2).toInt(), m.captured(3).toInt()).isValid();
}

}  // namespace

QDate eventStartDate(const QString& start)
{
    const QString text = start.trimmed();
    if (text.isEmpty())
        throw std::invalid_argument("No event is picked: the event start is empty.");
    static const QRegularExpression date(R"(^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})(?:\s+(.*))?$)");
    const QRegularExpressionMatch m = date.match(text);
    const QDate day =
        m.hasMatch() ? QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt()) : QDate();
    if (!day.isValid() || (m.hasCaptured(4) && !validTime(m.captured(4))))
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
