#pragma once

// Real MP3 files for the tests: a short clip encoded once by lame, copied and tagged through our own tag
// library.

#include <string>

namespace tagtest {

// A clip of about `seconds` seconds of a quiet tone, made by lame into `folder` on first use (keyed by
// the length); empty when lame is not installed.
std::string LameClip(const std::string& folder, int seconds = 2);

struct Mp3Tags {
    bool v1 = true;                                     // write an ID3v1 tag
    std::u16string title, artist, album, year, genre;   // ID3v1 (genre by name)
    bool v2 = true;                                     // write an ID3v2 tag (only when one of its texts is set)
    std::u16string tit2, tpe1, talb, tyer, tcon, tmed;  // ID3v2 frames; empty ones are left out
    std::u16string comment;                             // ID3v1
    int track = 0;                                      // ID3v1, kept when the comment leaves room
    std::u16string trck;                                // ID3v2 frame, left out when empty
    std::u16string comm, commLanguage = u"eng", commDescription;  // ID3v2 COMM, written when comm is set
};

// Copies `clip` to `path` (creating its folder) and writes the tags. Returns false when a step failed.
bool WriteMp3(const std::string& clip, const std::string& path, const Mp3Tags& tags);

}  // namespace tagtest
