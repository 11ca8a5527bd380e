/*
 * Holds the songs the music database grid shows, one row per song and one column per Column value,
 * for a flat table view. setSongs sorts a whole new list and swaps it in inside a model reset, so
 * views re-read every row; the other methods only read songs_.
 */
#include "song_table_model.h"

#include <algorithm>

int SongTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a child of a row, and a flat table has none, so only the root reports
    // rows.
    return parent.isValid() ? 0 : static_cast<int>(songs_.size());
}

int SongTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SongTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // The check above rejects invalid indexes and rows at or past the end, so the row is in range
    // here.
    const Tsong& s = songs_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case ID:
        return s.id;
    case TITLE:
        return s.title;
    case ARTIST:
        return s.artist;
    case ALBUM:
        return s.album;
    case RELEASED:
        return s.year;
    case GENRE:
        return s.genre;
    case RUNTIME:
        return s.time;
    case LOCATION:
        return s.path;
    case UNID:
        return s.unid;
    default:
        return {};
    }
}

QVariant SongTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TITLE:
        return QStringLiteral("TITLE");
    case ARTIST:
        return QStringLiteral("ARTIST");
    case ALBUM:
        return QStringLiteral("ALBUM");
    case RELEASED:
        return QStringLiteral("YEAR");
    case GENRE:
        return QStringLiteral("GENRE");
    case RUNTIME:
        return QStringLiteral("TIME");
    // ID, LOCATION and UNID fall here and get an empty header.
    default:
        return QString();
    }
}

void SongTableModel::setSongs(std::vector<Tsong> songs)
{
    // Code-unit order, as a case-sensitive comparison of the texts; rows equal in both keep the
    // statement's order.
    std::stable_sort(songs.begin(), songs.end(), [](const Tsong& a, const Tsong& b) {
        // Code units put uppercase before lowercase: titles "b", "B", "a" come out as "B", "a",
        // "b".
        if (const int c = QString::compare(a.title, b.title, Qt::CaseSensitive); c != 0)
            return c < 0;
        return QString::compare(a.artist, b.artist, Qt::CaseSensitive) < 0;
    });
    beginResetModel();
    songs_ = std::move(songs);
    endResetModel();
}
