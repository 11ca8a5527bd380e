#include "frm_music_search.h"

#include "error_guard.h"
#include "job_runner.h"
#include "profile.h"
#include "prompts.h"
#include "selection.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

TfrmMusicSearch::TfrmMusicSearch(SongRepository& database, JobRunner& jobs, Tprofile& profile, Prompts& prompts,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window),
      database_(database),
      jobs_(jobs),
      profile_(profile),
      prompts_(prompts),
      search_(database_, profile, prompts_),
      sync_(database_, jobs_, profile,
            {.sent = [this](const QString& title) { labelCount_->setText(title); },
             .finished =
                 [this] {
                     labelCount_->setText(databaseSyncFinished(sync_.unchanged()));
                     showSync(true);
                 },
             .failed =
                 [this](const QString& error) {
                     // The run ended short of its last row; a new one may start at once.
                     labelCount_->setText(error);
                     showSync(true);
                     prompts_.inform(error);
                 }})
{
    setObjectName("frmMusicSearch");
    setWindowTitle("Local Music Database");
    resize(948, 441);

    panelTop_ = new QWidget(this);
    panelTop_->setObjectName("panelTop");
    panelTop_->setFixedHeight(41);
    editSearch_ = new QLineEdit(panelTop_);
    editSearch_->setObjectName("editSearch");
    editSearch_->setPlaceholderText("Search for Songs");
    editSearch_->setAccessibleName("Search for Songs");
    btnSearch_ = new QPushButton("Search", panelTop_);
    btnSearch_->setObjectName("btnSearch");
    btnSearch_->setDefault(true);
    labelCount_ = new QLabel("Click ADD Music to populate", panelTop_);
    labelCount_->setObjectName("labelCount");
    // It shows song titles and the service's messages: as they are, never read as markup.
    labelCount_->setTextFormat(Qt::PlainText);
    // A long status ("FINISHED – 11 songs unchanged since the last sync, not sent") takes a second line
    // rather than squeezing the search field away.
    labelCount_->setWordWrap(true);
    editSearch_->setMinimumWidth(140);
    btnSync_ = new QPushButton("Sync Quorvel", panelTop_);
    btnSync_->setObjectName("btnSync");
    btnSync_->hide();
    chkOnlyChanged_ = new QCheckBox("Only changed songs", panelTop_);
    chkOnlyChanged_->setObjectName("chkOnlyChanged");
    chkOnlyChanged_->setAccessibleName("Only changed songs");
    chkOnlyChanged_->setChecked(true);
    chkOnlyChanged_->hide();
    btnAddMusic_ = new QPushButton("Add Music", panelTop_);
    btnAddMusic_->setObjectName("btnAddMusic");
    btnDeleteSongs_ = new QPushButton("Reset Database", panelTop_);
    btnDeleteSongs_->setObjectName("btnDeleteSongs");

    auto* top = new QHBoxLayout(panelTop_);
    top->setContentsMargins(6, 4, 6, 4);
    top->addWidget(editSearch_, 2);
    top->addWidget(btnSearch_);
    top->addWidget(labelCount_, 3);
    top->addWidget(btnSync_);
    top->addWidget(chkOnlyChanged_);
    top->addWidget(btnAddMusic_);
    top->addWidget(btnDeleteSongs_);

    DBGrid1_ = new QTableView(this);
    DBGrid1_->setObjectName("DBGrid1");
    DBGrid1_->setAccessibleName("Songs");
    DBGrid1_->setModel(&search_.grid());
    DBGrid1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1_->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1_->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1_->verticalHeader()->hide();
    for (int column : {SongTableModel::ID, SongTableModel::LOCATION, SongTableModel::UNID})
        DBGrid1_->setColumnHidden(column, true);
    const std::pair<int, int> widths[] = {{SongTableModel::TITLE, 200}, {SongTableModel::ARTIST, 200},
                                          {SongTableModel::ALBUM, 200}, {SongTableModel::RELEASED, 80},
                                          {SongTableModel::GENRE, 150}, {SongTableModel::RUNTIME, 80}};
    for (const auto& [column, width] : widths)
        DBGrid1_->setColumnWidth(column, width);
    DBGrid1_->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panelTop_);
    layout->addWidget(DBGrid1_);

    // "Search" is the window's default button: Enter anywhere in the window presses it.
    for (QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* enter = new QShortcut(key, this);
        enter->setContext(Qt::WindowShortcut);
        connect(enter, &QShortcut::activated, this, [this] { guarded(prompts_, [this] { btnSearchClick(); }); });
    }
    connect(btnSearch_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { btnSearchClick(); }); });
    connect(btnDeleteSongs_, &QPushButton::clicked, this,
            [this] { guarded(prompts_, [this] { btnDeleteSongsClick(); }); });
    connect(btnSync_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { btnSyncClick(); }); });
    connect(btnAddMusic_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { btnAddMusicClick(); }); });
    connect(DBGrid1_, &QTableView::clicked, this,
            [this](const QModelIndex& index) { guarded(prompts_, [&] { DBGrid1CellClick(index.row()); }); });
}

TfrmMusicSearch::~TfrmMusicSearch()
{
    import_.cancel();
}

bool TfrmMusicSearch::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        guarded(prompts_, [this] { FormActivate(); });
    return QWidget::event(event);
}

bool TfrmMusicSearch::eventFilter(QObject* watched, QEvent* event)
{
    // A click into a grid without rows still counts as a cell click: it hands an empty song on.
    if (watched == DBGrid1_->viewport() && event->type() == QEvent::MouseButtonRelease &&
        search_.grid().rowCount() == 0 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        guarded(prompts_, [this] { DBGrid1CellClick(-1); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMusicSearch::FormActivate()
{
    // The button stays hidden for the whole of a run.
    if (search_.formActivate() && !sync_.running())
        showSync(true);
}

void TfrmMusicSearch::showSync(bool shown)
{
    btnSync_->setVisible(shown);
    chkOnlyChanged_->setVisible(shown);
}

void TfrmMusicSearch::btnSyncClick()
{
    if (sync_.running())
        return;
    prompts_.inform("Starting Quorvel Sync.  You may minimize this window.");
    if (sync_.syncLibrary(chkOnlyChanged_->isChecked() ? SyncScope::OnlyChanged : SyncScope::Everything))
        showSync(false);
}

void TfrmMusicSearch::closeEvent(QCloseEvent* event)
{
    if (sync_.running()) {
        if (!prompts_.confirm("Sync is still running.  Do you want to stop?")) {
            event->ignore();
            return;
        }
        sync_.stop();
    }
    // The import stops at the song in hand; what it did is still shown.
    import_.cancel();
    QWidget::closeEvent(event);
}

void TfrmMusicSearch::btnSearchClick()
{
    search_.btnSearchClick(editSearch_->text());
}

void TfrmMusicSearch::btnDeleteSongsClick()
{
    search_.btnDeleteSongsClick();
}

void TfrmMusicSearch::DBGrid1CellClick(int row)
{
    if (selection_)
        selection_->handToEditor(search_.songAt(row));
    if (tagEditor_) {
        tagEditor_->show();
        tagEditor_->raise();
        tagEditor_->activateWindow();
    }
}

void TfrmMusicSearch::btnAddMusicClick()
{
    if (importing())
        return;
    // The progress shows inside this window rather than as a window of its own: a dialog closing would
    // hand the activation back, and activation lists every row, hiding the import's result.
    auto* progress = new QProgressDialog(this, Qt::Widget);
    progress->setObjectName("progressImport");
    progress->setAccessibleName("Import progress");
    // File and folder names are shown as they are, never read as markup.
    auto* labelProgress = new QLabel(progress);
    labelProgress->setObjectName("labelProgress");
    labelProgress->setTextFormat(Qt::PlainText);
    labelProgress->setAlignment(Qt::AlignCenter);
    progress->setLabel(labelProgress);
    progress->setCancelButtonText("Cancel");
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    progress->hide();
    // The window stays alive meanwhile, but nothing in it may start other work on the songs.
    panelTop_->setEnabled(false);
    DBGrid1_->setEnabled(false);

    // Shown from the click on, with Cancel: the job's first report may come only after a throttled moment.
    progress->setRange(0, 0);
    if (!profile_.use_vdj)
        showImportProgress(
            progress, MusicImport::progressText(MusicImport::Phase::Looking, 0, 0, QLocale()) + "\n" + profile_.folder,
            0);

    auto added = std::make_shared<MusicSearch::AddedMusic>();
    import_ = jobs_.runWithPromise<void>([&database = database_, profile = profile_, added](QPromise<void>& promise) {
        MusicSearch::importMusic(promise, database, profile, *added);
    });
    // The window's child: once the window is gone, nothing the job reports reaches it.
    auto* watcher = new QFutureWatcher<void>(this);
    watcher->setObjectName("watcherImport");
    auto value = std::make_shared<int>(0);
    connect(progress, &QProgressDialog::canceled, watcher, &QFutureWatcherBase::cancel);
    // The job counts one ahead, so that a phase's first report counts as progress.
    connect(watcher, &QFutureWatcherBase::progressRangeChanged, progress,
            [progress](int, int maximum) { progress->setRange(0, std::max(0, maximum - 1)); });
    connect(watcher, &QFutureWatcherBase::progressValueChanged, progress, [value](int v) { *value = v - 1; });
    connect(watcher, &QFutureWatcherBase::progressTextChanged, progress,
            [this, progress, value](const QString& text) { showImportProgress(progress, text, *value); });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, progress, watcher, added] {
        delete progress;
        watcher->deleteLater();
        guarded(prompts_, [&] { importEnded(*added); });
    });
    watcher->setFuture(import_);
}

void TfrmMusicSearch::showImportProgress(QProgressDialog* progress, const QString& text, int value)
{
    if (progress->wasCanceled())
        return;
    if (!progress->isVisible()) {
        progress->resize(520, progress->sizeHint().height() + 20);
        progress->move((width() - progress->width()) / 2, (height() - progress->height()) / 2);
        progress->show();
        progress->raise();
    }
    // While looking, how much is left is not known: the bar only shows that the walk goes on.
    if (progress->maximum() > 0)
        progress->setValue(value);
    const qsizetype lineBreak = text.indexOf('\n');
    const QFontMetrics metrics(progress->font());
    progress->setLabelText(text.left(lineBreak) + "\n" +
                           metrics.elidedText(text.mid(lineBreak + 1), Qt::ElideMiddle, 480));
}

void TfrmMusicSearch::importEnded(const MusicSearch::AddedMusic& added)
{
    panelTop_->setEnabled(true);
    DBGrid1_->setEnabled(true);
    for (const QString& message : added.import.messages)
        prompts_.inform(message);
    if (!added.import.failure.isEmpty())
        prompts_.inform(added.import.failure);
    search_.showImported(added);
}
