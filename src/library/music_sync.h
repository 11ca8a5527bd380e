#pragma once

#include "id3_results.h"
#include "profile.h"
#include "song.h"
#include "song_sender.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;
class QObject;
class SongRepository;
namespace tandrel::id3 {
class TMpegFile;
}  // namespace tandrel::id3

// Lets a worker run steps on the thread that created the link (the UI thread) and wait for each.
// A blocking queued call would deadlock when the owner, on the UI thread, waits for its worker while
// that worker waits for the UI thread; here the owner never waits: destroying the link cuts it, a step
// still queued is dropped, the waiting worker is released, and no later step runs. The worker then
// ends on its own, touching only what it holds through its Handle.
class UiLink {
    struct Shared;

public:
    // What the worker keeps; copies share the link.
    class Handle {
    public:
        // Runs fn on the UI thread and returns once it has run: true. False when the link is cut: fn did
        // not run, or it was running (a question on the screen) and has come back, so the worker's own
        // data it uses stays alive until then. An exception fn throws is thrown here. Never call from the
        // UI thread.
        bool run(const std::function<void()>& fn) const;
        // Runs fn on the calling thread while the owner cannot go away: false (fn not run) when the link
        // is already cut. For reading from objects the owner lends, such as the database.
        bool whileLinked(const std::function<void()>& fn) const;
        bool stopRequested() const;
        // Runs a run's body on the calling worker, then its last step on the UI thread: `ended` when
        // the body went through, `failed` with the error's text when it threw. A body that answers false
        // found the link cut, and nothing follows it.
        void runToEnd(const std::function<bool()>& body, const std::function<void()>& ended,
                      const std::function<void(const QString& error)>& failed) const;

    private:
        friend class UiLink;
        std::shared_ptr<Shared> shared_;
        std::shared_ptr<std::atomic<bool>> stop_;
    };

    UiLink();
    ~UiLink();
    UiLink(const UiLink&) = delete;
    UiLink& operator=(const UiLink&) = delete;

    // A fresh handle for one run, with its own stop flag.
    Handle newRun();
    // Asks the current run to stop before its next item.
    void requestStop();

private:
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::unique_ptr<QObject> context_;
};

// The administrator's "Sync Quorvel": every row of the songs table through the song sender, on a pool
// worker with one client (one kept-alive connection) per run. Rows are read under the database lock,
// which is not held while posting. The profile is read on the UI thread only: once at the start and
// again after each row, so a new sign-in takes effect at the next row.
class DatabaseSync {
public:
    struct Hooks {
        std::function<void(const QString& title)> sent;  // after each row
        std::function<void()> finished;                  // all rows sent, or stopped
        std::function<void(const QString& error)> failed;
    };

    DatabaseSync(SongRepository& database, const Tprofile& profile, Hooks hooks);
    ~DatabaseSync();

    // UI thread. Starts a run unless one is in flight; returns whether it started.
    bool start();
    bool running() const { return running_; }
    // The run stops before its next row (a song being sent is sent to the end), then ends as a finished
    // run does.
    void stop();
    // Applied to each run's client on the worker before the first post (a short time-out in tests).
    void setClientSetup(std::function<void(HttpClient&)> setup) { clientSetup_ = std::move(setup); }

private:
    SongRepository& database_;
    const Tprofile& profile_;
    Hooks hooks_;
    std::function<void(HttpClient&)> clientSetup_;
    bool running_ = false;
    // Last: cut before anything a step could touch goes away.
    UiLink link_;
};

// The song the MP3 sync window sends for a file just loaded, or nothing when the file is not sent: the
// import's mapping under Sync Music's own policy (mp3SyncPolicy: the album from the ID3v1 tag only, no
// genre, the running time empty unless the ID3v2 tag loaded, and an artist and a title of more than 2
// characters), cut to the same widths.
std::optional<Tsong> mp3SyncSong(tandrel::id3::TMpegFile& file, const QString& path);

// How a Sync Music run that went through ended: how far it got, and which files it left as they were.
struct Mp3SyncReport {
    static constexpr int maxExamples = 5;

    int files = 0;         // found under the music folder
    int done = 0;          // gone through, whether sent or not
    bool stopped = false;  // by the DJ, before the last file
    // Answered, but the identifier could not be saved (read-only, in use): the next run sends them again.
    int notWritten = 0;
    // Neither sent nor written: their tag was not read whole, and saving it would drop the frames not read.
    int notReadWhole = 0;
    // The first files of both kinds, each with what went wrong.
    QStringList examples;

    bool clean() const { return notWritten == 0 && notReadWhole == 0; }
};

// The status line at the end of a run: "Sync Complete" for a clean run, else how far it got and what
// it left.
QString mp3SyncStatus(const Mp3SyncReport& report);
// The message for the DJ when a run left files as they were: the status, the first of those files and
// what can be done about them.
QString mp3SyncProblems(const Mp3SyncReport& report);
// The question asked before a run writes into the files.
QString mp3SyncQuestion(int files, const QString& folder);

// "Sync Music" of the MP3 sync window: the MP3 files under the profile's music folder are read, sent one
// by one to the window's address, and the identifier the service answers is written into each file's
// TMED frame. Nothing else in a file changes, and the music database is not used. Once the files are
// counted the DJ is asked (through the prompts) whether to go on, since the folder may be the whole home
// folder; nothing is sent or written before a Yes.
class Mp3Sync {
public:
    struct Hooks {
        std::function<void(int files)> found;
        std::function<void(const Tsong& song)> sending;  // before each post
        // Every file gone through, or the run stopped.
        std::function<void(const Mp3SyncReport& report)> complete;
        // The DJ answered No to the question: nothing was sent or written.
        std::function<void()> declined;
        std::function<void(const QString& error)> failed;
    };

    // The profile gives the music folder, read when a run starts.
    Mp3Sync(const Tprofile& profile, Hooks hooks);
    ~Mp3Sync();

    // The window's request address with its credentials; a run reads it before each post.
    void setAccount(const SyncAccount& account) { account_ = account; }
    const SyncAccount& account() const { return account_; }

    // UI thread. Starts a run unless one is in flight; returns whether it started.
    bool start();
    bool running() const { return running_; }
    // The run stops before its next file (a file being sent is sent and written to the end), then ends
    // as a complete run does, its report saying how far it got.
    void stop();
    // Whether the run in flight was asked to stop.
    bool stopping() const { return running_ && stopping_; }
    void setClientSetup(std::function<void(HttpClient&)> setup) { clientSetup_ = std::move(setup); }

    // Where a run spends its time, for the benchmark: summed over its files.
    struct Timing {
        std::atomic<std::int64_t> readNs{0}, postNs{0}, saveNs{0};
    };
    const std::shared_ptr<Timing>& timing() const { return timing_; }

private:
    const Tprofile& profile_;
    Hooks hooks_;
    SyncAccount account_;
    std::function<void(HttpClient&)> clientSetup_;
    std::shared_ptr<Timing> timing_ = std::make_shared<Timing>();
    bool running_ = false;
    bool stopping_ = false;
    UiLink link_;
};
