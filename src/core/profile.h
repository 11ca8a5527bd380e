#pragma once

#include <QString>

#include <cstdint>

// The one profile of the process: what the program remembers about its user between runs, and the two
// VirtualDJ paths read with it. What is picked during a run lives in the selection, and the signed-in
// state and service address in the session.
struct Tprofile {
    QString user;
    QString password;
    QString path;
    QString domain;
    QString folder;
    QString folder_vdj;  // VirtualDJ's database.xml; not stored
    bool use_vdj = false;
    QString history_vdj;  // VirtualDJ's history folder; not stored
    QString playlist;
    QString firstName;
    QString lastName;
    QString access;
    QString company;
    QString musicdb;
    // Create Playlists also writes M3U8 files and a rekordbox collection.
    bool write_m3u8 = false;
    bool write_rekordbox = false;
};
