/*
 * Does the work behind the dialog for one request: it finds out whether the request already has a
 * chosen file, searches the library, and stores or forgets the choice. Each database call runs on
 * JobRunner, and its result returns to this object through whenFinished(), which updates
 * hasChoice_, searching_ or storing_ and emits choiceKnown, busyChanged or stored. Searching and
 * storing keep separate flags, and busyChanged always carries busy().
 */
#include "file_choice.h"

#include "job_runner.h"
#include "prompts.h"
#include "request_matcher.h"
#include "song_repository.h"
#include "when_finished.h"

FileChoice::FileChoice(const EventRequest& request, SongRepository& database, JobRunner& jobs, Tprofile& profile,
                       Prompts& prompts, QObject* parent)
    : QObject(parent),
      request_(request),
      database_(database),
      jobs_(jobs),
      prompts_(prompts),
      search_(database, profile, prompts)
{
    // The same key of artist and title that use() and forget() write under.
    const QString key = requestKey(request_.artist, request_.title);
    auto job = jobs_.run([&database = database_, key] { return database.chosenFiles().count(key) > 0; });
    whenFinished(this, job, [this](const QFuture<bool>& done) {
        try {
            hasChoice_ = done.result();
        } catch (const std::exception&) {
            // Without the table of choices there is nothing to forget; Use This File says what fails.
            hasChoice_ = false;
        }
        emit choiceKnown(hasChoice_);
    });
}

void FileChoice::searchFor(const QString& text)
{
    // Each search takes a new number; an answer whose number is no longer the newest returns
    // early. Example: searches 1 and 2 running, answer 1 is dropped and answer 2 clears
    // searching_.
    const quint64 number = ++newestSearch_;
    searching_ = true;
    emit busyChanged(busy());
    auto job = jobs_.run([&database = database_, text] { return database.searchSongs(text); });
    whenFinished(this, job, [this, number](const QFuture<std::vector<Tsong>>& done) {
        // Only the last search typed fills the grid.
        if (number != newestSearch_)
            return;
        searching_ = false;
        try {
            std::vector<Tsong> found = done.result();
            search_.showQuery([&] { return std::move(found); });
        } catch (const std::exception& e) {
            prompts_.inform(QString("The library could not be searched: %1").arg(QString::fromUtf8(e.what())));
        }
        emit busyChanged(busy());
    });
}

void FileChoice::use(const Tsong& song)
{
    const SongRepository::ChosenFile chosen{request_.artist, request_.title, song.path};
    store([key = requestKey(request_.artist, request_.title),
           chosen](SongRepository& database) { database.rememberChosenFile(key, chosen); },
          "The file could not be remembered for this request");
}

void FileChoice::forget()
{
    store([key = requestKey(request_.artist, request_.title)](
              SongRepository& database) { database.forgetChosenFile(key); },
          "The choice could not be forgotten");
}

void FileChoice::store(std::function<void(SongRepository&)> write, const QString& failure)
{
    // A second write while one runs is dropped, not queued, so a choice and its forgetting never
    // race.
    if (storing_)
        return;
    storing_ = true;
    emit busyChanged(busy());
    auto job = jobs_.run([&database = database_, write = std::move(write)] {
        write(database);
        return true;
    });
    whenFinished(this, job, [this, failure](const QFuture<bool>& done) {
        // Cleared before the result is read, so the buttons come back on after a failed write and
        // the user can retry.
        storing_ = false;
        emit busyChanged(busy());
        try {
            done.result();  // rethrows the job's error
        } catch (const std::exception& e) {
            prompts_.inform(QString("%1: %2. Check that the music database can be written, then try again.")
                                .arg(failure, QString::fromUtf8(e.what())));
            return;
        }
        // Only a write that succeeded emits stored, which closes the dialog.
        emit stored();
    });
}
