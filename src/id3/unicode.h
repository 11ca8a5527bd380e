#pragma once

#include <string>
#include <string_view>

namespace tandrel::id3 {

// UTF-8 to UTF-16. Each ill-formed sequence (maximal subpart) becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view Bytes);
// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view Text);
// Each byte becomes the code point of the same value (ISO-8859-1).
std::u16string Latin1ToUtf16(std::string_view Bytes);
// Removes leading and trailing characters up to and including the space (code points 0 to 32).
std::u16string TrimControls(std::u16string_view Text);

}  // namespace tandrel::id3
