#pragma once

#include "profile.h"
#include "service_settings.h"

#include <QString>

#include <cstdint>

class Browser;
class ProfileStore;
class Prompts;
class Session;

struct MenuPage {
    QString page;
    bool relative;  // opened under the session's address; false: opened as it is
};

// The page a web-page menu item opens, by the item's name in lower case.
MenuPage menuPage(const QString& key, const Tprofile& profile, const ServiceSettings& settings);

// The user's start page by access level, and whether that level shows "Mp3 Sync". Credentials travel
// percent-encoded, so a password holding "&", "#" or "+" reaches the service intact.
struct StartPage {
    QString page;  // empty: keep the default
    bool showMp3Sync = false;
};
// `serviceAddress` is the session's address of the profile.
StartPage userStartPage(const Tprofile& profile, const QString& serviceAddress, const ServiceSettings& settings);
QString instructionsPage(const ServiceSettings& settings);

// "Windows 8 or higher required ..." with the code as eight upper-case hexadecimal digits.
QString browserStartFailureMessage(std::uint32_t code);

// The main window's logic, without the window: start-up, page navigation and the sign-in guard. It keeps
// the session's signed-in state and address up to date with the profile; the service commands follow
// the session.
class HomeController {
public:
    HomeController(Tprofile& profile, const ServiceSettings& settings, const ProfileStore& store, Session& session,
                   Browser& browser, Prompts& prompts);

    struct StartUp {
        QString startPage;
        bool showMp3Sync = false;
        bool navigated = false;
    };
    // The start-up steps of the main window: data folder, profile, first-run defaults, address, start page.
    StartUp formCreate();

    void menuClick(const QString& itemName);
    void goURL(const QString& url, bool flag);
    void contentLoading(const QString& currentUrl);
    void createCompleted(std::uint32_t code);

    // After the settings window stored the profile: the session's new address and, while the browser still
    // shows the instructions page, the user's start page. Returns whether "Mp3 Sync" is to be shown.
    bool settingsSaved(const QString& notedAddress);

private:
    Tprofile& profile_;
    const ServiceSettings& settings_;
    const ProfileStore& store_;
    Session& session_;
    Browser& browser_;
    Prompts& prompts_;
};
