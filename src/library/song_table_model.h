#pragma once

#include "song.h"

#include <QAbstractTableModel>

#include <vector>

// The rows the music database window's grid shows. Whatever statement filled it, the grid lists its rows
// by TITLE and then ARTIST, ascending and case-sensitive: an order of the grid's own, on top of the
// statement's.
class SongTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Positions of the columns, as the table declares them.
    enum Column { ID, TITLE, ARTIST, ALBUM, RELEASED, GENRE, RUNTIME, LOCATION, UNID, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setSongs(std::vector<Tsong> songs);
    void clear() { setSongs({}); }
    const std::vector<Tsong>& songs() const { return songs_; }

private:
    std::vector<Tsong> songs_;
};
