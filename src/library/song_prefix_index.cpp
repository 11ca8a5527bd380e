#include "song_prefix_index.h"

#include <algorithm>
#include <numeric>

namespace {

// Letters A to Z only: the folding of SQLite's LIKE (without ICU, which the system library is built
// without; the side-by-side test would notice otherwise).
char foldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string foldedKey(const char* text)
{
    // LIKE reads values as C strings, so a value ends at its first NUL for the comparison too.
    std::string key(text ? text : "");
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

}  // namespace

void SongPrefixIndex::add(std::int64_t id, const char* artist, const char* title)
{
    ids_.push_back(id);
    artistKeys_.push_back(foldedKey(artist));
    titleKeys_.push_back(foldedKey(title));
}

void SongPrefixIndex::sort()
{
    const auto sortedBy = [&](const std::vector<std::string>& keys) {
        std::vector<std::uint32_t> order(keys.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
        return order;
    };
    byArtist_ = sortedBy(artistKeys_);
    byTitle_ = sortedBy(titleKeys_);
}

bool SongPrefixIndex::narrows(const std::string& artistPattern, const std::string& titlePattern)
{
    return !literalHead(artistPattern).empty() || !literalHead(titlePattern).empty();
}

SongPrefixIndex::Range SongPrefixIndex::range(const std::vector<std::uint32_t>& sorted,
                                              const std::vector<std::string>& keys, const std::string& head)
{
    // Keys cut to the head's length stay sorted, so the rows starting with the head are one run.
    const auto cut = [&](std::uint32_t row) { return keys[row].compare(0, head.size(), head); };
    const auto from = std::partition_point(sorted.begin(), sorted.end(), [&](std::uint32_t r) { return cut(r) < 0; });
    const auto to = std::partition_point(from, sorted.end(), [&](std::uint32_t r) { return cut(r) == 0; });
    return {static_cast<std::size_t>(from - sorted.begin()), static_cast<std::size_t>(to - sorted.begin())};
}

std::vector<std::int64_t> SongPrefixIndex::candidates(const std::string& artistPattern,
                                                      const std::string& titlePattern) const
{
    const std::string artistHead = literalHead(artistPattern);
    const std::string titleHead = literalHead(titlePattern);
    const Range byArtist = range(byArtist_, artistKeys_, artistHead);
    const Range byTitle = range(byTitle_, titleKeys_, titleHead);
    const bool artistNarrower = byArtist.size() <= byTitle.size();
    const Range& narrow = artistNarrower ? byArtist : byTitle;
    const std::vector<std::uint32_t>& sorted = artistNarrower ? byArtist_ : byTitle_;
    const std::vector<std::string>& otherKeys = artistNarrower ? titleKeys_ : artistKeys_;
    const std::string& otherHead = artistNarrower ? titleHead : artistHead;

    std::vector<std::int64_t> found;
    for (std::size_t i = narrow.from; i < narrow.to; ++i) {
        const std::uint32_t row = sorted[i];
        if (startsWith(otherKeys[row], otherHead))
            found.push_back(ids_[row]);
    }
    std::sort(found.begin(), found.end());
    return found;
}
