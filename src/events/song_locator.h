#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class SongRepository;

// Finds the local file of a requested song: the LOCATION of the first row that
//   select LOCATION from songs where ARTIST like artist + "%" and TITLE like title + "%"
// yields, or empty when it yields none. "First" is the order of a plain scan of the table, which has no
// index: the order of ID.
//
// Asked of SQLite alone, every request scans the whole table, and an evening of a few hundred requests
// over a large library froze the window for seconds. So the first lookup of a run reads the artist and
// title of every row once, and each lookup then narrows the search to the rows whose values start with
// the literal ASCII head of its patterns; SQLite's own LIKE decides among those, in ID order. The answer
// is therefore always the plain statement's (a test holds the two side by side), and nothing is added to
// the database file. The snapshot assumes the table does not change during one run: the builder runs
// on the user-interface thread, which is the only one that writes the table.
class SongLocator {
public:
    explicit SongLocator(SongRepository& db);

    // L for one request. Each call holds the database lock for its statements and the reading of their
    // rows, never longer. Throws DatabaseError.
    QString localPath(const QString& artist, const QString& title);

    // The same answer from the plain statement alone.
    static QString plainLocalPath(SongRepository& db, const QString& artist, const QString& title);

private:
    struct Range {
        std::size_t from = 0;
        std::size_t to = 0;
        std::size_t size() const { return to - from; }
    };

    void load();
    Range range(const std::vector<std::uint32_t>& sorted, const std::vector<std::string>& keys,
                const std::string& head) const;

    SongRepository& db_;
    bool loaded_ = false;
    int patternLimit_ = 0;  // SQLite's longest LIKE pattern in bytes
    std::vector<std::int64_t> ids_;
    std::vector<std::string> artistKeys_;  // ASCII letters folded as LIKE folds them
    std::vector<std::string> titleKeys_;
    std::vector<std::uint32_t> byArtist_;  // row numbers sorted by key
    std::vector<std::uint32_t> byTitle_;
};
