#include "music_sync.h"

#include "http_client.h"
#include "id3v1_tag.h"
#include "id3v2_tag.h"
#include "music_database.h"
#include "music_import.h"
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
    shared->cv.wait(lock, [&] { return step->done || !shared->context; });
    if (!step->done)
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

DatabaseSync::DatabaseSync(MusicDatabase& database, const Tprofile& profile, Hooks hooks)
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

Mp3Sync::Mp3Sync(const Tprofile& profile, Hooks hooks) : profile_(profile), hooks_(std::move(hooks)) {}

Mp3Sync::~Mp3Sync() = default;

bool Mp3Sync::start()
{
    if (running_)
        return false;
    running_ = true;
    const UiLink::Handle run = link_.newRun();
    timing_ = std::make_shared<Timing>();
    QThreadPool::globalInstance()->start([this, run, folder = profile_.folder, setup = clientSetup_, timing = timing_] {
        using Clock = std::chrono::steady_clock;
        run.runToEnd(
            [&] {
                // Fresh tag objects for each run, serving all its files.
                auto v1 = std::make_unique<TID3v1Tag>();
                auto v2 = std::make_unique<TID3v2Tag>();
                const QStringList files = MusicImport::findMp3Files(folder);
                if (!run.run([&] {
                        if (hooks_.found)
                            hooks_.found(static_cast<int>(files.size()));
                    }))
                    return false;
                HttpClient client;
                if (setup)
                    setup(client);
                for (const QString& file : files) {
                    if (run.stopRequested())
                        return false;
                    const std::string name = QFile::encodeName(file).toStdString();
                    auto started = Clock::now();
                    const TID3v1LoadResult r1 = v1->LoadFromFile(name);
                    const TID3v2LoadResult r2 = v2->LoadFromFile(name, true);
                    const std::optional<Tsong> song = mp3SyncSong(r1, *v1, r2, *v2, file);
                    timing->readNs += nanosecondsSince(started);
                    if (!song)
                        continue;
                    SyncAccount account;
                    if (!run.run([&] {
                            account = account_;
                            if (hooks_.sending)
                                hooks_.sending(*song);
                        }))
                        return false;
                    started = Clock::now();
                    const HttpAnswer answer = postSyncSong(client, account, mp3SyncSongBody(*song));
                    timing->postNs += nanosecondsSince(started);
                    // Any other answer below 500 leaves the file as it is.
                    if (answer.status == 200) {
                        const QString unid = syncAnswerUnid(answer, account.endpoint);
                        started = Clock::now();
                        v2->SetUnicodeText("TMED", unid.toStdU16String());
                        // A file that cannot be written keeps its old identifier, which the next run sends
                        // again.
                        v2->SaveToFile(name, true);
                        timing->saveNs += nanosecondsSince(started);
                    }
                }
                return true;
            },
            [this] {
                running_ = false;
                if (hooks_.complete)
                    hooks_.complete();
            },
            [this](const QString& error) {
                running_ = false;
                if (hooks_.failed)
                    hooks_.failed(error);
            });
    });
    return true;
}
