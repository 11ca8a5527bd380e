/*
 * Implements a flat table model over rows of texts with a fixed column list, and defines the
 * column lists the service's records are read into. setRows and clear replace the rows inside a
 * model reset, so attached views reload at once. setRows cuts each value to its column's maxLength
 * and leaves unfilled columns empty. columnIndex and value look cells up by column name.
 */
#include "json_table.h"

JsonTable::JsonTable(QList<Column> columns, QObject* parent) : QAbstractTableModel(parent), columns_(std::move(columns))
{
}

int JsonTable::rowCount(const QModelIndex& parent) const
{
    // The table is flat: only the invalid root parent has rows, so views see no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int JsonTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant JsonTable::data(const QModelIndex& index, int role) const
{
    // An index kept from before a reset may point past the current rows, so its bounds are checked
    // again.
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size())
        return {};
    // Only the display and edit roles carry the text; every other role is empty.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return rows_[index.row()][index.column()];
    return {};
}

QVariant JsonTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.size())
        return columns_[section].name;
    return QAbstractTableModel::headerData(section, orientation, role);
}

int JsonTable::columnIndex(const QString& name) const
{
    // Linear search giving the first column with that name, or -1; value turns -1 or a row out of
    // range into an empty text.
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].name == name)
            return i;
    return -1;
}

QString JsonTable::value(int row, const QString& column) const
{
    const int c = columnIndex(column);
    if (row < 0 || row >= rows_.size() || c < 0)
        return {};
    return rows_[row][c];
}

void JsonTable::clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}

QString jsonText(const nlohmann::json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    // Other values are dumped compactly, so 3.5 reads "3.5" and true reads "true"; the replace
    // handler swaps invalid UTF-8 for a replacement character instead of throwing.
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void JsonTable::setRows(const QList<QStringList>& rows)
{
    beginResetModel();
    rows_.clear();
    for (const QStringList& values : rows) {
        QStringList row;
        row.reserve(columns_.size());
        for (int c = 0; c < columns_.size(); ++c)
            row << (columns_[c].filled ? values.value(c).left(columns_[c].maxLength) : QString());
        rows_ << row;
    }
    endResetModel();
}

QList<JsonTable::Column> eventListColumns()
{
    // The order here fixes the indexes eventsFrom reads.
    return {{"start", 21}, {"end", 21}, {"title", 26}, {"status", 9}, {"unid", 32}};
}

QList<JsonTable::Column> eventDetailsColumns()
{
    // The third field false marks a column answers never fill.
    return {{"startdatetime", 20},
            {"eventName", 100},
            {"type", 100, false},
            {"locationName", 100, false},
            {"enddatetime", 20}};
}

QList<JsonTable::Column> requestListColumns()
{
    return {{"title", 100}, {"artist", 100}, {"album", 100},   {"category", 15},
            {"unid", 32},   {"path", 100},   {"sortorder", 20}};
}
