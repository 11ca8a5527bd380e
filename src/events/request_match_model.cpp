/*
 * Shows the requests table with three match columns appended, filled by a background job. rematch
 * bumps a run counter and starts matchRequests on the job runner. Its handler acts only while its
 * number is still the newest, installs results that fit the rows through setMatches, and signals
 * the changed cells. clear bumps the same counter so a running job's result is dropped. A reset of
 * the requests table empties matches_ between its begin and end signals, so views never pair new
 * rows with old matches.
 */
#include "request_match_model.h"

#include "job_runner.h"
#include "json_table.h"
#include "prompts.h"
#include "song_repository.h"
#include "when_finished.h"

std::vector<SongMatch> matchRequests(SongRepository& database, const std::vector<EventRequest>& requests)
{
    RequestMatcher matcher(database);
    std::vector<SongMatch> matches;
    matches.reserve(requests.size());
    for (const EventRequest& request : requests)
        matches.push_back(matcher.match(request.artist, request.title));
    return matches;
}

RequestMatchModel::RequestMatchModel(JsonTable& requests, SongRepository& database, JobRunner& jobs, Prompts& prompts,
                                     QObject* parent)
    : QAbstractTableModel(parent), requests_(requests), database_(database), jobs_(jobs), prompts_(prompts)
{
    // The requests table only ever changes all its rows at once.
    connect(&requests_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&requests_, &QAbstractItemModel::modelReset, this, [this] {
        // Emptied inside the reset, so matchAt returns nullptr for the new rows until a run fits
        // them.
        matches_.clear();
        endResetModel();
    });
}

int RequestMatchModel::column(Added added) const
{
    // Example: with four request columns, File is column 4, Match 5 and Why 6.
    return requests_.columnCount() + added;
}

int RequestMatchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : requests_.rowCount();
}

int RequestMatchModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : requests_.columnCount() + AddedCount;
}

QVariant RequestMatchModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // The table's own columns pass through with any role, so their tips, alignment and the like
    // hold.
    if (index.column() < requests_.columnCount())
        return requests_.data(requests_.index(index.row(), index.column()), role);
    // A long path or reason is cut in its column; the tip shows it whole.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const SongMatch* match = matchAt(index.row());
    // No result yet (running, failed, cleared or not fitting the rows): the added cells show empty
    // text.
    if (!match)
        return QString();
    switch (index.column() - requests_.columnCount()) {
    case File:
        return match->found() ? match->song.path : QString("not in library");
    case Match:
        return tierText(match->tier);
    case Why:
        return match->reason;
    }
    return {};
}

QVariant RequestMatchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= requests_.columnCount()) {
        if (role != Qt::DisplayRole)
            return {};
        // Same order as File, Match and Why in the Added enum.
        static const char* const titles[] = {"file", "match", "why"};
        const int added = section - requests_.columnCount();
        return added < AddedCount ? QString(titles[added]) : QVariant();
    }
    return requests_.headerData(section, orientation, role);
}

const SongMatch* RequestMatchModel::matchAt(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= matches_.size())
        return nullptr;
    return &matches_[static_cast<std::size_t>(row)];
}

void RequestMatchModel::setMatches(std::vector<SongMatch> matches)
{
    matches_ = std::move(matches);
    const int rows = rowCount();
    // With no rows, rows - 1 would make an invalid index, so nothing is signalled.
    if (rows > 0)
        emit dataChanged(index(0, column(File)), index(rows - 1, column(Why)));
}

void RequestMatchModel::clear()
{
    // Bumping newest_ makes any running job's handler return early, so its matchingChanged(false)
    // never comes; this emits it here instead.
    ++newest_;
    setMatches({});
    if (running_) {
        running_ = false;
        emit matchingChanged(false);
    }
}

void RequestMatchModel::rematch(const std::vector<EventRequest>& requests)
{
    const quint64 number = ++newest_;
    setMatches({});
    running_ = true;
    emit matchingChanged(true);
    // The requests are captured by value, so the job works on its own copy; the database is shared
    // by reference.
    auto job = jobs_.run([&database = database_, requests] { return matchRequests(database, requests); });
    whenFinished(this, job, [this, number, count = requests.size()](const QFuture<std::vector<SongMatch>>& done) {
        // A later pick, or a later choice by hand, owns the columns now.
        if (number != newest_)
            return;
        running_ = false;
        try {
            std::vector<SongMatch> matches = done.result();
            // Rows of another event came in meanwhile without a run of their own: these would not fit them.
            if (matches.size() == count && static_cast<int>(count) == rowCount())
                setMatches(std::move(matches));
            // Reset even when the result was dropped for its size, since the database was read.
            failureTold_ = false;
        } catch (const std::exception& e) {
            if (!failureTold_) {
                failureTold_ = true;
                prompts_.inform(QString("The music database could not be read, so the requests show no local "
                                        "files: %1. Check that the database file is there and readable, then "
                                        "pick the event again.")
                                    .arg(QString::fromUtf8(e.what())));
            }
        }
        // Emitted after a result and after a failure alike, so the busy state always ends for the
        // newest run.
        emit matchingChanged(false);
    });
}
