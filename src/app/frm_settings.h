#pragma once

#include "http_client.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class ProfileStore;
class Prompts;
class TfrmHome;
struct ServiceSettings;
struct Tprofile;

// Settings and sign-in: the service account, the music and playlist folders, the VirtualDJ choice and
// the playlists Create Playlists writes for other DJ software.
class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    TfrmSettings(TfrmHome& home, const ServiceSettings& settings, const ProfileStore& store, Prompts& prompts);

    void FormActivate();
    void Button2Click();  // Authenticate
    void Button1Click();  // Save
    void fldMusicPathClick();
    void fldMusicPlaylistClick();

    HttpClient& signInClient() { return signInClient_; }
    // Authenticate sent its request and waits for the answer; the window stays usable but for its buttons.
    bool signingIn() const { return signingIn_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pickFolderInto(QLineEdit* field);
    void signedIn(const HttpAnswer& answer, const QString& user, const QString& password);
    void showBusy(bool busy);

    TfrmHome& home_;
    Tprofile& profile_;
    const ServiceSettings& settings_;
    const ProfileStore& store_;
    Prompts& prompts_;
    HttpClient signInClient_;
    bool signingIn_ = false;

    QLineEdit* fldUser_;
    QLineEdit* fldPassword_;
    QLineEdit* fldPath_;
    QLineEdit* fldMusicPath_;
    QLineEdit* fldMusicPlaylist_;
    QCheckBox* chkVDJ_;
    QCheckBox* chkM3U8_;
    QCheckBox* chkRekordbox_;
    QPushButton* button2_;
    QPushButton* button1_;
};
