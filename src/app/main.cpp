#include "application.h"
#include "certificate_trust.h"
#include "dialog_prompts.h"
#include "profile_store.h"
#include "program_windows.h"
#include "prompts.h"
#include "service_settings.h"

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

    ProgramWindows windows(settings, store);
    windows.home.show();

    if (const QString problem = settings.startUpProblem(); !problem.isEmpty())
        prompts().inform(problem);
    else if (!trusted)
        prompts().inform("The certificate authorities named in " + settings.sourceFile +
                         " could not be read: " + settings.caCertificates);

    return app.exec();
}
