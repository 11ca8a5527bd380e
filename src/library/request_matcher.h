#pragma once

#include "song.h"
#include "song_repository.h"

#include <QString>

#include <memory>
#include <unordered_map>

// How a request found its song, from the surest to the loosest.
enum class MatchTier {
    None,        // not in the library
    ByHand,      // the DJ chose the file for this artist and title
    Lookup,      // ARTIST and TITLE begin with the request's texts, the lookup Create Playlists always made
    Normalized,  // the same artist and title once spelling differences are taken out
    Close,       // the same artist and a title close to the request's
};

// What the requests grid shows for a tier: "by hand", "tier 1", "tier 2", "tier 3"; empty for none.
QString tierText(MatchTier tier);

// A request's song in the library, and why it is that one.
struct SongMatch {
    MatchTier tier = MatchTier::None;
    // The library's row. A file chosen by hand that is no longer in the library has its path only.
    Tsong song;
    // Why, in words a DJ reads: "same artist and title after removing 'feat. Bruno Mars'".
    QString reason;
    // Other songs the tier found just as good, of which this one has the lowest ID.
    int alsoMatching = 0;

    bool found() const { return tier != MatchTier::None; }
};

// The key a file chosen by hand is remembered under: the request's artist and title each normalised, so
// that "Beyonce" and "Beyoncé" share a choice while "Shout" and "Shout (Live)" do not.
QString requestKey(const QString& artist, const QString& title);

// Finds the library's file for each requested song, stopping at the first tier that finds one:
//  0. a file the DJ chose by hand for this artist and title;
//  1. the lookup Create Playlists has always made (ARTIST LIKE artist%, TITLE LIKE title%), unchanged, so
//     that a request it found keeps its song;
//  2. normalised equality of artist and title (normalizedSong), version words typed without brackets
//     ("Hotel California Live") set aside; a request without an artist by its title, when the songs of
//     that title are one artist's;
//  3. the same normalised artist, or one artist of a list or a featured artist, and a title close to the
//     request's (or to the song's title without its brackets, or to one bracketed part); else one artist
//     of the library spelled a letter off, without spaces or by the surname, with a title close by
//     spelling; else, without an artist, a title close by spelling of one artist's songs.
// When several songs qualify in tiers 2 and 3 the one whose version words ("Live", "Radio Edit") match
// the request's wins (an original when the request names none), then the one with the request's
// featured artists, then the closer title, then the shorter, then the lowest ID.
//
// One matcher serves one run (Create Playlists, the grid's matching, Gig Check) on one thread: it reads
// the library once, when a request first needs more than the lookup, and assumes it does not change.
class RequestMatcher {
public:
    explicit RequestMatcher(SongRepository& db);
    ~RequestMatcher();
    RequestMatcher(const RequestMatcher&) = delete;
    RequestMatcher& operator=(const RequestMatcher&) = delete;

    // Throws DatabaseError.
    SongMatch match(const QString& artist, const QString& title);

private:
    struct Library;
    class Search;
    Library& library();
    SongMatch chosen(const SongRepository::ChosenFile& file);

    SongRepository& db_;
    SongRepository::PlaylistLookup lookup_;
    bool choicesRead_ = false;
    std::unordered_map<QString, SongRepository::ChosenFile> choices_;
    std::unique_ptr<Library> library_;
};
