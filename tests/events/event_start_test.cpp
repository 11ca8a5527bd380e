#include "event_records.h"
#include "gig_check.h"
#include "history_upload.h"

#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(EventStart, DateOfTheCalendarsStartText)
{
    const struct {
        const char* start;
        QDate day;  // invalid: refused
    } cases[] = {
        {"8/5/2024", QDate(2024, 8, 5)},
        {"08/05/2024 07:00 PM", QDate(2024, 8, 5)},
        {"11/10/2024 23:15", QDate(2024, 11, 10)},
        {" 12/31/2025 11:59:59 pm ", QDate(2025, 12, 31)},
        {"2/29/2024 12:00 AM", QDate(2024, 2, 29)},
        // Only the date is used: whatever follows it cannot make a good date unusable.
        {"8/5/2024 25:00", QDate(2024, 8, 5)},
        {"8/5/2024 13:00 PM", QDate(2024, 8, 5)},
        {"8/5/2024 evening", QDate(2024, 8, 5)},
        {"8/5/2024\t7", QDate(2024, 8, 5)},
        {"", {}},
        {"   ", {}},
        {"2024-08-05", {}},
        {"5.8.2024", {}},
        {"8/5/24", {}},
        {"8/5/24 7:00 PM", {}},
        {"108/5/2024", {}},
        {"13/1/2024", {}},
        {"2/30/2024", {}},
        {"2/29/2023", {}},
        {"8/5/2024/1", {}},
        {"8/5/20247:00", {}},
        {"8/5/2024PM", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        if (c.day.isValid()) {
            EXPECT_EQ(eventStartDate(c.start), c.day);
            continue;
        }
        try {
            eventStartDate(c.start);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            if (!QString(c.start).trimmed().isEmpty()) {
                EXPECT_TRUE(QString(e.what()).contains(c.start)) << e.what();
            }
        }
    }
}

// The start arrives through the event details, which keep 20 characters of it: an evening start with
// seconds and a two-digit month and day loses the "M" of "PM", or more.
TEST(EventStart, StartsAsTheEventDetailsKeepThem)
{
    const struct {
        const char* sent;
        const char* kept;
        QDate day;
    } cases[] = {
        {"12/16/2026 7:00:00 PM", "12/16/2026 7:00:00 P", QDate(2026, 12, 16)},
        {"12/16/2026 11:30:00 PM", "12/16/2026 11:30:00 ", QDate(2026, 12, 16)},
        {"12/16/2026 11:30:00 AM", "12/16/2026 11:30:00 ", QDate(2026, 12, 16)},
        {"1/16/2026 11:30:00 PM", "1/16/2026 11:30:00 P", QDate(2026, 1, 16)},
        {"12/6/2026 11:30:00 PM", "12/6/2026 11:30:00 P", QDate(2026, 12, 6)},
        {"10/10/2026 10:10:10 AM", "10/10/2026 10:10:10 ", QDate(2026, 10, 10)},
        {"1/6/2026 11:30:00 PM", "1/6/2026 11:30:00 PM", QDate(2026, 1, 6)},
        {"1/6/2026 7:00:00 PM", "1/6/2026 7:00:00 PM", QDate(2026, 1, 6)},
        {"12/16/2026 07:00 PM", "12/16/2026 07:00 PM", QDate(2026, 12, 16)},
        {"12/16/2026 7:00 AM", "12/16/2026 7:00 AM", QDate(2026, 12, 16)},
        {"12/16/2026 19:00:00", "12/16/2026 19:00:00", QDate(2026, 12, 16)},
        {"12/16/2026 19:00", "12/16/2026 19:00", QDate(2026, 12, 16)},
        {"2/29/2028 12:00:00 AM", "2/29/2028 12:00:00 A", QDate(2028, 2, 29)},
        {"12/16/2026", "12/16/2026", QDate(2026, 12, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        const nlohmann::json answer = {{"eventName", "Gala"}, {"startdatetime", c.sent}};
        const QString kept = detailsFrom(answer).value_or(EventDetails{}).start;
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(eventStartDate(kept), c.day);
    }
}

// The end comes with the details and is cut as the start is; Gig Check reads its time as well, and a cut
// that takes the whole of "AM" or "PM" leaves a time it cannot place.
TEST(EventEnd, KeptAsTheStartIsAndReadWithItsTime)
{
    const struct {
        const char* sent;
        const char* kept;
        QDateTime time;  // invalid: cannot be read
    } cases[] = {
        {"12/16/2026 08:30 PM", "12/16/2026 08:30 PM", QDateTime(QDate(2026, 12, 16), QTime(20, 30), QTimeZone::utc())},
        {"12/6/2026 11:30:00 PM", "12/6/2026 11:30:00 P",
         QDateTime(QDate(2026, 12, 6), QTime(23, 30), QTimeZone::utc())},
        {"1/6/2026 12:15 AM", "1/6/2026 12:15 AM", QDateTime(QDate(2026, 1, 6), QTime(0, 15), QTimeZone::utc())},
        {"12/16/2026 11:30:00 PM", "12/16/2026 11:30:00 ", {}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        const nlohmann::json answer = {
            {"eventName", "Gala"}, {"startdatetime", "1/6/2026 7:00 PM"}, {"enddatetime", c.sent}};
        const QString kept = detailsFrom(answer).value_or(EventDetails{}).end;
        EXPECT_EQ(kept, c.kept);
        const std::optional<QDateTime> time = GigCheck::eventTime(kept);
        EXPECT_EQ(time.has_value(), c.time.isValid());
        if (time) {
            EXPECT_EQ(*time, c.time);
        }
    }
}

}  // namespace
