/*
 * Constructs the core's members, each wired only to members declared before it, and opens the
 * music database on demand.
 */
#include "tandrel_core.h"

#include "music_search.h"

TandrelCore::TandrelCore(const ServiceSettings& settings, Prompts& prompts, ProfileStore store)
    : settings_(settings),
      prompts_(prompts),
      store_(std::move(store)),
      service_(settings, session_),
      outbox_(songs_, profile_),
      sender_(profile_, &songs_, &outbox_)
{
}

SongRepository& TandrelCore::openSongs()
{
    MusicSearch::openMusicDatabase(songs_, profile_);
    // The outbox starts only after the repository is open, because what it waits to send is kept
    // there.
    outbox_.start();
    return songs_;
}
