/*
 * Builds the today panel: a month calendar with its own header, the list of the chosen day's
 * events, and on the right the picked event with its requests and the actions on it. The view owns
 * an EventCalendar, calendar_, which does the loading. The view feeds it day changes and row
 * clicks and redraws on its pickedChanged, busyChanged, offlineChanged and failed signals. Long
 * actions run on jobs_ and report back through whenFinished. Each sets a flag that showBusy reads
 * to set the cursor and enable the buttons, and each user action runs its handler through guarded
 * with prompts_.
 */
#include "calendar_view.h"

#include "choose_file_dialog.h"
#include "error_guard.h"
#include "gig_check.h"
#include "gig_check_dialog.h"
#include "history_upload.h"
#include "job_runner.h"
#include "outbox.h"
#include "playlist_builder.h"
#include "prompts.h"
#include "request_match_model.h"
#include "song_repository.h"
#include "when_finished.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The event list's column titles differ from the answer's member names.
class TitledColumns : public QIdentityProxyModel {
public:
    // Replaces only the horizontal display headers it has titles for; everything else comes from
    // the source model unchanged.
    TitledColumns(QStringList titles, QObject* parent) : QIdentityProxyModel(parent), titles_(std::move(titles)) {}
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // A column beyond the titles, such as a sixth, falls back to the source's own header.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles_.size())
            return titles_[section];
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    QStringList titles_;
};

// Days of the months before and after are left blank, as on a paper month.
class MonthCalendar : public QCalendarWidget {
public:
    using QCalendarWidget::QCalendarWidget;

protected:
    // Out-of-month cells are painted with the base colour, so they look empty. They can still be
    // clicked, which the selectionChanged handler undoes.
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override
    {
        if (date.month() != monthShown() || date.year() != yearShown()) {
            painter->fillRect(rect, palette().base());
            return;
        }
        QCalendarWidget::paintCell(painter, rect, date);
    }
};

// Returns a copy of base with a pixel size, so the text fits the fixed pixel sizes given to the
// widgets.
QFont pixelFont(const QFont& base, int pixels)
{
    QFont f = base;
    f.setPixelSize(pixels);
    return f;
}

// Read-only, whole-row selection and no row numbers; the caller sets the selection mode and the
// model.
QTableView* grid(QWidget* parent, const char* name, const QString& accessibleName)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setAccessibleName(accessibleName);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setFont(pixelFont(view->font(), 19));
    return view;
}

}  // namespace

// calendar_ is built in the initialiser list from service and profile. Its events() and requests()
// models are wired to the grids below, so it must exist before they are.
TCalendarView::TCalendarView(ServiceCommands& service, Tprofile& profile, SongRepository& database, JobRunner& jobs,
                             Prompts& prompts, QWidget* parent)
    : QWidget(parent),
      profile_(profile),
      database_(database),
      jobs_(jobs),
      prompts_(prompts),
      calendar_(service, profile)
{
    setObjectName("panelToday");

    auto* panel1 = new QWidget(this);
    panel1->setObjectName("Panel1");
    panel1->setFixedWidth(472);
    auto* panel3 = new QFrame(panel1);
    panel3->setObjectName("Panel3");
    panel3->setFrameShape(QFrame::Box);
    panel3->setFixedSize(465, 81);
    button3_ = new QPushButton("<<", panel3);
    button3_->setObjectName("Button3");
    button3_->setAccessibleName("Previous month");
    // The label reads "January" until selectionChanged first reaches calendarHomeChange; the
    // setSelectedDate below runs before that signal is connected.
    calendarHomeLabel_ = new QLabel("January", panel3);
    calendarHomeLabel_->setObjectName("calendarHomeLabel");
    calendarHomeLabel_->setFixedSize(240, 41);
    calendarHomeLabel_->setAlignment(Qt::AlignCenter);
    calendarHomeLabel_->setFont(pixelFont(font(), 24));
    calendarHomeLabel_->setTextFormat(Qt::PlainText);
    button2_ = new QPushButton(">>", panel3);
    button2_->setObjectName("Button2");
    button2_->setAccessibleName("Next month");
    auto* header = new QHBoxLayout(panel3);
    header->addWidget(button3_);
    header->addStretch();
    header->addWidget(calendarHomeLabel_);
    header->addStretch();
    header->addWidget(button2_);

    calendarHome_ = new MonthCalendar(panel1);
    calendarHome_->setObjectName("calendarHome");
    calendarHome_->setAccessibleName("Calendar");
    calendarHome_->setFixedSize(465, 302);
    calendarHome_->setFirstDayOfWeek(Qt::Sunday);
    calendarHome_->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    calendarHome_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Hidden because button3_, calendarHomeLabel_ and button2_ take the place of the built-in
    // navigation bar.
    calendarHome_->setNavigationBarVisible(false);
    calendarHome_->setSelectedDate(QDate::currentDate());
    // shown_ is the date whose month is on screen; the selectionChanged handler compares every new
    // selection against it.
    shown_ = calendarHome_->selectedDate();

    // Shown while the list or the picked event is the one kept from the last load; its text changes, so
    // a screen reader reads the text itself.
    labelOffline_ = new QLabel(panel1);
    labelOffline_->setObjectName("labelOffline");
    labelOffline_->setTextFormat(Qt::PlainText);
    labelOffline_->setFont(pixelFont(font(), 16));
    labelOffline_->hide();

    DBGrid1_ = grid(panel1, "DBGrid1", "Events");
    DBGrid1_->setFont(pixelFont(font(), 16));
    DBGrid1_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Five titles for the five source columns; the fifth, unid, is hidden below.
    DBGrid1_->setModel(new TitledColumns({"Start Time", "End Time", "Event Name", "status", "unid"}, DBGrid1_));
    // This static_cast is valid because the model just set is a TitledColumns, which is a
    // QIdentityProxyModel.
    static_cast<QIdentityProxyModel*>(DBGrid1_->model())->setSourceModel(&calendar_.events());
    // Widths for the four visible columns only; column 4 is hidden.
    const int eventWidths[] = {100, 100, 450, 120};
    for (int c = 0; c < 4; ++c)
        DBGrid1_->setColumnWidth(c, eventWidths[c]);
    DBGrid1_->setColumnHidden(4, true);

    auto* left = new QVBoxLayout(panel1);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(panel3);
    left->addWidget(calendarHome_);
    left->addWidget(labelOffline_);
    left->addWidget(DBGrid1_, 1);

    auto* panel2 = new QWidget(this);
    panel2->setObjectName("Panel2");
    DBTextTitle_ = new QLabel(panel2);
    DBTextTitle_->setObjectName("DBTextTitle");
    DBTextTitle_->setFixedHeight(54);
    DBTextTitle_->setAlignment(Qt::AlignCenter);
    DBTextTitle_->setFont(pixelFont(font(), 32));
    DBTextTitle_->setStyleSheet("color: aqua;");
    // The service's texts are shown as they are: a name with "<b>" in it is no markup.
    DBTextTitle_->setTextFormat(Qt::PlainText);
    eventDate_ = new QLabel(panel2);
    eventDate_->setObjectName("eventDate");
    eventDate_->setFixedHeight(81);
    eventDate_->setAlignment(Qt::AlignCenter);
    eventDate_->setFont(pixelFont(font(), 21));
    eventDate_->setTextFormat(Qt::PlainText);
    button1_ = new QPushButton("Create Playlists", panel2);
    button1_->setObjectName("Button1");
    button4_ = new QPushButton("Upload Played List", panel2);
    button4_->setObjectName("Button4");
    btnChooseFile_ = new QPushButton(QString::fromUtf8("Choose File…"), panel2);
    btnChooseFile_->setObjectName("btnChooseFile");
    btnChooseFile_->setAccessibleName(QString::fromUtf8("Choose File…"));
    btnChooseFile_->setToolTip("Choose the library's file for the selected request");
    btnGigCheck_ = new QPushButton("Gig Check", panel2);
    btnGigCheck_->setObjectName("btnGigCheck");
    btnGigCheck_->setAccessibleName("Gig Check");
    btnGigCheck_->setToolTip("What the picked event still misses");
    DBGridRequest_ = grid(panel2, "DBGridRequest", "Requested songs");
    DBGridRequest_->setFont(pixelFont(font(), 15));
    DBGridRequest_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The grid shows RequestMatchModel, which presents the calendar's requests table with match
    // columns added.
    matches_ = new RequestMatchModel(calendar_.requests(), database_, jobs_, prompts_, this);
    DBGridRequest_->setModel(matches_);
    const JsonTable& requests = calendar_.requests();
    const std::pair<const char*, int> shownRequests[] = {
        {"title", 350}, {"artist", 300}, {"album", 200}, {"category", 200}};
    // Every column of the requests table is hidden, then four are shown again by name, so any
    // other column of the table stays hidden.
    for (int c = 0; c < requests.columnCount(); ++c)
        DBGridRequest_->setColumnHidden(c, true);
    for (const auto& [name, width] : shownRequests) {
        DBGridRequest_->setColumnHidden(requests.columnIndex(name), false);
        DBGridRequest_->setColumnWidth(requests.columnIndex(name), width);
    }
    // Widths for the columns the match model adds, each found through matches_->column.
    const std::pair<RequestMatchModel::Added, int> matchWidths[] = {
        {RequestMatchModel::File, 350}, {RequestMatchModel::Match, 90}, {RequestMatchModel::Why, 300}};
    for (const auto& [added, width] : matchWidths)
        DBGridRequest_->setColumnWidth(matches_->column(added), width);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button1_);
    buttons->addSpacing(12);
    buttons->addWidget(button4_);
    buttons->addSpacing(12);
    buttons->addWidget(btnChooseFile_);
    buttons->addSpacing(12);
    buttons->addWidget(btnGigCheck_);
    buttons->addStretch();
    auto* right = new QVBoxLayout(panel2);
    right->addWidget(DBTextTitle_);
    right->addWidget(eventDate_);
    right->addLayout(buttons);
    right->addWidget(DBGridRequest_, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel1);
    layout->addWidget(panel2, 1);

    // reverting_ stops the handler from reacting to its own setSelectedDate. stepping_, set by
    // stepTo, lets a selection move into another month.
    connect(calendarHome_, &QCalendarWidget::selectionChanged, this, [this] {
        if (reverting_)
            return;
        const QDate chosen = calendarHome_->selectedDate();
        // A click on a blank cell (a day of the month before or after) changes nothing.
        if (chosen.month() != shown_.month() || chosen.year() != shown_.year()) {
            if (!stepping_) {
                reverting_ = true;
                // Clicking a day of another month also turns the page, so the page is turned back
                // as well as the selection.
                calendarHome_->setSelectedDate(shown_);
                calendarHome_->setCurrentPage(shown_.year(), shown_.month());
                reverting_ = false;
                return;
            }
        }
        // Updated before the load, so later clicks are compared against the month now shown.
        shown_ = chosen;
        guarded(prompts_, [this] { calendarHomeChange(); });
    });
    connect(button2_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { Button2Click(); }); });
    connect(button3_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { Button3Click(); }); });
    // Only a mouse click on a cell loads an event; moving through the rows with the keyboard does not.
    connect(DBGrid1_, &QTableView::clicked, this,
            [this](const QModelIndex& index) { guarded(prompts_, [&] { DBGrid1CellClick(index.row()); }); });
    connect(button1_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { Button1Click(); }); });
    connect(button4_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { Button4Click(); }); });
    connect(btnChooseFile_, &QPushButton::clicked, this,
            [this] { guarded(prompts_, [this] { btnChooseFileClick(); }); });
    connect(btnGigCheck_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { btnGigCheckClick(); }); });

    // The picked event, errors, busy state and offline state each reach the view only through
    // these signals.
    connect(&calendar_, &EventCalendar::pickedChanged, this, &TCalendarView::showPickedEvent);
    connect(&calendar_, &EventCalendar::failed, this, [this](const QString& message) { prompts_.inform(message); });
    connect(&calendar_, &EventCalendar::busyChanged, this, &TCalendarView::showBusy);
    connect(&calendar_, &EventCalendar::offlineChanged, this, &TCalendarView::showOffline);
}

// answered tells the outbox the service replied, but only while calendar_ reports no offline time,
// that is, when offlineSince is invalid.
void TCalendarView::setOutbox(Outbox* outbox)
{
    outbox_ = outbox;
    const auto answered = [this] {
        if (outbox_ && !calendar_.offlineSince().isValid())
            outbox_->serviceAnswered();
    };
    connect(&calendar_, &EventCalendar::eventsChanged, this, answered);
    // An empty pick, as after a failed load, does not count as an answer.
    connect(&calendar_, &EventCalendar::pickedChanged, this, [answered](const PickedEvent& picked) {
        if (!picked.isEmpty())
            answered();
    });
}

void TCalendarView::Calendar1Click()
{
    calendarHomeChange();
}

// Sets the month label first, then asks calendar_ to load the selected day.
void TCalendarView::calendarHomeChange()
{
    const QDate day = calendarHome_->selectedDate();
    calendarHomeLabel_->setText(EventCalendar::monthLabel(day));
    calendar_.calendarHomeChange(day);
}

// Done's destructor clears stepping_ even if a step throws, so clicks on blank cells are reverted
// again afterwards. Each step turns the page before selecting, and the selectionChanged handler
// accepts each new date because stepping_ is true.
void TCalendarView::stepTo(const std::vector<QDate>& steps)
{
    stepping_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{stepping_};
    // Each step can emit selectionChanged and so load that day.
    for (const QDate& d : steps) {
        calendarHome_->setCurrentPage(d.year(), d.month());
        calendarHome_->setSelectedDate(d);
    }
}

void TCalendarView::Button2Click()
{
    stepTo(EventCalendar::nextMonthSteps(calendarHome_->selectedDate()));
}

void TCalendarView::Button3Click()
{
    stepTo(EventCalendar::previousMonthSteps(calendarHome_->selectedDate()));
}

// The row is passed as it is; calendar_.pickEvent decides what it loads.
void TCalendarView::DBGrid1CellClick(int row)
{
    calendar_.pickEvent(row);
}

void TCalendarView::showPickedEvent(const PickedEvent& picked)
{
    // Set before the empty check, so an empty pick also blanks the title and the date.
    DBTextTitle_->setText(picked.name);
    eventDate_->setText(picked.start);
    // A pick that failed leaves no event; the list says so rather than show a row as chosen.
    if (picked.isEmpty()) {
        DBGrid1_->clearSelection();
        matches_->clear();
        return;
    }
    // Matches are recomputed for the new event's requests.
    matches_->rematch(picked.requests);
}

void TCalendarView::showBusy()
{
    // The cursor shows busy while any load or job runs; choosing_ does not affect it, because the
    // file dialog is visible on screen.
    const bool busy = calendar_.isBusy() || creatingPlaylists_ || uploading_ || checking_;
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    // Each button is disabled while a pick is loading and while its own job runs, so the same
    // action cannot start twice while the others stay available.
    button1_->setEnabled(!calendar_.loadingPick() && !creatingPlaylists_);
    button4_->setEnabled(!calendar_.loadingPick() && !uploading_);
    btnChooseFile_->setEnabled(!calendar_.loadingPick() && !choosing_);
    btnGigCheck_->setEnabled(!calendar_.loadingPick() && !checking_);
}

void TCalendarView::showOffline()
{
    const QDateTime since = calendar_.offlineSince();
    labelOffline_->setVisible(since.isValid());
    labelOffline_->setText(since.isValid() ? EventCalendar::offlineLine(since) : QString());
}

void TCalendarView::Button1Click()
{
    // The event is copied, so a later pick does not change what this job builds.
    const PickedEvent event = calendar_.picked();
    requireEventName(event.name);
    // Looking up every request in a large library takes a while; the window stays usable meanwhile.
    const PlaylistFormats formats{profile_.write_m3u8, profile_.write_rekordbox};
    // The job gets copies of the event, the playlist folder and the formats, taken now; the
    // database is captured by reference.
    auto job = jobs_.run([&database = database_, event, folder = profile_.playlist, formats]() -> QString {
        try {
            PlaylistBuilder(database).createPlaylists(event, folder, formats);
            return {};
        } catch (const std::exception& e) {
            // Exceptions become the job's text result, so an empty result means success and any
            // other text is the message.
            return QString::fromUtf8(e.what());
        }
    });
    creatingPlaylists_ = true;
    showBusy();
    whenFinished(this, job, [this](const QFuture<QString>& done) {
        // The flag is cleared and the buttons restored before any message is shown.
        creatingPlaylists_ = false;
        showBusy();
        // With no result, for example after a cancel, nothing is shown.
        if (done.resultCount() > 0 && !done.result().isEmpty())
            prompts_.inform(done.result());
    });
}

void TCalendarView::Button4Click()
{
    const PickedEvent& event = calendar_.picked();
    std::optional<PlayedListUpload> upload = prepareUpload(prompts_, event.start, event.id, profile_);
    // prepareUpload returns nothing when the upload should not go ahead; in that case no job
    // starts.
    if (!upload)
        return;
    upload->eventName = event.name;
    upload->outbox = outbox_;
    // The upload is copied into the job, so the job does not depend on the optional after this
    // method returns.
    auto job = jobs_.run([upload = *upload] { return uploadPlayedList(upload); });
    uploading_ = true;
    showBusy();
    whenFinished(this, job, [this](const QFuture<UploadOutcome>& done) {
        uploading_ = false;
        showBusy();
        if (done.resultCount() == 0)
            return;
        // result() rethrows an exception raised in the job, and tell may throw as well; either way
        // the exception text is shown.
        try {
            done.result().tell(prompts_);
        } catch (const std::exception& e) {
            prompts_.inform(QString::fromUtf8(e.what()));
        }
    });
}

void TCalendarView::btnChooseFileClick()
{
    const PickedEvent& event = calendar_.picked();
    requireEventName(event.name);
    // The grid allows several rows selected: the one the DJ clicked last is the one acted on.
    const QItemSelectionModel* selection = DBGridRequest_->selectionModel();
    // Chooses the current row if it is still selected, otherwise the first of the selected rows,
    // otherwise -1. For example, if rows 2 and 5 are selected and 5 was clicked last, row 5 is
    // used.
    const int current = selection->currentIndex().row();
    const QModelIndexList selected = selection->selectedRows();
    const int row = current >= 0 && selection->isRowSelected(current) ? current
                    : selected.isEmpty()                              ? -1
                                                                      : selected.first().row();
    // The row indexes event.requests directly, so it is checked against that vector's size.
    if (row < 0 || static_cast<std::size_t>(row) >= event.requests.size())
        throw std::runtime_error("No request is selected. Select a request in the list first, then choose its file.");
    auto* dialog = new TChooseFileDialog(event.requests[static_cast<std::size_t>(row)], database_, jobs_, profile_,
                                         prompts_, this);
    // The dialog deletes itself on close; open() shows it without blocking this method.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The choice wins over every tier: the grid shows the event's matches again.
    connect(dialog, &TChooseFileDialog::choiceStored, this, [this] {
        if (!calendar_.picked().isEmpty())
            matches_->rematch(calendar_.picked().requests);
    });
    // finished is emitted however the dialog closes, so choosing_ is cleared and Choose File is
    // enabled again.
    connect(dialog, &QDialog::finished, this, [this] {
        choosing_ = false;
        showBusy();
    });
    choosing_ = true;
    showBusy();
    dialog->open();
}

void TCalendarView::btnGigCheckClick()
{
    // Copied, so the job checks the event that was picked at the click.
    const PickedEvent event = calendar_.picked();
    requireEventName(event.name);
    auto job = jobs_.run([&database = database_, event] { return GigCheck(database).check(event); });
    checking_ = true;
    showBusy();
    // The name is captured now, so the report is titled with the checked event even if another is
    // picked in the meantime.
    whenFinished(this, job, [this, name = event.name](const QFuture<GigReport>& done) {
        checking_ = false;
        showBusy();
        try {
            // result() rethrows an exception raised in the job, which leads to the message below
            // instead of a dialog.
            auto* dialog = new TGigCheckDialog(name, done.result(), this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->open();
        } catch (const std::exception& e) {
            prompts_.inform(QString("Gig Check could not read the music database: %1. Check that the database file "
                                    "is there and readable, then try again.")
                                .arg(QString::fromUtf8(e.what())));
        }
    });
}
