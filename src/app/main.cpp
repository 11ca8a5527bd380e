#include "application.h"
#include "certificate_trust.h"
#include "dialog_prompts.h"
#include "program_windows.h"
#include "service_settings.h"
#include "tandrel_core.h"
#include "tandrel_version.h"

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    // Answered before any window exists, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quorvel-tandrel %s\n", TANDREL_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: quorvel-tandrel [--version | --help] [Qt options]\n"
                        "The desktop companion of a Quorvel DJ. Its settings: see quorvel-tandrel(1).\n");
            return 0;
        }
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    // Lets the desktop match the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName("com.quorvel.Tandrel");
    DialogPrompts dialogs;
    app.setPrompts(&dialogs);
    applyGlowStyle();
    applyInterfaceFont();

    const ServiceSettings settings = ServiceSettings::load();
    const bool trusted = trustExtraAuthorities(settings);
    TandrelCore core(settings, dialogs);

    // The music database is opened while the windows are created; the program cannot run without it, so
    // a database that cannot be opened ends the start with the database's message.
    std::unique_ptr<ProgramWindows> windows;
    try {
        windows = std::make_unique<ProgramWindows>(core);
    } catch (const std::exception& e) {
        showError(dialogs, e);
        return 1;
    }
    windows->home.show();

    if (const QString problem = settings.startUpProblem(); !problem.isEmpty())
        dialogs.inform(problem);
    else if (!trusted)
        dialogs.inform("The certificate authorities named in " + settings.sourceFile +
                       " could not be read: " + settings.caCertificates);
    if (const QString note = settings.unusableValuesNote(); !note.isEmpty())
        dialogs.inform(note);

    return app.exec();
}
