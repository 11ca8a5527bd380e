#pragma once

#include "password_protection.h"
#include "profile.h"

#include <QString>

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

    void getProfile(Tprofile& profile) const;
    // Stores the stored fields and "version"; a key that cannot be opened stores nothing, silently.
    void saveProfile(const Tprofile& profile) const;

    static constexpr const char* version = "0.0.2";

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
