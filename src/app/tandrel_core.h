#pragma once

#include "job_runner.h"
#include "outbox.h"
#include "profile.h"
#include "profile_store.h"
#include "selection.h"
#include "service_commands.h"
#include "service_settings.h"
#include "session.h"
#include "song_repository.h"
#include "song_sender.h"

class Prompts;

// The program's one application object: it owns every long-lived piece, in the order they depend on each
// other, and hands references to the windows and narrow interfaces to the logic. Windows own only what
// they show. Created by the entry before any window and destroyed after the last.
//
//   TandrelCore
//   ├── ProfileStore, Tprofile       what is stored about the DJ, loaded by the main window's start-up
//   ├── Session                      signed in or not, and the service address worked out once
//   ├── ServiceCommands              the calendar's calls, following the session's address
//   ├── SongRepository               the music database (a connection per thread, schema versions)
//   ├── Outbox                       what waits to reach the service, in the music database (after the
//   │                                repository; before the runner, whose uploads queue into it)
//   ├── JobRunner                    long work off the user-interface thread (after the repository, so
//   │                                it ends, waiting for its jobs, before the database closes)
//   ├── Selection                    the picked song the tag editor shows
//   └── HttpsSongSender              how the tag editor sends a saved song (a SongSender)
class TandrelCore {
public:
    // `prompts` (the dialogs, or a test's script) outlives the core.
    TandrelCore(const ServiceSettings& settings, Prompts& prompts, ProfileStore store = ProfileStore());
    TandrelCore(const TandrelCore&) = delete;
    TandrelCore& operator=(const TandrelCore&) = delete;

    const ServiceSettings& settings() const { return settings_; }
    const ProfileStore& profileStore() const { return store_; }
    Tprofile& profile() { return profile_; }
    Session& session() { return session_; }
    ServiceCommands& service() { return service_; }
    SongRepository& songs() { return songs_; }
    Outbox& outbox() { return outbox_; }
    JobRunner& jobs() { return jobs_; }
    Selection& selection() { return selection_; }
    SongSender& songSender() { return sender_; }
    Prompts& prompts() { return prompts_; }

    // Opens the music database the loaded profile names, migrating a file of an earlier build, and sends
    // what waits in the outbox. Throws DatabaseError when it cannot: the program cannot run without it.
    SongRepository& openSongs();

private:
    const ServiceSettings& settings_;
    Prompts& prompts_;
    const ProfileStore store_;
    Tprofile profile_;
    Session session_;
    ServiceCommands service_;
    SongRepository songs_;
    Outbox outbox_;
    JobRunner jobs_;
    Selection selection_;
    HttpsSongSender sender_;
};
