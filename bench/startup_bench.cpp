// Times the program's start-up: creating the six windows (the main window's start-up steps included),
// and the first page of the embedded browser loaded from a local demo service. Each run is a fresh
// process with a fresh profile, as a DJ's first start of the evening is.
//
//   startup_bench [--runs N]
#include "application.h"
#include "certificate_trust.h"
#include "demo_service.h"
#include "dialog_prompts.h"
#include "profile_store.h"
#include "program_windows.h"
#include "service_settings.h"
#include "web_browser.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Runs in the child process started with "--one". It prints two figures in milliseconds: creating
// and showing the windows, and the first page load. Both are measured from `before`, so building
// the application and starting the demo service count in neither. It returns 1 when no page
// finished loading.
int oneRun(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    // Qt WebEngine needs shared OpenGL contexts, and Qt requires this attribute to be set before
    // the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    applyGlowStyle();
    applyInterfaceFont();

    demo::DemoService demo({});
    demo.start();
    ServiceSettings settings;
    const QString host = QString("127.0.0.1:%1").arg(demo.port());
    settings.loginHost = settings.defaultDomain = host;
    settings.publicSite = QString::fromStdString(demo.baseUrl());
    settings.caCertificates = QString::fromStdString(demo.caFile());
    // The demo service's authority must be trusted before any window opens a connection to it.
    trustExtraAuthorities(settings);
    const qint64 before = clock.nsecsElapsed();

    DialogPrompts dialogs;
    TandrelCore core(settings, dialogs);
    ProgramWindows program(core);
    TfrmHome& home = program.home;
    home.show();
    const qint64 windows = clock.nsecsElapsed() - before;

    // -1 means no page has loaded yet. loadFinished fires on success and on failure alike, and
    // only its first call is recorded.
    qint64 firstPage = -1;
    QObject::connect(home.webBrowser()->page(), &QWebEnginePage::loadFinished, [&](bool) {
        if (firstPage < 0)
            firstPage = clock.nsecsElapsed() - before;
        app.quit();
    });
    // Caps a run at 60 s. If that passes without a load, firstPage stays -1, prints as "-0.0", and
    // the run exits 1.
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    app.exec();
    // The parent reads this as the last output line; 812345678 ns prints as 812.3.
    std::printf("%.1f %.1f\n", windows / 1e6, firstPage / 1e6);
    return firstPage < 0 ? 1 : 0;
}

// Sorts a copy and takes the upper middle element, so {3,1,4,2} gives 3; an empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--one")
        return oneRun(argc, argv);
    int runs = 5;
    // Non-numeric counts give 0, which is raised to 1. "--runs" without a number keeps 5.
    if (argc > 2 && QByteArray(argv[1]) == "--runs")
        runs = std::max(1, QByteArray(argv[2]).toInt());

    std::vector<double> windows, pages;
    for (int i = 0; i < runs; ++i) {
        // Each run gets a fresh directory, removed at the end of the iteration. Each variable
        // points into it, e.g. XDG_CONFIG_HOME becomes <dir>/xdg_config_home.
        QTemporaryDir home;
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(var, home.path() + "/" + QString(var).toLower());
        // Settings already in the environment are kept; otherwise the run needs no display.
        if (!env.contains("QT_QPA_PLATFORM"))
            env.insert("QT_QPA_PLATFORM", "offscreen");
        if (!env.contains("QTWEBENGINE_CHROMIUM_FLAGS"))
            env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
        run.setProcessEnvironment(env);
        run.start(QString::fromLocal8Bit(argv[0]), {"--one"});
        // Twice the child's own 60 s cap.
        run.waitForFinished(120000);
        // Only the child's last line counts. Failed runs are left out of the medians.
        const QList<QByteArray> figures = run.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        if (run.exitCode() != 0 || figures.size() != 2) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            continue;
        }
        windows.push_back(figures[0].toDouble());
        pages.push_back(figures[1].toDouble());
        std::printf("run %d: windows created in %.1f ms, first page loaded after %.1f ms\n", i + 1, windows.back(),
                    pages.back());
    }
    std::printf("median of %zu runs: windows %.1f ms, first page %.1f ms\n", windows.size(), median(windows),
                median(pages));
    // Exits 1 only when no run succeeded.
    return windows.empty() ? 1 : 0;
}
