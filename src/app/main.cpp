#include "application.h"
#include "frm_home.h"
#include "frm_mp3.h"
#include "frm_mp3_edit.h"
#include "frm_music_search.h"
#include "frm_settings.h"
#include "frm_vdj.h"
#include "profile_store.h"
#include "prompts.h"
#include "service_settings.h"

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    applyGlowStyle();
    applyInterfaceFont();

    const ServiceSettings settings = ServiceSettings::load();
    const bool trusted = trustExtraAuthorities(settings);
    const ProfileStore store;

    // The main window comes first: creating it loads the profile the other windows read.
    TfrmHome home(settings, store);
    TfrmSettings frmSettings(home, settings, store);
    TfrmMp3 frmMp3(&home);
    TfrmMusicSearch frmMusicSearch(&home);
    TfrmMP3Edit frmMP3Edit(&home);
    TfrmVDJ frmVDJ(home.profile(), &home);
    home.setWindows(&frmSettings, &frmMp3, &frmMusicSearch, &frmVDJ);
    home.show();

    if (settings.sourceFile.isEmpty())
        prompts().inform("No service settings were found. Place service.ini in one of these places:\n" +
                         ServiceSettings::searchPaths().join('\n'));
    else if (!trusted)
        prompts().inform("The certificate authorities named in " + settings.sourceFile +
                         " could not be read: " + settings.caCertificates);

    return app.exec();
}
