/*
 * Builds the "Choose File" dialog around a FileChoice, which owns the grid's model and runs the
 * library search and the stored choice as background work. Each click, and Return in the search
 * box, calls FileChoice inside guarded() with the prompts. Every signal that can change what the
 * buttons may do (a new selection, a reset grid, a busy change, the choice becoming known) calls
 * showButtons(), which keeps the buttons and cursor in step with FileChoice. When FileChoice
 * reports a stored choice, the dialog passes it on through choiceStored() and accepts, closing
 * itself.
 */
#include "choose_file_dialog.h"

#include "error_guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TChooseFileDialog::TChooseFileDialog(const EventRequest& request, SongRepository& database, JobRunner& jobs,
                                     Tprofile& profile, Prompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts), choice_(request, database, jobs, profile, prompts)
{
    setObjectName("frmChooseFile");
    setWindowTitle("Choose File");
    resize(820, 460);

    // Artist and title come from the request; plain text keeps a '<' in them from being read as
    // rich text.
    labelRequest_ = new QLabel(QString("The file for %1 – %2").arg(request.artist, request.title), this);
    labelRequest_->setObjectName("labelRequest");
    labelRequest_->setTextFormat(Qt::PlainText);
    // The box starts with the request's title, which the constructor's last step searches for at
    // once.
    editSearch_ = new QLineEdit(request.title, this);
    editSearch_->setObjectName("editSearch");
    editSearch_->setPlaceholderText("Search for Songs");
    editSearch_->setAccessibleName("Search for Songs");
    btnSearch_ = new QPushButton("Search", this);
    btnSearch_->setObjectName("btnSearch");
    btnSearch_->setAutoDefault(false);

    gridSongs_ = new QTableView(this);
    gridSongs_->setObjectName("DBGridSongs");
    gridSongs_->setAccessibleName("Songs");
    // The grid shows the search's own model, so each finished search resets these rows and drops
    // the selection with them.
    gridSongs_->setModel(&choice_.search().grid());
    gridSongs_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridSongs_->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridSongs_->setSelectionMode(QAbstractItemView::SingleSelection);
    gridSongs_->verticalHeader()->hide();
    for (int column : {SongTableModel::ID, SongTableModel::ALBUM, SongTableModel::RELEASED, SongTableModel::GENRE,
                       SongTableModel::UNID})
        gridSongs_->setColumnHidden(column, true);
    gridSongs_->setColumnWidth(SongTableModel::TITLE, 200);
    gridSongs_->setColumnWidth(SongTableModel::ARTIST, 180);
    gridSongs_->setColumnWidth(SongTableModel::RUNTIME, 70);
    gridSongs_->horizontalHeader()->setStretchLastSection(true);

    btnUseFile_ = new QPushButton("Use This File", this);
    btnUseFile_->setObjectName("btnUseFile");
    btnUseFile_->setAccessibleName("Use This File");
    btnForgetChoice_ = new QPushButton("Forget Choice", this);
    btnForgetChoice_->setObjectName("btnForgetChoice");
    btnForgetChoice_->setAccessibleName("Forget Choice");
    // Hidden until the choice is known: showButtons() shows it only when hasChoice() says the
    // request already has a file.
    btnForgetChoice_->hide();
    btnCancel_ = new QPushButton("Cancel", this);
    btnCancel_->setObjectName("btnCancel");
    btnCancel_->setAccessibleName("Cancel");
    btnSearch_->setAccessibleName("Search");

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(editSearch_, 1);
    searchRow->addWidget(btnSearch_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnForgetChoice_);
    buttons->addStretch();
    buttons->addWidget(btnUseFile_);
    buttons->addWidget(btnCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelRequest_);
    layout->addLayout(searchRow);
    layout->addWidget(gridSongs_, 1);
    layout->addLayout(buttons);

    connect(btnSearch_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { btnSearchClick(); }); });
    connect(editSearch_, &QLineEdit::returnPressed, this, [this] { guarded(prompts_, [this] { btnSearchClick(); }); });
    connect(btnUseFile_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { btnUseFileClick(); }); });
    connect(btnForgetChoice_, &QPushButton::clicked, this,
            [this] { guarded(prompts_, [this] { btnForgetChoiceClick(); }); });
    // Cancel only rejects; a write already started still finishes and stores.
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(gridSongs_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { showButtons(); });
    // A model reset clears the selection without emitting selectionChanged, so without this Use
    // This File could stay on for a row that is gone.
    connect(&choice_.search().grid(), &QAbstractItemModel::modelReset, this, [this] { showButtons(); });
    connect(&choice_, &FileChoice::busyChanged, this, [this] { showButtons(); });
    connect(&choice_, &FileChoice::choiceKnown, this, [this] { showButtons(); });
    // stored follows both Use This File and Forget Choice; the signal goes out before accept() so
    // listeners hear it while the dialog still exists.
    connect(&choice_, &FileChoice::stored, this, [this] {
        emit choiceStored();
        accept();
    });

    // Nothing is selected yet, so Use This File starts off before the first search begins.
    showButtons();
    // The request's title is the likeliest search: the grid shows it at once.
    btnSearchClick();
}

void TChooseFileDialog::showButtons()
{
    // One busy flag covers searching and storing, so no button can start a write while a search or
    // another write runs.
    const bool busy = choice_.busy();
    const bool selected = gridSongs_->selectionModel()->hasSelection();
    btnUseFile_->setEnabled(selected && !busy);
    btnForgetChoice_->setVisible(choice_.hasChoice());
    btnForgetChoice_->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TChooseFileDialog::btnSearchClick()
{
    choice_.searchFor(editSearch_->text());
}

void TChooseFileDialog::btnUseFileClick()
{
    // With single selection there is at most one row; an empty selection, as after a reset, does
    // nothing.
    const QModelIndexList rows = gridSongs_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // The row number is read against the search's current results, the same model the grid shows.
    choice_.use(choice_.search().songAt(rows.first().row()));
}

void TChooseFileDialog::btnForgetChoiceClick()
{
    choice_.forget();
}
