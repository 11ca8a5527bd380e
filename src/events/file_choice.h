#pragma once

#include "event_records.h"
#include "music_search.h"

#include <QObject>
#include <QString>

#include <functional>

class JobRunner;
class Prompts;
class SongRepository;
struct Tprofile;

// The logic of "Choose File…" for one request, without the window: the library searched as the music
// window searches it (the same MusicSearch and its grid), and the file chosen by hand remembered for the
// request's artist and title, or forgotten. Every statement runs as a job of the runner; the results come
// back on this object's thread.
class FileChoice : public QObject {
    Q_OBJECT
public:
    // The runner must end before `database` does.
    FileChoice(const EventRequest& request, SongRepository& database, JobRunner& jobs, Tprofile& profile,
               Prompts& prompts, QObject* parent = nullptr);

    const EventRequest& request() const { return request_; }
    MusicSearch& search() { return search_; }
    // Whether the request has a file chosen by hand, once the look-up started with the object is in.
    bool hasChoice() const { return hasChoice_; }
    bool busy() const { return searching_ || storing_; }

    // Titles containing the text, as the music window's Search; the grid shows them once they are in.
    void searchFor(const QString& text);
    // Remembers this song's file for the request, or forgets the request's choice; stored() once done.
    void use(const Tsong& song);
    void forget();

signals:
    void choiceKnown(bool hasChoice);
    void busyChanged(bool busy);
    // The choice was remembered or forgotten: the next matching sees it.
    void stored();

private:
    void store(std::function<void(SongRepository&)> write, const QString& failure);

    EventRequest request_;
    SongRepository& database_;
    JobRunner& jobs_;
    Prompts& prompts_;
    MusicSearch search_;
    bool hasChoice_ = false;
    bool searching_ = false;
    bool storing_ = false;
    quint64 newestSearch_ = 0;
};
