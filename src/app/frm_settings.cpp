/*
 * Lets the user edit the profile, then either sign in or save. FormActivate copies the profile
 * into the fields each time the dialog is shown. Save copies the fields back, closes the dialog,
 * stores the profile, and lets the home controller move to the start page. Authenticate sends the
 * typed credentials without waiting for the answer and disables both buttons until it comes back.
 * Only after a successful answer are the user, the password and the path refreshed and stored. The
 * two folder fields open a folder picker on a left click, Enter or Space.
 */
#include "frm_settings.h"

#include "application.h"
#include "frm_home.h"
#include "profile_store.h"
#include "prompts.h"
#include "service_commands.h"
#include "sign_in.h"
#include "web_browser.h"
#include "when_finished.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Shown both for a status other than 200 and for an answer that readSignInAnswer rejects.
const QString loginFailed = QStringLiteral("Unable to login - check username/password and try again");
}

TfrmSettings::TfrmSettings(TfrmHome& home, const ServiceSettings& settings, const ProfileStore& store, Prompts& prompts)
    : QDialog(&home), home_(home), profile_(home.profile()), settings_(settings), store_(store), prompts_(prompts)
{
    setObjectName("frmSettings");
    setWindowTitle("frmSettings");
    resize(672, 441);

    auto* header = new QLabel("Alpha Version 2 Config", this);
    header->setObjectName("LabelHeader");
    header->setTextFormat(Qt::PlainText);
    header->setWordWrap(true);
    QFont big = header->font();
    big.setPixelSize(32);
    header->setFont(big);

    auto field = [this](const char* name) {
        auto* f = new QLineEdit(this);
        f->setObjectName(name);
        f->setFixedWidth(401);
        return f;
    };
    fldUser_ = field("fldUser");
    fldPassword_ = field("fldPassword");
    fldPassword_->setEchoMode(QLineEdit::Password);
    fldPath_ = field("fldPath");
    // Read-only, so this field only takes values from the profile. ClickFocus keeps it out of the
    // Tab chain.
    fldPath_->setReadOnly(true);
    fldPath_->setFocusPolicy(Qt::ClickFocus);
    fldMusicPath_ = field("fldMusicPath");
    fldMusicPlaylist_ = field("fldMusicPlaylist");
    // The event filter below turns clicks and keys on these two fields into the folder picker.
    for (QLineEdit* picker : {fldMusicPath_, fldMusicPlaylist_})
        picker->installEventFilter(this);

    chkVDJ_ = new QCheckBox("Use Virtual DJ Database Instead", this);
    chkVDJ_->setObjectName("chkVDJ");
    chkM3U8_ = new QCheckBox("Also write M3U8", this);
    chkM3U8_->setObjectName("chkM3U8");
    chkM3U8_->setAccessibleName("Also write M3U8 playlists");
    chkRekordbox_ = new QCheckBox("Also write rekordbox XML", this);
    chkRekordbox_->setObjectName("chkRekordbox");
    chkRekordbox_->setAccessibleName("Also write a rekordbox XML playlist file");
    button2_ = new QPushButton("Authenticate", this);
    button2_->setObjectName("Button2");
    button1_ = new QPushButton("Save", this);
    button1_->setObjectName("Button1");
    // Without auto-default, pressing Enter in a field presses neither Save nor Authenticate.
    button1_->setAutoDefault(false);
    button2_->setAutoDefault(false);

    auto* form = new QFormLayout;
    auto row = [&](const char* labelName, const QString& caption, QLineEdit* f) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(labelName);
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPixelSize(16);
        label->setFont(font);
        label->setBuddy(f);
        f->setAccessibleName(caption);
        form->addRow(label, f);
    };
    row("Label3", "Quorvel Username", fldUser_);
    row("Label4", "Quorvel Password", fldPassword_);
    row("Label1", "Quorvel Filepath", fldPath_);
    row("Label2", "Music Folder ROOT", fldMusicPath_);
    row("Label5", "Playlist Folder ROOT", fldMusicPlaylist_);
    form->addRow(QString(), chkVDJ_);
    form->addRow(QString(), chkM3U8_);
    form->addRow(QString(), chkRekordbox_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button2_);
    buttons->addWidget(button1_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);

    // The tab order leaves out fldPath_, which is read-only.
    setTabOrder(fldUser_, fldPassword_);
    setTabOrder(fldPassword_, fldMusicPath_);
    setTabOrder(fldMusicPath_, fldMusicPlaylist_);
    setTabOrder(fldMusicPlaylist_, chkVDJ_);
    setTabOrder(chkVDJ_, chkM3U8_);
    setTabOrder(chkM3U8_, chkRekordbox_);
    setTabOrder(chkRekordbox_, button2_);
    setTabOrder(button2_, button1_);

    connect(button2_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { Button2Click(); }); });
    connect(button1_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { Button1Click(); }); });
}

void TfrmSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The fields are reloaded on every show, so edits left unsaved when the dialog was last closed
    // are dropped.
    FormActivate();
    fldUser_->setFocus();
}

bool TfrmSettings::eventFilter(QObject* watched, QEvent* event)
{
    // Any other watched object gives null here and falls through to the base filter.
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && (field == fldMusicPath_ || field == fldMusicPlaylist_)) {
        const bool click =
            event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        // Keyboard users open the picker with Enter or Space.
        const bool key =
            event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                                  static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter ||
                                                  static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space);
        if (click || key) {
            guarded(prompts_, [&] { field == fldMusicPath_ ? fldMusicPathClick() : fldMusicPlaylistClick(); });
            // The event is consumed, so Space or Enter is not typed into the field.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSettings::FormActivate()
{
    fldPath_->setText(profile_.path);
    fldMusicPath_->setText(profile_.folder);
    fldUser_->setText(profile_.user);
    fldPassword_->setText(profile_.password);
    fldMusicPlaylist_->setText(profile_.playlist);
    chkVDJ_->setChecked(profile_.use_vdj);
    // The checkbox is hidden when no database folder is known, but it is still set from the
    // profile and saved.
    chkVDJ_->setVisible(!profile_.folder_vdj.isEmpty());
    chkM3U8_->setChecked(profile_.write_m3u8);
    chkRekordbox_->setChecked(profile_.write_rekordbox);
}

void TfrmSettings::pickFolderInto(QLineEdit* field)
{
    // The field takes whatever the picker returns. A cancelled dialog returns an empty string,
    // which clears the field.
    field->setText(prompts_.pickFolder("Select Folder Containing Music"));
}

void TfrmSettings::fldMusicPathClick()
{
    pickFolderInto(fldMusicPath_);
}

void TfrmSettings::fldMusicPlaylistClick()
{
    pickFolderInto(fldMusicPlaylist_);
}

void TfrmSettings::Button2Click()
{
    // A second click while an answer is still pending is ignored.
    if (signingIn_)
        return;
    // The answer is judged for the credentials that were sent, whatever the fields hold by then.
    const QString user = fldUser_->text();
    const QString password = fldPassword_->text();
    const QFuture<HttpAnswer> answer = signIn(signInClient_, settings_, user, password);
    showBusy(true);
    whenFinished(this, answer, [this, user, password](const QFuture<HttpAnswer>& done) {
        // Busy is cleared before the answer is judged, so the buttons come back even if signedIn
        // raises an error.
        showBusy(false);
        guarded(prompts_, [&] { signedIn(resultOf(done), user, password); });
    });
}

void TfrmSettings::showBusy(bool busy)
{
    signingIn_ = busy;
    button2_->setEnabled(!busy);
    // Save now would store the profile while the answer may still change it.
    button1_->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TfrmSettings::signedIn(const HttpAnswer& answer, const QString& user, const QString& password)
{
    TResults results;
    // A status of 200 alone is not enough; readSignInAnswer must also accept the answer.
    if (answer.status != 200 || !readSignInAnswer(answer, results, profile_)) {
        prompts_.inform(loginFailed);
        return;
    }
    // These are the credentials that were sent, not what the fields hold now.
    profile_.user = user;
    profile_.password = password;
    // The path is shown again from the profile, which the answer may have changed.
    fldPath_->setText(profile_.path);
    // Stored at once, without Save; other edits in the dialog stay unsaved.
    store_.saveProfile(profile_);
    prompts_.inform("Authenticated - Close Window");
}

void TfrmSettings::Button1Click()
{
    profile_.folder = fldMusicPath_->text();
    profile_.path = fldPath_->text();
    profile_.user = fldUser_->text();
    profile_.password = fldPassword_->text();
    profile_.playlist = fldMusicPlaylist_->text();
    profile_.use_vdj = chkVDJ_->isChecked();
    profile_.write_m3u8 = chkM3U8_->isChecked();
    profile_.write_rekordbox = chkRekordbox_->isChecked();
    // The dialog closes first; the profile is stored afterwards.
    accept();
    store_.saveProfile(profile_);
    // The browser's current address decides in settingsSaved whether the start page replaces the
    // instructions page.
    const QString noted = home_.webBrowser()->currentUrl();
    if (home_.controller().settingsSaved(noted))
        home_.showMp3Sync();
}
