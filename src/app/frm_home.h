#pragma once

#include "home_controller.h"
#include "profile.h"
#include "service_commands.h"
#include "session.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class ProfileStore;
class TfrmVDJ;
class WebBrowser;

// The main window: the service's pages in the browser, the calendar view, and the menu to every other
// window.
class TfrmHome : public QMainWindow {
    Q_OBJECT
public:
    TfrmHome(const ServiceSettings& settings, const ProfileStore& store, QWidget* parent = nullptr);
    ~TfrmHome() override;

    Tprofile& profile() { return profile_; }
    Session& session() { return session_; }
    HomeController& controller() { return *controller_; }
    ServiceCommands& service() { return service_; }
    WebBrowser* webBrowser() const { return webBrowser_; }
    QWidget* panelToday() const { return panelToday_; }

    // The windows the menu shows; the entry creates them after this one.
    void setWindows(QDialog* settings, QWidget* mp3, QWidget* musicSearch, TfrmVDJ* vdj);
    // The calendar view replaces the empty panel; `shown` runs each time File > Calendar shows it.
    void setCalendarView(QWidget* view, std::function<void()> shown = {});

    void showMp3Sync();
    QAction* menuItem(const QString& name) const;

    void Calendar1Click();
    void MenuClick(QAction* sender);
    void Config1Click();
    void ManageMusic1Click();
    void Mp3Sync1Click();
    void myTestClick();
    void Exit1Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void buildMenu();
    void showBrowserView();
    static void showWindow(QWidget* window);

    const ServiceSettings& settings_;
    const ProfileStore& store_;
    Tprofile profile_;
    Session session_;
    ServiceCommands service_;
    WebBrowser* webBrowser_ = nullptr;
    QWidget* panelToday_ = nullptr;
    std::function<void()> calendarShown_;
    std::unique_ptr<HomeController> controller_;

    QDialog* frmSettings_ = nullptr;
    QWidget* frmMp3_ = nullptr;
    QWidget* frmMusicSearch_ = nullptr;
    TfrmVDJ* frmVDJ_ = nullptr;
};
