// The request matcher against a labelled set of requests as clients type them, over a library of a few
// thousand songs as a store or a ripper tags them (tests/data/request-matching, made by its make-set.py).
// It prints how the old lookup alone and the matcher fare, side by side, and each request the matcher
// gets wrong or misses with its reason, and holds the matcher to its goals.
#include "qt_printers.h"
#include "request_matcher.h"
#include "song_repository.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

const QString dataFolder = QStringLiteral(REQUEST_MATCHING_DATA);

// The rows of a tab-separated file below its header line, checked against the header's width.
std::vector<QStringList> readTable(const QString& name, const QStringList& header)
{
    // A file that cannot be opened fails the test but returns no rows. The suite then loads
    // nothing, and the size checks at the start of the test stop it.
    QFile file(dataFolder + "/" + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
        return {};
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    // The header is compared field by field after splitting on tabs, so a renamed or reordered
    // column is reported.
    EXPECT_EQ(in.readLine().split('\t'), header) << name.toStdString();
    std::vector<QStringList> rows;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        rows.push_back(line.split('\t'));
        // A row of the wrong width is reported but still returned, which is why each caller skips
        // rows whose size differs.
        EXPECT_EQ(rows.back().size(), header.size()) << name.toStdString() << ": " << line.toStdString();
    }
    return rows;
}

// One labelled request. Its note appears only in the printed lists of wrong answers and misses.
struct Request {
    QString artist, title;
    // The library's keys of the song meant (several when the same recording is filed under each of its
    // artists), or none when it is not in the library.
    QStringList right;
    QString note;  // what the client did
};

// Right and wrong answers of one way of finding songs, over all requests or one tier's.
struct Tally {
    int found = 0, right = 0, wrong = 0;
    // Every answer counts as found, and as right only when its key is among the keys meant. When
    // meant is empty because the song is not in the library, any answer at all counts as wrong.
    void add(const QString& key, const QStringList& meant)
    {
        ++found;
        ++(meant.contains(key) ? right : wrong);
    }
};

// A zero whole gives "-" instead of a division by zero. For example, 95 of 100 reads "95.0 %".
QString percent(int part, int whole)
{
    return whole == 0 ? QStringLiteral("-") : QString::number(100.0 * part / whole, 'f', 1) + " %";
}

class RequestMatching : public ::testing::Test {
protected:
    // The library is loaded once for the whole suite, in a single batch, into a temporary
    // database. Each id that insertSong returns is mapped to the set's key, since matches come
    // back as ids and labels name keys. songOf_ turns a key into "artist - title" for the report.
    static void SetUpTestSuite()
    {
        folder_ = new QTemporaryDir;
        db_ = new SongRepository;
        db_->conMDBBeforeConnect(folder_->filePath("qvmusic.db"));
        db_->openMusicDatabase();
        db_->beginBatch();
        for (const QStringList& row : readTable("library.tsv", {"key", "artist", "title", "path"})) {
            if (row.size() != 4)
                continue;
            Tsong song;
            song.artist = row[1];
            song.title = row[2];
            song.path = row[3];
            const std::int64_t id = db_->insertSong(song);
            keyOf_[id] = row[0];
            songOf_[row[0]] = row[1] + " - " + row[2];
        }
        db_->commitBatch();
        for (const QStringList& row : readTable("requests.tsv", {"artist", "title", "right", "library song", "note"})) {
            if (row.size() != 5)
                continue;
            // A "-" in the right column marks a song not in the library; otherwise the column
            // holds keys separated by spaces.
            const QStringList right = row[2] == "-" ? QStringList() : row[2].split(' ');
            requests_.push_back({row[0], row[1], right, row[4]});
            // The label is checked against the library, so that a set made anew cannot drift from it.
            EXPECT_EQ(right.isEmpty() ? QStringLiteral("not in library") : songsOf(right), row[3])
                << row.join(" | ").toStdString();
        }
    }
    // The repository is deleted before the temporary folder that holds its file.
    static void TearDownTestSuite()
    {
        delete db_;
        delete folder_;
    }

    static QString songsOf(const QStringList& keys)
    {
        QStringList songs;
        for (const QString& key : keys)
            songs << songOf_.value(key);
        return songs.join(" or ");
    }
    // An id that library.tsv never supplied reads as "?", so it is scored as wrong rather than
    // failing the lookup.
    static QString keyOf(std::int64_t id) { return keyOf_.count(id) ? keyOf_.at(id) : QString("?"); }

    static inline QTemporaryDir* folder_ = nullptr;
    static inline SongRepository* db_ = nullptr;
    static inline std::map<std::int64_t, QString> keyOf_;
    static inline QMap<QString, QString> songOf_;
    static inline std::vector<Request> requests_;
};

TEST_F(RequestMatching, FindsTheRightSongsOfTypedRequests)
{
    // These floors confirm the whole set loaded before any rate is judged against it.
    ASSERT_GE(keyOf_.size(), 2000u);
    ASSERT_GE(requests_.size(), 300u);

    SongRepository::PlaylistLookup lookup = db_->playlistLookup();
    RequestMatcher matcher(*db_);
    int inLibrary = 0;
    Tally old, all;
    std::map<MatchTier, Tally> byTier;
    QStringList wrongs, misses;
    for (const Request& r : requests_) {
        SCOPED_TRACE((r.artist + " / " + r.title).toStdString());
        inLibrary += r.right.isEmpty() ? 0 : 1;
        // The old lookup's answer is scored on its own as "old". Whenever it finds a song, the
        // matcher must return that same id at tier Lookup.
        const std::optional<SongRepository::LocalSong> before = lookup.localSong(r.artist, r.title);
        if (before)
            old.add(keyOf(before->id), r.right);
        const SongMatch m = matcher.match(r.artist, r.title);
        // A request the old lookup answered keeps its song.
        if (before) {
            EXPECT_EQ(m.tier, MatchTier::Lookup);
            EXPECT_EQ(m.song.id, before->id);
        }
        const QString request = QString("\"%1\" / \"%2\" (%3)").arg(r.artist, r.title, r.note);
        // A miss is listed only when the song was in the library. Missing a song the library lacks
        // is the right answer and is not tallied.
        if (!m.found()) {
            if (!r.right.isEmpty())
                misses << request + "\n      meant " + songsOf(r.right);
            continue;
        }
        const QString key = keyOf(m.song.id);
        all.add(key, r.right);
        byTier[m.tier].add(key, r.right);
        if (!r.right.contains(key))
            wrongs << QString("%1 %2\n      got %3 (%4)\n      meant %5")
                          .arg(tierText(m.tier), request, songOf_.value(key), m.reason,
                               r.right.isEmpty() ? QString("a song not in the library") : songsOf(r.right));
    }

    const int total = static_cast<int>(requests_.size());
    // Only wrong answers from tiers 2 and 3 count against the 1 % goal. Tier 1's wrong answers are
    // the old lookup's own.
    const int closeWrong = byTier[MatchTier::Normalized].wrong + byTier[MatchTier::Close].wrong;
    QString table;
    QTextStream out(&table);
    out << QString("%1 requests, %2 of them in the library\n").arg(total).arg(inLibrary);
    // A negative field width left-aligns the name in 20 characters, and a positive one
    // right-aligns each count in 7.
    out << QString("%1 %2 %3 %4\n").arg("", -20).arg("found", 7).arg("right", 7).arg("wrong", 7);
    const auto line = [&](const QString& name, const Tally& t) {
        out << QString("%1 %2 %3 %4\n").arg(name, -20).arg(t.found, 7).arg(t.right, 7).arg(t.wrong, 7);
    };
    line("old lookup", old);
    line("matcher", all);
    for (MatchTier tier : {MatchTier::Lookup, MatchTier::Normalized, MatchTier::Close})
        line("  " + tierText(tier), byTier[tier]);
    out << QString("right songs of those in the library: old lookup %1, matcher %2 (goal: at least 95 %)\n")
               .arg(percent(old.right, inLibrary), percent(all.right, inLibrary));
    out << QString("wrong songs from tiers 2 and 3, of all requests: %1 (goal: at most 1 %)\n")
               .arg(percent(closeWrong, total));
    out << "\nwrong (" << wrongs.size() << "):\n";
    for (const QString& w : wrongs)
        out << "  " << w << "\n";
    out << "\nmissed (" << misses.size() << "):\n";
    for (const QString& m : misses)
        out << "  " << m << "\n";
    out.flush();
    // The table is printed whether or not the goals hold, so each run shows how the matcher fares.
    std::printf("%s", table.toUtf8().constData());

    // With 300 requests in the library, at least 285 must be right. With 400 requests in all, at
    // most 4 may be wrong from tiers 2 and 3.
    EXPECT_GE(all.right, 0.95 * inLibrary);
    EXPECT_LE(closeWrong, 0.01 * total);
}

}  // namespace

namespace {

// Each way a client misspells a request that tier 3 reads as the library's song, over a few songs, and
// the near misses it must leave alone.
TEST(RequestMatcher, ReadsTheSlipsOfAClient)
{
    // The test builds its own small database, apart from the suite's library, so that each slip
    // meets only the songs set beside it.
    QTemporaryDir folder;
    SongRepository db;
    db.conMDBBeforeConnect(folder.filePath("qvmusic.db"));
    db.openMusicDatabase();
    const QStringList songs[] = {
        {"Whitney Houston", "I Will Always Love You"},
        {"Rihanna", "Umbrella (feat. Jay-Z)"},
        {"Frank Sinatra", "Fly Me to the Moon"},
        {"AC/DC", "Highway to Hell"},
        {"Dua Lipa", "Levitating"},
        {"Dua Lipa", "Levitating (feat. DaBaby)"},
        {"Eagles", "Hotel California"},
        {"Eagles", "Hotel California - Live on MTV, 1994"},
        {"The Rolling Stones", "(I Can't Get No) Satisfaction"},
        {"Village People", "Y.M.C.A."},
        {"Billy Joel", "Piano Man"},
        {"Sabrina Carpenter", "Espresso"},
        {"Camila Cabello", QString::fromUtf8("Señorita")},
        {"Justin Timberlake", QString::fromUtf8("Señorita")},
        {"Dean Martin", "Sway"},
        {"The Weeknd", "Save Your Tears"},
        {"The Weeknd & Ariana Grande", "Save Your Tears (Remix)"},
    };
    for (const QStringList& s : songs) {
        Tsong song;
        song.artist = s[0];
        song.title = s[1];
        // Artist and title together make each path unique in this list.
        song.path = "/music/" + s[0] + "/" + s[1] + ".mp3";
        db.insertSong(song);
    }
    struct Case {
        const char* slip;
        QString artist, title;
        QString song;  // "artist - title" of the library, empty for none
        MatchTier tier;
    };
    // The near misses at the end must find nothing. Two artists share "Señorita", so a request
    // with no artist cannot pick between them. "Stay" is one letter from "Sway" but is taken as a
    // different song.
    const Case cases[] = {
        {"artist one letter off", "Whitney Huston", "I Will Always Love You",
         "Whitney Houston - I Will Always Love You", MatchTier::Close},
        {"artist with two letters swapped", "Rhianna", "Umbrella", "Rihanna - Umbrella (feat. Jay-Z)",
         MatchTier::Close},
        {"artist by the surname", "Sinatra", "Fly Me to the Moon", "Frank Sinatra - Fly Me to the Moon",
         MatchTier::Close},
        {"artist without its slash", "ACDC", "Highway to Hell", "AC/DC - Highway to Hell", MatchTier::Close},
        {"an artist's slip with the other artist's songs beside", "The Weekd", "Save Your Tears",
         "The Weeknd - Save Your Tears", MatchTier::Close},
        {"title with two letters swapped", "Billy Joel", "Paino Man", "Billy Joel - Piano Man", MatchTier::Close},
        {"featured artist picks the version", "Dua Lipa feat DaBaby", "Levitating",
         "Dua Lipa - Levitating (feat. DaBaby)", MatchTier::Normalized},
        {"version typed without brackets", "Eagles", "Hotel California Live",
         "Eagles - Hotel California - Live on MTV, 1994", MatchTier::Normalized},
        {"a version the library lacks", "Sabrina Carpenter", "Espresso Remix", "Sabrina Carpenter - Espresso",
         MatchTier::Normalized},
        {"title without its brackets", "Rolling Stones", "Satisfaction",
         "The Rolling Stones - (I Can't Get No) Satisfaction", MatchTier::Close},
        {"no artist, one song of the title", "", "YMCA", "Village People - Y.M.C.A.", MatchTier::Normalized},
        {"no artist, a typo in a one-song title", "", "Pinao Man", "Billy Joel - Piano Man", MatchTier::Close},
        // Left alone.
        {"no artist, the title of two artists", "", "Senorita", "", MatchTier::None},
        {"artist one letter off, another title", "Whitney Huston", "I Have Nothing", "", MatchTier::None},
        {"a short title one letter off is another song", "Dean Martin", "Stay", "", MatchTier::None},
    };
    RequestMatcher matcher(db);
    for (const Case& c : cases) {
        const SongMatch m = matcher.match(c.artist, c.title);
        EXPECT_EQ(m.found() ? m.song.artist + " - " + m.song.title : QString(), c.song)
            << c.slip << "; " << m.reason.toStdString();
        // Tiers are compared through tierText, so a failure prints their names.
        EXPECT_EQ(tierText(m.tier), tierText(c.tier)) << c.slip;
        EXPECT_EQ(m.found(), !m.reason.isEmpty()) << c.slip;
    }
}

}  // namespace
