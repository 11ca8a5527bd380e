#pragma once

#include <QString>

#include <cstdint>

// The one profile of the process: what the program remembers about its user between runs, and the few
// values windows hand to each other during a run.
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
    QString unid;  // event or song picked last; not stored
    QString url;  // "https://" + domain + "/" + path, recomputed where the address is needed
    bool isConnected = false;
};
