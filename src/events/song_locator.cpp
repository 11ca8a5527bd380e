#include "song_locator.h"

#include "song_repository.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <numeric>

namespace {

constexpr const char* lookupStatement = "select LOCATION from songs where ARTIST like :artist and TITLE like :title";

// Letters A to Z only: the folding of SQLite's LIKE (without ICU, which the system library is built
// without; the side-by-side test would notice otherwise).
char foldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string foldedKey(const char* text)
{
    // LIKE reads values as C strings, so a value ends at its first NUL for the comparison too.
    std::string key(text);
    std::transform(key.begin(), key.end(), key.begin(), foldAscii);
    return key;
}

// The pattern's literal head that every matching value must start with, folded. LIKE compares a
// literal ASCII character of the pattern with one character of the value, and SQLite reads a value
// character below 0x80 only from a single byte of that value (any byte from 0x80 up, however broken the
// UTF-8, becomes a character from 0x80 up or U+FFFD). So a row can match only when its first bytes are
// the head's, letters folded. The head stops at the first wildcard and at the first non-ASCII byte,
// whose match would depend on how SQLite decodes broken UTF-8 in the value.
std::string literalHead(const std::string& value)
{
    std::string head;
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%' || c == '_' || byte == 0 || byte >= 0x80)
            break;
        head.push_back(foldAscii(c));
    }
    return head;
}

bool startsWith(const std::string& key, const std::string& head)
{
    return key.compare(0, head.size(), head) == 0;
}

QString text(const SQLite::Column& column)
{
    return QString::fromUtf8(column.getText(), column.getBytes());
}

}  // namespace

SongLocator::SongLocator(SongRepository& db) : db_(db) {}

QString SongLocator::plainLocalPath(SongRepository& db, const QString& artist, const QString& title)
{
    QString location;
    db.withConnection([&](SQLite::Database& connection) {
        SQLite::Statement query(connection, lookupStatement);
        query.bind(":artist", sqlText(artist + "%"));
        query.bind(":title", sqlText(title + "%"));
        if (query.executeStep())
            location = text(query.getColumn(0));
    });
    return location;
}

void SongLocator::load()
{
    db_.withConnection([&](SQLite::Database& connection) {
        patternLimit_ = sqlite3_limit(connection.getHandle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
        SQLite::Statement query(connection, "select ID, ARTIST, TITLE from songs");
        while (query.executeStep()) {
            ids_.push_back(query.getColumn(0).getInt64());
            artistKeys_.push_back(foldedKey(query.getColumn(1).getText()));
            titleKeys_.push_back(foldedKey(query.getColumn(2).getText()));
        }
    });
    const auto sortedBy = [&](const std::vector<std::string>& keys) {
        std::vector<std::uint32_t> order(keys.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
        return order;
    };
    byArtist_ = sortedBy(artistKeys_);
    byTitle_ = sortedBy(titleKeys_);
    loaded_ = true;
}

SongLocator::Range SongLocator::range(const std::vector<std::uint32_t>& sorted, const std::vector<std::string>& keys,
                                      const std::string& head) const
{
    // Keys cut to the head's length stay sorted, so the rows starting with the head are one run.
    const auto cut = [&](std::uint32_t row) { return keys[row].compare(0, head.size(), head); };
    const auto from = std::partition_point(sorted.begin(), sorted.end(), [&](std::uint32_t r) { return cut(r) < 0; });
    const auto to = std::partition_point(from, sorted.end(), [&](std::uint32_t r) { return cut(r) == 0; });
    return {static_cast<std::size_t>(from - sorted.begin()), static_cast<std::size_t>(to - sorted.begin())};
}

QString SongLocator::localPath(const QString& artist, const QString& title)
{
    const std::string artistPattern = sqlText(artist + "%");
    const std::string titlePattern = sqlText(title + "%");
    const std::string artistHead = literalHead(artistPattern);
    const std::string titleHead = literalHead(titlePattern);
    // With nothing to narrow by, the scan stops at the first row anyway.
    if (artistHead.empty() && titleHead.empty())
        return plainLocalPath(db_, artist, title);
    if (!loaded_)
        load();
    // A pattern SQLite refuses as too long must fail here as it fails there.
    if (std::max(artistPattern.size(), titlePattern.size()) >= static_cast<std::size_t>(patternLimit_))
        return plainLocalPath(db_, artist, title);

    const Range byArtist = range(byArtist_, artistKeys_, artistHead);
    const Range byTitle = range(byTitle_, titleKeys_, titleHead);
    const bool artistNarrower = byArtist.size() <= byTitle.size();
    const Range& narrow = artistNarrower ? byArtist : byTitle;
    const std::vector<std::uint32_t>& sorted = artistNarrower ? byArtist_ : byTitle_;
    const std::vector<std::string>& otherKeys = artistNarrower ? titleKeys_ : artistKeys_;
    const std::string& otherHead = artistNarrower ? titleHead : artistHead;

    std::vector<std::int64_t> candidates;
    for (std::size_t i = narrow.from; i < narrow.to; ++i) {
        const std::uint32_t row = sorted[i];
        if (startsWith(otherKeys[row], otherHead))
            candidates.push_back(ids_[row]);
    }
    if (candidates.empty())
        return {};
    std::sort(candidates.begin(), candidates.end());

    QString location;
    db_.withConnection([&](SQLite::Database& connection) {
        SQLite::Statement query(
            connection, "select LOCATION from songs where ID = :id and ARTIST like :artist and TITLE like :title");
        query.bind(":artist", artistPattern);
        query.bind(":title", titlePattern);
        for (std::int64_t id : candidates) {
            query.bind(":id", id);
            if (query.executeStep()) {
                location = text(query.getColumn(0));
                return;
            }
            query.reset();
        }
    });
    return location;
}
