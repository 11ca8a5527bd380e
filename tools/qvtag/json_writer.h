#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvtag {

// A minimal JSON writer producing one compact line: members are separated by commas as they are
// added, so callers only say what comes next.
class JsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(std::string_view Name);
    // Ill-formed UTF-8 is written as U+FFFD.
    void String(std::string_view Utf8);
    void String(std::u16string_view Text);
    void Int(int64_t Value);
    void UInt(uint64_t Value);
    void Bool(bool Value);
    // Shortest text that reads back as the same double.
    void Double(double Value);

    const std::string& Text() const { return FOut; }

private:
    void Separate();

    std::string FOut;
    std::vector<bool> FFirst;  // per open container: nothing written in it yet
    bool FAfterKey = false;
};

// JSON string content for UTF-8 text: quotes, backslashes and control characters escaped.
std::string EscapeJson(std::string_view Utf8);

}  // namespace qvtag
