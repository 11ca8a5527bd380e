#pragma once

#include <cstdint>
#include <string>

namespace qvtag {

// One JSON line (without the newline) describing the ID3v1 tag, ID3v2 tag and audio of a file, as
// loaded by fresh tag objects. A file that cannot be read still gets its line with the codes.
std::string ShowJson(const std::string& FileName);
// The same facts for a person to read, several lines ending with a newline.
std::string ShowText(const std::string& FileName);

// Milliseconds as "mm:ss"; hours are not shown.
std::string FormatPlayTime(int64_t Milliseconds);

}  // namespace qvtag
