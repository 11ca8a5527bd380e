#include "request_matcher.h"

#include "song_normalizer.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Title similarity for tier 3. Measured on the labelled requests of the matching benchmark: below these
// the close matches it adds are wrong more often than right.
constexpr double closeSpelling = 0.8;  // 1 - edit distance / length of the longer title
constexpr double closeWords = 0.8;     // shared words (a word with one letter off counts) over all words

int editDistance(const QString& a, const QString& b)
{
    std::vector<int> previous(static_cast<std::size_t>(b.size()) + 1);
    std::vector<int> current(previous.size());
    for (std::size_t j = 0; j < previous.size(); ++j)
        previous[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous.back();
}

bool sameWord(const QString& a, const QString& b)
{
    // A word typed with one letter off ("beleivin", "tonite" is not) still counts when it is long enough
    // that one letter is a slip rather than another word.
    return a == b || (std::min(a.size(), b.size()) >= 5 && editDistance(a, b) <= 1);
}

struct Closeness {
    double spelling = 0;    // by edit distance over the whole title
    double words = 0;       // Dice coefficient of the words
    bool allWords = false;  // every word of the shorter title is in the longer one (two words at least)
    int distance = 0;

    double score() const { return std::max(spelling, words); }
    bool close() const { return spelling >= closeSpelling || words >= closeWords || allWords; }
};

Closeness closeness(const QString& a, const QString& b)
{
    Closeness c;
    c.distance = editDistance(a, b);
    const qsizetype longer = std::max(a.size(), b.size());
    c.spelling = longer == 0 ? 1.0 : 1.0 - static_cast<double>(c.distance) / static_cast<double>(longer);
    const QStringList wa = a.split(u' ', Qt::SkipEmptyParts);
    QStringList wb = b.split(u' ', Qt::SkipEmptyParts);
    const qsizetype total = wa.size() + wb.size();
    int shared = 0;
    for (const QString& w : wa)
        for (qsizetype j = 0; j < wb.size(); ++j)
            if (sameWord(w, wb[j])) {
                ++shared;
                wb.removeAt(j);
                break;
            }
    c.words = total == 0 ? 0.0 : 2.0 * shared / static_cast<double>(total);
    const qsizetype fewer = std::min(wa.size(), static_cast<qsizetype>(total - wa.size()));
    c.allWords = fewer >= 2 && shared == fewer;
    return c;
}

// Words of a version that change nothing a listener hears worth telling apart from the original.
bool plainEdition(const QString& word)
{
    static const QSet<QString> words = {"remaster", "remastered", "radio", "edit",     "single", "version", "album",
                                        "clean",    "explicit",   "dirty", "original", "mix",    "mono",    "stereo"};
    return words.contains(word) || (!word.isEmpty() && word.front().isDigit());
}

QSet<QString> versionTokens(const QStringList& versionWords)
{
    QSet<QString> tokens;
    for (const QString& v : versionWords)
        for (const QString& w : v.split(u' ', Qt::SkipEmptyParts))
            tokens.insert(w);
    return tokens;
}

// How well a song's version words answer the request's: 3 the same, 2 some in common, 1 the request names
// none and the song is the original in another edition (remastered, radio edit), 0 otherwise.
int versionFit(const QStringList& requested, const QStringList& found)
{
    const QSet<QString> r = versionTokens(requested);
    const QSet<QString> f = versionTokens(found);
    if (r == f)
        return 3;
    if (r.intersects(f))
        return 2;
    if (r.isEmpty() && std::all_of(f.begin(), f.end(), plainEdition))
        return 1;
    return 0;
}

QString quoted(const QString& text)
{
    return "'" + text + "'";
}

QString withoutAccents(const QString& text)
{
    const QString decomposed = text.toCaseFolded().normalized(QString::NormalizationForm_KD);
    QString out;
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out;
}

// What had to be taken out of the request and the song for them to read alike, in words.
QStringList differences(const QString& requestArtist, const QString& requestTitle, const NormalizedSong& request,
                        const Tsong& song, const NormalizedSong& found)
{
    QStringList parts;
    QStringList removed = request.removed;
    for (const QString& r : found.removed)
        if (!removed.contains(r))
            removed << r;
    for (const QString& r : removed)
        parts << "removing " + quoted(r);
    static const QRegularExpression leadingThe("^\\s*the\\s", QRegularExpression::CaseInsensitiveOption);
    if (requestArtist.contains(leadingThe) != song.artist.contains(leadingThe))
        parts << "without " + quoted("The");
    const QString requested = requestArtist + " " + requestTitle;
    const QString stored = song.artist + " " + song.title;
    if (withoutAccents(requested) != requested.toCaseFolded() || withoutAccents(stored) != stored.toCaseFolded())
        parts << "ignoring accents";
    if (parts.isEmpty())
        parts << "ignoring case and punctuation";
    return parts;
}

QString joined(const QStringList& parts)
{
    if (parts.size() <= 1)
        return parts.join(QString());
    return parts.mid(0, parts.size() - 1).join(", ") + " and " + parts.back();
}

QString alsoMatchingText(int others)
{
    if (others == 0)
        return {};
    return others == 1 ? QStringLiteral("; 1 other song matches as well, the first in the library was taken")
                       : QString("; %1 other songs match as well, the first in the library was taken").arg(others);
}

}  // namespace

QString tierText(MatchTier tier)
{
    switch (tier) {
    case MatchTier::None:
        return {};
    case MatchTier::ByHand:
        return QStringLiteral("by hand");
    case MatchTier::Lookup:
        return QStringLiteral("tier 1");
    case MatchTier::Normalized:
        return QStringLiteral("tier 2");
    case MatchTier::Close:
        return QStringLiteral("tier 3");
    }
    return {};
}

QString requestKey(const QString& artist, const QString& title)
{
    return normalizedText(artist) + QChar(0x1f) + normalizedText(title);
}

// The library as tiers 2 and 3 see it: the rows by normalised artist. A row's title is normalised only
// when a request names its artist, which spares most of a large library.
struct RequestMatcher::Library {
    std::vector<Tsong> rows;  // by ID
    std::vector<std::optional<NormalizedSong>> normalized;
    QHash<QString, std::vector<std::uint32_t>> byArtist;  // the normalised main artist -> rows
    QHash<QString, std::vector<std::uint32_t>> byMember;  // each artist of a list, each featured artist -> rows

    const NormalizedSong& song(std::uint32_t row)
    {
        std::optional<NormalizedSong>& n = normalized[row];
        if (!n)
            n = normalizedSong(rows[row].artist, rows[row].title);
        return *n;
    }

    explicit Library(std::vector<Tsong> all) : rows(std::move(all)), normalized(rows.size())
    {
        std::sort(rows.begin(), rows.end(), [](const Tsong& a, const Tsong& b) { return a.id < b.id; });
        QHash<QString, std::vector<std::uint32_t>> byRawArtist;
        static const QRegularExpression featuring("\\b(feat|ft|featuring|with)\\b",
                                                  QRegularExpression::CaseInsensitiveOption);
        for (std::uint32_t i = 0; i < rows.size(); ++i) {
            byRawArtist[rows[i].artist].push_back(i);
            // A featured artist in the title is the one thing of a title tier 3 looks rows up by.
            if (rows[i].title.contains(featuring))
                for (const QString& name : song(i).featured)
                    byMember[name].push_back(i);
        }
        for (auto it = byRawArtist.cbegin(); it != byRawArtist.cend(); ++it) {
            const NormalizedSong artist = normalizedSong(it.key(), QString());
            std::vector<std::uint32_t>& main = byArtist[artist.artist];
            main.insert(main.end(), it.value().begin(), it.value().end());
            QStringList members = artist.artists + artist.featured;
            members.removeDuplicates();
            for (const QString& name : members) {
                if (name == artist.artist)
                    continue;
                std::vector<std::uint32_t>& rowsOf = byMember[name];
                rowsOf.insert(rowsOf.end(), it.value().begin(), it.value().end());
            }
        }
        for (auto* index : {&byArtist, &byMember})
            for (auto& rowsOf : *index) {
                std::sort(rowsOf.begin(), rowsOf.end());
                rowsOf.erase(std::unique(rowsOf.begin(), rowsOf.end()), rowsOf.end());
            }
    }
};

RequestMatcher::RequestMatcher(SongRepository& db) : db_(db), lookup_(db.playlistLookup()) {}

RequestMatcher::~RequestMatcher() = default;

RequestMatcher::Library& RequestMatcher::library()
{
    if (!library_)
        library_ = std::make_unique<Library>(db_.readAllSongs());
    return *library_;
}

SongMatch RequestMatcher::chosen(const SongRepository::ChosenFile& file)
{
    SongMatch m;
    m.tier = MatchTier::ByHand;
    if (std::optional<Tsong> row = db_.songAt(file.location)) {
        m.song = std::move(*row);
        m.reason = QStringLiteral("chosen by hand");
    } else {
        m.song.path = file.location;
        m.reason = QStringLiteral("chosen by hand; the file is no longer in the library");
    }
    return m;
}

SongMatch RequestMatcher::match(const QString& artist, const QString& title)
{
    if (!choicesRead_) {
        choices_ = db_.chosenFiles();
        choicesRead_ = true;
    }
    if (const auto c = choices_.find(requestKey(artist, title)); c != choices_.end())
        return chosen(c->second);

    if (const std::optional<SongRepository::LocalSong> found = lookup_.localSong(artist, title)) {
        SongMatch m;
        m.tier = MatchTier::Lookup;
        m.song = db_.songById(found->id).value_or(Tsong{});
        m.song.path = found->location;
        m.reason = QStringLiteral("artist and title begin as requested");
        return m;
    }

    Library& lib = library();
    const NormalizedSong request = normalizedSong(artist, title);

    struct Candidate {
        std::uint32_t row;
        int fit;
        double score;
    };
    // Best first: the version that fits, the closer title, the shorter title, the lower ID (rows are in ID
    // order). Candidates that differ only by ID are equally good.
    const auto better = [&](const Candidate& a, const Candidate& b) {
        if (a.fit != b.fit)
            return a.fit > b.fit;
        if (a.score != b.score)
            return a.score > b.score;
        const qsizetype la = lib.rows[a.row].title.size(), lb = lib.rows[b.row].title.size();
        if (la != lb)
            return la < lb;
        return a.row < b.row;
    };
    const auto best = [&](std::vector<Candidate>& candidates) {
        std::sort(candidates.begin(), candidates.end(), better);
        const Candidate& first = candidates.front();
        int others = 0;
        for (std::size_t i = 1; i < candidates.size(); ++i) {
            const Candidate& c = candidates[i];
            if (c.fit == first.fit && c.score == first.score &&
                lib.rows[c.row].title.size() == lib.rows[first.row].title.size())
                ++others;
        }
        return others;
    };

    // Tier 2: equal once normalised.
    std::vector<Candidate> equal;
    if (const auto rows = lib.byArtist.constFind(request.artist); rows != lib.byArtist.cend())
        for (std::uint32_t row : *rows) {
            const NormalizedSong& n = lib.song(row);
            if (n.title == request.title)
                equal.push_back({row, versionFit(request.versionWords, n.versionWords), 1.0});
        }
    if (!equal.empty()) {
        const int others = best(equal);
        SongMatch m;
        m.tier = MatchTier::Normalized;
        m.song = lib.rows[equal.front().row];
        m.alsoMatching = others;
        m.reason = "same artist and title after " +
                   joined(differences(artist, title, request, m.song, lib.song(equal.front().row))) +
                   alsoMatchingText(others);
        return m;
    }

    // Tier 3: an artist in common and a close title.
    QStringList names = request.artists;
    names.prepend(request.artist);
    names.removeDuplicates();
    names.removeAll(QString());
    std::vector<std::uint32_t> rows;
    for (const QString& name : names)
        for (const auto* index : {&lib.byArtist, &lib.byMember})
            if (const auto found = index->constFind(name); found != index->cend())
                rows.insert(rows.end(), found->begin(), found->end());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<Candidate> close;
    for (std::uint32_t row : rows) {
        const NormalizedSong& n = lib.song(row);
        const Closeness c = closeness(request.title, n.title);
        if (c.close())
            close.push_back({row, versionFit(request.versionWords, n.versionWords), c.score()});
    }
    if (close.empty())
        return {};
    const int others = best(close);
    const NormalizedSong& n = lib.song(close.front().row);
    SongMatch m;
    m.tier = MatchTier::Close;
    m.song = lib.rows[close.front().row];
    m.alsoMatching = others;
    const Closeness c = closeness(request.title, n.title);
    QString why = n.title == request.title ? QString("same title")
                  : c.distance <= 2 ? QString("title %1 letter%2 apart").arg(c.distance).arg(c.distance == 1 ? "" : "s")
                                    : QString("title close (%1 % alike)").arg(qRound(c.score() * 100));
    why += QString(": %1 for %2").arg(quoted(m.song.title), quoted(title));
    if (n.artist != request.artist)
        why += QString(", artist %1 for %2").arg(quoted(m.song.artist), quoted(artist));
    m.reason = why + alsoMatchingText(others);
    return m;
}
