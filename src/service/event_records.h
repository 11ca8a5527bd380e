#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

struct HttpAnswer;

// The service's answers as the program uses them. Their records are objects of texts: each text is cut to
// the length the program has always kept of it (see the column lists in json_table.h), counted in UTF-16
// code units; a member that is missing or null reads as empty, and one of another kind (a number, say) is
// an error. Members the program does not read are not looked at.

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

// The records of a JSON value: each element of an array, or the value itself when it is an object. Throws
// ServiceError naming `address` (when not empty) for anything else, for an element that is not an object,
// for a member read that is not a text or null (naming the member and the record, counted from 1), and for
// a list of more than maxAnswerRecords (answer_document.h). The details are those of an object, none
// for any other value.
std::vector<Event> eventsFrom(const nlohmann::json& value, const QString& address = {});
std::vector<EventRequest> requestsFrom(const nlohmann::json& value, const QString& address = {});
std::optional<EventDetails> detailsFrom(const nlohmann::json& value, const QString& address = {});

// The records of an answer, its document read by answerDocument() (answer_document.h), with its bounds.
// An empty answer holds none, and so does one that is not JSON, unless its content type claims JSON,
// which is an error, as is a JSON answer without the member (for the details: one that is no object).
// Errors throw ServiceError naming `address`.
std::vector<Event> eventsFromAnswer(const HttpAnswer& answer, const QString& address);
std::optional<EventDetails> detailsFromAnswer(const HttpAnswer& answer, const QString& address);
std::vector<EventRequest> requestsFromAnswer(const HttpAnswer& answer, const QString& address);
