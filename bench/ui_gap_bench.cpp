// How long the windows stop answering during long work (scripts/bench-ui-gap). A 10 ms timer ticks on the
// user-interface thread while the real windows run the work through their own slots; the largest gap
// between two ticks is the longest the DJ would have waited for a click to be answered. Scenarios:
//   1. Add Music of the music folder of CORPUS (CORPUS/files, as make_import_corpus writes it), into a
//      fresh database;
//   2. Sync Quorvel of a database of 5 000 rows against a demo service on loopback, after the opening of
//      the window over those rows;
//   3. the calendar's load of today's events, and then the pick of an event, from a demo service that
//      holds each of those answers for 2 s.
// The goal: no gap over 50 ms. The work folder keeps the databases and the demo's certificates.
//
//   ui_gap_bench CORPUS WORK [ROWS]     ROWS of the sync database, default 5000
// Exits with 1 when some work did not reach its end; a missed goal is printed, not an error.
#include "bench_rows.h"
#include "calendar_view.h"
#include "certificate_trust.h"
#include "demo_service.h"
#include "frm_music_search.h"
#include "job_runner.h"
#include "music_search.h"
#include "profile.h"
#include "prompts.h"
#include "service_commands.h"
#include "service_settings.h"
#include "song_repository.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double goalMs = 50;
constexpr int tickMs = 10;

// Nobody is there to answer: every message is kept for the end of the run, and no question is asked.
class RecordingPrompts : public Prompts {
public:
    void inform(const QString& text) override { informed << text; }
    bool confirm(const QString& text) override
    {
        asked << text;
        return false;
    }
    QString pickFolder(const QString&) override { return {}; }

    QStringList informed;
    QStringList asked;
};

// The intervals between the ticks of a 10 ms timer on this thread while it runs.
class Ticks {
public:
    Ticks()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            intervals_.push_back(since_.nsecsElapsed() / 1e6);
            since_.restart();
        });
    }
    void start()
    {
        intervals_.clear();
        since_.start();
        timer_.start(tickMs);
    }
    // Counts the time since the last tick as an interval too: a gap at the very end is a gap.
    std::vector<double> stop()
    {
        timer_.stop();
        intervals_.push_back(since_.nsecsElapsed() / 1e6);
        return intervals_;
    }

private:
    QTimer timer_;
    QElapsedTimer since_;
    std::vector<double> intervals_;
};

struct Figures {
    std::string scenario;
    std::string detail;
    double seconds = 0;
    double largestMs = 0;
    double largestEndsAtS = 0;  // when the largest gap ended, from the press
    double medianMs = 0;
    double p99Ms = 0;
    size_t ticks = 0;
    bool ended = false;  // the work reached its end within the time allowed
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<size_t>(p * double(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

// Runs the event loop until `done` holds or `limitS` seconds passed; whether it came true. The loop runs
// the whole time, as the program's own would.
bool waitUntil(const std::function<bool()>& done, double limitS)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    bool held = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held || clock.elapsed() > limitS * 1000)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    return held;
}

// Lets the loop run a little longer: before the press, for the window's first layout and paint, which is
// the window's opening and not the work's; after the end, for what the work left to paint.
void settle()
{
    waitUntil([] { return false; }, 0.3);
}

// Measures `work`: `start` presses the button, `done` says the work ended. The ticks run from before the
// press to after the settling that follows the end.
Figures measure(const std::string& scenario, const std::function<void()>& start, const std::function<bool()>& done,
                double limitS)
{
    std::printf("== %s ...\n", scenario.c_str());
    std::fflush(stdout);
    Ticks ticks;
    Figures f;
    f.scenario = scenario;
    QElapsedTimer clock;
    ticks.start();
    clock.start();
    start();
    f.ended = waitUntil(done, limitS);
    f.seconds = clock.nsecsElapsed() / 1e9;
    settle();
    const std::vector<double> intervals = ticks.stop();
    f.ticks = intervals.size();
    const auto largest = std::max_element(intervals.begin(), intervals.end());
    f.largestMs = *largest;
    f.largestEndsAtS = std::accumulate(intervals.begin(), largest + 1, 0.0) / 1000;
    f.medianMs = percentile(intervals, 0.5);
    f.p99Ms = percentile(intervals, 0.99);
    return f;
}

void removeDatabase(const QString& file)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + suffix);
}

template <typename T>
T* control(QWidget* window, const char* name)
{
    T* c = window->findChild<T*>(name);
    if (!c) {
        std::fprintf(stderr, "the window has no %s\n", name);
        std::exit(1);
    }
    return c;
}

void activate(QWidget* window)
{
    QEvent event(QEvent::WindowActivate);
    QApplication::sendEvent(window, &event);
}

Figures addMusic(const QString& folder, const QString& work, RecordingPrompts& prompts)
{
    Tprofile profile;
    profile.access = "admin";
    profile.folder = folder;
    profile.musicdb = work + "/add-music.db";
    removeDatabase(profile.musicdb);
    SongRepository database;
    JobRunner jobs;
    MusicSearch::openMusicDatabase(database, profile);
    TfrmMusicSearch frm(database, jobs, profile, prompts);
    frm.resize(1200, 700);
    frm.show();
    activate(&frm);
    settle();
    prompts.informed.clear();

    auto* panelTop = control<QWidget>(&frm, "panelTop");
    auto* btnAddMusic = control<QPushButton>(&frm, "btnAddMusic");
    Figures f = measure(
        "Add Music", [&] { btnAddMusic->click(); }, [&] { return !frm.importing() && panelTop->isEnabled(); }, 900);
    const size_t rows = database.loadSongs().size();
    f.detail = std::to_string(rows) + " songs added";
    if (!prompts.informed.isEmpty())
        f.detail += "; said: " + prompts.informed.join(" | ").left(120).toStdString();
    return f;
}

QString makeSyncDatabase(const QString& work, int rows)
{
    const QString file = work + QString("/sync-%1.db").arg(rows);
    const QString complete = file + ".complete";
    if (QFile::exists(complete))
        return file;
    std::printf("== making a database of %d rows (once)\n", rows);
    removeDatabase(file);
    SongRepository db;
    db.conMDBBeforeConnect(file);
    db.openMusicDatabase();
    db.createSongsTable();
    for (int i = 0; i < rows; ++i)
        db.insertSong(benchRow(i));
    QFile mark(complete);
    mark.open(QIODevice::WriteOnly);
    return file;
}

// The window's opening over the rows is measured too, as a row of its own: the DJ waits for it as well,
// but it is not the sync's work.
std::vector<Figures> syncQuorvel(demo::DemoService& demo, const demo::Options& options, const QString& work, int rows,
                                 RecordingPrompts& prompts)
{
    Tprofile profile = demoProfile(demo, options);
    profile.access = "admin";
    profile.folder = work;
    profile.musicdb = makeSyncDatabase(work, rows);
    SongRepository database;
    JobRunner jobs;
    MusicSearch::openMusicDatabase(database, profile);
    TfrmMusicSearch frm(database, jobs, profile, prompts);
    frm.resize(1200, 700);
    auto* grid = control<QTableView>(&frm, "DBGrid1");
    Figures opening = measure(
        "Window opening",
        [&] {
            frm.show();
            activate(&frm);
        },
        [] { return true; }, 1);
    opening.detail = std::to_string(grid->model()->rowCount()) + " rows listed on activation";
    prompts.informed.clear();

    auto* btnSync = control<QPushButton>(&frm, "btnSync");
    auto* labelCount = control<QLabel>(&frm, "labelCount");
    if (btnSync->isHidden()) {
        std::fprintf(stderr, "Sync Quorvel is not offered to the profile\n");
        std::exit(1);
    }
    demo.clearRequests();
    Figures f = measure(
        "Sync Quorvel", [&] { btnSync->click(); }, [&] { return !frm.sync().running() && !btnSync->isHidden(); }, 600);
    f.detail = std::to_string(demo.syncedSongs().size()) + " rows sent; labelCount \"" +
               labelCount->text().toStdString() + "\"";
    if (labelCount->text() != "FINISHED")
        f.ended = false;
    return {opening, f};
}

std::vector<Figures> calendar(demo::DemoService& demo, const demo::Options& options, const ServiceSettings& settings,
                              const QString& work, int delayMs, RecordingPrompts& prompts)
{
    Tprofile profile = demoProfile(demo, options);
    profile.access = "admin";
    ServiceCommands service(settings);
    service.setEndpoints(serviceUrl(profile.domain, profile.path));
    SongRepository database;
    database.conMDBBeforeConnect(work + "/calendar.db");
    database.openMusicDatabase();
    database.createSongsTable();
    JobRunner jobs;
    TCalendarView view(service, profile, database, jobs, prompts);
    view.resize(1400, 900);
    view.show();
    settle();
    prompts.informed.clear();

    // The demo answers these after the delay, with what it always answers: the hook holds the request on
    // the demo's thread, then lets the normal answer through.
    const auto holdWhen = [&demo, delayMs](std::vector<std::string> marks) {
        demo.setOverride([delayMs, marks](const demo::RecordedRequest& r) -> std::optional<demo::ScriptedAnswer> {
            for (const std::string& mark : marks)
                if (r.body.find(mark) != std::string::npos || r.path.find(mark) != std::string::npos)
                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            return std::nullopt;
        });
    };
    std::vector<Figures> figures;
    const std::string delay = std::to_string(delayMs / 1000.0).substr(0, 3) + " s";

    holdWhen({"\"getEvents\""});
    Figures load = measure(
        "Calendar load (" + delay + ")", [&] { view.Calendar1Click(); }, [&] { return !view.logic().isBusy(); }, 60);
    auto* events = control<QTableView>(&view, "DBGrid1");
    load.detail = std::to_string(events->model()->rowCount()) + " events listed";
    figures.push_back(load);
    if (events->model()->rowCount() == 0) {
        demo.setOverride({});
        std::fprintf(stderr, "the calendar listed no events to pick\n");
        return figures;
    }

    holdWhen({"\"getFields\"", "rss_qmdb"});
    Figures pick = measure(
        "Event pick (" + delay + ")", [&] { view.DBGrid1CellClick(0); }, [&] { return !view.logic().isBusy(); }, 60);
    demo.setOverride({});
    auto* requests = control<QTableView>(&view, "DBGridRequest");
    auto* title = control<QLabel>(&view, "DBTextTitle");
    pick.detail =
        "\"" + title->text().toStdString() + "\", " + std::to_string(requests->model()->rowCount()) + " requests";
    if (view.logic().picked().isEmpty())
        pick.ended = false;
    figures.push_back(pick);
    return figures;
}

// The offscreen platform says at every shown window what it cannot do; that is no news in the table.
void quietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith("This plugin does not support"))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietPlatform);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: ui_gap_bench CORPUS WORK [ROWS]\n");
        return 2;
    }
    QString folder = QString::fromLocal8Bit(argv[1]);
    if (QDir(folder + "/files").exists())
        folder += "/files";
    const QString work = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    const int rows = argc > 3 ? std::atoi(argv[3]) : 5000;
    QDir().mkpath(work);
    if (!QDir(folder).exists()) {
        std::fprintf(stderr, "no music folder at %s\n", qPrintable(folder));
        return 2;
    }

    RecordingPrompts prompts;

    demo::Options options;
    options.certDir = (fs::path(work.toStdString()) / "certs").string();
    demo::DemoService demo(options);
    demo.start();
    ServiceSettings settings;
    settings.loginHost = settings.defaultDomain = QString("127.0.0.1:%1").arg(demo.port());
    settings.publicSite = QString::fromStdString(demo.baseUrl());
    settings.accountUser = QString::fromStdString(options.accountUser);
    settings.accountPassword = QString::fromStdString(options.accountPassword);
    settings.caCertificates = QString::fromStdString(demo.caFile());
    trustExtraAuthorities(settings);

    std::vector<Figures> all;
    all.push_back(addMusic(folder, work, prompts));
    for (const Figures& f : syncQuorvel(demo, options, work, rows, prompts))
        all.push_back(f);
    for (const Figures& f : calendar(demo, options, settings, work, 2000, prompts))
        all.push_back(f);
    demo.stop();

    std::printf("\n%-22s %10s %12s %10s %10s %10s %7s  %s\n", "scenario", "duration", "largest gap", "ending at",
                "median", "p99", "ticks", "goal (no gap over 50 ms)");
    bool allMet = true;
    for (const Figures& f : all) {
        const bool met = f.ended && f.largestMs <= goalMs;
        allMet = allMet && met;
        std::printf("%-22s %8.2f s %9.1f ms %8.2f s %7.1f ms %7.1f ms %7zu  %s\n", f.scenario.c_str(), f.seconds,
                    f.largestMs, f.largestEndsAtS, f.medianMs, f.p99Ms, f.ticks,
                    !f.ended ? "DID NOT END" : (met ? "met" : "MISSED"));
    }
    std::printf("\n");
    for (const Figures& f : all)
        std::printf("%-22s %s\n", f.scenario.c_str(), f.detail.c_str());
    std::printf("\ngoal %s\n", allMet ? "met in every scenario" : "MISSED");
    // A missed goal is a figure to report; only work that never ended is a failed run.
    return std::all_of(all.begin(), all.end(), [](const Figures& f) { return f.ended; }) ? 0 : 1;
}
