#pragma once

#include "song_repository.h"

#include <QFuture>
#include <QWidget>

#include <vector>

class JobRunner;
class Outbox;
class Prompts;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

// Tools > Outbox: what waits to reach the service, of every user, with Send Now and Discard. The list is
// read and every action runs off the user-interface thread; the window follows the outbox's changes.
class TfrmOutbox : public QWidget {
    Q_OBJECT
public:
    TfrmOutbox(Outbox& outbox, JobRunner& jobs, Prompts& prompts, QWidget* parent = nullptr);

    // Reads the list again; the window does so when shown and whenever the outbox changes.
    void refresh();
    void btnSendNowClick();
    void btnDiscardClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const QueuedRequest* selected() const;
    void fill(std::vector<QueuedRequest> requests);
    void showButtons();
    // Runs Send Now or Discard: the buttons are off meanwhile, a failure is told with `failure` ("%1": why).
    void act(const QFuture<void>& action, const char* failure);

    Outbox& outbox_;
    JobRunner& jobs_;
    Prompts& prompts_;
    std::vector<QueuedRequest> requests_;
    bool busy_ = false;
    QLabel* labelOutbox_;
    QTableView* gridOutbox_;
    QStandardItemModel* model_;
    QPushButton* btnSendNow_;
    QPushButton* btnDiscard_;
};
