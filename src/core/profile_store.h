#pragma once

#include "password_protection.h"
#include "profile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSettings;
struct ServiceSettings;

// Loads and stores the profile. The values live under the program's own key (organization "Quorvel",
// application "Tandrel"); VirtualDJ's home folder is read from its key "HomeFolder".
class ProfileStore {
public:
    using KeyOpener = std::function<std::unique_ptr<QSettings>()>;

    // The user's real keys and key file.
    ProfileStore();
    // Keys and key file of the caller's choosing; tests point them at temporary files.
    ProfileStore(KeyOpener profileKey, KeyOpener virtualDjKey, QString passwordKeyFile);

    // Reads the stored fields into `profile`. A value of the wrong type reads as empty; so does one longer
    // than any the program stores, and the answer tells each of those, naming its key, for the DJ.
    QStringList getProfile(Tprofile& profile) const;
    // Stores the stored fields and "version"; a key that cannot be opened stores nothing, silently.
    void saveProfile(const Tprofile& profile) const;

    static constexpr const char* version = "0.0.2";
    // The stored values are names, folders and addresses: these bounds only keep a damaged or hostile
    // profile from being taken in whole. The sealed password holds at most a 4,096-character password.
    static constexpr int maxValueCharacters = 4096;
    static constexpr qsizetype maxSealedPasswordBytes = 4 * maxValueCharacters + 256;

private:
    KeyOpener profileKey_;
    KeyOpener virtualDjKey_;
    PasswordProtection protection_;
};

// Whether a profile just loaded counts as signed in: its path and domain both hold more than ten
// characters, as they do once a sign-in or the first-run defaults were stored.
bool storedSignIn(const Tprofile& profile);

// The values a first start fills in; `playlist` is left as it is.
void applyFirstRunDefaults(Tprofile& profile, const ServiceSettings& settings);

// The platform's folder of user homes, the first-run music folder.
QString usersFolder();
// The roaming application-data folder of the program ("Quorvel") and the default database file in it.
QString roamingDataFolder();
QString defaultMusicDatabase();
