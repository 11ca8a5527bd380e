/*
 * A window that starts a music sync through sync_ and shows its progress. The callbacks handed to
 * sync_ fill the status label and the four read-only song fields as the run goes on. They
 * re-enable the button when the run completes, is declined or fails. Every activation resets the
 * status line and sets the account again. A run stopped by closing the window leaves its status in
 * unseenEnd_, shown at the next activation. Closing while a run is going asks for confirmation
 * first and then stops the run.
 */
#include "frm_mp3.h"

#include "error_guard.h"
#include "prompts.h"
#include "service_settings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

TfrmMp3::TfrmMp3(const ServiceSettings& settings, JobRunner& jobs, Tprofile& profile, Prompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window),
      settings_(settings),
      profile_(profile),
      prompts_(prompts),
      sync_(jobs, profile, prompts_,
            {.found = [this](int files) { labelSync_->setText(QString::number(files) + " Songs found"); },
             .sending = [this](const Tsong& song) { showSong(song); },
             .complete = [this](const Mp3SyncReport& report) { ended(report); },
             .declined =
                 [this] {
                     labelSync_->setText("Waiting for SYNC");
                     btnSync_->setEnabled(true);
                     showSong({});
                 },
             .failed =
                 [this](const QString& error) {
                     // The fields keep the song the run ended at.
                     labelSync_->setText(error);
                     btnSync_->setEnabled(true);
                     prompts_.inform(error);
                 }})
{
    setObjectName("frmMp3");
    setWindowTitle("MP3 Quorvel Sync");
    resize(539, 380);

    panelMP3_ = new QWidget(this);
    panelMP3_->setObjectName("panelMP3");
    labelSync_ = new QLabel(panelMP3_);
    labelSync_->setObjectName("labelSync");
    QFont large = labelSync_->font();
    // The program's font is sized in pixels, and then a point size reads as -1.
    if (large.pixelSize() > 0)
        large.setPixelSize(large.pixelSize() * 9 / 5);
    else
        large.setPointSizeF(large.pointSizeF() * 1.8);
    labelSync_->setFont(large);
    labelSync_->setWordWrap(true);
    // Its errors carry addresses and answers as they came from the settings and the service: text to
    // show as it stands, never markup.
    labelSync_->setTextFormat(Qt::PlainText);

    auto* fields = new QFormLayout;
    // Each field is read-only, has its label set as buddy and takes the caption as its accessible
    // name; the pair goes into the form layout as one row.
    const auto field = [&](const char* name, const char* caption) {
        auto* edit = new QLineEdit(panelMP3_);
        edit->setObjectName(name);
        edit->setReadOnly(true);
        auto* label = new QLabel(caption, panelMP3_);
        label->setBuddy(edit);
        edit->setAccessibleName(caption);
        fields->addRow(label, edit);
        return edit;
    };
    fldTitle_ = field("fldTitle", "Title");
    fldArtist_ = field("fldArtist", "Artist");
    fldAlbum_ = field("fldAlbum", "Album");
    fldUnid_ = field("fldUnid", "UNID");

    auto* panel = new QVBoxLayout(panelMP3_);
    panel->addWidget(labelSync_);
    panel->addLayout(fields);

    auto* note = new QLabel("Sync will create and update your Quorvel Database with songs found on this machine.  It "
                            "will not create a local database!",
                            this);
    note->setObjectName("labelNote");
    note->setWordWrap(true);

    btnSync_ = new QPushButton("Sync Music", this);
    btnSync_->setObjectName("btnSync");
    QFont bold = btnSync_->font();
    bold.setBold(true);
    btnSync_->setFont(bold);

    chkOnlyChanged_ = new QCheckBox("Only changed songs", this);
    chkOnlyChanged_->setObjectName("chkOnlyChanged");
    chkOnlyChanged_->setAccessibleName("Only changed songs");
    chkOnlyChanged_->setChecked(true);
    auto* run = new QHBoxLayout;
    run->addStretch();
    run->addWidget(btnSync_);
    run->addWidget(chkOnlyChanged_);
    run->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panelMP3_);
    layout->addWidget(note);
    layout->addLayout(run);
    layout->addStretch();

    // The click handler runs inside guarded with prompts_, in the same way as activation.
    connect(btnSync_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { btnSyncClick(); }); });
}

bool TfrmMp3::event(QEvent* event)
{
    // Activation is caught in the generic event handler, and the event is always passed on to
    // QWidget afterwards.
    if (event->type() == QEvent::WindowActivate)
        guarded(prompts_, [this] { FormActivate(); });
    return QWidget::event(event);
}

void TfrmMp3::FormActivate()
{
    // std::exchange shows the stored end status once and empties it, so the next activation shows
    // the waiting text.
    labelSync_->setText(unseenEnd_.isEmpty() ? QString("Waiting for SYNC") : std::exchange(unseenEnd_, QString()));
    // The account is rebuilt from the current settings and profile on every activation.
    sync_.setAccount(mp3SyncAccount(settings_.publicSite, profile_));
}

void TfrmMp3::closeEvent(QCloseEvent* event)
{
    // A run that is already stopping is not asked about again; the window simply closes.
    if (sync_.running() && !sync_.stopping()) {
        if (!prompts_.confirm("Sync is still running.  Do you want to stop?")) {
            event->ignore();
            return;
        }
        // The close then goes ahead. If the run's report arrives while the window is hidden, ended
        // keeps the status in unseenEnd_.
        sync_.stop();
    }
    QWidget::closeEvent(event);
}

void TfrmMp3::ended(const Mp3SyncReport& report)
{
    const QString status = mp3SyncStatus(report);
    labelSync_->setText(status);
    btnSync_->setEnabled(true);
    showSong({});
    // A run stopped by closing the window ends out of sight; the DJ sees how far it got on coming back.
    if (report.stopped && !isVisible())
        unseenEnd_ = status;
    // Problems go to a prompt only when the report is not clean, after the status has been shown.
    if (!report.clean())
        prompts_.inform(mp3SyncProblems(report));
}

void TfrmMp3::btnSyncClick()
{
    // Ignores a click that arrives while a run is going, even though the button is disabled during
    // a run.
    if (sync_.running())
        return;
    // Clearing here keeps an end status from an earlier stopped run from showing at the next
    // activation.
    unseenEnd_.clear();
    btnSync_->setEnabled(false);
    labelSync_->setText("Searching - Please Wait");
    sync_.syncMusicFolder(chkOnlyChanged_->isChecked() ? SyncScope::OnlyChanged : SyncScope::Everything);
}

void TfrmMp3::showSong(const Tsong& song)
{
    // An empty song, as passed on completion or decline, clears all four fields.
    fldTitle_->setText(song.title);
    fldArtist_->setText(song.artist);
    fldAlbum_->setText(song.album);
    fldUnid_->setText(song.unid);
}
