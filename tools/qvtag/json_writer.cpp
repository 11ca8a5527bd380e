/*
 * Builds one compact line of JSON in FOut by appending each token as the caller announces it.
 * Every value, key and container opening first calls Separate, which decides whether a comma goes
 * before it. FFirst keeps one flag per open container, and FAfterKey keeps the comma out from
 * between a key and its value. Strings pass through EscapeJson, and 8-bit text is first taken
 * through UTF-16 and back.
 */
#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "unicode.h"

namespace qvtag {

std::string EscapeJson(std::string_view Utf8)
{
    std::string out;
    out.reserve(Utf8.size() + 2);
    for (const char ch : Utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out.push_back(ch);
            }
        }
    }
    return out;
}

void JsonWriter::Separate()
{
    // A value that follows a key takes no comma. The flag is cleared here so that the next member
    // does get one.
    if (FAfterKey) {
        FAfterKey = false;
        return;
    }
    // At top level, with no container open, nothing is ever separated. Inside a container, the
    // first item only clears the flag. In [1,2], Int(1) writes no comma and Int(2) writes one.
    if (!FFirst.empty()) {
        if (!FFirst.back())
            FOut.push_back(',');
        FFirst.back() = false;
    }
}

void JsonWriter::BeginObject()
{
    Separate();
    FOut.push_back('{');
    FFirst.push_back(true);
}

// Each End must pair with a Begin. A closing bracket needs no separator, so Separate is not
// called.
void JsonWriter::EndObject()
{
    FOut.push_back('}');
    FFirst.pop_back();
}

void JsonWriter::BeginArray()
{
    Separate();
    FOut.push_back('[');
    FFirst.push_back(true);
}

void JsonWriter::EndArray()
{
    FOut.push_back(']');
    FFirst.pop_back();
}

void JsonWriter::Key(std::string_view Name)
{
    Separate();
    FOut += '"';
    FOut += EscapeJson(Name);
    FOut += "\":";
    FAfterKey = true;
}

void JsonWriter::String(std::string_view Utf8)
{
    Separate();
    FOut += '"';
    // File names are bytes and need not be UTF-8: ill-formed sequences become U+FFFD so that the
    // line stays valid JSON.
    FOut += EscapeJson(tandrel::id3::Utf16ToUtf8(tandrel::id3::Utf8ToUtf16(Utf8)));
    FOut += '"';
}

void JsonWriter::String(std::u16string_view Text)
{
    String(tandrel::id3::Utf16ToUtf8(Text));
}

void JsonWriter::Int(int64_t Value)
{
    Separate();
    FOut += std::to_string(Value);
}

void JsonWriter::UInt(uint64_t Value)
{
    Separate();
    FOut += std::to_string(Value);
}

void JsonWriter::Bool(bool Value)
{
    Separate();
    FOut += Value ? "true" : "false";
}

void JsonWriter::Double(double Value)
{
    Separate();
    // NaN and the infinities have no JSON form.
    if (!std::isfinite(Value)) {
        FOut += "null";
        return;
    }
    char buf[64];
    // With no precision given, to_chars writes the shortest text that reads back exactly, and 64
    // bytes hold any double.
    const auto res = std::to_chars(buf, buf + sizeof buf, Value);
    FOut.append(buf, res.ptr);
}

}  // namespace qvtag
