#pragma once

#include "history_file.h"
#include "service_commands.h"

#include <QDate>
#include <QString>

#include <vector>

// VirtualDJ's play history of one day, as Upload Played List reads it.
//
// The songs are the service layer's PlayedSong, the record savePlaylist posts, rather than a record
// of their own: the library already has a global Tsong, and a second class of that name in one
// program would break the one-definition rule.
class Tm3u {
public:
    // The day's file in VirtualDJ's history folder (the root when no folder is known); reads nothing yet.
    Tm3u(const QDate& dt, const QString& historyFolder);

    // Reads the file into `songs`; a file that cannot be opened reads as failed, with no songs.
    HistoryRead read();

    QString path;      // the history folder and a separator
    QString fileName;  // the day's history file
    QString fullFile;  // path + fileName
    std::vector<PlayedSong> songs;
};
