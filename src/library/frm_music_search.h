#pragma once

#include "music_search.h"
#include "music_sync.h"
#include "song_repository.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class Selection;
struct Tprofile;

// The local music database window: the songs table in a grid, searched by title, reset, filled by
// Add Music, and the way to the tag editor. It owns the process's one database connection, opened while
// the window is created.
class TfrmMusicSearch : public QWidget {
    Q_OBJECT
public:
    // Opens the database the profile names; throws DatabaseError when it cannot, and the program cannot
    // run without it.
    explicit TfrmMusicSearch(Tprofile& profile, QWidget* parent = nullptr);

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
    void btnAddMusicClick();
    // "Sync Quorvel": refused while a run is in flight.
    void btnSyncClick();
    void DBGrid1CellClick(int row);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // FormCloseQuery: during a sync run, asks whether to stop it.
    void closeEvent(QCloseEvent* event) override;

private:
    Tprofile& profile_;
    SongRepository database_;
    MusicSearch search_;
    QWidget* tagEditor_ = nullptr;
    Selection* selection_ = nullptr;

    QWidget* panelTop_;
    QLineEdit* editSearch_;
    QPushButton* btnSearch_;
    QLabel* labelCount_;
    QPushButton* btnSync_;
    QPushButton* btnAddMusic_;
    QPushButton* btnDeleteSongs_;
    QTableView* DBGrid1_;
    // After the database: a run in flight reads from it.
    DatabaseSync sync_;
};
