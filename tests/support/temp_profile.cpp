/*
 * Builds a profile store whose profile key, VirtualDJ key and password key file all sit in one
 * fresh folder, so a test can seed those files and read the profile back through the store.
 */
#include "temp_profile.h"

#include "test_env.h"

TempProfile::TempProfile()
    : folder(freshFolder("profile")),
      profileFile(folder + "/Tandrel.conf"),
      vdjFile(folder + "/VirtualDJ.conf"),
      keyFile(folder + "/Tandrel.key"),
      store([f = profileFile] { return std::make_unique<QSettings>(f, QSettings::IniFormat); },
            [f = vdjFile] { return std::make_unique<QSettings>(f, QSettings::IniFormat); }, keyFile)
{
}

std::unique_ptr<QSettings> TempProfile::profileKey() const
{
    return std::make_unique<QSettings>(profileFile, QSettings::IniFormat);
}

void TempProfile::setVirtualDjHome(const QString& home) const
{
    QSettings vdj(vdjFile, QSettings::IniFormat);
    vdj.setValue("HomeFolder", home);
}

Tprofile TempProfile::load() const
{
    Tprofile p;
    store.getProfile(p);
    return p;
}
