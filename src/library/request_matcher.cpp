#include "request_matcher.h"

#include "song_normalizer.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <vector>

namespace {

// Title similarity for tier 3. Measured on the labelled requests of the matching benchmark: below these
// the close matches it adds are wrong more often than right.
constexpr double closeSpelling = 0.8;  // 1 - edit distance / length of the longer title
constexpr double closeWords = 0.8;     // shared words (a word with one letter off counts) over all words

// Letters added, left out or changed, and two neighbours swapped ("paino"), each one slip of a thumb.
int editDistance(const QString& a, const QString& b)
{
    const std::size_t width = static_cast<std::size_t>(b.size()) + 1;
    std::vector<int> older(width), previous(width), current(width);
    for (std::size_t j = 0; j < width; ++j)
        previous[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], older[j - 2] + 1);
        }
        std::swap(older, previous);
        std::swap(previous, current);
    }
    return previous.back();
}

// Whether a slip of one letter (added, left out, changed, or two neighbours swapped) or none makes a of b:
// the edit distance's "at most 1" in one pass, for comparing a name with every name of a library.
bool withinOneSlip(QStringView a, QStringView b)
{
    if (a.size() > b.size())
        std::swap(a, b);
    if (b.size() - a.size() > 1)
        return false;
    qsizetype i = 0;
    while (i < a.size() && a[i] == b[i])
        ++i;
    if (i == a.size())
        return true;
    if (a.size() == b.size())
        return a.sliced(i + 1) == b.sliced(i + 1) ||
               (i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.sliced(i + 2) == b.sliced(i + 2));
    return a.sliced(i) == b.sliced(i + 1);
}

bool sameWord(const QString& a, const QString& b)
{
    // A word typed with one letter off ("beleivin", "tonite" is not) still counts when it is long enough
    // that one letter is a slip rather than another word.
    return a == b || (std::min(a.size(), b.size()) >= 5 && withinOneSlip(a, b));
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
    // The distance is at least the difference of the lengths: a title far longer or shorter, whose words
    // are not close either, is not close, and most titles of a library are such to a request.
    const qsizetype longer = std::max(a.size(), b.size());
    const auto spelling = [&](qsizetype distance) {
        return longer == 0 ? 1.0 : 1.0 - static_cast<double>(distance) / static_cast<double>(longer);
    };
    c.distance = static_cast<int>(std::abs(a.size() - b.size()));
    c.spelling = spelling(c.distance);
    if (c.spelling < closeSpelling && c.words < closeWords && !c.allWords)
        return c;
    c.distance = editDistance(a, b);
    c.spelling = spelling(c.distance);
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

// A word of a title typed without brackets or a dash that names a recording: "Hotel California Live".
bool namesAVersion(const QString& word)
{
    static const QSet<QString> words = {"remaster",     "remastered", "remix",   "remixed", "mix",      "edit",
                                        "clean",        "explicit",   "live",    "version", "extended", "acoustic",
                                        "instrumental", "unplugged",  "bootleg", "dub",     "rework",   "radio"};
    return words.contains(word);
}

// A request's title as the tiers compare it. Clients type the version without brackets ("Hotel
// California Live", "Espresso Remix"), so such words after the first are taken as version words too,
// and the title is also compared without them.
struct RequestTitle {
    QString plain;         // the title without those words
    QStringList typed;     // those words
    QSet<QString> tokens;  // every version word of the request
};

RequestTitle requestTitle(const NormalizedSong& request)
{
    RequestTitle t;
    t.tokens = versionTokens(request.versionWords);
    QStringList kept;
    const QStringList words = request.title.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0 && namesAVersion(words[i])) {
            t.typed << words[i];
            t.tokens.insert(words[i]);
        } else {
            kept << words[i];
        }
    }
    t.plain = kept.join(u' ');
    return t;
}

// How well a song's version words answer the request's: 3 the same, 2 some in common, 1 the request names
// none and the song is the original in another edition (remastered, radio edit), 0 otherwise.
int versionFit(const QSet<QString>& r, const QStringList& found)
{
    const QSet<QString> f = versionTokens(found);
    if (r == f)
        return 3;
    if (r.intersects(f))
        return 2;
    if (r.isEmpty() && std::all_of(f.begin(), f.end(), plainEdition))
        return 1;
    return 0;
}

// Whether a song names the same featured artists as the request: "Dua Lipa feat. DaBaby" wants the
// version with DaBaby, "Dua Lipa" the one without guests.
int featuredFit(const NormalizedSong& request, const NormalizedSong& found)
{
    QStringList a = request.featured, b = found.featured;
    a.sort();
    b.sort();
    return a == b ? 1 : 0;
}

// Other names a title gives its song: without its bracketed parts ("Satisfaction" for "(I Can't Get No)
// Satisfaction") and each bracketed part alone ("Vengabus" for "We Like to Party! (The Vengabus)").
QStringList bracketNames(const QString& title)
{
    static const QRegularExpression bracketed("\\(([^()]*)\\)|\\[([^\\[\\]]*)\\]");
    if (!title.contains(u'(') && !title.contains(u'['))
        return {};
    const auto plain = [](const QString& text) {
        const QString n = normalizedText(text);
        return n.startsWith(QLatin1String("the ")) ? n.mid(4) : n;
    };
    QStringList names;
    QRegularExpressionMatchIterator it = bracketed.globalMatch(title);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        names << plain(m.captured(1).isNull() ? m.captured(2) : m.captured(1));
    }
    names << plain(QString(title).remove(bracketed));
    names.removeAll(QString());
    return names;
}

// An artist written with a letter off or with spaces and signs left out ("Whitney Huston", "Rhianna",
// "ACDC" for "AC/DC"), or by the surname alone ("Sinatra"). Short names are left alone: one letter off
// makes another artist of them.
bool similarArtist(const QString& request, const QString& name, const QString& a, const QString& b)
{
    // a and b: the two without spaces.
    if (a == b)
        return true;
    if (std::min(a.size(), b.size()) >= 5 && withinOneSlip(a, b))
        return true;
    return a.size() >= 4 && !request.contains(u' ') && name.endsWith(u' ' + request);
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
    std::vector<Tsong> rows;  // by ID; the ID, artist and title only

    // The whole row of the song found.
    Tsong fullRow(SongRepository& db, std::uint32_t row) const { return db.songById(rows[row].id).value_or(rows[row]); }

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

    // Each row's other names by its brackets, made when first needed.
    std::vector<std::optional<QStringList>> bracketed;
    const QStringList& bracketNamesOf(std::uint32_t row)
    {
        if (bracketed.empty())
            bracketed.resize(rows.size());
        std::optional<QStringList>& names = bracketed[row];
        if (!names)
            names = bracketNames(rows[row].title);
        return *names;
    }

    // Every artist name of the indexes, for an artist typed with a slip.
    // Each with its letters without spaces, as similarArtist compares them.
    std::vector<std::pair<QString, QString>> allNames;
    const std::vector<std::pair<QString, QString>>& names()
    {
        if (allNames.empty()) {
            QStringList all = byArtist.keys() + byMember.keys();
            all.removeDuplicates();
            for (const QString& name : all)
                allNames.emplace_back(name, QString(name).remove(u' '));
        }
        return allNames;
    }

    // The rows by each word of their titles, for a request without an artist. Made when such a request
    // first needs it, from each title's words as they are (normalizedText): a superset of the words its
    // normalised title keeps, and far cheaper to make for a whole library than that.
    QHash<QString, std::vector<std::uint32_t>> byWord;
    bool wordsIndexed = false;
    // The rows that may hold these words: those holding the two rarest of them (any title holding all
    // of them is among these). Words no title holds are passed over, unless `all` are asked for, when
    // there are then no such rows.
    std::vector<std::uint32_t> rarestWords(const QString& text, bool all)
    {
        if (!wordsIndexed) {
            wordsIndexed = true;
            for (std::uint32_t i = 0; i < rows.size(); ++i) {
                QStringList words = normalizedText(rows[i].title).split(u' ', Qt::SkipEmptyParts);
                words.removeDuplicates();
                for (const QString& w : words)
                    byWord[w].push_back(i);
            }
        }
        std::vector<const std::vector<std::uint32_t>*> found;
        for (const QString& w : text.split(u' ', Qt::SkipEmptyParts)) {
            const auto rowsOf = byWord.constFind(w);
            if (rowsOf != byWord.cend())
                found.push_back(&*rowsOf);
            else if (all)
                return {};
        }
        if (found.empty())
            return {};
        std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->size() < b->size(); });
        if (found.size() == 1)
            return *found[0];
        std::vector<std::uint32_t> both;
        std::set_intersection(found[0]->begin(), found[0]->end(), found[1]->begin(), found[1]->end(),
                              std::back_inserter(both));
        return both;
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
        library_ = std::make_unique<Library>(db_.songTitles());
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

// One request's way through tiers 2 and 3 over the library.
class RequestMatcher::Search {
public:
    Search(Library& lib, SongRepository& db, const QString& artist, const QString& title)
        : lib_(lib),
          db_(db),
          artist_(artist),
          title_(title),
          request_(normalizedSong(artist, title)),
          asked_(requestTitle(request_))
    {
    }

    std::optional<SongMatch> equal();
    std::optional<SongMatch> close();

private:
    struct Candidate {
        std::uint32_t row;
        int fit;
        int featured;
        double score;
        Closeness closeness;
        bool byBrackets = false;
    };

    Candidate candidate(std::uint32_t row, double score, const Closeness& c = {});
    bool better(const Candidate& a, const Candidate& b) const;
    // Sorts the best first; how many others are as good as it (they differ only by ID).
    int best(std::vector<Candidate>& candidates) const;
    // Songs of more than one artist answer a request that names none only by guessing.
    bool oneArtist(const std::vector<Candidate>& candidates);
    // The rows of these names, as main artists and as artists of a list or featured.
    std::vector<std::uint32_t> rowsOf(const QStringList& names) const;
    // Those of the rows whose title is close to the request's; with `spellingOnly`, close by spelling,
    // not merely by sharing words.
    std::vector<Candidate> closeAmong(const std::vector<std::uint32_t>& rows, bool spellingOnly);
    bool maySpellLike(const QString& text) const;
    std::vector<Candidate> byArtistWithASlip(const QStringList& names);
    SongMatch closeMatch(std::vector<Candidate>& close);

    Library& lib_;
    SongRepository& db_;
    const QString& artist_;
    const QString& title_;
    const NormalizedSong request_;
    const RequestTitle asked_;
};

RequestMatcher::Search::Candidate RequestMatcher::Search::candidate(std::uint32_t row, double score, const Closeness& c)
{
    const NormalizedSong& n = lib_.song(row);
    return Candidate{row, versionFit(asked_.tokens, n.versionWords), featuredFit(request_, n), score, c};
}

// Best first: the version that fits, the same featured artists, the closer title, the shorter title, the
// lower ID (rows are in ID order).
bool RequestMatcher::Search::better(const Candidate& a, const Candidate& b) const
{
    if (a.fit != b.fit)
        return a.fit > b.fit;
    if (a.featured != b.featured)
        return a.featured > b.featured;
    if (a.score != b.score)
        return a.score > b.score;
    const qsizetype la = lib_.rows[a.row].title.size(), lb = lib_.rows[b.row].title.size();
    if (la != lb)
        return la < lb;
    return a.row < b.row;
}

int RequestMatcher::Search::best(std::vector<Candidate>& candidates) const
{
    std::sort(candidates.begin(), candidates.end(),
              [this](const Candidate& a, const Candidate& b) { return better(a, b); });
    const Candidate& first = candidates.front();
    return static_cast<int>(std::count_if(candidates.begin() + 1, candidates.end(), [&](const Candidate& c) {
        return c.fit == first.fit && c.featured == first.featured && c.score == first.score &&
               lib_.rows[c.row].title.size() == lib_.rows[first.row].title.size();
    }));
}

bool RequestMatcher::Search::oneArtist(const std::vector<Candidate>& candidates)
{
    return std::all_of(candidates.begin(), candidates.end(), [&](const Candidate& c) {
        return lib_.song(c.row).artist == lib_.song(candidates.front().row).artist;
    });
}

std::vector<std::uint32_t> RequestMatcher::Search::rowsOf(const QStringList& names) const
{
    std::vector<std::uint32_t> rows;
    for (const QString& name : names)
        for (const auto* index : {&lib_.byArtist, &lib_.byMember})
            if (const auto found = index->constFind(name); found != index->cend())
                rows.insert(rows.end(), found->begin(), found->end());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Tier 2: equal once normalised; a request without an artist by its title alone, when one artist has it.
std::optional<SongMatch> RequestMatcher::Search::equal()
{
    std::vector<std::uint32_t> rows;
    if (request_.artist.isEmpty()) {
        for (const QString& t : {request_.title, asked_.plain}) {
            const std::vector<std::uint32_t> holding = lib_.rarestWords(t, true);
            rows.insert(rows.end(), holding.begin(), holding.end());
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    } else if (const auto found = lib_.byArtist.constFind(request_.artist); found != lib_.byArtist.cend()) {
        rows = *found;
    }
    std::vector<Candidate> equal;
    for (std::uint32_t row : rows) {
        const NormalizedSong& n = lib_.song(row);
        if (n.title == request_.title || n.title == asked_.plain)
            equal.push_back(candidate(row, 1.0));
    }
    if (equal.empty())
        return std::nullopt;
    // Equal titles of several artists for a request without one: no tier guesses among them.
    if (!oneArtist(equal))
        return SongMatch{};
    const int others = best(equal);
    NormalizedSong said = request_;
    for (const QString& w : asked_.typed)
        said.removed << w;
    SongMatch m;
    m.tier = MatchTier::Normalized;
    m.song = lib_.fullRow(db_, equal.front().row);
    m.alsoMatching = others;
    m.reason = "same " + QString(request_.artist.isEmpty() ? "title" : "artist and title") + " after " +
               joined(differences(artist_, title_, said, m.song, lib_.song(equal.front().row))) +
               (request_.artist.isEmpty() ? QString(", no artist requested") : QString()) + alsoMatchingText(others);
    return m;
}

// A title whose length alone keeps it from being close by spelling is passed over unread.
bool RequestMatcher::Search::maySpellLike(const QString& text) const
{
    for (const QString* typed : {&request_.title, &asked_.plain}) {
        const qsizetype longer = std::max(typed->size(), text.size());
        if (longer > 0 && 1.0 - double(std::abs(typed->size() - text.size())) / double(longer) >= closeSpelling)
            return true;
    }
    return false;
}

// The title as it is, with the song's version words ("Hotel California Live"), without the request's
// ("Espresso Remix"), or by another name the song's brackets give it.
std::vector<RequestMatcher::Search::Candidate>
RequestMatcher::Search::closeAmong(const std::vector<std::uint32_t>& rows, bool spellingOnly)
{
    std::vector<Candidate> close;
    for (std::uint32_t row : rows) {
        const NormalizedSong& n = lib_.song(row);
        const QStringList& bracketNames = lib_.bracketNamesOf(row);
        if (spellingOnly && !maySpellLike(n.title) &&
            (n.versionWords.isEmpty() || !maySpellLike(n.title + " " + n.versionWords.join(u' '))) &&
            std::none_of(bracketNames.begin(), bracketNames.end(),
                         [this](const QString& name) { return maySpellLike(name); }))
            continue;
        Closeness c = closeness(request_.title, n.title);
        const auto consider = [&](const Closeness& other) {
            if (other.close() && (!c.close() || other.score() > c.score()))
                c = other;
        };
        if (!n.versionWords.isEmpty())
            consider(closeness(request_.title, n.title + " " + n.versionWords.join(u' ')));
        if (asked_.plain != request_.title && !asked_.plain.isEmpty())
            consider(closeness(asked_.plain, n.title));
        bool byBrackets = false;
        if (!c.close())
            for (const QString& name : bracketNames) {
                const Closeness b = closeness(request_.title, name);
                if (b.spelling >= closeSpelling) {
                    c = b;
                    byBrackets = true;
                    break;
                }
            }
        if (c.close() && (!spellingOnly || c.spelling >= closeSpelling)) {
            close.push_back(candidate(row, c.score(), c));
            close.back().byBrackets = byBrackets;
        }
    }
    return close;
}

// No song of the artist as typed: an artist spelled with a slip, when only one artist of the library it
// may be has a song of that title. Its title must be close by spelling, not merely share words.
std::vector<RequestMatcher::Search::Candidate> RequestMatcher::Search::byArtistWithASlip(const QStringList& names)
{
    std::vector<Candidate> close;
    int artistsFound = 0;
    QStringList squeezed = names;
    for (QString& typed : squeezed)
        typed.remove(u' ');
    for (const auto& [name, nameSqueezed] : lib_.names()) {
        if (names.contains(name))
            continue;  // its songs were looked at already
        bool similar = false;
        for (qsizetype i = 0; i < names.size() && !similar; ++i)
            similar = similarArtist(names[i], name, squeezed[i], nameSqueezed);
        if (!similar)
            continue;
        const std::vector<Candidate> ofName = closeAmong(rowsOf({name}), true);
        if (!ofName.empty()) {
            ++artistsFound;
            close.insert(close.end(), ofName.begin(), ofName.end());
        }
    }
    return artistsFound > 1 ? std::vector<Candidate>{} : close;
}

// Tier 3: an artist in common and a close title.
std::optional<SongMatch> RequestMatcher::Search::close()
{
    QStringList names = request_.artists;
    names.prepend(request_.artist);
    names.removeDuplicates();
    names.removeAll(QString());
    std::vector<Candidate> close = closeAmong(rowsOf(names), false);
    if (close.empty() && !names.isEmpty()) {
        close = byArtistWithASlip(names);
    } else if (close.empty()) {
        // No artist: the songs that hold the request's two rarest words, close by spelling, of one artist.
        close = closeAmong(lib_.rarestWords(asked_.plain, false), true);
        if (!oneArtist(close))
            close.clear();
    }
    if (close.empty())
        return std::nullopt;
    return closeMatch(close);
}

SongMatch RequestMatcher::Search::closeMatch(std::vector<Candidate>& close)
{
    const int others = best(close);
    const Candidate& first = close.front();
    const NormalizedSong& n = lib_.song(first.row);
    SongMatch m;
    m.tier = MatchTier::Close;
    m.song = lib_.fullRow(db_, first.row);
    m.alsoMatching = others;
    const Closeness& c = first.closeness;
    QString why = first.byBrackets            ? QString("title by its name in or out of brackets")
                  : n.title == request_.title ? QString("same title")
                  : c.distance <= 2 ? QString("title %1 letter%2 apart").arg(c.distance).arg(c.distance == 1 ? "" : "s")
                                    : QString("title close (%1 % alike)").arg(qRound(c.score() * 100));
    why += QString(": %1 for %2").arg(quoted(m.song.title), quoted(title_));
    if (request_.artist.isEmpty())
        why += QString(", by %1, no artist requested").arg(quoted(m.song.artist));
    else if (n.artist != request_.artist)
        why += QString(", artist %1 for %2").arg(quoted(m.song.artist), quoted(artist_));
    m.reason = why + alsoMatchingText(others);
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

    Search search(library(), db_, artist, title);
    if (std::optional<SongMatch> equal = search.equal())
        return *equal;
    return search.close().value_or(SongMatch{});
}
