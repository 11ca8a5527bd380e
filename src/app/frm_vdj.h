#pragma once

#include "profile.h"

#include <QWidget>

class Prompts;

// A test window for the VirtualDJ link: each time it is brought up it shows the file path of the first
// song in VirtualDJ's database.
class TfrmVDJ : public QWidget {
    Q_OBJECT
public:
    TfrmVDJ(const Tprofile& profile, Prompts& prompts, QWidget* parent = nullptr);

    void FormActivate();

protected:
    // Runs on showing rather than on every activation: the message box it opens hands the activation back
    // when it closes, which would open it again.
    void showEvent(QShowEvent* event) override;

private:
    const Tprofile& profile_;
    Prompts& prompts_;
};
