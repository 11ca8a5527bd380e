/*
 * Shows the outbox's waiting requests in a six-column grid and acts on the selected one with Send
 * Now or Discard. Refresh reads the list as a job, and whenFinished hands the result back to fill
 * on this thread; fill rebuilds the model and keeps the earlier selection by request id. Both
 * actions go through act, which turns the buttons off while busy_ is set, reports a failure
 * through prompts and then reads the list again. The list is read when the window is shown and on
 * each changed signal of the outbox while it is visible.
 */
#include "frm_outbox.h"

#include "error_guard.h"
#include "job_runner.h"
#include "outbox.h"
#include "prompts.h"
#include "when_finished.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// An unknown kind appears in the "What" column as it is stored.
QString what(const QueuedRequest& r)
{
    if (r.kind == "savePlaylist")
        return QStringLiteral("Played list");
    if (r.kind == "syncSong")
        return QStringLiteral("Song");
    return r.kind;
}

// "12/16/2026 4:05 PM" in the computer's own time.
QString since(const QString& queuedAt)
{
    QDateTime at = QDateTime::fromString(queuedAt, Qt::ISODate);
    // A time that does not parse as ISO 8601 is shown as stored, rather than as an empty cell.
    if (!at.isValid())
        return queuedAt;
    return at.toLocalTime().toString("M/d/yyyy h:mm AP");
}

}  // namespace

TfrmOutbox::TfrmOutbox(Outbox& outbox, JobRunner& jobs, Prompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window), outbox_(outbox), jobs_(jobs), prompts_(prompts)
{
    setObjectName("frmOutbox");
    setWindowTitle("Outbox");
    resize(900, 360);
    labelOutbox_ = new QLabel(this);
    labelOutbox_->setObjectName("labelOutbox");
    labelOutbox_->setWordWrap(true);
    // Six columns: one for each header label and for each of the six texts that fill appends per
    // row.
    model_ = new QStandardItemModel(0, 6, this);
    model_->setHorizontalHeaderLabels({"What", "For", "Since", "User", "State", "Last error"});
    gridOutbox_ = new QTableView(this);
    gridOutbox_->setObjectName("gridOutbox");
    gridOutbox_->setAccessibleName("Waiting requests");
    gridOutbox_->setModel(model_);
    gridOutbox_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridOutbox_->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridOutbox_->setSelectionMode(QAbstractItemView::SingleSelection);
    gridOutbox_->verticalHeader()->hide();
    gridOutbox_->horizontalHeader()->setStretchLastSection(true);
    // Only the first five get a width; the sixth, "Last error", stretches over what is left.
    const int widths[] = {90, 260, 140, 90, 110};
    for (int c = 0; c < 5; ++c)
        gridOutbox_->setColumnWidth(c, widths[c]);
    btnSendNow_ = new QPushButton("Send Now", this);
    btnSendNow_->setObjectName("btnSendNow");
    btnDiscard_ = new QPushButton("Discard", this);
    btnDiscard_->setObjectName("btnDiscard");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSendNow_);
    buttons->addWidget(btnDiscard_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelOutbox_);
    layout->addWidget(gridOutbox_, 1);
    layout->addLayout(buttons);

    connect(btnSendNow_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { btnSendNowClick(); }); });
    connect(btnDiscard_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { btnDiscardClick(); }); });
    connect(gridOutbox_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmOutbox::showButtons);
    // Emitted from the outbox's own thread: queued to this one.
    connect(&outbox_, &Outbox::changed, this, [this] {
        // A hidden window skips the read; showEvent reads the list anyway when it next appears.
        if (isVisible())
            refresh();
    });
    // Nothing is selected yet, so both buttons start disabled.
    showButtons();
}

void TfrmOutbox::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void TfrmOutbox::refresh()
{
    auto job = jobs_.run([&outbox = outbox_] { return outbox.requests(); });
    // The read's failure surfaces through done.result(), which rethrows it; it then goes to the
    // label rather than a dialog.
    whenFinished(this, job, [this](const QFuture<std::vector<QueuedRequest>>& done) {
        try {
            fill(done.result());
        } catch (const std::exception& e) {
            labelOutbox_->setText(QString("The outbox could not be read: %1").arg(QString::fromUtf8(e.what())));
        }
    });
}

void TfrmOutbox::fill(std::vector<QueuedRequest> requests)
{
    // The selection is carried by id rather than by row, since removeRows drops it and rows shift:
    // after the request in row 2 is discarded, the one in row 3 becomes row 2 and is found again
    // by its id.
    const std::int64_t wasSelected = selected() ? selected()->id : 0;
    requests_ = std::move(requests);
    model_->removeRows(0, model_->rowCount());
    int selectRow = -1;
    for (const QueuedRequest& r : requests_) {
        QList<QStandardItem*> row;
        for (const QString& text : {what(r), r.label, since(r.queuedAt), r.user,
                                    r.notConfirmed ? QString("not confirmed") : QString("waiting"), r.lastError})
            row << new QStandardItem(text);
        // rowCount before appendRow is the index the new row will get.
        if (r.id == wasSelected)
            selectRow = model_->rowCount();
        model_->appendRow(row);
    }
    if (selectRow >= 0)
        gridOutbox_->selectRow(selectRow);
    labelOutbox_->setText(requests_.empty() ? QString("Nothing waits: everything has reached Quorvel.")
                                            : QString("%1 waiting to reach Quorvel. A request marked \"not "
                                                      "confirmed\" was sent without an answer and may have arrived: "
                                                      "it goes again only on Send Now.")
                                                  .arg(requests_.size()));
    showButtons();
}

const QueuedRequest* TfrmOutbox::selected() const
{
    const QModelIndexList rows = gridOutbox_->selectionModel()->selectedRows();
    // A selected row outside requests_ yields no request, so the actions do nothing.
    if (rows.isEmpty() || static_cast<std::size_t>(rows.first().row()) >= requests_.size())
        return nullptr;
    return &requests_[static_cast<std::size_t>(rows.first().row())];
}

void TfrmOutbox::showButtons()
{
    // Both buttons need a selection and no action in flight, so a second action cannot start while
    // one runs.
    btnSendNow_->setEnabled(!busy_ && selected());
    btnDiscard_->setEnabled(!busy_ && selected());
}

void TfrmOutbox::btnSendNowClick()
{
    if (const QueuedRequest* request = selected())
        act(outbox_.sendNow(request->id), "The request was not sent: %1");
}

void TfrmOutbox::btnDiscardClick()
{
    const QueuedRequest* request = selected();
    // Only Discard asks first; the answer No leaves the request as it is.
    if (!request || !prompts_.confirm(
                        QString("Discard \"%1\" (%2)? It will not reach Quorvel.").arg(request->label, what(*request))))
        return;
    act(outbox_.discard(request->id), "The request could not be discarded: %1");
}

void TfrmOutbox::act(const QFuture<void>& action, const char* failure)
{
    busy_ = true;
    showButtons();
    // The failure text is kept by pointer inside the callback, so it must outlive the action; both
    // callers pass string literals.
    whenFinished(this, action, [this, failure](QFuture<void> done) {
        busy_ = false;
        showButtons();
        try {
            // On a finished future this rethrows whatever the action stored, which is how a failed
            // Send Now or Discard gets reported.
            done.waitForFinished();
        } catch (const std::exception& e) {
            prompts_.inform(QString(failure).arg(QString::fromUtf8(e.what())));
        }
        // The list is read again whether the action worked or not, so the grid shows the outbox as
        // it now is.
        refresh();
    });
}
