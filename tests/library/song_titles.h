#pragma once

#include "song.h"

#include <QStringList>

#include <vector>

// The titles of songs in their order, for comparing a grid or a table with an expected list.
inline QStringList titles(const std::vector<Tsong>& songs)
{
    QStringList out;
    for (const Tsong& s : songs)
        out << s.title;
    return out;
}
