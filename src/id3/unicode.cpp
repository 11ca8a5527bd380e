/*
 * Converts text between UTF-8, UTF-16 and Latin-1 and trims control characters, replacing
 * ill-formed input with U+FFFD instead of failing. Both conversions pass through a code point:
 * Utf8ToUtf16 decodes one and hands it to AppendCodePoint, and Utf16ToUtf8 joins surrogates and
 * hands the result to AppendUtf8.
 */
#include "unicode.h"

#include <cstdint>

namespace tandrel::id3 {

namespace {

void AppendCodePoint(std::u16string& out, char32_t cp)
{
    // Above U+FFFF a surrogate pair is made. U+1F600 leaves 0xF600, so the units are 0xD800 + 0x3D
    // = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view Bytes)
{
    std::u16string out;
    // The byte count is enough, because no sequence yields more UTF-16 units than it has bytes.
    out.reserve(Bytes.size());
    const size_t n = Bytes.size();
    size_t i = 0;
    while (i < n) {
        const auto b0 = static_cast<uint8_t>(Bytes[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int need;
        char32_t cp;
        // Narrowing the second byte rejects overlong forms (E0 needs A0 or more, F0 needs 90),
        // surrogates (ED at most 9F) and code points past U+10FFFF (F4 at most 8F).
        uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            cp = b0 & 0x0F;
            if (b0 == 0xE0)
                lo = 0xA0;
            if (b0 == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            cp = b0 & 0x07;
            if (b0 == 0xF0)
                lo = 0x90;
            if (b0 == 0xF4)
                hi = 0x8F;
        } else {
            // C0, C1, F5 to FF and a stray continuation byte each become one U+FFFD.
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            const auto b = static_cast<uint8_t>(Bytes[j]);
            const uint8_t l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
            if (b < l || b > h) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        // j stops at the byte that broke the sequence, or at the end, so E2 82 41 gives U+FFFD and
        // then A.
        if (!ok) {
            out.push_back(u'\uFFFD');
            i = j;  // the maximal subpart is replaced once; the offending byte is read again
            continue;
        }
        AppendCodePoint(out, cp);
        i = j;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view Text)
{
    std::string out;
    // A lower bound only: each unit gives one to three bytes, and a surrogate pair gives four.
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
                // D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (Text[i + 1] - 0xDC00));
                ++i;
            } else {
                AppendUtf8(out, 0xFFFD);
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

std::u16string Latin1ToUtf16(std::string_view Bytes)
{
    std::u16string out;
    out.reserve(Bytes.size());
    for (const char ch : Bytes)
        out.push_back(static_cast<uint8_t>(ch));
    return out;
}

std::u16string TrimControls(std::u16string_view Text)
{
    size_t b = 0, e = Text.size();
    // Tab, newline and NUL are trimmed as well as the space. A string of only such characters
    // comes back empty.
    while (b < e && Text[b] <= 32)
        ++b;
    while (e > b && Text[e - 1] <= 32)
        --e;
    return std::u16string(Text.substr(b, e - b));
}

}  // namespace tandrel::id3
