#pragma once

#include "home_controller.h"
#include "tandrel_core.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QDialog;
class TfrmVDJ;
class WebBrowser;

// The main window: the service's pages in the browser, the calendar view, and the menu to every other
// window.
class TfrmHome : public QMainWindow {
    Q_OBJECT
public:
    // Creating the window loads the profile (its start-up steps), which the other windows then read.
    explicit TfrmHome(TandrelCore& core, QWidget* parent = nullptr);
    ~TfrmHome() override;

    TandrelCore& core() { return core_; }
    Tprofile& profile() { return core_.profile(); }
    Session& session() { return core_.session(); }
    HomeController& controller() { return *controller_; }
    ServiceCommands& service() { return core_.service(); }
    WebBrowser* webBrowser() const { return webBrowser_; }
    QWidget* panelToday() const { return panelToday_; }

    // The windows the menu shows; the entry creates them after this one.
    void setWindows(QDialog* settings, QWidget* mp3, QWidget* musicSearch, TfrmVDJ* vdj, QWidget* outbox = nullptr);
    // The status bar's count of what waits to reach the service, read again.
    void showWaiting();
    // The calendar view replaces the empty panel; `shown` runs each time File > Calendar shows it.
    void setCalendarView(QWidget* view, std::function<void()> shown = {});

    void showMp3Sync();
    QAction* menuItem(const QString& name) const;

    void Calendar1Click();
    void MenuClick(QAction* sender);
    void Config1Click();
    void ManageMusic1Click();
    void Mp3Sync1Click();
    void OutboxClick();
    void myTestClick();
    void Exit1Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void buildMenu();
    void showBrowserView();
    static void showWindow(QWidget* window);

    TandrelCore& core_;
    WebBrowser* webBrowser_ = nullptr;
    QWidget* panelToday_ = nullptr;
    std::function<void()> calendarShown_;
    std::unique_ptr<HomeController> controller_;

    QDialog* frmSettings_ = nullptr;
    QWidget* frmMp3_ = nullptr;
    QWidget* frmMusicSearch_ = nullptr;
    TfrmVDJ* frmVDJ_ = nullptr;
    QWidget* frmOutbox_ = nullptr;
    QLabel* labelOutbox_ = nullptr;
};
