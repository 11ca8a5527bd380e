#include "application.h"
#include "certificate_trust.h"
#include "dialog_prompts.h"
#include "profile_store.h"
#include "program_windows.h"
#include "prompts.h"
#include "service_settings.h"

#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    DialogPrompts dialogs;
    setPrompts(&dialogs);
    applyGlowStyle();
    applyInterfaceFont();

    const ServiceSettings settings = ServiceSettings::load();
    const bool trusted = trustExtraAuthorities(settings);
    const ProfileStore store;

    // The music database window opens the database while it is created; the program cannot run
    // without it, so a database that cannot be opened ends the start with the database's message.
    std::unique_ptr<ProgramWindows> windows;
    try {
        windows = std::make_unique<ProgramWindows>(settings, store);
    } catch (const std::exception& e) {
        showError(e);
        return 1;
    }
    windows->home.show();

    if (const QString problem = settings.startUpProblem(); !problem.isEmpty())
        prompts().inform(problem);
    else if (!trusted)
        prompts().inform("The certificate authorities named in " + settings.sourceFile +
                         " could not be read: " + settings.caCertificates);

    return app.exec();
}
