#pragma once

#include "profile.h"
#include "service_commands.h"

#include <QDate>
#include <QString>

#include <vector>

// One upload of a day's play history: made for an event, it reads VirtualDJ's history file of the
// event's day and posts the played songs under the event's identifier. It lives for that one upload.
//
// The songs are the service layer's PlayedSong, the record savePlaylist posts, rather than a record
// of their own: the library already has a global Tsong, and a second class of that name in one
// program would break the one-definition rule.
class Tm3u {
public:
    // Create: shows the file it reads, reads it (saying so when it cannot) and posts what it read,
    // nothing included. Throws when the post fails, and when the file holds more songs than a day can
    // (nothing is sent then).
    Tm3u(const QDate& dt, const QString& unid, const Tprofile& profile);

    // Sends savePlaylist with the songs, to the service and with the credentials the profile holds now.
    void Post();

    QString path;      // the profile's history folder and a separator
    QString fileName;  // the day's history file
    QString fullFile;  // path + fileName
    std::vector<PlayedSong> songs;

private:
    QString unid_;
    const Tprofile& profile_;
};
