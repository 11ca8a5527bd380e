#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The playlist lookup's narrowing: which rows can match ARTIST LIKE artistPattern AND TITLE LIKE
// titlePattern, where both patterns end in "%" (a prefix match). It keeps the artist and title of every
// row, folded as LIKE folds them, sorted; a lookup takes the rows whose values start with the literal
// head of each pattern. It only narrows: SQLite's LIKE decides among the rows it names. It lives in
// memory for one run and never touches the database file.
class SongPrefixIndex {
public:
    // A row's values as SQLite holds them: UTF-8 bytes, not necessarily valid, read as C strings.
    void add(std::int64_t id, const char* artist, const char* title);
    // After the last add, before the first lookup.
    void sort();

    // Whether either pattern has a literal head to narrow by; without one, every row may match.
    static bool narrows(const std::string& artistPattern, const std::string& titlePattern);
    // The IDs, ascending, of the rows that can match the two patterns.
    std::vector<std::int64_t> candidates(const std::string& artistPattern, const std::string& titlePattern) const;

private:
    struct Range {
        std::size_t from = 0;
        std::size_t to = 0;
        std::size_t size() const { return to - from; }
    };
    static Range range(const std::vector<std::uint32_t>& sorted, const std::vector<std::string>& keys,
                       const std::string& head);

    std::vector<std::int64_t> ids_;
    std::vector<std::string> artistKeys_;  // ASCII letters folded as LIKE folds them
    std::vector<std::string> titleKeys_;
    std::vector<std::uint32_t> byArtist_;  // row numbers sorted by key
    std::vector<std::uint32_t> byTitle_;
};
