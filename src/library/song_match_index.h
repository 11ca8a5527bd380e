#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// The import's shortcut to the duplicate test. A song counts as present when some row's ARTIST is LIKE
// "%" + artist + "%" and its TITLE LIKE "%" + title + "%"; asked of SQLite alone that scans the whole
// table once per song, which grows with the square of the library. This index of three-character pieces
// names the rows that can possibly match (every literal run of three or more characters in the pattern
// must appear in the row, folded as LIKE folds: A to Z only); SQLite's own LIKE then decides among them.
// It lives in memory for one import and never touches the database file.
class SongMatchIndex {
public:
    void add(std::int64_t id, const QString& artist, const QString& title);
    // The rows that may match, in the order they were added; nullopt when the texts hold no run of three
    // characters to look up, so every row may match.
    std::optional<std::vector<std::int64_t>> candidates(const QString& artist, const QString& title) const;
    std::size_t size() const { return ids_.size(); }

private:
    using Key = std::uint64_t;
    void addText(std::uint32_t row, const QString& text, Key column);
    static std::vector<Key> patternKeys(const QString& text, Key column);

    std::vector<std::int64_t> ids_;
    std::unordered_map<Key, std::vector<std::uint32_t>> postings_;
};
