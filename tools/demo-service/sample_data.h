#pragma once
// The demo DJ's sample business: events spread over the days around today and the songs their clients
// requested. Everything is derived from dates and identifiers, so the same question gets the same
// answer on every run of the same day.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace demo {

struct SampleEvent {
    std::string unid;
    std::string title;
    std::string location;
    std::string type;
    std::string status;
    std::chrono::sys_days day;
    int startMinutes = 0;  // after midnight, for ordering a day's events
    std::string start;     // as the event list shows it: "7:00 PM"
    std::string end;
    std::string startDateTime;  // as the event details show it: "12/31/2025 07:00 PM"
    std::string endDateTime;
};

struct SampleSong {
    std::string title;
    std::string artist;
    std::string album;
    std::string category;
    std::string unid;
    std::string sortorder;
    std::string path;
};

class SampleData {
public:
    explicit SampleData(std::chrono::sys_days today);
    static std::chrono::sys_days localToday();
    std::chrono::sys_days today() const { return today_; }

    std::vector<SampleEvent> eventsOn(std::chrono::sys_days day) const;
    std::optional<SampleEvent> findEvent(const std::string& unid) const;
    // Empty for an identifier that names no sample event.
    std::vector<SampleSong> requestsFor(const std::string& eventUnid) const;

    // The service's identifier of a song: the same title and artist always give the same one.
    static std::string songUnid(const std::string& title, const std::string& artist);

    // "M/D/YYYY" with no leading zeros, the only form the command endpoint takes.
    static std::optional<std::chrono::sys_days> parseServiceDate(const std::string& text);
    static std::string formatServiceDate(std::chrono::sys_days day);

private:
    std::chrono::sys_days today_;
};

}  // namespace demo
