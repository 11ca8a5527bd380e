#pragma once

#include "id3_results.h"
#include "profile.h"
#include "song.h"
#include "song_sender.h"
#include "sync_memory.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;
class JobRunner;
class Prompts;
class SongRepository;
namespace tandrel::id3 {
class TMpegFile;
}  // namespace tandrel::id3

// The account a sync run sends as, handed from the UI thread to the run's worker: the UI thread sets it
// (at the start, after each row, at a sign-in), the worker reads it before each post, so a new sign-in
// takes effect at the next song.
class AccountSource {
public:
    void set(const SyncAccount& account);
    SyncAccount get() const;

private:
    mutable QMutex lock_;
    SyncAccount account_;
};

// The administrator's "Sync Quorvel": the rows of the songs table through the song sender, as a job of
// the job runner, with up to requestsInFlight() rows on their way at once over kept-alive connections.
// What the service took is remembered in the database (SentSongs), so a run may leave out the rows sent
// before unchanged. Each answered row's title comes back to the UI thread in the order the answers came;
// after each, the profile is read there again into the run's account, so a new sign-in takes effect at
// the next row sent. The worker never waits for the UI thread. With one request in flight the rows go
// one after the other, each waiting for the answer to the one before.
class DatabaseSync {
public:
    // All called on the UI thread.
    struct Hooks {
        std::function<void(const QString& title)> sent;  // after each row
        std::function<void()> finished;                  // all rows sent, or stopped; see unchanged()
        std::function<void(const QString& error)> failed;
    };

    // The database and the runner outlive this object.
    DatabaseSync(SongRepository& database, JobRunner& jobs, const Tprofile& profile, Hooks hooks);
    // A run in flight is cancelled: it ends on its own after the rows on their way, and no hook is called.
    ~DatabaseSync();
    DatabaseSync(const DatabaseSync&) = delete;
    DatabaseSync& operator=(const DatabaseSync&) = delete;

    // UI thread. Starts a run unless one is in flight; returns whether it started. OnlyChanged leaves out
    // the rows whose request would be the same as the one last sent to the same address and user.
    bool syncLibrary(SyncScope scope = SyncScope::Everything);
    bool running() const { return running_; }
    // How many rows the last run left out as unchanged: known once its rows were read.
    int unchanged() const { return unchanged_; }
    // The run takes no new row (the rows on their way are sent to the end), then ends as a finished run
    // does.
    void stop();
    // Reads the profile's account for the run in flight, as after each row: for a sign-in meanwhile.
    void refreshAccount();
    // Applied to each of a run's clients on the worker before the first post (a short time-out in tests).
    void setClientSetup(std::function<void(HttpClient&)> setup) { clientSetup_ = std::move(setup); }
    // How many rows the next run keeps on their way at once, held to 1..16; 1 unless set.
    void setRequestsInFlight(int n);
    int requestsInFlight() const { return requestsInFlight_; }

    // What the worker hands back, in order: how many rows it leaves out, then each sent row's title, or
    // how the run failed.
    struct Step {
        QString title;
        bool failed = false;
        QString error;
        int unchanged = -1;  // 0 or more: the count of rows left out, and no title
    };

private:
    void stepped(const Step& step);
    void ended();

    SongRepository& database_;
    JobRunner& jobs_;
    const Tprofile& profile_;
    Hooks hooks_;
    std::function<void(HttpClient&)> clientSetup_;
    int requestsInFlight_ = 1;
    std::shared_ptr<AccountSource> account_ = std::make_shared<AccountSource>();
    std::shared_ptr<std::atomic<bool>> stop_;
    bool running_ = false;
    int unchanged_ = 0;
    std::optional<QString> failure_;
    QFuture<Step> run_;
    // Where the run's steps arrive; handed to the event loop for deletion when this object goes, since
    // a hook may have this object destroyed from within one of its signals.
    QFutureWatcher<Step>* watcher_;
};

// The song the MP3 sync window sends for a file just loaded, or nothing when the file is not sent: the
// import's mapping under Sync Music's own policy (mp3SyncPolicy: the album from the ID3v1 tag only, no
// genre, the running time empty unless the ID3v2 tag loaded, and an artist and a title of more than 2
// characters), cut to the same widths.
std::optional<Tsong> mp3SyncSong(tandrel::id3::TMpegFile& file, const QString& path);

// How a Sync Music run that went through ended: how far it got, and which files it left as they were.
struct Mp3SyncReport {
    static constexpr int maxExamples = 5;

    int files = 0;         // to send: found under the music folder, less those left out as unchanged
    int done = 0;          // gone through, whether sent or not
    bool stopped = false;  // by the DJ, before the last file
    // Answered, but the identifier could not be saved (read-only, in use): the next run sends them again.
    int notWritten = 0;
    // Neither sent nor written: their tag was not read whole, and saving it would drop the frames not read.
    int notReadWhole = 0;
    // Left out: sent before to the same address and user, and the same size and time since.
    int unchanged = 0;
    // The first files of both kinds, each with what went wrong.
    QStringList examples;

    bool clean() const { return notWritten == 0 && notReadWhole == 0; }
};

// The end of a Sync Quorvel run as its window shows it: "FINISHED", and how many rows were left out.
QString databaseSyncFinished(int unchanged);

// The status line at the end of a run: "Sync Complete" for a clean run, else how far it got and what
// it left; and how many files were left out as unchanged.
QString mp3SyncStatus(const Mp3SyncReport& report);
// The message for the DJ when a run left files as they were: the status, the first of those files and
// what can be done about them.
QString mp3SyncProblems(const Mp3SyncReport& report);
// The question asked before a run writes into the files.
QString mp3SyncQuestion(int files, const QString& folder);

// "Sync Music" of the MP3 sync window: the MP3 files under the profile's music folder are read, sent to
// the window's address with up to requestsInFlight() of them on their way at once, and the identifier
// the service answers is written into each file's TMED frame once its answer comes. Nothing else in a
// file changes, and the music database is not used. Two jobs of the job runner: the first counts the
// files; then the DJ is asked on the UI thread whether to go on, since the folder may be the whole home
// folder; only after a Yes does the second send and write. The worker never waits for the UI thread:
// what it does comes back there in order.
class Mp3Sync {
public:
    // All called on the UI thread.
    struct Hooks {
        std::function<void(int files)> found;
        std::function<void(const Tsong& song)> sending;  // as each post goes out
        // Every file gone through, or the run stopped.
        std::function<void(const Mp3SyncReport& report)> complete;
        // The DJ answered No to the question: nothing was sent or written.
        std::function<void()> declined;
        std::function<void(const QString& error)> failed;
    };

    // The profile gives the music folder, read when a run starts; the question goes through `prompts`.
    Mp3Sync(JobRunner& jobs, const Tprofile& profile, Prompts& prompts, Hooks hooks);
    // A run in flight is cancelled: it ends on its own after the files on their way (each written once
    // answered), and no hook is called.
    ~Mp3Sync();
    Mp3Sync(const Mp3Sync&) = delete;
    Mp3Sync& operator=(const Mp3Sync&) = delete;

    // The window's request address with its credentials; a run reads it before each post.
    void setAccount(const SyncAccount& account) { account_->set(account); }
    SyncAccount account() const { return account_->get(); }

    // UI thread. Starts a run unless one is in flight; returns whether it started. OnlyChanged leaves out
    // the files sent before to the same address and user whose size and time stayed the same.
    bool syncMusicFolder(SyncScope scope = SyncScope::Everything);
    // Where a run keeps what it sent; read when a run starts. The program's data folder unless set.
    void setSentFile(const QString& file) { sentFile_ = file; }
    bool running() const { return running_; }
    // The run takes no new file (the files on their way are sent and written to the end), then ends as
    // a complete run does, its report saying how far it got.
    void stop();
    // Whether the run in flight was asked to stop.
    bool stopping() const { return running_ && stopping_; }
    void setClientSetup(std::function<void(HttpClient&)> setup) { clientSetup_ = std::move(setup); }
    // How many files the next run keeps on their way at once, held to 1..16; 1 unless set.
    void setRequestsInFlight(int n);
    int requestsInFlight() const { return requestsInFlight_; }

    // Where a run's worker spends its time, for the benchmark: summed over its files. Posting is the
    // time it spends handing requests out and waiting for answers, not the time they are on their way.
    struct Timing {
        std::atomic<std::int64_t> readNs{0}, postNs{0}, saveNs{0};
    };
    const std::shared_ptr<Timing>& timing() const { return timing_; }

    // What the counting job hands back.
    struct Counted {
        QStringList files;  // to send
        int found = 0;      // under the folder: the files to send and those left out
        int unchanged = 0;  // left out
        bool failed = false;
        QString error;
        std::shared_ptr<SentFiles> sent;  // what earlier runs sent; this run adds to it
    };
    // What the sending job hands back, in order: each song as it goes out, then the report or the error.
    struct Step {
        enum Kind { Sending, Complete, Failed } kind = Sending;
        Tsong song;
        Mp3SyncReport report;
        QString error;
    };

private:
    void counted(const Counted& counted, const QString& folder);
    void send(const Counted& counted);
    void stepped(const Step& step);
    void ended(const Step& last);
    void endWith(std::function<void()> hook);

    JobRunner& jobs_;
    const Tprofile& profile_;
    Prompts& prompts_;
    Hooks hooks_;
    std::shared_ptr<AccountSource> account_ = std::make_shared<AccountSource>();
    std::function<void(HttpClient&)> clientSetup_;
    QString sentFile_ = SentFiles::defaultFile();
    int requestsInFlight_ = 1;
    std::shared_ptr<Timing> timing_ = std::make_shared<Timing>();
    std::shared_ptr<std::atomic<bool>> stop_;
    bool running_ = false;
    bool stopping_ = false;
    QFuture<Counted> counting_;
    QFuture<Step> sending_;
    // Both handed to the event loop for deletion when this object goes (see DatabaseSync).
    QFutureWatcher<Counted>* countingWatcher_;
    QFutureWatcher<Step>* sendingWatcher_;
    // Gone with this object: the question's dialog may outlive it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
