#include "music_sync.h"

#include "http_client.h"
#include "id3v2_tag.h"
#include "job_runner.h"
#include "mpeg_file.h"
#include "music_file_lock.h"
#include "music_import.h"
#include "prompts.h"
#include "service_settings.h"
#include "song_repository.h"
#include "tag_columns.h"

#include <QFile>
#include <QMutexLocker>
#include <QPromise>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

using tandrel::id3::TID3v2LoadResult;
using tandrel::id3::TID3v2SaveResult;
using tandrel::id3::TID3v2Tag;
using tandrel::id3::TMpegFile;

void AccountSource::set(const SyncAccount& account)
{
    QMutexLocker locker(&lock_);
    account_ = account;
}

SyncAccount AccountSource::get() const
{
    QMutexLocker locker(&lock_);
    return account_;
}

namespace {

// Stops the signals of a watcher whose owner goes, and leaves its deletion to the event loop: the owner
// may be going from within one of those signals.
void letGo(QFutureWatcherBase* watcher)
{
    QObject::disconnect(watcher, nullptr, nullptr, nullptr);
    watcher->deleteLater();
}

// Why a run's request failed, for the DJ. A service out of reach is said plainly, with what to do: the
// transport's own words ("Connection refused", "Host not found") tell a DJ at a venue little. Every other
// failure keeps its text, which names what went wrong.
QString requestFailure(const std::exception& e, const QString& endpoint, const char* run)
{
    const auto* error = dynamic_cast<const ServiceError*>(&e);
    if (!error || !error->unreachable())
        return QString::fromUtf8(e.what());
    const QUrl url(endpoint);
    const QString where = url.port() < 0 ? url.host() : QString("%1:%2").arg(url.host()).arg(url.port());
    return QString("Quorvel cannot be reached at %1. Check the internet connection, then run %2 again.")
        .arg(where, QLatin1String(run));
}

}  // namespace

namespace {

std::int64_t nanosecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

int heldToRange(int n)
{
    return std::clamp(n, 1, ServiceSettings::mostSyncRequestsInFlight);
}

// A run's requests on their way, in numbered slots, for a worker that starts requests until the slots
// are full and then sleeps until any of them is answered. Each request's continuation, on the network
// thread, hands its slot back here; nothing polls. The network keeps at most 6 connections to one host
// for each client, so every 6 slots share a client of their own, each kept for the whole run so that its
// connections stay alive.
class RequestsInFlight {
public:
    static constexpr int slotsPerClient = 6;

    RequestsInFlight(int limit, const std::function<void(HttpClient&)>& setup) : slots_(heldToRange(limit))
    {
        const int clients = (static_cast<int>(slots_.size()) + slotsPerClient - 1) / slotsPerClient;
        for (int i = 0; i < clients; ++i) {
            clients_.push_back(std::make_unique<HttpClient>());
            if (setup)
                setup(*clients_.back());
        }
    }
    RequestsInFlight(const RequestsInFlight&) = delete;
    RequestsInFlight& operator=(const RequestsInFlight&) = delete;

    bool full() const { return busy_ == static_cast<int>(slots_.size()); }
    bool empty() const { return busy_ == 0; }
    int size() const { return static_cast<int>(slots_.size()); }

    // The first slot with nothing on its way; only while not full.
    int freeSlot() const
    {
        for (int slot = 0; slot < size(); ++slot)
            if (!slots_[slot])
                return slot;
        return -1;
    }
    HttpClient& clientOf(int slot) { return *clients_[slot / slotsPerClient]; }

    // Puts the request `post` starts through the slot's client on its way in that free slot.
    void start(int slot, const std::function<QFuture<HttpAnswer>(HttpClient&)>& post)
    {
        QFuture<HttpAnswer> answer = post(clientOf(slot));
        slots_[slot] = answer;
        ++busy_;
        // Answered or failed, the continuation runs; a request abandoned with the network (the program
        // ending) cancels its future, and that runs the other.
        answer.then(QtFuture::Launch::Sync, [landed = landed_, slot](const QFuture<HttpAnswer>&) { landed->put(slot); })
            .onCanceled([landed = landed_, slot] { landed->put(slot); });
    }

    // Waits until a request on its way has ended, frees its slot and hands back the slot and the request's
    // future, finished. Only while not empty.
    std::pair<int, QFuture<HttpAnswer>> next()
    {
        const int slot = landed_->take();
        QFuture<HttpAnswer> answer = std::move(*slots_[slot]);
        slots_[slot].reset();
        --busy_;
        return {slot, answer};
    }

private:
    // The slots whose requests ended, in the order they did.
    class Landed {
    public:
        void put(int slot)
        {
            {
                std::lock_guard lock(lock_);
                slots_.push_back(slot);
            }
            arrived_.notify_one();
        }
        int take()
        {
            std::unique_lock lock(lock_);
            arrived_.wait(lock, [this] { return !slots_.empty(); });
            const int slot = slots_.front();
            slots_.pop_front();
            return slot;
        }

    private:
        std::mutex lock_;
        std::condition_variable arrived_;
        std::deque<int> slots_;
    };

    std::vector<std::optional<QFuture<HttpAnswer>>> slots_;
    std::vector<std::unique_ptr<HttpClient>> clients_;
    int busy_ = 0;
    // Shared with the continuations: the worker waits for every request it started, but a continuation
    // may still be returning after the wait for its slot ended.
    std::shared_ptr<Landed> landed_ = std::make_shared<Landed>();
};

}  // namespace

DatabaseSync::DatabaseSync(SongRepository& database, JobRunner& jobs, const Tprofile& profile, Hooks hooks)
    : database_(database), jobs_(jobs), profile_(profile), hooks_(std::move(hooks)), watcher_(new QFutureWatcher<Step>)
{
    QObject::connect(watcher_, &QFutureWatcherBase::resultReadyAt, watcher_,
                     [this](int index) { stepped(watcher_->resultAt(index)); });
    QObject::connect(watcher_, &QFutureWatcherBase::finished, watcher_, [this] { ended(); });
}

DatabaseSync::~DatabaseSync()
{
    letGo(watcher_);
    if (stop_)
        stop_->store(true);
    run_.cancel();
}

void DatabaseSync::stop()
{
    if (stop_)
        stop_->store(true);
}

void DatabaseSync::refreshAccount()
{
    account_->set(songSenderAccount(profile_));
}

void DatabaseSync::setRequestsInFlight(int n)
{
    requestsInFlight_ = heldToRange(n);
}

bool DatabaseSync::syncLibrary(SyncScope scope)
{
    if (running_)
        return false;
    running_ = true;
    unchanged_ = 0;
    failure_.reset();
    stop_ = std::make_shared<std::atomic<bool>>(false);
    refreshAccount();
    // The job holds nothing of this object: the database and the runner outlive it, the rest is shared.
    run_ = jobs_.runWithPromise<Step>([database = &database_, account = account_, stop = stop_, setup = clientSetup_,
                                       scope, limit = requestsInFlight_](QPromise<Step>& promise) {
        SentSongs sent(*database);
        std::vector<Tsong> rows;
        try {
            rows = sent.toSend(database->readAllSongs(), account->get(), scope);
        } catch (const std::exception& e) {
            promise.addResult(Step{.failed = true, .error = QString::fromUtf8(e.what())});
            return;
        }
        promise.addResult(Step{.unchanged = sent.unchanged()});
        RequestsInFlight flights(limit, setup);
        std::vector<std::size_t> rowIn(flights.size());
        std::vector<SyncAccount> sentTo(flights.size());
        std::optional<QString> failure;  // the first; the rows on their way still end
        std::size_t next = 0;
        const auto taking = [&] { return !failure && !stop->load() && !promise.isCanceled(); };
        for (;;) {
            while (taking() && next < rows.size() && !flights.full()) {
                const int slot = flights.freeSlot();
                const Tsong& row = rows[next];
                try {
                    flights.start(slot, [&](HttpClient& client) {
                        sentTo[slot] = account->get();
                        return postSyncSong(client, sentTo[slot], syncSongBody(row));
                    });
                } catch (const std::exception& e) {
                    failure = QString::fromUtf8(e.what());
                    break;
                }
                rowIn[slot] = next++;
            }
            if (flights.empty())
                break;
            const auto [slot, answer] = flights.next();
            // A row's answer: a refused row counts as sent; a failure ends the run.
            try {
                resultOf(answer);
                sent.sent(rows[rowIn[slot]], sentTo[slot]);
                promise.addResult(Step{.title = rows[rowIn[slot]].title});
            } catch (const std::exception& e) {
                if (!failure)
                    failure = requestFailure(e, sentTo[slot].endpoint, "Sync Quorvel");
            }
        }
        // What the service took stays remembered, also before a failure or a stop.
        try {
            sent.flush();
        } catch (const std::exception& e) {
            if (!failure)
                failure = QString::fromUtf8(e.what());
        }
        if (failure)
            promise.addResult(Step{.failed = true, .error = *failure});
    });
    watcher_->setFuture(run_);
    return true;
}

void DatabaseSync::stepped(const Step& step)
{
    if (step.failed) {
        failure_ = step.error;
        return;
    }
    if (step.unchanged >= 0) {
        unchanged_ = step.unchanged;
        return;
    }
    if (hooks_.sent)
        hooks_.sent(step.title);
    refreshAccount();
}

void DatabaseSync::ended()
{
    running_ = false;
    // Copies: a hook may show a message, and this object may be gone when it comes back.
    if (failure_) {
        const auto failed = hooks_.failed;
        if (failed)
            failed(*failure_);
    } else {
        const auto finished = hooks_.finished;
        if (finished)
            finished();
    }
}

QString databaseSyncFinished(int unchanged)
{
    if (unchanged <= 0)
        return "FINISHED";
    return QString("FINISHED – %1 %2 unchanged since the last sync, not sent")
        .arg(unchanged)
        .arg(unchanged == 1 ? "song" : "songs");
}

std::optional<Tsong> mp3SyncSong(TMpegFile& file, const QString& path)
{
    const tandrel::library::TagColumns columns =
        tandrel::library::chooseTagColumns(file, path.toStdU16String(), tandrel::library::mp3SyncPolicy);
    if (columns.skip)
        return std::nullopt;
    return MusicImport::songFrom(columns);
}

namespace {

QString filesText(int count)
{
    return QString::number(count) + (count == 1 ? " file" : " files");
}

// What the run left, as the status line says it: "3 files could not be written, 1 skipped (...)".
QString leftText(const Mp3SyncReport& report)
{
    QStringList parts;
    if (report.notWritten > 0)
        parts << filesText(report.notWritten) + " could not be written";
    if (report.notReadWhole > 0)
        parts << (parts.isEmpty() ? filesText(report.notReadWhole) : QString::number(report.notReadWhole)) +
                     " skipped (tag not read whole)";
    return parts.join(", ");
}

QString saveFailure(TID3v2SaveResult result)
{
    switch (result) {
    case TID3v2SaveResult::FileInUse:
        return "in use by another program";
    case TID3v2SaveResult::OpenFailed:
        return "cannot be opened for writing (read-only?)";
    case TID3v2SaveResult::WriteFailed:
        return "writing failed (no room on the disk, or no permission in its folder?)";
    default:
        return QString("not written (%1)").arg(tandrel::id3::ResultName(result));
    }
}

// Whether a load leaves the tag object holding everything the file's tag declares, so that saving it
// loses nothing. A file without a tag has nothing to lose; one whose tag could not be read at all
// (a version this library does not read, a broken header) would lose all of it.
bool readWhole(TID3v2LoadResult result, const TID3v2Tag& tag)
{
    return result == TID3v2LoadResult::NoTag || (result == TID3v2LoadResult::Loaded && tag.ReadWhole());
}

struct UnidWrite {
    enum Kind { Written, NotReadWhole, NotWritten } kind = Written;
    QString why;
    std::optional<FileStamp> after;  // once written
};

// Writes the identifier into the file's TMED frame, as the only writer of the file inside the program
// for as long as it takes. `file` holds what was read when `read` was the file's stamp; if the file
// changed since (the tag editor or another program saved it while the song was on its way), that copy
// would undo the change, so the file is read again and only TMED is set on its fresh tag.
UnidWrite writeUnid(TMpegFile& file, const QString& path, const std::optional<FileStamp>& read, const QString& unid)
{
    const MusicFileLock lock(path);
    const std::string name = QFile::encodeName(path).toStdString();
    TID3v2Tag& tag = file.ID3v2();
    if (!read || FileStamp::of(path) != read) {
        file.LoadFromFile(name);
        const TID3v2LoadResult again = file.ID3v2Result();
        if (again == TID3v2LoadResult::OpenFailed)
            return {UnidWrite::NotWritten, "gone or unreadable since it was read"};
        if (!readWhole(again, tag))
            return {UnidWrite::NotReadWhole, "tag not read whole, left as it was"};
    }
    tag.SetUnicodeText("TMED", unid.toStdU16String());
    const TID3v2SaveResult saved = tag.SaveToFile(name, true);
    // Taken while no other part of the program may write the file.
    if (saved == TID3v2SaveResult::Saved)
        return {.after = FileStamp::of(path)};
    if (saved == TID3v2SaveResult::PartlyRead)
        return {UnidWrite::NotReadWhole, "tag not read whole, left as it was"};
    return {UnidWrite::NotWritten, saveFailure(saved)};
}

// Remembers a file whose song the service took (`write` is empty when the answer wrote nothing), as it
// stands now. One the identifier could not be written into is forgotten: it is to be sent again.
void rememberAnswered(SentFiles& sent, const QString& path, const std::optional<UnidWrite>& write,
                      const SyncAccount& to)
{
    if (!write)
        sent.sent(path, FileStamp::of(path), to);
    else
        sent.sent(path, write->kind == UnidWrite::Written ? write->after : std::nullopt, to);
}

void noteLeft(Mp3SyncReport& report, const QString& path, const UnidWrite& write)
{
    if (write.kind == UnidWrite::Written)
        return;
    (write.kind == UnidWrite::NotReadWhole ? report.notReadWhole : report.notWritten) += 1;
    if (report.examples.size() < Mp3SyncReport::maxExamples)
        report.examples << path + " – " + write.why;
}

}  // namespace

QString mp3SyncStatus(const Mp3SyncReport& report)
{
    const QString head = report.stopped
                             ? QString("Sync stopped after %1 of %2").arg(report.done).arg(filesText(report.files))
                             : QString("Sync Complete");
    QStringList parts;
    if (const QString left = leftText(report); !left.isEmpty())
        parts << left;
    if (report.unchanged > 0)
        parts << filesText(report.unchanged) + " unchanged since the last sync, not sent";
    return parts.isEmpty() ? head : head + " – " + parts.join("; ");
}

QString mp3SyncProblems(const Mp3SyncReport& report)
{
    QString text = mp3SyncStatus(report) + "\n\n" + report.examples.join('\n');
    const int more = report.notWritten + report.notReadWhole - static_cast<int>(report.examples.size());
    if (more > 0)
        text += QString("\n...and %1 more").arg(more);
    if (report.notWritten > 0)
        text += "\n\nFiles that could not be written keep their old identifier, and the next Sync Music sends "
                "them again: make them writable, or close the program that uses them, then run Sync Music again.";
    if (report.notReadWhole > 0)
        text += "\n\nFiles whose tag could not be read whole were neither sent nor changed, so that nothing in "
                "their tag is lost.";
    return text;
}

QString mp3SyncQuestion(int files, const QString& folder)
{
    return QString("Sync Music will write the service's song identifier into %1 under %2. Go on?")
        .arg(filesText(files), folder);
}

Mp3Sync::Mp3Sync(JobRunner& jobs, const Tprofile& profile, Prompts& prompts, Hooks hooks)
    : jobs_(jobs),
      profile_(profile),
      prompts_(prompts),
      hooks_(std::move(hooks)),
      countingWatcher_(new QFutureWatcher<Counted>),
      sendingWatcher_(new QFutureWatcher<Step>)
{
    QObject::connect(sendingWatcher_, &QFutureWatcherBase::resultReadyAt, sendingWatcher_, [this](int index) {
        const Step step = sendingWatcher_->resultAt(index);
        if (step.kind == Step::Sending)
            stepped(step);
    });
    QObject::connect(sendingWatcher_, &QFutureWatcherBase::finished, sendingWatcher_, [this] {
        const int results = sendingWatcher_->future().resultCount();
        ended(results > 0 ? sendingWatcher_->resultAt(results - 1)
                          : Step{.kind = Step::Failed, .error = "Sync Music ended without a report"});
    });
}

Mp3Sync::~Mp3Sync()
{
    letGo(countingWatcher_);
    letGo(sendingWatcher_);
    if (stop_)
        stop_->store(true);
    counting_.cancel();
    sending_.cancel();
}

void Mp3Sync::stop()
{
    stopping_ = true;
    if (stop_)
        stop_->store(true);
}

bool Mp3Sync::syncMusicFolder(SyncScope scope)
{
    if (running_)
        return false;
    running_ = true;
    stopping_ = false;
    stop_ = std::make_shared<std::atomic<bool>>(false);
    timing_ = std::make_shared<Timing>();
    const QString folder = profile_.folder;
    counting_ = jobs_.runWithPromise<Counted>(
        [folder, scope, account = account_, sentFile = sentFile_](QPromise<Counted>& promise) {
            Counted counted;
            try {
                const QStringList found =
                    MusicImport::findMp3Files(folder, [&](int, const QString&) { return !promise.isCanceled(); });
                counted.found = static_cast<int>(found.size());
                counted.sent = std::make_shared<SentFiles>(sentFile);
                counted.sent->load();
                counted.files = counted.sent->toSend(found, folder, account->get(), scope);
                counted.unchanged = counted.sent->unchanged();
            } catch (const std::exception& e) {
                counted.failed = true;
                counted.error = QString::fromUtf8(e.what());
            }
            promise.addResult(counted);
        });
    // Connected per run: the folder is the one this run counted.
    QObject::disconnect(countingWatcher_, nullptr, nullptr, nullptr);
    QObject::connect(countingWatcher_, &QFutureWatcherBase::finished, countingWatcher_, [this, folder] {
        if (countingWatcher_->future().resultCount() > 0)
            counted(countingWatcher_->result(), folder);
    });
    countingWatcher_->setFuture(counting_);
    return true;
}

void Mp3Sync::counted(const Counted& counted, const QString& folder)
{
    if (counted.failed) {
        const QString error = counted.error;
        endWith([failed = hooks_.failed, error] {
            if (failed)
                failed(error);
        });
        return;
    }
    const int files = static_cast<int>(counted.files.size());
    if (hooks_.found)
        hooks_.found(counted.found);
    // Asked on this thread, with nothing sent or written yet. A run stopped meanwhile, or one with
    // nothing to write into, goes on to its report without a question.
    const std::weak_ptr<bool> alive = alive_;
    const bool goOn = counted.files.isEmpty() || stop_->load() || prompts_.confirm(mp3SyncQuestion(files, folder));
    if (alive.expired())
        return;
    if (!goOn) {
        endWith(hooks_.declined);
        return;
    }
    send(counted);
}

void Mp3Sync::setRequestsInFlight(int n)
{
    requestsInFlight_ = heldToRange(n);
}

void Mp3Sync::send(const Counted& counted)
{
    sending_ = jobs_.runWithPromise<Step>([files = counted.files, unchanged = counted.unchanged, sent = counted.sent,
                                           account = account_, stop = stop_, setup = clientSetup_, timing = timing_,
                                           limit = requestsInFlight_](QPromise<Step>& promise) {
        using Clock = std::chrono::steady_clock;
        Mp3SyncReport report;
        report.files = static_cast<int>(files.size());
        report.unchanged = unchanged;
        // A file on its way: the tag as it was read, kept until the answer comes and the identifier is
        // written from it.
        struct InHand {
            QString file;
            std::optional<FileStamp> read;
            SyncAccount to;
            // Fresh tag objects for each run, each slot's serving all the files that pass through it.
            std::unique_ptr<TMpegFile> tags = std::make_unique<TMpegFile>();
        };
        RequestsInFlight flights(limit, setup);
        std::vector<InHand> inHand(flights.size());
        std::optional<QString> failure;  // the first; the files on their way still end
        qsizetype next = 0;
        const auto taking = [&] { return !failure && !stop->load() && !promise.isCanceled(); };
        for (;;) {
            while (taking() && next < files.size() && !flights.full()) {
                const int slot = flights.freeSlot();
                InHand& hand = inHand[slot];
                hand.file = files[next++];
                try {
                    const std::string name = QFile::encodeName(hand.file).toStdString();
                    auto started = Clock::now();
                    // Taken before the read, so that any write after it shows.
                    hand.read = FileStamp::of(hand.file);
                    hand.tags->LoadFromFile(name);
                    std::optional<Tsong> song = mp3SyncSong(*hand.tags, hand.file);
                    timing->readNs += nanosecondsSince(started);
                    if (!song) {
                        // A file that gives no song gives none until it changes: remembered like a file
                        // sent, so that the next run neither reads it nor asks about it again.
                        sent->sent(hand.file, hand.read, account->get());
                        ++report.done;
                        continue;
                    }
                    if (!readWhole(hand.tags->ID3v2Result(), hand.tags->ID3v2())) {
                        // Not remembered: every run says so, until the tag can be read whole.
                        noteLeft(report, hand.file, {UnidWrite::NotReadWhole, "tag not read whole, left as it was"});
                        ++report.done;
                        continue;
                    }
                    promise.addResult(Step{.kind = Step::Sending, .song = *song});
                    hand.to = account->get();
                    started = Clock::now();
                    flights.start(slot, [&](HttpClient& client) {
                        return postSyncSong(client, hand.to, mp3SyncSongBody(*song));
                    });
                    timing->postNs += nanosecondsSince(started);
                } catch (const std::exception& e) {
                    failure = QString::fromUtf8(e.what());
                }
            }
            if (flights.empty())
                break;
            auto started = Clock::now();
            const auto [slot, answered] = flights.next();
            timing->postNs += nanosecondsSince(started);
            InHand& hand = inHand[slot];
            // A file's answer: its identifier written on 200; any other answer below 500 leaves the file
            // as it is; a failure ends the run.
            try {
                const HttpAnswer answer = resultOf(answered);
                std::optional<UnidWrite> write;
                if (answer.status == 200) {
                    const QString unid = syncAnswerUnid(answer, hand.to.endpoint);
                    started = Clock::now();
                    write = writeUnid(*hand.tags, hand.file, hand.read, unid);
                    noteLeft(report, hand.file, *write);
                    timing->saveNs += nanosecondsSince(started);
                }
                rememberAnswered(*sent, hand.file, write, hand.to);
                ++report.done;
            } catch (const std::exception& e) {
                if (!failure)
                    failure = requestFailure(e, hand.to.endpoint, "Sync Music");
            }
        }
        // What went through stays remembered, written before the run is seen to end.
        sent->save();
        if (failure) {
            promise.addResult(Step{.kind = Step::Failed, .error = *failure});
            return;
        }
        report.stopped = next < files.size();
        promise.addResult(Step{.kind = Step::Complete, .report = report});
    });
    sendingWatcher_->setFuture(sending_);
}

void Mp3Sync::stepped(const Step& step)
{
    if (hooks_.sending)
        hooks_.sending(step.song);
}

void Mp3Sync::ended(const Step& last)
{
    if (last.kind == Step::Failed) {
        const QString error = last.error;
        endWith([failed = hooks_.failed, error] {
            if (failed)
                failed(error);
        });
        return;
    }
    const Mp3SyncReport report = last.report;
    endWith([complete = hooks_.complete, report] {
        if (complete)
            complete(report);
    });
}

void Mp3Sync::endWith(std::function<void()> hook)
{
    running_ = false;
    // A copy of the hook: it may show a message, and this object may be gone when it comes back.
    if (hook)
        hook();
}
