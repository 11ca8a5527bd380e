#pragma once

#include "profile_store.h"

#include <QSettings>
#include <QString>

#include <memory>

// A profile key, VirtualDJ's key and the password key file, all in a fresh folder of their own.
struct TempProfile {
    TempProfile();

    QString folder;
    QString profileFile;
    QString vdjFile;
    QString keyFile;
    ProfileStore store;

    std::unique_ptr<QSettings> profileKey() const;
    void setVirtualDjHome(const QString& home) const;
    Tprofile load() const;
};
