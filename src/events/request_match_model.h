#pragma once

#include "event_records.h"
#include "request_matcher.h"

#include <QAbstractTableModel>

#include <vector>

class JobRunner;
class JsonTable;
class Prompts;
class SongRepository;

// Matches each request of an event to its song in the library, on one RequestMatcher, for a worker.
// Throws DatabaseError.
std::vector<SongMatch> matchRequests(SongRepository& database, const std::vector<EventRequest>& requests);

// What the requests grid shows: the requests table's columns as they are, then "file" (the local file,
// or "not in library"), "match" (the tier) and "why" (the reason).
//
// The matching runs as a job of the runner; while it runs, and when it failed, the three columns are
// empty. Only the newest run counts: the result of a run started before another one (an earlier pick) is
// dropped when it comes. The rows are the requests table's; a new set of rows there empties the three
// columns until the next run's result is in.
class RequestMatchModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The runner must end before `database` does.
    RequestMatchModel(JsonTable& requests, SongRepository& database, JobRunner& jobs, Prompts& prompts,
                      QObject* parent = nullptr);

    enum Added { File, Match, Why, AddedCount };
    // The column of one of the added ones.
    int column(Added added) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Starts matching these requests, which are the rows of the requests table, in their order.
    void rematch(const std::vector<EventRequest>& requests);
    // No event: a run still going is dropped when it ends.
    void clear();
    bool matching() const { return running_; }
    // The match of a row, once the newest run is in; nullptr before then or outside the rows.
    const SongMatch* matchAt(int row) const;

signals:
    // A run started, or the newest one ended (with a result or a failure).
    void matchingChanged(bool running);

private:
    void setMatches(std::vector<SongMatch> matches);

    JsonTable& requests_;
    SongRepository& database_;
    JobRunner& jobs_;
    Prompts& prompts_;
    std::vector<SongMatch> matches_;
    quint64 newest_ = 0;
    bool running_ = false;
    // A database that cannot be read is told once, not at every pick, until a run succeeds again.
    bool failureTold_ = false;
};
