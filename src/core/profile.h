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
    QString filename;  // song last picked in the music database window; not stored
    QString firstName;
    QString lastName;
    QString access;
    QString company;
    QString musicdb;
    QString unid;  // song picked last in the music database window; not stored
    std::int32_t songId = 0;
};
