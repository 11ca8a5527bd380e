// The installation's service.ini and the stored profile, both INI files a person or another program may
// have damaged. Whatever they hold, reading them gives values within their bounds, or tells which key it
// refused; a number the program steers by stays in its range.
#include "profile_store.h"
#include "service_settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace {

struct Workspace {
    QTemporaryDir dir;
    QString ini;
    QString keyFile;

    Workspace()
    {
        if (!dir.isValid())
            std::abort();
        ini = dir.filePath("settings.ini");
        keyFile = dir.filePath("profile.key");
    }
};

void checkLengths(std::initializer_list<const QString*> texts, qsizetype most)
{
    for (const QString* text : texts)
        if (text->size() > most)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static Workspace workspace;
    {
        QFile file(workspace.ini);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(Size)) != static_cast<qint64>(Size))
            std::abort();
    }

    const ServiceSettings settings = ServiceSettings::loadFrom(workspace.ini);
    if (settings.syncRequestsInFlight < 1 || settings.syncRequestsInFlight > ServiceSettings::mostSyncRequestsInFlight)
        std::abort();
    checkLengths({&settings.loginHost, &settings.publicSite, &settings.communityPage, &settings.defaultDomain,
                  &settings.accountUser, &settings.accountPassword},
                 ServiceSettings::maxValueCharacters);
    // A refused key is named, never left as a silently missing one.
    for (const QString& key : settings.refusedKeys)
        if (!settings.startUpProblem().contains(key))
            std::abort();

    const auto key = [&] { return std::make_unique<QSettings>(workspace.ini, QSettings::IniFormat); };
    const ProfileStore store(key, key, workspace.keyFile);
    Tprofile profile;
    const QStringList refused = store.getProfile(profile);
    checkLengths({&profile.user, &profile.password, &profile.path, &profile.domain, &profile.folder, &profile.musicdb,
                  &profile.playlist, &profile.firstName, &profile.lastName, &profile.company, &profile.access},
                 ProfileStore::maxValueCharacters);
    for (const QString& line : refused)
        if (!line.startsWith("The stored value \""))
            std::abort();
    return 0;
}
