#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// An in-memory table the grids show, filled from the service's records (or JSON objects). Its columns are
// declared up front with a maximum length; a longer value is cut to that length, counted in UTF-16 code
// units.
class JsonTable : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString name;
        int maxLength;
        bool filled = true;  // false: the column exists for the views but answers never fill it
    };

    explicit JsonTable(QList<Column> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QList<Column>& columns() const { return columns_; }
    int columnIndex(const QString& name) const;
    QString value(int row, const QString& column) const;

    void clear();
    // Replaces every row with these values, one per column in order, cut to the columns' lengths.
    void setRows(const QList<QStringList>& rows);

private:
    QList<Column> columns_;
    QList<QStringList> rows_;
};

// The tables the service's answers fill, with the column lengths the windows rely on.
QList<JsonTable::Column> eventListColumns();
QList<JsonTable::Column> eventDetailsColumns();
QList<JsonTable::Column> requestListColumns();

// The text of a JSON scalar as a table or profile field holds it; null reads as empty.
QString jsonText(const nlohmann::json& value);
