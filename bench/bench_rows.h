#pragma once

// What the benchmarks against the demo service share: the rows of a generated music database, and a
// profile signed in as the demo's DJ.

#include "demo_service.h"
#include "profile.h"
#include "song.h"

#include <QString>

// Row `i` of a generated library: 500 artists, every value filled as an import would fill it.
inline Tsong benchRow(int i)
{
    Tsong s;
    s.title = QString("Row song %1").arg(i);
    s.artist = QString("Artist %1").arg(i % 500);
    s.album = "Album";
    s.year = "2024";
    s.time = "03:30";
    s.genre = "House";
    s.path = QString("/music/Artist %1/row%2.mp3").arg(i % 500).arg(i);
    return s;
}

// The demo's DJ, with the service address of the running demo.
inline Tprofile demoProfile(const demo::DemoService& demo, const demo::Options& options)
{
    Tprofile profile;
    profile.domain = QString("127.0.0.1:%1").arg(demo.port());
    profile.path = QString::fromStdString(options.dataPath);
    profile.user = QString::fromStdString(options.user);
    profile.password = QString::fromStdString(options.password);
    return profile;
}
