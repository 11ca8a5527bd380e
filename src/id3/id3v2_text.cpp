/*
 * Decodes ID3v2 text. ReadTextEncoding takes a frame's encoding byte, and ReadEncodedString then
 * reads one zero-terminated string in that encoding and converts it to UTF-16. A frame with
 * several strings passes the same BigEndian variable to each call, so a byte-order mark in one
 * string sets the order for later unmarked ones. ExpandContentType turns leading parenthesised
 * genre references into names.
 */
#include "id3v2_text.h"

#include <string>

#include "id3v1_genres.h"
#include "unicode.h"
#include "windows1252.h"

namespace tandrel::id3 {

uint8_t ReadTextEncoding(TStream& Stream)
{
    uint8_t encoding = 0;
    // At the end of the stream nothing was consumed, so nothing is put back.
    if (Stream.Read(&encoding, 1) != 1)
        return teISO88591;
    // teANSI (4) is above teUTF8 as well, so a 4 in a file is treated as text too.
    if (encoding > teUTF8) {
        Stream.Seek(-1, TSeekOrigin::soCurrent);
        return teISO88591;
    }
    return encoding;
}

std::u16string ReadEncodedString(TStream& Stream, uint8_t Encoding, bool& BigEndian, bool& Terminated)
{
    if (Encoding == teUTF16) {
        uint8_t mark[2] = {};
        const int64_t got = Stream.Read(mark, 2);
        // A pair that is not a mark, or a single byte, is text, and the seek gives back exactly
        // the bytes read.
        if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE)
            BigEndian = false;
        else if (got == 2 && mark[0] == 0xFE && mark[1] == 0xFF)
            BigEndian = true;
        else if (got > 0)
            Stream.Seek(-got, TSeekOrigin::soCurrent);
    }
    const bool wide = Encoding == teUTF16 || Encoding == teUTF16BE;
    const bool bigEndian = Encoding == teUTF16BE || (Encoding == teUTF16 && BigEndian);

    // An empty string at the stream's end counts as terminated, so a frame's last string needs no
    // zero.
    Terminated = Stream.Remaining() == 0;
    std::string bytes;
    uint8_t unit[2];
    const int unitSize = wide ? 2 : 1;
    for (;;) {
        const int64_t got = Stream.Read(unit, unitSize);
        // A partial unit at the end is consumed but never kept in bytes.
        if (got < unitSize)
            break;
        if (unit[0] == 0 && (!wide || unit[1] == 0)) {
            Terminated = true;
            break;
        }
        bytes.append(reinterpret_cast<const char*>(unit), static_cast<size_t>(unitSize));
    }

    switch (Encoding) {
    case teUTF16:
    case teUTF16BE: {
        std::u16string text;
        text.reserve(bytes.size() / 2);
        // The test i + 1 < size skips an odd trailing byte. For example, bytes 41 00 read
        // little-endian give U+0041.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const auto b0 = static_cast<uint8_t>(bytes[i]), b1 = static_cast<uint8_t>(bytes[i + 1]);
            text.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
        }
        return text;
    }
    case teUTF8:
        return Utf8ToUtf16(bytes);
    case teANSI:
        return AnsiToUnicode(bytes);
    default:
        return Latin1ToUtf16(bytes);
    }
}

std::u16string ExpandContentType(std::u16string_view Text)
{
    std::u16string result;
    const auto append = [&result](std::u16string_view item) {
        if (item.empty())
            return;
        if (!result.empty())
            result.push_back(u' ');
        result.append(item);
    };
    const size_t n = Text.size();
    size_t i = 0;      // 0-based: the character at i
    size_t start = 0;  // where the plain remainder begins
    // Each pass consumes one reference and start follows it. A reference that fails to parse
    // breaks out with start still at its '(', so it stays in the plain remainder.
    while (i + 1 < n && Text[i] == u'(') {
        ++i;
        const char16_t c = Text[i];
        std::u16string item;
        if (c == u'(') {
            // "((" escapes a literal parenthesis: the rest is plain text.
            start = i;
            break;
        }
        // "()" is an empty reference: it is skipped and adds nothing.
        if (c == u')') {
            i += 1;
        } else if (c >= u'0' && c <= u'9') {
            size_t j = i;
            uint32_t value = 0;
            while (j < n && Text[j] >= u'0' && Text[j] <= u'9') {
                // Accumulation stops once the value passes 255, so a long digit run cannot
                // overflow, and the value > 255 test below rejects it.
                if (value <= 255)
                    value = value * 10 + static_cast<uint32_t>(Text[j] - u'0');
                ++j;
            }
            if (j >= n || Text[j] != u')' || value > 255)
                break;
            // For "(17)Rock": value is 17, and i moves past ')' to 4, so start is 4 and the
            // remainder is "Rock".
            item = GenreIndexToText(static_cast<uint8_t>(value));
            i = j + 1;
        } else if (c == u'C' || c == u'R') {
            const char16_t second = c == u'C' ? u'R' : u'X';
            if (i + 2 >= n || Text[i + 1] != second || Text[i + 2] != u')')
                break;
            item = c == u'C' ? u"Cover" : u"Remix";
            i += 3;
        } else {
            break;
        }
        append(item);
        start = i;
    }
    const std::u16string rest = TrimControls(Text.substr(std::min(start, n)));
    // A remainder equal to the whole expansion, such as a name repeated after its own reference,
    // is not added twice.
    if (!rest.empty() && rest != result)
        append(rest);
    return result;
}

}  // namespace tandrel::id3
