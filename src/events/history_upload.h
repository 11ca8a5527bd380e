#pragma once

#include "profile.h"

#include <QDate>
#include <QString>

// The date of an event start as the calendar view shows it: month/day/year with one or two digits for
// the month and the day and four for the year, then optionally, after white space, a time ("7:00 PM",
// "19:00:05", or one cut short), which is neither read nor checked. Throws std::invalid_argument for
// anything else, the empty start of no picked event included.
QDate eventStartDate(const QString& start);

// Upload Played List: asks first; then reads VirtualDJ's history of the event's day and posts it under
// the picked event's identifier (not the profile's unid, which a song picked since may hold). A start
// that is no date stops it before anything is read or sent. Errors (a bad start, a failing post)
// propagate to the caller's default handler.
void button4Click(const QString& eventStart, const QString& eventUnid, const Tprofile& profile);
