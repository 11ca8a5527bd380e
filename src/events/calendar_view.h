#pragma once

#include "event_calendar.h"

#include <QWidget>

class JobRunner;
class Outbox;
class Prompts;
class RequestMatchModel;
class SongRepository;
class QCalendarWidget;
class QLabel;
class QPushButton;
class QTableView;

// The main window's calendar view (panelToday): the month, the day's events, the picked event's name,
// start and requests with the library's file of each, the two playlist buttons, "Choose File…" and
// "Gig Check". Loads and the playlist work never hold the window
// up: while they run it shows a busy cursor, and the buttons that would act on an event still loading,
// or start the same work twice, are off.
// While the service cannot be reached, the day and the event show as last loaded, and a line under the
// month (labelOffline) says when that was.
class TCalendarView : public QWidget {
    Q_OBJECT
public:
    // Create Playlists and Upload Played List run on `jobs`, which must end before `database` does.
    TCalendarView(ServiceCommands& service, Tprofile& profile, SongRepository& database, JobRunner& jobs,
                  Prompts& prompts, QWidget* parent = nullptr);

    EventCalendar& logic() { return calendar_; }
    // Where Upload Played List keeps a list the service could not be reached for; it outlives the view.
    // Upload Played List keeps what cannot reach the service in the outbox, and a fresh answer of the
    // calendar tells the outbox that the service can be reached again.
    void setOutbox(Outbox* outbox);

    // File > Calendar, once the view is shown: the chosen day's events, always sent.
    void Calendar1Click();
    // Chooses a day as a click on it would, in any month.
    void chooseDate(const QDate& day) { stepTo({day}); }
    void calendarHomeChange();
    void Button2Click();  // ">>"
    void Button3Click();  // "<<"
    void DBGrid1CellClick(int row);
    void Button1Click();  // Create Playlists
    void Button4Click();  // Upload Played List
    // "Choose File…" for the selected request: opens the dialog; a choice stored matches the requests again.
    void btnChooseFileClick();
    // "Gig Check" for the picked event: the report opens once its work is done.
    void btnGigCheckClick();
    RequestMatchModel& matches() { return *matches_; }

private:
    void stepTo(const std::vector<QDate>& steps);
    void showPickedEvent(const PickedEvent& picked);
    void showBusy();
    void showOffline();

    Tprofile& profile_;
    SongRepository& database_;
    JobRunner& jobs_;
    Outbox* outbox_ = nullptr;
    Prompts& prompts_;
    EventCalendar calendar_;
    bool creatingPlaylists_ = false;
    bool uploading_ = false;
    bool choosing_ = false;
    bool checking_ = false;
    bool reverting_ = false;
    bool stepping_ = false;
    QDate shown_;

    QLabel* calendarHomeLabel_;
    QPushButton* button3_;
    QPushButton* button2_;
    QCalendarWidget* calendarHome_;
    QLabel* labelOffline_;
    QTableView* DBGrid1_;
    QLabel* DBTextTitle_;
    QLabel* eventDate_;
    QPushButton* button1_;
    QPushButton* button4_;
    QPushButton* btnChooseFile_;
    QPushButton* btnGigCheck_;
    RequestMatchModel* matches_;
    QTableView* DBGridRequest_;
};
