#pragma once

#include "profile.h"
#include "service_settings.h"

#include <QString>

#include <cstdint>

class Browser;
class ProfileStore;
class ServiceCommands;

struct MenuPage {
    QString page;
    bool relative;  // opened under the profile's url; false: opened as it is
};

// The page a web-page menu item opens, by the item's name in lower case.
MenuPage menuPage(const QString& key, const Tprofile& profile, const ServiceSettings& settings);

// The user's start page by access level, and whether that level shows "Mp3 Sync". Credentials travel
// percent-encoded, so a password holding "&", "#" or "+" reaches the service intact.
struct StartPage {
    QString page;  // empty: keep the default
    bool showMp3Sync = false;
};
StartPage userStartPage(const Tprofile& profile, const ServiceSettings& settings);
QString instructionsPage(const ServiceSettings& settings);

// "Windows 8 or higher required ..." with the code as eight upper-case hexadecimal digits.
QString browserStartFailureMessage(std::uint32_t code);

// The main window's logic, without the window: start-up, page navigation and the sign-in guard.
class HomeController {
public:
    HomeController(Tprofile& profile, const ServiceSettings& settings, const ProfileStore& store,
                   ServiceCommands& service, Browser& browser);

    struct StartUp {
        QString startPage;
        bool showMp3Sync = false;
        bool navigated = false;
    };
    // The start-up steps of the main window: data folder, profile, first-run defaults, endpoints, start page.
    StartUp formCreate();

    void menuClick(const QString& itemName);
    void goURL(const QString& url, bool flag);
    void contentLoading(const QString& currentUrl);
    void createCompleted(std::uint32_t code);

    // Recomputes the profile's url and points both clients of the main window at it.
    void setEndpoints();

    // After the settings window stored the profile: new endpoints and, while the browser still shows the
    // instructions page, the user's start page. Returns whether "Mp3 Sync" is to be shown.
    bool settingsSaved(const QString& notedAddress);

private:
    Tprofile& profile_;
    const ServiceSettings& settings_;
    const ProfileStore& store_;
    ServiceCommands& service_;
    Browser& browser_;
};
