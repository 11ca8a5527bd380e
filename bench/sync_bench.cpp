// Times the two sync runs against the demo service (scripts/bench-sync).
//   sync_bench WORK [FILES] [ROWS] [LATENCY_MS]     defaults 5000 files, 50000 rows and 50 ms
// WORK keeps, made once, a music folder of FILES small MP3 files (a lame clip copied and tagged through
// our tag library) and a music database of ROWS rows. Printed first, on loopback with one song at a
// time: the MP3 run's files per second and the share of its time in tag reading, posting and saving; the
// database run's rows per second; and, as the floor both are measured against, bare syncSong round
// trips through one client and through a fresh client (a new TLS connection) per song. Then, against a
// demo service that answers LATENCY_MS late, as a service on the internet would: both runs with 1, 6 and
// 16 songs in flight, side by side, each with its ratio to the one-at-a-time time. One at a time runs
// over a part of the rows and files only, and its figure for all of them is extrapolated. Each loopback
// run is also repeated with "Only changed songs" over what it just sent: "again, nothing changed" gives
// the requests it still sent (the goal is none) and its time.
#include "bench_rows.h"
#include "certificate_trust.h"
#include "demo_service.h"
#include "http_client.h"
#include "id3v1_tag.h"
#include "id3v2_tag.h"
#include "job_runner.h"
#include "music_sync.h"
#include "prompts.h"
#include "service_settings.h"
#include "song_repository.h"
#include "song_sender.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using namespace tandrel::id3;

namespace {

using Clock = std::chrono::steady_clock;

// The MP3 run asks before it writes into the music folder; the benchmark's folder is its own.
class GoOn : public Prompts {
public:
    void inform(const QString&) override {}
    bool confirm(const QString&) override { return true; }
    QString pickFolder(const QString&) override { return {}; }
};

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A quarter second of a tone, encoded once.
std::string MakeClip(const fs::path& work)
{
    const fs::path clip = work / "clip.mp3";
    if (fs::exists(clip))
        return clip.string();
    const fs::path raw = work / "clip.raw";
    {
        std::ofstream out(raw, std::ios::binary);
        for (int i = 0; i < 44100 / 4; ++i) {
            const auto s = static_cast<int16_t>(3000 * std::sin(2 * M_PI * 440 * i / 44100.0));
            out.put(static_cast<char>(s & 0xFF));
            out.put(static_cast<char>((s >> 8) & 0xFF));
        }
    }
    const std::string cmd =
        "lame --quiet -r -s 44.1 --bitwidth 16 -m m -b 64 '" + raw.string() + "' '" + clip.string() + "'";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "lame is needed to make the files\n");
        std::exit(1);
    }
    fs::remove(raw);
    return clip.string();
}

fs::path MakeFiles(const fs::path& work, int count)
{
    const fs::path folder = work / ("mp3-" + std::to_string(count));
    if (fs::exists(folder / ".complete"))
        return folder / "files";
    std::printf("== making %d files in %s (once)\n", count, folder.c_str());
    fs::remove_all(folder);
    const std::string clip = MakeClip(work);
    for (int i = 0; i < count; ++i) {
        const std::u16string n = QString::number(i).toStdU16String();
        const fs::path file =
            folder / "files" / ("Artist " + std::to_string(i % 100)) / ("song" + std::to_string(i) + ".mp3");
        fs::create_directories(file.parent_path());
        fs::copy_file(clip, file);
        TID3v2Tag v2;
        v2.SetUnicodeText("TIT2", u"Song number " + n);
        v2.SetUnicodeText("TPE1", u"Artist");
        v2.SetUnicodeText("TALB", u"Album of the bench");
        v2.SetUnicodeText("TYER", u"2024");
        if (v2.SaveToFile(file.string()) != TID3v2SaveResult::Saved)
            std::exit(1);
        TID3v1Tag v1;
        v1.Title = u"Song " + n;
        v1.Artist = u"Artist " + QString::number(i % 100).toStdU16String();
        v1.Album = u"Album";
        v1.Year = u"2024";
        if (v1.SaveToFile(file.string()) != TID3v1SaveResult::Saved)
            std::exit(1);
    }
    std::ofstream(folder / ".complete").put('\n');
    return folder / "files";
}

fs::path MakeDatabase(const fs::path& work, int rows)
{
    const fs::path file = work / ("rows-" + std::to_string(rows) + ".db");
    if (fs::exists(work / ("rows-" + std::to_string(rows) + ".complete")))
        return file;
    std::printf("== making a database of %d rows (once)\n", rows);
    fs::remove(file);
    SongRepository db;
    db.conMDBBeforeConnect(QString::fromStdString(file.string()));
    db.openMusicDatabase();
    db.createSongsTable();
    for (int i = 0; i < rows; ++i)
        db.insertSong(benchRow(i));
    std::ofstream(work / ("rows-" + std::to_string(rows) + ".complete")).put('\n');
    return file;
}

// Bare round trips: n songs through one client, or through a client of its own each.
double RoundTrips(const SyncAccount& account, int n, bool clientPerSong)
{
    Tsong song;
    song.title = "Round trip";
    song.artist = "Bench";
    const auto start = Clock::now();
    HttpClient shared;
    for (int i = 0; i < n; ++i) {
        if (clientPerSong) {
            HttpClient own;
            sendSyncSong(own, account, song);
        } else {
            sendSyncSong(shared, account, song);
        }
    }
    return Since(start);
}

void Wait(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    loop.exec();
}

// One Sync Music run over the profile's folder to its end, in seconds; exits on a failure. It keeps what
// it sent in `sentFile` (the benchmark's own, beside its files). `unchanged` gets the files it left out
// as sent before unchanged.
double RunMp3(const Tprofile& profile, const QString& publicSite, const QString& sentFile, int inFlight,
              Mp3Sync::Timing* timing = nullptr, SyncScope scope = SyncScope::Everything, int* unchanged = nullptr)
{
    bool ended = false;
    QString error;
    static GoOn goOn;
    JobRunner jobs;
    Mp3Sync sync(jobs, profile, goOn,
                 {.complete =
                      [&](const Mp3SyncReport& report) {
                          if (unchanged)
                              *unchanged = report.unchanged;
                          ended = true;
                      },
                  .failed =
                      [&](const QString& e) {
                          error = e;
                          ended = true;
                      }});
    sync.setAccount(mp3SyncAccount(publicSite, profile));
    sync.setRequestsInFlight(inFlight);
    sync.setSentFile(sentFile);
    const auto start = Clock::now();
    sync.syncMusicFolder(scope);
    Wait([&] { return ended; });
    const double total = Since(start);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "MP3 run failed: %s\n", qPrintable(error));
        std::exit(1);
    }
    if (timing) {
        timing->readNs = sync.timing()->readNs.load();
        timing->postNs = sync.timing()->postNs.load();
        timing->saveNs = sync.timing()->saveNs.load();
    }
    return total;
}

// One Sync Quorvel run over the rows of the database to its end, in seconds; exits on a failure.
// `unchanged` gets the rows it left out as sent before unchanged.
double RunDatabase(const fs::path& dbFile, const Tprofile& profile, int inFlight,
                   SyncScope scope = SyncScope::Everything, int* unchanged = nullptr)
{
    SongRepository db;
    db.conMDBBeforeConnect(QString::fromStdString(dbFile.string()));
    db.openMusicDatabase();
    bool ended = false;
    QString error;
    JobRunner jobs;
    DatabaseSync sync(db, jobs, profile,
                      {.finished = [&] { ended = true; },
                       .failed =
                           [&](const QString& e) {
                               error = e;
                               ended = true;
                           }});
    sync.setRequestsInFlight(inFlight);
    const auto start = Clock::now();
    sync.syncLibrary(scope);
    Wait([&] { return ended; });
    const double total = Since(start);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "database run failed: %s\n", qPrintable(error));
        std::exit(1);
    }
    if (unchanged)
        *unchanged = sync.unchanged();
    return total;
}

// One line of the latency table: a run over `count` songs one at a time (extrapolated from `part` of
// them when fewer), and with 6 and 16 in flight, each with its ratio to one at a time.
void PrintRow(const char* run, int count, int part, const std::function<double(int inFlight, bool all)>& time)
{
    const double onePart = time(1, part >= count);
    const double one = onePart * count / part;
    std::printf("%-13s %6d  %9.1f s", run, count, one);
    if (part < count)
        std::printf(" (from %d: %.1f s)", part, onePart);
    std::fflush(stdout);
    for (const int inFlight : {6, 16}) {
        const double t = time(inFlight, true);
        std::printf("  %d in flight: %7.1f s = %.3f x", inFlight, t, t / one);
        std::fflush(stdout);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: sync_bench WORK [FILES] [ROWS] [LATENCY_MS]\n");
        return 2;
    }
    const fs::path work = argv[1];
    const int files = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int rows = argc > 3 ? std::atoi(argv[3]) : 50000;
    const int latency = argc > 4 ? std::atoi(argv[4]) : 50;
    fs::create_directories(work);
    const fs::path folder = MakeFiles(work, files);
    const fs::path dbFile = MakeDatabase(work, rows);
    // One at a time against a far service takes a second a score of songs: it runs over a part only.
    const int filesPart = std::min(files, 200);
    const int rowsPart = std::min(rows, 400);
    const fs::path folderPart = MakeFiles(work, filesPart);
    const fs::path dbPart = MakeDatabase(work, rowsPart);

    demo::Options options;
    options.certDir = (work / "certs").string();
    demo::DemoService demo(options);
    demo.start();
    ServiceSettings settings;
    settings.caCertificates = QString::fromStdString(demo.caFile());
    trustExtraAuthorities(settings);

    Tprofile profile = demoProfile(demo, options);
    profile.folder = QString::fromStdString(folder.string());
    // The MP3 run joins the public site and the path as they stand.
    const QString site = QString::fromStdString(demo.baseUrl());

    std::printf("== loopback, one song at a time\n");
    const SyncAccount account = songSenderAccount(profile);
    const int trips = 1000;
    const double kept = RoundTrips(account, trips, false);
    const double fresh = RoundTrips(account, 200, true) * trips / 200;
    std::printf("round trip, one client:          %7.3f ms  (%.0f songs/s)\n", kept * 1000 / trips, trips / kept);
    std::printf("round trip, a client per song:   %7.3f ms\n", fresh * 1000 / trips);
    const QString sentFile = QString::fromStdString((work / "sync-music-sent.json").string());
    {
        Mp3Sync::Timing t;
        const double total = RunMp3(profile, site, sentFile, 1, &t);
        const auto share = [&](const std::atomic<std::int64_t>& ns) { return 100.0 * double(ns.load()) / 1e9 / total; };
        std::printf("MP3 sync, %d files:  %.2f s, %.0f files/s; reading %.0f%%, posting %.0f%%, saving %.0f%%, "
                    "rest %.0f%%\n",
                    files, total, files / total, share(t.readNs), share(t.postNs), share(t.saveNs),
                    100.0 - share(t.readNs) - share(t.postNs) - share(t.saveNs));
        const std::size_t before = demo.requests().size();
        int unchanged = 0;
        const double took = RunMp3(profile, site, sentFile, 1, nullptr, SyncScope::OnlyChanged, &unchanged);
        std::printf("MP3 sync again, nothing changed, %d files:  %.2f s, %zu requests sent, %d unchanged\n", files,
                    took, demo.requests().size() - before, unchanged);
    }
    {
        SongRepository db;
        db.conMDBBeforeConnect(QString::fromStdString(dbFile.string()));
        db.openMusicDatabase();
        const auto start = Clock::now();
        const auto all = db.readAllSongs();
        const double read = Since(start);
        const double total = RunDatabase(dbFile, profile, 1);
        std::printf("database sync, %d rows:  %.2f s, %.0f rows/s (reading the rows alone: %.3f s)\n",
                    static_cast<int>(all.size()), total, all.size() / total, read);
        const std::size_t before = demo.requests().size();
        int unchanged = 0;
        const double took = RunDatabase(dbFile, profile, 1, SyncScope::OnlyChanged, &unchanged);
        std::printf("database sync again, nothing changed, %d rows:  %.2f s, %zu requests sent, %d unchanged "
                    "(goal: none sent, at most 2 s)\n",
                    static_cast<int>(all.size()), took, demo.requests().size() - before, unchanged);
    }
    // The demo keeps every request it received; a slower round trip now is the demo's, not the runs'.
    const double after = RoundTrips(account, trips, false);
    std::printf("round trip after the runs:       %7.3f ms\n", after * 1000 / trips);
    demo.stop();

    if (latency <= 0)
        return 0;
    demo::Options farOptions = options;
    farOptions.latencyMs = latency;
    demo::DemoService far(farOptions);
    far.start();
    Tprofile farProfile = demoProfile(far, farOptions);
    const QString farSite = QString::fromStdString(far.baseUrl());
    Tsong probe;
    probe.title = "Round trip";
    probe.artist = "Bench";
    HttpClient client;
    sendSyncSong(client, songSenderAccount(farProfile), probe);  // the connection made before the clock runs
    auto start = Clock::now();
    for (int i = 0; i < 20; ++i)
        sendSyncSong(client, songSenderAccount(farProfile), probe);
    std::printf("\n== a service %d ms away: round trip %.1f ms; the whole runs, one song at a time and with "
                "songs in flight\n",
                latency, Since(start) * 1000 / 20);
    PrintRow("Sync Quorvel", rows, rowsPart,
             [&](int inFlight, bool all) { return RunDatabase(all ? dbFile : dbPart, farProfile, inFlight); });
    PrintRow("Sync Music", files, filesPart, [&](int inFlight, bool all) {
        Tprofile p = farProfile;
        p.folder = QString::fromStdString((all ? folder : folderPart).string());
        return RunMp3(p, farSite, sentFile, inFlight);
    });
    std::printf("(one at a time over all of them: extrapolated from the part in brackets; goal: <= 0.2 x)\n");
    far.stop();
    return 0;
}
