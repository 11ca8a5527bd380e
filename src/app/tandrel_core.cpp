#include "tandrel_core.h"

#include "music_search.h"

TandrelCore::TandrelCore(const ServiceSettings& settings, Prompts& prompts, ProfileStore store)
    : settings_(settings),
      prompts_(prompts),
      store_(std::move(store)),
      service_(settings, session_),
      sender_(profile_, &songs_)
{
}

SongRepository& TandrelCore::openSongs()
{
    MusicSearch::openMusicDatabase(songs_, profile_);
    return songs_;
}
