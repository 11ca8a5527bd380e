// Times Add Music without its window against qvtag reading the tags of the same files, and the music
// database window's grid fill, search and reset over the largest library.
//   import_bench compare ROUNDS QVTAG WORK CORPUS[:GOAL]...
//     Each CORPUS holds files/ (the music folder) and list.txt (its MP3 files); GOAL is the most the
//     import may take, in times qvtag's time over the same files. The databases go to WORK. Every
//     measurement runs in a process of its own, so each peak memory is its own; the import and qvtag
//     alternate which goes first, after one untimed round of qvtag that warms the cache.
//   import_bench import FOLDER DB      one import into a fresh DB (for perf or callgrind)
//   import_bench again FOLDER DB       one more import into a DB an import filled (the scan cache)
//   import_bench phases FOLDER DB      the import's steps one after the other, each timed
//   import_bench grid DB | search DB TEXT | reset DB | walk FOLDER | fill DB ROWS
//     the single measurements; each prints its figures on one line
#include "mpeg_file.h"
#include "music_import.h"
#include "music_search.h"
#include "prompts.h"
#include "song_repository.h"
#include "tag_columns.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point Start)
{
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

long PeakKiB()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Nobody is there to answer; the import's "N Songs Found" must not reach the terminal mid-table.
class SilentPrompts : public Prompts {
public:
    void inform(const QString&) override {}
    bool confirm(const QString&) override { return true; }
    QString pickFolder(const QString&) override { return {}; }
};

void RemoveDatabase(const std::string& File)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(File + suffix);
}

void Open(SongRepository& Db, const char* File)
{
    Db.conMDBBeforeConnect(QString::fromLocal8Bit(File));
    Db.openMusicDatabase();
}

// A connection of the benchmark's own beside the repository's, set as the repository sets its own, for
// statements the program never runs (the gauges, the fill).
SQLite::Database GaugeConnection(const char* File)
{
    SQLite::Database c(File, SQLite::OPEN_READWRITE, 2000);
    c.exec("PRAGMA synchronous = NORMAL;");
    c.exec("PRAGMA wal_autocheckpoint = 10000;");
    return c;
}

// One Add Music into a fresh database, or (Again) once more into the database an import filled, over
// the same files: the second import's files are met in the scan cache.
int ImportMain(const char* Folder, const char* File, bool Again = false)
{
    if (!Again)
        RemoveDatabase(File);
    const auto start = Clock::now();
    SongRepository db;
    Open(db, File);
    if (!Again)
        db.createSongsTable();
    Tprofile profile;
    profile.folder = QString::fromLocal8Bit(Folder);
    const auto runStart = Clock::now();
    const MusicImport::Result result = MusicImport(db, profile).run();
    const double run = Since(runStart);
    if (!result.failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(result.failure));
        return 1;
    }
    std::printf("%.6f %.6f %d %d %d\n", run, Since(start), result.found, result.inserted, result.fromCache);
    return 0;
}

// The import's work in separate steps, each timed on its own: the walk, the tag reading of every
// file, then per song the duplicate test, the insert and the duplicate test's note of the new row. The
// steps are those of MusicImport's file scan, made here from the library's public parts, so the figures
// say where its time goes; their sum is checked against the import's own time by the reader. Then the
// same inserts again into fresh tables, as a gauge of what the insert's statement and commit cost: once
// with one prepared statement and a commit per row, once in one transaction.
int PhasesMain(const char* Folder, const char* File)
{
    RemoveDatabase(File);
    SongRepository db;
    Open(db, File);
    db.createSongsTable();

    auto start = Clock::now();
    const QStringList files = MusicImport::findMp3Files(QString::fromLocal8Bit(Folder));
    const double walk = Since(start);

    start = Clock::now();
    tandrel::id3::TMpegFile reader;
    std::vector<Tsong> songs;
    for (const QString& file : files) {
        reader.LoadFromFile(QFile::encodeName(file).toStdString());
        const auto columns = tandrel::library::chooseTagColumns(reader, file.toStdU16String());
        if (columns.skip)
            continue;
        songs.push_back(MusicImport::songFrom(columns));
    }
    const double tags = Since(start);

    SongRepository::DuplicateTest duplicates = db.duplicateTest();
    double match = 0, insert = 0, add = 0;
    std::vector<const Tsong*> inserted;
    for (const Tsong& song : songs) {
        start = Clock::now();
        const bool present = duplicates.present(song.artist, song.title);
        match += Since(start);
        if (present)
            continue;
        start = Clock::now();
        const std::int64_t id = db.insertSong(song);
        insert += Since(start);
        start = Clock::now();
        duplicates.inserted(id, song);
        add += Since(start);
        inserted.push_back(&song);
    }
    const SongRepository::DuplicateTest::Counts& counts = duplicates.counts();

    struct rusage before {
    }, after{};
    const auto gauge = [&](bool oneTransaction) {
        db.createSongsTable();
        ::getrusage(RUSAGE_SELF, &before);
        const auto begin = Clock::now();
        {
            SQLite::Database c = GaugeConnection(File);
            SQLite::Statement statement(c, "INSERT INTO songs(TITLE,ARTIST,ALBUM,LOCATION,UNID,GENRE,RELEASED,RUNTIME) "
                                           "VALUES(?,?,?,?,?,?,?,?);");
            std::unique_ptr<SQLite::Transaction> transaction;
            if (oneTransaction)
                transaction = std::make_unique<SQLite::Transaction>(c);
            for (const Tsong* s : inserted) {
                int i = 1;
                for (const QString* v :
                     {&s->title, &s->artist, &s->album, &s->path, &s->unid, &s->genre, &s->year, &s->time})
                    statement.bind(i++, sqlText(*v));
                statement.exec();
                statement.reset();
            }
            if (transaction)
                transaction->commit();
        }
        const double seconds = Since(begin);
        ::getrusage(RUSAGE_SELF, &after);
        return seconds;
    };
    const auto cpu = [](const timeval& a, const timeval& b) {
        return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_usec - a.tv_usec) / 1e6;
    };
    const double prepared = gauge(false);
    const double user = cpu(before.ru_utime, after.ru_utime), system = cpu(before.ru_stime, after.ru_stime);
    const double batched = gauge(true);
    std::printf("%.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %zu %zu %ld %ld %ld\n", walk, tags, match, insert, add,
                prepared, batched, user, system, static_cast<size_t>(files.size()), inserted.size(), counts.wholeTable,
                counts.narrowed, counts.candidates);
    return 0;
}

// Tops the table up to ROWS rows with other versions of its songs, for a grid of that many rows.
int FillMain(const char* File, long Rows)
{
    SongRepository db;
    Open(db, File);
    const std::vector<Tsong> songs = db.readAllSongs();
    long rows = static_cast<long>(songs.size());
    const char* const versions[] = {" (Bootleg)", " (Live)", " (VIP Mix)", " (Dub)"};
    {
        SQLite::Database c = GaugeConnection(File);
        SQLite::Transaction transaction(c);
        SQLite::Statement statement(c, "INSERT INTO songs(TITLE,ARTIST,ALBUM,LOCATION,UNID,GENRE,RELEASED,RUNTIME) "
                                       "VALUES(?,?,?,?,?,?,?,?);");
        for (size_t i = 0; rows < Rows && !songs.empty(); ++i, ++rows) {
            const Tsong& s = songs[i % songs.size()];
            const QString title = s.title + versions[(i / songs.size()) % std::size(versions)];
            int k = 1;
            for (const QString* v : {&title, &s.artist, &s.album, &s.path, &s.unid, &s.genre, &s.year, &s.time})
                statement.bind(k++, sqlText(*v));
            statement.exec();
            statement.reset();
        }
        transaction.commit();
    }
    std::printf("%ld\n", rows);
    return 0;
}

int GridMain(const char* File)
{
    SongRepository db;
    Open(db, File);
    Tprofile profile;
    SilentPrompts silent;
    MusicSearch search(db, profile, silent);
    auto start = Clock::now();
    search.formActivate();
    const double whole = Since(start);
    const int rows = search.grid().rowCount();
    const long peak = PeakKiB();
    // The two halves once more, to tell the statement from the grid's own sort.
    search.grid().clear();
    start = Clock::now();
    std::vector<Tsong> songs = db.loadSongs();
    const double load = Since(start);
    SongTableModel model;
    start = Clock::now();
    model.setSongs(std::move(songs));
    std::printf("%.6f %.6f %.6f %d %ld\n", whole, load, Since(start), rows, peak);
    return 0;
}

int SearchMain(const char* File, const char* Text)
{
    SongRepository db;
    Open(db, File);
    Tprofile profile;
    SilentPrompts silent;
    MusicSearch search(db, profile, silent);
    const QString text = QString::fromUtf8(Text);
    auto start = Clock::now();
    search.btnSearchClick(text);
    const double whole = Since(start);
    const int rows = search.grid().rowCount();
    const long peak = PeakKiB();
    search.grid().clear();
    start = Clock::now();
    std::vector<Tsong> songs = db.searchSongs(text);
    const double query = Since(start);
    SongTableModel model;
    start = Clock::now();
    model.setSongs(std::move(songs));
    std::printf("%.6f %.6f %.6f %d %ld\n", whole, query, Since(start), rows, peak);
    return 0;
}

int ResetMain(const char* File)
{
    SongRepository db;
    Open(db, File);
    const auto start = Clock::now();
    db.resetSongs();
    const double reset = Since(start);
    std::printf("%.6f %zu\n", reset, db.loadSongs().size());
    return 0;
}

int WalkMain(const char* Folder)
{
    std::printf("%lld\n", static_cast<long long>(MusicImport::findMp3Files(QString::fromLocal8Bit(Folder)).size()));
    return 0;
}

// ---- the comparison: each measurement a child process -------------------------------------------

struct Outcome {
    bool Ok = false;
    double Wall = 0;
    long PeakKiB = 0;
    std::vector<double> Figures;  // the child's line, when it printed one
};

// Runs Args with Input on standard input (or /dev/null) and standard output to Output, or read back
// when Output is null.
Outcome Spawn(const std::vector<std::string>& Args, const char* Input = nullptr, const char* Output = nullptr)
{
    Outcome o;
    int pipeFds[2] = {-1, -1};
    if (!Output && ::pipe(pipeFds) != 0)
        return o;
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return o;
    if (pid == 0) {
        const int in = ::open(Input ? Input : "/dev/null", O_RDONLY);
        const int out = Output ? ::open(Output, O_WRONLY | O_CREAT | O_TRUNC, 0644) : pipeFds[1];
        if (in < 0 || out < 0)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        if (!Output) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
        }
        std::vector<char*> argv;
        for (const auto& a : Args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string text;
    if (!Output) {
        ::close(pipeFds[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        ::close(pipeFds[0]);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    o.Wall = Since(start);
    o.PeakKiB = usage.ru_maxrss;
    o.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::istringstream figures(text);
    double f;
    while (figures >> f)
        o.Figures.push_back(f);
    return o;
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const size_t n = Values.size();
    return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

size_t Lines(const std::string& Path)
{
    std::ifstream in(Path);
    size_t n = 0;
    std::string line;
    while (std::getline(in, line))
        ++n;
    return n;
}

struct Series {
    std::vector<double> Seconds;
    long PeakKiB = 0;
    void Add(double S, long Peak)
    {
        Seconds.push_back(S);
        PeakKiB = std::max(PeakKiB, Peak);
    }
    double Median() const { return ::Median(Seconds); }
    double Best() const { return *std::min_element(Seconds.begin(), Seconds.end()); }
    double Worst() const { return *std::max_element(Seconds.begin(), Seconds.end()); }
};

struct Corpus {
    std::string Dir;
    double Goal = 0;
    size_t Files = 0;
    std::string Database;
    Series Import;         // MusicImport::run() as the child timed it
    Series ImportProcess;  // the child's whole life: Qt, the database file, run()
    Series Qvtag;          // the qvtag process
    Series Again;          // run() once more over the same, unchanged files
    int Inserted = 0;
    int AgainInserted = 0, AgainFromCache = 0;
    Series Phases[9];  // PhasesMain's timings, in its order
    std::vector<double> Counts;
};

[[noreturn]] void Fail(const std::string& Text)
{
    std::fprintf(stderr, "import_bench: %s\n", Text.c_str());
    std::exit(1);
}

Outcome Measure(const std::vector<std::string>& Args, size_t Figures)
{
    Outcome o = Spawn(Args);
    if (!o.Ok || o.Figures.size() < Figures) {
        std::string command;
        for (const auto& a : Args)
            command += " " + a;
        Fail("failed:" + command);
    }
    return o;
}

void PrintSeries(const char* Name, const Series& S, size_t Files)
{
    std::printf("  %-22s %8.0f files/s  median %7.3f s  (best %.3f, worst %.3f)  peak memory %6ld KiB\n", Name,
                static_cast<double>(Files) / S.Median(), S.Median(), S.Best(), S.Worst(), S.PeakKiB);
}

int CompareMain(int argc, char** argv)
{
    const int rounds = std::atoi(argv[2]);
    const std::string qvtag = argv[3];
    const fs::path work = argv[4];
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    if (rounds < 1)
        Fail("ROUNDS must be at least 1");
    fs::create_directories(work);

    std::vector<Corpus> corpora;
    for (int i = 5; i < argc; ++i) {
        Corpus c;
        c.Dir = argv[i];
        if (const auto colon = c.Dir.rfind(':'); colon != std::string::npos) {
            c.Goal = std::atof(c.Dir.c_str() + colon + 1);
            c.Dir.resize(colon);
        }
        c.Files = Lines(c.Dir + "/list.txt");
        if (c.Files == 0)
            Fail("no files listed in " + c.Dir + "/list.txt");
        c.Database = (work / ("import-" + std::to_string(c.Files) + ".db")).string();
        corpora.push_back(c);
    }
    if (corpora.empty())
        Fail("no corpus");

    // Warm the cache, and check that both programs see every file.
    for (Corpus& c : corpora) {
        const std::string output = (work / "qvtag-check.txt").string();
        if (!Spawn({qvtag, "show", "--brief", "-"}, (c.Dir + "/list.txt").c_str(), output.c_str()).Ok)
            Fail("qvtag failed");
        if (Lines(output) != c.Files)
            Fail("qvtag printed " + std::to_string(Lines(output)) + " lines for " + std::to_string(c.Files) + " files");
        fs::remove(output);
        const Outcome walk = Measure({self, "walk", c.Dir + "/files"}, 1);
        if (static_cast<size_t>(walk.Figures[0]) != c.Files)
            Fail("the import finds " + std::to_string(walk.Figures[0]) + " files in " + c.Dir);
    }

    for (int r = 0; r < rounds; ++r) {
        for (Corpus& c : corpora) {
            for (int k = 0; k < 2; ++k) {
                if ((r + k) % 2 == 0) {
                    RemoveDatabase(c.Database);
                    const Outcome o = Measure({self, "import", c.Dir + "/files", c.Database}, 4);
                    if (static_cast<size_t>(o.Figures[2]) != c.Files)
                        Fail("the import found " + std::to_string(o.Figures[2]) + " of " + std::to_string(c.Files));
                    c.Import.Add(o.Figures[0], o.PeakKiB);
                    c.ImportProcess.Add(o.Wall, o.PeakKiB);
                    c.Inserted = static_cast<int>(o.Figures[3]);
                    const Outcome again = Measure({self, "again", c.Dir + "/files", c.Database}, 5);
                    c.Again.Add(again.Figures[0], again.PeakKiB);
                    c.AgainInserted = static_cast<int>(again.Figures[3]);
                    c.AgainFromCache = static_cast<int>(again.Figures[4]);
                } else {
                    const Outcome o =
                        Spawn({qvtag, "show", "--brief", "-"}, (c.Dir + "/list.txt").c_str(), "/dev/null");
                    if (!o.Ok)
                        Fail("qvtag failed");
                    c.Qvtag.Add(o.Wall, o.PeakKiB);
                }
            }
            const Outcome o = Measure({self, "phases", c.Dir + "/files", c.Database + ".phases"}, 14);
            for (int i = 0; i < 9; ++i)
                c.Phases[i].Add(o.Figures[static_cast<size_t>(i)], o.PeakKiB);
            c.Counts.assign(o.Figures.begin() + 9, o.Figures.end());
            RemoveDatabase(c.Database + ".phases");
        }
        std::fprintf(stderr, "round %d of %d done\n", r + 1, rounds);
    }

    // The window's operations over the largest library: its last import, topped up to as many rows as
    // it has files with other versions of its songs.
    const Corpus& largest = corpora.back();
    const std::string window = (work / ("window-" + std::to_string(largest.Files) + ".db")).string();
    const std::string copy = (work / "reset-copy.db").string();
    RemoveDatabase(window);
    fs::copy_file(largest.Database, window);
    const long windowRows =
        static_cast<long>(Measure({self, "fill", window, std::to_string(largest.Files)}, 1).Figures[0]);
    const char* const texts[] = {"love", "mix"};
    Series grid, gridLoad, gridSort, reset;
    Series search[2], searchQuery[2], searchSort[2];
    int gridRows = 0, searchRows[2] = {0, 0};
    for (int r = 0; r < rounds; ++r) {
        Outcome o = Measure({self, "grid", window}, 5);
        grid.Add(o.Figures[0], static_cast<long>(o.Figures[4]));
        gridLoad.Add(o.Figures[1], 0);
        gridSort.Add(o.Figures[2], 0);
        gridRows = static_cast<int>(o.Figures[3]);
        for (int t = 0; t < 2; ++t) {
            o = Measure({self, "search", window, texts[t]}, 5);
            search[t].Add(o.Figures[0], static_cast<long>(o.Figures[4]));
            searchQuery[t].Add(o.Figures[1], 0);
            searchSort[t].Add(o.Figures[2], 0);
            searchRows[t] = static_cast<int>(o.Figures[3]);
        }
        RemoveDatabase(copy);
        fs::copy_file(window, copy);
        o = Measure({self, "reset", copy}, 2);
        if (o.Figures[1] != 0)
            Fail("rows left after the reset");
        reset.Add(o.Figures[0], o.PeakKiB);
    }
    RemoveDatabase(copy);

    std::printf("Add Music against qvtag show --brief, %d alternating rounds on a warm cache (medians)\n", rounds);
    for (const Corpus& c : corpora) {
        std::printf("%zu files (%d songs inserted):\n", c.Files, c.Inserted);
        PrintSeries("import, run()", c.Import, c.Files);
        PrintSeries("import, whole process", c.ImportProcess, c.Files);
        PrintSeries("qvtag show --brief", c.Qvtag, c.Files);
        const double ratio = c.Import.Median() / c.Qvtag.Median();
        std::printf("  time import/qvtag: %.2f", ratio);
        if (c.Goal > 0)
            std::printf("  (goal at most %.1f: %s)", c.Goal, ratio <= c.Goal ? "met" : "MISSED");
        std::printf("\n");
        PrintSeries("second import, same files", c.Again, c.Files);
        const double share = c.Again.Median() / c.Import.Median();
        std::printf("  second/first: %.3f, %d files from the scan cache, %d songs inserted  (goal at most 1 s and "
                    "0.1: %s)\n",
                    share, c.AgainFromCache, c.AgainInserted,
                    c.Again.Median() <= 1.0 && share <= 0.1 ? "met" : "MISSED");
    }
    if (corpora.size() > 1) {
        const Corpus& a = corpora.front();
        const auto growth = [&](const Series& Small, const Series& Large) {
            return (Large.Median() / static_cast<double>(largest.Files)) /
                   (Small.Median() / static_cast<double>(a.Files));
        };
        std::printf("growth of the time per file from %zu to %zu files: import %.2f, qvtag %.2f (1.00 is linear)\n",
                    a.Files, largest.Files, growth(a.Import, largest.Import), growth(a.Qvtag, largest.Qvtag));
    }

    std::printf("where the import's time goes: its steps one after the other (medians, seconds)\n%-44s", "");
    for (const Corpus& c : corpora)
        std::printf(" %12zu", c.Files);
    std::printf("\n");
    const char* const phases[] = {"walk (findMp3Files)", "tag reading and columns",
                                  "duplicate test (its index, then SQL)", "insertSong (a statement, a commit per row)",
                                  "duplicate test: the new row"};
    for (int i = 0; i < 5; ++i) {
        std::printf("  %-42s", phases[i]);
        for (const Corpus& c : corpora)
            std::printf(" %12.3f", c.Phases[i].Median());
        std::printf("\n");
    }
    std::printf("  %-42s", "sum of the steps");
    for (const Corpus& c : corpora) {
        double sum = 0;
        for (int i = 0; i < 5; ++i)
            sum += c.Phases[i].Median();
        std::printf(" %12.3f", sum);
    }
    std::printf("\n  %-42s", "the same inserts: one prepared statement");
    for (const Corpus& c : corpora)
        std::printf(" %12.3f", c.Phases[5].Median());
    std::printf("\n  %-42s", "  of which CPU in the program");
    for (const Corpus& c : corpora)
        std::printf(" %12.3f", c.Phases[7].Median());
    std::printf("\n  %-42s", "  of which CPU in the kernel");
    for (const Corpus& c : corpora)
        std::printf(" %12.3f", c.Phases[8].Median());
    std::printf("\n  %-42s", "the same inserts: in one transaction");
    for (const Corpus& c : corpora)
        std::printf(" %12.3f", c.Phases[6].Median());
    std::printf("\n  %-42s", "files / inserted / full-table scans");
    for (const Corpus& c : corpora)
        std::printf(" %5.0f/%.0f/%.0f", c.Counts[0], c.Counts[1], c.Counts[2]);
    std::printf("\n  %-42s", "SQL duplicate queries / candidates each");
    for (const Corpus& c : corpora)
        std::printf(" %7.0f/%4.1f", c.Counts[3], c.Counts[3] > 0 ? c.Counts[4] / c.Counts[3] : 0.0);
    std::printf("\n");

    std::printf("music database window over %ld rows (%d from the last import of %zu files, the rest other versions "
                "of its songs):\n",
                windowRows, largest.Inserted, largest.Files);
    std::printf("  grid fill (formActivate)        %7.3f s (best %.3f)  %6d rows  select %.3f s, grid's sort %.3f s  "
                "peak memory %ld KiB\n",
                grid.Median(), grid.Best(), gridRows, gridLoad.Median(), gridSort.Median(), grid.PeakKiB);
    for (int t = 0; t < 2; ++t)
        std::printf(
            "  search %-6s (btnSearchClick)   %7.3f s (best %.3f)  %6d rows  select %.3f s, grid's sort %.3f s  "
            "peak memory %ld KiB\n",
            ("\"" + std::string(texts[t]) + "\"").c_str(), search[t].Median(), search[t].Best(), searchRows[t],
            searchQuery[t].Median(), searchSort[t].Median(), search[t].PeakKiB);
    std::printf("  reset (resetSongs)              %7.3f s (best %.3f)\n", reset.Median(), reset.Best());
    return 0;
}

int Usage()
{
    std::fprintf(
        stderr,
        "usage: import_bench compare ROUNDS QVTAG WORK CORPUS[:GOAL]...\n"
        "       import_bench import|again|phases FOLDER DB | grid DB | search DB TEXT | reset DB | walk FOLDER\n"
        "       import_bench fill DB ROWS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string mode = argv[1];
    if (mode == "compare")
        return argc >= 6 ? CompareMain(argc, argv) : Usage();
    QCoreApplication app(argc, argv);
    try {
        if (mode == "again" && argc == 4)
            return ImportMain(argv[2], argv[3], true);
        if (mode == "import" && argc == 4)
            return ImportMain(argv[2], argv[3]);
        if (mode == "grid" && argc == 3)
            return GridMain(argv[2]);
        if (mode == "search" && argc == 4)
            return SearchMain(argv[2], argv[3]);
        if (mode == "reset" && argc == 3)
            return ResetMain(argv[2]);
        if (mode == "walk" && argc == 3)
            return WalkMain(argv[2]);
        if (mode == "phases" && argc == 4)
            return PhasesMain(argv[2], argv[3]);
        if (mode == "fill" && argc == 4)
            return FillMain(argv[2], std::atol(argv[3]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "import_bench %s: %s\n", mode.c_str(), e.what());
        return 1;
    }
    return Usage();
}
