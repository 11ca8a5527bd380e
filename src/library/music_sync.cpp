#include "music_sync.h"

#include "http_client.h"
#include "id3v1_tag.h"
#include "id3v2_tag.h"
#include "music_file_lock.h"
#include "music_import.h"
#include "prompts.h"
#include "song_repository.h"
#include "tag_columns.h"

#include <QFile>
#include <QObject>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

using tandrel::id3::TID3v1LoadResult;
using tandrel::id3::TID3v1Tag;
using tandrel::id3::TID3v2LoadResult;
using tandrel::id3::TID3v2SaveResult;
using tandrel::id3::TID3v2Tag;

struct UiLink::Shared {
    std::mutex mutex;
    std::condition_variable cv;
    // Null once the link is cut.
    QObject* context = nullptr;
};

UiLink::UiLink() : shared_(std::make_shared<Shared>()), context_(std::make_unique<QObject>())
{
    shared_->context = context_.get();
}

UiLink::~UiLink()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->context = nullptr;
    }
    shared_->cv.notify_all();
    requestStop();
    // Drops a step still queued: its functor never runs.
    context_.reset();
}

UiLink::Handle UiLink::newRun()
{
    stop_ = std::make_shared<std::atomic<bool>>(false);
    Handle handle;
    handle.shared_ = shared_;
    handle.stop_ = stop_;
    return handle;
}

void UiLink::requestStop()
{
    if (stop_)
        stop_->store(true);
}

bool UiLink::Handle::run(const std::function<void()>& fn) const
{
    struct Step {
        bool started = false;
        bool done = false;
        std::exception_ptr error;
    };
    auto step = std::make_shared<Step>();
    const std::shared_ptr<Shared> shared = shared_;
    std::unique_lock lock(shared->mutex);
    if (!shared->context)
        return false;
    QMetaObject::invokeMethod(
        shared->context,
        [shared, step, fn] {
            {
                std::lock_guard started(shared->mutex);
                step->started = true;
            }
            std::exception_ptr error;
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard done(shared->mutex);
                step->done = true;
                step->error = error;
            }
            shared->cv.notify_all();
        },
        Qt::QueuedConnection);
    // A step that has started may wait in a dialog's own event loop while the owner goes away; it still
    // uses what the worker lent it, so the worker stays until it has come back.
    shared->cv.wait(lock, [&] { return step->done || (!shared->context && !step->started); });
    if (!shared->context)
        return false;
    if (step->error)
        std::rethrow_exception(step->error);
    return true;
}

bool UiLink::Handle::whileLinked(const std::function<void()>& fn) const
{
    std::lock_guard lock(shared_->mutex);
    if (!shared_->context)
        return false;
    fn();
    return true;
}

bool UiLink::Handle::stopRequested() const
{
    return stop_->load();
}

void UiLink::Handle::runToEnd(const std::function<bool()>& body, const std::function<void()>& ended,
                              const std::function<void(const QString& error)>& failed) const
{
    QString error;
    try {
        if (body())
            run(ended);
        return;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    run([&] { failed(error); });
}

namespace {

std::int64_t nanosecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

DatabaseSync::DatabaseSync(SongRepository& database, const Tprofile& profile, Hooks hooks)
    : database_(database), profile_(profile), hooks_(std::move(hooks))
{
}

DatabaseSync::~DatabaseSync() = default;

void DatabaseSync::stop()
{
    link_.requestStop();
}

bool DatabaseSync::start()
{
    if (running_)
        return false;
    running_ = true;
    const UiLink::Handle run = link_.newRun();
    // The worker keeps no pointer to this object outside the steps it runs through the link, which run
    // only while the object lives.
    QThreadPool::globalInstance()->start(
        [this, run, database = &database_, account = songSenderAccount(profile_), setup = clientSetup_]() mutable {
            run.runToEnd(
                [&] {
                    std::vector<Tsong> rows;
                    if (!run.whileLinked([&] { rows = database->readAllSongs(); }))
                        return false;
                    HttpClient client;
                    if (setup)
                        setup(client);
                    for (const Tsong& row : rows) {
                        if (run.stopRequested())
                            break;
                        sendSyncSong(client, account, row);
                        const bool linked = run.run([&] {
                            if (hooks_.sent)
                                hooks_.sent(row.title);
                            account = songSenderAccount(profile_);
                        });
                        if (!linked)
                            return false;
                    }
                    return true;
                },
                [this] {
                    running_ = false;
                    if (hooks_.finished)
                        hooks_.finished();
                },
                [this](const QString& error) {
                    running_ = false;
                    if (hooks_.failed)
                        hooks_.failed(error);
                });
        });
    return true;
}

std::optional<Tsong> mp3SyncSong(TID3v1LoadResult v1Result, const TID3v1Tag& v1, TID3v2LoadResult v2Result,
                                 TID3v2Tag& v2, const QString& path)
{
    using namespace tandrel::library;
    const auto text = [](const std::u16string& t) { return QString::fromStdU16String(t); };
    Tsong song;
    song.path = path;
    if (v1Result == TID3v1LoadResult::Loaded) {
        song.title = text(v1.Title);
        song.album = text(v1.Album);
        song.artist = text(v1.Artist);
        song.year = text(v1.Year);
    }
    if (v2Result == TID3v2LoadResult::Loaded) {
        const QString tit2 = text(v2.GetUnicodeText("TIT2"));
        if (!tit2.isEmpty())
            song.title = tit2;
        const QString tyer = text(v2.GetUnicodeText("TYER")).left(YearWidth);
        if (!tyer.isEmpty())
            song.year = tyer;
        song.time = text(formatPlayTime(playTimeMilliseconds(v2.PlayTime())));
        song.unid = text(v2.GetUnicodeText("TMED"));
    }
    if (song.artist.size() <= 2 || song.title.size() <= 2)
        return std::nullopt;
    song.title.truncate(TitleWidth);
    song.artist.truncate(ArtistWidth);
    song.album.truncate(AlbumWidth);
    song.path.truncate(LocationWidth);
    return song;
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
};

// Writes the identifier into the file's TMED frame, as the only writer of the file inside the program
// for as long as it takes. `tag` holds what was read when `read` was the file's stamp; if the file
// changed since (the tag editor or another program saved it while the song was on its way), that copy
// would undo the change, so the tag is read again and only TMED is set on the fresh one.
UnidWrite writeUnid(TID3v2Tag& tag, const QString& path, const std::optional<FileStamp>& read, const QString& unid)
{
    const MusicFileLock lock(path);
    const std::string name = QFile::encodeName(path).toStdString();
    if (!read || FileStamp::of(path) != read) {
        const TID3v2LoadResult again = tag.LoadFromFile(name, true);
        if (again == TID3v2LoadResult::OpenFailed)
            return {UnidWrite::NotWritten, "gone or unreadable since it was read"};
        if (!readWhole(again, tag))
            return {UnidWrite::NotReadWhole, "tag not read whole, left as it was"};
    }
    tag.SetUnicodeText("TMED", unid.toStdU16String());
    const TID3v2SaveResult saved = tag.SaveToFile(name, true);
    if (saved == TID3v2SaveResult::Saved)
        return {};
    if (saved == TID3v2SaveResult::PartlyRead)
        return {UnidWrite::NotReadWhole, "tag not read whole, left as it was"};
    return {UnidWrite::NotWritten, saveFailure(saved)};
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
    const QString left = leftText(report);
    return left.isEmpty() ? head : head + " – " + left;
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

Mp3Sync::Mp3Sync(const Tprofile& profile, Hooks hooks) : profile_(profile), hooks_(std::move(hooks)) {}

Mp3Sync::~Mp3Sync() = default;

void Mp3Sync::stop()
{
    stopping_ = true;
    link_.requestStop();
}

bool Mp3Sync::start()
{
    if (running_)
        return false;
    running_ = true;
    stopping_ = false;
    const UiLink::Handle run = link_.newRun();
    timing_ = std::make_shared<Timing>();
    QThreadPool::globalInstance()->start([this, run, folder = profile_.folder, setup = clientSetup_, timing = timing_] {
        using Clock = std::chrono::steady_clock;
        Mp3SyncReport report;
        bool declined = false;
        run.runToEnd(
            [&] {
                // Fresh tag objects for each run, serving all its files.
                auto v1 = std::make_unique<TID3v1Tag>();
                auto v2 = std::make_unique<TID3v2Tag>();
                const QStringList files = MusicImport::findMp3Files(folder);
                report.files = static_cast<int>(files.size());
                bool goOn = false;
                if (!run.run([&] {
                        if (hooks_.found)
                            hooks_.found(report.files);
                        goOn = files.isEmpty() || run.stopRequested() ||
                               prompts().confirm(mp3SyncQuestion(report.files, folder));
                    }))
                    return false;
                if (!goOn) {
                    declined = true;
                    return true;
                }
                HttpClient client;
                if (setup)
                    setup(client);
                for (const QString& file : files) {
                    if (run.stopRequested()) {
                        report.stopped = true;
                        break;
                    }
                    const std::string name = QFile::encodeName(file).toStdString();
                    auto started = Clock::now();
                    // Taken before the read, so that any write after it shows.
                    const std::optional<FileStamp> read = FileStamp::of(file);
                    const TID3v1LoadResult r1 = v1->LoadFromFile(name);
                    const TID3v2LoadResult r2 = v2->LoadFromFile(name, true);
                    std::optional<Tsong> song = mp3SyncSong(r1, *v1, r2, *v2, file);
                    timing->readNs += nanosecondsSince(started);
                    if (song && !readWhole(r2, *v2)) {
                        noteLeft(report, file, {UnidWrite::NotReadWhole, "tag not read whole, left as it was"});
                        song.reset();
                    }
                    if (song) {
                        SyncAccount account;
                        if (!run.run([&] {
                                account = account_;
                                if (hooks_.sending)
                                    hooks_.sending(*song);
                            }))
                            return false;
                        started = Clock::now();
                        const HttpAnswer answer = resultOf(postSyncSong(client, account, mp3SyncSongBody(*song)));
                        timing->postNs += nanosecondsSince(started);
                        // Any other answer below 500 leaves the file as it is.
                        if (answer.status == 200) {
                            const QString unid = syncAnswerUnid(answer, account.endpoint);
                            started = Clock::now();
                            noteLeft(report, file, writeUnid(*v2, file, read, unid));
                            timing->saveNs += nanosecondsSince(started);
                        }
                    }
                    ++report.done;
                }
                return true;
            },
            [&] {
                running_ = false;
                if (declined) {
                    if (hooks_.declined)
                        hooks_.declined();
                } else if (hooks_.complete) {
                    hooks_.complete(report);
                }
            },
            [this](const QString& error) {
                running_ = false;
                if (hooks_.failed)
                    hooks_.failed(error);
            });
    });
    return true;
}
