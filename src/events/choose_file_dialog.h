#pragma once

#include "file_choice.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// "Choose File…": the library searched by title, a grid of its songs, and "Use This File" for the selected
// one, "Forget Choice" (only when the request has a file chosen by hand) and "Cancel". The dialog is
// opened, never run in an event loop of its own; it closes once the choice is stored.
class TChooseFileDialog : public QDialog {
    Q_OBJECT
public:
    TChooseFileDialog(const EventRequest& request, SongRepository& database, JobRunner& jobs, Tprofile& profile,
                      Prompts& prompts, QWidget* parent = nullptr);

    FileChoice& logic() { return choice_; }

    void btnSearchClick();
    void btnUseFileClick();
    void btnForgetChoiceClick();

signals:
    // A choice was remembered or forgotten.
    void choiceStored();

private:
    void showButtons();

    Prompts& prompts_;
    FileChoice choice_;
    QLabel* labelRequest_;
    QLineEdit* editSearch_;
    QPushButton* btnSearch_;
    QTableView* gridSongs_;
    QPushButton* btnUseFile_;
    QPushButton* btnForgetChoice_;
    QPushButton* btnCancel_;
};
