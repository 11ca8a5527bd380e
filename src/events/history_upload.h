#pragma once

#include "profile.h"

#include <QDate>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

class Outbox;
class Prompts;

// The date of an event start as the calendar view shows it: month/day/year with one or two digits for
// the month and the day and four for the year, then optionally, after white space, a time ("7:00 PM",
// "19:00:05", or one cut short), which is neither read nor checked. Throws std::invalid_argument for
// anything else, the empty start of no picked event included.
QDate eventStartDate(const QString& start);

// One Upload Played List: the day's history file and where its songs go, taken from the picked event
// and the profile on the user-interface thread, then handed to the thread that reads and posts.
struct PlayedListUpload {
    QDate day;
    QString historyFolder;  // VirtualDJ's; empty: the file is looked for at the root
    QString eventUnid;      // the picked event's, never the profile's unid (a song picked since may hold it)
    QString domain;
    QString path;
    QString user;
    QString password;
    QString eventName;         // for the outbox's list
    Outbox* outbox = nullptr;  // given: a list the service could not be reached for waits there

    // The file read, as the DJ is shown it.
    QString historyFile() const;
};

// The first steps of Upload Played List, on the user-interface thread: asks first, then takes the day
// from the picked event's start and shows the history file's path. Returns nothing when the DJ says
// No; a start that is no date throws std::invalid_argument before anything is read or sent.
std::optional<PlayedListUpload> prepareUpload(Prompts& prompts, const QString& eventStart, const QString& eventUnid,
                                              const Tprofile& profile);

// What an upload came to, for the DJ.
struct UploadOutcome {
    bool historyRead = true;     // false: the file was missing or unreadable; what was read was still sent
    std::exception_ptr failure;  // the post failed, or the file held more songs than a day can (nothing sent)

    // Says that no history was found, then that the list waits in the outbox, or rethrows the failure,
    // if any, for the default handler.
    void tell(Prompts& prompts) const;
};

// Reads the history and posts its songs under the event, nothing included when nothing could be read.
// With an outbox, a list the service could not be reached for is queued (the failure is then
// QueuedForLater), and one sent without an answer is kept there "not confirmed". Waits for the service,
// so it runs on a worker thread; never throws.
UploadOutcome uploadPlayedList(const PlayedListUpload& upload,
                               std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));
