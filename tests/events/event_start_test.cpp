#include "history_upload.h"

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
        {"", {}},
        {"   ", {}},
        {"2024-08-05", {}},
        {"5.8.2024", {}},
        {"8/5/24", {}},
        {"108/5/2024", {}},
        {"13/1/2024", {}},
        {"2/30/2024", {}},
        {"2/29/2023", {}},
        {"8/5/2024 25:00", {}},
        {"8/5/2024 13:00 PM", {}},
        {"8/5/2024 evening", {}},
        {"8/5/2024/1", {}},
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

}  // namespace
