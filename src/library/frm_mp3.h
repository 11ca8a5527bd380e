#pragma once

#include "music_sync.h"

#include <QWidget>

class JobRunner;
class QCheckBox;
class Prompts;
class QLabel;
class QLineEdit;
class QPushButton;
struct ServiceSettings;
struct Tprofile;

// The MP3 sync window: pushes the songs of the music folder to the service and keeps the identifier it
// answers in each file.
class TfrmMp3 : public QWidget {
    Q_OBJECT
public:
    // The runner outlives the window.
    TfrmMp3(const ServiceSettings& settings, JobRunner& jobs, Tprofile& profile, Prompts& prompts,
            QWidget* parent = nullptr);

    Mp3Sync& sync() { return sync_; }

    // Each time the window becomes the active one: the status and the request address.
    void FormActivate();
    // "Sync Music": refused while a run is in flight. Sends only the files changed since they were sent
    // while "Only changed songs" is ticked.
    void btnSyncClick();

protected:
    bool event(QEvent* event) override;
    // During a run: asks whether to stop; No keeps the window open and the run going.
    void closeEvent(QCloseEvent* event) override;

private:
    void showSong(const Tsong& song);
    void ended(const Mp3SyncReport& report);

    const ServiceSettings& settings_;
    Tprofile& profile_;
    Prompts& prompts_;

    QWidget* panelMP3_;
    QLabel* labelSync_;
    QLineEdit* fldTitle_;
    QLineEdit* fldArtist_;
    QLineEdit* fldAlbum_;
    QLineEdit* fldUnid_;
    QPushButton* btnSync_;
    QCheckBox* chkOnlyChanged_;
    // How far a stopped run got, when it ended with the window closed: shown at the next activation
    // in place of "Waiting for SYNC".
    QString unseenEnd_;
    // Last: a run in flight is cut off before the controls go.
    Mp3Sync sync_;
};
