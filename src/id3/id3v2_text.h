#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "stream.h"

namespace tandrel::id3 {

// Text encodings of frame content. The last one never appears in a file: it asks for UTF-8
// content to be decoded with the ANSI code page instead ("native" text).
enum : uint8_t {
    teISO88591 = 0,
    teUTF16 = 1,
    teUTF16BE = 2,
    teUTF8 = 3,
    teANSI = 4,
};

// Reads one encoding byte. A value above 3 is not an encoding byte but the start of text: it
// counts as ISO-8859-1 and the byte is put back.
uint8_t ReadTextEncoding(TStream& Stream);

// Reads one string up to its zero terminator (one unit: two bytes for UTF-16, else one) or the end
// of the stream; the terminator is skipped. For UTF-16 with byte-order mark, a mark selects the
// order and is passed back in BigEndian so that later strings of the frame inherit it; without a
// mark the order passed in is kept. Terminated is true when a zero unit ended the string, or when
// the stream was already at its end. A lone byte left at the end of UTF-16 text is dropped.
std::u16string ReadEncodedString(TStream& Stream, uint8_t Encoding, bool& BigEndian, bool& Terminated);

// Genre references in a TCON value, "(17)", "(RX)", "(CR)", replaced by names.
std::u16string ExpandContentType(std::u16string_view Text);

}  // namespace tandrel::id3
