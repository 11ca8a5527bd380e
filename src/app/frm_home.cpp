/*
 * Builds the main window: a web browser and a calendar panel share one vertical layout, and only
 * one of them shows at a time. Menu items either call a named handler or, for web-page items, pass
 * the action's object name to the HomeController. The constructor builds the menu before it
 * creates the controller and runs FormCreate, because FormCreate may look up the hidden "Mp3Sync1"
 * item by name. Each signal handler runs inside guarded with the core's prompts. The status bar
 * counts the outbox in a background job, and that count is read again when the outbox or the
 * session changes.
 */
#include "frm_home.h"

#include "application.h"
#include "frm_vdj.h"
#include "job_runner.h"
#include "outbox.h"
#include "prompts.h"
#include "web_browser.h"
#include "when_finished.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

TfrmHome::TfrmHome(TandrelCore& core, QWidget* parent) : QMainWindow(parent), core_(core)
{
    setObjectName("frmHome");
    setWindowTitle("Quorvel Tandrel - Alpha 2");
    setMinimumSize(1024, 800);
    resize(1484, 961);

    // Browser and panel sit in a zero-margin layout, and the panel starts hidden, so at first the
    // browser fills the window.
    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    webBrowser_ = new WebBrowser(client);
    webBrowser_->setAccessibleName("Service pages");
    panelToday_ = new QWidget(client);
    panelToday_->setObjectName("panelToday");
    panelToday_->setAccessibleName("Calendar");
    panelToday_->hide();
    layout->addWidget(webBrowser_);
    layout->addWidget(panelToday_);
    setCentralWidget(client);

    // This must come before FormCreate: showMp3Sync finds "Mp3Sync1" with findChild, and before
    // the menu exists that lookup returns null.
    buildMenu();

    // The controller holds references to the core's parts and to the browser, so it must exist
    // before the browser's signals below can reach it.
    controller_ = std::make_unique<HomeController>(core_.profile(), core_.settings(), core_.profileStore(),
                                                   core_.session(), *webBrowser_, core_.prompts());
    connect(webBrowser_, &WebBrowser::contentLoading, this,
            [this](const QString& url) { guarded(core_.prompts(), [&] { controller_->contentLoading(url); }); });
    connect(webBrowser_, &WebBrowser::createCompleted, this,
            [this](std::uint32_t code) { guarded(core_.prompts(), [&] { controller_->createCompleted(code); }); });

    // While something of the signed-in user waits to reach the service, the status bar says how much.
    labelOutbox_ = new QLabel(this);
    labelOutbox_->setObjectName("labelOutboxStatus");
    statusBar()->addWidget(labelOutbox_);
    // A change to the outbox or to the session can both change what is waiting, so either one
    // re-reads the count.
    connect(&core_.outbox(), &Outbox::changed, this, &TfrmHome::showWaiting);
    connect(&core_.session(), &Session::changed, this, &TfrmHome::showWaiting);

    FormCreate();
}

TfrmHome::~TfrmHome() = default;

void TfrmHome::showWaiting()
{
    // With the song store closed no count is taken, and the label keeps whatever it showed before.
    if (!core_.songs().isOpen())
        return;
    // The user is copied by value, so the job counts for the user of this moment even if the
    // profile changes before the job runs.
    const QString user = core_.profile().user;
    auto job = core_.jobs().run([&outbox = core_.outbox(), user] { return outbox.waitingCount(user); });
    whenFinished(this, job, [this](const QFuture<int>& done) {
        try {
            // An error from the job surfaces here and clears the label. Example: 3 waiting shows
            // "Offline – 3 waiting", and 0 shows nothing.
            const int waiting = done.result();
            labelOutbox_->setText(waiting > 0 ? QString::fromUtf8("Offline – %1 waiting").arg(waiting) : QString());
        } catch (const std::exception&) {
            // The outbox says what failed where it is used; the status bar only counts.
            labelOutbox_->clear();
        }
    });
}

void TfrmHome::OutboxClick()
{
    showWindow(frmOutbox_);
}

void TfrmHome::FormCreate()
{
    const HomeController::StartUp start = controller_->formCreate();
    if (start.showMp3Sync)
        showMp3Sync();
}

void TfrmHome::buildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");

    // Adds the menu to the bar or to a parent menu, depending on the parent's type. The accessible
    // name drops the "&": "&File" becomes "File".
    auto menu = [](QWidget* parent, const char* name, const QString& caption) {
        QMenu* m = parent->inherits("QMenuBar") ? static_cast<QMenuBar*>(parent)->addMenu(caption)
                                                : static_cast<QMenu*>(parent)->addMenu(caption);
        m->setObjectName(name);
        m->setAccessibleName(QString(caption).remove('&'));
        return m;
    };
    auto item = [this](QMenu* m, const char* name, const QString& caption, void (TfrmHome::*handler)()) {
        // A single "&" would mark a shortcut letter; the captions show theirs literally.
        QAction* a = m->addAction(QString(caption).replace("&", "&&"));
        a->setObjectName(name);
        // Without a handler the item goes to MenuClick, which uses its object name as the page
        // key.
        if (handler)
            connect(a, &QAction::triggered, this,
                    [this, handler] { guarded(core_.prompts(), [&] { (this->*handler)(); }); });
        else
            connect(a, &QAction::triggered, this, [this, a] { guarded(core_.prompts(), [&] { MenuClick(a); }); });
        return a;
    };

    // Object names double as page keys once lower-cased: "menuViewNew" becomes "menuviewnew",
    // which opens "eventsnew?openview". A name with no entry in the table, such as "menuhome",
    // opens the index page with credentials.
    QMenu* file = menu(bar, "File1", "&File");
    item(file, "Calendar1", "Calendar", &TfrmHome::Calendar1Click);
    item(file, "menuHome", "Dashboard (Home)", nullptr);
    item(file, "menuConfig", "System Configuration", nullptr);
    item(file, "menuWebTools", "Web Tools & Setup", nullptr);
    file->addSeparator();
    item(file, "Config1", "App Settings", &TfrmHome::Config1Click);
    file->addSeparator();
    item(file, "Exit1", "Exit", &TfrmHome::Exit1Click);

    QMenu* view = menu(bar, "View1", "&View");
    item(view, "menuViewNew", "New Requests", nullptr);
    item(view, "menuPending", "Pending Events", nullptr);
    item(view, "menuBooked", "Booked Events", nullptr);
    view->addSeparator();
    QMenu* reminders = menu(view, "Reminders1", "Reminders");
    item(reminders, "menuAppointments", "Meetings", nullptr);
    item(reminders, "menuNextActions", "Next Actions", nullptr);
    item(reminders, "menuTasks", "Tasks", nullptr);
    item(reminders, "menuBlackouts", "Blackouts", nullptr);
    item(reminders, "menuChangeRequests", "Change Requests", nullptr);

    QMenu* create = menu(bar, "Create1", "&Create");
    item(create, "menuCreateAppointment", "Appointment", nullptr);
    item(create, "menuCreateEvent", "Event", nullptr);
    QMenu* resource = menu(create, "Resource1", "Resource");
    item(resource, "menuCreateClient", "Client", nullptr);
    item(resource, "menuCreateVenue", "Venue", nullptr);
    item(resource, "menuCreateResource", "Employee", nullptr);

    QMenu* music = menu(bar, "Music1", "&Music");
    item(music, "menuMusicTitle", "Music by Title", nullptr);
    item(music, "menumusicartist", "Music by Artist", nullptr);
    item(music, "menumusicdb", "Quorvel Database", nullptr);
    item(music, "ManageMusic1", "This Computer", &TfrmHome::ManageMusic1Click);

    QMenu* tools = menu(bar, "Tools1", "&Tools");
    item(tools, "menuCalendar", "Calendar", nullptr);
    item(tools, "menuReporting", "Reporting", nullptr);
    // This item stays hidden until showMp3Sync shows it.
    item(tools, "Mp3Sync1", "Mp3 Sync", &TfrmHome::Mp3Sync1Click)->setVisible(false);
    item(tools, "menuOutbox", "Outbox", &TfrmHome::OutboxClick);
    item(tools, "est1", "Test", &TfrmHome::myTestClick);

    QMenu* help = menu(bar, "Help1", "&Help");
    item(help, "menuFacebook", "Quorvel Facebook Group", nullptr);
    item(help, "menuInstructions", "Instructions", nullptr);
}

QAction* TfrmHome::menuItem(const QString& name) const
{
    // Returns null when no action has that object name, so names used elsewhere must match the
    // ones given in buildMenu.
    return findChild<QAction*>(name);
}

void TfrmHome::setWindows(QDialog* settings, QWidget* mp3, QWidget* musicSearch, TfrmVDJ* vdj, QWidget* outbox)
{
    // Any window may be null; showWindow and Config1Click skip a null window.
    frmOutbox_ = outbox;
    frmSettings_ = settings;
    frmMp3_ = mp3;
    frmMusicSearch_ = musicSearch;
    frmVDJ_ = vdj;
}

void TfrmHome::setCalendarView(QWidget* view, std::function<void()> shown)
{
    calendarShown_ = std::move(shown);
    // This cast holds because the constructor gave the central widget a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(centralWidget()->layout());
    // The current visibility is carried over, so a calendar that is already shown stays shown
    // after the swap.
    const bool visible = !panelToday_->isHidden();
    view->setObjectName("panelToday");
    layout->replaceWidget(panelToday_, view);
    // replaceWidget does not delete the old panel, so it is deleted here.
    delete panelToday_;
    panelToday_ = view;
    panelToday_->setVisible(visible);
}

void TfrmHome::showMp3Sync()
{
    menuItem("Mp3Sync1")->setVisible(true);
}

void TfrmHome::showBrowserView()
{
    panelToday_->hide();
    webBrowser_->show();
}

void TfrmHome::Calendar1Click()
{
    webBrowser_->hide();
    panelToday_->show();
    if (calendarShown_)
        calendarShown_();
}

void TfrmHome::MenuClick(QAction* sender)
{
    // Web-page items always switch back to the browser view before they navigate.
    showBrowserView();
    controller_->menuClick(sender->objectName());
}

void TfrmHome::showWindow(QWidget* window)
{
    if (!window)
        return;
    window->show();
    // Raising and activating bring a window that is already open to the front.
    window->raise();
    window->activateWindow();
}

void TfrmHome::Config1Click()
{
    // Runs modally; nothing happens until settings were given.
    if (frmSettings_)
        frmSettings_->exec();
}

void TfrmHome::ManageMusic1Click()
{
    showWindow(frmMusicSearch_);
}

void TfrmHome::Mp3Sync1Click()
{
    showWindow(frmMp3_);
}

void TfrmHome::myTestClick()
{
    // Showing a window that is already up only brings it forward; the test runs again all the same.
    const bool wasVisible = frmVDJ_ && frmVDJ_->isVisible();
    showWindow(frmVDJ_);
    // An already visible window gets no new show event, so FormActivate is called directly here.
    if (wasVisible)
        frmVDJ_->FormActivate();
}

void TfrmHome::Exit1Click()
{
    QApplication::quit();
}

void TfrmHome::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the event loop even while other top-level windows are still
    // open.
    event->accept();
    QApplication::quit();
}
