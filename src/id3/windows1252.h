#pragma once

#include <string>
#include <string_view>

namespace tandrel::id3 {

// The single-byte code page that ID3v1 text and "native" ID3v2 text are read and written in.
// Windows-1252 is what the tags in a DJ's collection were written with on Windows, so it is used on
// every platform rather than whatever the local system happens to have.

std::u16string AnsiToUnicode(std::string_view Bytes);
// A character Windows-1252 cannot hold becomes "?" (one per code point, a surrogate pair included).
std::string UnicodeToAnsi(std::u16string_view Text);

}  // namespace tandrel::id3
