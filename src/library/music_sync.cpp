#include "music_sync.h"

#include "http_client.h"
#include "id3v2_tag.h"
#include "job_runner.h"
#include "mpeg_file.h"
#include "music_file_lock.h"
#include "music_import.h"
#include "prompts.h"
#include "song_repository.h"
#include "tag_columns.h"

#include <QFile>
#include <QMutexLocker>
#include <QPromise>

#include <chrono>
#include <exception>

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

}  // namespace

namespace {

std::int64_t nanosecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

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
                                       scope](QPromise<Step>& promise) {
        SentSongs sent(*database);
        try {
            const std::vector<Tsong> rows = sent.toSend(database->readAllSongs(), account->get(), scope);
            promise.addResult(Step{.unchanged = sent.unchanged()});
            HttpClient client;
            if (setup)
                setup(client);
            for (const Tsong& row : rows) {
                if (stop->load() || promise.isCanceled())
                    break;
                const SyncAccount to = account->get();
                sendSyncSong(client, to, row);
                sent.sent(row, to);
                promise.addResult(Step{.title = row.title});
            }
            sent.flush();
        } catch (const std::exception& e) {
            // What the service took before the failure stays remembered.
            try {
                sent.flush();
            } catch (const std::exception&) {
                // The failure to tell is the first one.
            }
            promise.addResult(Step{.failed = true, .error = QString::fromUtf8(e.what())});
        }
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

void Mp3Sync::send(const Counted& counted)
{
    sending_ = jobs_.runWithPromise<Step>([files = counted.files, unchanged = counted.unchanged, sent = counted.sent,
                                           account = account_, stop = stop_, setup = clientSetup_,
                                           timing = timing_](QPromise<Step>& promise) {
        using Clock = std::chrono::steady_clock;
        Mp3SyncReport report;
        report.files = static_cast<int>(files.size());
        report.unchanged = unchanged;
        try {
            // Fresh tag objects for each run, serving all its files.
            auto tags = std::make_unique<TMpegFile>();
            HttpClient client;
            if (setup)
                setup(client);
            for (const QString& file : files) {
                if (stop->load() || promise.isCanceled()) {
                    report.stopped = true;
                    break;
                }
                const std::string name = QFile::encodeName(file).toStdString();
                auto started = Clock::now();
                // Taken before the read, so that any write after it shows.
                const std::optional<FileStamp> read = FileStamp::of(file);
                tags->LoadFromFile(name);
                std::optional<Tsong> song = mp3SyncSong(*tags, file);
                timing->readNs += nanosecondsSince(started);
                if (song && !readWhole(tags->ID3v2Result(), tags->ID3v2())) {
                    noteLeft(report, file, {UnidWrite::NotReadWhole, "tag not read whole, left as it was"});
                    song.reset();
                }
                if (song) {
                    promise.addResult(Step{.kind = Step::Sending, .song = *song});
                    const SyncAccount to = account->get();
                    started = Clock::now();
                    const HttpAnswer answer = resultOf(postSyncSong(client, to, mp3SyncSongBody(*song)));
                    timing->postNs += nanosecondsSince(started);
                    // Any other answer below 500 leaves the file as it is.
                    std::optional<UnidWrite> write;
                    if (answer.status == 200) {
                        const QString unid = syncAnswerUnid(answer, to.endpoint);
                        started = Clock::now();
                        write = writeUnid(*tags, file, read, unid);
                        noteLeft(report, file, *write);
                        timing->saveNs += nanosecondsSince(started);
                    }
                    rememberAnswered(*sent, file, write, to);
                }
                ++report.done;
            }
        } catch (const std::exception& e) {
            // What went through stays remembered, written before the run is seen to end.
            sent->save();
            promise.addResult(Step{.kind = Step::Failed, .error = QString::fromUtf8(e.what())});
            return;
        }
        sent->save();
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
