#pragma once

// Text frame contents for the generated benchmark corpora, shared by their generators.

#include <cstdint>
#include <string>

#include "../tests/support/tag_builder.h"

namespace benchcorpus {

using tagtest::B;
using tagtest::Bytes;
using tagtest::operator+;

// UTF-8 of UTF-16 text; a surrogate pair gives one four-byte sequence.
inline std::string Utf8(const std::u16string& Text)
{
    std::string out;
    for (size_t i = 0; i < Text.size(); ++i) {
        uint32_t c = Text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Text frame content in one of the encodings: 0 ISO-8859-1 (every code unit below 256), 1 UTF-16
// with a little-endian BOM, 2 UTF-16BE and 3 UTF-8 (the last two in version 2.4 only).
inline Bytes TextContent(const std::u16string& Text, int Encoding)
{
    switch (Encoding) {
    case 1:
        return B({1, 0xFF, 0xFE}) + tagtest::Utf16LE(Text) + B({0, 0});
    case 2:
        return B({2}) + tagtest::Utf16BE(Text) + B({0, 0});
    case 3: {
        const std::string utf8 = Utf8(Text);
        return B({3}) + Bytes(utf8.begin(), utf8.end());
    }
    default:
        return B({0}) + tagtest::Latin1(Text);
    }
}

}  // namespace benchcorpus
