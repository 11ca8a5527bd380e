#pragma once

#include "music_search.h"
#include "music_sync.h"
#include "song_repository.h"

#include <QFuture>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class JobRunner;
class QProgressDialog;
class QPushButton;
class QTableView;
class Selection;
struct Tprofile;

// The local music database window: the songs table in a grid, searched by title, reset, filled by
// Add Music, and the way to the tag editor. The database (opened by the owner) and the job runner
// outlive the window; Add Music runs as a job while the window goes on.
class TfrmMusicSearch : public QWidget {
    Q_OBJECT
public:
    TfrmMusicSearch(SongRepository& database, JobRunner& jobs, Tprofile& profile, Prompts& prompts,
                    QWidget* parent = nullptr);
    // An import still running is cancelled; it ends on its own at the song in hand.
    ~TfrmMusicSearch() override;

    SongRepository& database() { return database_; }
    MusicSearch& logic() { return search_; }
    DatabaseSync& sync() { return sync_; }
    // The tag editor window a cell click shows, and the selection the click hands the song to before the
    // editor shows; the program joins the two.
    void setTagEditor(QWidget* editor, Selection* selection = nullptr)
    {
        tagEditor_ = editor;
        selection_ = selection;
    }

    void FormActivate();
    void btnSearchClick();
    void btnDeleteSongsClick();
    // Add Music: starts the import as a job unless one runs; the window shows its progress and Cancel,
    // and its messages and the last song's matches once it ends.
    void btnAddMusicClick();
    bool importing() const { return import_.isRunning(); }
    // "Sync Quorvel": refused while a run is in flight. Sends only the rows changed since they were sent
    // while "Only changed songs" is ticked.
    void btnSyncClick();
    void DBGrid1CellClick(int row);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // FormCloseQuery: during a sync run, asks whether to stop it; an import is cancelled.
    void closeEvent(QCloseEvent* event) override;

private:
    void showImportProgress(QProgressDialog* progress, const QString& text, int value);
    void importEnded(const MusicSearch::AddedMusic& added);
    // Sync Quorvel's button and its check box, shown together.
    void showSync(bool shown);

    SongRepository& database_;
    JobRunner& jobs_;
    Tprofile& profile_;
    Prompts& prompts_;
    MusicSearch search_;
    QFuture<void> import_;
    QWidget* tagEditor_ = nullptr;
    Selection* selection_ = nullptr;

    QWidget* panelTop_;
    QLineEdit* editSearch_;
    QPushButton* btnSearch_;
    QLabel* labelCount_;
    QPushButton* btnSync_;
    QCheckBox* chkOnlyChanged_;
    QPushButton* btnAddMusic_;
    QPushButton* btnDeleteSongs_;
    QTableView* DBGrid1_;
    // After the database: a run in flight reads from it.
    DatabaseSync sync_;
};
