#include "song_match_index.h"

#include <algorithm>

namespace {

// What LIKE compares: the text as SQLite stores it (UTF-8, so a broken surrogate reads back as U+FFFD),
// with only the letters A to Z folded.
QString likeFolded(const QString& text)
{
    // Only a text with a surrogate can hold a broken one; the others read back as they are.
    const bool surrogates = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
    QString s = surrogates ? QString::fromUtf8(text.toUtf8()) : text;
    for (QChar& c : s)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(static_cast<char16_t>(c.unicode() + (u'a' - u'A')));
    return s;
}

constexpr std::uint64_t artistColumn = 0;
constexpr std::uint64_t titleColumn = std::uint64_t{1} << 48;

std::uint64_t key(const QChar* p, std::uint64_t column)
{
    return column | (std::uint64_t{p[0].unicode()} << 32) | (std::uint64_t{p[1].unicode()} << 16) | p[2].unicode();
}

}  // namespace

void SongMatchIndex::addText(std::uint32_t row, const QString& text, Key column)
{
    const QString folded = likeFolded(text);
    for (qsizetype i = 0; i + 3 <= folded.size(); ++i) {
        std::vector<std::uint32_t>& list = postings_[key(folded.constData() + i, column)];
        // A piece that repeats within one text lists its row once.
        if (list.empty() || list.back() != row)
            list.push_back(row);
    }
}

void SongMatchIndex::add(std::int64_t id, const QString& artist, const QString& title)
{
    const auto row = static_cast<std::uint32_t>(ids_.size());
    ids_.push_back(id);
    addText(row, artist, artistColumn);
    addText(row, title, titleColumn);
}

std::vector<SongMatchIndex::Key> SongMatchIndex::patternKeys(const QString& text, Key column)
{
    // "%" and "_" are wildcards in the pattern; only the literal runs between them must appear whole.
    std::vector<Key> keys;
    const QString folded = likeFolded(text);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        if (i < folded.size() && folded[i] != u'%' && folded[i] != u'_')
            continue;
        for (qsizetype j = runStart; j + 3 <= i; ++j)
            keys.push_back(key(folded.constData() + j, column));
        runStart = i + 1;
    }
    return keys;
}

std::optional<std::vector<std::int64_t>> SongMatchIndex::candidates(const QString& artist, const QString& title) const
{
    std::vector<Key> keys = patternKeys(artist, artistColumn);
    const std::vector<Key> titleKeys = patternKeys(title, titleColumn);
    keys.insert(keys.end(), titleKeys.begin(), titleKeys.end());
    if (keys.empty())
        return std::nullopt;

    std::vector<const std::vector<std::uint32_t>*> lists;
    for (Key k : keys) {
        const auto it = postings_.find(k);
        if (it == postings_.end())
            return std::vector<std::int64_t>{};
        lists.push_back(&it->second);
    }
    // Shortest first, so the running intersection is small from the start.
    std::sort(lists.begin(), lists.end(), [](auto* a, auto* b) { return a->size() < b->size(); });
    std::vector<std::uint32_t> rows = *lists.front();
    std::vector<std::uint32_t> next;
    for (std::size_t i = 1; i < lists.size() && !rows.empty(); ++i) {
        next.clear();
        const std::vector<std::uint32_t>& list = *lists[i];
        if (list.size() > 16 * rows.size()) {
            // A piece as common as "mix" lists much of the library: look the few rows up rather than walk
            // the whole list, or the cost of a song would grow with the size of the library.
            auto from = list.begin();
            for (std::uint32_t r : rows) {
                from = std::lower_bound(from, list.end(), r);
                if (from == list.end())
                    break;
                if (*from == r)
                    next.push_back(r);
            }
        } else {
            std::set_intersection(rows.begin(), rows.end(), list.begin(), list.end(), std::back_inserter(next));
        }
        rows.swap(next);
    }
    std::vector<std::int64_t> found;
    found.reserve(rows.size());
    for (std::uint32_t r : rows)
        found.push_back(ids_[r]);
    return found;
}
