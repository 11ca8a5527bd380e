#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

struct HttpAnswer;

// The service's answers as the program uses them. Texts are cut to the lengths the program has always
// kept of them (see the column lists in json_table.h), counted in UTF-16 code units; a member that is
// missing or null reads as empty, and a number as the text it reads as.

// An event of a day's list ("events" of getEvents).
struct Event {
    QString start;
    QString end;
    QString title;
    QString status;
    QString unid;
};

// An event's details (the getFields answer): what the calendar view shows of the picked event.
struct EventDetails {
    QString start;  // "startdatetime"
    QString name;   // "eventName"
    QString end;    // "enddatetime"
};

// A song requested for an event ("songs" of the requests feed).
struct EventRequest {
    QString title;
    QString artist;
    QString album;
    QString category;
    QString unid;
    QString path;  // the service's path of the song
    QString sortorder;
};

// The event the DJ picked in the calendar, with its requests: what Create Playlists and Upload Played List
// work on. An empty id is no event.
struct PickedEvent {
    QString id;
    QString name;
    QString start;
    std::vector<EventRequest> requests;
    QString end;

    bool isEmpty() const { return id.isEmpty(); }
};

// The records of a JSON value: each element of an array, the value itself when it is an object, none
// otherwise. An element that is not an object gives a record of empty texts.
std::vector<Event> eventsFrom(const nlohmann::json& value);
std::vector<EventRequest> requestsFrom(const nlohmann::json& value);
std::optional<EventDetails> detailsFrom(const nlohmann::json& value);

// The records of an answer. An empty answer holds none, and so does one that is not JSON, unless its
// content type claims JSON, which is an error, as is a JSON answer without the member (for the details:
// one that is no object). Errors throw ServiceError naming `address`.
std::vector<Event> eventsFromAnswer(const HttpAnswer& answer, const QString& address);
std::optional<EventDetails> detailsFromAnswer(const HttpAnswer& answer, const QString& address);
std::vector<EventRequest> requestsFromAnswer(const HttpAnswer& answer, const QString& address);
