#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvtag {

// One JSON line (without the newline) describing the ID3v1 tag, ID3v2 tag and audio of a file, as
// loaded by fresh tag objects. A file that cannot be read still gets its line with the codes.
std::string ShowJson(const std::string& FileName);
// The same facts for a person to read, several lines ending with a newline.
std::string ShowText(const std::string& FileName);

// Reads the tags of many files with one pair of tag objects, as the music import does. The objects
// are the reporter's own: it moves but does not copy, and a moved-from reporter may only be
// assigned to or destroyed.
class BriefReporter {
public:
    BriefReporter();
    ~BriefReporter();
    BriefReporter(const BriefReporter&) = delete;
    BriefReporter& operator=(const BriefReporter&) = delete;
    BriefReporter(BriefReporter&&) noexcept;
    BriefReporter& operator=(BriefReporter&&) noexcept;
    // One tab-separated line ending with a newline: file, title, artist, album, year, genre,
    // play-time text, bitrate, unid, chosen as the import chooses them. A tab or line break inside
    // a text becomes a space so that every file keeps to one line.
    std::string Line(const std::string& FileName);

private:
    struct Tags;
    std::unique_ptr<Tags> FTags;
};

// The edits of "qvtag set" for one file.
struct SetRequest {
    std::string FileName;
    std::vector<std::pair<std::string, std::string>> V1;  // field, value
    std::vector<std::pair<std::string, std::string>> V2;  // frame id, value
    bool HasComment = false;
    std::string Comment;
    std::string CommentLanguage = "eng";
    std::string CommentDescription;
};

// Checks a request: every ID3v1 field known and every frame id four characters. Empty when it is
// fine, else the reason.
std::string CheckSetRequest(const SetRequest& Request);
// Applies the edits and saves; one "id3v1 save: N" / "id3v2 save: N" line per tag that was edited,
// N the save's result code. True when every save answered Saved. When the file's ID3v2 tag could not
// be read whole and the ID3v2 tag is to be edited, nothing is written and the report holds only
// "id3v2 save: 12". Problems gets a line per save that was refused for a tag that could not be read,
// starting with the file name.
bool RunSet(const SetRequest& Request, std::string& Report, std::string& Problems);

// A track number as the tag editor reads it: a decimal integer's low 8 bits, 0 when not a number.
uint8_t ParseTrack(std::string_view Text);

}  // namespace qvtag
