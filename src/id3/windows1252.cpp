#include "windows1252.h"

#include <cstdint>

namespace tandrel::id3 {

namespace {

// 0x80 to 0x9F; the five bytes the code page leaves undefined map to the C1 control of the same
// value, as Windows does, so they survive a round trip.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int EncodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (HighControls[i] == c)
            return 0x80 + i;
    return '?';
}

}  // namespace

std::u16string AnsiToUnicode(std::string_view Bytes)
{
    std::u16string out;
    out.reserve(Bytes.size());
    for (const char ch : Bytes) {
        const auto b = static_cast<uint8_t>(ch);
        out.push_back(b >= 0x80 && b < 0xA0 ? HighControls[b - 0x80] : static_cast<char16_t>(b));
    }
    return out;
}

std::string UnicodeToAnsi(std::u16string_view Text)
{
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(EncodeChar(c)));
    }
    return out;
}

}  // namespace tandrel::id3
